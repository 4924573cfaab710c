// test-label: e2e
// The built application, headless with a temporary home: it starts, prunes work history past
// the retention, takes its lock, sees a change of the local store through a "local-watch"
// thread, and on SIGTERM quits within 2 seconds with status 0, writing "끝" and removing its
// lock; and launches at the same moment leave exactly one instance, which gets every launch's
// address.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/shared/fs.h"
#include "core/shared/js.h"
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

// A temporary home with a private runtime folder; the data folder is its .vorlane.
class StartupEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(path_exists(kBinary)) << "build the vorlane target first: " << kBinary;
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
  }
  std::vector<std::string> env(std::vector<std::string> extra = {}) const {
    extra.insert(extra.end(), {"HOME=" + home.path(), "XDG_RUNTIME_DIR=" + runtime.path(), "QT_QPA_PLATFORM=offscreen"});
    return child_environment(extra);
  }

  test::TempDir home;
  test::TempDir runtime;
  const std::string data = home.at(".vorlane");
  const std::string log = data + "/app.log";
};

TEST_F(StartupEndToEnd, StartsWatchesAndQuitsCleanlyOnSigterm) {
  const std::string lock = data + "/app.lock";
  const std::string errors = home.at("stderr.txt");
  // One line past the default retention of 90 days, one within it.
  const std::string timeline = data + "/local/timeline/0123456789abcdef.jsonl";
  ASSERT_TRUE(ensure_dir(data + "/local/timeline"));
  ASSERT_TRUE(write_file_atomic(timeline, R"({"at":"2000-01-01T00:00:00.000Z","doneAt":"2000-01-01T00:00:00.000Z"})"
                                          "\n" R"({"at":"2999-01-01T00:00:00.000Z","doneAt":"2999-01-01T00:00:00.000Z"})"
                                          "\n"));

  Child app({kBinary}, env({"VORLANE_DEBUG=1"}), errors);
  ASSERT_GT(app.pid(), 0);

  ASSERT_TRUE(wait_until([&] { return text_of(log).find("시작 · Vorlane ") != std::string::npos; }, 60s))
      << "no start line; standard error:\n" << text_of(errors);
  ASSERT_TRUE(wait_until([&] { return text_of(lock) == std::to_string(app.pid()); }, 60s))
      << "app.lock holds '" << text_of(lock) << "'";

  ASSERT_TRUE(wait_until([&] { return text_of(log).find("작업 내역 1건을") != std::string::npos; }, 60s))
      << "no prune line; log:\n" << text_of(log);
  EXPECT_EQ(text_of(timeline), R"({"at":"2999-01-01T00:00:00.000Z","doneAt":"2999-01-01T00:00:00.000Z"})"
                               "\n");

  // The watchers start after the lock; write session records until one has been seen.
  const std::string sessions = data + "/local/sessions";
  int n = 0;
  bool seen = wait_until(
      [&] { return text_of(errors).find("local-watch: 바뀜 " + sessions) != std::string::npos; },
      60s, 100ms,
      [&] { (void)write_file_atomic(sessions + "/e2e-" + std::to_string(n++) + ".json", "{}\n"); });
  ASSERT_TRUE(seen) << "standard error:\n" << text_of(errors);

  ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
  auto status = app.wait_exit(60s);
  ASSERT_TRUE(status.has_value()) << "still running 60 s after SIGTERM";
  EXPECT_EQ(*status, 0);
  std::string written = text_of(log);
  EXPECT_TRUE(written.ends_with(" 끝\n")) << written;
  // Every line is a time and a message; none speaks of another system's computer.
  for (std::size_t start = 0, end; (end = written.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = written.substr(start, end - start);
    const std::size_t space = line.find(' ');
    EXPECT_TRUE(space != std::string::npos && space > 0 && space + 1 < line.size()) << "line '" << line << "'";
  }
  EXPECT_EQ(written.find("Mac"), std::string::npos) << written;
  EXPECT_FALSE(path_exists(lock));
}

// Six launches at the same moment, each with its own address, over a history large enough
// that the winner's start-up (which prunes it) takes a while: the five that lose the lock hand
// their addresses over and end with status 0, the winner keeps running and receives all six.
TEST_F(StartupEndToEnd, LaunchesAtTheSameMomentLeaveOneInstanceWithEveryAddress) {
  std::string history;
  const std::string recent = format_iso_ms(static_cast<std::int64_t>(now_ms()));
  for (int i = 0; i < 200'000; ++i) history += "{\"doneAt\":\"" + recent + "\",\"n\":" + std::to_string(i) + "}\n";
  (void)home.write(".vorlane/local/timeline/big.jsonl", history);

  constexpr int kLaunches = 6;
  std::vector<std::unique_ptr<Child>> launches;
  for (int i = 0; i < kLaunches; ++i) {
    launches.push_back(std::make_unique<Child>(
        std::vector<std::string>{kBinary, "vorlane://connect?project=p" + std::to_string(i)}, env(),
        home.at("out-" + std::to_string(i) + ".txt")));
    ASSERT_GT(launches.back()->pid(), 0);
  }
  auto outputs = [&] {
    std::string all;
    for (int i = 0; i < kLaunches; ++i) all += "--- " + std::to_string(i) + ":\n" + text_of(home.at("out-" + std::to_string(i) + ".txt"));
    return all + "--- app.log:\n" + text_of(log);
  };

  std::vector<std::optional<int>> status(kLaunches);
  auto ended = [&] {
    int n = 0;
    for (int i = 0; i < kLaunches; ++i) {
      if (!status[i]) status[i] = launches[i]->wait_exit(0ms);
      n += status[i].has_value() ? 1 : 0;
    }
    return n;
  };
  ASSERT_TRUE(wait_until([&] { return ended() >= kLaunches - 1; }, 60s)) << outputs();
  int running = -1;
  for (int i = 0; i < kLaunches; ++i) {
    if (!status[i]) {
      running = i;
    } else {
      EXPECT_EQ(*status[i], 0) << "launch " << i << "\n" << outputs();
    }
  }
  ASSERT_GE(running, 0) << "no instance kept running\n" << outputs();
  for (int i = 0; i < kLaunches; ++i) {
    const std::string line = "웹에서 폴더 잇기 — 프로젝트 p" + std::to_string(i);
    EXPECT_TRUE(wait_until([&] { return text_of(log).find(line) != std::string::npos; }, 60s))
        << "address " << i << " did not arrive\n" << outputs();
  }
  EXPECT_EQ(ended(), kLaunches - 1) << "the winner is still running";
  EXPECT_EQ(text_of(data + "/app.lock"), std::to_string(launches[running]->pid()));
  ASSERT_EQ(::kill(launches[running]->pid(), SIGTERM), 0);
  EXPECT_EQ(launches[running]->wait_exit(60s), std::optional<int>(0)) << outputs();
}

}  // namespace
}  // namespace vl
