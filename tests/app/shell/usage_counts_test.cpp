// test-label: app
// test-links: vl-app
// usage.json: what each event counts, how damaged counters and files are taken, which days
// are kept, and the summary line the status menu copies.
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <ctime>

namespace vl::app {
namespace {

// The parse result is dereferenced unchecked, so `text` must be valid JSON.
Json parsed(const std::string& text) { return *parse_json(text, DuplicateKeys::LastWins); }

// Noon of a local calendar day, in wall-clock milliseconds.
std::int64_t local_noon(int year, int month, int day) {
  // mktime counts years from 1900 and months from 0, so 2031, 3, 31 becomes tm_year 131 and tm_mon
  // 2.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  // A negative flag lets mktime work out whether summer time holds on that date. With a fixed 0, a
  // summer date could land an hour off noon.
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
}

// Every event and every read uses `now_` as the time, and the helpers read usage.json again on
// each call. The expectations therefore see what reached the disk.
class UsageCountsTest : public ::testing::Test {
 protected:
  Json log() { return read_usage_since(dir_.path() + "/usage.json", now_); }
  Json today() { return log()["days"][local_day_key(now_)]; }
  // A failed ASSERT leaves only this helper. The calling test runs on, and its later expectations
  // then miss the count.
  void count(const UsageEvent& event) { ASSERT_TRUE(record_usage_event(dir_.path(), event, now_)); }

  test::TempDir dir_;
  std::int64_t now_ = local_noon(2031, 3, 31);
};

TEST_F(UsageCountsTest, FirstEventMakesTheDayAndEachKindCountsItsMembers) {
  count(UsageEvent::shown(3));
  EXPECT_EQ(today().dump(), R"({"shown":1,"moves":0,"reach":{},"links":0,"projects":3})");
  EXPECT_EQ(log()["since"], format_iso_ms(now_));

  count(UsageEvent::shown(2));  // "projects" keeps the largest
  count(UsageEvent::move("exact"));
  count(UsageEvent::move("exact"));
  count(UsageEvent::link());
  count(UsageEvent::feature("banner.update.later"));
  // Tools keep the largest number seen per name, not a sum: claude gets 2 and then 1 and stays at
  // 2, and codex stays at 1 though the second snapshot lacks it.
  count(UsageEvent::snapshot({{"claude", 2}, {"codex", 1}}, {}));
  count(UsageEvent::snapshot({{"claude", 1}}, {{"terminal", 3}}));
  EXPECT_EQ(today().dump(),
            R"({"shown":2,"moves":2,"reach":{"exact":2},"links":1,"projects":3,)"
            R"("f":{"banner.update.later":1},"tools":{"claude":2,"codex":1},"surfaces":{"terminal":3}})");
  // The first switch ever is stamped once.
  EXPECT_EQ(log()["firstMoveAt"], format_iso_ms(now_));
  // The clock moves on a minute so that a second stamp would show: "firstMoveAt" must still be the
  // earlier time.
  now_ += 60'000;
  count(UsageEvent::move("fail"));
  EXPECT_EQ(log()["firstMoveAt"], format_iso_ms(now_ - 60'000));

  // The file is compact JSON, 0600, beside no temporary file.
  const std::string text = *try_read_file(dir_.path() + "/usage.json");
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(file_status(dir_.path() + "/usage.json")->mode, 0600u);
}

TEST_F(UsageCountsTest, DamagedCountersRestartAndDamagedFilesStartOver) {
  const std::string key = local_day_key(now_);
  // All the damage sits in today's own entry, so each event below has to get past a bad value: -4
  // and 2.5 restart from zero and become 1, the text in "reach" gives way to an object, and
  // "projects" takes the new 2.
  dir_.write("usage.json", R"({"v":1,"since":"s","days":{")" + key +
                               R"(":{"shown":-4,"moves":2.5,"reach":"text","links":"x","projects":"x","f":[]}},)"
                               R"("extra":{"kept":true}})");
  count(UsageEvent::shown(2));
  count(UsageEvent::move("fail"));
  count(UsageEvent::link());
  count(UsageEvent::feature("card.open"));
  EXPECT_EQ(today().dump(),
            R"({"shown":1,"moves":1,"reach":{"fail":1},"links":1,"projects":2,"f":{"card.open":1}})");
  EXPECT_EQ(log()["extra"], parsed(R"({"kept":true})"));  // unknown members survive
  EXPECT_EQ(log()["since"], "s");

  // A wrong "v" or a "days" that is not an object: a fresh log holding only today.
  for (const char* bad : {R"({"v":2,"since":"s","days":{}})", R"({"v":1.0,"since":"s","days":{}})",
                          R"({"v":1,"since":"s","days":[]})", "not json"}) {
    // Each round overwrites the file that the round before repaired. Of the bad texts, 1.0 equals
    // 1 as a number and is still refused as a version.
    dir_.write("usage.json", bad);
    count(UsageEvent::link());
    EXPECT_EQ(log()["since"], format_iso_ms(now_)) << bad;
    EXPECT_EQ(log()["days"].size(), 1u) << bad;
  }
}

TEST_F(UsageCountsTest, DaysBeforeTheNinetyDayCutoffAreDropped) {
  // The clock stands at 2031-03-31, and 90 days back (31 in March, 28 in February, 31 in January)
  // is 2030-12-31, which is itself kept. "1999" sorts before that key and goes, while "zzz" sorts
  // after it and stays, ahead of today's new entry.
  dir_.write("usage.json", R"({"v":1,"since":"s","days":{"1999":{},"2030-12-30":{},"2030-12-31":{},"zzz":{}}})");
  count(UsageEvent::link());
  const Json days = log()["days"];
  std::vector<std::string> keys;
  for (const auto& [k, v] : days.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"2030-12-31", "zzz", "2031-03-31"}));
}

TEST(UsageReport, SummaryLine) {
  struct Case {
    Lang lang;
    std::uint64_t moves;
    const char* reach;
    const char* line;
  };
  // Known outcomes come first in a fixed order under their display names, and unknown ones follow
  // under their own, case kept. With no moves the bracket is left out even if "reach" has counts;
  // with moves and an empty "reach" it stays, empty. A count that is text reads as 0.
  const Case cases[] = {
      {Lang::En, 0, R"({"fail":1})",
       "board opened 3 · switches 0 · shortcuts 2 · most projects with AI running at once 1"},
      {Lang::De, 5, R"({"fail":1,"exact":3,"zzz":1,"Exact":2})",
       "board opened 3 · switches 5 (exact 3 · failed 1 · zzz 1 · Exact 2) · shortcuts 2 · most projects with AI "
       "running at once 1"},
      {Lang::En, 5, "{}", "board opened 3 · switches 5 () · shortcuts 2 · most projects with AI running at once 1"},
      {Lang::Ko, 2, R"({"app":1,"unverified":"x"})",
       "상황판 3 · 이동 2 (앱까지 1 · 확인 못 함 0) · 바로가기 2 · AI 가 함께 돈 프로젝트 최대 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_usage_report(c.lang, 3, c.moves, parsed(c.reach), 2, 1), c.line);
}

}  // namespace
}  // namespace vl::app
