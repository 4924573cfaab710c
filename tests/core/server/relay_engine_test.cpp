// test-label: server
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>

#include "core/server/relay.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "tests/support/e2e_process.h"
#include "tests/support/stale_temp.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

// Drives a relay over a temporary folder, mostly by hand. sweep() finds records and abandoned
// claims and puts their names on two lanes, send_next() passes a name from one lane to the
// processor, and the outcome decides whether the name is forgotten or held for a later try. The
// fixture supplies the processor, log, clock and process check, so time and outcomes move only as
// a test says. Two tests use start_relay and real threads instead. The processor and log callbacks
// share `mutex`, as they may run on those threads.
class RelayEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_lang(Lang::En);
    ASSERT_TRUE(ensure_dir(folder));
  }
  void TearDown() override { set_current_lang(Lang::Ko); }

  // The callbacks capture the fixture and read its fields when called, so a test can change
  // `outcome`, `alive` or `now` after the relay is built. The relay must not outlive the fixture.
  RelayConfig config() {
    RelayConfig c;
    c.folder = folder;
    // Notes the file name and leaves the file in place. A record reported as sent can therefore be
    // found again by the next sweep, which the back-off test relies on.
    c.processor = [this](const std::string& path, std::stop_token) {
      std::lock_guard lock(mutex);
      processed.push_back(path.substr(path.rfind('/') + 1));
      return outcome;
    };
    c.log = [this](std::string_view line) {
      std::lock_guard lock(mutex);
      logs.emplace_back(line);
    };
    c.owner_alive = [this](std::int32_t pid) { return alive.contains(pid); };
    c.clock = [this] { return now; };
    return c;
  }
  // An empty kind writes text that is not JSON, to stand for an unreadable record.
  void record(const std::string& name, const std::string& kind) {
    dir.write("jobs/" + name, kind.empty() ? "not json" : R"({"kind":")" + kind + R"("})");
  }
  // Returns a copy made under the lock, as a relay thread may be adding a line meanwhile.
  std::vector<std::string> log_lines() {
    std::lock_guard lock(mutex);
    return logs;
  }

  test::TempDir dir;
  std::string folder = dir.at("jobs");
  RelayClock::time_point now = RelayClock::time_point{} + 24h;
  std::set<std::int32_t> alive;
  std::mutex mutex;
  std::vector<std::string> processed;
  std::vector<std::string> logs;
  ProcessOutcome outcome = ProcessOutcome::Sent;
};

TEST_F(RelayEngineTest, SweepQueuesRecordsInNameOrderOnTheirLanes) {
  // Written out of order to show that the sweep sorts by name. Kinds "git" and "task" go to lane
  // 1; "tasks", "live" and the unreadable record go to lane 0.
  record("b.json", "git");
  record("a.json", "tasks");
  record("c.json", "task");
  record("d.json", "");
  record("e.json", "live");
  // Neither file is queued: one has no record name, and the other is claimed by pid 1, which is
  // listed as alive.
  dir.write("jobs/notes.txt", R"({"kind":"live"})");
  dir.write("jobs/f.json.working-1", R"({"kind":"live"})");
  alive.insert(1);

  Relay relay(config());
  relay.sweep();
  EXPECT_EQ(relay.lane_names(0), (std::vector<std::string>{"a.json", "d.json", "e.json"}));
  EXPECT_EQ(relay.lane_names(1), (std::vector<std::string>{"b.json", "c.json"}));
  relay.sweep();  // names in flight are not queued again
  EXPECT_EQ(relay.lane_names(0).size(), 3u);
  // Queued names count as in flight before they are sent: three on lane 0 and two on lane 1.
  EXPECT_EQ(relay.in_flight_count(), 5u);

  EXPECT_TRUE(relay.send_next(1, false));
  EXPECT_EQ(processed, std::vector<std::string>{"b.json"});
  // Once processed, a name is no longer in flight, so a later sweep may queue it again.
  EXPECT_FALSE(relay.in_flight("b.json"));
}

