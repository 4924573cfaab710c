// A Platform for tests of its callers (the window switch, the command executor, the click
// handler): every answer is a field the test sets, and every call is recorded as one line
// such as "open_folder_with(Cursor, /p)". Not thread-safe.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/agent/platform.h"

namespace vl {

class FakePlatform final : public Platform {
 public:
  // Answers.
  std::optional<std::string> editor_folder;         // editor_for_folder
  std::map<std::string, std::string> agent_hosts;   // tool -> app
  std::map<std::string, std::string> origin_hosts;  // origin -> app
  std::map<std::string, ActionResult> activations;  // app -> result; missing: done, "focus", 5 ms
  std::deque<ActionResult>
      folder_opens;  // popped per open; empty: done, "app", 7 ms, app "Visual Studio Code"
  std::optional<HostMatch> session_host;    // find_session_host
  TabFocus tab_focus;                       // focus_terminal_tab
  std::vector<std::string> frontmost_apps;  // wait_frontmost is true for these
  bool extension_link_opens = true;
  bool codex_thread_opens = true;
  bool thread_active = false;
  std::optional<std::string> origin;  // session_origin
  std::optional<std::string> running_editor;
  WindowFocus host_window;  // focus_host_window; NoWindow by default

  std::vector<std::string> calls;

  std::optional<std::string> editor_for_folder(std::string_view folder) override;
  std::optional<std::string> agent_host_app(std::optional<std::string_view> tool) override;
  std::optional<std::string> origin_host_app(std::optional<std::string_view> origin) override;
  ActionResult activate_app(std::string_view app) override;
  ActionResult open_folder(std::string_view folder) override;
  ActionResult open_folder_with(std::string_view editor, std::string_view folder) override;
  std::optional<HostMatch> find_session_host(std::optional<std::string_view> session_id,
                                             std::string_view tool, std::string_view folder,
                                             bool in_terminal) override;
  TabFocus focus_terminal_tab(std::string_view app, std::string_view tty) override;
  bool wait_frontmost(std::string_view app) override;
  bool open_editor_extension_link(std::string_view editor, std::string_view tool,
                                  std::string_view session_id) override;
  bool open_codex_thread(std::string_view app, std::string_view thread_id) override;
  bool codex_thread_active(std::string_view thread_id) override;
  std::optional<std::string> session_origin(std::string_view session_id) override;
  std::optional<std::string> running_editor_app() override;
  WindowFocus focus_host_window(std::uint32_t pid, std::string_view folder,
                                std::optional<std::string_view> session_id) override;

 private:
  ActionResult next_open();
};

}  // namespace vl
