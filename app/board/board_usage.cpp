#include "app/board/board_usage.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/base/log.h"
#include "app/board/cards.h"
#include "app/board/folders.h"
#include "core/local/scan.h"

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

}  // namespace vl::app
