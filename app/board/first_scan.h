// The store's first scan of this process, made on a job as soon as the start has migrated the
// store, so that it runs beside the rest of the start and the event loop's first tasks instead
// of on the user-interface thread when the board first shows. A large store takes hundreds of
// milliseconds to read whole; whoever needs a scan before it is over waits for it instead of
// reading the store a second time.
#pragma once

#include <memory>
#include <string>

#include "core/local/scan.h"

namespace vl::app {

// Starts the first scan of `data_home` (shared_project_scan) on a one-shot job, unless one
// was started before. Once it is over, the job scans again: a large store's first scan takes
// its records from the pictures of the last run unchecked, and the second checks every file;
// when that gives another result, it raises STORE_CHANGED and wakes the store's waiters.
void start_first_scan(const std::string& data_home);

// Waits until the first scan is over and returns its result (null when it is no longer held
// and a later scan replaced it); null at once when none was started. Blocks: never on the
// user-interface thread.
std::shared_ptr<const LocalScan> wait_for_first_scan();

}  // namespace vl::app
