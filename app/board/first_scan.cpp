#include "app/board/first_scan.h"

#include <condition_variable>
#include <mutex>

#include "app/base/jobs.h"
#include "app/board/folders.h"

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
  start_job([data_home](std::stop_token) {
    std::shared_ptr<const LocalScan> result = shared_project_scan(data_home);
    FirstScan& scan = first_scan();
    {
      std::lock_guard lock(scan.mutex);
      scan.result = result;
      scan.over = true;
    }
    scan.done.notify_all();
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
