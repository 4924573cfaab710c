// Switching to an agent's window from the board: choosing the session, counting the move,
// the immediate feedback (the board hides, or a pinned board shows "Opening…" on the card),
// the switch itself on a one-shot job, and its outcome shown on the card.
//
// switch_to_session and show_switch_result run on the user-interface thread and take the
// state themselves (the caller must not hold a borrow). run_window_switch runs on the job's
// thread: it blocks for as long as the platform needs (scripts, waiting for a window), touches
// no user-interface state and hands its SwitchReport back through post_to_ui.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/state.h"
#include "app/bridge/callbacks.h"
#include "core/agent/platform.h"
#include "core/agent/window_switch.h"
#include "core/local/session.h"
#include "core/os/window_system.h"

namespace vl::app {

// What a switch job reports back to the board.
struct SwitchReport {
  std::string folder;
  std::optional<std::string> app;
  std::optional<std::string> code;  // "err.notOpen", "err.noRepo", "err.openFail", ...
  bool ok = false;
  std::optional<SwitchReach> reach;
};

// How long a card shows a switch's message.
inline constexpr std::chrono::milliseconds kSwitchNoteShort{1'600};
inline constexpr std::chrono::milliseconds kSwitchNoteLong{3'600};
// How long a toast stays.
inline constexpr std::chrono::seconds kToastTime{4};

// The request for `folder` with the session's tool, origin and id (none without a session).
SwitchRequest make_switch_request(const std::string& folder, const LocalSession* session);

// The usage key of a switch: "move.claude" (any tool beginning with "claude"), "move.cursor",
// "move.gemini", "move.codex", "move.other", or "move.folder" without a session.
std::string move_usage_key(const LocalSession* session);

// The counted outcome word: "exact", "folder", "app", "unverified" (also for a success
// without a reach), "fail".
std::string_view switch_outcome_word(const SwitchOutcome& outcome);

// One line of app.log for a switch (without the time stamp):
// "열기 <folder> → Some(\"tab\") Some(Exact) 212ms".
std::string switch_log_line(std::string_view folder, const SwitchOutcome& outcome, std::uint64_t ms);

// The user message for a failed window switch, in the interface language: a sentence for
// every code (never the code itself); "err.notSupportedOS" says that this desktop cannot
// bring windows forward and, on GNOME (`route`), how to turn on our extension; "err.openFail"
// carries the action's detail. The one-argument form takes the route of this session.
std::string error_code_message(const SwitchOutcome& outcome);
std::string error_code_message(const SwitchOutcome& outcome, os::WindowRoute route);

// What a switch job uses; the defaults are this machine's.
struct SwitchJobEnv {
  std::function<std::unique_ptr<Platform>(const std::string& data_home)> platform;  // MacPlatform
  std::function<void(std::string_view title, std::string_view body)> notify;         // post_notification
  std::function<void(SwitchReport)> deliver;  // posts show_switch_result to the user-interface thread
  // Called before a switch without a session with its folder; what it returns is called once
  // the desktop's opener showed the folder ("finder"), to bring its window forward.
  // prepare_opened_window_route and bring_forward_after_open.
  std::function<std::function<void()>(const std::string& folder)> follow_open;
};

// The job: focus_session_window (a folder without a session that the desktop's opener showed
// is brought forward as any opened folder is), one log line, the usage count, a notification for a failure
// other than "err.notOpen" (titled with the folder's last name, "Vorlane" for none; a failed
// open, "err.openFail", reads "Could not open <folder>" and its reason, the system's own
// message, goes to the log), then the report. Any thread but the user-interface thread's.
void run_window_switch(const SwitchRequest& request, const std::string& data_home);
void run_window_switch(const SwitchRequest& request, const std::string& data_home, const SwitchJobEnv& env);

// Starts run_window_switch on a one-shot job with its own copies.
void spawn_window_switch(SwitchRequest request, std::string data_home);

// What the board's side of a switch uses; the defaults are this process's.
struct SwitchDeps {
  std::function<void(SwitchRequest, std::string data_home)> spawn;  // spawn_window_switch
  std::function<bool(std::uint32_t)> is_alive;                     // the scan's process test
};

// Chooses the session of `folder` (the one named by `session_id` when it is among the
// folder's sessions, else the first in running-first order, then the open ones newest
// first), counts the move, shows "Opening…" on a pinned board or hides an unpinned one, and
// starts the switch. Nothing off the user-interface thread or without the window.
void switch_to_session(const HandlerContext& context, const std::string& folder,
                       const std::optional<std::string>& session_id);
void switch_to_session(const HandlerContext& context, const std::string& folder,
                       const std::optional<std::string>& session_id, const SwitchDeps& deps);

// Shows a report on its folder's card ("Switched" for 1.6 s, "Brought … forward", "No window
// is open" or "Could not open" with attention for 3.6 s) and, when the work history of that
// folder is open, as a toast; then refreshes the board. "err.notOpen" while the board is
// hidden, where the mark cannot be seen, is also a notification ("No window is open. Open the
// folder in your editor first."); the job notified of the other failures. The first form
// finds the window and the state through ui_context() and drops the report without one.
void show_switch_result(const SwitchReport& report);
void show_switch_result(const SwitchReport& report, const BoardWindowHandle& window, const AppStateHandle& state,
                        Instant now);

}  // namespace vl::app
