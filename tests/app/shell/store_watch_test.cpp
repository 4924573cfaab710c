// test-label: app
// test-links: vl-app
// The store watchers and the thread frame: a change in a watched folder raises STORE_CHANGED,
// a missing or deleted folder ends the watcher, a stop ends it at once; owned threads are
// named, reaped and joined, and let go when they ignore a stop past its deadline; the wake-up
// channel counts messages. The editors' state-file watcher follows a state file whose folders
// appear after it started.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/base/flags.h"
#include "app/base/jobs.h"
#include "app/shell/watchers.h"
#include "core/local/store.h"
#include "core/os/linux/folder_watch.h"
#include "core/shared/fs.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class StoreWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    STORE_CHANGED.store(false);
    ASSERT_FALSE(QUIT_REQUESTED.load());
  }
  test::TempDir dir_;
};

TEST_F(StoreWatchTest, RenamedRecordRaisesTheFlagUntilStopped) {
  std::string folder = dir_.at("sessions");
  ASSERT_TRUE(ensure_dir(folder));
  std::atomic<bool> ended{false};
  std::jthread watcher([&](std::stop_token stop) {
    watch_file_flag(folder, stop);
    ended = true;
  });
  // The watch is set up by the thread; keep writing until it has seen one.
  ASSERT_TRUE(wait_until([&] {
    (void)write_file_atomic(join_path(folder, "s1.json"), "{}\n");
    return STORE_CHANGED.load();
  }));
  STORE_CHANGED.store(false);
  std::this_thread::sleep_for(50ms);
  STORE_CHANGED.store(false);
  ASSERT_EQ(std::rename(join_path(dir_.path(), "sessions/s1.json").c_str(), join_path(folder, "s2.json").c_str()), 0);
  EXPECT_TRUE(wait_until([] { return STORE_CHANGED.load(); }));

  // The wait has no time limit, so the thread can only end here because the stop woke it.
  watcher.request_stop();
  ASSERT_TRUE(wait_until([&] { return ended.load(); }));
}

TEST_F(StoreWatchTest, MissingOrDeletedFolderEndsTheWatcher) {
  std::atomic<bool> ended{false};
  std::jthread missing([&](std::stop_token stop) {
    watch_file_flag(dir_.at("repos"), stop);
    ended = true;
  });
  EXPECT_TRUE(wait_until([&] { return ended.load(); }, 2s));
  EXPECT_FALSE(STORE_CHANGED.load());

  std::string folder = dir_.at("local");
  ASSERT_TRUE(ensure_dir(folder));
  auto events = os::watch_folder(folder, std::stop_token{});
  ASSERT_TRUE(events);
  std::filesystem::remove_all(folder);
  auto first = (*events)->wait(1s);
  EXPECT_TRUE(first == os::FolderEvents::Wait::Event || first == os::FolderEvents::Wait::Gone);
  EXPECT_EQ((*events)->wait(1s), os::FolderEvents::Wait::Gone);
}

TEST(ThreadFrame, NamesAreCutToWhatTheSystemKeeps) {
  EXPECT_EQ(system_thread_name("codex-watch-local"), "codex-watch-loc");
  EXPECT_EQ(system_thread_name("local-watch"), "local-watch");
  EXPECT_EQ(system_thread_name("abcdefghijklmn\xEA\xB0\x80"), "abcdefghijklmn");  // no split character
}

TEST(ThreadFrame, ThreadsAreNamedReapedAndJoined) {
  ThreadSet set;
  std::atomic<bool> named{false};
  ASSERT_TRUE(set.start("codex-watch-local", [&](std::stop_token) {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    named = std::string(name) == "codex-watch-loc";
  }));
  ASSERT_TRUE(wait_until([&] { return named.load(); }));
  // Until the thread has ended (it marks itself finished before it ends).
  ASSERT_TRUE(wait_until([] {
    for (const std::string& task : list_dir_names("/proc/self/task"))
      if (try_read_file("/proc/self/task/" + task + "/comm") == "codex-watch-loc\n") return false;
    return true;
  }, 30s));
  std::atomic<bool> stopped{false};
  ASSERT_TRUE(set.start("waits", [&](std::stop_token stop) {
    while (sleep_for_or_stop(stop, 10s)) {
    }
    stopped = true;
  }));
  EXPECT_EQ(set.size(), 1u);  // the finished one was reaped
  auto asked = Clock::now();
  set.stop_and_join();
  EXPECT_TRUE(stopped.load());
  EXPECT_LT(Clock::now() - asked, 5s);  // far less than the thread's 10 s sleep
  EXPECT_EQ(set.size(), 0u);
}

