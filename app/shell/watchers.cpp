#include "app/shell/watchers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "app/base/flags.h"
#include "app/base/log.h"
#include "core/agent/editor.h"
#include "core/local/scan.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/os/linux/folder_watch.h"

namespace vl::app {

namespace {

struct StoreSignal {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::atomic<std::uint64_t> count{0};
  std::atomic<int> watching{0};

  void raise() {
    {
      std::lock_guard lock(mutex);
      count.fetch_add(1);
    }
    changed.notify_all();
  }
};

// Never destroyed: when the display goes away the toolkit calls exit() while the "status"
// thread waits on it, and destroying a condition variable that has a waiter blocks for ever.
StoreSignal& store_signal() {
  static auto* signal = new StoreSignal;
  return *signal;
}

}  // namespace

std::uint64_t store_change_count() { return store_signal().count.load(); }

int store_watchers_watching() { return store_signal().watching.load(); }

void wait_for_store_change(std::uint64_t seen, std::chrono::milliseconds limit, std::stop_token stop) {
  StoreSignal& signal = store_signal();
  std::unique_lock lock(signal.mutex);
  (void)signal.changed.wait_for(lock, stop, limit, [&] { return signal.count.load() != seen; });
}

void wake_store_waiters() { store_signal().raise(); }

bool store_names_matter(const std::vector<std::string>& names) {
  if (names.empty()) return true;
  return std::any_of(names.begin(), names.end(), [](const std::string& name) { return !temp_sibling_writer(name); });
}

void watch_file_flag(const std::string& folder, std::stop_token stop) {
  auto events = os::watch_folder(folder, stop);
  if (!events) return;
  ScanCache& cache = process_scan_cache();
  const os::FolderEvents::FolderId watched = (*events)->folder();
  cache.watch_started(folder, watched.device, watched.inode);
  store_signal().watching.fetch_add(1);
  struct Ended {
    ScanCache& cache;
    const std::string& folder;
    ~Ended() {
      cache.watch_ended(folder);
      store_signal().watching.fetch_sub(1);
      store_signal().raise();
    }
  } ended{cache, folder};
  while (!QUIT_REQUESTED.load() && !stop.stop_requested()) {
    switch ((*events)->wait(os::kNoLimit)) {
      case os::FolderEvents::Wait::Event: {
        // The names go to the cache first, so the refresh that the flag starts reads them.
        // The temporary files of atomic writes come and go without changing what a reader
        // sees (the rename that ends a write is reported under the file's own name): a batch
        // of only those, such as a migration's replaced records being deleted by the
        // thousand, or a hook's temporary file a moment before the rename that counts, is no
        // change; a rebuild for it would read as many names for nothing, or still be running
        // when the record comes.
        os::FolderEvents::Changes changes = (*events)->take_changes();
        for (const std::string& name : changes.names)
          if (!temp_sibling_writer(name)) cache.entry_changed(folder, name);
        if (changes.lost) cache.entries_lost(folder);
        if (!changes.lost && !store_names_matter(changes.names)) break;
        raise_board_flag(STORE_CHANGED);
        store_signal().raise();
        debug_log("local-watch: 바뀜 " + folder);
        break;
      }
      case os::FolderEvents::Wait::Timeout:
        break;
      case os::FolderEvents::Wait::Gone:
        return;
    }
  }
}

namespace {

// The editor watcher calls `changed` at most once in this time: an editor that writes its state
// file thousands of times a second costs one look-up per interval, and the last write is
// always followed by one.
constexpr std::chrono::milliseconds kEditorChangeSpacing{250};

// The folder at `path` (following links): its device and inode; none when it is not one.
std::optional<std::pair<std::uint64_t, std::uint64_t>> folder_identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return std::pair{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Sleeps until `until` or a stop request.
void pause_until(std::stop_token stop, std::chrono::steady_clock::time_point until) {
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  (void)never.wait_until(lock, stop, until, [] { return false; });
}

}  // namespace

namespace {

// The "editor-watch" thread's watches over the folders on the way to the editors' state files,
// and its loop (watch_editor_state).
class EditorStateWatch {
 public:
  EditorStateWatch(std::stop_token stop, const std::function<void(bool watching)>& watching,
                   const std::function<void()>& changed)
      : stop_(std::move(stop)), watching_(watching), changed_(changed) {}

  void run() {
    struct Ended {
      const std::function<void(bool)>& watching;
      ~Ended() { watching(false); }
    } ended{watching_};
    auto set = os::watch_folders(stop_);
    if (!set) return;
    set_ = std::move(*set);
    if (!place().any) return;
    watching_(true);
    loop();
  }

 private:
  using Clock = std::chrono::steady_clock;
  using Identity = std::pair<std::uint64_t, std::uint64_t>;

  // Each watch: its folder, the folder it was when the watch was set up, and whether it is a
  // state file's own folder (watched for the file's writes) or a folder on the way to one
  // (watched for the next folder of the way to be made, moved or removed).
  struct Watched {
    std::string folder;
    Identity identity;
    bool own = false;
  };
  // True in `any` while something is watched; `moved` when a watch was set up or ended, so
  // that a write made meanwhile may have gone unseen.
  struct Placed {
    bool any = false;
    bool moved = false;
  };
  struct Wanted {
    Identity identity;
    bool own = false;
  };

