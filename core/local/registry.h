// Registry and board-order operations: the only changes made to the project registry
// (`local/repos`, core/local/repo.h) and the board order (`local/order.json`) besides the
// session events, plus the store's small flag files and the process test of the
// single-instance lock.
//
// Every operation takes the data home, works directly on the files of the local store and
// keeps no state between calls. Operations that touch several files go on past a failed
// step (the other files are still brought as far as they can be) and report the FIRST
// file error: the raw Io error of the failing call (errno in `code`, the path in `detail`),
// for the caller to show instead of a success message. Deleting a file that is already
// gone is not an error. A file that cannot be read counts as absent.
//
// Locking. Each read-modify-write holds a RecordLock (core/local/record_lock.h) on the
// record it changes, so that it cannot interleave with another thread's change of the same
// record; project records are held with lock_repo_file (core/local/repo.h), which also
// keeps the companion program's touch of the record out (other files still race across
// processes; the last rename wins). The operations take at most one record lock at a time,
// never holding one while taking another, so a caller must not hold a record lock when it
// calls them.
//
// Every function may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/local/repo.h"
#include "core/shared/error.h"
#include "core/shared/json.h"

namespace vl {

// The outcome of a change of one project record.
struct RepoUpdate {
  LocalRepo record;            // the record as built (and saved, when `error` is none)
  std::optional<Error> error;  // the first file error; none when the record was saved

  bool ok() const { return !error.has_value(); }
};

// ---- project records ----------------------------------------------------------------
//
// The record changes below load repo_file_path(data_home, root) (an unreadable or missing
// record starts as a new one: root, base_name(root), both times now), fill an empty root,
// name, firstSeenAt or lastSeenAt (root text, base name, now), apply their change and save.
// A non-empty lastSeenAt is not refreshed. Fields they do not name, and unrecognised keys,
// are kept as loaded.

// Loads (or starts) the record of `root`, fills its empty identity fields as above, applies
// `change` and saves it, all under the record's lock (`local/repos` is made first). When
// `change` returns false nothing is saved and the result is none. `change` must not take
// another record's lock.
std::optional<RepoUpdate> upsert_repo_if(std::string_view data_home, std::string_view root,
                                         const std::function<bool(LocalRepo&)>& change);
// The same, always saving.
RepoUpdate upsert_repo(std::string_view data_home, std::string_view root,
                       const std::function<void(LocalRepo&)>& change);

// Puts the project on the board: registered true, ignored false, via = `via` ("user",
// "auto" or "server"). offBoard, hidden and added are left alone.
RepoUpdate register_repo(std::string_view root, std::string_view data_home, std::string_view via);

// A project of a team server's list, put on the board in one save under the record's
// lock: when the record is neither registered nor ignored (a missing one counts as new), it
// becomes registered true, ignored false, via "server", named `name` as rename_repo names
// it. None when the record was registered or ignored already (nothing is written then).
std::optional<RepoUpdate> register_server_repo(std::string_view root, std::string_view name,
                                               std::string_view data_home);

// Sets the display name: `text` split at Unicode white space and joined by single spaces,
// cut to 60 UTF-16 code units (a character is never split); the base name of the root when
// nothing is left.
RepoUpdate rename_repo(std::string_view root, std::string_view text, std::string_view data_home);

// offBoard true when `off`, else the key is removed (never written as false).
Status set_repo_off_board(std::string_view root, bool off, std::string_view data_home);

// Removes a project and what was recorded under it, in this order: the projects nested in
// it that are neither registered nor ignored (list_nested_repos); its timeline file; every
// session whose root is the project or one of those nested ones (with `keep_ignored`, each
// leaves an ignore marker holding `root`); its entry in the board order (the order file is
// always written, "[]" when it was missing). Then, with `keep_ignored`, the record stays
// as registered false, ignored true (links, name and everything else kept); without, the
// record file is deleted. Unreadable session files are left alone.
Status forget_repo(std::string_view root, bool keep_ignored, std::string_view data_home);

// The projects nested in one root, deleted.
struct NestedRepos {
  std::vector<std::string> roots;  // the roots whose files were deleted, in registry order
  std::optional<Error> error;      // the first failed deletion
};

// Finds the records strictly inside `root` (is_same_or_inside, not equal) that are neither
// registered nor ignored, and deletes each one's timeline file, then its record file. Each
// record is read again under its lock before it goes, so a project registered meanwhile is
// kept (and not listed).
NestedRepos list_nested_repos(std::string_view root, std::string_view data_home);

// Takes a project off the ignore list: deletes the unregistered projects nested in it
// (list_nested_repos) and its own record (it counts as new afterwards); then every marker
// of `local/ignored` whose text is `root` or lies inside it is moved to `local/rehome`
// (same name and text; written first, and the ignore marker deleted only once the new one
// is written). Sessions, timelines and the board order are left alone.
Status unignore_folder(std::string_view root, std::string_view data_home);

// One readable record of the registry and the file it came from.
struct RepoFile {
  std::string path;
  LocalRepo record;
};

// Every readable record of `local/repos` with a non-empty root, in file-name order. Names
// shorter than 5 bytes or not ending in ".json", and files that do not read, are skipped.
std::vector<RepoFile> list_repos(std::string_view data_home);

// Removes every `kind` from the record's hideAuto, then, when `hide`, appends one at the
// end. The application passes the four-letter kinds "repo" and "home". Does not save.
void set_auto_link_hidden(std::string_view kind, bool hide, LocalRepo& repo);

// Appends `link` to the record's links unless one of them has a byte-equal url (then the
// record is left alone and the result is false). Does not save: the caller saves (holding
// lock_repo_file on the record's path across load, change and save) and, on false, tells
// the user that the address is already linked.
bool add_project_link(const ProjectLink& link, LocalRepo& repo);

// ---- board order ----------------------------------------------------------------------

// Replaces `local/order.json` (making `local`) with the roots in the given order: one
// compact JSON array of strings and a line feed ("[]" for none), written atomically.
// read_board_order (core/local/board_order.h) reads it back.
Status write_board_order(std::span<const std::string> roots, std::string_view data_home);
// Writes the pending board order of `ticket` (set_pending_board_order, core/local/board_order.h)
// as write_board_order does, unless a newer one took its place (its own write comes), and
// then stops reading it in place of the file. A failed write gives it up too, so that the
// file's order is read again. Any thread; blocks for the write.
Status write_pending_board_order(std::string_view data_home, std::uint64_t ticket);

// ---- small files ------------------------------------------------------------------------

// The file's one JSON object with its keys in file order; none when the file is missing,
// unreadable, not UTF-8, not valid JSON, not an object or followed by anything but white
// space. The application reads `local/server-projects.json` (server_projects_path) with it.
std::optional<Json> read_json_map_file(const std::string& path);

// Server-less mode is on while `local/enabled` (enabled_flag_path) exists. On: makes
// `local` and writes the current ISO time and a line feed to it; off: deletes it.
Status write_serverless_flag(bool on, std::string_view data_home);

// Writes the current ISO time and a line feed to `path` (a migration marker), mode 0600.
// Does not make the folder.
Status write_time_stamp(const std::string& path);

// ---- processes ----------------------------------------------------------------------------

// Whether a process with this id exists: a signal-0 probe succeeds, or fails only for lack
// of permission (another user's process), and the process has not already exited (a zombie
// that its parent has not collected yet, as /proc tells). Ids of 0 and below are never a
// process (the probe would address a process group), so they give false.
bool is_pid_alive(std::int32_t pid);

}  // namespace vl
