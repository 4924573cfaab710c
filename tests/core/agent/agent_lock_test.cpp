// test-label: server
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <variant>
#include <vector>

#include "core/agent/agent_lock.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

using test::TempDir;

// A child process that lives until the test kills it: a fork of this test program (so it
// runs "our" program) or /bin/sleep (a foreign one).
class ChildProcess {
 public:
  // The child never leaves this constructor: it either becomes sleep or pauses for good, so the
  // rest of the test runs only in the parent.
  explicit ChildProcess(bool foreign) {
    pid_ = ::fork();
    if (pid_ == 0) {
      // execl returns only when it fails; the child then falls into the pause loop, still running
      // this test program.
      if (foreign) ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
      for (;;) ::pause();
    }
    // Until the exec has happened, the child's /proc exe link still names this test program, and a
    // foreign holder could be taken for one of ours.
    if (foreign) wait_for_exec();
  }
  // SIGKILL ends the child whatever it is doing, and waitpid then reaps it so that no zombie keeps
  // the pid in use.
  ~ChildProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  // Polls up to 200 times with 5 ms between tries, about a second in all, then returns without
  // reporting a failure.
  void wait_for_exec() {
    for (int i = 0; i < 200; ++i) {
      char target[256] = {};
      std::string link = "/proc/" + std::to_string(pid_) + "/exe";
      // readlink adds no terminating null, so the view below takes its length from n.
      ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
      if (n > 0 && std::string_view(target, n).ends_with("sleep")) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  pid_t pid_ = -1;
};

// The child is reaped before its pid is returned, so not even a zombie still answers to that
// number. _exit skips the exit handlers and stdio buffers the fork copied from the test program.
pid_t dead_pid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// The kind is pasted in without escaping, so it must need none.
std::string lock_json(long long pid, const char* kind) {
  return R"({"pid":)" + std::to_string(pid) + R"(,"kind":")" + kind + R"(","at":"2024-01-01T00:00:00.000Z","relay":true})";
}

// A bad pid or kind rejects the whole record, while a bad optional field only falls back to its
// default. The pid has to fit 32 unsigned bits: 4294967295 is read, 4294967296 is not. Port 65536
// or a missing token drops the whole proxy, a relay of 1 reads as false, and an object in "at" is
// kept as its JSON text.
TEST(AgentLockRead, FieldsAreReadLeniently) {
  TempDir dir;
  struct Case {
    const char* text;
    std::optional<AgentLock> expected;
  } cases[] = {
      {R"({"pid":12,"kind":"cli","at":"t","proxy":{"port":8080,"token":"s3cret"},"relay":true})",
       AgentLock{"cli", "t", AgentLockProxy{8080, "s3cret"}, 12, true}},
      {R"({"pid":4294967295,"kind":"desktop"})", AgentLock{"desktop", "", std::nullopt, 4294967295u, false}},
      {R"({"pid":7,"kind":"desktop","at":null,"relay":1})", AgentLock{"desktop", "", std::nullopt, 7, false}},
      {R"({"pid":7,"kind":"desktop","at":{"a":[1,2]}})", AgentLock{"desktop", R"({"a":[1,2]})", std::nullopt, 7, false}},
      {R"({"pid":7,"kind":"cli","proxy":{"port":65536,"token":"x"}})", AgentLock{"cli", "", std::nullopt, 7, false}},
      {R"({"pid":7,"kind":"cli","proxy":{"port":1}})", AgentLock{"cli", "", std::nullopt, 7, false}},
      {R"({"pid":-1,"kind":"cli"})", std::nullopt},
      {R"({"pid":1.5,"kind":"cli"})", std::nullopt},
      {R"({"pid":4294967296,"kind":"cli"})", std::nullopt},
      {R"({"pid":"12","kind":"cli"})", std::nullopt},
      {R"({"pid":12,"kind":"other"})", std::nullopt},
      {R"({"pid":12})", std::nullopt},
      {R"([12,"cli"])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string path = dir.write("agent.lock", c.text);
    EXPECT_EQ(read_agent_lock(path), c.expected) << c.text;
  }
  EXPECT_EQ(read_agent_lock(dir.at("missing.lock")), std::nullopt);
}

TEST(AgentLockTake, WritesCompactRecordAndReleaseDeletesIt) {
  TempDir dir;
  const std::string home = dir.at("data");  // made by the take
  // The time is passed in as milliseconds since the epoch, so the record is predictable:
  // 1'700'000'000'123 becomes 2023-11-14T22:13:20.123Z.
  auto taken = take_agent_lock(home, 1'700'000'000'123);
  ASSERT_TRUE(std::holds_alternative<AgentLockHold>(taken));
  auto& hold = std::get<AgentLockHold>(taken);
  EXPECT_TRUE(hold.holds_file());

  const std::string path = agent_lock_path(home);
  // Comparing the raw text, not the parsed record, also pins the field order and the absence of
  // spaces.
  EXPECT_EQ(try_read_file(path).value_or(""),
            R"({"pid":)" + std::to_string(::getpid()) + R"(,"kind":"desktop","at":"2023-11-14T22:13:20.123Z","relay":true})");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type but keeps the set-id and sticky bits, so the mode must be exactly
  // owner read and write.
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  hold.release();
  EXPECT_FALSE(path_exists(path));
}

// A record naming our own pid with no hold behind it counts as stale, because an earlier start may
// have had the same number. The foreign child stays alive through the loop, so its cases show that
// a live pid alone does not protect a lock.
TEST(AgentLockTake, StaleLocksAreTakenOver) {
  ChildProcess foreign(true);
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"own pid left by an earlier start", lock_json(::getpid(), "desktop")},
      {"dead holder", lock_json(dead_pid(), "cli")},
      {"pid reused by another program", lock_json(foreign.pid(), "desktop")},
      {"invalid kind", lock_json(foreign.pid(), "daemon")},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("agent.lock", c.text);
    auto taken = take_agent_lock(dir.path(), 0);
    ASSERT_TRUE(std::holds_alternative<AgentLockHold>(taken)) << c.name;
    auto lock = read_agent_lock(agent_lock_path(dir.path()));
    ASSERT_TRUE(lock) << c.name;
    EXPECT_EQ(lock->pid, static_cast<std::uint32_t>(::getpid())) << c.name;
    EXPECT_EQ(lock->kind, "desktop") << c.name;
  }
}

// The child is a fork, so it runs the same executable as the process that asks for the lock; that
// is what sets it apart from the sleep child in the stale cases.
TEST(AgentLockTake, LiveHolderRunningOurProgramIsRespected) {
  ChildProcess ours(false);
  TempDir dir;
  std::string text = lock_json(ours.pid(), "cli");
  dir.write("agent.lock", text);
  auto taken = take_agent_lock(dir.path(), 0);
  ASSERT_TRUE(std::holds_alternative<AgentLockBusy>(taken));
  auto holder = std::get<AgentLockBusy>(taken).holder;
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, static_cast<std::uint32_t>(ours.pid()));
  EXPECT_EQ(holder->kind, "cli");
  EXPECT_EQ(try_read_file(agent_lock_path(dir.path())).value_or(""), text);  // left alone
}

