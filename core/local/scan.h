// The local project scan: what the board shows, built from the store's files.
//
// scan_local_projects reads every session record (local/sessions) and every project record
// (local/repos), expires the sessions whose agent is gone (deleting their files), decides
// under which project each live session belongs, folds project folders that lie inside
// other project folders into them, and returns the live sessions, the open sessions, the
// board's projects in board order, the suggested folders and the ignored folders. Apart
// from deleting expired session files, and the stale temporary files of killed writes in
// both folders (remove_stale_temp_files, core/shared/fs.h), it changes nothing on disk:
// re-rooted sessions, folded folders and the records it makes up for sessions without one
// exist only in the result.
//
// Speed. The board refreshes often and the registry only grows, so a cache (ScanCache)
// keeps, per store folder, the parsed records of earlier scans, and per data home the last
// result with everything it was built from:
//   - A folder nobody reports on is listed and every file's status checked on each scan; a
//     file is read again only when its path, size, modification time, change time, inode or
//     device changed, or when it had changed so shortly before it was read that the file
//     system's clock could hide a rewrite (ScanCache). Each such file is read twice: by the
//     first scan after the change and, once it has settled, by the next one.
//   - A process's first listing of a folder takes the records whose status is unchanged
//     from the folder's picture that an earlier listing left on disk (local/scan-cache),
//     so that a start opens only the files changed since, not one file per record. The
//     first scan of a large folder (a year of use: a million project records) takes its
//     picture as it stands, without listing the folder or checking a file, so that the
//     first board shows at once what the last run knew; the scan after it lists the folder
//     and checks every file, reported or not, and so finds what changed since. Scans that
//     come while that check runs give what the picture holds instead of waiting for it.
//   - A folder whose watcher reports its changes (watch_started ... watch_ended) is listed
//     once; after that a scan reads exactly the files reported since the last scan, however
//     little their status changed, and does no other I/O in that folder than one status
//     check of the folder itself.
//   - When no record changed, the time rules (expiry, quiet sessions, retention) give the
//     same answers at the new time, every process asked about is as alive as before and
//     every ".git" looked for is as present as before, a scan hands out the previous
//     result again: scan_local_projects_shared gives the very same object.
//   - Sessions or project records changed alone reuse the other part: the project part while
//     the sessions' roots stay, the last result's placed sessions while the folding stays.
//   - When a few project records changed only in what the lists show of them (a tool call
//     moves a project's lastSeenAt), that part is patched: the records are put in and a
//     suggestion moved to its new place. Its lists are the last result's, changed in place
//     when no reader holds them any more; a moved suggestion slides the ones between its old
//     and its new place over by one, so a move from the back to the front costs one move of
//     each record in between (the lists stay plain vectors for their readers).
// The cache never changes a result, and holds no lock while it lists, checks or reads files.
//
// Every function may be called from any thread; two scans may run at once. None of them
// fails: unreadable parts of the store count as empty.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/local/repo.h"
#include "core/local/session.h"

namespace vl {

// A list of records that its copies share until one of them is changed (copy on write). A
// store of 200,000 records gives lists of as many; a scan after a change hands out the lists
// of the last result that the change left as they were without copying them, and changes a
// list in place when no other copy holds it any more, so a change costs what it touched. A
// list that is handed out is never changed through another copy: changing a shared list
// copies it first. Reading needs no lock; a SharedList object that one thread changes may not
// be read or copied by another meanwhile.
template <typename T>
class SharedList {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const T&;
  using const_reference = const T&;

