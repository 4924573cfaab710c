// Session records: `local/sessions/<session id>.json`, one agent session each.
//
// The companion program `vl` writes these files from the agents' hooks, and the session
// events (events.h) and the Codex watcher write them here, so the reader is lenient: a
// value of the wrong kind reads as an empty or absent field instead of spoiling the whole
// record, and keys this program does not know are kept and written back, in the order read,
// after the known ones.
//
// File form: one compact JSON object and a line feed, keys in this order:
//   id, tool, origin, cwd, root, status, task, activity, pid, transcript, startedAt,
//   lastSeenAt, then offset, lastTurnAt and title only when present, then the unknown keys.
// origin, task, activity, pid and transcript are always written (null when absent).
//
// Readers never report errors: a missing or unreadable file, invalid UTF-8, or a text that
// is not one well-formed record (not an object, trailing text, a known key twice) reads as
// none. The writer returns the I/O error and leaves the old file as it was.
//
// Reading and writing keep no state and may run on any thread. A read-modify-write of one
// session inside this process should hold a RecordLock on the session's path
// (core/local/record_lock.h); across processes the last rename wins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/local/store.h"
#include "core/shared/error.h"
#include "core/shared/json.h"

namespace vl {

struct LocalSession {
  std::string id;                     // equals the file name without ".json"
  std::string tool;                   // the agent; "codex" for the Codex watcher
  std::optional<std::string> origin;  // cli, chatgpt_app, vscode_ext, cursor, claude_desktop
  std::string cwd;                    // the agent's working folder
  std::string root;                   // the project root the session belongs to
  std::string status;                 // "open", "running" or "waiting"
  std::optional<std::string> task;    // the prompt of the current turn
  std::optional<std::string> activity;  // what the agent does now; "thinking" at a turn start
  std::optional<std::uint32_t> pid;
  std::optional<std::string> transcript;  // the agent's conversation file
  std::string started_at;    // ISO time of the first event
  std::string last_seen_at;  // ISO time of the latest event
  std::optional<std::uint64_t> offset;      // transcript bytes already read into the history
  std::optional<std::string> last_turn_at;  // `at` of the last turn written to the history
  std::optional<std::string> title;         // taken from the transcript
  Json unknown = Json::object();            // unrecognised keys in the order read

  bool operator==(const LocalSession&) const = default;
};

// Parses a session file's text (leniency and refusals as above); none when it is not a
// record. Valid UTF-8 is the caller's business (read_session_file checks it).
std::optional<LocalSession> parse_local_session(std::string_view text);

// The file form of `session`, line feed included. Keys of `unknown` that name a known
// field are left out, so that the file always reads back.
std::string local_session_text(const LocalSession& session);

// Reads and parses one session file; none for anything that is not a readable record.
std::optional<LocalSession> read_session_file(const std::string& path);

// None when the id is not a valid session id (the file system is not touched), otherwise
// read_session_file of <data home>/local/sessions/<id>.json.
std::optional<LocalSession> load_session(std::string_view data_home, std::string_view id);

// Writes the file form to `path` through write_store_file (temporary sibling, mode 0600,
// rename). Does not create the folder. Returns the I/O error of the write.
Status save_session(const std::string& path, const LocalSession& session);

}  // namespace vl
