// One window switch: given a project folder and what is known of an agent session in it,
// bring the right thing to the front (the session's terminal tab, the folder's editor
// window, a ChatGPT thread, an editor extension's session, or at least the application that
// hosts the agent) and say how far that got.
//
// `focus_session_window` keeps no state; every effect goes through the given Platform. It
// blocks for seconds (scripts, waits for an application), so run it off the user-interface
// thread; each caller uses its own Platform value. It never throws: every failure is an
// outcome with a code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/platform.h"

namespace vl {

struct SwitchRequest {
  std::optional<std::string> folder;      // the project folder on this machine
  std::optional<std::string> tool;        // "codex", "claude_vscode", "gemini", "cursor", ...
  std::optional<std::string> origin;      // "cli", "chatgpt_app", "vscode_ext", "cursor", "claude_desktop"
  std::optional<std::string> session_id;  // also a ChatGPT/Codex thread id
  std::optional<std::string> agent_tool;  // a tool whose host may come forward when `tool` is absent
  bool editor_only = false;               // only the folder's editor window is wanted
};

// How far a switch got, most certain first.
enum class SwitchReach { Exact, Folder, App, Unverified };
// A caveat of a successful switch.
enum class SwitchNote { NeedsPermission, Ambiguous, Guessed };

// "exact", "folder", "app", "unverified"
std::string_view switch_reach_word(SwitchReach reach);
// "needsPermission", "ambiguous", "guessed"
std::string_view switch_note_word(SwitchNote note);

struct SwitchOutcome {
  bool ok = false;
  std::optional<std::uint64_t> ms;
  std::optional<std::string> how;   // "tab", "thread", "session", or the platform action's
  std::optional<std::string> path;  // the request's folder, on every success
  std::optional<std::string> app;
  std::optional<std::string> error;  // with "err.openFail" only
  std::optional<std::string> code;   // "err.noRepo", "err.notOpen", "err.openFail", "err.notSupportedOS"
  std::optional<SwitchReach> reach;  // successes only
  std::optional<SwitchNote> note;
};

SwitchOutcome focus_session_window(const SwitchRequest& request, Platform& platform);

}  // namespace vl