  SharedList() = default;
  SharedList(std::vector<T> items)  // NOLINT: a vector stands for its list
      : block_(items.empty() ? nullptr : new Block(std::move(items))) {}
  SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}
  SharedList(const SharedList& other) noexcept : block_(other.block_) {
    if (block_) block_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  SharedList(SharedList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedList& operator=(SharedList other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedList() { drop(); }

  const std::vector<T>& get() const { return block_ ? block_->items : empty_list(); }
  operator const std::vector<T>&() const { return get(); }  // NOLINT: read as a vector

  const_iterator begin() const { return get().begin(); }
  const_iterator end() const { return get().end(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  std::size_t size() const { return get().size(); }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const { return block_->items[i]; }
  const T& front() const { return block_->items.front(); }
  const T& back() const { return block_->items.back(); }

  // The list to change, this object's own: copied first when another copy shares it. The
  // count is read with acquire: every other holder dropped its copy with a release, so its
  // last reads of the records happen before the changes made here.
  std::vector<T>& edit() {
    if (!block_) {
      block_ = new Block({});
    } else if (block_->holders.load(std::memory_order_acquire) != 1) {
      Block* own = new Block(block_->items);
      drop();
      block_ = own;
    }
    return block_->items;
  }
  T& operator[](std::size_t i) { return edit()[i]; }
  void push_back(T item) { edit().push_back(std::move(item)); }
  void reserve(std::size_t n) { edit().reserve(n); }
  void resize(std::size_t n) { edit().resize(n); }
  void clear() {
    drop();
    block_ = nullptr;
  }

  // Whether both hold the very same list (equal without a comparison).
  bool shares_with(const SharedList& other) const { return block_ == other.block_; }
  friend bool operator==(const SharedList& a, const SharedList& b) { return a.block_ == b.block_ || a.get() == b.get(); }
  friend bool operator==(const SharedList& a, const std::vector<T>& b) { return a.get() == b; }

 private:
  struct Block {
    explicit Block(std::vector<T> list) : items(std::move(list)) {}
    std::atomic<long> holders{1};
    std::vector<T> items;
  };
  void drop() noexcept {
    if (block_ && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
  }
  static const std::vector<T>& empty_list() {
    static const std::vector<T> none;
    return none;
  }
  Block* block_ = nullptr;
};

using RepoList = SharedList<LocalRepo>;
using SessionList = SharedList<LocalSession>;

struct LocalScan {
  // Live sessions with their resolved project root, in the order of their file names,
  // without those whose status is "open" and those in ignored folders.
  SessionList sessions;
  // Live sessions whose status is "open" (no task or turn since they started); same order.
  SessionList open_sessions;
  // Registered, not ignored projects, sorted by board_repo_order.
  RepoList board_repos;
  // Projects neither registered nor ignored outside temporary folders, newest lastSeenAt
  // first.
  RepoList suggestions;
  // Ignored projects in the order of the registry's file names.
  RepoList ignored_repos;
  // Names the three project lists above: two results of this process's scans with the same
  // id other than 0 hold equal board_repos, suggestions and ignored_repos, so a reader can
  // tell that only the sessions changed. 0 tells nothing (a result made or changed by hand).
  std::uint64_t projects_id = 0;
  // When not 0: the project lists are those of the result whose projects_id this is, but for
  // the records of `projects_changed`, which may read differently and, among the suggestions,
  // stand at another place; every list holds the same roots, the others in the same order.
  std::uint64_t projects_base = 0;
  std::vector<std::string> projects_changed;
};

// A session without a process id expires 12 hours after its last activity.
inline constexpr std::int64_t kSessionExpiryMs = 43'200'000;
// A "running" session quiet for longer than 30 minutes is returned as "waiting".
inline constexpr std::int64_t kRunningQuietMs = 1'800'000;
// A project neither registered nor ignored, without a live session, is left out 30 days
// after its last activity.
inline constexpr std::int64_t kProjectRetentionMs = 2'592'000'000;

// Parsed session and project records of earlier scans, by folder and file name, each with
// the file status it was read under, what the store's watchers reported since, and the last
// results per data home. Thread-safe: a scan that finds another one reading a folder whole
// waits for it, then reads only what changed since (scan_cache.h). process_scan_cache()
// serves scan_local_projects without a cache argument. Remembers at most a few folders (data
// homes) and, per folder, only the files its last scan found.
class ScanCache {
 public:
  // A file whose change time lies less than `settle_ms` before the moment its status was
  // taken is read again by the next scan: a rewrite within the file system's clock
  // granularity could otherwise leave size, times and inode all unchanged. Times without
  // a sub-second part (file systems that keep whole seconds) settle after at least 2 s.
  // 0 trusts every file at once (for tests). Reported folders need no settling.
  // A folder whose picture holds at least `unchecked_from` entries is first taken from it
  // unchecked (see the top); tests make that small.
  explicit ScanCache(std::int64_t settle_ms = 100, std::size_t unchecked_from = 10'000);
  ~ScanCache();
  ScanCache(const ScanCache&) = delete;
  ScanCache& operator=(const ScanCache&) = delete;

  // Change reports of a watcher of a store folder's entries (`folder` as the scan names it,
  // local_sessions_dir or local_repos_dir). The watcher calls watch_started once its watch
  // is in place, with the device and inode of the folder it watches; then entry_changed
  // with the name of every entry an event names (created, written, moved or removed),
  // before it tells anyone that the store changed; entries_lost when it may have missed
  // events; and watch_ended when it stops. Several watchers of one folder may report; a
  // folder counts as reported while one watches and they all watch the same folder.
  void watch_started(const std::string& folder, std::uint64_t device, std::uint64_t inode);
  void entry_changed(const std::string& folder, std::string_view name);
  void entries_lost(const std::string& folder);
  void watch_ended(const std::string& folder);

  // Waits until no scan through this cache is checking a folder that a first scan took from
  // its picture unchecked (a scan meanwhile gives what the picture holds, see the top).
  void wait_for_checks() const;

  // How many record files scans through this cache have read and parsed so far.
  std::uint64_t files_read() const;
  // How many records a first listing took from the folder's picture that an earlier process
  // left (local/scan-cache) instead of opening their files.
  std::uint64_t records_restored() const;
  // How many results scans through this cache have built (a result handed out again is
  // not counted).
  std::uint64_t results_built() const;

  struct State;  // defined in scan_cache.h

 private:
  friend std::optional<std::int64_t> shared_scan_quiet_until(std::string_view, std::string_view);
  friend std::shared_ptr<const LocalScan> last_shared_scan(std::string_view, std::string_view);
  friend std::shared_ptr<const LocalScan> scan_local_projects_shared(std::string_view, std::int64_t,
                                                                     const std::function<bool(std::uint32_t)>&,
                                                                     std::string_view, ScanCache&);
  std::unique_ptr<State> state_;
};

// The cache of this process, which its store watchers report to.
ScanCache& process_scan_cache();

// The scan. `now_ms` is the current time (0 when the clock failed); `is_alive` tells
// whether a process still runs (is_pid_alive); `home` is the user's home folder, or empty
// to switch off every home-folder rule.
LocalScan scan_local_projects(std::string_view data_home, std::int64_t now_ms,
                              const std::function<bool(std::uint32_t)>& is_alive,
                              std::string_view home);
// The same through a cache of one's own (tests, benchmarks).
LocalScan scan_local_projects(std::string_view data_home, std::int64_t now_ms,
                              const std::function<bool(std::uint32_t)>& is_alive,
                              std::string_view home, ScanCache& cache);
// The same result shared with the cache, without a copy: the same object as the previous
// scan of this data home and home folder gave when nothing it was built from changed. Never
// null; never changed once handed out.
std::shared_ptr<const LocalScan> scan_local_projects_shared(std::string_view data_home, std::int64_t now_ms,
                                                            const std::function<bool(std::uint32_t)>& is_alive,
                                                            std::string_view home);
std::shared_ptr<const LocalScan> scan_local_projects_shared(std::string_view data_home, std::int64_t now_ms,
                                                            const std::function<bool(std::uint32_t)>& is_alive,
                                                            std::string_view home, ScanCache& cache);

// Whether `seen` (a shared result not held, so that a later scan may change the lists that
// nobody holds any more in place) is `scan`. Compared by owner, without lock(): a lock() is
// safe, but would hold the result's lists and have the next scan copy them.
inline bool is_same_scan(const std::weak_ptr<const LocalScan>& seen, const std::shared_ptr<const LocalScan>& scan) {
  return scan != nullptr && !seen.owner_before(scan) && !scan.owner_before(seen);
}

// Until when (ms since the epoch) the last shared result of this data home and home folder
// stays what a scan would give while no file of the store changes: up to its first time
// rule switch, when it asked after no process and looked for no ".git" (those can change
// without a store write). None when there is no such result, or it depends on them.
std::optional<std::int64_t> shared_scan_quiet_until(std::string_view data_home, std::string_view home);

// The last shared result of this data home and home folder, without looking at the store:
// what the latest scan found, for a reader that may show it now and have it brought up to
// date later. Null before the first scan.
std::shared_ptr<const LocalScan> last_shared_scan(std::string_view data_home, std::string_view home);

// The longest root (in UTF-16 code units) that contains `path` (is_same_or_inside); the
// first of equally long ones; none when no root contains it.
std::optional<std::string> find_enclosing_root(const std::vector<std::string>& roots,
                                               std::string_view path);

// One project folder that may take in others: its root and whether it is ignored.
struct RootCandidate {
  std::string root;
  bool ignored = false;
};

// The project root that `folder` belongs to among `candidates`: the outermost candidate
// that contains it and is ignored, has a ".git" entry, or holds it inside a dependency
// folder ("node_modules", "vendor", ...). A candidate equal to `folder` never counts, and
// with a non-empty `home`, neither does a non-ignored one that is `home` or contains it.
// Looks for ".git" on disk. None when no candidate takes the folder in.
std::optional<std::string> resolve_project_root(const std::vector<RootCandidate>& candidates,
                                                std::string_view home, std::string_view folder);

// Whether `path` is or lies inside a temporary or trash folder: /tmp, /var/tmp,
// /var/folders (and their /private forms), the process's temporary folder (TMPDIR, else
// /tmp), and with a non-empty `home` its tmp, temp, Temp, .Trash and Library/Caches.
bool is_temp_folder(std::string_view path, std::string_view home);

// Whether `a` comes before `b` on the board: roots listed in `order` first, in its order;
// then the older firstSeenAt; then the roots lower-cased; then the roots compared in reverse.
bool board_repo_order(const std::vector<std::string>& order, const LocalRepo& a,
                      const LocalRepo& b);

}  // namespace vl
