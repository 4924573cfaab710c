#include "app/shell/watchers.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/base/flags.h"
#include "app/base/log.h"
#include "core/local/scan.h"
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

StoreSignal& store_signal() {
  static StoreSignal signal;
  return signal;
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

}  // namespace vl::app