  // Every folder that exists on the way from the base folder down to each state file's folder,
  // each as it is at its path now.
  std::unordered_map<std::string, Wanted> wanted_folders() {
    std::unordered_map<std::string, Wanted> wanted;
    const std::filesystem::path home = std::filesystem::path(home_or_profile_folder()).lexically_normal();
    // Whether `level` is the home folder or a folder below it.
    const auto home_holds = [&](const std::filesystem::path& level) {
      const auto [end, _] = std::mismatch(home.begin(), home.end(), level.begin(), level.end());
      return end == home.end();
    };
    for (const auto& [app, file] : editor_state_files()) {
      // .../User/globalStorage, .../User, the editor's, the base, and the folders above the base
      // up to the home folder (or the one above a base elsewhere): a folder made, moved,
      // removed or replaced by a link is an event in the folder above it, so every change on
      // the way is told without looking again now and then.
      std::vector<std::string> chain;
      std::filesystem::path level = std::filesystem::path(file).parent_path();
      for (int up = 0; up < 8 && level.has_relative_path(); ++up, level = level.parent_path()) {
        names_.insert(level.filename().string());
        chain.push_back(level.string());
        if (level == home || (up >= 4 && !home_holds(level))) break;
      }
      for (std::size_t up = chain.size(); up-- > 0;) {
        const auto identity = folder_identity(chain[up]);
        if (!identity) break;
        Wanted& w = wanted[chain[up]];
        w.identity = *identity;
        w.own = w.own || up == 0;
      }
    }
    return wanted;
  }

  // Watches the wanted folders; a watch whose folder is no longer the one at its path is set
  // up again.
  Placed place_once() {
    const std::unordered_map<std::string, Wanted> wanted = wanted_folders();
    Placed placed;
    std::unordered_set<std::string> kept;
    for (auto it = watched_.begin(); it != watched_.end();) {
      const auto w = wanted.find(it->second.folder);
      if (w != wanted.end() && w->second.identity == it->second.identity && w->second.own == it->second.own &&
          !kept.contains(it->second.folder)) {
        kept.insert(it->second.folder);
        ++it;
        continue;
      }
      set_->remove(it->first);
      it = watched_.erase(it);
      placed.moved = true;
    }
    for (const auto& [folder, w] : wanted) {
      if (kept.contains(folder)) continue;
      auto id = set_->add(folder, w.own ? os::FolderSet::Watch::Contents : os::FolderSet::Watch::Entries);
      if (!id) continue;
      placed.moved = true;
      // A folder replaced between the look and the watch is seen at the next check.
      watched_[*id] = Watched{folder, w.identity, w.own};
    }
    placed.any = !watched_.empty();
    return placed;
  }

  // A folder replaced between its look and its watch is found by the look after.
  Placed place() {
    Placed placed = place_once();
    for (int again = 0; again < 3 && placed.moved; ++again) {
      const Placed next = place_once();
      placed.any = next.any;
      if (!next.moved) break;
    }
    return placed;
  }

  // Reads the queued events: sets `pending_` when a state file (or the way to one) changed;
  // true when the watches must be placed again.
  bool take_events() {
    os::FolderSet::Changes changes = set_->take_changes();
    pending_ = pending_ || changes.lost;
    bool replace = changes.lost;
    for (const os::FolderSet::Change& change : changes.items) {
      auto it = watched_.find(change.folder);
      if (change.gone) {
        if (it != watched_.end()) watched_.erase(it);
        pending_ = replace = true;
        continue;
      }
      if (it == watched_.end()) continue;
      // The editors keep more files beside their state file (a database written all the time).
      if (it->second.own ? change.name == "storage.json" : names_.contains(change.name)) pending_ = true;
      if (!it->second.own && names_.contains(change.name)) replace = true;
    }
    return replace;
  }

  void loop() {
    Clock::time_point last_call{};
    Clock::time_point rest_until{};
    while (!QUIT_REQUESTED.load() && !stop_.stop_requested()) {
      // The watched folders hold other files too (the editor's database and its journal beside
      // the state file, other programs' settings in the base folder), and their events are
      // only told apart once read: a look for each of them woke this thread tens of thousands
      // of times a second while they churned. Their events wait in the kernel's queue for the
      // next look instead, and a queue that overflows meanwhile counts as a change.
      if (Clock::now() < rest_until) {
        pause_until(stop_, rest_until);
        if (stop_.stop_requested()) break;
      }
      // A still board sleeps here until an event: nothing on the way changes unseen.
      std::chrono::milliseconds limit = os::kNoLimit;
      if (pending_) {
        // The writes that come until the next call wait in the kernel's queue meanwhile.
        if (const Clock::time_point due = last_call + kEditorChangeSpacing; Clock::now() < due) pause_until(stop_, due);
        if (stop_.stop_requested()) break;
        limit = std::chrono::milliseconds(0);
      }
      const bool came = set_->wait(limit);
      // A wait that ended (events, an interrupted or failed poll) is followed by a rest; a look
      // at what is queued that found nothing is not.
      if (came || limit == os::kNoLimit) rest_until = Clock::now() + kEditorChangeSpacing;
      const bool replace = came && take_events();
      const Clock::time_point now = Clock::now();
      if (replace) {
        const Placed placed = place();
        // With no folder left to watch, the caller goes back to looking by age.
        if (!placed.any) {
          watching_(false);
          changed_();
          return;
        }
        pending_ = pending_ || placed.moved;
      }
      if (pending_ && now - last_call >= kEditorChangeSpacing) {
        pending_ = false;
        last_call = now;
        changed_();
      }
    }
  }

  std::stop_token stop_;
  const std::function<void(bool)>& watching_;
  const std::function<void()>& changed_;
  std::unique_ptr<os::FolderSet> set_;
  std::unordered_map<os::FolderSet::Id, Watched> watched_;
  // The names that matter in the folders on the way: the folders of the chains and the files.
  std::unordered_set<std::string> names_{"storage.json"};
  bool pending_ = false;
};

}  // namespace

void watch_editor_state(std::stop_token stop, const std::function<void(bool watching)>& watching,
                        const std::function<void()>& changed) {
  EditorStateWatch(std::move(stop), watching, changed).run();
}

}  // namespace vl::app
