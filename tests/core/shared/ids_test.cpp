// test-label: foundation
#include "core/shared/ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vl {
namespace {

// Checks the making of ULIDs, 26-character ids with ten characters of time followed by sixteen
// random ones, each holding five bits. The first tests fix the time and random bytes to pin the
// exact text and its sort order. The generator tests drive a fake clock: a time later than the
// last id's gives a fresh id, and otherwise the last id is counted up by one, so ids keep rising.
// The final test draws from the shared new_ulid on several threads.
bool all_in_alphabet(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return kUlidAlphabet.find(c) != std::string_view::npos; });
}

// As the low five bits of a byte pick its character, 0 gives the lowest random part, all "0", and
// 31 or 0xFF the highest, all "Z".
UlidRandom filled(std::uint8_t byte) {
  UlidRandom r;
  r.fill(byte);
  return r;
}

// A generator whose clock the test sets and whose random bytes are fixed.
struct FakeSource {
  std::int64_t now = 0;
  UlidRandom random = filled(0);
  // Both callbacks read the members at each call, so a test can change now and random between ids.
  // They hold this, so a FakeSource must not be copied or moved: the new generator would still
  // read the old object.
  UlidGenerator generator{[this] { return now; }, [this](std::int64_t) { return random; }};
};

TEST(UlidForTime, WritesTheTimeInTheFirstTenCharacters) {
  struct Row {
    std::int64_t ms;
    const char* time;
  };
  // The time is written in base 32, padded with zeros: 31 is the last digit "Z" and 32 carries to
  // "10". Times below zero are written as zero.
  const Row rows[] = {
      {0, "0000000000"},
      {-5, "0000000000"},
      {1, "0000000001"},
      {31, "000000000Z"},
      {32, "0000000010"},
      {1'705'314'600'000, "01HM6AQH20"},
      {(std::int64_t{1} << 48) - 1, "7ZZZZZZZZZ"},
      {(std::int64_t{1} << 50) - 1, "ZZZZZZZZZZ"},
      {std::int64_t{1} << 50, "0000000000"},  // bits above 49 are not written
  };
  for (const Row& row : rows) {
    const std::string id = ulid_for_time(row.ms);
    EXPECT_EQ(id.size(), kUlidLength);
    EXPECT_EQ(id.substr(0, 10), row.time) << row.ms;
    EXPECT_TRUE(all_in_alphabet(id)) << id;
  }
}

TEST(UlidForTime, UsesTheLowFiveBitsOfEachRandomByte) {
  UlidRandom r{};
  // Byte 2 is 2 * 17 + 3 = 37, whose low five bits are 5, giving "5". The two bytes set below give
  // "Z" (0xFF) and "0" (0x20), so the upper three bits have no effect.
  for (std::size_t k = 0; k < r.size(); ++k) r[k] = static_cast<std::uint8_t>(k * 17 + 3);
  r[0] = 0xFF;
  r[1] = 0x20;
  EXPECT_EQ(ulid_from_parts(1'705'314'600'000, r), "01HM6AQH20Z05P7R9TBWDYF0H2");
  // 16 fresh random characters each time, from the whole alphabet.
  std::set<std::string> randoms;
  std::set<char> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = ulid_for_time(1'000);
    ASSERT_EQ(id.size(), kUlidLength);
    ASSERT_TRUE(all_in_alphabet(id)) << id;
    randoms.insert(id.substr(10));
    seen.insert(id.begin() + 10, id.end());
  }
  EXPECT_EQ(randoms.size(), 200u);
  // 200 ids give 3,200 random characters, so missing one of the 32 by chance is practically
  // impossible.
  EXPECT_EQ(seen.size(), 32u);
}

TEST(UlidForTime, SortsByTime) {
  // Neighbours sit on both sides of a carry, such as 31 and 32, where the text goes from "0Z" to
  // "10".
  const std::int64_t times[] = {0, 1, 31, 32, 1'023, 1'024, 1'705'314'600'000, 1'705'314'600'001,
                                (std::int64_t{1} << 45) - 1, std::int64_t{1} << 45,
                                (std::int64_t{1} << 48) - 1};
  for (std::size_t i = 1; i < std::size(times); ++i) {
    // Whatever the random characters, the later time sorts after.
    EXPECT_LT(ulid_from_parts(times[i - 1], filled(0xFF)), ulid_from_parts(times[i], filled(0)))
        << times[i];
  }
}

