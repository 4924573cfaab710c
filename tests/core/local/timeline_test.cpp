// test-label: store
#include "core/local/timeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/stale_temp.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kNowMs = 1'700'000'000'000;  // 2023-11-14T22:13:20.000Z

// GoogleTest builds a fresh fixture object for each test, so every TEST_F starts with its own
// folder and may reuse names such as t.jsonl without meeting another test's file.
class TempHome : public ::testing::Test {
 protected:
  std::string path(std::string_view name) const { return dir_.at(name); }
  // Opens in binary mode and truncates, so the bytes land exactly as given, broken UTF-8 included,
  // and a second write replaces the first. It makes no folders: a test that writes below a
  // subfolder has to create it first.
  static void write(const std::string& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // A failed read becomes the text "<missing>", so a comparison with the expected content fails
  // with a readable message instead of dereferencing an empty optional.
  static std::string read(const std::string& file) { return try_read_file(file).value_or("<missing>"); }

  test::TempDir dir_;
  // Members initialise in declaration order, so dir_ has to stay above home_, which copies its
  // path.
  const std::string home_ = dir_.path();
};

// Both times come from done_ms, with the start one second earlier: entry("s1", 0) starts at
// 1969-12-31T23:59:59.000Z. Two calls with the same arguments therefore describe the same turn,
// which the append-once test builds on.
TimelineEntry entry(std::string session, std::int64_t done_ms) {
  TimelineEntry e;
  e.at = format_iso_ms(done_ms - 1000);
  e.done_at = format_iso_ms(done_ms);
  e.session_id = std::move(session);
  e.tool = "codex";
  return e;
}

// Drains the reader and returns ids in file order with duplicates kept, unlike load_timeline,
// which sorts. That lets the append and prune tests check the position and number of lines as well
// as their presence.
std::vector<std::string> session_ids(std::string_view text, std::optional<std::int64_t> since = std::nullopt) {
  std::vector<std::string> ids;
  TimelineReader reader{text, 0, since};
  while (auto e = next_timeline_entry(reader)) ids.push_back(e->session_id);
  return ids;
}

// Builds the JSON by hand instead of calling timeline_entry_line, so the reading tests don't
// depend on the writer. Nothing is escaped, and rest goes in verbatim after fileCount, so it must
// bring its own leading comma. The start time is the plain text "a", which shows that a line is
// readable without a real date there.
std::string line_of(std::string_view session, std::string_view done_at, std::string_view rest = {}) {
  return fmt::format(R"({{"at":"a","doneAt":"{}","sessionId":"{}","tool":"codex","files":[],"fileCount":0{}}})",
                     done_at, session, rest);
}

// ---- reading --------------------------------------------------------------------------------

TEST(TimelineRead, SkipsUnreadableLinesAndKeepsTheOthers) {
  struct Row {
    const char* name;
    std::string line;
    bool read;
  };
  // Two shapes are readable: an object with the required keys, and an array of exactly nine
  // values. A required key that is absent, null or of the wrong type rejects the line, while null
  // is fine for title. Repeating a known key rejects the line even when both values agree;
  // repeating an unknown one does not. A byte order mark and no-break spaces around the JSON are
  // trimmed.
  const std::vector<Row> rows = {
      {"minimal", line_of("ok1", "b"), true},
      {"missing fileCount", R"({"at":"a","doneAt":"b","sessionId":"x1","tool":"codex","files":[]})", false},
      {"files null", R"({"at":"a","doneAt":"b","sessionId":"x2","tool":"codex","files":null,"fileCount":0})", false},
      {"title a number", line_of("x3", "b", R"(,"title":5)"), false},
      {"trailing text", line_of("x4", "b") + " x", false},
      {"negative count", R"({"at":"a","doneAt":"b","sessionId":"x5","tool":"codex","files":[],"fileCount":-1})", false},
      {"fractional count", R"({"at":"a","doneAt":"b","sessionId":"x6","tool":"codex","files":[],"fileCount":1.5})", false},
      {"file not a string", R"({"at":"a","doneAt":"b","sessionId":"x7","tool":"codex","files":[1],"fileCount":1})", false},
      {"known key twice", line_of("x8", "b", R"(,"tool":"codex")"), false},
      {"unknown key twice", line_of("ok2", "b", R"(,"extra":1,"extra":2)"), true},
      {"js white space around", "\xEF\xBB\xBF\xC2\xA0" + line_of("ok3", "b") + "\xC2\xA0\xEF\xBB\xBF", true},
      {"only js white space", "\xEF\xBB\xBF\xC2\xA0 \t", false},
      {"nine-value array", R"(["a","b","ok4","codex",null,"p",null,["f"],1])", true},
      {"eight-value array", R"(["a","b","x9","codex",null,"p",null,["f"]])", false},
      {"not json", "garbage", false},
      {"null title", line_of("ok5", "b", R"(,"title":null)"), true},
  };
  std::string text;
  std::vector<std::string> expected;
  for (const Row& row : rows) {
    text += row.line + "\n";
    // Cuts the id out of the raw line as three characters from the first "ok". A new readable row
    // therefore needs an id of "ok" plus one character, with no earlier "ok" in its line.
    if (row.read) expected.push_back(row.line.substr(row.line.find("ok"), 3));
    EXPECT_EQ(parse_timeline_line(row.line).has_value(), row.read) << row.name;
  }
  // The rows were parsed one by one above; here they form one text, which shows that a rejected
  // line doesn't stop the reader from reaching the lines after it.
  EXPECT_EQ(session_ids(text), expected);
}

TEST(TimelineRead, ReadsFieldsAndAbsentTexts) {
  auto e = parse_timeline_line(line_of("s", "b"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->at, "a");
  // line_of leaves out title, prompt and result altogether, and the parser reports an absent key
  // as an empty optional, just as it does the null prompt in the array below.
  EXPECT_FALSE(e->title || e->prompt || e->result);
  // Array values go by position: at, doneAt, sessionId, tool, title, prompt, result, files,
  // fileCount.
  auto arr = parse_timeline_line(R"(["a","b","s","codex","T",null,"R",["x","y"],5])");
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->title, "T");
  EXPECT_FALSE(arr->prompt);
  EXPECT_EQ(arr->result, "R");
  EXPECT_EQ(arr->files, (std::vector<std::string>{"x", "y"}));
  // The count is stored as written and not derived from the list: two names are listed here, yet 5
  // is kept.
  EXPECT_EQ(arr->file_count, 5u);
}

TEST(TimelineRead, SinceSkipsOlderDoneTimesAndKeepsUnreadableOnes) {
  const std::string text = line_of("old", "1970-01-01T00:00:00.500Z") + "\n" + line_of("odd", "b") + "\n" +
                           line_of("edge", "1970-01-01T00:00:01.000Z") + "\n" +
                           line_of("new", "1970-01-01T00:00:02.000Z");  // no final line feed
  // The limit is inclusive: with 1000, the line done at 500 ms is skipped and the one done at
  // exactly 1000 ms stays. "odd" has the done time "b", which can't be compared with the limit, so
  // it is kept rather than hidden.
  EXPECT_EQ(session_ids(text, 1000), (std::vector<std::string>{"odd", "edge", "new"}));
  EXPECT_EQ(session_ids(text), (std::vector<std::string>{"old", "odd", "edge", "new"}));
  EXPECT_TRUE(session_ids("").empty());
}

TEST(TimelineRead, LineFormatIsCompactInKeyOrderAndReadsBack) {
  TimelineEntry e = entry("s1", 0);
  // Covers the three ways text can be written: the quotes and the line feed come out escaped,
  // which keeps the entry on one line, and the Korean character stays as raw UTF-8 bytes.
  e.prompt = "Fix \"it\"\n\xED\x95\x9C";
  e.files = {"a.rs", "b/c.rs"};
  e.file_count = 3;
  // Absent texts are written as null rather than left out, so these nine keys appear in every
  // line, in this order.
  EXPECT_EQ(timeline_entry_line(e),
            "{\"at\":\"1969-12-31T23:59:59.000Z\",\"doneAt\":\"1970-01-01T00:00:00.000Z\",\"sessionId\":\"s1\","
            "\"tool\":\"codex\",\"title\":null,\"prompt\":\"Fix \\\"it\\\"\\n\xED\x95\x9C\",\"result\":null,"
            "\"files\":[\"a.rs\",\"b/c.rs\"],\"fileCount\":3}\n");
  EXPECT_EQ(parse_timeline_line(timeline_entry_line(e)), e);

  // A turn the user stopped says so at the end; the key is written only then.
  e.interrupted = true;
  const std::string line = timeline_entry_line(e);
  EXPECT_TRUE(line.ends_with(",\"fileCount\":3,\"interrupted\":true}\n")) << line;
  EXPECT_EQ(parse_timeline_line(line), e);
  std::string wrong = line;
  // Swaps only the four characters of the word true and leaves the closing brace, so the line is
  // still valid JSON. It is rejected purely because interrupted holds a string.
  wrong.replace(wrong.find("true}"), 4, "\"yes\"");
  EXPECT_EQ(parse_timeline_line(wrong), std::nullopt);
}

TEST(TimelineSort, NewestFirstAndStable) {
  std::vector<TimelineEntry> entries = {entry("b", 0), entry("c", 0), entry("a", 0)};
  entries[0].done_at = "2024-01-02T00:00:00.000Z";
  entries[1].done_at = "2024-01-03T00:00:00.000Z";
  entries[2].done_at = "2024-01-01T00:00:00.000Z";
  sort_timeline_entries(entries);
  EXPECT_EQ(entries[0].session_id, "c");
  EXPECT_EQ(entries[1].session_id, "b");
  EXPECT_EQ(entries[2].session_id, "a");

  // Longer lists keep the file order of equal times too.
  std::vector<TimelineEntry> many;
  // The 50 entries share three done times, and each id is the entry's position before sorting, so
  // ties can be checked by number. Common std::sort implementations use insertion sort on short
  // ranges, which may hide an unstable sort; a list of this length is more likely to expose one.
  for (int i = 0; i < 50; ++i) many.push_back(entry(std::to_string(i), (i % 3) * kDayMs));
  sort_timeline_entries(many);
  for (std::size_t i = 1; i < many.size(); ++i) {
    // Comparing the texts is enough, because these timestamps have a fixed width and run from year
    // to millisecond, so text order equals time order.
    ASSERT_GE(many[i - 1].done_at, many[i].done_at);
    if (many[i - 1].done_at == many[i].done_at) {
      ASSERT_LT(std::stoi(many[i - 1].session_id), std::stoi(many[i].session_id));
    }
  }
}

TEST_F(TempHome, LoadTimelineSortsAndABrokenByteHidesOnlyItsLine) {
  const std::string file = path("t.jsonl");
  // The middle line holds a byte that is never valid in UTF-8. Only that line is lost; the lines
  // on both sides still load, newest first.
  write(file, line_of("older", "2024-01-01T00:00:00.000Z") + "\n" +
                  line_of("bad\xFF", "2024-01-02T00:00:00.000Z") + "\n" +
                  line_of("newer", "2024-01-03T00:00:00.000Z") + "\n");
  auto entries = load_timeline(file, std::nullopt);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].session_id, "newer");
  EXPECT_EQ(entries[1].session_id, "older");
  // One entry is left: "older" lies before the limit, and the broken line, whose time equals the
  // limit, is dropped anyway.
  EXPECT_EQ(load_timeline(file, *parse_js_date("2024-01-02T00:00:00.000Z")).size(), 1u);
  // A missing file reads as an empty timeline, not as an error.
  EXPECT_TRUE(load_timeline(path("missing.jsonl"), std::nullopt).empty());
}

