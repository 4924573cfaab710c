// Time as the platform code sees it: a monotonic clock for limits and pacing, the wall clock
// for guards that compare stored times, and sleeping.
//
// Behind an interface so that waits of seconds (window activation, open guards, caches) can be
// exercised with a fake that moves time forward instead of sleeping. The system clock is safe
// from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace vl::os {

class Clock {
 public:
  using Mono = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual Mono mono() = 0;             // monotonic now
  virtual std::int64_t wall_ms() = 0;  // milliseconds since the Unix epoch
  virtual void sleep_for(std::chrono::milliseconds d) = 0;
};

// The real clocks; one shared instance.
std::shared_ptr<Clock> system_clock();

}  // namespace vl::os