TEST_F(RelayEngineTest, ClaimsOfDeadProcessesAreRevivedAndQueued) {
  // Pid 999 is not listed as alive, so the file gets its plain name back and is queued; pid 5 is
  // alive and keeps its claim.
  dir.write("jobs/x.json.working-999", R"({"kind":"live"})");
  dir.write("jobs/y.json.working-5", R"({"kind":"live"})");
  // A pid of 0 or one that is not a number makes no valid claim, so these two files are left as
  // they are.
  dir.write("jobs/z.json.working-0", R"({"kind":"live"})");
  dir.write("jobs/w.json.working-abc", R"({"kind":"live"})");
  // The split is at the last mark: the owner is 998, and the revived name keeps its inner
  // "working-3".
  dir.write("jobs/v.working-3.json.working-998", R"({"kind":"git"})");
  alive.insert(5);

  Relay relay(config());
  relay.sweep();
  EXPECT_EQ(relay.lane_names(0), std::vector<std::string>{"x.json"});
  EXPECT_EQ(relay.lane_names(1), std::vector<std::string>{"v.working-3.json"});
  EXPECT_TRUE(path_exists(dir.at("jobs/x.json")));
  for (const char* kept : {"y.json.working-5", "z.json.working-0", "w.json.working-abc"})
    EXPECT_TRUE(path_exists(dir.at(std::string("jobs/") + kept))) << kept;
}

TEST_F(RelayEngineTest, SweepRemovesTheTemporaryFilesOfKilledWriters) {
  const std::string stale = test::put_temp_file(folder, "01J.json", test::gone_pid());
  // `alive` is empty in this test, yet the file of the running test process must stay, so the
  // owner of a temporary file is not judged by the owner_alive callback.
  const std::string live = test::put_temp_file(folder, "01K.json", static_cast<std::int32_t>(::getpid()));
  Relay relay(config());
  relay.sweep();
  EXPECT_FALSE(path_exists(stale));
  EXPECT_TRUE(path_exists(live));
  EXPECT_EQ(relay.lane_names(0).size() + relay.lane_names(1).size(), 0u);
}

TEST_F(RelayEngineTest, HeldNamesBackOffAndLogTheirFirstHold) {
  record("a.json", "live");
  Relay relay(config());
  outcome = ProcessOutcome::Held;
  const std::string hold_line = "Server unreachable; holding the record until it is (a.json)";

  auto start = now;
  // The waits grow with each hold, and the repeated last value shows that they stop at 60 s. Each
  // round sweeps at exactly the time the round before set, so a name is due when the clock equals
  // its retry time.
  for (std::int64_t wait_ms : {2'000, 5'000, 15'000, 30'000, 60'000, 60'000}) {
    relay.sweep();
    ASSERT_TRUE(relay.send_next(0, false));
    auto entry = relay.retry_entry("a.json");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->next_try - now, std::chrono::milliseconds(wait_ms));
    // Stops one millisecond short of the retry time, where the sweep must still pass the name
    // over.
    now += std::chrono::milliseconds(wait_ms - 1);
    relay.sweep();
    EXPECT_TRUE(relay.lane_names(0).empty()) << "queued before its retry time, wait " << wait_ms;
    now += 1ms;
  }
  EXPECT_GT(now, start);
  // Six holds in a row leave a single line, so a long outage does not fill the log.
  EXPECT_EQ(log_lines(), std::vector<std::string>{hold_line});

  // Sent forgets the schedule and announces once; a later hold starts over.
  outcome = ProcessOutcome::Sent;
  relay.sweep();
  ASSERT_TRUE(relay.send_next(0, false));
  EXPECT_FALSE(relay.retry_entry("a.json"));
  outcome = ProcessOutcome::Held;
  // No time has passed since the record was sent; it can be queued at once because sending cleared
  // its schedule. The wait is then 2 s again, not 60 s.
  relay.sweep();
  ASSERT_TRUE(relay.send_next(0, false));
  EXPECT_EQ(relay.retry_entry("a.json")->next_try - now, 2'000ms);
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{hold_line, "Relaying hook records as they arrive", hold_line}));

  outcome = ProcessOutcome::Sent;
  // Moves to the end of the restarted wait; without this step the sweep would not queue the name.
  now += 2s;
  relay.sweep();
  ASSERT_TRUE(relay.send_next(0, false));
  EXPECT_EQ(log_lines().size(), 3u);  // announced once per relay
}