// The short read gives the long read's first entries whatever the lines hold: ties in file
// order, array lines, escaped texts, spaced or moved keys, broken lines, a repeated key, and
// doneAt keys inside nested values, newer or older than the line's own.
TEST_F(TempHome, LoadNewestTimelineIsTheStartOfTheFullRead) {
  const std::string plain = line_of("a", "2024-01-02T00:00:00.000Z") + "\n" +
                            line_of("b", "2024-01-03T00:00:00.000Z") + "\n" +
                            line_of("c", "2024-01-02T00:00:00.000Z") + "\n" +
                            R"(["a","2024-01-05T00:00:00.000Z","array","codex",null,null,null,[],0])" "\n" +
                            R"({"at":"a","doneAt":"2024\u002d01-04T00:00:00.000Z","sessionId":"escaped","tool":"codex","files":[],"fileCount":0})" "\n" +
                            R"({"at":"a", "doneAt" : "2024-01-06T00:00:00.000Z","sessionId":"spaced","tool":"codex","files":[],"fileCount":0})" "\n" +
                            line_of("bad\xFF", "2024-01-07T00:00:00.000Z") + "\n" +
                            line_of("repeated", "2024-01-08T00:00:00.000Z", R"(,"doneAt":"2024-01-01T00:00:00.000Z")") + "\n" +
                            "{not json\n\n" + line_of("d", "2024-01-01T00:00:00.000Z");
  // In the first two lines a text search for doneAt can hit the wrong key. "older" belongs to June
  // 2023 although its nested value says January 2024, and "newer" belongs to 2024-01-10 although a
  // key from the year 2000 comes first. The other two put sessionId before the times, or an
  // escaped quote into the start time.
  const std::string decoys =
      R"({"at":"a","doneAt": "2023-06-01T00:00:00.000Z","sessionId":"older","tool":"codex","files":[],"fileCount":0,"x":{"doneAt":"2024-01-09T00:00:00.000Z"}})" "\n"
      R"({"x":{"at":"a","doneAt":"2000-01-01T00:00:00.000Z"},"at":"a","doneAt":"2024-01-10T00:00:00.000Z","sessionId":"newer","tool":"codex","files":[],"fileCount":0})" "\n"
      R"({"sessionId":"moved","at":"a","doneAt":"2024-01-11T00:00:00.000Z","tool":"codex","files":[],"fileCount":0})" "\n"
      R"({"at":"a\"b","doneAt":"2024-01-12T00:00:00.000Z","sessionId":"quoted","tool":"codex","files":[],"fileCount":0})";
  // The decoys are placed after and before the plain lines, because a reader that takes shortcuts
  // may behave differently depending on where the newest entries sit. Neither text ends in a line
  // feed, hence the explicit one between them.
  const std::string files[] = {plain, plain + "\n" + decoys, decoys + "\n" + plain};
  const std::optional<std::int64_t> sinces[] = {std::nullopt, *parse_js_date("2024-01-02T00:00:00.000Z")};
  const std::string file = path("t.jsonl");
  for (const std::string& text : files) {
    write(file, text);
    for (const auto& since : sinces) {
      const std::vector<TimelineEntry> all = load_timeline(file, since);
      // Guards the comparison below: if the full read came back empty, every short read would
      // equal it and the test would prove nothing. The smallest case, plain with a since limit,
      // still has six entries.
      ASSERT_GE(all.size(), 5u);
      for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{3}, all.size(), all.size() + 4}) {
        SCOPED_TRACE(fmt::format("{} lines, since {}, limit {}", text.size(), since.value_or(0), limit));
        // The limit is clamped to the number of entries, so limit 0 expects an empty list and a
        // limit four above the size expects the whole list.
        const std::vector<TimelineEntry> start(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(limit, all.size())));
        EXPECT_EQ(load_newest_timeline(file, since, limit), start);
      }
    }
  }
  EXPECT_TRUE(load_newest_timeline(path("missing.jsonl"), std::nullopt, 10).empty());
}

