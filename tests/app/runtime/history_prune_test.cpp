// test-label: app
// test-links: vl-app
// The start-up and daily history prune runs on a one-shot job: the caller gets its thread
// back before the history is rewritten, lines appended meanwhile survive, and the log line
// still comes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/runtime/timers.h"
#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TimelineEntry entry_aged(std::int64_t days, std::string session) {
  const std::int64_t day = 86'400'000;
  TimelineEntry entry;
  entry.at = entry.done_at = format_iso_ms(static_cast<std::int64_t>(now_ms()) - days * day);
  entry.session_id = std::move(session);
  entry.tool = "codex";
  return entry;
}

TEST(HistoryPruneJob, PrunesOnAJobKeepingConcurrentAppendsAndLogs) {
  test::TempDir dir;
  std::string timeline = timeline_file_path(dir.path(), "/p");
  ASSERT_TRUE(ensure_dir(local_timeline_dir(dir.path())));
  // A history long enough that the prune is still at work while the appender runs.
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(append_timeline_entry(timeline, entry_aged(400, "old")));
  LogPath log = make_log_path(dir.path());

  one_shot_jobs().stop_and_join();
  ASSERT_EQ(one_shot_jobs().size(), 0u);
  start_history_prune(dir.path(), 0, log);  // keeps everything: no job at all
  EXPECT_EQ(one_shot_jobs().size(), 0u);

  start_history_prune(dir.path(), 30, log);
  EXPECT_EQ(one_shot_jobs().size(), 1u);  // handed to a job, not done on this thread
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(append_timeline_entry(timeline, entry_aged(1, "new")));

  ASSERT_TRUE(wait_until([&] { return try_read_file(*log).value_or("").find("작업 내역 2000건") != std::string::npos; }))
      << try_read_file(*log).value_or("");
  one_shot_jobs().stop_and_join();
  auto kept = load_timeline(timeline, std::nullopt);
  EXPECT_EQ(kept.size(), 20u);
  for (const auto& entry : kept) EXPECT_EQ(entry.session_id, "new");
}

}  // namespace
}  // namespace vl::app
