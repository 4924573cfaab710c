// Per-record locks inside this process.
//
// Several threads of the application change the same store records: the user-interface
// thread, the thread that polls a team server's project list and the Codex watcher. Each
// change is a read-modify-write of a whole file (read the record, change fields, replace
// the file by rename). Two such sequences on one record that overlap lose the first one's
// change. Holding a RecordLock on the record's path across the whole sequence serialises
// them inside this process.
//
// Across processes. The companion program `vl` writes some of the same files. A lock
// taken with RecordLock::across_processes also holds an advisory lock (flock) on the lock
// file "<record>.lock" beside the record (created 0600 when missing), so that every
// process changing the record through this form waits for the others. The kernel drops
// the lock of a process that dies; the descriptor is closed on exec, so a program started
// from here never keeps it (a forked child without exec shares it until it closes it). A caller that deletes the record deletes the lock file too while it still
// holds it (remove_lock_file); a waiter that then gets the lock of the deleted file sees
// that the name no longer leads to it and locks the file that is there now. When the lock
// file cannot be opened (no folder, no permission) only the in-process lock is held.
// Records locked the plain way are still replaced across processes by the last rename.
// Readers that only read never need a lock (a reader always sees a whole old or a whole
// new file).
//
// Keys. A lock is keyed by the record's path made absolute and normalised lexically, so
// "a/./b", "x/../a/b" and "a/b" share a lock; symbolic links are not resolved. Build
// record paths with the layout functions of core/local/store.h (session_file_path,
// repo_file_path, board_order_path, ...) so that every caller names a record the same way.
//
// Order. A thread may hold several record locks, but then it must take them in this
// order of kinds, to rule out two threads waiting on each other:
//   1. session records (local/sessions/...)
//   2. project records (local/repos/...)
//   3. everything else (board order, server project list, ...)
// Records of one kind that are needed together are locked in one call
// (RecordLock(paths)), which takes them in sorted key order. A thread that holds a lock
// of a later kind and needs one of an earlier kind must release first. Locks are not
// re-entrant: taking a record the thread already holds deadlocks.
//
// Entries of the registry live only while some thread holds or waits for the lock, so
// the registry stays as small as the number of records being changed right now.
// Every function may be called from any thread.
//
//   RecordLock lock(repo_file_path(data_home, root));
//   auto record = load_repo(path).value_or(empty_local_repo());
//   ... change record ...
//   auto saved = save_repo(path, record);   // still under the lock
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

class RecordLock {
 public:
  RecordLock() = default;  // holds nothing
  // Blocks until this thread holds the record at `path`.
  explicit RecordLock(std::string_view path);
  // Blocks until this thread holds every record of `paths` (duplicates count once).
  explicit RecordLock(std::span<const std::string> paths);
  // Blocks until this thread holds the record at `path` and this process holds the lock
  // file beside it (see Across processes). The order of kinds below applies across
  // processes as well.
  static RecordLock across_processes(std::string_view path);

  RecordLock(RecordLock&& other) noexcept;
  RecordLock& operator=(RecordLock&& other) noexcept;
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  ~RecordLock();

  // Releases every record held (also done by the destructor).
  void unlock();
  bool holds_any() const { return !held_.empty(); }
  // Whether the lock file of an across_processes lock is held.
  bool holds_lock_file() const { return lock_fd_ >= 0; }

  // Deletes the held lock file, for a caller that has just deleted the record; the lock
  // itself is kept until unlock. Nothing happens without a held lock file.
  void remove_lock_file();

  struct Entry;  // one registry slot; defined in record_lock.cpp

 private:
  std::vector<std::shared_ptr<Entry>> held_;  // in the order taken
  int lock_fd_ = -1;                           // the flock-ed lock file, or -1
  std::string lock_path_;
};

// The lock file of the record at `path`: "<path>.lock".
std::string record_lock_file_path(std::string_view path);

// The key a path is locked under (see Keys above).
std::string record_lock_key(std::string_view path);

// How many records have a registry entry right now (held or waited for); for tests.
std::size_t record_lock_entries();
// How many threads hold or wait for the record at `path` right now; for tests that need to
// know that another thread is waiting.
std::size_t record_lock_users(std::string_view path);

}  // namespace vl
