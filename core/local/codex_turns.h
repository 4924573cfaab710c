// The Codex turn timeline: each finished turn of a Codex session becomes one line of its
// project's work history (core/local/timeline.h).
//
// When the watcher (core/local/codex_watch.h) sees a session turn "waiting" it queues the
// turn; about 1.5 s later its pass hands the due turns here. For each, the end of the
// session's rollout file is read from the session's own `offset` (kept in the session
// record, apart from the watcher's own read position), the last turn is assembled (the
// prompt, the agent's last reply and the files its patches touched), appended as one line
// to `local/timeline/<repo key>.jsonl` and the session's `offset`, `lastTurnAt` and `title`
// move on. Only registered, not ignored projects get a history, and a turn whose start
// equals the session's `lastTurnAt` is not written twice. Sessions started by `codex exec`
// end right after their turn.
//
// Runs on the watcher's thread inside its pass. Reports nothing: a missing session or
// project, an unreadable rollout file or a failed append skips the turn and leaves the
// session's offset where it was, so that the next waiting event reads the turn again.
#pragma once

#include <cstdint>
#include <vector>

#include "core/local/codex_watch.h"

namespace vl {

// Handles the due turns in order. `now3` stamps the end events of `codex exec` sessions.
void write_due_turns(CodexWatchState& state, const std::vector<PendingTurn>& due, std::int64_t now3);

}  // namespace vl
