/*
 * Removes timeline and hand-off log lines past their retention, on the caller's thread or as a
 * job, and logs a count only for a log that lost lines.
 */
#include "app/shell/history_prune.h"

#include "app/base/jobs.h"
#include "core/local/timeline.h"
#include "core/shared/js.h"

namespace vl::app {

void prune_history(const std::string& data_home, std::int64_t retention, const LogPath& log,
                   std::stop_token stop) {
  if (retention <= 0) return;
  // A plain cast would wrap: 4,294,967,296 days would become 0, so larger values stay at the
  // maximum.
  unsigned days = retention > 0xFFFFFFFFLL ? 0xFFFFFFFFU : static_cast<unsigned>(retention);
  // One clock reading serves both logs, so they are cut at the same moment.
  auto now = static_cast<std::int64_t>(now_ms());
  std::size_t removed = prune_timeline(days, data_home, now, stop);
  if (removed > 0) append_app_log(log, "설정: 작업 내역 " + std::to_string(removed) + "건을 보관 기간이 지나 지움");
  std::size_t handoff = prune_handoff_log(days, data_home, now, stop);
  if (handoff > 0) append_app_log(log, "설정: 이어 주기 기록 " + std::to_string(handoff) + "건을 지움");
}

void start_history_prune(const std::string& data_home, std::int64_t retention, const LogPath& log) {
  if (retention <= 0) return;
  // Captures copies, because the job can outlive the caller's arguments.
  start_job([data_home, retention, log](std::stop_token stop) { prune_history(data_home, retention, log, stop); });
}

}  // namespace vl::app
