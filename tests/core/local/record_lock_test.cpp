// test-label: store
#include "core/local/record_lock.h"

#include <gtest/gtest.h>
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

}  // namespace
}  // namespace vl
