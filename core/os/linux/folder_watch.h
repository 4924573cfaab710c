// Watching one folder's entries (inotify): created, removed, moved, closed after writing.
// The store's writers replace a file by writing a temporary sibling and renaming it, so this
// sees every store write. Used by the application's store watchers and by the relay.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "core/shared/error.h"

namespace vl::os {

// The change events of one folder's entries. One thread waits on it at a time.
class FolderEvents {
 public:
  enum class Wait {
    Event,    // one or more entries changed since the last wait
    Timeout,  // nothing within the limit (also after a stop request or a failed wait)
    Gone,     // the folder was deleted or moved away; nothing more will come
  };
  // What the waits since the last call saw: the names of the entries the events named, and
  // whether events were lost on the way.
  struct Changes {
    std::vector<std::string> names;
    bool lost = false;
  };
  // The device and inode of the folder watched; both 0 when the folder at the path changed
  // while the watch was set up, so that it is not known which one is watched.
  struct FolderId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };
  virtual ~FolderEvents() = default;
  // A negative `limit` (kNoLimit) waits until an event, a stop request or a failure; a zero
  // limit takes what is queued without waiting.
  virtual Wait wait(std::chrono::milliseconds limit) = 0;
  virtual Changes take_changes() = 0;
  virtual FolderId folder() const = 0;
};

inline constexpr std::chrono::milliseconds kNoLimit{-1};

// Watches `folder`. A stop request on `stop` ends a running wait at once.
// Fails when the folder does not exist or the watch cannot be had.
Result<std::unique_ptr<FolderEvents>> watch_folder(const std::string& folder, std::stop_token stop);

}  // namespace vl::os
