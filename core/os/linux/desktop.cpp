/*
 * Implements application control and opening of files and links for Linux. LinuxAppControl joins
 * two sources: the window system, which lists and activates windows, and the process list with its
 * proc directory, which tells what program a window or process belongs to. The window system may
 * be null, and then the window operations answer Unavailable while is_running and find_app still
 * work from processes alone. The opener starts outside programs through run_opener, and the
 * factories at the end choose the window system.
 */
#include "core/os/linux/desktop.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "core/os/app_control.h"
#include "core/os/child.h"
#include "core/os/linux/app_names.h"
#include "core/os/linux/proc_processes.h"
#include "core/os/linux/window_systems.h"
#include "core/shared/env.h"
#include "core/shared/paths.h"

namespace vl::os {
namespace {

using namespace std::chrono_literals;

class LinuxAppControl final : public AppControl {
 public:
  LinuxAppControl(std::shared_ptr<ProcessSource> processes, std::shared_ptr<WindowSystem> windows,
                  WindowRoute route, std::string proc_root)
      : processes_(std::move(processes)),
        windows_(std::move(windows)),
        route_(route),
        proc_root_(std::move(proc_root)) {}

  // None covers two cases: no active window, or one that describe cannot name.
  Result<std::optional<FrontApp>> frontmost() override {
    if (!windows_) return no_route();
    auto w = windows_->active();
    if (!w) return std::unexpected(w.error());
    if (!*w) return std::optional<FrontApp>();
    return describe(**w);
  }

  Status activate(std::string_view name) override {
    if (!windows_) return no_route();
    auto listed = windows_->windows();
    if (!listed) {
      // Only Unavailable leads to the process route; any other failure of the listing is passed
      // on.
      if (listed.error().kind != ErrorKind::Unavailable) return std::unexpected(listed.error());
      // A desktop that activates by process: the first running process of that application.
      for (const auto& p : processes_->list()) {
        if (p.zombie) continue;
        const LinuxApp* app = linux_app_for_program(program_of(p));
        const std::string path = read_proc_exe(proc_root_, static_cast<std::uint32_t>(p.pid)).value_or("");
        if (!app_matches(name, FrontApp{app ? std::string(app->name) : p.short_name, path})) continue;
        auto done = windows_->activate_process(static_cast<std::uint32_t>(p.pid), "");
        // NotFound means that this process has no window to raise, so the search goes on, as an
        // application may run several processes. Success or any other error ends it.
        if (done || done.error().kind != ErrorKind::NotFound) return done;
      }
      // The loop may have matched nothing and so never asked the desktop. This probe with process
      // 0 tells a desktop that cannot activate by process at all from one where the application
      // has no window.
      if (auto probe = windows_->activate_process(0, ""); !probe && probe.error().kind == ErrorKind::Unavailable)
        return probe;
      return fail(ErrorKind::NotFound, "no window of that application", std::string(name));
    }
    for (const auto& w : *listed) {
      auto app = describe(w);
      if (app && app_matches(name, *app)) return windows_->activate(w.id);
    }
    return fail(ErrorKind::NotFound, "no window of that application", std::string(name));
  }

  Result<std::vector<ClientWindow>> client_windows() override {
    if (!windows_) return no_route();
    auto listed = windows_->windows();
    if (!listed) return std::unexpected(listed.error());
    // An empty host name, from a failed lookup, turns the machine check below off, so no window is
    // left out for its machine.
    const std::string here = this_host();
    std::vector<ClientWindow> out;
    for (const auto& w : *listed) {
      if (w.pid == 0) continue;
      // A process id means something only on the machine the program runs on.
      if (!w.machine.empty() && !here.empty() && w.machine != here) continue;
      ClientWindow cw;
      cw.id = w.id;
      cw.pid = w.pid;
      cw.title = w.title;
      cw.app_class = w.app_class;
      if (auto app = describe(w)) cw.app = app->name;
      out.push_back(std::move(cw));
    }
    return out;
  }

  // Gives the id without the filters of client_windows, so it may name a window missing from that
  // list, such as one with no process id.
  Result<std::optional<WindowId>> active_window() override {
    if (!windows_) return no_route();
    auto w = windows_->active();
    if (!w) return std::unexpected(w.error());
    if (!*w) return std::optional<WindowId>();
    return std::optional<WindowId>((*w)->id);
  }

  Status activate_window(const WindowId& id) override {
    if (!windows_) return no_route();
    return windows_->activate(id);
  }

