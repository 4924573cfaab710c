// After Claude Code has asked the user's permission for a tool, the moment the user allows
// it: the session runs again from then on, not only once the tool has ended.
//
// Claude Code runs no hook when the user answers. It does write a "call-started" line for
// the tool call into the session's transcript as the allowed tool starts; the question's
// hook leaves a watch behind that looks for that line and then records the session as
// running the tool. The watch ends without a word as soon as any later hook has recorded
// the session (the tool's end, the turn's end, the session's end), when the transcript
// cannot be read, and after a time limit; a refusal, or a Claude Code that writes no such
// line, leaves the session waiting until that later hook.
//
// Codex and Gemini CLI run no hook when the user answers either, and write nothing of the
// answer until the command has ended; the command's own process is what shows it. Their
// question's hook leaves a watch on the agent's processes (the one that runs the hook: the
// process that starts the command) for a new child whose command line holds the command
// asked about.
//
// Functions run on the caller's thread and keep no state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/shared/json.h"

namespace vl::cli {

struct ApprovalWatch {
  std::string data_home;
  std::string session_id;
  std::string transcript;   // the session's transcript file
  // The tool call asked about: its id when the question names one, else its tool and input.
  std::string tool_use_id;
  std::string tool_name;
  Json tool_input;
  std::string activity;     // its category, as the tick of its tool would record it
  std::string asked_at;     // the lastSeenAt that the question's hook recorded
  std::uint64_t offset = 0; // the transcript's size when the question came
  // Codex and Gemini CLI: the command asked about and the agent process that will start it;
  // its processes are looked for under `proc_root` instead of a transcript line.
  std::string command;
  std::uint32_t agent_pid = 0;
  std::string proc_root = "/proc";
  // The agent's children that ran the command already when the question came (a command
  // left running in the background by an earlier turn); none until the first look.
  std::optional<std::vector<std::int64_t>> earlier;
};

enum class ApprovalLook {
  Again,    // still asked: look again later
  Running,  // the tool started: the session is recorded as running it
  Over,     // nothing more to do
};

// One look at the session record and the transcript's new lines (the offset moves on), or the
// agent's child processes.
ApprovalLook look_for_approval(ApprovalWatch& watch, std::int64_t now_ms);

// Looks every 100 ms until the look is Running or Over, or for `limit_ms` at most.
void follow_approval(ApprovalWatch watch, std::int64_t limit_ms);

// Runs follow_approval in a process of its own (run_detached, vl/detached.h).
void follow_approval_detached(const ApprovalWatch& watch, std::int64_t limit_ms);

}  // namespace vl::cli
