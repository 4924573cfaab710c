/*
 * Finds which folders the installed code editors have open, by reading their storage.json state
 * files, and opens a given folder in an editor. The window list is cached for a short time under
 * windows_mutex_, while the launcher choice and the times of earlier launches are guarded by
 * open_mutex_. An open request takes the window list first, then passes the guards against
 * repeated clicks, and only then launches an app, a command line tool or the system's default
 * handler. The free functions at the end forward to one Editors object shared by the whole
 * process.
 */
#include "core/agent/editor.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "core/os/app_control.h"
#include "core/os/child.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/json.h"
#include "core/shared/text.h"
#include "core/shared/url.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

constexpr auto kWindowCacheAge = 2s;
// An editor's storage.json is some hundred kilobytes; one past this is not read.
constexpr std::size_t kMaxEditorStateBytes = std::size_t{64} << 20;
constexpr std::int64_t kRepeatGuardMs = 1'500;
constexpr std::int64_t kFrontGuardMs = 5'000;
constexpr std::int64_t kLaunchGapMs = 400;

constexpr std::string_view kEditorFolders[] = {"Code", "Code - Insiders", "Cursor", "Windsurf", "VSCodium"};

// Returns -1 for a character that is no hex digit, which lets file_uri_to_path reject a malformed
// escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Maps a display name from editor_display_name to the application name used for launching. Names
// without a special case, such as "Cursor", are the same in both.
std::string app_name_for_display(std::string_view display) {
  if (display == "VS Code") return "Visual Studio Code";
  if (display == "VS Code Insiders") return "Visual Studio Code - Insiders";
  return std::string(display);
}

// A negative difference becomes 0, because the cast to unsigned would otherwise turn it into a
// huge duration.
std::uint64_t elapsed_ms(os::Clock& clock, os::Clock::Mono start) {
  auto d = clock.mono() - start;
  return d.count() < 0
             ? 0
             : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// "file://" and the path with every byte outside the unreserved set and "/" percent-encoded.
std::string file_url_of(std::string_view path) {
  std::string url = "file://";
  for (unsigned char c : path) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      url += static_cast<char>(c);
    } else {
      url += fmt::format("%{:02X}", c);
    }
  }
  return url;
}

}  // namespace

std::string editor_display_name(std::string_view name) {
  if (name == "Code") return "VS Code";
  if (name == "Code - Insiders") return "VS Code Insiders";
  return std::string(name);
}