// ---- appending and pruning ----------------------------------------------------------------------

TEST_F(TempHome, AppendMakesFolderAndPrivateFile) {
  // Nothing creates the timeline folder beforehand, so the first append has to do it, and the
  // second finds both folder and file in place.
  const std::string file = timeline_file_path(home_, "/a/project");
  ASSERT_TRUE(append_timeline_entry(file, entry("one", kNowMs)));
  ASSERT_TRUE(append_timeline_entry(file, entry("two", kNowMs)));
  EXPECT_EQ(session_ids(read(file)), (std::vector<std::string>{"one", "two"}));
  // The mask keeps the nine permission bits and leaves out special ones such as setgid, so the
  // file must be exactly 0600 and its folder below exactly 0700.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(local_timeline_dir(home_)).permissions() & fs::perms::all, fs::perms::owner_all);

  // A folder sits where the file should be, so it can't be opened for writing; the failure comes
  // back as a result and not as an exception.
  fs::create_directories(path("blocked"));
  EXPECT_FALSE(append_timeline_entry(path("blocked"), entry("x", kNowMs)));
}

// A turn that two writers may end gets one line: the second append of the same session and
// start leaves the file as it is, whatever its end time and result.
TEST_F(TempHome, AppendOnceKeepsOneLinePerTurn) {
  const std::string file = timeline_file_path(home_, "/a/project");
  TimelineEntry turn = entry("one", kNowMs);
  // Copies the turn with its start time and changes only the end time and the interrupted flag, as
  // a second writer ending the same turn would.
  TimelineEntry later_end = turn;
  later_end.done_at = format_iso_ms(kNowMs + 50);
  later_end.interrupted = true;
  // Moving the end by five seconds moves the start as well, because entry derives one from the
  // other. The same session with another start counts as a new turn.
  TimelineEntry next_turn = entry("one", kNowMs + 5000);
  struct Case {
    const char* name;
    TimelineEntry entry;
    bool appended;
  } cases[] = {
      {"a new turn", turn, true},
      {"the same turn again", later_end, false},
      {"another session's turn of the same start", entry("two", kNowMs), true},
      {"the session's next turn", next_turn, true},
  };
  // The cases share one file and depend on their order: the second is refused only because the
  // first has already written its line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto appended = append_timeline_entry_once(file, c.entry);
    // There are two levels of answer: the outer result says whether the call worked, the inner
    // bool whether a line was added. Finding the turn already present is a success with false,
    // whereas the blocked path below gives an error.
    ASSERT_TRUE(appended);
    EXPECT_EQ(*appended, c.appended);
  }
  EXPECT_EQ(session_ids(read(file)), (std::vector<std::string>{"one", "two", "one"}));
  fs::create_directories(path("blocked"));
  EXPECT_FALSE(append_timeline_entry_once(path("blocked"), turn));
}

