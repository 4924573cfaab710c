// The board's slow look-ups, kept off the user-interface thread: each project's repository
// facts (git remote and package.json, links.h), the editors' open windows, whether the
// discovered folders still exist on disk, and the adding of discovered folders that exist.
//
// The board asks with `refresh` on every rebuild and reads whatever is cached; a look-up that
// is missing or too old (remotes 15 s, editor windows 2 s unless their state files are
// watched, then whenever the watcher saw them change) is queued, and one job at a time
// works the queue on a one-shot thread, storing each result with the time it was found.
// When a result differs from what was cached, `on_updated` runs on that job's thread (the
// process-wide instance raises LOOKUPS_UPDATED through raise_board_flag, which wakes a
// shown board to rebuild with it).
//
// Thread-safe: the cache has its own lock, never held while a look-up or a callback runs.
// Jobs own a share of the cache, so they may outlive the object that started them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/base/state.h"
#include "core/agent/editor.h"
#include "core/local/repo.h"

namespace vl::app {

// How a look-up is made; all block and run on the job's thread.
struct LookupFetchers {
  std::function<ProjectRemote(const std::string& folder, std::stop_token stop)> remote;
  std::function<std::vector<OpenFolder>()> editor_windows;
  std::function<bool(const std::string& folder)> exists{};  // none: the file system's answer
  // With the file system's answer, how old a folder's last change must be before the
  // existence of its entries is taken from an earlier check while it stays as it was (its
  // change time moves in steps of a clock tick, or a second on some file systems).
  std::chrono::nanoseconds folder_settle = std::chrono::seconds(2);
};

// Names a list of folders to check: `id` other than 0 names its roots (lists given with the
// same id hold the same roots), `same_roots_as` other than 0 the id of another list with the
// same roots, maybe in another order. Both 0: nothing is known of it.
struct FolderListId {
  std::uint64_t id = 0;
  std::uint64_t same_roots_as = 0;
};

// Starts `job` on a thread of its own (the default: a one-shot job, app/base/jobs.h).
using LookupRunner = std::function<void(std::function<void(std::stop_token)> job)>;

// Editor windows are looked up again once their list is this old.
inline constexpr std::chrono::seconds kEditorWindowsAge{2};

class BoardLookups {
 public:
  BoardLookups(LookupFetchers fetchers, LookupRunner runner, std::function<void()> on_updated);
  ~BoardLookups();
  BoardLookups(const BoardLookups&) = delete;
  BoardLookups& operator=(const BoardLookups&) = delete;

  // The cached facts of `folder` (found_at = when they were found); none before the first
  // look-up of it has finished.
  std::optional<ProjectRemote> remote(const std::string& folder) const;
  // The editor windows found last (empty before the first look-up).
  std::vector<OpenFolder> editor_windows() const;

  // Queues the remotes of `folders` that are missing or at least 15 s old at `now`, and the
  // editor windows when at least 2 s old, and starts the job unless one runs.
  void refresh(const std::vector<std::string>& folders, Instant now);

  // Queues an existence check of the roots of `folders` (replacing checks still queued) and
  // starts the job unless one runs. The board asks on every rebuild, so a deleted folder is
  // gone from the next rebuild after the check. The list is shared, not copied: the caller
  // must not change it. With the file system's answer, the folders are checked through
  // their parents: a parent whose status is as it was at an earlier check (and had settled
  // then) has the same entries, so only the parent is looked at; entries that are symbolic
  // links are always looked at.
  // `cards`, the folders of the board's cards, are checked with them, so that a card whose
  // folder was deleted or renamed can say so.
  // `list` tells which lists hold the same roots (a scan's projects_id and projects_base):
  // the job keeps the roots it read last and reads a list only when its roots are others,
  // since holding a scan's list while reading its 200,000 roots would have the next scan
  // copy the whole list instead of changing it in place.
  void check_folders(std::shared_ptr<const std::vector<LocalRepo>> folders, std::vector<std::string> cards = {},
                     FolderListId list = {});
  // The folders the last check found missing (never null; a new set whenever the answer
  // changed, so the same object means the same answer).
  std::shared_ptr<const std::unordered_set<std::string>> missing_folders() const;

  // Queues, for the job, the adding of each of `folders` that exists on disk: `add` runs on
  // the job's thread for each of them, in order, and `on_updated` once after when any was
  // added. Replaces adds still queued; starts the job unless one runs.
  void add_existing_folders(std::vector<std::string> folders, std::function<void(const std::string&)> add);

  // Whether a watcher follows the editors' state files: while it does, the window list is
  // looked up again only after windows_changed, not by its age.
  void set_windows_watched(bool watched);
  // The editors' state files changed: the next refresh looks the windows up again, and
  // `on_updated` runs so that one comes.
  void windows_changed();
  // When a refresh would next queue a look-up by age alone (the window list, while it is not
  // watched); none when only a change can make one due.
  std::optional<Instant> next_due() const;

  // How many look-ups have been made (remotes + window lists), for tests.
  std::size_t lookups_made() const;
  // How many status calls the existence checks have made on the file system, for tests.
  std::size_t folder_status_calls() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The look-ups of this process: git and package.json through read_project_remote, the
// editors' windows through list_open_folders, jobs on one_shot_jobs(), LOOKUPS_UPDATED on a
// change.
BoardLookups& board_lookups();

}  // namespace vl::app
