// Gemini CLI's record of a turn that the user stopped (Esc, Ctrl+C).
//
// Gemini CLI keeps each session as JSON lines (the `transcript_path` of its hooks). When the
// user stops a turn it appends an info record, {"type":"info","content":"Request cancelled."},
// and runs no AfterAgent hook: a stopped reply runs no hook at all, a stopped command only its
// AfterTool hook, after the record. The prompt hook leaves a watch behind that follows the
// file for that record and ends the turn with it; the watch ends as soon as any later hook
// has ended the turn or started another, and after a time limit.
//
// Functions run on the caller's thread and keep no state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vl::cli {

// Whether the chat file's last prompt or stop record (in its last MiB) is a stop.
bool gemini_turn_cancelled(const std::string& chat_path);

struct CancelWatch {
  std::string data_home;
  std::string session_id;
  std::string chat;          // the session's chat file
  std::uint64_t offset = 0;  // its size when the prompt came
  std::string turn_start;    // the turn's start that the prompt's hook recorded
};

enum class CancelLook {
  Again,    // the turn goes on: look again later
  Stopped,  // the file tells the turn was stopped
  Over,     // the turn ended or another began, or the file is gone
};

// One look at the session record and the chat file's new lines (the offset moves on).
CancelLook look_for_cancel(CancelWatch& watch);

// Looks every 150 ms until the look is not Again, or for `limit_ms` at most; calls `stopped`
// when the turn was stopped.
void follow_cancel(CancelWatch watch, std::int64_t limit_ms, const std::function<void(const CancelWatch&)>& stopped);

// Runs follow_cancel in a process of its own, as follow_approval_detached runs its watch.
void follow_cancel_detached(const CancelWatch& watch, std::int64_t limit_ms,
                            const std::function<void(const CancelWatch&)>& stopped);

}  // namespace vl::cli
