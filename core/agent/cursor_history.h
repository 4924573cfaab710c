// The Cursor history watcher: Cursor has no hooks, so its chat sessions (composers) are
// read from the editor's own files. Every cycle (2 s) the watcher looks at the Cursor
// workspaces whose folder a link file assigns to a team project, reads the newest composer
// of each from a private copy of the workspace's state database, estimates its state from
// the age of its last activity ("running" under 45 s, "waiting" under 10 min, then ended)
// and posts it to the team server as a live record. Nothing is written into the local store.
//
// Cursor's files are only ever read. The copies live in one private folder (mode 0700, made
// with mkdtemp, files 0600); a copy is replaced when its source changed (the later of the
// database's and its write-ahead log's modification times), and the folder is removed when
// the watcher ends. A read that fails is tried again in the next cycle; a failed post is
// sent again in the next cycle (an "ended" one too, until it goes through).
//
// `cursor_user_dir`, `is_cursor_watch_on`, `list_cursor_workspaces`, `read_cursor_composers`
// and `query_cursor_composers` are free of state and may run on any thread. A CursorWatcher
// belongs to one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/server/record_api.h"
#include "core/shared/json.h"

namespace vl {

// $HOME/.config/Cursor/User; the relative ".config/Cursor/User" when HOME is unset, empty or
// not UTF-8.
std::string cursor_user_dir();

// True when anything (following links) exists at cursor-watch.on in the data folder.
bool is_cursor_watch_on(const std::string& data_home);

struct CursorWorkspace {
  std::string storage;                // a folder of workspaceStorage
  std::optional<std::string> folder;  // its workspace.json's "folder" as a local path
};

// The entries of <user_dir>/workspaceStorage in byte order, each with the folder named by its
// workspace.json when that is a local file URI.
std::vector<CursorWorkspace> list_cursor_workspaces(const std::string& user_dir);

struct CursorComposer {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::int64_t> created_at;       // ms since the epoch, truncated
  std::optional<std::int64_t> last_updated_at;  // ms since the epoch, truncated

  // lastUpdatedAt, else createdAt, else 0.
  std::int64_t time() const { return last_updated_at.value_or(created_at.value_or(0)); }
  bool operator==(const CursorComposer&) const = default;
};

// The composers of a parsed "composer.composerData" value: the elements of "allComposers"
// that are objects with a text "composerId"; empty when there is no such array.
std::vector<CursorComposer> read_cursor_composers(const Json& composer_data);

// Opens the SQLite database at `db_path` (a private copy: it is opened for writing), reads
// the value of "composer.composerData" from ItemTable with one prepared query and returns its
// composers. None when the database cannot be opened or queried, has no such row, or the
// value is not one JSON object.
std::optional<std::vector<CursorComposer>> query_cursor_composers(const std::string& db_path);

// The private copies of the watched state databases. One thread.
class CursorCopies {
 public:
  // The private folder is made on first use as "vorlane-cursor-XXXXXX" inside `parent`.
  explicit CursorCopies(std::string parent);
  ~CursorCopies();  // removes the private folder with everything in it
  CursorCopies(const CursorCopies&) = delete;
  CursorCopies& operator=(const CursorCopies&) = delete;

  // The path of a private copy of `source_db` (with its -wal and -shm files when they exist)
  // whose source was last changed at `source_time`: the copy made before when the time is
  // the same and the copy is still there, otherwise a new one, the old one being deleted.
  // None when the copy could not be made.
  std::optional<std::string> copy_of(const std::string& source_db, std::int64_t source_time);

  // Deletes the copy of `source_db` (one that could not be read), so the next call copies anew.
  void discard(const std::string& source_db);

  // The private folder, once made.
  const std::optional<std::string>& folder() const { return folder_; }

 private:
  struct Entry {
    std::int64_t source_time = 0;
    std::string folder;
  };
  bool ensure_folder();

  std::string parent_;
  std::optional<std::string> folder_;
  std::map<std::string, Entry> entries_;  // source path -> its copy
};

// Everything the watcher is handed by the worker.
struct CursorWatchContext {
  std::string user_dir;    // cursor_user_dir()
  std::string host_name;   // sent as "machine"
  std::string private_parent;  // where CursorCopies makes its folder
  std::function<void(std::string_view)> log;
  std::function<ApiResult<std::unique_ptr<RecordApi>>()> open_record_api;  // a fresh one per post
  std::function<std::int64_t()> now_ms;  // wall clock; the system's when empty
  std::function<std::chrono::steady_clock::time_point()> mono;  // steady_clock::now when empty
  std::chrono::milliseconds every{2'000};
  std::chrono::milliseconds rescan_every{30'000};
};

// A workspace the watcher reports on, kept for the life of the watcher.
struct WatchedWorkspace {
  std::string storage;
  std::string folder;
  std::string project_id;
  std::optional<std::string> composer_id;
  std::optional<std::string> composer_name;
  std::optional<std::string> last_sent_key;
  std::int64_t database_time = 0;  // change time of the database last read completely (ns)
  std::int64_t composer_time = 0;
  std::int64_t last_sent_time = 0;
  struct PendingEnd {
    std::string id;
    std::optional<std::string> name;
  };
  std::vector<PendingEnd> pending_ends;  // "ended" records still to be delivered
};

class CursorWatcher {
 public:
  explicit CursorWatcher(CursorWatchContext context);

  // One cycle: the workspace scan when due, then reading and sending for every workspace.
  void run_cycle();

  const std::vector<WatchedWorkspace>& workspaces() const { return workspaces_; }
  const CursorCopies& copies() const { return copies_; }

 private:
  void scan();
  void read(WatchedWorkspace& w);
  void send(WatchedWorkspace& w, std::int64_t now);
  bool post(const WatchedWorkspace& w, std::string_view state, const std::string& id,
            const std::optional<std::string>& name);
  std::int64_t wall_now() const;

  CursorWatchContext context_;
  CursorCopies copies_;
  std::vector<WatchedWorkspace> workspaces_;
  std::optional<std::chrono::steady_clock::time_point> last_scan_;
};

// Body of "cursor-watch": cycles every context.every until stop is requested, then removes
// its private copies.
void watch_cursor_history(CursorWatchContext context, std::stop_token stop);

}  // namespace vl
