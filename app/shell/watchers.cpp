#include "app/shell/watchers.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "app/base/flags.h"
#include "app/base/log.h"
#include "core/agent/editor.h"
#include "core/local/scan.h"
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
        os::FolderEvents::Changes changes = (*events)->take_changes();
        for (const std::string& name : changes.names) cache.entry_changed(folder, name);
        if (changes.lost) cache.entries_lost(folder);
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

void watch_editor_state(std::stop_token stop, const std::function<void(bool watching)>& watching,
                        const std::function<void()>& changed) {
  struct Ended {
    const std::function<void(bool)>& watching;
    ~Ended() { watching(false); }
  } ended{watching};
  auto set = os::watch_folders(stop);
  if (!set) return;
  // The folder of each watch, and whether it is a state file's own folder (watched for the
  // file's writes) or a folder on the way to one (watched for the next folder to appear).
  struct Watched {
    std::string folder;
    bool own = false;
  };
  std::unordered_map<os::FolderSet::Id, Watched> watched;
  // The names that matter in the folders on the way: the folders of the chains and the files.
  std::unordered_set<std::string> names{"storage.json"};
  const auto place = [&] {
    bool any = false;
    for (const auto& [app, file] : editor_state_files()) {
      std::filesystem::path level = std::filesystem::path(file).parent_path();  // .../User/globalStorage
      for (int up = 0; up < 4; ++up, level = level.parent_path()) {
        names.insert(level.filename().string());
        if (!is_directory(level.string())) continue;
        const bool own = up == 0;
        auto id = (*set)->add(level.string(), own ? os::FolderSet::Watch::Contents : os::FolderSet::Watch::Entries);
        if (id) {
          watched[*id] = Watched{level.string(), own};
          any = true;
        }
        break;
      }
    }
    return any;
  };
  if (!place()) return;
  watching(true);
  while (!QUIT_REQUESTED.load() && !stop.stop_requested()) {
    if (!(*set)->wait(os::kNoLimit)) continue;
    os::FolderSet::Changes changes = (*set)->take_changes();
    bool relevant = changes.lost;
    bool replace = changes.lost;
    for (const os::FolderSet::Change& change : changes.items) {
      auto it = watched.find(change.folder);
      if (change.gone) {
        if (it != watched.end()) watched.erase(it);
        relevant = replace = true;
        continue;
      }
      if (it == watched.end()) continue;
      // The editors keep more files beside their state file (a database written all the time).
      if (it->second.own ? change.name == "storage.json" : names.contains(change.name)) relevant = true;
      if (!it->second.own && names.contains(change.name)) replace = true;
    }
    // A folder on the way appeared or went: the nearest one is watched now (a watch of a
    // folder further up stays, and only costs its rare events).
    // With no folder left to watch, the caller goes back to looking by age.
    if (replace && !place()) {
      watching(false);
      changed();
      return;
    }
    if (relevant) changed();
  }
}

}  // namespace vl::app
