#include "app/board/first_scan.h"

#include <condition_variable>
#include <mutex>

#include "app/base/flags.h"
#include "app/base/jobs.h"
#include "app/board/folders.h"
#include "app/shell/watchers.h"

namespace vl::app {

namespace {

struct FirstScan {
  std::mutex mutex;
  std::condition_variable done;
  bool started = false;  // guarded by mutex
  bool over = false;     // guarded by mutex
  // Not held: the next scan may then change the lists that nobody holds any more in place
  // instead of copying them.
  std::weak_ptr<const LocalScan> result;  // guarded by mutex
};

FirstScan& first_scan() {
  static FirstScan* scan = new FirstScan;  // outlives the jobs that may still wait on it
  return *scan;
}

}  // namespace

void start_first_scan(const std::string& data_home) {
  FirstScan& first = first_scan();
  {
    std::lock_guard lock(first.mutex);
    if (first.started) return;
    first.started = true;
  }
  start_job([data_home](std::stop_token stop) {
    std::shared_ptr<const LocalScan> result = shared_project_scan(data_home);
    const std::weak_ptr<const LocalScan> first = result;
    FirstScan& scan = first_scan();
    {
      std::lock_guard lock(scan.mutex);
      scan.result = result;
      scan.over = true;
    }
    scan.done.notify_all();
    result.reset();
    // A large store's first scan takes its records from the pictures the last run left,
    // without checking the files (scan.h): the check is this second scan, here rather than
    // on whichever thread scans next, and the board and the status menu are told when it
    // found something changed since.
    if (stop.stop_requested()) return;
    (void)shared_project_scan(data_home);
    // Another thread may have begun the check first; this scan then gave the picture again.
    process_scan_cache().wait_for_checks();
    if (!is_same_scan(first, shared_project_scan(data_home))) {
      raise_board_flag(STORE_CHANGED);
      wake_store_waiters();
    }
  });
}

std::shared_ptr<const LocalScan> wait_for_first_scan() {
  FirstScan& first = first_scan();
  std::unique_lock lock(first.mutex);
  if (!first.started) return nullptr;
  first.done.wait(lock, [&] { return first.over; });
  return first.result.lock();
}

}  // namespace vl::app
