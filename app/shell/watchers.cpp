#include "app/shell/watchers.h"

#include "app/base/flags.h"
#include "app/base/log.h"
#include "core/local/scan.h"
#include "core/os/linux/folder_watch.h"

namespace vl::app {

void watch_file_flag(const std::string& folder, std::stop_token stop) {
  auto events = os::watch_folder(folder, stop);
  if (!events) return;
  ScanCache& cache = process_scan_cache();
  const os::FolderEvents::FolderId watched = (*events)->folder();
  cache.watch_started(folder, watched.device, watched.inode);
  struct Ended {
    ScanCache& cache;
    const std::string& folder;
    ~Ended() { cache.watch_ended(folder); }
  } ended{cache, folder};
  while (!QUIT_REQUESTED.load() && !stop.stop_requested()) {
    switch ((*events)->wait(os::kNoLimit)) {
      case os::FolderEvents::Wait::Event: {
        // The names go to the cache first, so the refresh that the flag starts reads them.
        os::FolderEvents::Changes changes = (*events)->take_changes();
        for (const std::string& name : changes.names) cache.entry_changed(folder, name);
        if (changes.lost) cache.entries_lost(folder);
        STORE_CHANGED.store(true);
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
