// test-label: foundation
#include "core/shared/js.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace vl {
namespace {

using Json = nlohmann::ordered_json;

TEST(FormatIsoMs, WritesUtcWithMillisecondsAcrossTheRange) {
  struct Row {
    std::int64_t ms;
    const char* text;
  };
  const Row rows[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {1'709'210'096'789, "2024-02-29T12:34:56.789Z"},
      {951'782'400'000, "2000-02-29T00:00:00.000Z"},
      {-2'203'891'200'000, "1900-03-01T00:00:00.000Z"},
      {-62'135'596'800'000, "0001-01-01T00:00:00.000Z"},
      {253'402'300'800'000, "10000-01-01T00:00:00.000Z"},
      {-62'167'219'200'001, "-001-12-31T23:59:59.999Z"},
      {-62'198'755'200'000, "-001-01-01T00:00:00.000Z"},
  };
  for (const Row& row : rows) EXPECT_EQ(format_iso_ms(row.ms), row.text) << row.ms;
}

TEST(FormatIsoMs, HandlesTheEndsOfTheSignedRange) {
  const std::string low = format_iso_ms(std::numeric_limits<std::int64_t>::min());
  const std::string high = format_iso_ms(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(low.front(), '-');
  EXPECT_EQ(low.substr(low.size() - 5), ".192Z");   // min = ...775808 ms
  EXPECT_EQ(high.substr(high.size() - 5), ".807Z");  // max = ...775807 ms
}

TEST(NowMs, ReadsTheWallClock) {
  const std::uint64_t before = now_ms();
  const std::string iso = now_iso();
  const std::uint64_t after = now_ms();
  EXPECT_GT(before, 1'700'000'000'000u);  // after November 2023
  const std::optional<std::int64_t> read = parse_js_date(iso);
  ASSERT_TRUE(read.has_value()) << iso;
  EXPECT_GE(*read, static_cast<std::int64_t>(before));
  EXPECT_LE(*read, static_cast<std::int64_t>(after));
}

TEST(ParseJsDate, AcceptsTheIsoForms) {
  struct Row {
    const char* text;
    std::int64_t ms;
  };
  const Row rows[] = {
      // A date alone is midnight UTC; missing month and day count as 1.
      {"2024", 1'704'067'200'000},
      {"2024-03", 1'709'251'200'000},
      {"2024-01-15", 1'705'276'800'000},
      {"+002024-01-15", 1'705'276'800'000},
      {"1970-01-01", 0},
      // Days run on past the month's end instead of being refused.
      {"2024-02-29", 1'709'164'800'000},
      {"2024-02-31", 1'709'337'600'000},
      {"2023-02-29", 1'677'628'800'000},
      {"-000001-01-01T00:00Z", -62'198'755'200'000},
      // Zones: Z in either case, offsets with and without a colon, subtracted when ahead.
      {"2024-01-15T10:30Z", 1'705'314'600'000},
      {"2024-01-15T10:30:00+09:00", 1'705'282'200'000},
      {"2024-01-15T10:30+0530", 1'705'294'800'000},
      {"2024-01-15T10:30-05:00", 1'705'332'600'000},
      {"2024-01-15T10:30+00:00", 1'705'314'600'000},
      {"2024-01-15t10:30:00.5z", 1'705'314'600'500},
      // Only three fraction digits count, cut rather than rounded.
      {"2024-01-15T10:30:00.1239Z", 1'705'314'600'123},
      {"2024-01-15T10:30:00.9999999Z", 1'705'314'600'999},
      {"2024-01-15T10:30:00.05Z", 1'705'314'600'050},
      // 24:00 is the midnight that ends the day.
      {"2024-01-15T24:00Z", 1'705'363'200'000},
      {"2024-01-15T24:00:00.000Z", 1'705'363'200'000},
      {"2024-02-29T23:59:59.999+23:59", 1'709'164'800'000 + 86'399'999 - 1'439 * 60'000},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(parse_js_date(row.text), std::optional<std::int64_t>(row.ms)) << row.text;
  }
}

TEST(ParseJsDate, RefusesEverythingElse) {
  const char* rows[] = {
      "",
      "202",
      "20240115",                // digits straight after the year
      "2024-1-15",               // one-digit month
      "2024-01-",                // dash without a day
      "2024-01-5",
      "2024-13-01",
      "2024-00-10",
      "2024-01-32",
      "2024-01-00",
      "+2024-01-15",             // a sign needs six digits
      "-000000-01-01",
      "10000-01-01T00:00:00.000Z",
      "2024-01-15Z",             // a zone needs a time
      "2024-01-15T10:30",        // a time needs a zone, never local time
      "2024-01-15T10:30:00.000",
      "2024-01-15 10:30Z",       // a blank for "T"
      "2024-01-15T",
      "2024-01-15T10Z",
      "2024-01-15T1:30Z",
      "2024-01-15T10:30+05",     // zone without minutes
      "2024-01-15T10:30+05:",
      "2024-01-15T10:30+5:00",
      "2024-01-15T10:30+24:00",
      "2024-01-15T10:30+05:60",
      "2024-01-15T10:30:00.Z",   // a point without digits
      "2024-01-15T10:30.5Z",     // a fraction needs seconds
      "2024-01-15T10:30:Z",
      "2024-01-15T23:59:60Z",    // no leap second
      "2024-01-15T25:00Z",
      "2024-01-15T10:60Z",
      "2024-01-15T24:01Z",
      "2024-01-15T24:00:01Z",
      "2024-01-15T24:00:00.001Z",
      "2024-01-15T10:30Z ",      // the zone must end the text
      " 2024-01-15",
      "2024-01-15T10:30ZZ",
      "2024-01-15T10:30:00.5Zjunk",
      "\xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa4",  // Arabic-Indic digits are not digits here
  };
  for (const char* text : rows) EXPECT_EQ(parse_js_date(text), std::nullopt) << text;
}

TEST(ParseJsDate, ReadsBackWhatTheFormatterWritesForFourDigitYears) {
  const std::int64_t first = -62'167'219'200'000;  // 0000-01-01
  const std::int64_t last = 253'402'300'799'999;   // 9999-12-31T23:59:59.999
  // A prime step lands on every kind of day, hour and millisecond.
  const std::int64_t step = std::int64_t{1'000'000'007} * 3;
  for (std::int64_t ms = first; ms <= last; ms += step) {
    const std::string text = format_iso_ms(ms);
    ASSERT_EQ(parse_js_date(text), std::optional<std::int64_t>(ms)) << text;
  }
  EXPECT_EQ(parse_js_date(format_iso_ms(first)), std::optional<std::int64_t>(first));
  EXPECT_EQ(parse_js_date(format_iso_ms(last)), std::optional<std::int64_t>(last));
  EXPECT_EQ(parse_js_date(format_iso_ms(last + 1)), std::nullopt);
}

TEST(JsString, ConvertsLikeJavaScript) {
  struct Row {
    Json value;
    const char* text;
  };
  const Row rows[] = {
      {nullptr, ""},
      {true, "true"},
      {false, "false"},
      {Json::parse("1"), "1"},
      {Json::parse("-5"), "-5"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {"héllo, 세계", "héllo, 세계"},
      {"", ""},
      {Json::parse(R"({"a":1})"), "[object Object]"},
      {Json::array(), ""},
      {Json::parse(R"([1,"a",null,true])"), "1,a,,true"},
      {Json::parse("[[1,2],3]"), "1,2,3"},
      {Json::parse("[[],3]"), ",3"},
      {Json::parse("[[[]]]"), ""},
      {Json::parse(R"([{"a":1},[null],"x"])"), "[object Object],,x"},
      {Json::parse(R"(["ls","-la"])"), "ls,-la"},
  };
  for (const Row& row : rows) EXPECT_EQ(js_string(row.value), row.text) << row.value.dump();
}

TEST(JsString, WritesDoublesInShortestForm) {
  struct Row {
    double value;
    const char* text;
  };
  const Row rows[] = {
      {1.0, "1.0"},
      {100.0, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {123.456, "123.456"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.00001, "0.00001"},       // exponent -5: still plain
      {0.000001, "1e-6"},         // exponent -6: exponential
      {0.0000015, "1.5e-6"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {1.5e15, "1500000000000000.0"},
      {1e16, "1e+16"},
      {-1.25e20, "-1.25e+20"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
  };
  for (const Row& row : rows) EXPECT_EQ(js_string(Json(row.value)), row.text) << row.text;
  EXPECT_EQ(js_string(Json::parse("[1.0,2]")), "1.0,2");
}

TEST(JsString, FlattensDeeplyNestedArraysWithoutRecursion) {
  const int depth = 200'000;
  const std::string text = std::string(depth, '[') + "7" + std::string(depth, ']');
  const Json value = Json::parse(text, nullptr, false);
  ASSERT_FALSE(value.is_discarded());
  EXPECT_EQ(js_string(value), "7");
}

}  // namespace
}  // namespace vl
