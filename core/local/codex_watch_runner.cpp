#include "core/local/codex_watch_runner.h"
#include "core/shared/thread_name.h"

#include <pthread.h>

#include <string>
#include <system_error>
#include <utility>

namespace vl {

CodexWatchRunner::CodexWatchRunner(CodexWatchState state, std::chrono::milliseconds interval)
    : state_(std::move(state)), interval_(interval) {}

CodexWatchRunner::~CodexWatchRunner() { stop(); }

Status CodexWatchRunner::start() {
  if (started_) return {};
  started_ = true;
  try {
    thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
  } catch (const std::system_error& e) {
    return fail(ErrorKind::Internal, "cannot start the Codex watcher thread", e.what());
  }
  return {};
}

void CodexWatchRunner::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();  // wakes the wait through its stop token
  thread_.join();
}

void CodexWatchRunner::run(std::stop_token stop) {
  name_this_thread(kThreadName);
  while (!stop.stop_requested()) {
    scan_codex_sessions(state_);
    passes_.fetch_add(1, std::memory_order_release);
    std::unique_lock lock(wait_mutex_);
    (void)wake_.wait_for(lock, stop, interval_, [] { return false; });
  }
}

}  // namespace vl