TEST(AgentLockTake, OnlyOneOfConcurrentStartersWins) {
  for (int round = 0; round < 20; ++round) {
    TempDir dir;
    std::atomic<int> go{0};
    // Every slot starts as a default AgentLockHold. Each thread writes only its own slot and the
    // joins come before the reading, so no mutex is needed.
    std::vector<std::variant<AgentLockHold, AgentLockBusy>> results(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
      threads.emplace_back([&, i] {
        // Each starter counts itself in and spins until all six have arrived, so the takes overlap
        // as closely as possible.
        go.fetch_add(1);
        while (go.load() < static_cast<int>(results.size())) std::this_thread::yield();
        results[i] = take_agent_lock(dir.path(), 0);
      });
    for (auto& t : threads) t.join();
    // A hold without a file is not a win, hence the holds_file() check. The holds stay in results
    // while they are counted, so no early release lets a second starter in.
    int winners = 0;
    for (auto& r : results)
      if (auto* hold = std::get_if<AgentLockHold>(&r); hold && hold->holds_file()) ++winners;
    ASSERT_EQ(winners, 1) << "round " << round;
  }
}

TEST(AgentLockTake, ReleasedLockCanBeTakenAgainAndForeignRewriteIsKept) {
  TempDir dir;
  {
    auto first = take_agent_lock(dir.path(), 0);
    ASSERT_TRUE(std::holds_alternative<AgentLockHold>(first));
    // The record carries our own pid, yet the second take is refused: a live hold in this process
    // blocks it, unlike a leftover record with the same pid.
    EXPECT_TRUE(std::holds_alternative<AgentLockBusy>(take_agent_lock(dir.path(), 0)));
  }
  // Nothing released the first hold explicitly; leaving the scope was enough to free the lock.
  auto second = take_agent_lock(dir.path(), 0);
  ASSERT_TRUE(std::holds_alternative<AgentLockHold>(second));
  // Someone else's record at the path is not deleted by our release.
  ASSERT_TRUE(write_file_atomic(agent_lock_path(dir.path()), lock_json(1, "cli")));
  std::get<AgentLockHold>(second).release();
  EXPECT_TRUE(path_exists(agent_lock_path(dir.path())));
}

// Failing to write the record is not reported as busy: the caller still gets a hold and can tell
// the difference only through holds_file().
TEST(AgentLockTake, UnwritablePlaceGivesHoldWithoutFile) {
  TempDir dir;
  ASSERT_TRUE(ensure_dir(dir.at("agent.lock")));  // a folder where the file belongs
  auto taken = take_agent_lock(dir.path(), 0);
  ASSERT_TRUE(std::holds_alternative<AgentLockHold>(taken));
  EXPECT_FALSE(std::get<AgentLockHold>(taken).holds_file());
}

}  // namespace
}  // namespace vl
