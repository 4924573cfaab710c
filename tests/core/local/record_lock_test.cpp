// test-label: store
#include "core/local/record_lock.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/shared/fs.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

TEST(RecordLock, SpellingsOfOnePathShareAKey) {
  EXPECT_EQ(record_lock_key("/d/local/./repos//a.json"), "/d/local/repos/a.json");
  EXPECT_EQ(record_lock_key("/d/x/../local/repos/a.json"), "/d/local/repos/a.json");
  EXPECT_EQ(record_lock_key("/d/local/"), "/d/local");
  EXPECT_EQ(record_lock_key("local/a.json"), record_lock_key("./local/a.json"));
  EXPECT_EQ(record_lock_key("local/a.json").front(), '/');
  // Spellings that end in "." or "..", or hide an empty element behind trailing slashes.
  EXPECT_EQ(record_lock_key("/d/local/repos/."), "/d/local/repos");
  EXPECT_EQ(record_lock_key("/d/local/repos/.."), "/d/local");
  EXPECT_EQ(record_lock_key("/d//local//"), "/d/local");
  EXPECT_EQ(record_lock_key("/d/local/a.json//"), "/d/local/a.json");
  EXPECT_EQ(record_lock_key("/d/.hidden/..a/a..json"), "/d/.hidden/..a/a..json");
  EXPECT_EQ(record_lock_key("/"), "/");
  EXPECT_EQ(record_lock_key("//"), record_lock_key("/"));
}

TEST(RecordLock, SerialisesReadModifyWriteOfOneFile) {
  // Without the lock two threads that each add 1 to a counter file lose increments.
  test::TempDir home;
  const std::string path = home.at("counter");
  ASSERT_TRUE(write_file_atomic(path, "0"));
  constexpr int kRounds = 300;
  auto worker = [&](std::string spelling) {
    for (int i = 0; i < kRounds; ++i) {
      RecordLock lock(spelling);
      const int n = std::stoi(try_read_file(path).value_or("0"));
      ASSERT_TRUE(write_file_atomic(path, std::to_string(n + 1)));
    }
  };
  {
    std::vector<std::jthread> threads;
    threads.emplace_back(worker, path);
    threads.emplace_back(worker, home.path() + "/./counter");
    threads.emplace_back(worker, home.path() + "//counter");
  }
  EXPECT_EQ(try_read_file(path), std::to_string(3 * kRounds));
  EXPECT_EQ(record_lock_entries(), 0u);
}

TEST(RecordLock, SeveralRecordsAtOnceInAnyOrderDoNotDeadlock) {
  const std::vector<std::string> ab = {"/r/a", "/r/b", "/r/a"};  // a duplicate counts once
  const std::vector<std::string> ba = {"/r/b", "/r/a"};
  int inside = 0;
  {
    std::vector<std::jthread> threads;
    for (const auto* set : {&ab, &ba, &ab, &ba})
      threads.emplace_back([set, &inside] {
        for (int i = 0; i < 500; ++i) {
          RecordLock lock(*set);
          ++inside;  // guarded by the lock on /r/a and /r/b
        }
      });
  }
  EXPECT_EQ(inside, 2000);
  EXPECT_EQ(record_lock_entries(), 0u);
}

TEST(RecordLock, MovesAndUnlocksOnce) {
  RecordLock a("/r/moved");
  EXPECT_TRUE(a.holds_any());
  RecordLock b(std::move(a));
  EXPECT_FALSE(a.holds_any());
  EXPECT_EQ(record_lock_entries(), 1u);
  b.unlock();
  b.unlock();
  EXPECT_EQ(record_lock_entries(), 0u);
  // Released: the same thread can take it again.
  RecordLock again("/r/moved");
  a = std::move(again);
  EXPECT_TRUE(a.holds_any());
}

// Whether another open file of the lock file at `path` can be locked right now.
bool lock_file_is_free(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0) << path;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (!free) {
    EXPECT_EQ(errno, EWOULDBLOCK);
  }
  ::close(fd);
  return free;
}

TEST(RecordLock, AcrossProcessesHoldsTheLockFileBesideTheRecord) {
  test::TempDir home;
  const std::string record = home.at("rec.json");
  const std::string file = record_lock_file_path(record);
  EXPECT_EQ(file, record + ".lock");
  {
    RecordLock lock = RecordLock::across_processes(record);
    EXPECT_TRUE(lock.holds_any());
    EXPECT_TRUE(lock.holds_lock_file());
    EXPECT_EQ(file_status(file).value().mode, 0600u);
    EXPECT_FALSE(lock_file_is_free(file));
    RecordLock moved(std::move(lock));
    EXPECT_FALSE(lock.holds_lock_file());
    EXPECT_FALSE(lock_file_is_free(file));
  }
  EXPECT_TRUE(lock_file_is_free(file));
  EXPECT_FALSE(path_exists(record)) << "the lock makes no record";
  // A lock file left with another mode is set right when next taken.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  {
    RecordLock lock = RecordLock::across_processes(record);
    EXPECT_EQ(file_status(file).value().mode, 0600u);
  }

  // Without a folder for the lock file only this process is locked out.
  RecordLock lonely = RecordLock::across_processes(home.at("missing/rec.json"));
  EXPECT_TRUE(lonely.holds_any());
  EXPECT_FALSE(lonely.holds_lock_file());
  EXPECT_FALSE(path_exists(home.at("missing")));
}

// Whether /proc/locks shows process `pid` waiting for a flock.
bool waits_for_flock(pid_t pid) {
  std::istringstream lines(try_read_file("/proc/locks").value_or(""));
  const std::string needle = " " + std::to_string(pid) + " ";
  for (std::string line; std::getline(lines, line);)
    if (line.find("-> FLOCK") != std::string::npos && line.find(needle) != std::string::npos) return true;
  return false;
}

TEST(RecordLock, AWaiterOfADeletedLockFileLocksTheOneNowAtItsName) {
  // The holder deletes the record and its lock file while another process waits on the old
  // file: that process must end up holding a lock file that others can still find.
  test::TempDir home;
  const std::string record = home.at("rec.json");
  const std::string file = record_lock_file_path(record);
  int got[2], done[2];
  ASSERT_EQ(::pipe(got), 0);
  ASSERT_EQ(::pipe(done), 0);
  RecordLock held = RecordLock::across_processes(record);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(got[0]);
    ::close(done[1]);  // so that the parent's end closing ends the wait below
    // The copy of the parent's descriptor would keep the parent's lock alive for as long
    // as this process has it.
    held.unlock();
    RecordLock lock = RecordLock::across_processes(record);
    const char answer = lock.holds_lock_file() ? '1' : '0';
    (void)!::write(got[1], &answer, 1);
    char wait_for_parent;
    (void)!::read(done[0], &wait_for_parent, 1);
    ::_exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!waits_for_flock(child) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(waits_for_flock(child)) << "the child never waited for the lock";
  held.remove_lock_file();
  EXPECT_FALSE(path_exists(file));
  held.unlock();

  char answer = 0;
  ASSERT_EQ(::read(got[0], &answer, 1), 1);
  EXPECT_EQ(answer, '1');
  EXPECT_TRUE(path_exists(file));
  EXPECT_FALSE(lock_file_is_free(file)) << "the child holds a file nobody else can find";
  ASSERT_EQ(::write(done[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  for (int fd : {got[0], got[1], done[0], done[1]}) ::close(fd);
}

}  // namespace
}  // namespace vl