TEST(UlidGenerator, AdvancesTheLastUlidWithinOneMillisecond) {
  FakeSource src;
  src.now = 1'705'314'600'000;
  src.random = filled(0);
  src.random[15] = 30;  // ends in "Y"
  const std::string first = src.generator.next();
  EXPECT_EQ(first, "01HM6AQH20000000000000000Y");
  // The random source would still end in "Y", so the "Z" shows that the last id was advanced and
  // not drawn anew.
  EXPECT_EQ(src.generator.next(), "01HM6AQH20000000000000000Z");
  EXPECT_EQ(src.generator.next(), "01HM6AQH200000000000000010");  // "Z" carries left
  EXPECT_EQ(src.generator.next(), "01HM6AQH200000000000000011");
}

TEST(UlidGenerator, KeepsAdvancingAfterTheClockSteppedBack) {
  FakeSource src;
  src.now = 5'000;
  src.random = filled(7);
  const std::string first = src.generator.next();
  src.now = 1'000;  // set back
  const std::string second = src.generator.next();
  // A clock equal to the stored time is not past it, so the generator goes on counting.
  src.now = 5'000;  // caught up, not yet past
  const std::string third = src.generator.next();
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_EQ(second.substr(0, 10), first.substr(0, 10));
  EXPECT_EQ(third.substr(0, 10), first.substr(0, 10));

  src.now = 5'001;  // past the stored time: fresh from the clock
  src.random = filled(0);
  const std::string fresh = src.generator.next();
  EXPECT_EQ(fresh, ulid_from_parts(5'001, filled(0)));
  EXPECT_LT(third, fresh);
}

TEST(UlidGenerator, CarriesIntoTheTimeWhenTheRandomPartIsFull) {
  FakeSource src;
  src.now = 1'705'314'600'000;
  src.random = filled(31);
  const std::string full = src.generator.next();
  EXPECT_EQ(full, "01HM6AQH20ZZZZZZZZZZZZZZZZ");
  const std::string wrapped = src.generator.next();
  // Adding one to sixteen "Z" turns them all to "0" and carries into the time, "20" to "21", so
  // the id now runs one millisecond ahead of the clock.
  EXPECT_EQ(wrapped, "01HM6AQH210000000000000000");
  EXPECT_LT(full, wrapped);
  // The next millisecond is now the one the last ULID holds, so it still advances.
  src.now += 1;
  src.random = filled(0);
  EXPECT_EQ(src.generator.next(), "01HM6AQH210000000000000001");
  src.now += 1;
  EXPECT_EQ(src.generator.next(), ulid_from_parts(src.now, filled(0)));
}

TEST(UlidGenerator, TreatsTimesBeforeTheEpochAsZero) {
  FakeSource src;
  src.now = -5;
  src.random = filled(31);
  const std::string first = src.generator.next();
  src.now = -3;
  src.random = filled(0);
  // Both times count as 0, so this is the same millisecond. A fresh id from zero bytes would sort
  // below the first; advancing carries into the time instead.
  const std::string second = src.generator.next();
  EXPECT_EQ(first.substr(0, 10), "0000000000");
  EXPECT_LT(first, second);
}

TEST(NewUlid, IsStrictlyIncreasingAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kEach = 5'000;
  std::vector<std::vector<std::string>> made(kThreads);
  {
    // The threads are joined when this block ends, before made is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&made, t] {
        made[t].reserve(kEach);
        for (int i = 0; i < kEach; ++i) made[t].push_back(new_ulid());
      });
    }
  }
  std::set<std::string> all;
  for (const auto& list : made) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      ASSERT_EQ(list[i].size(), kUlidLength);
      ASSERT_TRUE(all_in_alphabet(list[i])) << list[i];
      if (i > 0) {
        // Order is promised within each thread's list; the set's size below shows that no id was
        // given out twice across threads.
        ASSERT_LT(list[i - 1], list[i]);
      }
      all.insert(list[i]);
    }
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  // The set is sorted, so its last element is the highest id from any thread, and the next one
  // must still exceed it.
  EXPECT_LT(*all.rbegin(), new_ulid());
}

}  // namespace
}  // namespace vl
