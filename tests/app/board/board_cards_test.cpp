// test-label: app
// test-links: vl-app
// The project cards built from a scan: which projects get cards and which give "Live now"
// rows, the card's top session and its flags, the more-sessions line, the idle line, the
// links split around the repository and homepage, test pages and switch marks; and the
// shared session helpers (relative times, the running-first order, shortened home paths).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/board/cards.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"

namespace vl::app {
namespace {

constexpr std::int64_t kNow = 1'700'000'000'000;

// A time the given milliseconds before the fixed kNow, which the builds also get as now_ms, so
// ages do not depend on the clock. A negative number gives a time in the future.
std::string ago(std::int64_t ms) { return format_iso_ms(kNow - ms); }

// Last seen three hours ago, which is where "3h ago" in the idle lines comes from. Tests that need
// a discovered folder clear registered afterwards.
LocalRepo repo(std::string root, bool off_board = false) {
  LocalRepo r = empty_local_repo();
  r.root = root;
  r.name = root.substr(root.rfind('/') + 1);
  r.registered = true;
  r.last_seen_at = ago(3 * 3'600'000);
  if (off_board) r.off_board = true;
  return r;
}

LocalSession session(std::string id, std::string root, std::string status, std::int64_t seen_ago,
                     std::string tool = "claude_vscode") {
  LocalSession s;
  s.id = std::move(id);
  s.root = std::move(root);
  s.status = std::move(status);
  s.last_seen_at = ago(seen_ago);
  s.tool = std::move(tool);
  return s;
}

class CardsTest : public ::testing::Test {
 protected:
  void SetUp() override { set_current_lang(Lang::En); }
  // Hands over pointers to the fixture's own maps, so a test can change scan or a map and build
  // again. missing_folders is not set here; a test that needs it fills its own CardInputs.
  BoardCards build(bool arranging = false) {
    CardInputs in;
    in.editor_by_folder = &editors;
    in.remote_cache = &remotes;
    in.test_pages_by_folder = &pages;
    in.switch_marks = &marks;
    in.now_ms = kNow;
    in.arranging = arranging;
    return build_project_cards(scan, in);
  }
  LocalScan scan;
  std::unordered_map<std::string, std::string> editors;
  std::unordered_map<std::string, ProjectRemote> remotes;
  std::unordered_map<std::string, std::vector<TestPage>> pages;
  std::unordered_map<std::string, SwitchMark> marks;
};

// The discovered folders' "Live now" rows over a chain of scans, each the one before it with a
// few records moved (as the store scan patches them) or the same lists again, with folders
// found missing and back: always the folders with a session in the order of the suggestions.
TEST_F(CardsTest, DiscoveredFoldersLiveRowsFollowMovedSuggestions) {
  // Twelve folders in suggestion order. The sessions are in /s/2, /s/8 and /s/11, so only how
  // these three stand to each other matters; "/elsewhere" is no suggestion and gives no row.
  std::vector<std::string> order;
  for (int i = 0; i < 12; ++i) order.push_back(fmt::format("/s/{}", i));
  scan.sessions = {session("a", "/s/2", "running", 1'000), session("b", "/s/8", "waiting", 2'000),
                   session("c", "/s/11", "running", 3'000), session("d", "/elsewhere", "running", 4'000)};
  const auto to_front = [&](const char* root) {
    std::erase(order, root);
    order.insert(order.begin(), root);
  };
  const auto to_back = [&](const char* root) {
    std::erase(order, root);
    order.push_back(root);
  };
  constexpr std::uint64_t kId = 1ULL << 40;  // far from the ids of this process's scans
  // One scan of the chain: id, base and changed become projects_id, projects_base and
  // projects_changed, and say which scan it was patched from and which roots moved. missing holds
  // the folders found gone, and move changes the order first.
  struct Step {
    const char* what;
    std::uint64_t id, base;
    std::vector<std::string> changed;
    std::unordered_set<std::string> missing;
    std::function<void()> move = [] {};
  };
  // The rows start as 2, 8, 11 and become 11, 2, 8 at the second step; moving /s/9 to the front
  // leaves them so. With /s/8 missing only 11 and 2 remain. The last step but one names a base
  // that was never built, so its changes cannot be taken as steps from the rows before it. The
  // final reversal gives 8, 2, 11.
  const Step steps[] = {
      {"first", kId + 1, 0, {}, {}},
      {"a folder with a session to the front", kId + 2, kId + 1, {"/s/11"}, {}, [&] { to_front("/s/11"); }},
      {"another folder past them to the front", kId + 3, kId + 2, {"/s/9"}, {}, [&] { to_front("/s/9"); }},
      {"the same lists", kId + 3, 0, {}, {}},
      {"two folders to the back", kId + 4, kId + 3, {"/s/9", "/s/11"}, {}, [&] {
         to_back("/s/9");
         to_back("/s/11");
       }},
      {"one to the back, one to the front", kId + 5, kId + 4, {"/s/0", "/s/11"}, {}, [&] {
         to_back("/s/0");
         to_front("/s/11");
       }},
      {"a folder with a session found missing", kId + 6, kId + 5, {"/s/3"}, {"/s/8"}, [&] { to_front("/s/3"); }},
      {"the same lists, the folder back", kId + 6, kId + 5, {"/s/3"}, {}},
      {"patched from a scan not seen", kId + 8, kId + 7, {"/s/8"}, {}, [&] { to_back("/s/8"); }},
      {"a scan made by hand", 0, 0, {}, {}, [&] { std::reverse(order.begin(), order.end()); }},
  };
  for (const Step& step : steps) {
    // The moves add up in the shared order, so a step's expected rows depend on the steps before
    // it and the table cannot be reordered freely.
    step.move();
    scan.suggestions.clear();
    std::vector<std::string> expected;
    for (const std::string& root : order) {
      // A missing folder is left out of the suggestions and the expected rows, but keeps its place
      // in order, so it comes back where it stood.
      if (step.missing.contains(root)) continue;
      LocalRepo found = repo(root);
      found.registered.reset();
      scan.suggestions.push_back(found);
      if (root == "/s/2" || root == "/s/8" || root == "/s/11") expected.push_back(root);
    }
    scan.projects_id = step.id;
    scan.projects_base = step.base;
    scan.projects_changed = step.changed;
    CardInputs in;
    in.missing_folders = &step.missing;
    in.now_ms = kNow;
    std::vector<std::string> shown;
    for (const LiveSessionRow& row : build_project_cards(scan, in).live_rows) shown.push_back(row.project_path);
    EXPECT_EQ(shown, expected) << step.what;
  }
}

TEST_F(CardsTest, TenCardsThenLiveRowsForTheRestOffBoardAndDiscoveredFolders) {
  // Eleven projects on the board, one more than get a card. The last, /p/10, has a session, so it
  // turns up as a live row instead.
  for (int i = 0; i < 11; ++i) scan.board_repos.push_back(repo(fmt::format("/p/{:02}", i)));
  scan.board_repos.push_back(repo("/p/off-live", true));
  scan.board_repos.push_back(repo("/p/off-quiet", true));
  LocalRepo found = repo("/p/found");
  found.registered.reset();
  scan.suggestions.push_back(found);
  LocalRepo quiet = repo("/p/found-quiet");
  quiet.registered.reset();
  scan.suggestions.push_back(quiet);
  scan.sessions = {session("a", "/p/10", "running", 1'000), session("b", "/p/off-live", "waiting", 2'000),
                   session("c", "/p/found", "running", 3'000)};

  BoardCards built = build();
  ASSERT_EQ(built.cards.size(), 10u);
  EXPECT_EQ(built.card_keys.front(), "/p/00");
  EXPECT_EQ(built.card_keys.back(), "/p/09");
  EXPECT_EQ(built.registered_on_board, 10u);
  EXPECT_EQ(built.running_sessions, 2u);
  // The rows come in a fixed order: projects past the tenth card, then off-board ones, then
  // discovered folders. /p/off-quiet and /p/found-quiet have no session and give no row.
  ASSERT_EQ(built.live_rows.size(), 3u);
  EXPECT_EQ(built.live_rows[0].project_path, "/p/10");
  EXPECT_EQ(built.live_rows[1].project_path, "/p/off-live");
  EXPECT_TRUE(built.live_rows[1].waiting);
  EXPECT_EQ(built.live_rows[1].activity, "Waiting for input");
  EXPECT_EQ(built.live_rows[2].project_path, "/p/found");
  EXPECT_EQ(built.live_rows[2].session_id, "c");
  EXPECT_EQ(built.live_rows[2].agent, "Claude");

  // While arranging, the limit of ten does not hold: /p/10 gets its card and so drops out of the
  // live rows, leaving the off-board and the discovered one.
  BoardCards arranging = build(true);
  EXPECT_EQ(arranging.cards.size(), 11u);
  ASSERT_EQ(arranging.live_rows.size(), 2u);
  EXPECT_EQ(arranging.live_rows[0].project_path, "/p/off-live");
}

// The discovered folders' live rows follow their order among the suggestions from one build
// to the next: a folder moved, another put in before it, one gone, one on the board.
TEST_F(CardsTest, LiveRowsOfDiscoveredFoldersFollowEachNewOrder) {
  const auto found = [](const std::string& root) {
    LocalRepo r = repo(root);
    r.registered.reset();
    return r;
  };
  const auto rows = [&] {
    std::vector<std::string> paths;
    for (const LiveSessionRow& row : build().live_rows) paths.push_back(row.project_path);
    return paths;
  };
  scan.sessions = {session("a", "/f/a", "running", 1'000), session("b", "/f/b", "running", 2'000),
                   session("c", "/f/c", "waiting", 3'000)};
  scan.suggestions = {found("/f/a"), found("/f/quiet"), found("/f/b"), found("/f/c")};
  EXPECT_EQ(rows(), (std::vector<std::string>{"/f/a", "/f/b", "/f/c"}));
  scan.suggestions = {found("/f/c"), found("/f/quiet"), found("/f/b"), found("/f/a")};
  EXPECT_EQ(rows(), (std::vector<std::string>{"/f/c", "/f/b", "/f/a"}));
  scan.suggestions = {found("/f/new"), found("/f/c"), found("/f/b"), found("/f/a")};
  scan.sessions.push_back(session("d", "/f/new", "running", 500));
  EXPECT_EQ(rows(), (std::vector<std::string>{"/f/new", "/f/c", "/f/b", "/f/a"}));
  scan.suggestions = {found("/f/new"), found("/f/c"), found("/f/a")};
  // /f/b goes from the suggestions to the board, where it has a card, so its running session no
  // longer gives a live row.
  scan.board_repos = {repo("/f/b")};
  EXPECT_EQ(rows(), (std::vector<std::string>{"/f/new", "/f/c", "/f/a"}));
  // /f/new is gone from the suggestions while its session is still in the scan: a session alone
  // gives no row.
  scan.suggestions = {found("/f/c"), found("/f/a")};
  EXPECT_EQ(rows(), (std::vector<std::string>{"/f/c", "/f/a"}));
}

TEST_F(CardsTest, ProjectWithoutSessionsIsIdleWithItsPlaceLine) {
  scan.board_repos = {repo("/p/idle"), repo("/p/open")};
  editors["/p/open"] = "Cursor";
  BoardCards built = build();
  const ProjectCard& idle = built.cards[0];
  EXPECT_EQ(idle.status, "idle");
  EXPECT_FALSE(idle.has_session);
  EXPECT_EQ(idle.activity + idle.agent + idle.task + idle.ago + idle.more_sessions, "");
  EXPECT_TRUE(idle.sessions.empty());
  EXPECT_FALSE(idle.in_editor);

  const ProjectCard& open = built.cards[1];
  EXPECT_TRUE(open.in_editor);
  // The flag is true for the words about the open window and false for the idle part; a separator
  // stays with the word before it.
  std::vector<CardWord> expected = {{"●", true},        {"Cursor", true},      {"window", true},
                                    {"open ·", true},   {"AI idle ·", false},  {"3h ago", false}};
  EXPECT_EQ(open.place_words, expected);
  std::vector<std::string> none;
  for (const CardWord& word : idle.place_words) none.push_back(word.text);
  EXPECT_EQ(none, (std::vector<std::string>{"○", "No", "window", "open ·", "AI idle ·", "3h ago"}));
}

TEST_F(CardsTest, TopSessionFlagsAndTheMoreSessionsLine) {
  scan.board_repos = {repo("/p/a"), repo("/p/b"), repo("/p/c"), repo("/p/d")};
  scan.sessions = {
      // a: running first even though the waiting one is newer; +1 Waiting.
      session("a-wait", "/p/a", "waiting", 1'000), session("a-run", "/p/a", "running", 5'000, "cursor"),
      // b: three sessions, one of the two others waits: +2 · waiting 1.
      session("b1", "/p/b", "running", 1'000), session("b2", "/p/b", "waiting", 700'000),
      session("b3", "/p/b", "running", 3'000),
      // c: three, none of the others waiting: +2 Working.
      session("c1", "/p/c", "running", 1'000), session("c2", "/p/c", "running", 2'000),
      session("c3", "/p/c", "running", 3'000),
      // d: a waiting top session seen just under ten minutes ago.
      session("d1", "/p/d", "waiting", 599'000)};
  scan.sessions[1].task = "Fix the cart";
  BoardCards built = build();

  const ProjectCard& a = built.cards[0];
  EXPECT_EQ(a.status, "running");
  EXPECT_EQ(a.task, "Fix the cart");
  EXPECT_EQ(a.agent, "Cursor");
  EXPECT_TRUE(a.cursor_session);
  // A single other session is shown by its own state; with two others the line gives their number,
  // followed by how many wait, or by "Working" if none does.
  EXPECT_EQ(a.more_sessions, "+1 Waiting");
  EXPECT_TRUE(a.other_waiting);
  EXPECT_TRUE(a.other_waiting_recent);
  ASSERT_EQ(a.sessions.size(), 2u);
  EXPECT_EQ(a.sessions[0].session_id, "a-run");
  EXPECT_TRUE(a.sessions[1].waiting);

  EXPECT_EQ(built.cards[1].more_sessions, "+2 · waiting 1");
  EXPECT_TRUE(built.cards[1].other_waiting);
  EXPECT_FALSE(built.cards[1].other_waiting_recent);  // seen 11 minutes ago
  EXPECT_EQ(built.cards[2].more_sessions, "+2 Working");

  const ProjectCard& d = built.cards[3];
  EXPECT_TRUE(d.waiting_recent);
  // 599,000 ms is 9.98 minutes, which rounds to 10 in the text, while freshness goes by the
  // milliseconds and is still under 600,000.
  EXPECT_EQ(d.ago, "10m ago");
  EXPECT_EQ(d.more_sessions, "");
}

TEST_F(CardsTest, WaitingFreshnessStopsAtTenMinutesAndNeedsAReadableTime) {
  scan.board_repos = {repo("/p/a")};
  // The limit itself is no longer fresh: 599,999 is, 600,000 is not. A time five seconds ahead of
  // now counts as fresh.
  for (auto [seen, fresh] : std::vector<std::pair<std::int64_t, bool>>{{599'999, true}, {600'000, false}, {-5'000, true}}) {
    scan.sessions = {session("s", "/p/a", "waiting", seen)};
    EXPECT_EQ(build().cards[0].waiting_recent, fresh) << seen;
  }
  scan.sessions[0].last_seen_at = "not a time";
  BoardCards built = build();
  EXPECT_FALSE(built.cards[0].waiting_recent);
  EXPECT_EQ(built.cards[0].ago, "");
}

TEST_F(CardsTest, OwnLinksShareFourPlacesWithTheRepositoryAndHomepage) {
  auto with_links = [](std::string root, int n) {
    LocalRepo r = repo(std::move(root));
    for (int i = 0; i < n; ++i) r.links.push_back({fmt::format("l{}", i), fmt::format("https://x{}.example/", i)});
    return r;
  };
  scan.board_repos = {with_links("/p/four", 4), with_links("/p/five", 5), with_links("/p/both2", 2),
                      with_links("/p/both3", 3), with_links("/p/hidden", 3)};
  ProjectRemote both{"github", "https://github.com/o/r", "https://shop.example", {}};
  remotes["/p/both2"] = both;
  remotes["/p/both3"] = both;
  remotes["/p/hidden"] = both;
  // Index 4 is /p/hidden, so the order of board_repos above matters. Hiding the repository link
  // frees its place for one of the project's own links.
  scan.board_repos[4].hide_auto = {"repo"};
  BoardCards built = build();
  // The number of own links on the card, then of those behind it. A repository and a homepage take
  // one place each of the four. When the rest do not fit, one more place is given up: five links
  // alone give 3 and 2, not 4 and 1, and three links beside both others give 1 and 2.
  auto sizes = [&](int i) { return std::pair(built.cards[i].links.size(), built.cards[i].more_links.size()); };
  EXPECT_EQ(sizes(0), (std::pair<std::size_t, std::size_t>(4, 0)));
  EXPECT_EQ(sizes(1), (std::pair<std::size_t, std::size_t>(3, 2)));
  EXPECT_EQ(sizes(2), (std::pair<std::size_t, std::size_t>(2, 0)));
  EXPECT_EQ(sizes(3), (std::pair<std::size_t, std::size_t>(1, 2)));
  EXPECT_EQ(sizes(4), (std::pair<std::size_t, std::size_t>(3, 0)));
  // The index counts in the project's whole list of links, not within more_links: 0 to 2 are on
  // the card, so this one is 3.
  EXPECT_EQ(built.cards[1].more_links[0].index, 3);
  EXPECT_EQ(built.cards[2].repo_label, "Open on GitHub");
  EXPECT_TRUE(built.cards[2].github);
  EXPECT_TRUE(built.cards[2].has_homepage);
  EXPECT_EQ(built.cards[4].repo_label, "");
  EXPECT_TRUE(built.cards[4].github);  // still on GitHub, only the link is hidden
}

TEST_F(CardsTest, TestPagesAndSwitchMarks) {
  scan.board_repos = {repo("/p/one"), repo("/p/three")};
  pages["/p/one"] = {TestPage{"", "Shop", "http://localhost:5173/cart?x=1#top"}};
  pages["/p/three"] = {TestPage{"", "", "http://localhost:3000/"}, TestPage{"", "", "http://127.0.0.1:80/a"},
                       TestPage{"", "", "not a url"}};
  marks["/p/one"] = SwitchMark{"Switched", false, {}};
  marks["/p/three"] = SwitchMark{"No window is open", true, {}};
  BoardCards built = build();
  EXPECT_EQ(built.cards[0].tests_label, "↗ localhost:5173");
  // A page label leaves out the scheme, the query and the fragment. A bare "/" path and port 80,
  // the default for http, are dropped as well, and text that is not a URL is shown as it is.
  EXPECT_EQ(built.cards[0].test_pages[0].label, "localhost:5173/cart");
  EXPECT_EQ(built.cards[0].test_pages[0].title, "Shop");
  EXPECT_EQ(built.cards[1].tests_label, "↗ 3 test pages ▴");
  EXPECT_EQ(built.cards[1].test_pages[0].label, "localhost:3000");
  EXPECT_EQ(built.cards[1].test_pages[1].label, "127.0.0.1/a");
  EXPECT_EQ(built.cards[1].test_pages[2].label, "not a url");
  EXPECT_EQ(built.cards[0].switch_message, "Switched");
  EXPECT_FALSE(built.cards[0].switch_warning);
  EXPECT_TRUE(built.cards[1].switch_warning);
}

TEST(RelativeTime, Boundaries) {
  set_current_lang(Lang::En);
  // Values are rounded, but the unit is chosen before rounding. 90,000 ms is 1.5 minutes and gives
  // 2m; 3,599,000 ms is 59.98 minutes and gives 60m, not 1h; 172,799,000 ms gives 48h, and one
  // second more gives 2d. A time in the future is "just now".
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {89'999, "just now"},       {90'000, "2m ago"},         {3'599'000, "60m ago"},
      {3'600'000, "1h ago"},      {172'799'000, "48h ago"},   {172'800'000, "2d ago"},
      {-60'000, "just now"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(relative_time(kNow, format_iso_ms(kNow - d)), text) << d;
  EXPECT_EQ(relative_time(kNow, "yesterday"), "");
  set_current_lang(Lang::Ko);
  EXPECT_EQ(relative_time(kNow, format_iso_ms(kNow - 3'600'000)), "1시간 전");
  set_current_lang(Lang::De);
  EXPECT_EQ(relative_time(kNow, format_iso_ms(kNow - 180'000)), "vor 3 Min.");
  // Puts the language back, as it is shared by the whole process and a later test may compare
  // English texts.
  set_current_lang(Lang::En);
}

TEST(SessionOrder, RunningFirstThenNewestWithEqualOnesInInputOrder) {
  std::vector<LocalSession> s = {session("wait", "/p", "waiting", 0), session("run", "/p", "running", 0),
                                 session("open", "/p", "open", 0),    session("run2", "/p", "running", 0),
                                 session("e1", "/p", "ended", 0),     session("e2", "/p", "ended", 0)};
  s[0].last_seen_at = "2024-01-01T10:00:00.000Z";
  s[1].last_seen_at = "2024-01-01T09:00:00.000Z";
  s[2].last_seen_at = "2024-01-01T11:00:00.000Z";
  s[3].last_seen_at = "2024-01-01T09:30:00.000Z";
  s[4].last_seen_at = "";
  s[5].last_seen_at = "";
  std::vector<const LocalSession*> refs;
  for (const auto& x : s) refs.push_back(&x);
  sort_sessions_running_first(refs);
  std::vector<std::string> ids;
  for (const auto* x : refs) ids.push_back(x->id);
  // run2 is newer than run, and both come before open, the newest of all. Past the running ones
  // only the time counts: open at 11:00 precedes wait at 10:00, so waiting has no rank of its own.
  // The two without a time come last, as they stood.
  EXPECT_EQ(ids, (std::vector<std::string>{"run2", "run", "open", "wait", "e1", "e2"}));
  EXPECT_EQ(top_session_in_folder(s, "/p")->id, "run2");
  EXPECT_EQ(top_session_in_folder(s, "/q"), nullptr);
}

TEST(SessionHelpers, NamesKindsAndLabels) {
  set_current_lang(Lang::En);
  LocalSession s = session("x", "/p", "running", 0);
  const std::vector<std::pair<std::optional<std::string>, std::string>> activities = {
      {std::nullopt, "Writing a reply"}, {"edit", "Editing files"},   {"test", "Running tests"},
      {"other", "Running a tool"},       {"search", "Reading code"},  {"command", "Running command"},
      {"thinking", "Writing a reply"}};
  for (const auto& [activity, label] : activities) {
    s.activity = activity;
    EXPECT_EQ(activity_label(s), label);
  }
  s.status = "waiting";
  EXPECT_EQ(activity_label(s), "Waiting for input");

  std::vector<LocalSession> list = {session("1", "/p", "open", 0, "claude_vscode"),
                                    session("2", "/p", "running", 0, "gemini"),
                                    session("3", "/q", "waiting", 0, "claude_app")};
  list[1].origin = "vscode_ext";
  // pos carries the search on: each call starts there and leaves it past what it found, so
  // repeated calls walk the list. The open session is passed over, then gemini and claude follow,
  // then nothing. It has to go back to 0 before another walk.
  std::size_t pos = 0;
  EXPECT_EQ(active_session_agent(list, &pos), "gemini");
  EXPECT_EQ(active_session_agent(list, &pos), "claude");
  EXPECT_EQ(active_session_agent(list, &pos), std::nullopt);
  pos = 0;
  EXPECT_EQ(active_session_app(list, &pos), "vscode");
  EXPECT_EQ(active_session_app(list, &pos), "other");

  list[0].title = "";
  list[0].task = "task";
  pos = 0;
  auto line = first_session_in_folder(list, &pos, "/p");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->caption, "");  // a title, even an empty one, comes before the task
  EXPECT_EQ(first_session_in_folder(list, &pos, "/p")->agent, "Gemini");
  // The walk has passed both sessions of /p, and the one left is in /q. Unlike the two walks
  // above, this one takes an open session too.
  EXPECT_FALSE(first_session_in_folder(list, &pos, "/p"));
}

TEST(ShortenHomePath, OnlyAtAPathBoundary) {
  EXPECT_EQ(shorten_home_path("/home/al", "/home/al/x"), "~/x");
  EXPECT_EQ(shorten_home_path("/home/al", "/home/al"), "~");
  EXPECT_EQ(shorten_home_path("/home/al/", "/home/al/x"), "~/x");
  // The home path is a plain prefix here, but the next character is a letter and not a slash, so
  // the path stays whole.
  EXPECT_EQ(shorten_home_path("/home/al", "/home/alice/x"), "/home/alice/x");
  // An empty home is a prefix of every path, so it must not count as a match.
  EXPECT_EQ(shorten_home_path("", "/home/al/x"), "/home/al/x");
}

TEST(JsonLookups, KeysForAValueAndTheFirstActiveObject) {
  Json snoozed = Json::parse(R"({"a":"2024-05-01","b":"2024-05-02","c":"2024-05-01","d":1})");
  EXPECT_EQ(find_key_for_value(snoozed, "2024-05-01"), (std::vector<std::string>{"a", "c"}));
  // An entry that is not an object, such as the 3, is skipped rather than ending the search.
  std::vector<Json> items = {Json::parse(R"({"status":"idle"})"), Json(3), Json::parse(R"({"status":"launched","id":2})")};
  auto found = find_active_or_launched(items);
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)["id"], 2);
  EXPECT_FALSE(find_active_or_launched({Json::parse(R"({"status":true})")}));
}

}  // namespace
}  // namespace vl::app
