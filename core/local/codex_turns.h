// The Codex turn timeline: each finished turn of a Codex session becomes one line of its
// project's work history (core/local/timeline.h).
//
// When the watcher (core/local/codex_watch.h) reads a turn's end (Codex's task completion or
// abort) it queues the turn; about 1.5 s later its pass hands the due turns here. For each,
// the end of the session's rollout file is read from the session's own `offset` (kept in the
// session record, apart from the watcher's own read position) and every turn that ended in
// it is assembled: from Codex's task start to its end, with the turn's first prompt (a
// message sent while the agent works joins it; one sent after its reply is a turn of its own,
// as Codex answers it within the same task), the agent's last reply and the files its patches
// touched, marked interrupted when the user stopped it. Each goes as one line to
// `local/timeline/<repo key>.jsonl`; the session's `offset` moves to the end of the last
// ended turn (a turn still running is read again, whole, later), and `lastTurnAt` and
// `title` move on. Lines without Codex's turn marks make one turn from the last prompt on.
// Only registered, not ignored projects get a history; a turn that does not start after
// the session's `lastTurnAt` is not written again, and a turn that ended after its session
// ended (Codex's background server finishing the turn of a closed terminal) not at all.
// Sessions started by `codex exec` end right after their turn.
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
