#include "app/shell/watchers.h"

#include "app/runtime/flags.h"
#include "app/shell/log.h"

namespace vl::app {

void watch_file_flag(const std::string& folder, std::stop_token stop) {
  auto events = watch_folder(folder, stop);
  if (!events) return;
  while (!QUIT_REQUESTED.load() && !stop.stop_requested()) {
    switch ((*events)->wait(kNoLimit)) {
      case FolderEvents::Wait::Event:
        STORE_CHANGED.store(true);
        debug_log("local-watch: 바뀜 " + folder);
        break;
      case FolderEvents::Wait::Timeout:
        break;
      case FolderEvents::Wait::Gone:
        return;
    }
  }
}

}  // namespace vl::app
