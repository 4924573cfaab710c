// Threads of the application: named long-running threads and one-shot jobs, each owned by a
// set that stops and joins it; a wake-up channel; and the stop of the background agent
// worker.
//
// A thread body gets a stop token and must return soon after a stop is requested (sleep with
// sleep_for_or_stop, wait on a WakeupChannel, or poll the token). A job never touches
// user-interface state: it owns the values it was given and hands its result back with
// post_to_ui (app/base/continuation.h).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/shared/error.h"
#include "core/shared/thread_name.h"

namespace vl {
class WorkerHandle;
}

namespace vl::app {

using ThreadBody = std::function<void(std::stop_token)>;

// Owns threads. start() names the new thread (system_thread_name; the full name is what the
// caller logs) and reaps threads that have finished; stop_and_join() asks every thread to
// stop and waits for all of them; the destructor does the same. Used from one thread (the
// user-interface thread); the bodies run on their own.
class ThreadSet {
 public:
  ThreadSet() = default;
  ThreadSet(const ThreadSet&) = delete;
  ThreadSet& operator=(const ThreadSet&) = delete;
  ~ThreadSet();

  // Fails (kind Internal, "failed to spawn thread") when the system refuses a new thread.
  Status start(std::string name, ThreadBody body);
  void request_stop();
  void stop_and_join();
  // Asks every thread to stop and joins those that end by `deadline`; the others are let go
  // (kept running, owned by a list that is never destroyed) and their names returned, so that
  // a quit never waits on a body that does not watch its token (a job blocked in a request or
  // a child program).
  std::vector<std::string> stop_and_join_by(std::chrono::steady_clock::time_point deadline);
  // Threads started and not yet reaped (finished ones are reaped by start()).
  std::size_t size();
  // Threads whose body has not returned yet.
  std::size_t running();

 private:
  struct Entry {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
    std::string name;
  };
  void reap();

  std::mutex mutex_;
  std::vector<Entry> threads_;  // guarded by mutex_
};

// The set that holds one-shot jobs (threads started for a single user action). run_app
// stops and joins it at shutdown.
ThreadSet& one_shot_jobs();

// Starts a one-shot job on an unnamed ("job") thread of one_shot_jobs(). A thread that
// cannot be started is a broken invariant: the program ends with "failed to spawn thread".
void start_job(ThreadBody body);

// Lets go of `held`; when no one else holds it, it is freed on a one-shot job, so that
// freeing a large result (a store scan of 200,000 records) does not hold up the caller's
// thread.
template <typename T>
void release_on_job(std::shared_ptr<T> held) {
  if (!held || held.use_count() > 1) return;
  start_job([held = std::move(held)](std::stop_token) mutable { held.reset(); });
}

// Hands the pages of memory that was freed back to the system. The start (scans of every
// record, the desktop's entries and icons, the first builds of the board) frees most of what
// it used, yet in the middle of the heaps, where the allocator keeps it resident; a trim
// when such work is over keeps the idle process at what it still holds. Any thread; it takes
// a millisecond or two, so it is called after bursts of work, never on a timer of its own.
void trim_freed_memory();

// Threads that still ran when the process ended: a thread let go by stop_and_join_by, or an
// agent worker that did not stop in time. While one runs, the process must not run its static
// destructors (a thread may still use what they destroy, and a condition variable with a waiter
// blocks its destructor forever): end_process ends it without them.
void note_threads_left_running(std::size_t count);
bool threads_left_running();
// Ends the process with `status` at once: standard streams flushed, no static destructors, no
// exit handlers. Any thread.
[[noreturn]] void end_process(int status);

// Sleeps for `duration` unless a stop is requested first. Returns false when stopped.
bool sleep_for_or_stop(std::stop_token stop, std::chrono::milliseconds duration);

// A wake-up channel: any thread sends; one thread waits. Messages sent while nobody waits
// are counted and each wakes one wait.
class WakeupChannel {
 public:
  void send();
  // Waits for a message for at most `limit`; true when one was taken, false after the limit
  // or a stop request.
  bool wait(std::stop_token stop, std::chrono::milliseconds limit);
  // Waits for a message while `watch` runs: `watch` gets a token that is stopped when a
  // message comes or `stop` is requested, and returns when that happens or when it has seen
  // what it waits for itself. True when a message was taken (one already queued is taken
  // without running `watch`).
  bool wait_while(std::stop_token stop, const std::function<void(std::stop_token)>& watch);

 private:
  std::mutex mutex_;
  std::condition_variable_any cv_;
  std::size_t pending_ = 0;                 // guarded by mutex_
  std::vector<std::stop_source*> watches_;  // guarded by mutex_: the running wait_while calls
};

// The part of a running background agent worker that stopping it needs.
struct RelayStop {
  std::shared_ptr<std::atomic<bool>> stop;  // the relay's stop flag
  std::function<void()> wake;               // wakes every thread sleeping in the relay
};
struct WorkerHandle {
  std::string data_home;
  std::shared_ptr<std::atomic<bool>> stop;  // "agent-beat" and "agent-commands"
  RelayStop jobs_relay;                     // the relay over jobs
  RelayStop mcp_relay;                      // the relay over jobs/mcp
  std::shared_ptr<std::atomic<bool>> cursor_stop;  // present while "cursor-watch" runs
  std::shared_ptr<vl::WorkerHandle> running;       // the core library's worker, when started
};

// The process id named by agent.lock in `data_home`, or none when the file is missing or
// does not hold one.
using AgentLockReader = std::function<std::optional<long long>(const std::string& data_home)>;

// Stops the worker in `handle` and clears it: sets the worker's and the relays' stop flags
// (jobs relay first), wakes the relays' sleepers, sets the Cursor watcher's flag, and deletes
// agent.lock when `read_lock` says this process holds it. Returns at once; the worker's
// threads end on their own. No worker: nothing happens, no file is touched.
void stop_agent_worker(std::optional<WorkerHandle>& handle, const AgentLockReader& read_lock);

// The AgentLockReader the application uses: the process id named by the data folder's
// agent.lock, read by the core library's reader (core/agent/agent_lock.h); none when the file
// is missing or not a valid lock. Any thread.
std::optional<long long> read_agent_lock(const std::string& data_home);

}  // namespace vl::app
