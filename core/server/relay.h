// The relay of one queue folder: moves the names of queued record files through two sender
// lanes to a processor function, which sends one record and says what became of its file.
//
// Threads: "relay-watch" sweeps the folder at start, on every change of its entries
// (inotify) and at least every sweep interval (every second at most when no watch can be
// set); "relay-0" and "relay-1" each take names from their lane and call the processor, so a
// slow record of lane 1 (commits, captures of documents) never holds up lane 0 (live status
// and task tools). A name is in at most one lane and processed by one sender at a time (the
// in-flight set); a held name waits 2, 5, 15, 30 and then 60 s before its next try (the
// retry map, in memory only). Claims that a dead process left behind are given their queue
// name back. Other relays and processes stay apart through the processor's claim rename.
//
// The handle owns the three threads: stop() (and the destructor) sets the stop flag, wakes
// every waiter, aborts the processor's request in flight through its stop token, and joins.
// The relay knows nothing about records. Its log lines go to the configured sink.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vl {

// What the processor did with one queue file.
enum class ProcessOutcome {
  Sent,      // delivered; the file is gone
  Held,      // the server could not be reached; the file is back under its queue name
  Finished,  // the file left the queue without delivery (dropped, or taken by another process)
};

using RelayClock = std::chrono::steady_clock;

struct RelayConfig {
  std::string folder;                                  // the queue folder
  std::chrono::milliseconds sweep_interval{5'000};     // longest time between two sweeps
  // Sends one record; `stop` is requested when the relay stops (abort the request in flight).
  std::function<ProcessOutcome(const std::string& path, std::stop_token stop)> processor;
  std::function<void(std::string_view)> log;           // the relay's log lines
  // Does the process of a claim still run; a signal-0 probe (is_pid_alive) when empty.
  std::function<bool(std::int32_t pid)> owner_alive;
  bool watch = true;                                   // watch the folder's entries
  // The monotonic clock of the retry map; RelayClock::now when empty (tests move it by hand).
  std::function<RelayClock::time_point()> clock;
};

// The wait after a hold, by the number of earlier holds of the same name:
// 2,000 / 5,000 / 15,000 / 30,000 ms, then 60,000 ms for the fifth and every later one.
inline constexpr std::int64_t RELAY_RETRY_MS[5] = {2'000, 5'000, 15'000, 30'000, 60'000};
std::chrono::milliseconds relay_retry_delay(std::uint32_t earlier_holds);

// The shared state of one relay: its lanes, in-flight set, retry map and stop flag. The
// threads of start_relay run watch_loop and send_loop; tests may drive sweep() and
// send_next() by hand on a relay that has no threads.
class Relay {
 public:
  explicit Relay(RelayConfig config);
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  const RelayConfig& config() const { return config_; }

  // One sweep: remove stale temporary files of killed writes (remove_stale_temp_files,
  // core/shared/fs.h), revive dead claims, then queue every "*.json" entry (in byte order
  // of the names) that is not in flight, not waiting for its retry time and still exists.
  void sweep();
  // Takes the next name of `lane` and processes it. With `wait`, blocks until a name is
  // there or stop is set; returns false (having done nothing) at stop or, without `wait`,
  // when the lane is empty.
  bool send_next(int lane, bool wait);

  void watch_loop();       // body of "relay-watch"
  void send_loop(int lane);  // body of "relay-<lane>"

  void request_stop();
  bool stop_requested() const;

  // For tests and the benchmark.
  struct RetryEntry {
    RelayClock::time_point next_try;
    std::uint32_t attempts = 0;
  };
  std::optional<RetryEntry> retry_entry(const std::string& name) const;
  std::vector<std::string> lane_names(int lane) const;
  bool in_flight(const std::string& name) const;
  std::size_t in_flight_count() const;

 private:
  RelayClock::time_point now() const;
  void log(std::string_view line) const;
  // Records the outcome under the lock; returns the log line to write after it, if any.
  std::optional<std::string> apply_outcome(const std::string& name, ProcessOutcome outcome);

  RelayConfig config_;
  std::stop_source stop_;  // the stop flag; its token aborts the processor's request

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;  // lanes, in-flight set, retry map or stop changed
  std::deque<std::string> lanes_[2];          // guarded by mutex_
  std::set<std::string> in_flight_;           // guarded by mutex_
  std::map<std::string, RetryEntry> retries_; // guarded by mutex_
  bool announced_ = false;                    // guarded by mutex_
};

// A running relay. Movable; stop() or the destructor ends and joins its threads.
class RelayHandle {
 public:
  RelayHandle() = default;
  RelayHandle(RelayHandle&&) noexcept = default;
  RelayHandle& operator=(RelayHandle&& other) noexcept;
  ~RelayHandle();

  // Sets the stop flag, wakes every waiter and joins the three threads. Senders finish (or
  // abort) the file in hand; the watcher leaves its wait at once. Idempotent.
  void stop();
  Relay* relay() const { return relay_.get(); }

 private:
  friend RelayHandle start_relay(RelayConfig config);
  std::shared_ptr<Relay> relay_;
  std::jthread senders_[2];
  std::jthread watcher_;
};

// Creates the folder (with missing parents, mode 0700; a failure is ignored), then starts
// "relay-0", "relay-1" and "relay-watch", in this order.
RelayHandle start_relay(RelayConfig config);

}  // namespace vl
