// test-label: e2e
// The built application, headless with a temporary home: it starts, prunes work history past
// the retention, takes its lock, sees a change of the local store through a "local-watch"
// thread, and on SIGTERM quits within 2 seconds with status 0, writing "끝" and removing its
// lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/shared/fs.h"
#include "tests/support/e2e_process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace vl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kBinary = VL_BINARY_DIR "/app/vorlane";

using test::Child;
using test::child_environment;
using test::text_of;
using test::wait_until;

TEST(StartupEndToEnd, StartsWatchesAndQuitsCleanlyOnSigterm) {
  ASSERT_TRUE(path_exists(kBinary)) << "build the vorlane target first: " << kBinary;
  test::TempDir home;
  test::TempDir runtime;
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
  const std::string data = home.at(".vorlane");
  const std::string log = data + "/app.log";
  const std::string lock = data + "/app.lock";
  const std::string errors = home.at("stderr.txt");
  // One line past the default retention of 90 days, one within it.
  const std::string timeline = data + "/local/timeline/0123456789abcdef.jsonl";
  ASSERT_TRUE(ensure_dir(data + "/local/timeline"));
  ASSERT_TRUE(write_file_atomic(timeline, R"({"at":"2000-01-01T00:00:00.000Z","doneAt":"2000-01-01T00:00:00.000Z"})"
                                          "\n" R"({"at":"2999-01-01T00:00:00.000Z","doneAt":"2999-01-01T00:00:00.000Z"})"
                                          "\n"));

  Child app({kBinary}, child_environment({"HOME=" + home.path(), "XDG_RUNTIME_DIR=" + runtime.path(),
                                 "QT_QPA_PLATFORM=offscreen", "VORLANE_DEBUG=1"}),
              errors);
  ASSERT_GT(app.pid(), 0);

  ASSERT_TRUE(wait_until([&] { return text_of(log).find("시작 · Vorlane ") != std::string::npos; }, 20s))
      << "no start line; standard error:\n" << text_of(errors);
  ASSERT_TRUE(wait_until([&] { return text_of(lock) == std::to_string(app.pid()); }, 5s))
      << "app.lock holds '" << text_of(lock) << "'";

  ASSERT_TRUE(wait_until([&] { return text_of(log).find("작업 내역 1건을") != std::string::npos; }, 10s))
      << "no prune line; log:\n" << text_of(log);
  EXPECT_EQ(text_of(timeline), R"({"at":"2999-01-01T00:00:00.000Z","doneAt":"2999-01-01T00:00:00.000Z"})"
                               "\n");

  // The watchers start after the lock; write session records until one has been seen.
  const std::string sessions = data + "/local/sessions";
  int n = 0;
  bool seen = wait_until(
      [&] { return text_of(errors).find("local-watch: 바뀜 " + sessions) != std::string::npos; },
      10s, 100ms,
      [&] { (void)write_file_atomic(sessions + "/e2e-" + std::to_string(n++) + ".json", "{}\n"); });
  ASSERT_TRUE(seen) << "standard error:\n" << text_of(errors);

  ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
  auto status = app.wait_exit(2s);
  ASSERT_TRUE(status.has_value()) << "still running 2 s after SIGTERM";
  EXPECT_EQ(*status, 0);
  std::string written = text_of(log);
  EXPECT_TRUE(written.ends_with(" 끝\n")) << written;
  EXPECT_FALSE(path_exists(lock));
}

}  // namespace
}  // namespace vl
