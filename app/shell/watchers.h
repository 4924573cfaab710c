// The store watchers: three "local-watch" threads that turn any change in the local store
// (local/sessions, local/repos and local itself) into STORE_CHANGED, which the 120-ms board
// refresh takes. Before they raise it, they report the names of the changed entries to the
// process's scan cache (core/local/scan.h), so that a scan reads just those files.
//
// The writers of the store replace a file by writing a temporary sibling and renaming it, so
// watching a folder's entries (created, removed, moved, closed after writing) sees every
// store write.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "core/shared/error.h"

namespace vl::app {

// The change events of one folder's entries.
class FolderEvents {
 public:
  enum class Wait {
    Event,    // one or more entries changed since the last wait
    Timeout,  // nothing within the limit (also after a stop request or a failed wait)
    Gone,     // the folder was deleted; nothing more will come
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
  // A negative `limit` (kNoLimit) waits until an event, a stop request or a failure.
  virtual Wait wait(std::chrono::milliseconds limit) = 0;
  virtual Changes take_changes() = 0;
  virtual FolderId folder() const = 0;
};

inline constexpr std::chrono::milliseconds kNoLimit{-1};

// Watches `folder` (inotify). A stop request on `stop` ends a running wait at once.
// Fails when the folder does not exist or the watch cannot be had.
Result<std::unique_ptr<FolderEvents>> watch_folder(const std::string& folder, std::stop_token stop);

// Body of a "local-watch" thread: reports the changed entries to process_scan_cache() and
// raises STORE_CHANGED on every event in `folder` until QUIT_REQUESTED is set, a stop is
// requested or the folder goes away (the cache hears when the watch starts and ends).
// Between events it sleeps in the kernel without a time limit: a quit is seen at the next
// event or, at the latest, when shutdown requests the stop. Returns at once, without a log line, when the watch cannot be set up. With VORLANE_DEBUG
// each event is traced on standard error.
void watch_file_flag(const std::string& folder, std::stop_token stop);

}  // namespace vl::app
