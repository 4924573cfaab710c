#include "app/board/board_usage.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/base/log.h"
#include "app/board/cards.h"
#include "app/board/folders.h"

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
  std::vector<std::string> live;
  for (const LocalRepo& project : scan.board_repos) {
    const bool has_live = std::any_of(scan.sessions.begin(), scan.sessions.end(), [&](const LocalSession& session) {
      return is_live(session) && session.root == project.root;
    });
    if (has_live) live.push_back(project.root);
  }
  std::sort(live.begin(), live.end());
  live.erase(std::unique(live.begin(), live.end()), live.end());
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
  const LocalScan scan = scan_project_folders(data_home);
  if (auto counted = record_usage_event(data_home, UsageEvent::shown(live_project_count(scan))); !counted) {
    append_app_log(resolve_app_log_path(data_home), "사용 기록을 못 적었다: " + counted.error().to_string());
  }
  (void)record_usage_event(data_home, live_session_snapshot(scan));
}

}  // namespace vl::app
