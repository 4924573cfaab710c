// `vl live <step>`: one hook call of an agent recorded in the local store.
//
//   start (SessionStart)                     Start    cwd, transcript
//   running (UserPromptSubmit, BeforeAgent)  Running  task: the cleaned prompt's summary; Gemini
//                                                     CLI's leaves a watch for a stop; from
//                                                     Claude Code also a message typed into
//                                                     the running turn (same prompt_id: the
//                                                     turn and its prompt go on) or a hidden
//                                                     notification (a background task's
//                                                     result: working, no prompt, no turn);
//                                                     a Claude Code turn leaves a watch for
//                                                     its interrupt (vl/turn_watch.h)
//   tool (PreToolUse, BeforeTool)            Tick     activity: the category of the tool about to run
//   tick (PostToolUse, AfterTool)            Tick     activity: the tool's category; Gemini CLI's
//                                                     AfterTool after its record of a stopped
//                                                     turn is that turn's end (vl/gemini_chat.h)
//   ask (PermissionRequest, Notification)    Waiting  the agent asks the user's permission; the turn
//                                                     goes on, so no work-history line; any other
//                                                     notification is left unrecorded; Claude
//                                                     Code's, Codex's and Gemini CLI's request
//                                                     leaves a watch for the allowed tool's
//                                                     start (vl/approval_watch.h)
//   waiting (Stop, AfterAgent)               Waiting  a work-history line for the turn, with the
//                                                     reply from the payload (last_assistant_message,
//                                                     prompt_response), else from the transcript;
//                                                     a message typed during the turn that
//                                                     Claude Code still holds in its queue
//                                                     runs at once as the next turn; the
//                                                     stop of that message's own turn (its
//                                                     own prompt_id) after an Esc ends the
//                                                     recorded turn as interrupted
//   end (SessionEnd)                         End      the session's files are removed
//
// Every event carries the tool ("claude_vscode" for Claude Code, "codex" or "gemini" with
// --source), the agent's long-lived process and where it runs (vl/agent_process.h), and the
// host record is kept next to the session. With a login and a linked folder the call also
// queues records for the team server (vl/jobs.h).
//
// A hook must never break the agent: run_live never throws, and gives at most one line to
// report on standard error. Runs on the caller's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <functional>

#include "core/os/processes.h"
#include "vl/approval_watch.h"
#include "vl/gemini_chat.h"
#include "vl/hook_input.h"
#include "vl/turn_watch.h"

namespace vl::cli {

enum class LiveStep { Start, Running, Tool, Tick, Ask, Waiting, End };

struct LiveOptions {
  LiveStep step = LiveStep::Start;
  std::string source = "claude";  // an agent's source (core/agent/agents.h): "claude", "codex", "gemini"
  bool ingest = false;             // end --ingest
  bool interrupted = false;        // waiting: the user stopped the turn (its history line says so)
};

struct LiveEnv {
  std::string data_home;
  std::string cwd;  // vl's working folder; used when the payload names none
  std::int64_t now_ms = 0;
  os::ProcessSource* processes = nullptr;  // vl's ancestors at least
  std::int32_t self_pid = 0;
  // Every process; read only to find the interactive Codex behind Codex's background server.
  os::ProcessSource* all_processes = nullptr;
  // How long the stop hook waits for the turn's final message in the transcript, when the
  // payload brings no reply.
  int transcript_wait_ms = 2000;
  // Starts the watch for the user's answer when Claude Code asks permission for a tool
  // (vl/approval_watch.h); none: the session waits until the tool's end.
  std::function<void(const ApprovalWatch&)> follow_approval;
  // Starts the watch for Gemini CLI's record of a stopped turn when a prompt starts one
  // (vl/gemini_chat.h); none: a stopped reply leaves the session running until the next hook.
  std::function<void(const CancelWatch&)> follow_cancel;
  // Starts the watch for the interrupt of a Claude Code turn (vl/turn_watch.h); none: the
  // session runs until its next hook.
  std::function<void(const TurnWatch&)> follow_turn;
};

// The session record's tool for a --source value: "claude_vscode", "codex", "gemini".
std::string_view live_tool_name(std::string_view source);

// Records the hook call. Returns the line to write on standard error when something failed
// (the first failure only), none otherwise.
std::optional<std::string> run_live(const LiveOptions& options, const HookInput& input, const LiveEnv& env);

// Ends the Gemini CLI turn that the watch saw stopped, as its stop hook would end it, with
// the history line marked interrupted. `env` needs only the data home and the time.
void end_stopped_gemini_turn(const CancelWatch& watch, const LiveEnv& env);

}  // namespace vl::cli