std::optional<std::string> file_uri_to_path(std::string_view text) {
  if (!text.starts_with("file://")) return std::nullopt;
  // The authority must be empty: "file://localhost/x" names a host even where a URL parser
  // would drop it.
  std::string_view after = text.substr(7);
  if (!after.empty() && after.front() != '/') return std::nullopt;
  auto url = parse_url(text);
  if (!url || (url->has_host() && !url->hostname().empty())) return std::nullopt;
  std::string path = url->pathname();
  // An encoded slash would turn into a separator once decoded and so name a different path; such a
  // URI is refused.
  if (to_lower_ascii(path).find("%2f") != std::string::npos) return std::nullopt;
  std::string decoded;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      decoded += path[i];
      continue;
    }
    // Both digits must lie inside the text: in "/%41" the "%" is at 1 and the size is 4, so 3 is
    // still a valid index, while "/%4" is refused.
    if (i + 2 >= path.size()) return std::nullopt;
    int hi = hex_value(path[i + 1]), lo = hex_value(path[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    decoded += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // Checked after decoding, since escapes can produce any byte sequence.
  if (!is_valid_utf8(decoded)) return std::nullopt;
  // Normalizes the decoded path by text alone, without looking at the disk: "/a/./b//../c/"
  // becomes "/a/c". A ".." at the root is dropped. The result has no trailing slash, which matters
  // because open_folder compares folders as exact text.
  std::vector<std::string_view> parts;
  std::string_view rest = decoded;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view comp = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(comp);
  }
  std::string out = "/";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

// A name containing a slash or backslash is taken as a path and not searched for. Others are
// looked up in PATH first, then in three usual install folders, which helps when the process was
// started with a short PATH.
std::optional<std::string> find_editor_cli(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string n(name);
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
    return path_exists(n) ? std::optional<std::string>(n) : std::nullopt;
  if (auto found = os::find_executable(name, env_or_empty("PATH"))) return found;
  const std::string home = home_or_profile_folder();
  for (const std::string& candidate : {"/usr/local/bin/" + n, "/usr/bin/" + n, join_path(home, ".local/bin/" + n)}) {
    if (path_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

Status run_editor_cli(const std::string& tool, const std::string& folder) {
  os::ChildOptions options;
  options.limit = 10s;
  options.poll = 20ms;
  options.capture = false;
  const std::string argv[] = {tool, folder};
  auto run = os::run_process(argv, options);
  if (!run) return std::unexpected(run.error());
  // Tested before success() so that a tool that ran out of time is reported as Timeout and not as
  // Rejected.
  if (run->timed_out) return fail(ErrorKind::Timeout, fmt::format("{} 이 10초 안에 끝나지 않았다", tool));
  if (!run->success()) return fail(ErrorKind::Rejected, fmt::format("{} 이 {} 로 끝났다", tool, run->status_text()));
  return {};
}

Editors::Editors(os::Services os) : os_(std::move(os)) {}

std::vector<OpenFolder> Editors::list_windows() {
  std::lock_guard lock(windows_mutex_);
  const auto now = os_.clock->mono();
  // With a list built at 10.0 s, a call at 11.9 s gets the cached one and a call at 12.0 s reads
  // the files again. The lock is held while reading, so callers arriving meanwhile wait and then
  // share the new list.
  if (windows_ && (now < windows_built_ || now - windows_built_ < kWindowCacheAge)) return *windows_;

  std::vector<OpenFolder> list;
  for (const auto& [app, file] : editor_state_files()) {
    auto text = try_read_file_limited(file, kMaxEditorStateBytes);
    if (!text) continue;
    auto root = parse_json(*text, DuplicateKeys::LastWins);
    if (!root || !root->is_object()) continue;
    const Json* state = json_object(json_find(*root, "windowsState"));
    if (!state) continue;
    // These pointers refer into root and are valid only within this pass of the loop.
    std::vector<const Json*> windows;
    if (const Json* opened = json_array(json_find(*state, "openedWindows")))
      for (const auto& w : *opened) windows.push_back(&w);
    if (const Json* last = json_object(json_find(*state, "lastActiveWindow"))) windows.push_back(last);
    for (const Json* w : windows) {
      if (!w->is_object()) continue;
      auto uri = json_opt_text(*w, "folder");
      if (!uri) continue;
      auto folder = file_uri_to_path(*uri);
      if (!folder) continue;
      OpenFolder entry{std::move(*folder), app};
      // The last active window can also be among the opened ones, so equal entries are added once.
      if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(std::move(entry));
    }
  }
  windows_ = list;
  windows_built_ = os_.clock->mono();
  return list;
}

void Editors::forget_windows() {
  std::lock_guard lock(windows_mutex_);
  windows_.reset();
}

// Lists candidates without checking that they exist: five editors under each of three base
// folders, whatever the platform. list_windows skips those it cannot read.
std::vector<std::pair<std::string, std::string>> editor_state_files() {
  const std::string home = home_or_profile_folder();
  std::string appdata = env_or_empty("APPDATA");
  if (appdata.empty()) appdata = join_path(home, "AppData/Roaming");
  const std::string bases[] = {join_path(home, "Library/Application Support"), join_path(home, ".config"),
                               appdata};
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& base : bases) {
    for (std::string_view editor : kEditorFolders) {
      files.emplace_back(editor_display_name(editor),
                         join_path(join_path(base, editor), "User/globalStorage/storage.json"));
    }
  }
  return files;
}

// The order is the precedence: the app setting, the command setting, known tools, the system
// default. A command that cannot be found falls through to the known tools. Callers keep the
// result in launcher_, so later changes to the environment are not noticed while it stays
// resolved.
Editors::Launcher Editors::resolve_launcher() {
  using Kind = Launcher::Kind;
  if (auto app = env_nonempty_text("VORLANE_EDITOR_APP")) return {Kind::App, *app};
  if (auto cmd = env_nonempty_text("VORLANE_EDITOR_CMD"))
    if (auto tool = find_editor_cli(*cmd)) return {Kind::Cli, *tool};
  for (const char* name : {"code", "cursor", "windsurf", "codium"})
    if (auto tool = find_editor_cli(name)) return {Kind::Cli, *tool};
  return {Kind::SystemDefault, {}};
}

// Must be called with open_mutex_ held. A failure clears launcher_, so the next request without a
// chosen app resolves it anew.
ActionResult Editors::launch_app(std::string_view app, const std::string& folder, os::Clock::Mono start) {
  auto opened = os::open_urls_with_app(app, os::OpenTarget{file_url_of(folder), folder}, folder, os_);
  if (!opened) {
    launcher_ = Launcher{};
    return ActionResult::failure(opened.error().message);
  }
  return ActionResult::success("app", elapsed_ms(*os_.clock, start), std::string(app));
}

ActionResult Editors::open_folder(std::string_view folder_in, std::optional<std::string_view> editor) {
  const std::string folder(folder_in);
  if (folder.empty() || folder.front() != '/' || !is_directory(folder))
    return ActionResult::failure(localize("폴더를 찾을 수 없습니다", "Folder not found"));

  // Called before open_mutex_ is taken, so the two locks are never held together and slow file
  // reads do not block other launches.
  const auto windows = list_windows();
  std::optional<std::string> chosen;
  if (editor) {
    chosen = std::string(*editor);
  } else {
    for (const auto& w : windows)
      if (w.folder == folder) {
        chosen = app_name_for_display(w.app);
        break;
      }
  }

  std::lock_guard lock(open_mutex_);
  const std::int64_t now = os_.clock->wall_ms();
  const bool same_folder = last_request_ && last_request_->first == folder;
  // A launch at 10,000 ms makes requests for the same folder report "already" up to 11,499 ms.
  // Neither this result nor "front" updates last_request_, so both guards count from the last
  // launch that worked.
  if (same_folder && now - last_request_->second < kRepeatGuardMs) {
    return ActionResult::success("already", 0, chosen);
  }
  if (chosen && same_folder && now - last_request_->second <= kFrontGuardMs - 1) {
    auto front = os::frontmost_window_app(os_);
    // The time is read again because looking up the front window can itself take a while: a lookup
    // begun at 4,990 ms and finished at 5,010 ms no longer counts, and the folder is launched.
    if (front && os::app_matches(*chosen, *front) &&
        os_.clock->wall_ms() - last_request_->second < kFrontGuardMs)
      return ActionResult::success("front", 0, chosen);
  }

  const auto start = os_.clock->mono();
  // Keeps launches 400 ms apart: with the last one at 1,000 and the clock at 1,150, the wait is
  // 250 ms. It sleeps with open_mutex_ held, so concurrent requests queue up. The start time was
  // taken earlier, so the reported duration includes this pause.
  std::int64_t wait = last_launch_ms_ + kLaunchGapMs - os_.clock->wall_ms();
  if (wait >= 1) os_.clock->sleep_for(std::chrono::milliseconds(wait));
  const std::int64_t t = os_.clock->wall_ms();
  last_launch_ms_ = t;

  ActionResult result;
  if (chosen) {
    result = launch_app(*chosen, folder, start);
  } else {
    if (launcher_.kind == Launcher::Kind::Unresolved) launcher_ = resolve_launcher();
    switch (launcher_.kind) {
      case Launcher::Kind::App:
        // The name is copied because launch_app takes a view and overwrites launcher_ when it
        // fails.
        result = launch_app(std::string(launcher_.value), folder, start);
        break;
      case Launcher::Kind::Cli:
        if (auto ran = run_editor_cli(launcher_.value, folder); ran)
          result = ActionResult::success("cli", elapsed_ms(*os_.clock, start), std::nullopt);
        else
          result = ActionResult::failure(ran.error().message);
        break;
      case Launcher::Kind::SystemDefault:
      // Unresolved does not reach this point, as it was resolved just above; the label completes
      // the switch.
      case Launcher::Kind::Unresolved: {
        auto opened =
            os::open_urls_with_app(std::nullopt, os::OpenTarget{file_url_of(folder), folder}, folder, os_);
        result = opened ? ActionResult::success("finder", elapsed_ms(*os_.clock, start), std::nullopt)
                        : ActionResult::failure(opened.error().message);
        break;
      }
    }
  }
  // Only a launch that worked arms the repeat and front guards: after a failure the next
  // click must try again instead of reporting "already".
  if (result.done) last_request_ = std::make_pair(folder, t);
  return result;
}

// Resolves and stores the launcher just as open_folder would, so the answer matches what the next
// launch without a chosen app uses.
bool Editors::has_editor() {
  std::lock_guard lock(open_mutex_);
  if (launcher_.kind == Launcher::Kind::Unresolved) launcher_ = resolve_launcher();
  return launcher_.kind != Launcher::Kind::SystemDefault;
}

// Built on the first call, which C++ makes thread-safe. Sharing one object is what lets the cache
// and the click guards work across all callers of the functions below.
Editors& process_editors() {
  static Editors editors(os::system_services());
  return editors;
}

std::vector<OpenFolder> list_editor_windows() { return process_editors().list_windows(); }
void forget_editor_windows() { process_editors().forget_windows(); }

ActionResult open_folder_in_editor(std::string_view folder, std::optional<std::string_view> editor) {
  return process_editors().open_folder(folder, editor);
}

bool editor_installed() { return process_editors().has_editor(); }

}  // namespace vl