TEST_F(TempHome, PruneRewritesRemovesOrLeavesTheFile) {
  const std::string old_line = line_of("old", format_iso_ms(kNowMs - 10 * kDayMs));
  const std::string new_line = line_of("new", format_iso_ms(kNowMs - kDayMs));
  // The cutoff is five days back, so the ten-day-old line falls before it and the one-day-old line
  // after it.
  const std::int64_t cutoff = kNowMs - 5 * kDayMs;

  const std::string mixed = path("mixed.jsonl");
  write(mixed, "garbage\n" + old_line + "\n\n" + new_line + "\n");
  // The 2 stands for the unreadable line and the old one. The blank line disappears in the rewrite
  // too but isn't counted.
  EXPECT_EQ(prune_jsonl_file(mixed, cutoff, "doneAt"), 2u);
  EXPECT_EQ(read(mixed), new_line + "\n");
  // write created the file with the process's default permissions; after the rewrite it must be
  // readable and writable by the owner alone.
  EXPECT_EQ(fs::status(mixed).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  const std::string all_old = path("old.jsonl");
  // "[1]" is valid JSON without a doneAt, so it counts as expired. With nothing left to keep, the
  // file is deleted instead of being left empty.
  write(all_old, old_line + "\n" + old_line + "\n[1]\n");
  EXPECT_EQ(prune_jsonl_file(all_old, cutoff, "doneAt"), 3u);
  EXPECT_FALSE(fs::exists(all_old));

  struct Unchanged {
    const char* name;
    std::string content;
  };
  // Each of these must stay byte for byte the same and report 0. Blank lines alone are no reason
  // to rewrite. One invalid byte keeps the whole file, even its expired line, whereas loading
  // drops just the broken line.
  for (const Unchanged& row : std::vector<Unchanged>{
           {"blank lines only", "\n  \n\xC2\xA0\n"},
           {"all kept, blanks stay", "\n" + new_line + "\n\n" + new_line},
           {"not valid UTF-8", old_line + "\n\xFF\n"},
       }) {
    const std::string file = path("same.jsonl");
    write(file, row.content);
    EXPECT_EQ(prune_jsonl_file(file, cutoff, "doneAt"), 0u) << row.name;
    EXPECT_EQ(read(file), row.content) << row.name;
  }
  // A missing file and a folder under that name both count as nothing to prune and give 0 instead
  // of an error.
  EXPECT_EQ(prune_jsonl_file(path("missing.jsonl"), cutoff, "doneAt"), 0u);
  fs::create_directories(path("dir.jsonl"));
  EXPECT_EQ(prune_jsonl_file(path("dir.jsonl"), cutoff, "doneAt"), 0u);

  // The key decides: a line whose "at" is a number or whose time does not parse goes.
  const std::string by_at = path("at.log");
  write(by_at, fmt::format("{{\"at\":\"{}\"}}\n{{\"at\":5}}\n{{\"at\":\"soon\"}}\n", format_iso_ms(kNowMs)));
  EXPECT_EQ(prune_jsonl_file(by_at, cutoff, "at"), 2u);
  EXPECT_EQ(read(by_at), fmt::format("{{\"at\":\"{}\"}}\n", format_iso_ms(kNowMs)));
}

TEST_F(TempHome, PruneTimelineWalksJsonlFilesAndHandoffLogKeepsAtMost30Days) {
  const std::string dir = local_timeline_dir(home_);
  fs::create_directories(dir);
  write(join_path(dir, "a.jsonl"), line_of("o", format_iso_ms(kNowMs - 8 * kDayMs)) + "\n" +
                                       line_of("n", format_iso_ms(kNowMs - kDayMs)) + "\n");
  write(join_path(dir, "b.jsonl"), line_of("o", format_iso_ms(kNowMs - 9 * kDayMs)) + "\n");
  write(join_path(dir, "c.txt"), line_of("o", format_iso_ms(kNowMs - 9 * kDayMs)) + "\n");
  // Seven days are kept: the 8-day-old line leaves a.jsonl, and b.jsonl is deleted because its one
  // line is 9 days old, which makes 2. c.txt holds an equally old line but is passed over for its
  // extension.
  EXPECT_EQ(prune_timeline(7, home_, kNowMs), 2u);
  EXPECT_EQ(session_ids(read(join_path(dir, "a.jsonl"))), std::vector<std::string>{"n"});
  EXPECT_FALSE(fs::exists(join_path(dir, "b.jsonl")));
  EXPECT_TRUE(fs::exists(join_path(dir, "c.txt")));
  EXPECT_EQ(prune_timeline(7, path("nowhere"), kNowMs), 0u);

  const std::string log = handoff_log_path(home_);
  write(log, fmt::format("{{\"at\":\"{}\",\"x\":1}}\n{{\"at\":\"{}\"}}\n", format_iso_ms(kNowMs - 40 * kDayMs),
                         format_iso_ms(kNowMs - 20 * kDayMs)));
  // 90 days are asked for, but this log is capped at 30, so the 40-day-old line goes and the
  // 20-day-old one stays. Without the cap both would survive.
  EXPECT_EQ(prune_handoff_log(90, home_, kNowMs), 1u);
  EXPECT_EQ(read(log), fmt::format("{{\"at\":\"{}\"}}\n", format_iso_ms(kNowMs - 20 * kDayMs)));
}

TEST_F(TempHome, PrunesRemoveTheTemporaryFilesOfKilledWriters) {
  const std::int32_t gone = test::gone_pid();
  const std::string timeline = test::put_temp_file(local_timeline_dir(home_), "a.jsonl", gone);
  const std::string order = test::put_temp_file(local_store_dir(home_), "order.json", gone);
  // The writer of this file is gone as well; the last argument makes it recent, and a recent
  // temporary file has to outlive both prunes.
  const std::string young = test::put_temp_file(local_store_dir(home_), "enabled", gone, 1'000);
  (void)prune_timeline(7, home_, kNowMs);
  EXPECT_FALSE(fs::exists(timeline));
  // Each prune clears its own folder: the timeline prune leaves the store folder's leftover alone,
  // and the handoff log prune removes it afterwards.
  EXPECT_TRUE(fs::exists(order));
  (void)prune_handoff_log(7, home_, kNowMs);
  EXPECT_FALSE(fs::exists(order));
  EXPECT_TRUE(fs::exists(young));
}

// A stop request (quitting) ends a prune with every file whole: as it was, never half
// rewritten: stopped before it starts, and after a file was read.
TEST_F(TempHome, AStoppedPruneLeavesEveryFileWhole) {
  const std::string dir = local_timeline_dir(home_);
  fs::create_directories(dir);
  std::string long_text;
  // Without the stop, 20,000 expired lines and one fresh line would force a rewrite, so an
  // unchanged file shows that the prune really gave up. The short file mixes old and new for the
  // same reason.
  for (int i = 0; i < 20'000; ++i) long_text += line_of("o" + std::to_string(i), format_iso_ms(kNowMs - 9 * kDayMs)) + "\n";
  long_text += line_of("n", format_iso_ms(kNowMs)) + "\n";
  const std::string short_text = line_of("o", format_iso_ms(kNowMs - 9 * kDayMs)) + "\n" + line_of("n", format_iso_ms(kNowMs)) + "\n";
  struct Case {
    const char* name;
    std::function<void(std::stop_source&)> before;      // before the prune starts
    std::function<void(std::stop_source&)> after_read;  // once a file is read
  };
  const std::vector<Case> cases = {
      {"before it starts", [](std::stop_source& s) { s.request_stop(); }, nullptr},
      {"after the read", nullptr, [](std::stop_source& s) { s.request_stop(); }},
  };
  const std::string a = join_path(dir, "a.jsonl");
  const std::string b = join_path(dir, "b.jsonl");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(a, long_text);
    write(b, short_text);
    // A stop request can't be taken back, so each case needs a new source.
    std::stop_source stop;
    if (c.before) c.before(stop);
    std::function<void()> after;
    // The callback holds references to c and stop, which both outlive the prune call it is passed
    // to. If the case has no after_read, the function stays empty.
    if (c.after_read) after = [&] { c.after_read(stop); };
    EXPECT_EQ(prune_jsonl_file(a, kNowMs - kDayMs, "doneAt", after, stop.get_token()), 0u);
    // By now the token is stopped in both cases, since the call above either began stopped or was
    // stopped after its read. These two calls thus check a prune that never gets going.
    EXPECT_EQ(prune_timeline(7, home_, kNowMs, stop.get_token()), 0u);
    EXPECT_EQ(prune_handoff_log(7, home_, kNowMs, stop.get_token()), 0u);
    EXPECT_EQ(read(a), long_text);
    EXPECT_EQ(read(b), short_text);
  }
}

// A writer that takes no lock (an older companion program) appends between the prune's
// read and its rename: the line must survive both the rewrite and the deletion.
TEST_F(TempHome, LineAppendedDuringPruneIsKept) {
  const std::string late = line_of("late", format_iso_ms(kNowMs)) + "\n";
  auto append_raw = [&](const std::string& file) {
    // The inner lambda copies the file name, because the parameter ends with the outer call, but
    // refers to late, which lives as long as the test.
    return [&late, file] {
      // O_APPEND puts the line at the current end of the file, and without O_CREAT the open fails
      // if the file is already gone, so the callback can't quietly create a new one.
      const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, late.data(), late.size()), static_cast<ssize_t>(late.size()));
      ::close(fd);
    };
  };
  const std::string old_line = line_of("old", format_iso_ms(kNowMs - 10 * kDayMs)) + "\n";
  const std::string new_line = line_of("new", format_iso_ms(kNowMs)) + "\n";

  const std::string rewritten = path("rewritten.jsonl");
  write(rewritten, old_line + new_line);
  // The callback runs after old and new have been read, so the rewrite made from that read doesn't
  // contain the late line. It must still be carried over, behind the kept line, and doesn't change
  // the count of 1.
  EXPECT_EQ(prune_jsonl_file(rewritten, kNowMs - kDayMs, "doneAt", append_raw(rewritten)), 1u);
  EXPECT_EQ(read(rewritten), new_line + late);

  const std::string emptied = path("emptied.jsonl");
  write(emptied, old_line);
  // Everything read has expired, which would normally delete the file. The late line has to turn
  // that into a file holding just this line.
  EXPECT_EQ(prune_jsonl_file(emptied, kNowMs - kDayMs, "doneAt", append_raw(emptied)), 1u);
  EXPECT_EQ(read(emptied), late);
}

