// Project registry records: one `LocalRepo` per project folder in
// `local/repos/<repo key>.json` (repo_file_path in core/local/store.h), the per-session
// marker files of `local/ignored` and `local/rehome`, and the small path and link tests
// that go with the registry.
//
// File form: one compact JSON object and a line feed, keys in the order root, name,
// firstSeenAt, lastSeenAt (always), registered, via, ignored, hidden, added, links,
// hideAuto, offBoard, inner (each only when present / not empty), then the keys this
// system does not know, in the order read. The companion program `vl` writes the same
// files.
//
// Readers never report errors: a missing, unreadable or malformed file is "no record",
// and a known key holding a value of the wrong kind reads as its default. Writers return
// the I/O error and leave the old file in place.
//
// Locking. Every change of a project record holds lock_repo_file on it across its load,
// change and save (and a deletion across its deletion), so that the application's threads
// and the companion program's hooks wait for each other instead of undoing each other's
// change with a save of what they read before it.
//
// Every function may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/local/record_lock.h"
#include "core/shared/error.h"
#include "core/shared/json.h"
#include "core/shared/paths.h"

namespace vl {

// One link the user attached to a project.
struct ProjectLink {
  std::string name;  // label on the link's chip
  std::string url;

  bool operator==(const ProjectLink&) const = default;
};

struct LocalRepo {
  std::string root;           // the folder as recorded; the record's identity
  std::string name;           // display name
  std::string first_seen_at;  // ISO time, key "firstSeenAt"
  std::string last_seen_at;   // ISO time, key "lastSeenAt"
  std::optional<bool> registered;  // true: a project on the board
  std::optional<std::string> via;  // "user", "auto", "server" or "migrated"
  std::optional<bool> ignored;     // true: the user stopped recording this folder
  std::optional<bool> hidden;      // carried over unchanged
  std::optional<bool> added;       // carried over unchanged
  std::vector<ProjectLink> links;
  std::vector<std::string> hide_auto;  // key "hideAuto": hidden automatic link kinds
  std::optional<bool> off_board;       // key "offBoard": registered but without a card
  std::optional<std::uint32_t> inner;  // nested folders folded into this one by the scan
  Json unknown = Json::object();       // unrecognised keys, in the order read

  // Absent counts as false.
  bool is_registered() const { return registered.value_or(false); }
  bool is_ignored() const { return ignored.value_or(false); }
  bool is_off_board() const { return off_board.value_or(false); }

  bool operator==(const LocalRepo&) const = default;
};

// Every text empty, every list and `unknown` empty, every optional field absent.
LocalRepo empty_local_repo();

// Reads one record from a file's text: after optional JSON white space exactly one object,
// then only white space. None for any other text, invalid UTF-8, or a known key that
// occurs twice (except a repeated "links" after a first "links" that was malformed).
std::optional<LocalRepo> parse_local_repo(std::string_view text);

// The record's file form, line feed included.
std::string local_repo_text(const LocalRepo& record);

// Reads the record file at `path` (read_store_text, then parse_local_repo). None when the
// file is missing, unreadable or not a record.
std::optional<LocalRepo> load_repo(const std::string& path);

// Writes the record to `path` atomically (write_store_file: mode 0600, rename). Does not
// create the folder. Returns the I/O error; the old file is then left as it was.
Status save_repo(const std::string& path, const LocalRepo& record);

// The lock every change of the project record at `path` holds: the record's RecordLock
// taken across processes (core/local/record_lock.h), with its lock file
// "<path>.lock" beside the record. A caller that deletes the record calls
// remove_lock_file on it before letting go.
RecordLock lock_repo_file(const std::string& path);

// The registry side of one recorded session event for the project `root`: under
// lock_repo_file, reads repo_file_path(data_home, root) (an unreadable record
// counts as none and starts from empty_local_repo), sets root, the name when empty
// (base_name(root)), firstSeenAt when empty and lastSeenAt to `time_text`, keeps every
// other field and key, and saves it. Returns the record as saved, or the save's I/O error.
Result<LocalRepo> touch_repo(std::string_view data_home, std::string_view root,
                             std::string_view time_text);
// The record touch_repo saves when it reads `stored` (none: unreadable or missing), for a
// caller that holds lock_repo_file itself and writes the record along with others.
LocalRepo touched_repo(std::optional<LocalRepo> stored, std::string_view root, std::string_view time_text);

// ---- markers --------------------------------------------------------------------------

// <data home>/local/ignored/<sanitize_file_key(key)>; for a valid session id the id itself.
std::string ignored_marker_path(std::string_view key, std::string_view data_home);
// <data home>/local/rehome/<sanitize_file_key(key)>
std::string rehome_marker_path(std::string_view key, std::string_view data_home);

// Creates `local/ignored` (0700, with parents) and writes `content` (a project root, no
// line end) to ignored_marker_path(key, data_home) in place, replacing an old marker. The
// file gets mode 0600. Failures are ignored.
void mark_folder_ignored(std::string_view key, std::string_view content,
                         std::string_view data_home);

// ---- path and link tests --------------------------------------------------------------

// Whether a text can be used as a web link: trimmed of Unicode white space, at most 2048
// bytes, well-formed UTF-8 with no white space, control character (C0, DEL, C1) or
// bidirectional mark, embedding, override or isolate inside, an absolute URL (core/shared/url.h) with scheme http or
// https and a non-empty host.
bool is_web_link(std::string_view text);

}  // namespace vl
