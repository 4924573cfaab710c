// test-label: app
// test-links: vl-app
// When the browser-tab scan starts, and what its result changes on a real (offscreen) root
// window over a fixture data folder: the question, the log line written only when it
// changes, and the test pages that reach the project's card.
#include "app/runtime/tab_scan.h"

#include <gtest/gtest.h>

#include "app/board/board_actions.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "tests/app/board/board_fixture.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;

// Each row changes a few inputs of one decision. A request lifts only the spacing between scans:
// asked for after 1s it starts, but a hidden board, a running scan or a snapshot still holds it
// back. Unasked, 14s since the last scan is too soon and exactly 15s is enough, so the bound is
// inclusive.
TEST(TabScanDue, StartsWhenShownIdleAndAskedOrSpaced) {
  // One reading of the clock serves both the rows and the call, so the ages are exact and the 15s
  // row cannot drift past its bound.
  const Instant now = std::chrono::steady_clock::now();
  const struct {
    const char* what;
    bool requested, visible, busy, snapshot;
    std::optional<Instant> last;
    bool due;
  } cases[] = {
      {"the first scan", false, true, false, false, std::nullopt, true},
      {"too soon", false, true, false, false, now - 14s, false},
      {"spaced", false, true, false, false, now - 15s, true},
      {"asked for", true, true, false, false, now - 1s, true},
      {"hidden board", true, false, false, false, std::nullopt, false},
      {"one still runs", true, true, true, false, std::nullopt, false},
      {"a picture is taken", true, true, false, true, std::nullopt, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tab_scan_due(c.requested, c.visible, c.busy, c.snapshot, c.last, now), c.due) << c.what;
}

// The shop is put in first, yet the blog comes first in the line, because the order is that of the
// paths. A project that listens without an open page is still listed, with a page count of 0.
TEST(TabScanLog, ListsEachListeningProjectByPathThenTheBrowsersErrors) {
  TabScanResult result;
  EXPECT_EQ(tab_scan_log_line(result), "테스트 페이지 · 개발 서버 없음");
  result.ports = {{"/w/shop", {3000, 3001}}, {"/w/blog", {8080}}};
  result.pages = {{"/w/shop", {TabPage{"http://localhost:3000/", std::nullopt, 3000}}}};
  result.errors = {"Google Chrome: x", "Vivaldi: y"};
  EXPECT_EQ(tab_scan_log_line(result),
            "테스트 페이지 · blog 포트 8080 → 페이지 0 · shop 포트 3000,3001 → 페이지 1"
            " · 브라우저를 못 읽음: Google Chrome: x / Vivaldi: y");
}

class TabScanApply : public test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    // The skip ends only this SetUp and keeps the test body from running; TearDown still follows.
    if (test::board_parent().empty()) GTEST_SKIP() << "no folder outside the temporary folders";
    state = data.state();
    shop = data.folder("shop");
    // The project has to be in the store before the refresh, which gives the board the one card
    // that the page checks read.
    data.repo({.root = shop});
    (void)refresh_board(window_, state, env(data));
    log = std::make_shared<const std::string>(join_path(data.data_home(), "app.log"));
  }
  // Counts line ends, so each written log line adds one; a log file that does not exist yet counts
  // as 0.
  int log_lines() {
    const std::string text = try_read_file(*log).value_or("");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }

  test::BoardData data;
  AppStateHandle state;
  std::string shop;
  LogPath log;
};

TEST_F(TabScanApply, AsksOnlyWhileUnsetWithAListeningProject) {
  const struct {
    std::optional<bool> setting;
    bool listening;
    bool asks;
  } cases[] = {{std::nullopt, true, true}, {std::nullopt, false, false}, {false, true, false}, {true, true, false}};
  for (const auto& c : cases) {
    TabScanResult result;
    result.setting = c.setting;
    if (c.listening) result.ports = {{shop, {3000}}};
    // Starts from the opposite of the expected answer, so a call that leaves the prompt untouched
    // fails in every row.
    window_.set_browser_tabs_prompt(!c.asks);
    apply_tab_scan_result(window_, state, log, result);
    EXPECT_EQ(window_.get_browser_tabs_prompt(), c.asks) << c.setting.value_or(false) << c.listening;
  }
}

TEST_F(TabScanApply, StoresThePagesForTheCardAndLogsOnlyChanges) {
  TabScanResult result;
  result.setting = true;
  result.ports = {{shop, {3000}}};
  result.pages = {{shop, {TabPage{"http://localhost:3000/cart", "Cart", 3000}}}};
  apply_tab_scan_result(window_, state, log, result);
  EXPECT_EQ(log_lines(), 1);
  ASSERT_EQ(state->borrow()->test_pages_by_folder.count(shop), 1u);
  ProjectCardModel* cards = window_.get_cards();
  ASSERT_NE(cards, nullptr);
  ASSERT_EQ(cards->rowCount(), 1);
  ASSERT_EQ(cards->rows()[0].test_pages.size(), 1u);
  EXPECT_EQ(cards->rows()[0].test_pages[0].url, "http://localhost:3000/cart");
  EXPECT_EQ(cards->rows()[0].test_pages[0].title, "Cart");

  apply_tab_scan_result(window_, state, log, result);  // the same line again: not written
  EXPECT_EQ(log_lines(), 1);

  // The port still listens, so only the page count in the log line falls from 1 to 0; that
  // difference is what gets the second line written.
  result.pages.clear();  // the tab was closed
  apply_tab_scan_result(window_, state, log, result);
  EXPECT_EQ(log_lines(), 2);
  EXPECT_TRUE(state->borrow()->test_pages_by_folder.empty());
  EXPECT_TRUE(window_.get_cards()->rows()[0].test_pages.empty());
}

