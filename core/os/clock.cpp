/*
 * Supplies the real `Clock` from the standard library: steady time, Unix milliseconds and a thread
 * sleep that ignores zero or negative durations.
 */
#include "core/os/clock.h"

#include <thread>

namespace vl::os {
namespace {

class SystemClock final : public Clock {
 public:
  Mono mono() override { return std::chrono::steady_clock::now(); }
  std::int64_t wall_ms() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  void sleep_for(std::chrono::milliseconds d) override {
    if (d.count() > 0) std::this_thread::sleep_for(d);
  }
};

}  // namespace

std::shared_ptr<Clock> system_clock() {
  // Built on the first call; later callers share ownership of the same object.
  static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

}  // namespace vl::os