// Appending threads and a pruning thread on one file: no new line is ever lost.
TEST_F(TempHome, ConcurrentAppendsAndPrunesInOneProcessLoseNothing) {
  const std::string file = timeline_file_path(home_, "/p");
  constexpr int kThreads = 4;
  constexpr int kPerThread = 150;
  std::atomic<int> running = kThreads;
  std::vector<std::jthread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      // The ids combine thread and index, such as "2-17", so all 600 differ and a lost or doubled
      // line can be told apart at the end.
      for (int i = 0; i < kPerThread; ++i) ASSERT_TRUE(append_timeline_entry(file, entry(fmt::format("{}-{}", t, i), kNowMs)));
      --running;
    });
  }
  std::size_t removed = 0;
  std::size_t old_written = 0;
  while (running > 0) {
    // An expired line goes in on every pass, so the prune has something to remove and actually
    // rewrites the file while the writers append.
    ASSERT_TRUE(append_timeline_entry(file, entry("old", kNowMs - 10 * kDayMs)));
    ++old_written;
    removed += prune_jsonl_file(file, kNowMs - kDayMs, "doneAt");
  }
  // Destroying the jthreads joins them, so the final prune and read run with no writer left.
  writers.clear();
  removed += prune_jsonl_file(file, kNowMs - kDayMs, "doneAt");
  // Every expired line must be counted exactly once over all prunes; a difference means one was
  // lost, counted twice or left behind.
  EXPECT_EQ(removed, old_written);
  const auto ids = session_ids(read(file));
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

