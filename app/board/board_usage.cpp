#include "app/board/board_usage.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/board/cards.h"
#include "app/board/folders.h"
#include "core/local/scan.h"
#include "core/shared/js.h"

namespace vl::app {

namespace {

bool is_live(const LocalSession& session) { return session.status == "running" || session.status == "waiting"; }

// Adds one to `kind`'s count, appending kinds in the order they come.
void add_one(UsageEvent::Counts& counts, const std::string& kind) {
  auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == kind; });
  if (it == counts.end()) {
    counts.emplace_back(kind, 1);
  } else {
    ++it->second;
  }
}

struct QueuedUsage {
  std::string data_home;
  UsageEvent event;
  std::int64_t at_ms = 0;
};

// The events waiting for the writer, and whether a writer job runs.
struct UsageQueue {
  std::mutex mutex;
  std::condition_variable idle;  // signalled when the writer has emptied the queue
  std::deque<QueuedUsage> waiting;
  bool writing = false;
};

UsageQueue& usage_queue() {
  static UsageQueue* queue = new UsageQueue;  // never destroyed: a writer may outlive statics
  return *queue;
}

// The one writer: records the queued events oldest first and ends when none is left. It does
// not stop early on a stop request, so that what was counted before quit is not lost.
void write_queued_usage() {
  UsageQueue& queue = usage_queue();
  std::unique_lock lock(queue.mutex);
  while (!queue.waiting.empty()) {
    QueuedUsage next = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    lock.unlock();
    (void)record_usage_event(next.data_home, next.event, next.at_ms);
    lock.lock();
  }
  queue.writing = false;
  queue.idle.notify_all();
}

}  // namespace

std::uint64_t live_project_count(const LocalScan& scan) {
  std::unordered_set<std::string_view> live_roots;
  for (const LocalSession& session : scan.sessions)
    if (is_live(session)) live_roots.insert(session.root);
  std::unordered_set<std::string_view> live;
  for (const LocalRepo& project : scan.board_repos)
    if (live_roots.contains(project.root)) live.insert(project.root);
  return live.size();
}

UsageEvent live_session_snapshot(const LocalScan& scan) {
  UsageEvent::Counts tools;
  UsageEvent::Counts surfaces;
  std::size_t pos = 0;
  while (auto kind = active_session_agent(scan.sessions, &pos)) add_one(tools, *kind);
  pos = 0;
  while (auto kind = active_session_app(scan.sessions, &pos)) add_one(surfaces, *kind);
  return UsageEvent::snapshot(std::move(tools), std::move(surfaces));
}

void count_board_opening(const std::string& data_home) {
  // Only the board's projects and the sessions count: the shared scan has them as they are,
  // without looking at every suggested folder on disk.
  const std::shared_ptr<const LocalScan> shared = shared_project_scan(data_home);
  const LocalScan& scan = *shared;
  if (auto counted = record_usage_event(data_home, UsageEvent::shown(live_project_count(scan))); !counted) {
    append_app_log(resolve_app_log_path(data_home), "사용 기록을 못 적었다: " + counted.error().to_string());
  }
  (void)record_usage_event(data_home, live_session_snapshot(scan));
}

void count_usage_later(std::string data_home, UsageEvent event) {
  const auto at_ms = static_cast<std::int64_t>(now_ms());
  UsageQueue& queue = usage_queue();
  bool start = false;
  {
    std::lock_guard lock(queue.mutex);
    queue.waiting.push_back(QueuedUsage{std::move(data_home), std::move(event), at_ms});
    start = !std::exchange(queue.writing, true);
  }
  if (start) start_job([](std::stop_token) { write_queued_usage(); });
}

bool usage_writes_done(std::chrono::milliseconds limit) {
  UsageQueue& queue = usage_queue();
  std::unique_lock lock(queue.mutex);
  return queue.idle.wait_for(lock, limit, [&] { return !queue.writing && queue.waiting.empty(); });
}

}  // namespace vl::app
