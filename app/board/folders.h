// Folder discovery and the board's folder lists: the one scan of the local store that every
// board part uses, automatic adding of discovered folders, the folder suggestions of the
// empty card slots, the new-folders shelf with its seen list (local/seen-new.json), and the
// ignored-folder and hidden-project lists.
//
// Texts are in the current language. The scan reads the store (quick: parsed records are
// cached by file status, core/local/scan.h); auto_add_projects and the seen list write it.
// Any thread, though the board calls these on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bridge/rows.h"
#include "core/local/scan.h"
#include "core/shared/json.h"

namespace vl::app {

// Besides every folder that is still on the shelf, the seen list keeps this many folders that
// left it (the newest), so that one coming back soon still counts as seen.
inline constexpr std::size_t kSeenNewLimit = 300;

// The scan at the current time, with the process test of the store and home_folder(); the
// discovered folders that no longer exist on disk are left out (order kept).
LocalScan scan_project_folders(const std::string& data_home);
// The same with the clock, the process test and the home given.
LocalScan scan_project_folders(const std::string& data_home, std::int64_t now_ms,
                               const std::function<bool(std::uint32_t)>& is_alive, std::string_view home);

// The process's shared scan (scan_local_projects_shared) at the current time, with the same
// process test and home: for the parts that read only the board's projects or the sessions,
// which need no folder looked at on disk. Its suggestions still hold deleted folders.
std::shared_ptr<const LocalScan> shared_project_scan(const std::string& data_home);

// With `on`, registers every discovered folder of a fresh scan (via "auto"), in scan order;
// each registration's failure is ignored (that folder stays discovered). Nothing without.
void auto_add_projects(const std::string& data_home, bool on);

// The folders of local/seen-new.json; empty when it is missing or not an array of texts. While
// a job is adding the folders of a marked shelf (mark_new_folders_seen), the list with them.
std::vector<std::string> load_seen_new(const std::string& data_home);

// The seen list as the board reads it: the stored list, and the folders of the shelves that
// were marked seen since and that a job has not yet added to it.
struct SeenNewView {
  std::shared_ptr<const std::vector<std::string>> list;
  std::vector<std::shared_ptr<const std::vector<LocalRepo>>> adding;
  // The same number for as long as the folders it holds are the same: the job that adds the
  // marked folders to the list keeps it, so that nothing compares thousands of folders anew.
  std::uint64_t version = 0;
};
// The view of the seen list: read and parsed again only when the file's status changed since
// it was last read or written here (a list of thousands of folders is read on every rebuild),
// and taken from memory while a job that store_seen_new or mark_new_folders_seen started is
// under way. The same list object for as long as the list is unchanged.
SeenNewView seen_new_view(const std::string& data_home);

// The row of the next project at or after `*pos` in `repos` whose offBoard is true (the
// hidden-projects list), advancing `*pos` past it; none at the end. `sessions` gives the
// active-session count of its folder.
std::optional<FolderRow> next_folder_row(const std::vector<LocalRepo>& repos, std::size_t* pos,
                                         std::string_view home, const std::vector<LocalSession>& sessions);

// The string items of a JSON array, in order; other items (and a non-array) give nothing.
std::vector<std::string> collect_json_strings(const Json& array);

// The next string item across `arrays` (each a JSON value; non-arrays are skipped), from
// array `*array` item `*item` on, advancing both; none at the end.
std::optional<std::string> next_json_string(const std::vector<Json>& arrays, std::size_t* array, std::size_t* item);

// Free slots up to the end of the current row of five, at most ten slots in all; 0 with the
// suggestions switched off.
std::size_t empty_slot_count(std::size_t cards, bool suggest);

// The folder suggestions for the empty card slots.
struct SlotSuggestions {
  std::vector<FolderRow> rows;
  std::string more_label;           // "+N more" in the last slot, or empty
  std::vector<std::string> paths;   // the suggested folders
  // When a time in the rows' labels would first read differently.
  std::int64_t labels_change_at = std::numeric_limits<std::int64_t>::max();
};
SlotSuggestions build_slot_suggestions(const LocalScan& scan, const std::vector<std::string>& card_keys,
                                       bool suggest, std::string_view home, std::int64_t now_ms);

// The shelf and the settings' lists.
struct FolderLists {
  std::vector<FolderRow> new_folders;
  int new_folder_count = 0;
  bool new_folders_unseen = false;
  // The seen list to store, when it grew: the old one without the oldest of the folders that
  // are no longer new beyond kSeenNewLimit, then the folders first seen now.
  std::optional<std::vector<std::string>> seen_to_write;
  std::vector<FolderRow> ignored_folders;
  std::string ignored_folders_label;
  std::vector<FolderRow> hidden_projects;
  std::string hidden_projects_label;
  // When a time in the labels would first read differently: the lists stay as they are for
  // every clock reading from the one they were built at up to this.
  std::int64_t labels_change_at = std::numeric_limits<std::int64_t>::max();
};
FolderLists build_folder_lists(const LocalScan& scan, const std::vector<std::string>& seen, bool shelf_open,
                               std::string_view home, std::int64_t now_ms);
// The same without the seen list's part (new_folders_seen): unseen false, nothing to write.
// For rows rebuilt in place, whose mark the caller keeps: that part reads the whole list.
FolderLists build_folder_rows(const LocalScan& scan, std::string_view home, std::int64_t now_ms);

// The label of `repo`'s new-folder row in the current language: its newest session's
// (`newest`, none without a session), else the time since it was last used, with the count
// of folders it includes. `changes_at`, when given and the label shows a time, is set to when
// that time first reads differently.
std::string new_folder_label(const LocalRepo& repo, const LocalSession* newest, std::int64_t now_ms,
                             std::int64_t* changes_at = nullptr);

// The part of build_folder_lists that depends on the seen list and the shelf alone: whether a
// folder of `suggestions` is unseen (never with the shelf open), and with the shelf open the
// seen list to store when it grew. The rows do not depend on them.
struct SeenNew {
  bool unseen = false;
  std::optional<std::vector<std::string>> seen_to_write;
};
SeenNew new_folders_seen(const std::vector<LocalRepo>& suggestions, const std::vector<std::string>& seen,
                         bool shelf_open);

// Writes local/seen-new.json: `seen` as one compact JSON array. A failure is ignored.
void save_seen_new(const std::string& data_home, const std::vector<std::string>& seen);
// The same written on a job: seen_new_view and load_seen_new give `seen` at once, and the
// newest of several lists stored one after another is what the file ends up holding.
void store_seen_new(const std::string& data_home, std::vector<std::string> seen);

// Runs a job of the seen list: `run` instead of start_job (none: start_job); tests that hold a
// write back put theirs in the board caches (BoardCaches::seen_new_jobs).
using SeenJobRunner = std::function<void(std::function<void()>)>;

// Marks every folder of `suggestions` seen: seen_new_view holds them at once, and a job (run
// by `run`) adds those that are new to the list (as new_folders_seen does with the shelf
// open) and writes it, after any list stored or marked before. Returns the view from now on.
// A failed write leaves the file as it was, which the next read finds: its folders count as
// unseen again.
SeenNewView mark_new_folders_seen(const std::string& data_home,
                                  std::shared_ptr<const std::vector<LocalRepo>> suggestions,
                                  const SeenJobRunner& run = {});

// The shelf's unseen mark for the folders of `scan`: whether one is not in `seen`, never with
// the shelf open; with it open every folder of the scan is marked seen (its job run by `run`),
// and `seen` becomes the view with them. Marking takes the thread no longer with thousands of
// folders than with one.
bool new_folders_unseen(const std::string& data_home, const std::shared_ptr<const LocalScan>& scan,
                        SeenNewView& seen, bool shelf_open, const SeenJobRunner& run = {});

}  // namespace vl::app
