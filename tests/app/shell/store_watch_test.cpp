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
#include <fstream>
#include <memory>
#include <mutex>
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

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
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

// A hook's atomic write creates, writes and renames a temporary sibling: only the rename's
// record name (or anything else) is worth a rebuild.
TEST(StoreNames, OnlyTemporarySiblingsAloneAreIgnored) {
  const std::string temp = temp_sibling_path("s1.json");
  const struct {
    std::vector<std::string> names;
    bool matter;
  } cases[] = {
      {{temp}, false},
      {{temp, temp_sibling_path("p.json")}, false},
      {{temp, "s1.json"}, true},
      {{"s1.json"}, true},
      {{"board-order.json.lock"}, true},
      {{"notes.tmp"}, true},           // not a name temp_sibling_path gives
      {{"s1.json.x.1.0.tmp"}, true},  // no writer's process id in it
      {{}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.empty() ? std::string("(none)") : c.names.front());
    EXPECT_EQ(store_names_matter(c.names), c.matter);
  }
}

TEST_F(StoreWatchTest, MissingOrDeletedFolderEndsTheWatcher) {
  std::atomic<bool> ended{false};
  std::jthread missing([&](std::stop_token stop) {
    watch_file_flag(dir_.at("repos"), stop);
    ended = true;
  });
  EXPECT_TRUE(wait_until([&] { return ended.load(); }, 30s));
  EXPECT_FALSE(STORE_CHANGED.load());

  std::string folder = dir_.at("local");
  ASSERT_TRUE(ensure_dir(folder));
  auto events = os::watch_folder(folder, std::stop_token{});
  ASSERT_TRUE(events);
  std::filesystem::remove_all(folder);
  auto first = (*events)->wait(30s);
  EXPECT_TRUE(first == os::FolderEvents::Wait::Event || first == os::FolderEvents::Wait::Gone);
  EXPECT_EQ((*events)->wait(30s), os::FolderEvents::Wait::Gone);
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
    while (sleep_for_or_stop(stop, 120s)) {
    }
    stopped = true;
  }));
  EXPECT_EQ(set.size(), 1u);  // the finished one was reaped
  auto asked = Clock::now();
  set.stop_and_join();
  EXPECT_TRUE(stopped.load());
  EXPECT_LT(Clock::now() - asked, 60s);  // far less than the thread's 120 s sleep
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
  // It sleeps an hour at a time: only its token ends it in time.
  ASSERT_TRUE(set.start("waits", [&](std::stop_token stop) {
    while (sleep_for_or_stop(stop, 3600s)) {
    }
    watcher_stopped = true;
  }));
  EXPECT_EQ(set.stop_and_join_by(Clock::now() + 200ms), std::vector<std::string>{"deaf"});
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
  EXPECT_FALSE(channel.wait(source.get_token(), 120s));
  EXPECT_LT(Clock::now() - start, 60s);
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