// A running browser whose tabs cannot be read is said on the board while a project listens
// and the setting is on; the note goes once it can be read, and follows the language.
TEST_F(TabScanApply, TheBoardSaysWhichBrowsersTabsCannotBeRead) {
  TabScanResult result;
  result.setting = true;
  result.ports = {{shop, {3000}}};
  // The reason belongs to the error text and the bare name to the unread list; the note on the
  // board names the browser without the reason.
  result.errors = {"Firefox: 세션 파일이 없음"};
  result.unread = {"Firefox"};
  apply_tab_scan_result(window_, state, log, result);
  EXPECT_EQ(window_.get_browser_tabs_note(), "Can't read the open tabs of Firefox, so test pages open there don't show");
  set_current_lang(Lang::Fr);
  // No scan result is passed here: the note is made again in the new language from what the
  // earlier apply left in the state.
  show_browser_tabs_note(window_, state);
  EXPECT_EQ(window_.get_browser_tabs_note(),
            "Impossible de lire les onglets ouverts de Firefox : les pages de test qui y sont ouvertes n'apparaissent pas");
  set_current_lang(Lang::En);

  const struct {
    const char* what;
    void (*change)(TabScanResult&);
  } quiet[] = {
      {"read again", [](TabScanResult& r) { r.unread.clear(); }},
      {"no dev server", [](TabScanResult& r) { r.ports.clear(); }},
      {"setting unset", [](TabScanResult& r) { r.setting.reset(); }},
  };
  for (const auto& c : quiet) {
    // Brings the note back before each change; without this, the second and third rows would find
    // it already empty and prove nothing.
    apply_tab_scan_result(window_, state, log, result);
    ASSERT_NE(window_.get_browser_tabs_note(), "") << c.what;
    TabScanResult next = result;
    c.change(next);
    apply_tab_scan_result(window_, state, log, next);
    EXPECT_EQ(window_.get_browser_tabs_note(), "") << c.what;
  }
}

// A scan's job posts its result only when applying it would change something: after a result
// was applied, the same result again changes nothing, and each output that differs does.
TEST_F(TabScanApply, OnlyAResultThatDiffersFromTheBoardChangesIt) {
  TabScanResult applied;
  applied.ports = {{shop, {3000}}};  // setting unset: the question is shown
  applied.pages = {{shop, {TabPage{"http://localhost:3000/cart", "Cart", 3000}}}};
  apply_tab_scan_result(window_, state, log, applied);
  // Reads the window and the state anew at each call, so the comparison is with what the board
  // holds at that moment.
  const auto shown = [&] {
    TabScanShown board;
    board.prompt = window_.get_browser_tabs_prompt();
    board.log_line = state->borrow()->last_scan_log;
    board.pages = state->borrow()->test_pages_by_folder;
    board.unread = state->borrow()->unread_browsers;
    return board;
  };
  // The baseline for the rows below: an answer that was always true would pass all of them and
  // fail here.
  EXPECT_FALSE(tab_scan_changes(applied, shown()));

  const struct {
    const char* what;
    // The folder is handed in because a lambda that captures nothing, as a plain function pointer
    // needs, cannot reach the fixture's member.
    void (*change)(TabScanResult&, const std::string& shop);
  } cases[] = {
      {"the question", [](TabScanResult& r, const std::string&) { r.setting = false; }},
      {"another port", [](TabScanResult& r, const std::string& shop) { r.ports[shop].push_back(3001); }},
      {"a browser error", [](TabScanResult& r, const std::string&) { r.errors.push_back("Vivaldi: x"); }},
      {"a new title", [](TabScanResult& r, const std::string& shop) { r.pages[shop][0].title = "Checkout"; }},
      {"the tab closed", [](TabScanResult& r, const std::string&) { r.pages.clear(); }},
      {"a browser allowed already", [](TabScanResult& r, const std::string&) { r.allowed_already = true; }},
  };
  // Nothing is applied in this loop, so each row differs from the same board by its one change. A
  // new title leaves the log line as it was, since that line only counts pages, so the stored
  // pages themselves must be compared.
  for (const auto& c : cases) {
    TabScanResult result = applied;
    c.change(result, shop);
    EXPECT_TRUE(tab_scan_changes(result, shown())) << c.what;
  }
}

}  // namespace
}  // namespace vl::app
