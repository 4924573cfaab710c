/*
 * Finds the window in which another application shows a target that was just opened, and has the
 * window system bring it to the front. Preparation goes from the target to a MIME type, to the
 * default application, to its window classes, and must run before the opener so that the first
 * window list is a true baseline. After the open, the watch lists the windows repeatedly and
 * compares them with that baseline by id and title. Where windows cannot be listed on GNOME, the
 * route may carry a process-based function instead; a route with neither does nothing.
 */
#include "app/shell/opened_window.h"

#include <unistd.h>

#include <QMimeDatabase>
#include <QString>

#include <algorithm>
#include <thread>

#include "app/shell/desktop_apps.h"
#include "core/os/services.h"
#include "core/shared/fs.h"
#include "core/shared/paths.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Only the window's side is lowered, so `classes` must already be in lower case. A window class
// "org.gnome.Nautilus" matches either "org.gnome.nautilus" or its tail "nautilus"; a window
// without a class never matches.
bool of_class(const os::ClientWindow& w, const std::vector<std::string>& classes) {
  const std::string cls = to_lower_ascii(w.app_class);
  if (cls.empty()) return false;
  const std::string_view tail = std::string_view(cls).substr(cls.rfind('.') == std::string::npos ? 0 : cls.rfind('.') + 1);
  return std::any_of(classes.begin(), classes.end(), [&](const std::string& c) { return c == cls || c == tail; });
}

}  // namespace

std::optional<std::string> handler_mime(std::string_view target, bool is_folder, std::string_view file_type) {
  if (target.starts_with('/')) {
    if (is_folder) return std::string("inode/directory");
    if (file_type.empty()) return std::nullopt;
    return std::string(file_type);
  }
  const auto colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = target.substr(0, colon);
  const bool plain = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
  });
  if (!plain) return std::nullopt;
  return "x-scheme-handler/" + to_lower_ascii(scheme);
}

std::vector<std::string> handler_window_classes(std::string_view desktop_id, std::string_view wm_class) {
  std::vector<std::string> out;
  const auto add = [&out](std::string_view c) {
    std::string lower = to_lower_ascii(c);
    if (!lower.empty() && std::find(out.begin(), out.end(), lower) == out.end()) out.push_back(std::move(lower));
  };
  add(wm_class);
  std::string_view id = desktop_id;
  if (id.ends_with(".desktop")) id.remove_suffix(std::string_view(".desktop").size());
  add(id);
  if (const auto dot = id.rfind('.'); dot != std::string_view::npos) add(id.substr(dot + 1));
  return out;
}

std::optional<os::WindowId> pick_opened_window(const std::vector<os::ClientWindow>& before,
                                               const std::vector<os::ClientWindow>& now,
                                               const std::vector<std::string>& classes, std::uint32_t own_pid,
                                               bool at_end) {
  std::vector<const os::ClientWindow*> theirs;
  for (const os::ClientWindow& w : now) {
    if (w.pid != own_pid && of_class(w, classes)) theirs.push_back(&w);
  }
  // Matches by window id alone; the result points into `before`, and null means the window is new.
  const auto earlier = [&before](const os::ClientWindow& w) {
    auto it = std::find_if(before.begin(), before.end(), [&](const os::ClientWindow& b) { return b.id == w.id; });
    return it == before.end() ? nullptr : &*it;
  };
  for (const os::ClientWindow* w : theirs) {
    if (earlier(*w) == nullptr) return w->id;
  }
  // Every window left here was in `before`, since the loop above returns at the first that was
  // not; the unchecked dereference of `earlier` depends on that order.
  for (const os::ClientWindow* w : theirs) {
    if (earlier(*w)->title != w->title) return w->id;
  }
  // An unchanged window counts only once the wait is over, because a new window or title may still
  // appear until then.
  if (at_end && !theirs.empty()) return theirs.front()->id;
  return std::nullopt;
}

std::optional<os::WindowId> bring_opened_window_forward(const OpenedWindowWatch& watch) {
  if (watch.classes.empty() || !watch.windows || !watch.activate) return std::nullopt;
  const auto until = Clock::now() + watch.wait;
  for (;;) {
    // Read before the listing, so that one full look still happens after the deadline, even with a
    // `wait` of zero.
    const bool at_end = Clock::now() >= until;
    auto now = watch.windows();
    if (!now) return std::nullopt;
    if (auto id = pick_opened_window(watch.before, *now, watch.classes, watch.own_pid, at_end)) {
      // A refused activation ends the watch without another try.
      if (watch.activate(*id)) return id;
      return std::nullopt;
    }
    if (at_end) return std::nullopt;
    if (watch.sleep) {
      watch.sleep(watch.step);
    } else {
      std::this_thread::sleep_for(watch.step);
    }
  }
}

OpenedWindowRoute prepare_opened_window_route(std::string_view target) {
  OpenedWindowRoute route;
  std::string file_type;
  bool folder = false;
  if (target.starts_with('/')) {
    auto status = file_status(std::string(target));
    folder = status && status->kind == FileKind::Directory;
    if (!folder) file_type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(std::string(target))).name().toStdString();
  }
  auto mime = handler_mime(target, folder, file_type);
  if (!mime) return route;
  const std::vector<std::string> dirs = xdg_application_dirs();
  auto id = mime_default_app(*mime, mimeapps_lists(), dirs);
  if (!id) return route;
  std::optional<DesktopApp> app;
  // Without a readable entry the watch still works from the desktop ID alone, but the process
  // route below needs the entry for its program name.
  if (auto entry = find_desktop_entry(*id, dirs)) app = read_desktop_app(*entry);
  const std::shared_ptr<os::AppControl> apps = os::system_services().apps;
  auto before = apps->client_windows();
  if (before) {
    OpenedWindowWatch watch;
    watch.classes = handler_window_classes(*id, app ? app->wm_class : "");
    watch.before = std::move(*before);
    watch.own_pid = static_cast<std::uint32_t>(::getpid());
    watch.windows = [apps] { return apps->client_windows(); };
    watch.activate = [apps](const os::WindowId& w) { return apps->activate_window(w); };
    route.watch = std::move(watch);
  } else if (before.error().kind == ErrorKind::Unavailable && apps->window_route() == os::WindowRoute::Gnome && app) {
    // The shell brings forward the window of a process: the handler's newest one.
    route.by_process = [apps, program = app_program_name(*app)] {
      // The highest matching process number is taken as the newest, and 0 stands for none found.
      // Zombies are passed over, and a process without an argv0 is compared by its short name.
      std::int64_t newest = 0;
      for (const os::RawProcess& p : os::system_services().processes->list()) {
        const std::string_view name = base_name(p.argv0 && !p.argv0->empty() ? *p.argv0 : p.short_name);
        if (!p.zombie && name == program && p.pid > newest) newest = p.pid;
      }
      if (newest > 0) (void)apps->activate_process_window(static_cast<std::uint32_t>(newest), "");
    };
  }
  return route;
}

void bring_forward_after_open(const OpenedWindowRoute& route) {
  if (route.watch) {
    (void)bring_opened_window_forward(*route.watch);
  } else if (route.by_process) {
    // The handler's window takes a moment to show.
    std::this_thread::sleep_for(500ms);
    route.by_process();
  }
}

}  // namespace vl::app
