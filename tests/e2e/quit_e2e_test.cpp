// test-label: e2e
// The built application always ends when asked to or when its display goes away: SIGTERM at
// each point of start-up ends it, with status 0 and its lock removed once it holds the lock;
// the X server killed under a running board ends it with status 1, its shutdown steps done
// (a process whose worker threads still waited on a static hung in exit() there).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/shared/fs.h"
#include "tests/support/e2e_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

const std::string kQuitBinary = VL_BINARY_DIR "/app/vorlane";

using test::Child;
using test::child_environment;
using test::text_of;
using test::wait_until;

class QuitEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(path_exists(kQuitBinary)) << "build the vorlane target first: " << kQuitBinary;
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
  }
  std::vector<std::string> env(std::vector<std::string> extra) const {
    extra.insert(extra.end(), {"HOME=" + home.path(), "XDG_RUNTIME_DIR=" + runtime.path(), "VORLANE_DEBUG=1"});
    return child_environment(extra);
  }
  bool log_has(const std::string& line) const { return text_of(log).find(line) != std::string::npos; }
  // Writes session records until a "local-watch" thread reports one: the event loop and every
  // thread then run.
  bool watchers_running(const std::string& errors) const {
    const std::string sessions = data + "/local/sessions";
    int n = 0;
    return wait_until(
        [&] { return text_of(errors).find("local-watch: 바뀜 " + sessions) != std::string::npos; }, 30s, 100ms,
        [&] { (void)write_file_atomic(sessions + "/quit-" + std::to_string(n++) + ".json", "{}\n"); });
  }

  test::TempDir home;
  test::TempDir runtime;
  const std::string data = home.at(".vorlane");
  const std::string log = data + "/app.log";
  const std::string lock = data + "/app.lock";
};

// Where start-up is when the signal comes.
enum class Point { Spawned, LogOpened, LockTaken, PruneRunning, LoopRunning };

struct SigtermCase {
  const char* name;
  Point point;
};

class SigtermDuringStartUp : public QuitEndToEnd, public ::testing::WithParamInterface<SigtermCase> {};

TEST_P(SigtermDuringStartUp, EndsTheProcess) {
  const Point point = GetParam().point;
  if (point == Point::PruneRunning) {
    // Enough history that its pruning job is still at work when the signal comes.
    std::string history;
    const std::string recent = format_iso_ms(static_cast<std::int64_t>(now_ms()));
    for (int i = 0; i < 300'000; ++i) history += "{\"doneAt\":\"" + recent + "\",\"n\":" + std::to_string(i) + "}\n";
    (void)home.write(".vorlane/local/timeline/big.jsonl", history);
  }
  const std::string errors = home.at("stderr.txt");
  Child app({kQuitBinary}, env({"QT_QPA_PLATFORM=offscreen"}), errors);
  ASSERT_GT(app.pid(), 0);
  switch (point) {
    case Point::Spawned:
      break;
    case Point::LogOpened:
      ASSERT_TRUE(wait_until([&] { return log_has("시작 · Vorlane "); }, 30s)) << text_of(errors);
      break;
    case Point::LockTaken:
    case Point::PruneRunning:
      ASSERT_TRUE(wait_until([&] { return text_of(lock) == std::to_string(app.pid()); }, 30s)) << text_of(errors);
      break;
    case Point::LoopRunning:
      ASSERT_TRUE(watchers_running(errors)) << text_of(errors);
      break;
  }
  const bool held_lock = text_of(lock) == std::to_string(app.pid());
  ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
  const std::optional<int> status = app.wait_exit(20s);
  ASSERT_TRUE(status.has_value()) << "still running 20 s after SIGTERM; standard error:\n" << text_of(errors);
  if (held_lock) {
    EXPECT_EQ(*status, 0) << text_of(errors);
    EXPECT_FALSE(path_exists(lock));
    EXPECT_TRUE(text_of(log).ends_with(" 끝\n")) << text_of(log);
  } else {
    // Before its handlers are in place the signal's default action ends it.
    EXPECT_TRUE(*status == 0 || *status == 128 + SIGTERM) << *status;
  }
}

INSTANTIATE_TEST_SUITE_P(Points, SigtermDuringStartUp,
                         ::testing::Values(SigtermCase{"Spawned", Point::Spawned},
                                           SigtermCase{"LogOpened", Point::LogOpened},
                                           SigtermCase{"LockTaken", Point::LockTaken},
                                           SigtermCase{"PruneRunning", Point::PruneRunning},
                                           SigtermCase{"LoopRunning", Point::LoopRunning}),
                         [](const ::testing::TestParamInfo<SigtermCase>& info) { return std::string(info.param.name); });

TEST_F(QuitEndToEnd, DisplayGoneEndsTheProcess) {
  test::XvfbDisplay display;
  if (!display.ok()) GTEST_SKIP() << display.why;
  const std::string errors = home.at("stderr.txt");
  // The board shown, so that its window and the desktop's threads are at work too.
  Child app({kQuitBinary}, env({"DISPLAY=" + display.name(), "VORLANE_SHOW_ON_START=quiet"}), errors);
  ASSERT_GT(app.pid(), 0);
  ASSERT_TRUE(watchers_running(errors)) << text_of(errors);
  ASSERT_EQ(text_of(lock), std::to_string(app.pid()));

  display.stop();
  const std::optional<int> status = app.wait_exit(20s);
  ASSERT_TRUE(status.has_value()) << "still running 20 s after the X server ended; standard error:\n"
                                  << text_of(errors);
  EXPECT_EQ(*status, 1) << text_of(errors);
  EXPECT_TRUE(log_has("화면과의 연결이 끊겼다 — 끝낸다")) << text_of(log);
  EXPECT_TRUE(text_of(log).ends_with(" 끝\n")) << text_of(log);
  EXPECT_FALSE(path_exists(lock));
}

}  // namespace
}  // namespace vl