// Another process appends while this one prunes: the file lock keeps every line.
TEST_F(TempHome, AppendsFromAnotherProcessDuringPrunesAreKept) {
  const std::string file = timeline_file_path(home_, "/p");
  // Creates the folder and the file before the fork and accounts for the one extra line in the
  // final count.
  ASSERT_TRUE(append_timeline_entry(file, entry("first", kNowMs)));
  constexpr int kLines = 400;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child must leave through _exit: a normal return would run the rest of the test run a
  // second time and delete the shared temporary folder. It reports failure by exit code, since
  // GoogleTest failures recorded in the child don't reach the parent.
  if (child == 0) {
    for (int i = 0; i < kLines; ++i) {
      if (auto done = append_timeline_entry(file, entry(std::to_string(i), kNowMs)); !done) {
        std::fprintf(stderr, "child: %s\n", done.error().to_string().c_str());
        ::_exit(1);
      }
    }
    ::_exit(0);
  }
  int status = 0;
  // With WNOHANG, waitpid gives 0 as long as the child is running, so the parent keeps appending
  // and pruning until the child has ended and status is filled in.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    ASSERT_TRUE(append_timeline_entry(file, entry("old", kNowMs - 10 * kDayMs)));
    prune_jsonl_file(file, kNowMs - kDayMs, "doneAt");
    // A real prune runs once a day; pace this one so that the child is not starved.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  prune_jsonl_file(file, kNowMs - kDayMs, "doneAt");
  // 400 lines from the child plus "first" make 401. A lost line would lower the number, and an
  // expired one left behind would raise it.
  EXPECT_EQ(session_ids(read(file)).size(), static_cast<std::size_t>(kLines + 1));
}

