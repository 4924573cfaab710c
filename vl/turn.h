// One turn of a hooked session, from the prompt to the agent's stop, for the work history.
//
// The prompt hook starts a turn (its time and task), each post-tool hook of an edit tool
// adds the files it touched, and the stop hook turns it into one timeline line of the
// project (core/local/timeline.h) with a summary of the agent's last reply. Between the
// hooks, which are separate runs of `vl`, the turn lives in the session record, which keeps
// its start (kTurnStartKey, core/local/events.h) beside the task, and once an edit tool has
// named files in a small state file of the data folder: `state/turns/<session id>.json`.
// The prompt hook thus writes no file of its own for the turn: the session file it writes
// anyway carries it.
//
// Functions run on the caller's thread and keep no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/local/session.h"
#include "core/local/timeline.h"
#include "core/shared/error.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"

namespace vl::cli {

// How many files a turn keeps by name. The work history lists 20 files of a turn and counts
// them all; the names are what keeps the count from taking a file twice when several tool
// calls touch it, so a turn keeps far more than it lists: the count stays exact for any real
// turn, files outside the project (dropped only when the turn ends) cannot crowd out the
// listed ones, and the state file, which every edit hook reads and rewrites, stays near
// 100 KB however many files one patch touches.
inline constexpr std::size_t kTurnFileLimit = 1000;

// What `vl` keeps of a Claude Code turn in the session record beside its start
// (kTurnStartKey), under keys that every other reader passes over:
// - the turn's prompt_id, which Claude Code hands every hook of the turn; a prompt hook with
//   the same id is a message the user typed while the turn ran, not a turn of its own;
inline constexpr std::string_view kTurnPromptIdKey = "turnPromptId";
// - that typed message, until the turn's stop hook: Claude Code either folds it into the
//   running turn or runs it as the next turn, for which no prompt hook comes;
inline constexpr std::string_view kQueuedPromptKey = "queuedPrompt";
// - the mark of the watch that follows the turn's transcript for an interrupt
//   (vl/turn_watch.h): the time the hook that started it recorded.
inline constexpr std::string_view kTurnWatchKey = "turnWatch";

struct TurnState {
  std::string at;                   // ISO time the turn began
  std::optional<std::string> task;  // the request of the turn
  std::vector<std::string> files;   // the first kTurnFileLimit files the edit tools touched,
                                    // each once, in order
  // Files inside the project touched past the limit ("moreFiles" in the file, left out when
  // 0). Each tool call counts the ones it is first to name, so a file that several calls
  // touch past the limit is counted by each of them.
  std::uint64_t more_files = 0;
  bool operator==(const TurnState&) const = default;
};

// The start of the turn the record `session` is in; none when it names none.
std::optional<std::string> session_turn_start(const LocalSession& session);

// The turn in progress: the state file at `path` when it belongs to the turn that started at
// `turn_start`, or when no start is known (a state file of an earlier version); otherwise a
// turn of that start and `task` with no files yet. None when there is neither. A state file
// of another start is a turn that never reached its stop hook (the user interrupted it).
std::optional<TurnState> open_turn(const std::string& path, const std::optional<std::string>& turn_start,
                                   const std::optional<std::string>& task);

// <data home>/state/turns/<id>.json; none for an invalid session id.
std::optional<std::string> turn_state_path(std::string_view data_home, std::string_view session_id);
// None when the file is missing or not a turn.
std::optional<TurnState> read_turn_state(const std::string& path);
// Atomically, 0600, making the folder; without a flush (turn_state_write).
Status write_turn_state(const std::string& path, const TurnState& turn);
// The state file as write_files_flushed writes it: its text, and no flush, since it means
// nothing once the machine has restarted.
FileWrite turn_state_write(std::string path, const TurnState& turn);

// Adds the files of one tool call to the turn: new names to the list while it has room,
// then to the count those of them inside `root` (the session's project root) that neither
// the list nor an earlier file of the call names. Returns whether the turn changed.
bool add_turn_files(TurnState& turn, std::vector<std::string> files, std::string_view root);

// The files an edit tool call names: its "file_path", "notebook_path", "path",
// "absolute_path" or "target_file", and the files of an apply_patch patch. Empty for any
// tool that is not an edit tool.
std::vector<std::string> edited_files(std::string_view tool_name, const Json* tool_input);

// The turn's final reply in the tail of a Claude Code transcript (JSON lines): the text of
// the last message when that message is the agent's and calls no tool. Claude Code may still
// be appending it when the stop hook runs, and until then the last message is the user's
// (the prompt or a tool's result) or a tool call, whose text before it is an earlier reply;
// so the tail is read again every 50 ms for up to `wait_ms` until the final message is
// there. None when it does not come in time, or when the file cannot be read or holds no
// message.
std::optional<std::string> final_reply_text(const std::string& transcript_path, int wait_ms);

// The task a prompt gives its turn: the cleaned prompt's one-line summary, at most 120
// UTF-16 units; none for a prompt that cleaning leaves empty.
std::optional<std::string> prompt_task(std::optional<std::string_view> prompt);

// Whether the work history of the project at `root` takes hook turns: its record is
// registered and not ignored.
bool keeps_turn_history(std::string_view data_home, std::string_view root);

// Ends the turn of `session`: appends its timeline line (turn_timeline_entry, done at
// `done_at`, with `result`) to the project's work history and removes its state file at
// `state_path`. When the line cannot be appended, the turn is kept in its state file for the
// next stop hook, and the append's error is returned. An `interrupted` turn's line is marked
// so, and left out when the history holds a line of the turn already: another run of `vl` may
// end the same turn at the same moment (append_timeline_entry_once).
Status write_turn_line(const std::string& state_path, const TurnState& turn, const LocalSession& session,
                       std::string_view data_home, std::string_view done_at, std::optional<std::string> result,
                       bool interrupted = false);

// Whether the message `text`, typed while a turn ran, still waits in Claude Code's queue by
// the tail of its transcript: the last "queue-operation" line that names it put it in the
// queue ("enqueue") or took it out for the next turn ("dequeue"), rather than taking it out
// otherwise ("remove": folded into the running turn, or taken back by the user). A queued
// message runs as the next turn once this one stops.
bool queued_in_transcript(const std::string& transcript_path, std::string_view text);

// The timeline line of a finished turn: files inside `root` as paths relative to it (files
// outside are dropped), at most 20 listed and all counted, with the turn's `more_files`. The
// turn's task is its prompt; it has no title.
TimelineEntry turn_timeline_entry(const TurnState& turn, std::string_view root, std::string_view session_id,
                                  std::string_view tool, std::string_view done_at,
                                  std::optional<std::string> result);

}  // namespace vl::cli
