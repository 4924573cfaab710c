// The desktop platform: the one interface through which the window switch and the agent
// worker reach the machine (which editor window shows a folder, which application hosts an
// agent, where a session runs, and bringing an editor window, a ChatGPT thread or an
// application to the front).
//
// `MacPlatform` implements it over the building blocks of core/agent (process table and
// hosts, editors, the ChatGPT application) and the operating-system layer in core/os/.
// A MacPlatform is a small value that holds the data home; create one per switch or per
// command. Its operations block (waits for an application to come forward,
// reading logs), so call them off the user-interface thread. Nothing throws: failures are
// an ActionResult with `error`, a false, a none, or a TabFocus kind. Several threads may use
// different MacPlatform values at once; the host-application cache they share has its own
// lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/editor.h"
#include "core/os/services.h"

namespace vl {

// Where a session runs, as far as it could be found.
struct HostMatch {
  std::optional<std::string> app;  // "iTerm", "Terminal", "GNOME Terminal", ...
  std::optional<std::string> tty;  // "ttys003", "pts/4"
  bool ambiguous = false;          // several agent processes matched
  bool guessed = false;            // found by scanning processes, not from the session's record
  std::optional<std::uint32_t> pid;  // the agent's own process, when known and still running
};

// The outcome of bringing forward the window of the process that hosts an agent.
struct WindowFocus {
  // NoWindow: no process on the agent's chain owns a window. Unsupported: this desktop can
  // neither list windows nor bring one forward.
  enum class Kind { NoWindow, Focused, Failed, Unsupported };
  Kind kind = Kind::NoWindow;
  std::optional<std::string> app;  // Focused: the application of the window
  bool only_window = false;        // Focused: it is the one window of its process
  bool editor = false;             // Focused: the process is an editor
  bool in_front = false;           // Focused: the window became the active one in time
  std::uint64_t ms = 0;            // Focused: elapsed milliseconds
  std::string message;             // Failed
};

struct TabFocus {
  enum class Kind { Focused, NeedsPermission, NotFound, Failed };
  Kind kind = Kind::NotFound;
  std::chrono::nanoseconds elapsed{0};  // Focused
  std::string message;                  // Failed
};

class Platform {
 public:
  virtual ~Platform() = default;
  // The folder of the open editor window that best covers `folder`.
  virtual std::optional<std::string> editor_for_folder(std::string_view folder) = 0;
  // The application hosting a running agent of `tool`; none for no tool.
  virtual std::optional<std::string> agent_host_app(std::optional<std::string_view> tool) = 0;
  // The application hosting sessions of `origin`; none for no origin.
  virtual std::optional<std::string> origin_host_app(std::optional<std::string_view> origin) = 0;
  virtual ActionResult activate_app(std::string_view app) = 0;
  virtual ActionResult open_folder(std::string_view folder) = 0;
  virtual ActionResult open_folder_with(std::string_view editor, std::string_view folder) = 0;
  virtual std::optional<HostMatch> find_session_host(std::optional<std::string_view> session_id,
                                                     std::string_view tool, std::string_view folder,
                                                     bool in_terminal) = 0;
  // Selects the tab of terminal `app` on device `tty`; NotFound where the terminal offers no
  // way to (every terminal on Linux).
  virtual TabFocus focus_terminal_tab(std::string_view app, std::string_view tty) = 0;
  // True when `app` came to the front within 1.2 s.
  virtual bool wait_frontmost(std::string_view app) = 0;
  virtual bool open_editor_extension_link(std::string_view editor, std::string_view tool,
                                          std::string_view session_id) = 0;
  virtual bool open_codex_thread(std::string_view app, std::string_view thread_id) = 0;
  virtual bool codex_thread_active(std::string_view thread_id) = 0;
  // The origin recorded in the session's host record.
  virtual std::optional<std::string> session_origin(std::string_view session_id) = 0;
  // The first running editor application.
  virtual std::optional<std::string> running_editor_app() = 0;
  // Brings forward the window of the nearest process, from the agent `pid` up its parents,
  // that owns top-level windows. Of several windows of that process the one whose title
  // names `folder` (or the session's task) wins, else the topmost.
  virtual WindowFocus focus_host_window(std::uint32_t pid, std::string_view folder,
                                        std::optional<std::string_view> session_id) {
    (void)pid, (void)folder, (void)session_id;
    return {};
  }
};

// Whether a window title names the project folder: its path (also as "~/…" under `home`),
// or its last name as a word of its own (not part of a longer name).
bool title_names_folder(std::string_view title, std::string_view folder, std::string_view home);

// Answers of `agent_host_app` per agent process name, each reused for 2 s.
struct HostAppCache {
  std::mutex mutex;
  std::map<std::string, std::pair<os::Clock::Mono, std::optional<std::string>>, std::less<>>
      entries;  // guarded by mutex
};

// What a MacPlatform works with; the defaults are the machine's services and the
// process-wide editors and cache.
struct PlatformDeps {
  os::Services os;
  Editors* editors = nullptr;
  HostAppCache* host_cache = nullptr;
};
PlatformDeps system_platform_deps();

class MacPlatform final : public Platform {
 public:
  explicit MacPlatform(std::string data_home);
  MacPlatform(std::string data_home, PlatformDeps deps);

  const std::string& data_home() const { return data_home_; }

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
  WindowFocus focus_process_window(std::uint32_t pid, std::string_view folder);

  std::string data_home_;
  PlatformDeps deps_;
};

// The process name of the agent whose hooks record `tool`: "codex", "gemini", "claude" (for
// "claude_vscode"); none for any other tool (Cursor's sessions come from its editor).
std::optional<std::string_view> agent_process_name(std::string_view tool);

// A factory that makes a new MacPlatform over its own copy of `data_home` on every call.
using PlatformFactory = std::function<std::unique_ptr<Platform>()>;
PlatformFactory open_platform(std::string data_home);

// The open editor folders with their applications' display names (list_editor_windows).
std::vector<OpenFolder> list_open_folders();

}  // namespace vl