  Status activate_process_window(std::uint32_t pid, std::string_view word) override {
    if (!windows_) return no_route();
    return windows_->activate_process(pid, word);
  }

  Result<DesktopOutputs> desktop_outputs() override {
    if (!windows_) return no_route();
    return windows_->outputs();
  }

  // Passing our own process id along with the title keeps a window of another program with the
  // same title from being meant. The size and frame methods below do likewise.
  Status place_own_window(std::string_view title, int x, int y) override {
    if (!windows_) return no_route();
    return windows_->place_window(static_cast<std::uint32_t>(::getpid()), title, x, y);
  }

  Status size_own_window(std::string_view title, int width, int height) override {
    if (!windows_) return no_route();
    return windows_->size_window(static_cast<std::uint32_t>(::getpid()), title, width, height);
  }

  Result<DesktopRect> own_window_frame(std::string_view title) override {
    if (!windows_) return no_route();
    return windows_->window_frame(static_cast<std::uint32_t>(::getpid()), title);
  }

  WindowRoute window_route() override { return route_; }

  bool is_running(std::string_view bundle_id) override {
    // Several known applications, such as Konsole, have an empty identifier, so an empty question
    // would otherwise match whichever of them is running.
    if (bundle_id.empty()) return false;
    for (const auto& p : processes_->list()) {
      const LinuxApp* app = linux_app_for_program(program_of(p));
      if (app && app->bundle_id == bundle_id) return true;
    }
    return false;
  }

  // Finds running programs only, by program name ("code") or by known name ("Visual Studio Code").
  // An installed application that is not running gives none.
  std::optional<std::string> find_app(std::string_view name) override {
    if (name.empty()) return std::nullopt;
    for (const auto& p : processes_->list()) {
      if (p.zombie) continue;
      std::string_view program = program_of(p);
      const LinuxApp* app = linux_app_for_program(program);
      if (program == name || (app && app->name == name)) {
        if (auto exe = read_proc_exe(proc_root_, static_cast<std::uint32_t>(p.pid))) return exe;
        // When the program file cannot be read, an absolute argv0 stands in for it. A bare command
        // name does not say where the file is, so the search moves on to the next process.
        if (p.argv0 && p.argv0->starts_with('/')) return *p.argv0;
      }
    }
    return std::nullopt;
  }

 private:
  static std::unexpected<Error> no_route() {
    return fail(ErrorKind::Unavailable, "windows cannot be read or activated on this desktop");
  }

  static std::string this_host() {
    // Zero-filled and passed one byte short, so the text ends in a NUL even if the name was cut
    // off.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
  }

  // The view may point into `p`, so it must not be used after `p` is gone.
  static std::string_view program_of(const RawProcess& p) {
    return base_name(p.argv0 && !p.argv0->empty() ? *p.argv0 : p.short_name);
  }

  // Names the application of a window: the known name of its program, else its window
  // class, else the process's short name. The path is the program file.
  std::optional<FrontApp> describe(const SystemWindow& w) {
    const std::string& cls = w.app_class;
    // Without a process id the window class is all there is to go on, and the path stays empty.
    if (w.pid == 0) {
      if (cls.empty()) return std::nullopt;
      return FrontApp{cls, ""};
    }
    auto proc = read_proc_process(proc_root_, w.pid);
    std::string path = read_proc_exe(proc_root_, w.pid).value_or("");
    std::string name;
    if (proc) {
      if (const LinuxApp* app = linux_app_for_program(program_of(*proc))) name = app->name;
    }
    if (name.empty()) name = cls;
    if (name.empty() && proc) name = proc->short_name;
    // A window with a readable program path is kept even without a name, since the path can still
    // identify it.
    if (name.empty() && path.empty()) return std::nullopt;
    return FrontApp{std::move(name), std::move(path)};
  }

