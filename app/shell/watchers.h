// The store watchers: three "local-watch" threads that turn any change in the local store
// (local/sessions, local/repos and local itself) into STORE_CHANGED, which the 120-ms board
// refresh takes. Before they raise it, they report the names of the changed entries to the
// process's scan cache (core/local/scan.h), so that a scan reads just those files.
// Each thread watches one folder (core/os/linux/folder_watch.h).
#pragma once

#include <stop_token>
#include <string>

namespace vl::app {

// Body of a "local-watch" thread: reports the changed entries to process_scan_cache() and
// raises STORE_CHANGED on every event in `folder` until QUIT_REQUESTED is set, a stop is
// requested or the folder goes away (the cache hears when the watch starts and ends).
// Between events it sleeps in the kernel without a time limit: a quit is seen at the next
// event or, at the latest, when shutdown requests the stop. Returns at once, without a log line, when the watch cannot be set up. With VORLANE_DEBUG
// each event is traced on standard error.
void watch_file_flag(const std::string& folder, std::stop_token stop);

}  // namespace vl::app
