// Watching one folder's entries (inotify): created, removed, moved, closed after writing.
// The store's writers replace a file by writing a temporary sibling and renaming it, so this
// sees every store write. Used by the application's store watchers and by the relay.
// FolderSet watches many folders on one descriptor, also for writes into open files (the
// Codex session watcher follows files that their writer appends to and keeps open).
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

// The entry events of any number of folders, waited for together. One thread uses it.
class FolderSet {
 public:
  using Id = int;
  enum class Watch {
    Entries,   // entries created, removed or moved in or out
    Contents,  // Entries, and also writes to the entries and changes of their times
  };
  struct Change {
    Id folder = -1;
    std::string name;     // the entry; empty for an event of the folder itself
    bool is_dir = false;  // the entry is a folder
    bool gone = false;    // the folder was deleted or moved away: its watch has ended
  };
  struct Changes {
    std::vector<Change> items;
    bool lost = false;  // the kernel dropped events: anything may have changed
  };
  virtual ~FolderSet() = default;
  // Watches `folder` (following a link at the path) and gives its id; adding a folder that is
  // watched already gives its id again, with the new kind. Fails as the kernel does: the
  // folder is missing or unreadable, or the watches of the user are used up.
  virtual Result<Id> add(const std::string& folder, Watch kind) = 0;
  // Ends the watch; its queued events may still come, under an id that is no longer used.
  virtual void remove(Id id) = 0;
  // Waits until an event, a stop request or the limit (kNoLimit: none; zero: only what is
  // queued). True when events came; take them with take_changes.
  virtual bool wait(std::chrono::milliseconds limit) = 0;
  virtual Changes take_changes() = 0;
};

// An empty set; a stop request on `stop` ends a running wait at once.
Result<std::unique_ptr<FolderSet>> watch_folders(std::stop_token stop);

}  // namespace vl::os