  std::shared_ptr<ProcessSource> processes_;
  std::shared_ptr<WindowSystem> windows_;  // none: no route on this desktop
  WindowRoute route_;
  std::string proc_root_;
};

// Runs a command and turns its result into a Status. `argv` must not be empty, as its first entry
// is the detail of the errors made here.
Status run_opener(std::span<const std::string> argv, const ChildOptions& options) {
  auto run = run_process(argv, options);
  if (!run) return std::unexpected(run.error());
  if (run->timed_out) {
    if (options.release_on_timeout) return {};  // still running as the opened program
    return fail(ErrorKind::Timeout, "the opener did not finish in time", argv[0], ETIMEDOUT);
  }
  if (run->success()) return {};
  // Follows the shell's convention for a program ended by a signal: signal 9 gives 137.
  int code = run->signal != 0 ? 128 + run->signal : run->exit_code;
  return fail(ErrorKind::Io, run->status_text(), argv[0], code);
}

class LinuxOpener final : public Opener {
 public:
  // A path takes precedence over a URL when the target holds both. The first check refuses a
  // relative path such as "notes.txt", an empty URL and one starting with "-".
  Status open(std::optional<std::string_view> app, const OpenTarget& target) override {
    // Never hand a child an argument that it could take for an option.
    if (target.path ? !target.path->starts_with('/') : (target.url.empty() || target.url.starts_with('-')))
      return fail(ErrorKind::Invalid, "not an absolute path or a URL", target.path.value_or(target.url));
    const std::string path_list = env_or_empty("PATH");
    if (app) {
      // The name must match the table exactly. An application listed without a tool, such as
      // Konsole, is refused just like an unknown one.
      const LinuxApp* known = linux_app_named(*app);
      if (!known || known->tool.empty())
        return fail(ErrorKind::NotFound, "no such application here", std::string(*app));
      auto tool = find_executable(known->tool, path_list);
      if (!tool)
        return fail(ErrorKind::NotFound, "the application's tool is not installed", std::string(known->tool));
      std::vector<std::string> argv = target.path ? std::vector<std::string>{*tool, *target.path}
                                                  : std::vector<std::string>{*tool, "--open-url", target.url};
      ChildOptions options;
      // release_on_timeout is not set here, so an editor's tool still running after 10 seconds is
      // reported as Timeout.
      options.limit = 10s;
      options.capture = false;
      return run_opener(argv, options);
    }
    const std::string what = target.path ? *target.path : target.url;
    std::vector<std::vector<std::string>> openers;
    // xdg-open comes first in the list, and gio is tried only if it fails.
    if (auto xdg = find_executable("xdg-open", path_list)) openers.push_back({*xdg, what});
    if (auto gio = find_executable("gio", path_list)) openers.push_back({*gio, "open", what});
    if (openers.empty()) return fail(ErrorKind::Unavailable, "neither xdg-open nor gio is installed");
    Status last;
    for (const auto& argv : openers) {
      ChildOptions options;
      options.limit = 3s;
      options.capture = false;
      // An opener may stay alive as the program it opened. One still running after 3 seconds
      // therefore counts as success and ends the loop, so the target is not opened a second time.
      options.release_on_timeout = true;
      last = run_opener(argv, options);
      if (last) return last;
    }
    // When all openers fail, the caller gets the error of the last one tried.
    return last;
  }
};

class LinuxScriptRunner final : public ScriptRunner {
 public:
  Result<ChildResult> run(std::span<const std::string>, std::chrono::milliseconds) override {
    return fail(ErrorKind::Unavailable, std::string(kNotSupportedOS));
  }
};

}  // namespace

// A given display goes straight to X11 without looking at the session. Otherwise the session's
// environment decides the route.
std::shared_ptr<AppControl> make_linux_app_control(std::shared_ptr<ProcessSource> processes,
                                                   std::optional<std::string> display,
                                                   std::string proc_root) {
  if (display) {
    return make_linux_app_control(std::move(processes), make_x11_window_system(*display), WindowRoute::X11,
                                  std::move(proc_root));
  }
  // The route and the window system are both derived from this one reading, so they cannot
  // disagree about the session.
  const SessionEnv env = session_env_from_process();
  const WindowRoute route = choose_window_route(env);
  return make_linux_app_control(std::move(processes), make_window_system(route, env), route, std::move(proc_root));
}

// Takes a ready-made window system, which may be null. `processes` must not be null, because it is
// used unchecked.
std::shared_ptr<AppControl> make_linux_app_control(std::shared_ptr<ProcessSource> processes,
                                                   std::shared_ptr<WindowSystem> windows, WindowRoute route,
                                                   std::string proc_root) {
  return std::make_shared<LinuxAppControl>(std::move(processes), std::move(windows), route, std::move(proc_root));
}

std::shared_ptr<Opener> make_linux_opener() { return std::make_shared<LinuxOpener>(); }

std::shared_ptr<ScriptRunner> make_linux_script_runner() { return std::make_shared<LinuxScriptRunner>(); }

}  // namespace vl::os
