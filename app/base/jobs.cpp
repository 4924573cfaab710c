#include "app/base/jobs.h"

#include "core/agent/agent_lock.h"
#include "core/agent/worker.h"

#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "core/shared/fs.h"
#include "core/shared/text.h"

namespace vl::app {

ThreadSet::~ThreadSet() { stop_and_join(); }

void trim_freed_memory() { (void)::malloc_trim(0); }

namespace {
std::atomic<std::size_t> g_left_running{0};
}  // namespace

void note_threads_left_running(std::size_t count) { g_left_running.fetch_add(count); }

bool threads_left_running() { return g_left_running.load() > 0; }

void end_process(int status) {
  (void)std::fflush(nullptr);
  std::_Exit(status);
}

namespace {

// Threads that had not ended by a stop's deadline. They stay owned here, neither detached nor
// joined: a list that is never destroyed cannot block on one at exit, and main ends the
// process while they still run (threads_left_running), so none outlives it.
struct LateThreads {
  std::mutex mutex;
  std::vector<std::jthread> threads;  // guarded by mutex
};
LateThreads& late_threads() {
  static auto* late = new LateThreads;
  return *late;
}

}  // namespace

void ThreadSet::reap() {
  std::erase_if(threads_, [](Entry& entry) {
    if (!entry.done->load()) return false;
    if (entry.thread.joinable()) entry.thread.join();
    return true;
  });
}

Status ThreadSet::start(std::string name, ThreadBody body) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  reap();
  try {
    std::jthread thread([name, done, body = std::move(body)](std::stop_token stop) {
      name_this_thread(name);
      body(stop);
      done->store(true);
    });
    threads_.push_back(Entry{std::move(thread), std::move(done), std::move(name)});
  } catch (const std::system_error& e) {
    return fail(ErrorKind::Internal, "failed to spawn thread", name + ": " + e.what());
  }
  return {};
}

void ThreadSet::request_stop() {
  std::lock_guard lock(mutex_);
  for (auto& entry : threads_) entry.thread.request_stop();
}

void ThreadSet::stop_and_join() {
  std::vector<Entry> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& entry : threads) entry.thread.request_stop();
  for (auto& entry : threads) {
    if (entry.thread.joinable()) entry.thread.join();
  }
}

std::vector<std::string> ThreadSet::stop_and_join_by(std::chrono::steady_clock::time_point deadline) {
  std::vector<Entry> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& entry : threads) entry.thread.request_stop();
  // The done flags have no waitable signal of their own; a short poll costs nothing at a quit.
  const auto all_done = [&] {
    return std::all_of(threads.begin(), threads.end(), [](const Entry& entry) { return entry.done->load(); });
  };
  while (!all_done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::vector<std::string> left;
  for (auto& entry : threads) {
    if (!entry.thread.joinable()) continue;
    if (entry.done->load()) {
      entry.thread.join();
    } else {
      LateThreads& late = late_threads();
      std::lock_guard lock(late.mutex);
      late.threads.push_back(std::move(entry.thread));
      left.push_back(entry.name);
    }
  }
  note_threads_left_running(left.size());
  return left;
}

std::size_t ThreadSet::size() {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

std::size_t ThreadSet::running() {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(threads_.begin(), threads_.end(), [](const Entry& entry) { return !entry.done->load(); }));
}

ThreadSet& one_shot_jobs() {
  static ThreadSet* jobs = new ThreadSet();  // joined by run_app; never destroyed after main
  return *jobs;
}

void start_job(ThreadBody body) {
  if (!one_shot_jobs().start("job", std::move(body))) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

bool sleep_for_or_stop(std::stop_token stop, std::chrono::milliseconds duration) {
  std::mutex mutex;
  std::condition_variable_any cv;
  std::unique_lock lock(mutex);
  (void)cv.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

void WakeupChannel::send() {
  {
    std::lock_guard lock(mutex_);
    ++pending_;
    for (std::stop_source* watch : watches_) watch->request_stop();
  }
  cv_.notify_one();
}

bool WakeupChannel::wait_while(std::stop_token stop, const std::function<void(std::stop_token)>& watch) {
  std::stop_source woken;
  {
    std::lock_guard lock(mutex_);
    if (pending_ > 0) {
      --pending_;
      return true;
    }
    watches_.push_back(&woken);
  }
  {
    std::stop_callback forward(stop, [&woken] { woken.request_stop(); });
    watch(woken.get_token());
  }
  std::lock_guard lock(mutex_);
  std::erase(watches_, &woken);
  if (pending_ == 0) return false;
  --pending_;
  return true;
}

bool WakeupChannel::wait(std::stop_token stop, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!cv_.wait_for(lock, stop, limit, [this] { return pending_ > 0; })) return false;
  --pending_;
  return true;
}

void stop_agent_worker(std::optional<WorkerHandle>& handle, const AgentLockReader& read_lock) {
  if (!handle) return;
  WorkerHandle worker = std::move(*handle);
  handle.reset();
  if (worker.stop) worker.stop->store(true);
  for (RelayStop* relay : {&worker.jobs_relay, &worker.mcp_relay}) {
    if (relay->stop) relay->stop->store(true);
    if (relay->wake) relay->wake();
  }
  if (worker.cursor_stop) worker.cursor_stop->store(true);
  if (worker.running) {
    // The core worker stops its relays and threads and releases agent.lock itself; one that
    // does not end within its short deadline is joined when the process ends.
    // Never destroyed: its destructor would join a worker that hangs, after the statics its
    // threads use are gone; a late worker makes the process end without static destructors.
    static auto* late = new std::vector<vl::WorkerHandle>;  // user-interface thread only
    std::optional<vl::WorkerHandle> slot(std::move(*worker.running));
    const std::size_t before = late->size();
    vl::stop_agent_worker(slot, *late);
    note_threads_left_running(late->size() - before);
  }
  if (read_lock) {
    auto pid = read_lock(worker.data_home);
    if (pid && *pid == static_cast<long long>(::getpid())) {
      (void)remove_file(join_path(worker.data_home, "agent.lock"));
    }
  }
}

std::optional<long long> read_agent_lock(const std::string& data_home) {
  auto lock = vl::read_agent_lock(agent_lock_path(data_home));
  if (!lock) return std::nullopt;
  return static_cast<long long>(lock->pid);
}

}  // namespace vl::app
