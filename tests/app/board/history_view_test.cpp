// test-label: app
// test-links: vl-app
// The work-history view model: rows from turns and commits (texts, files, days, order), the
// day labels of each language, git's log lines, and the view built from fixture data
// folders (states, retention, unreadable lines, the strip, a real repository's commits),
// with a rebuild that leaves unchanged rows alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include <QCoreApplication>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/board/folders.h"
#include "app/board/history_view.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/app/board/board_fixture.h"
#include "tests/support/e2e_process.h"
#include "tests/support/git_repo.h"

namespace vl::app {
namespace {

using test::BoardData;
using test::ProjectRecordSeed;

std::int64_t at(std::string_view iso) { return *parse_js_date(iso); }

// Sets the local time zone for one test and puts the process's own back when it goes, for
// the tests that run after it in the same process.
class ZoneForTest {
 public:
  explicit ZoneForTest(const std::string& zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
  }
  ZoneForTest(const ZoneForTest&) = delete;
  ZoneForTest& operator=(const ZoneForTest&) = delete;
  ~ZoneForTest() {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// Day labels and clock times are local: the tests with fixed times read them in UTC, those
// on the real clock in a zone where it is now about noon, so that turns a few minutes old
// are today's whenever the test runs.
std::string noon_zone(std::int64_t now) {
  const int utc_hour = static_cast<int>((now / 3'600'000) % 24);
  const int behind = utc_hour - 12;  // POSIX zones count hours west of UTC
  return fmt::format("ZZZ{}{}", behind >= 0 ? "+" : "-", std::abs(behind));
}

TimelineEntry turn(std::string done_at, std::optional<std::string> title, std::optional<std::string> prompt,
                   std::vector<std::string> files = {}, std::uint64_t file_count = 0,
                   std::optional<std::string> result = std::nullopt) {
  TimelineEntry e;
  e.at = done_at;
  e.done_at = std::move(done_at);
  e.session_id = "s1";
  e.tool = "codex";
  e.title = std::move(title);
  e.prompt = std::move(prompt);
  e.result = std::move(result);
  e.files = std::move(files);
  e.file_count = file_count;
  return e;
}

HistoryItem day(std::string label) { return {.kind = "day", .badge = {}, .agent_line = {}, .result = {}, .detail = {}, .time = {}, .text = std::move(label)}; }

TEST(HistoryRows, TurnsAndCommitsNewestFirstUnderTheirDays) {
  const ZoneForTest zone("UTC");
  const std::int64_t now = at("2024-03-06T12:00:00.000Z");
  const std::vector<TimelineEntry> turns = {
      turn("2024-03-06T11:30:00.000Z", "Fix login", "the login fails", {"a", "b", "c"}, 7, "Fixed the check"),
      turn("2024-03-06T09:05:00.000Z", std::nullopt, "only a prompt", {"a"}, 1),
      turn("2024-03-06T00:01:00.000Z", std::nullopt, std::nullopt),
      turn("not a time", "never shown", std::nullopt),
      turn("2024-03-05T23:59:00.000Z", "", "empty title counts", {"a", "b", "c", "d", "e"}, 5),
      turn("2024-03-04T08:00:00.000Z", "Monday", std::nullopt),
      turn("2024-03-04T07:00:00.000Z", "same as asked", "same as asked"),  // an older hook line
  };
  const std::vector<HistoryCommit> commits = {
      {"abc1234", at("2024-03-06T09:05:00.000Z"), "Ann", "Same millisecond as a turn"},
      {"def5678", at("2024-03-05T10:00:00.000Z"), "Bo", "Yesterday's commit"},
  };
  const std::vector<HistoryItem> expected = {
      day("Today"),
      {"turn", "Codex", "Asked · the login fails", "→ Fixed the check", "7 files · a, b, c …", "11:30", "Fix login"},
      {"turn", "Codex", "", "", "1 file · a", "09:05", "only a prompt"},
      {"commit", "commit", "Ann · abc1234", "", "", "09:05", "Same millisecond as a turn"},
      {"turn", "Codex", "", "", "", "00:01", "—"},
      day("Yesterday"),
      {"turn", "Codex", "Asked · empty title counts", "", "5 files · a, b, c, d …", "23:59", ""},
      {"commit", "commit", "Bo · def5678", "", "", "10:00", "Yesterday's commit"},
      day("Mon, March 4"),
      {"turn", "Codex", "", "", "", "08:00", "Monday"},
      {"turn", "Codex", "", "", "", "07:00", "same as asked"},
  };
  const std::vector<HistoryItem> rows = history_rows(turns, commits, now, Lang::En);
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i << ": " << rows[i].text;

  // No day rows without items; the words follow the language.
  EXPECT_TRUE(history_rows({}, {}, now, Lang::En).empty());
  const auto korean = history_rows({turns[0]}, {commits[0]}, now, Lang::Ko);
  ASSERT_EQ(korean.size(), 3u);
  EXPECT_EQ(korean[0].text, "오늘");
  EXPECT_EQ(korean[1].agent_line, "물음 · the login fails");
  EXPECT_EQ(korean[1].detail, "파일 7 · a, b, c …");
  EXPECT_EQ(korean[2].badge, "커밋");

  // A turn the user stopped says so, after what the agent had replied.
  TimelineEntry stopped = turn("2024-03-06T11:00:00.000Z", std::nullopt, "stop me");
  stopped.interrupted = true;
  TimelineEntry replied = stopped;
  replied.result = "Half done";
  const auto marked = history_rows({stopped, replied}, {}, now, Lang::En);
  ASSERT_EQ(marked.size(), 3u);
  EXPECT_EQ(marked[1].result, "→ interrupted");
  EXPECT_EQ(marked[2].result, "→ Half done · interrupted");
  EXPECT_EQ(history_rows({stopped}, {}, now, Lang::De)[1].result, "→ abgebrochen");
}

TEST(HistoryRows, DayLabelsInEveryLanguage) {
  const ZoneForTest zone("UTC");
  const std::int64_t now = at("2024-03-06T12:00:00.000Z");
  struct Case {
    Lang lang;
    std::string today, yesterday, monday, new_year;
  };
  const Case cases[] = {
      {Lang::En, "Today", "Yesterday", "Mon, March 4", "Mon, January 1"},
      {Lang::Ko, "오늘", "어제", "3월 4일 (월)", "1월 1일 (월)"},
      {Lang::Ja, "今日", "昨日", "3月4日 (月)", "1月1日 (月)"},
      {Lang::De, "Heute", "Gestern", "Mo., 4. März", "Mo., 1. Januar"},
      {Lang::Fr, "Aujourd'hui", "Hier", "lun. 4 mars", "lun. 1 janvier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.lang));
    EXPECT_EQ(history_day_label(at("2024-03-06T00:00:00.000Z"), now, c.lang), c.today);
    EXPECT_EQ(history_day_label(at("2024-03-05T23:59:59.999Z"), now, c.lang), c.yesterday);
    EXPECT_EQ(history_day_label(at("2024-03-04T10:00:00.000Z"), now, c.lang), c.monday);
    EXPECT_EQ(history_day_label(at("2024-01-01T10:00:00.000Z"), now, c.lang), c.new_year);
  }
}

TEST(HistoryRows, GitLogLines) {
  struct Case {
    std::string output;
    std::vector<HistoryCommit> commits;
  };
  const Case cases[] = {
      {"abc\x1f" "1700000000\x1f" "Ann\x1f" "Subject one\n"
       "def\x1f" "1700000001\x1f" "Bo\x1f" "Two\r\n",
       {{"abc", 1'700'000'000'000, "Ann", "Subject one"}, {"def", 1'700'000'001'000, "Bo", "Two"}}},
      // A subject holding the separator has five fields; three fields are too few.
      {"abc\x1f" "1\x1f" "Ann\x1f" "a\x1f" "b\nabc\x1f" "1\x1f" "Ann\n", {}},
      // A time that is not a number reads as 0; a sign is allowed; no final line feed.
      {"abc\x1f" "soon\x1f" "Ann\x1f" "S\nxyz\x1f" "+2\x1f" "Bo\x1f" "T", {{"abc", 0, "Ann", "S"}, {"xyz", 2000, "Bo", "T"}}},
      {"", {}},
      {"\n\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_git_log(c.output), c.commits) << c.output;
}

class HistoryViewTest : public test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    zone_.emplace(noon_zone(data.now()));
    if (test::board_parent().empty()) GTEST_SKIP() << "no folder outside the temporary folders";
  }
  LocalScan scan() { return scan_project_folders(data.data_home(), data.now(), [](std::uint32_t) { return true; }, data.home()); }
  void build(const std::string& folder) { build_history_view(window_, built_state_, data.data_home(), folder, scan(), data.now()); }
  std::string iso_ago(std::int64_t ms) const { return format_iso_ms(data.now() - ms); }
  void append(const std::string& folder, const TimelineEntry& entry) {
    ASSERT_TRUE(append_timeline_entry(timeline_file_path(data.data_home(), folder), entry));
  }
  void append_raw(const std::string& folder, std::string_view text) {
    const std::string path = timeline_file_path(data.data_home(), folder);
    ASSERT_TRUE(ensure_dir(std::filesystem::path(path).parent_path().string()));
    std::ofstream(path, std::ios::app) << text;
  }
  const std::vector<HistoryItem>& items() { return window_.get_history_items()->rows(); }

  BoardData data;
  AppStateHandle built_state_ = data.state();  // whose board caches the built views keep
  std::optional<ZoneForTest> zone_;
};

TEST_F(HistoryViewTest, StatesBadgesNoticesAndTheUnknownFolder) {
  const std::string project = data.folder("shop");
  const std::string suggested = data.folder("scratch");
  const std::string ignored = data.folder("old");
  data.repo({.root = project});
  data.repo({.root = suggested, .registered = false});
  data.repo({.root = ignored, .registered = false, .ignored = true});
  data.session({.id = "s1", .root = suggested, .status = "running"});  // a suggestion needs recent use
  struct Case {
    std::string folder, name, state, badge, notice;
  };
  const Case cases[] = {
      {project, "shop", "registered", "", ""},
      {suggested, "scratch", "suggested", "suggested", "Not a project yet, so no history is kept. Add it to start."},
      {ignored, "old", "ignored", "ignored", "Ignored — nothing is recorded for this folder."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    window_.set_view("timeline");
    window_.set_history_loading(true);
    build(c.folder);
    EXPECT_EQ(window_.get_view(), "timeline");
    EXPECT_FALSE(window_.get_history_loading());
    EXPECT_EQ(window_.get_history_folder(), c.name);
    EXPECT_EQ(window_.get_history_state(), c.state);
    EXPECT_EQ(window_.get_history_badge(), c.badge);
    EXPECT_EQ(window_.get_history_notice(), c.notice);
  }
  window_.set_history_folder("old");
  build(data.folder("nowhere"));
  EXPECT_EQ(window_.get_view(), "board");
  EXPECT_EQ(window_.get_history_folder(), "old") << "nothing else changes";
}

TEST_F(HistoryViewTest, TimelineRetentionUnreadableLinesAndThePromptCount) {
  const std::string project = data.folder("shop");
  data.repo({.root = project});
  append(project, turn(iso_ago(60'000), "Recent", std::nullopt));
  append(project, turn(iso_ago(31LL * 86'400'000), "Too old", std::nullopt));
  append(project, turn("someday", "Unplaced", std::nullopt));  // counted, not shown
  append_raw(project, "{not json}\n\n[1,2]\n\xff\xfe\n");
  append(project, turn(iso_ago(120'000), "Older", std::nullopt));
  build(project);
  ASSERT_EQ(items().size(), 3u);
  EXPECT_EQ(items()[0].kind, "day");
  EXPECT_EQ(items()[1].text, "Recent");
  EXPECT_EQ(items()[2].text, "Older");
  EXPECT_EQ(window_.get_remove_prompt(),
            "Remove the project \"shop\". The folder and its files stay as they are. Its 3 history items on this computer "
            "will be deleted. Type the name to confirm.");

  EXPECT_EQ(remove_prompt_text("a", 1),
            "Remove the project \"a\". The folder and its files stay as they are. Its 1 history item on this computer will "
            "be deleted. Type the name to confirm.");
  EXPECT_EQ(remove_prompt_text("a", 0),
            "Remove the project \"a\". The folder and its files stay as they are. Type the name to confirm.");
}

TEST_F(HistoryViewTest, AtMostThreeHundredTurns) {
  const std::string project = data.folder("busy");
  data.repo({.root = project});
  std::string lines;
  for (int i = 0; i < 320; ++i) lines += timeline_entry_line(turn(iso_ago(1000LL * (i + 1)), "t" + std::to_string(i), std::nullopt));
  append_raw(project, lines);
  build(project);
  std::size_t turns = 0;
  for (const HistoryItem& row : items()) turns += row.kind == "turn" ? 1 : 0;
  ASSERT_EQ(turns, 300u);
  EXPECT_EQ(items()[1].text, "t0");
  EXPECT_NE(window_.get_remove_prompt().find("Its 300 history items"), std::string::npos);
}

TEST_F(HistoryViewTest, TheStripListsTheFoldersLiveSessions) {
  const std::string project = data.folder("shop");
  const std::string other = data.folder("other");
  data.repo({.root = project});
  data.repo({.root = other});
  data.session({.id = "a", .root = project, .status = "running", .tool = "codex", .task = "Write tests"});
  data.session({.id = "b", .root = project, .status = "waiting", .tool = "claude_vscode", .task = std::nullopt});
  data.session({.id = "c", .root = other, .status = "running"});
  build(project);
  const auto& strip = window_.get_history_strip()->rows();
  ASSERT_EQ(strip.size(), 2u);
  EXPECT_EQ(strip[0].agent, "Codex");
  EXPECT_EQ(strip[0].text, "Write tests");
  EXPECT_FALSE(strip[0].waiting);
  EXPECT_EQ(strip[1].agent, "Claude");
  EXPECT_EQ(strip[1].text, "");
  EXPECT_TRUE(strip[1].waiting);
  EXPECT_EQ(strip[1].activity, "Waiting for input");
}

TEST_F(HistoryViewTest, ARebuildLeavesUnchangedRowsAlone) {
  const std::string project = data.folder("shop");
  data.repo({.root = project});
  for (int i = 0; i < 5; ++i) append(project, turn(iso_ago(60'000LL * (10 - i)), "t" + std::to_string(i), std::nullopt));
  build(project);
  ASSERT_EQ(items().size(), 6u);

  HistoryItemModel* model = window_.get_history_items();
  int changed = 0;
  std::vector<int> inserted;
  int removed = 0;
  QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
  QObject::connect(model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
    for (int i = first; i <= last; ++i) inserted.push_back(i);
  });
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
  build(project);
  EXPECT_EQ(changed + static_cast<int>(inserted.size()) + removed, 0);

  // A new turn comes in under today's heading: one row is inserted, no other row is touched.
  append(project, turn(iso_ago(1000), "newest", std::nullopt));
  build(project);
  EXPECT_EQ(inserted, std::vector<int>{1});
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(items()[1].text, "newest");
  EXPECT_EQ(items().back().text, "t0");
}

TEST_F(HistoryViewTest, CommitsOfARealRepository) {
  test::GitRepo repo("ann@example.com");
  repo.write("a.txt", "one\n");
  repo.commit("First commit");
  data.repo({.root = repo.root()});
  window_.set_view("timeline");
  build(repo.root());
  ASSERT_EQ(items().size(), 2u);
  EXPECT_EQ(items()[1].kind, "commit");
  EXPECT_EQ(items()[1].badge, "commit");
  EXPECT_EQ(items()[1].text, "First commit");
  EXPECT_EQ(items()[1].agent_line.rfind("Test · ", 0), 0u) << items()[1].agent_line;

  // A new commit shows at the next build.
  repo.write("a.txt", "two\n");
  repo.commit("Second commit");
  build(repo.root());
  ASSERT_EQ(items().size(), 3u);
  EXPECT_EQ(items()[1].text, "Second commit");

  // A ".git" that is not a repository gives no commits, and the turns still show.
  const std::string fake = data.folder("fake");
  std::ofstream(fake + "/.git") << "gitdir: /nowhere\n";
  data.repo({.root = fake});
  append(fake, turn(iso_ago(1000), "a turn", std::nullopt));
  build(fake);
  ASSERT_EQ(items().size(), 2u);
  EXPECT_EQ(items()[1].text, "a turn");
}

// With an event loop to answer to, the timeline and git are read on a job: the view first
// shows that it is loading (unless the job was done before the view was built, which a busy
// machine brings about), then the rows once the job answered, if it still shows the folder.
TEST_F(HistoryViewTest, TheSourcesAreReadOnAJobWhenItCanAnswer) {
  test::GitRepo repo("ann@example.com");
  repo.write("a.txt", "one\n");
  repo.commit("First commit");
  data.repo({.root = repo.root()});
  append(repo.root(), turn(iso_ago(1000), "a turn", std::nullopt));
  QObject target;
  set_post_target(&target);
  window_.set_view("timeline");
  one_shot_jobs().stop_and_join();
  build(repo.root());
  EXPECT_EQ(one_shot_jobs().size(), 1u);  // the read's job
  if (window_.get_history_loading()) {
    EXPECT_TRUE(items().empty());
  } else {
    EXPECT_EQ(items().size(), 3u);
  }
  const bool answered = test::wait_until([&] { return items().size() == 3u; }, std::chrono::seconds(30),
                                         std::chrono::milliseconds(10),
                                         [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
  set_post_target(nullptr);
  ASSERT_TRUE(answered);
  EXPECT_FALSE(window_.get_history_loading());
  EXPECT_EQ((std::set<std::string>{items()[1].text, items()[2].text}), (std::set<std::string>{"a turn", "First commit"}));
  // Read once: a build without a change shows the rows at once.
  build(repo.root());
  EXPECT_FALSE(window_.get_history_loading());
  EXPECT_EQ(items().size(), 3u);
}

// With an event loop to answer to, opening shows the header from the board's last scan at
// once and the rows when the job answered; an answer for a folder no longer shown (another
// one opened, or back on the board) changes nothing. A folder that the last scan does not
// know yet is looked up in the store.
TEST_F(HistoryViewTest, OpeningShowsTheHeaderAtOnceAndDropsStaleAnswers) {
  const std::string shop = data.folder("shop");
  const std::string blog = data.folder("blog");
  data.repo({.root = shop});
  data.repo({.root = blog});
  append(shop, turn(iso_ago(1000), "shop turn", std::nullopt));
  append(blog, turn(iso_ago(1000), "blog turn", std::nullopt));
  AppStateHandle state = data.state();
  (void)shared_project_scan(data.data_home());  // the board's scan
  QObject target;
  set_post_target(&target);
  // Every job's answer is in the queue once the jobs are joined.
  const auto take_every_answer = [] {
    one_shot_jobs().stop_and_join();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  };

  // Right after opening, the view waits for the job's answer with no rows, unless the job
  // already put a small timeline in the cache while the view was built: then it shows the
  // folder's own rows. Which of the two depends on the threads, never another folder's rows.
  const auto waits_or_shows = [&](const std::string& turn_text) {
    if (window_.get_history_loading()) {
      EXPECT_TRUE(items().empty());
    } else {
      ASSERT_EQ(items().size(), 2u);
      EXPECT_EQ(items()[1].text, turn_text);
    }
  };
  open_history_view(window_, state, shop, "record");
  EXPECT_EQ(window_.get_view(), "timeline");
  EXPECT_EQ(window_.get_history_folder(), "shop");
  EXPECT_EQ(window_.get_history_state(), "registered");
  waits_or_shows("shop turn");
  open_history_view(window_, state, blog, "record");
  EXPECT_EQ(window_.get_history_folder(), "blog");
  waits_or_shows("blog turn");
  const bool answered = test::wait_until([&] { return items().size() == 2u; }, std::chrono::seconds(30),
                                         std::chrono::milliseconds(10),
                                         [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
  take_every_answer();
  EXPECT_TRUE(answered);
  EXPECT_FALSE(window_.get_history_loading());
  EXPECT_EQ(window_.get_history_folder(), "blog");
  ASSERT_EQ(items().size(), 2u);
  EXPECT_EQ(items()[1].text, "blog turn");

  // Back on the board before the answer: the board stays, and the answer leaves the rows as
  // they were.
  open_history_view(window_, state, shop, "record");
  waits_or_shows("shop turn");
  const std::vector<HistoryItem> before_answer = items();
  state->borrow_mut()->selected_root.reset();
  window_.set_view("board");
  take_every_answer();
  EXPECT_EQ(window_.get_view(), "board");
  EXPECT_EQ(items(), before_answer);

  // A project that came into the store after the last scan.
  const std::string notes = data.folder("notes");
  data.repo({.root = notes});
  open_history_view(window_, state, notes, "rename");
  take_every_answer();
  set_post_target(nullptr);
  EXPECT_EQ(window_.get_view(), "timeline");
  EXPECT_EQ(window_.get_history_folder(), "notes");
  EXPECT_TRUE(window_.get_renaming());
}

TEST_F(HistoryViewTest, OpeningWithRenameOrRemove) {
  const std::string project = data.folder("shop");
  const std::string suggested = data.folder("scratch");
  data.repo({.root = project});
  data.repo({.root = suggested, .registered = false});
  data.session({.id = "s1", .root = suggested, .status = "running"});
  AppStateHandle state = data.state();
  struct Case {
    std::string folder, mode;
    bool renaming, removing;
  };
  const Case cases[] = {
      {project, "rename", true, false},
      {project, "remove", false, true},
      {project, "record", false, false},
      {suggested, "rename", false, false},
      {suggested, "remove", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    window_.set_renaming(true);
    window_.set_removing(true);
    window_.set_remove_name_input("typed");
    window_.set_remove_stop_recording(true);
    open_history_view(window_, state, c.folder, c.mode);
    EXPECT_EQ(window_.get_view(), "timeline");
    EXPECT_EQ(state->borrow()->selected_root, c.folder);
    EXPECT_EQ(window_.get_renaming(), c.renaming);
    EXPECT_EQ(window_.get_removing(), c.removing);
    if (c.renaming) {
      EXPECT_EQ(window_.get_rename_input(), "shop");
    }
    if (c.removing) {
      EXPECT_EQ(window_.get_remove_name_input(), "");
      EXPECT_FALSE(window_.get_remove_stop_recording());
    }
  }
  open_history_view(window_, state, data.folder("nowhere"), "record");
  EXPECT_EQ(window_.get_view(), "board");
  EXPECT_FALSE(state->borrow()->selected_root);
}

}  // namespace
}  // namespace vl::app