// ---- tails of growing files ----------------------------------------------------------------------

// `count` lines "NNNNNNNN" padded with "x" to `width` bytes, line feed included.
std::string numbered_lines(std::size_t count, std::size_t width) {
  std::string out;
  out.reserve(count * width);
  for (std::size_t i = 0; i < count; ++i) {
    std::string line = fmt::format("{:08}", i);
    // Padding to width - 1 and adding the line feed makes all lines equally long, so line n starts
    // at byte n * width and the tests can work out line numbers from offsets. The width must be at
    // least 9, or the number itself would be cut.
    line.resize(width - 1, 'x');
    out += line + "\n";
  }
  return out;
}

TEST_F(TempHome, TailWithoutOffsetReadsTheLastMebibyteFromALineStart) {
  const std::string file = path("big.log");
  const std::string text = numbered_lines(3 * 1'048'576 / 100 + 1, 100);  // a little over 3 MiB
  write(file, text);
  auto tail = read_tail_lines(file, std::nullopt);
  ASSERT_TRUE(tail) << tail.error().to_string();
  const std::uint64_t start = text.size() - 1'048'576;
  const std::uint64_t first_whole = (start / 100 + 1);  // the cut line before it is dropped
  ASSERT_FALSE(tail->lines.empty());
  EXPECT_EQ(tail->lines.front().substr(0, 8), fmt::format("{:08}", first_whole));
  EXPECT_EQ(tail->lines.size(), text.size() / 100 - first_whole);
  EXPECT_EQ(tail->next_offset, text.size());
}

TEST_F(TempHome, TailOfA17MebibyteFileReadsAtMost16) {
  const std::string file = path("huge.log");
  // 64-byte lines: the 16 MiB window starts exactly at a line, which is kept.
  const std::string text = numbered_lines(17 * 1'048'576 / 64, 64);
  write(file, text);
  // Offset 0 asks for all 17 MiB, but the window covers the last 16, so the first mebibyte, 16,384
  // lines of 64 bytes, is skipped without an error.
  auto tail = read_tail_lines(file, 0);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->lines.size(), 16u * 1'048'576 / 64);
  EXPECT_EQ(tail->lines.front().substr(0, 8), fmt::format("{:08}", 1'048'576 / 64));
  EXPECT_EQ(tail->next_offset, text.size());

  // Unaligned: the window starts inside a line, which is dropped.
  write(file, text + "tail-line\n" + "x");
  tail = read_tail_lines(file, 0);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->lines.front().substr(0, 8), fmt::format("{:08}", 1'048'576 / 64 + 1));
  EXPECT_EQ(tail->lines.back(), "tail-line");
  // The offset covers the 10 bytes of "tail-line" and its line feed but not the unfinished "x",
  // which the next read would get again.
  EXPECT_EQ(tail->next_offset, text.size() + 10);
}

