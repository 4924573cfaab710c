// The thread that runs the Codex session watcher: "codex-watch-local".
//
// Owns one CodexWatchState and one std::jthread named "codex-watch-loc" (Linux keeps 15
// characters of the name) that calls scan_codex_sessions, then
// waits `interval` (1.5 s in the application), for as long as it runs. stop() (and the
// destructor) ask the thread to stop, wake it from its wait and join it; a pass under way
// is finished first, so stopping takes at most one pass.
//
//   CodexWatchRunner watcher(make_codex_watch_state(data_home));
//   watcher.start();
//   ...
//   watcher.stop();   // or let it go out of scope
//
// start() and stop() belong to the thread that owns the runner; passes() may be read from
// any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>

#include "core/local/codex_watch.h"
#include "core/shared/error.h"

namespace vl {

class CodexWatchRunner {
 public:
  static constexpr std::chrono::milliseconds kInterval{1'500};
  static constexpr std::string_view kThreadName = "codex-watch-local";

  explicit CodexWatchRunner(CodexWatchState state, std::chrono::milliseconds interval = kInterval);
  ~CodexWatchRunner();
  CodexWatchRunner(const CodexWatchRunner&) = delete;
  CodexWatchRunner& operator=(const CodexWatchRunner&) = delete;

  // Starts the thread; does nothing when it already runs or has been stopped. Fails (kind
  // Internal) when the system refuses a new thread.
  Status start();
  // Stops and joins the thread; does nothing when it does not run.
  void stop();
  bool running() const { return thread_.joinable(); }

  // Passes completed so far.
  std::uint64_t passes() const { return passes_.load(std::memory_order_acquire); }

 private:
  void run(std::stop_token stop);

  CodexWatchState state_;  // touched only by the thread while it runs
  std::chrono::milliseconds interval_;
  std::atomic<std::uint64_t> passes_{0};
  bool started_ = false;
  std::mutex wait_mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: joined before the members above go
};

}  // namespace vl