// The editor watcher starts on the home folder, or on the base folder alone, follows the
// base and the editor's folders as they appear, and reports the state file's writes until
// stopped.
TEST_F(StoreWatchTest, EditorWatcherFollowsTheStateFileOnceItsFoldersAppear) {
  for (const bool base_first : {true, false}) {
    SCOPED_TRACE(base_first ? "base made before" : "base made after the start");
    const std::string home = dir_.at(base_first ? "home-with-base" : "home-without-base");
    ASSERT_TRUE(ensure_dir(home));
    test::EnvGuard env;
    env.set("HOME", home);
    env.set("APPDATA", dir_.at("none"));
    const std::string config = home + "/.config";
    if (base_first) {
      ASSERT_TRUE(ensure_dir(config));
    }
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
}

// What the editor watcher's look-ups see: each call of `changed` reads the state file, as the
// board's look-up does.
struct EditorWatch {
  explicit EditorWatch(std::string file) : file(std::move(file)) {
    thread = std::jthread([this](std::stop_token stop) {
      tid = static_cast<int>(::gettid());
      watch_editor_state(stop, [this](bool on) { watching = on; },
                         [this] {
                           std::string text = try_read_file(this->file).value_or("");
                           std::lock_guard lock(mutex);
                           seen = std::move(text);
                           ++calls;
                         });
      ended = true;
    });
  }
  std::string last_seen() {
    std::lock_guard lock(mutex);
    return seen;
  }
  int call_count() {
    std::lock_guard lock(mutex);
    return calls;
  }

  // How often the thread has gone to sleep so far (each is one wake-up later).
  long sleeps() const {
    std::ifstream status("/proc/self/task/" + std::to_string(tid.load()) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(line.find(':') + 1));
    return -1;
  }

  std::string file;
  std::atomic<int> tid{0};
  std::atomic<bool> watching{false};
  std::atomic<bool> ended{false};
  std::mutex mutex;
  std::string seen;
  int calls = 0;
  std::jthread thread;
};

// The editor watcher keeps following the state file when the folders on its way are moved
// away and made again, replaced by a link, or deleted with the base and made again at once:
// every write after the change is followed by a look-up that reads it. (Only where the base
// itself was gone when it looked may it end instead, handing back to the timed look-up.)
TEST_F(StoreWatchTest, EditorWatcherFollowsFoldersReplacedOnItsWay) {
  struct Case {
    const char* name;
    std::function<void(const std::string& config, const std::string& elsewhere)> change;
  };
  namespace fs = std::filesystem;
  const Case cases[] = {
      {"User moved away and made again",
       [](const std::string& config, const std::string&) {
         fs::rename(config + "/Code/User", config + "/Code/User.old");
         fs::create_directories(config + "/Code/User/globalStorage");
       }},
      {"globalStorage moved away and made again",
       [](const std::string& config, const std::string&) {
         fs::rename(config + "/Code/User/globalStorage", config + "/Code/User/old");
         fs::create_directories(config + "/Code/User/globalStorage");
       }},
      {"globalStorage becomes a link to another folder",
       [](const std::string& config, const std::string& elsewhere) {
         fs::create_directories(elsewhere);
         fs::rename(config + "/Code/User/globalStorage", config + "/Code/User/old");
         fs::create_directory_symlink(elsewhere, config + "/Code/User/globalStorage");
       }},
      {"the editor's folder moved away and made again",
       [](const std::string& config, const std::string&) {
         fs::rename(config + "/Code", config + "/Code.old");
         fs::create_directories(config + "/Code/User/globalStorage");
       }},
      {"the base deleted and made again at once",
       [](const std::string& config, const std::string&) {
         fs::remove_all(config);
         fs::create_directories(config + "/Code/User/globalStorage");
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string home = dir_.at("home" + std::to_string(++n));
    const std::string config = home + "/.config";
    const std::string storage = config + "/Code/User/globalStorage/storage.json";
    ASSERT_TRUE(ensure_dir(config + "/Code/User/globalStorage"));
    ASSERT_TRUE(write_file_atomic(storage, "{}\n"));
    test::EnvGuard env;
    env.set("HOME", home);
    env.set("APPDATA", dir_.at("none"));
    EditorWatch watch(storage);
    ASSERT_TRUE(wait_until([&] { return watch.watching.load(); }, 30s));
    c.change(config, home + "/elsewhere");
    ASSERT_TRUE(write_file_atomic(storage, "{\"n\":1}\n"));
    ASSERT_TRUE(wait_until([&] { return watch.last_seen() == "{\"n\":1}\n" || watch.ended.load(); }, 30s));
    if (watch.ended.load()) {
      EXPECT_FALSE(watch.watching.load());
      EXPECT_STREQ(c.name, "the base deleted and made again at once") << "only a base found gone ends the watch";
      continue;
    }
    ASSERT_TRUE(watch.watching.load());
    ASSERT_TRUE(write_file_atomic(storage, "{\"n\":2}\n"));
    EXPECT_TRUE(wait_until([&] { return watch.last_seen() == "{\"n\":2}\n"; }, 30s));
  }
}

// A state file written in place as fast as it can be costs a look-up per quarter of
// a second at most, and the last write is still looked at.
TEST_F(StoreWatchTest, EditorWatcherCoalescesAFloodOfWrites) {
  test::EnvGuard env;
  env.set("HOME", dir_.path());
  env.set("APPDATA", dir_.at("none"));
  const std::string folder = dir_.at(".config/Code/User/globalStorage");
  ASSERT_TRUE(ensure_dir(folder));
  const std::string storage = folder + "/storage.json";
  ASSERT_TRUE(write_file_atomic(storage, "{}\n"));
  EditorWatch watch(storage);
  ASSERT_TRUE(wait_until([&] { return watch.watching.load(); }, 30s));
  const int before = watch.call_count();
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 5000; ++i) {
    std::FILE* f = std::fopen(storage.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "{\"n\":%d}\n", i);
    std::fclose(f);
  }
  EXPECT_TRUE(wait_until([&] { return watch.last_seen() == "{\"n\":4999}\n"; }, 30s));
  const int calls = watch.call_count() - before;
  // Over the whole time until the last write was looked at.
  const auto took = Clock::now() - start;
  const auto allowed = took / std::chrono::milliseconds(250) + 2;
  EXPECT_LE(calls, allowed) << "calls for 5000 writes in "
                                                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                                  << " ms";
}

// Other files churning in the watched folders (the editor's database and its journal beside
// the state file, other programs' settings in the base folder) wake the watcher a few times a
// second at most, not once per event, and a state-file write after them is still looked at.
TEST_F(StoreWatchTest, EditorWatcherSleepsThroughOtherFilesChurning) {
  test::EnvGuard env;
  env.set("HOME", dir_.path());
  env.set("APPDATA", dir_.at("none"));
  const std::string config = dir_.at(".config");
  const std::string folder = config + "/Code/User/globalStorage";
  ASSERT_TRUE(ensure_dir(folder));
  const std::string storage = folder + "/storage.json";
  ASSERT_TRUE(write_file_atomic(storage, "{}\n"));
  EditorWatch watch(storage);
  ASSERT_TRUE(wait_until([&] { return watch.watching.load(); }, 30s));
  const long before = watch.sleeps();
  ASSERT_GE(before, 0);
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 20000; ++i) {
    for (const std::string& other : {folder + "/state.vscdb-journal", config + "/other.conf"}) {
      std::FILE* f = std::fopen(other.c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
      ASSERT_EQ(std::remove(other.c_str()), 0);
    }
  }
  ASSERT_TRUE(write_file_atomic(storage, "{\"n\":1}\n"));
  ASSERT_TRUE(wait_until([&] { return watch.last_seen() == "{\"n\":1}\n"; }, 30s));
  const long woken = watch.sleeps() - before;
  // Two a quarter of a second (a look, then the rest before the next), and a few besides.
  const auto took = Clock::now() - start;
  const long allowed = 2 * (took / std::chrono::milliseconds(250)) + 10;
  EXPECT_LE(woken, allowed) << "wake-ups in "
                            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                            << " ms of 160,000 events of other files";
}

}  // namespace
}  // namespace vl::app