// A quit must not wait on a body that ignores its token: it is let go by the deadline and
// named, while one that watches its token is joined.
TEST(ThreadFrame, StopByADeadlineLetsGoWhatDoesNotStop) {
  ThreadSet set;
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> watcher_stopped{false};
  ASSERT_TRUE(set.start("deaf", [release, ended](std::stop_token) {
    while (!release->load()) std::this_thread::sleep_for(5ms);
    ended->store(true);
  }));
  ASSERT_TRUE(set.start("waits", [&](std::stop_token stop) {
    while (sleep_for_or_stop(stop, 10s)) {
    }
    watcher_stopped = true;
  }));
  const auto asked = Clock::now();
  EXPECT_EQ(set.stop_and_join_by(asked + 200ms), std::vector<std::string>{"deaf"});
  EXPECT_LT(Clock::now() - asked, 5s);
  EXPECT_TRUE(watcher_stopped.load());
  EXPECT_EQ(set.size(), 0u);
  EXPECT_TRUE(threads_left_running());
  // The let-go thread still runs on its own until it is done.
  EXPECT_FALSE(ended->load());
  release->store(true);
  EXPECT_TRUE(wait_until([&] { return ended->load(); }, 30s));
}

TEST(ThreadFrame, WakeupChannelCountsMessages) {
  WakeupChannel channel;
  std::stop_source source;
  EXPECT_FALSE(channel.wait(source.get_token(), 10ms));
  channel.send();
  channel.send();
  EXPECT_TRUE(channel.wait(source.get_token(), 10ms));
  EXPECT_TRUE(channel.wait(source.get_token(), 10ms));
  EXPECT_FALSE(channel.wait(source.get_token(), 10ms));
  std::jthread stopper([&] {
    std::this_thread::sleep_for(20ms);
    source.request_stop();
  });
  auto start = Clock::now();
  EXPECT_FALSE(channel.wait(source.get_token(), 10s));
  EXPECT_LT(Clock::now() - start, 5s);
}

TEST(ThreadFrame, StoppingNoWorkerTouchesNothing) {
  std::optional<WorkerHandle> none;
  bool read = false;
  stop_agent_worker(none, [&](const std::string&) {
    read = true;
    return std::optional<long long>();
  });
  EXPECT_FALSE(read);
}

TEST(ThreadFrame, StoppingAWorkerSetsEveryFlagAndDeletesOnlyItsOwnLock) {
  for (bool own : {true, false}) {
    SCOPED_TRACE(own);
    test::TempDir dir;
    std::string lock = dir.write("agent.lock", "x");
    WorkerHandle handle;
    handle.data_home = dir.path();
    handle.stop = std::make_shared<std::atomic<bool>>(false);
    int woken = 0;
    handle.jobs_relay = {std::make_shared<std::atomic<bool>>(false), [&] { ++woken; }};
    handle.mcp_relay = {std::make_shared<std::atomic<bool>>(false), [&] { ++woken; }};
    handle.cursor_stop = std::make_shared<std::atomic<bool>>(false);
    auto flags = handle;
    std::optional<WorkerHandle> slot = handle;
    stop_agent_worker(slot, [&](const std::string&) {
      return std::optional<long long>(own ? ::getpid() : ::getpid() + 1);
    });
    EXPECT_FALSE(slot.has_value());
    EXPECT_TRUE(flags.stop->load());
    EXPECT_TRUE(flags.jobs_relay.stop->load());
    EXPECT_TRUE(flags.mcp_relay.stop->load());
    EXPECT_TRUE(flags.cursor_stop->load());
    EXPECT_EQ(woken, 2);
    EXPECT_EQ(path_exists(lock), !own);
  }
}

// The editor watcher starts on the base folder alone, follows the editor's folders as they
// appear, and reports the state file's writes until stopped.
TEST_F(StoreWatchTest, EditorWatcherFollowsTheStateFileOnceItsFoldersAppear) {
  test::EnvGuard env;
  env.set("HOME", dir_.path());
  env.set("APPDATA", dir_.at("none"));
  const std::string config = dir_.at(".config");
  ASSERT_TRUE(ensure_dir(config));
  std::atomic<bool> watching{false};
  std::atomic<int> changes{0};
  std::atomic<bool> ended{false};
  std::jthread watcher([&](std::stop_token stop) {
    watch_editor_state(stop, [&](bool on) { watching = on; }, [&] { ++changes; });
    ended = true;
  });
  ASSERT_TRUE(wait_until([&] { return watching.load(); }, 30s));
  const std::string storage = config + "/Code/User/globalStorage";
  ASSERT_TRUE(ensure_dir(storage));
  // The folders were made one after the other: each write may land before the watcher has
  // moved down to the new folder, so write until a write is seen.
  int before = changes.load();
  ASSERT_TRUE(wait_until([&] {
    (void)write_file_atomic(storage + "/storage.json", "{}\n");
    std::this_thread::sleep_for(20ms);
    return changes.load() > before;
  }, 30s));
  before = changes.load();
  ASSERT_TRUE(wait_until([&] {
    (void)write_file_atomic(storage + "/storage.json", "{\"windowsState\":{}}\n");
    std::this_thread::sleep_for(20ms);
    return changes.load() > before;
  }, 30s));
  watcher.request_stop();
  ASSERT_TRUE(wait_until([&] { return ended.load(); }, 30s));
  EXPECT_FALSE(watching.load());
}

}  // namespace
}  // namespace vl::app