TEST_F(TempHome, TailFromAnOffset) {
  const std::string file = path("t.log");
  // The lines end at bytes 4, 5, 10 and 17, and the ten bytes of "unfinished" bring the file to
  // 27.
  write(file, "one\n\ntwo\r\n\xFF" "three\nunfinished");
  auto tail = read_tail_lines(file, 0);
  ASSERT_TRUE(tail);
  // Blank lines and the carriage return are kept, and the invalid byte becomes U+FFFD. That
  // character takes three bytes, yet the offset below still counts the single byte in the file.
  EXPECT_EQ(tail->lines, (std::vector<std::string>{"one", "", "two\r", "\xEF\xBF\xBDthree"}));
  EXPECT_EQ(tail->next_offset, 17u);

  tail = read_tail_lines(file, 17);  // in the unfinished line: read again next time
  ASSERT_TRUE(tail);
  EXPECT_TRUE(tail->lines.empty());
  EXPECT_EQ(tail->next_offset, 17u);

  tail = read_tail_lines(file, 9000);  // past the end
  ASSERT_TRUE(tail);
  EXPECT_TRUE(tail->lines.empty());
  // An offset beyond the end isn't an error; it comes back as the file size, 27, with no lines.
  EXPECT_EQ(tail->next_offset, 27u);

  tail = read_tail_lines(file, 5);  // an offset is trusted as a line start
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->lines.front(), "two\r");

  auto missing = read_tail_lines(path("missing.log"), std::nullopt);
  ASSERT_FALSE(missing);
  // Here a missing file is an error, whereas load_timeline answers with an empty list.
  EXPECT_EQ(missing.error().kind, ErrorKind::Io);
}

// ---- reply summaries ------------------------------------------------------------------------------

TEST(SummarizeReply, Table) {
  struct Row {
    const char* name;
    std::optional<std::string> text;
    std::size_t max;
    std::optional<std::string> want;
  };
  // A short heading or a bold label is joined to the next text line with a colon; with nothing
  // after it, it stands alone. Rules, table rows and fence marks are skipped, but the code inside
  // a fence counts as text. The limit covers label and ellipsis too: for 20, "Short: " takes 7,
  // the text 12 and the ellipsis 1.
  const std::vector<Row> rows = {
      {"absent", std::nullopt, 120, std::nullopt},
      {"empty", "", 120, std::nullopt},
      {"heading label then bullet", "## Summary\n\n- **Added** the parser tests.", 120, "Summary: Added the parser tests."},
      {"inline code", "## Summary\n\n- **Added** the `parser` tests.", 120, "Summary: Added the parser tests."},
      {"long heading is the summary", "# A very long heading line here", 200, "A very long heading line here"},
      {"table and rule skipped", "| a | b |\n---\nDone:", 120, "Done"},
      {"bold label alone", "**Note**", 120, "Note"},
      {"bold label with colon", "**Changes:**\n1. Moved [the file](http://x/y) to `src`", 120,
       "Changes: Moved the file to src"},
      {"fence skipped", "```rust\nfn main() {}\n```", 120, "fn main() {}"},
      {"only marks", "---\n\n   \n***", 120, std::nullopt},
      {"plain line wins over later ones", "\xC2\xA0 Fixed it. \nMore", 120, "Fixed it."},
      {"cut with ellipsis", std::string(130, 'a'), 120, std::string(119, 'a') + "…"},
      {"label is cut too", "## Short\n" + std::string(130, 'b'), 20, "Short: " + std::string(12, 'b') + "…"},
  };
  for (const Row& row : rows) {
    // The view points into the row's own string, which lives through the loop, and an absent text
    // stays absent instead of becoming an empty one.
    auto got = summarize_reply(row.text ? std::optional<std::string_view>(*row.text) : std::nullopt, row.max);
    EXPECT_EQ(got, row.want) << row.name;
  }
}

TEST(SummarizeReply, TruncateWithEllipsisCountsUtf16Units) {
  // A text of exactly the maximum length stays whole; only a longer one gives up a unit for the
  // ellipsis.
  EXPECT_EQ(truncate_with_ellipsis("short", 5), "short");
  EXPECT_EQ(truncate_with_ellipsis("abcdef", 4), "abc…");
  // "😀" needs two units: with two left for text before the ellipsis it fits only once.
  EXPECT_EQ(truncate_with_ellipsis("a\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 4), "a\xF0\x9F\x98\x80…");
  // With a limit of 2, one unit is left beside the ellipsis. Half a surrogate pair is never kept,
  // so the result is the ellipsis alone.
  EXPECT_EQ(truncate_with_ellipsis("\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 2), "…");
}

}  // namespace
}  // namespace vl
