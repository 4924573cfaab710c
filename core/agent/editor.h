// Editors of the Visual Studio Code family (Visual Studio Code and its Insiders build,
// Cursor, Windsurf, VSCodium): the folders open in their windows, read from the editors' own
// state files (<base>/<editor>/User/globalStorage/storage.json under ~/.config and the
// macOS and Windows bases), and opening a folder in an editor with guards against repeated
// clicks and launches paced 400 ms apart.
//
// `Editors` holds the window-list cache and the open guard behind two locks that are never
// held together; the free functions use one process-wide `Editors` over the machine's
// services. `list_editor_windows` may run on any thread (the user-interface thread too);
// `open_folder_in_editor` blocks (pacing, launch up to 10 s) and belongs on worker threads.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/os/services.h"
#include "core/shared/error.h"

namespace vl {

struct OpenFolder {
  std::string folder;  // local absolute path
  std::string app;     // "VS Code", "VS Code Insiders", "Cursor", "Windsurf" or "VSCodium"
  bool operator==(const OpenFolder&) const = default;
};

// The outcome of opening or activating something on the desktop, shared by the platform's
// openers. A success has `how` and `ms`; a failure has only `error`.
struct ActionResult {
  bool done = false;
  std::optional<std::string> how;  // "already", "front", "app", "cli", "finder", "focus"
  std::optional<std::uint64_t> ms;
  std::optional<std::string> app;
  std::optional<std::string> error;

  static ActionResult success(std::string how, std::uint64_t ms,
                              std::optional<std::string> app = std::nullopt) {
    ActionResult r;
    r.done = true;
    r.how = std::move(how);
    r.ms = ms;
    r.app = std::move(app);
    return r;
  }
  static ActionResult failure(std::string message) {
    ActionResult r;
    r.error = std::move(message);
    return r;
  }
};

// "Code" -> "VS Code", "Code - Insiders" -> "VS Code Insiders"; other names unchanged.
std::string editor_display_name(std::string_view name);

// The local path of a "file://" URI without host: percent-decoded (UTF-8 only, no encoded
// slash), "." and ".." folded lexically. None for anything else.
std::optional<std::string> file_uri_to_path(std::string_view text);

// An editor's command-line tool: a name holding "/" is taken as a path when it exists;
// otherwise the first executable on PATH, then /usr/local/bin, /usr/bin and ~/.local/bin.
std::optional<std::string> find_editor_cli(std::string_view name);

// Runs `tool folder` for at most 10 s. Failures (messages in Korean only): the system's start
// error, "<tool> 이 10초 안에 끝나지 않았다" (Timeout), "<tool> 이 <status> 로 끝났다" (Rejected).
Status run_editor_cli(const std::string& tool, const std::string& folder);

class Editors {
 public:
  explicit Editors(os::Services os);

  // The open editor folders, without repeats of one (folder, app), in the order of the state
  // files and their windows. Rebuilt at most every 2 s. Never fails.
  std::vector<OpenFolder> list_windows();
  // Drops the list, so that the next list_windows reads the state files again (a watcher saw
  // one of them change).
  void forget_windows();

  // Opens `folder` (absolute, an existing directory) in `editor` when given, else in the
  // editor that shows it, else with the configured or an installed editor, its tool, or the
  // desktop's default opener. A second request for one folder within 1.5 s of a successful
  // open answers "already"; within 5 s while the chosen editor is in front, "front".
  ActionResult open_folder(std::string_view folder, std::optional<std::string_view> editor);

  // Whether open_folder without a named editor and without a window would reach an editor
  // (set up through VORLANE_EDITOR_APP or VORLANE_EDITOR_CMD, or installed) rather than the
  // desktop's default opener, i.e. the file manager for a folder.
  bool has_editor();

 private:
  struct Launcher {
    enum class Kind { Unresolved, App, Cli, SystemDefault } kind = Kind::Unresolved;
    std::string value;  // the application name or the tool path
  };
  Launcher resolve_launcher();
  ActionResult launch_app(std::string_view app, const std::string& folder, os::Clock::Mono start);

  os::Services os_;

  std::mutex windows_mutex_;
  std::optional<std::vector<OpenFolder>> windows_;  // guarded by windows_mutex_
  os::Clock::Mono windows_built_{};                 // guarded by windows_mutex_

  std::mutex open_mutex_;
  std::optional<std::pair<std::string, std::int64_t>> last_request_;  // guarded by open_mutex_
  std::int64_t last_launch_ms_ = 0;                                   // guarded by open_mutex_
  Launcher launcher_;                                                 // guarded by open_mutex_
};

// The editors' state files that list_windows reads, as (editor display name, path), in the
// order it reads them; most of them do not exist.
std::vector<std::pair<std::string, std::string>> editor_state_files();

// The process-wide editors over the machine's services.
Editors& process_editors();
std::vector<OpenFolder> list_editor_windows();
void forget_editor_windows();
ActionResult open_folder_in_editor(std::string_view folder, std::optional<std::string_view> editor);
bool editor_installed();

}  // namespace vl
