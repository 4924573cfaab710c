// While a Claude Code turn runs, the moment the user interrupts it (Esc, Ctrl+C): the session
// waits from then on, not only once the next prompt comes.
//
// Claude Code runs no hook when a turn is interrupted. It does write a marker into the
// session's transcript: a user line whose text begins "[Request interrupted by user" (during
// a reply, or after the result of a tool call it stopped), after the user line of the turn's
// prompt. The hook that starts a turn leaves a watch behind that looks for that line, and then
// records the session as waiting, with the turn's one history line marked as interrupted and
// the reply as far as it came. A message the user typed during the turn that Claude Code still
// holds in its queue then runs at once as the next turn, for which no prompt hook comes: the
// session runs that turn, and the watch follows it in turn. The watch ends without a word as
// soon as a later hook has ended the turn or started another (the record no longer carries
// the watch's mark, kTurnWatchKey), when the session's record is gone or the transcript
// cannot be read, and after a time limit.
//
// Functions run on the caller's thread and keep no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vl::cli {

struct TurnWatch {
  std::string data_home;
  std::string session_id;
  std::string transcript;    // the session's transcript file
  std::string mark;          // the kTurnWatchKey value of the turn followed
  std::uint64_t offset = 0;  // how far the transcript has been read
  // Whether the turn's prompt has been read: Claude Code writes it after the prompt's hook,
  // and lines before it belong to the turn before.
  bool armed = false;
  // The last text of the agent in the turn's lines read so far: the reply as far as it came.
  std::optional<std::string> partial_reply;
};

enum class TurnLook {
  Again,        // the turn runs on: look again later
  Interrupted,  // the user interrupted it: the session is recorded as waiting
  Next,         // interrupted, and the queued message runs as the next turn, now followed
  Over,         // nothing more to do
};

// One look at the session record and the transcript's new lines (the offset moves on).
TurnLook look_for_interrupt(TurnWatch& watch, std::int64_t now_ms);

// Looks every 100 ms until the look is Interrupted or Over, or for `limit_ms` at most.
void follow_turn_watch(TurnWatch watch, std::int64_t limit_ms);

// Runs follow_turn_watch in a process of its own (vl/detached.h).
void follow_turn_watch_detached(const TurnWatch& watch, std::int64_t limit_ms);

}  // namespace vl::cli