TEST_F(RelayEngineTest, ANameInProcessingIsNotQueuedAgain) {
  record("a.json", "live");
  // `entered` tells the test that processing has begun, and `release` keeps it going until the
  // test has looked. A promise can be set just once, so a second run of this processor would
  // throw.
  std::promise<void> entered, release;
  auto released = release.get_future().share();
  RelayConfig c = config();
  c.processor = [&](const std::string&, std::stop_token) {
    entered.set_value();
    released.wait();
    return ProcessOutcome::Sent;
  };
  Relay relay(std::move(c));
  relay.sweep();
  std::thread sender([&] { relay.send_next(0, true); });
  entered.get_future().wait();
  // The name has left its lane while its file is still in the folder, so being in flight is all
  // that keeps this sweep from queuing it twice.
  relay.sweep();
  EXPECT_TRUE(relay.lane_names(0).empty());
  EXPECT_TRUE(relay.in_flight("a.json"));
  // Has to come before the join, as the sender thread is waiting for it inside the processor.
  release.set_value();
  sender.join();
  EXPECT_FALSE(relay.in_flight("a.json"));
}

TEST_F(RelayEngineTest, ThreadsSendNewFilesAndEndAtOnceOnStop) {
  RelayConfig c = config();
  // The fixture's clock stands still unless a test moves it, so the threaded tests do without it.
  c.clock = nullptr;
  c.sweep_interval = 60s;  // only the folder watch can find the file in time
  std::atomic<int> calls{0};
  // Removes the file before counting, so by the time the test sees the call there is nothing left
  // for another sweep to send, and the count stays at one.
  c.processor = [&](const std::string& path, std::stop_token) {
    (void)remove_file(path);
    ++calls;
    return ProcessOutcome::Sent;
  };
  RelayHandle handle = start_relay(std::move(c));
  // Written after the relay has started, so the file is new to a running relay.
  record("n.json", "live");
  EXPECT_TRUE(test::wait_until([&] { return calls > 0; }, 30s, 5ms));
  EXPECT_EQ(calls, 1);

  const auto before = std::chrono::steady_clock::now();
  handle.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);  // not the minute of the sweep
  EXPECT_TRUE(handle.relay()->stop_requested());
}

TEST_F(RelayEngineTest, AFolderThatCannotBeWatchedIsSweptEverySecond) {
  RelayConfig c = config();
  c.clock = nullptr;
  c.folder = dir.write("plain-file", "");  // cannot be made a folder, cannot be watched
  RelayHandle handle = start_relay(std::move(c));
  EXPECT_TRUE(test::wait_until([&] { return !log_lines().empty(); }, 30s, 5ms));
  // Stopping before the log is compared keeps a thread from adding to it in between; the exact
  // match also shows that the notice is given once.
  handle.stop();
  EXPECT_EQ(log_lines(),
            std::vector<std::string>{"relay: could not watch the folder; sweeping every second instead"});
}

// The argument is the number of earlier holds: 0 gives 2 s, 3 gives 30 s, and 4, 5 and 6 give 60
// s.
TEST(RelayRetryTest, DelaysByEarlierHolds) {
  const std::int64_t expected[] = {2'000, 5'000, 15'000, 30'000, 60'000, 60'000, 60'000};
  for (std::uint32_t i = 0; i < 7; ++i) EXPECT_EQ(relay_retry_delay(i).count(), expected[i]);
}

}  // namespace
}  // namespace vl
