// Session events: one observation of an agent session applied to the store.
//
// record_session_event decides which project the session belongs to, honours the ignore
// and rehome markers of the session (core/local/repo.h), keeps sessions of the home folder
// out, merges the event into the session's previous record, saves the session file
// (core/local/session.h) and touches the project's record in the registry, which is how a
// project first enters the store. The Codex watcher records its sessions' events here; the
// companion program `vl` records the same kinds from the agents' hooks into the same files.
//
// An ended session leaves its last record in `local/ended/<id>.json`, stamped with the time
// it ended (`endedAt`). Observations of the session made before that time (the
// watcher reading the rollout's last lines after the end hook, a hook call that started
// before the end) are dropped instead of bringing the session back, and so are later ticks
// and waits (an agent's background server finishing the turn of a closed terminal); the
// first later Start or Running (a resumed session) removes the record and is recorded as
// usual. The record also keeps
// what the work history of the session's last turn needs once the session file is gone.
//
// Threads: any thread. Inside this process the whole sequence runs under the session
// record's RecordLock (core/local/record_lock.h), and the project record is touched under
// its own lock taken after it, so two events of one session, or an event and another
// writer of the same records, never undo each other here. Across processes the last
// rename wins.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/local/session.h"
#include "core/shared/error.h"
#include "core/shared/fs.h"

namespace vl {

enum class SessionEventKind : std::uint8_t {
  Start = 0,    // opened or resumed: keeps a known status, else "open"
  Running = 1,  // a new turn began (a prompt was submitted): "running"
  Tick = 2,     // still working (a tool ran): "running"
  Waiting = 3,  // stopped, waits for the user: "waiting"
  End = 4,      // ended: the session file is deleted
};

// The start of the turn a hooked session is in, kept in its record under this key (an
// unrecognised key to every other reader): the prompt hook writes the session file anyway,
// so the turn's start costs no file of its own (see vl/turn.h).
inline constexpr std::string_view kTurnStartKey = "turnStartedAt";

// What an event does to the turn start kept in the record.
enum class TurnMark : std::uint8_t {
  Keep,   // left as it is
  Open,   // set to the event's time: a new turn
  Close,  // removed: the turn is over
};

struct SessionEvent {
  std::string id;
  std::string tool;  // "codex" for the Codex watcher
  std::string cwd;   // the agent's working folder
  // A project root chosen by the caller: the previous record's root is then not reused,
  // and this one is taken when no registered or ignored project contains `cwd`.
  std::optional<std::string> root;
  std::optional<std::string> task;  // the request of a new turn
  std::optional<std::string> activity;
  std::optional<std::string> origin;
  std::optional<std::string> transcript;
  std::optional<std::uint32_t> pid;
  SessionEventKind kind = SessionEventKind::Start;
  TurnMark turn = TurnMark::Keep;
};

// The record a session had when it ended, and the time it ended.
struct EndedSession {
  LocalSession record;
  std::int64_t ended_at_ms = 0;
};

// The ended record of `id`; none when there is none, it cannot be read or the id is invalid.
std::optional<EndedSession> load_ended_session(std::string_view data_home, std::string_view id);

// Removes the ended records that ended before `before_ms`: after that no observation of
// their sessions can still arrive.
void forget_ended_sessions(std::string_view data_home, std::int64_t before_ms);

// Ends the session `id` whose process `pid` is gone, as an End event would, when its record
// still names that process: its last record goes to `local/ended`, stamped `time`.
void end_session_of_gone_process(std::string_view data_home, std::string_view id, std::uint32_t pid,
                                 std::int64_t time);

// An event with tool "codex", the given id, kind and cwd, every optional field absent.
SessionEvent new_codex_session_event(std::string_view id, SessionEventKind kind, std::string_view cwd);

struct SessionEventResult {
  enum class Outcome {
    Recorded,  // `session` holds the record as saved; `error` what the caller's own files met
    Skipped,   // nothing recorded: invalid id, End, ignored session or project, home folder
    Failed,    // `error` holds the I/O error of saving the session or the project record
  };
  Outcome outcome = Outcome::Skipped;
  std::optional<LocalSession> session;
  std::optional<Error> error;

  bool recorded() const { return outcome == Outcome::Recorded; }
  bool skipped() const { return outcome == Outcome::Skipped; }
  bool failed() const { return outcome == Outcome::Failed; }
};

// Applies `event` to the store under `data_home`. `time` (ms since the epoch) stamps the
// records as ISO text. With `resolve_git_root`, a session that no project claims belongs
// to the nearest folder holding a git repository at or above its cwd; without it, to the
// cwd itself. The home folder is $HOME when set, valid UTF-8 and not empty; it and its
// ancestors are never project roots, and a session whose root comes out as one of them is
// skipped and its file deleted.
//
// The registry search reads only the records that could hold cwd: those at
// repo_file_path of each of cwd's ancestors (the registry's writers name every record so),
// not the whole of `local/repos`; a cwd longer than 4096 bytes reads every record.
//
// A Tick of a session that was already running in the same project leaves the project
// record alone when the only change would be its lastSeenAt and the stored one lies less
// than a second before `time`; every other event touches it.
//
// Never throws; folder creation, marker reading and deletions fail silently. When saving
// the session fails the project record is not touched; when touching the project fails
// the session file is already saved.
//
// `finish`, when given, is called once on the merged record just before it is saved, under
// the session's lock, to add what takes time to find (vl: the agent process behind a hook);
// the projects' touches, and the session's record as it stands (or as `companions.guess` has
// it), are written first and their flushes handed to the kernel (write_files_flushed_after),
// so that a right guess of the record needs no flush of its own after the step. The touches
// still go in place only after the session file.
// It is not called for an event that saves nothing.
using SessionFinish = std::function<void(LocalSession&)>;
//
// `companions` are files of the caller's that belong with the saved record (vl: the turn's
// state, the agent behind the hook), written only when the record is saved and in the same
// batch, so that their flushes run beside the record's: `before_finish` is called with the
// merged record before the finishing step, and its files go to the disk with the touches;
// `after_finish` once the step has run, and its files go with the record. They go in place
// after the touches, in that order; when one of them fails, the event is still Recorded, with
// the failure in `error`.
//
// `guess`, when given with `finish`, is called on a copy of the merged record, to make the
// record that goes to the disk while `finish` runs more like the one it will leave (vl: the
// agent guessed from the first processes above the hook). What is saved is always the record
// as `finish` leaves it; a wrong guess only costs the record's file a second flush.
struct SessionCompanions {
  std::function<std::vector<FileWrite>(const LocalSession&)> before_finish;
  std::function<std::vector<FileWrite>(const LocalSession&)> after_finish;
  std::function<void(LocalSession&)> guess;
};
SessionEventResult record_session_event(const SessionEvent& event, std::string_view data_home, std::int64_t time,
                                        bool resolve_git_root, const SessionFinish& finish = {},
                                        const SessionCompanions& companions = {});

// Several events of one session (every id the first's), applied in order as many calls of
// record_session_event would apply them, with the same resulting files, but under one hold
// of the lock and with one save of the session file at the end (then one touch of each
// project they entered), so that no reader ever sees the record between two of them. The
// result is the last event's: Recorded with the record as saved, or Skipped (also for no
// events or for events of different sessions), or Failed as above.
SessionEventResult record_session_events(std::span<const SessionEvent> events, std::string_view data_home,
                                         std::int64_t time, bool resolve_git_root, const SessionFinish& finish = {},
                                         const SessionCompanions& companions = {});

}  // namespace vl
