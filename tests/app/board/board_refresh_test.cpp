// test-label: app
// test-links: vl-app
// The board refresh on a real (offscreen) root window over fixture data folders: the cards
// updated in place, the "Live now" rows and their summary, the header flags, the empty-board
// texts, toasts and marks that expire, and the keyboard selection; and the editor-window
// match. The status tick's tests are in status_tick_test.cpp.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/board/board_caches.h"
#include "app/board/folders.h"
#include "app/board/refresh.h"
#include "core/local/registry.h"
#include "core/local/repo.h"
#include "core/local/scan.h"
#include "core/local/store.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/app/board/board_fixture.h"
#include "tests/support/e2e_process.h"

namespace vl::app {
namespace {

using test::BoardData;
using test::ProjectRecordSeed;
using test::SessionRecordSeed;

using test::RefreshTest;

TEST_F(RefreshTest, CardsAreUpdatedInPlaceWhenTheirCountStays) {
  const std::string shop = data.folder("shop");
  const std::string blog = data.folder("blog");
  data.repo({.root = shop});
  data.repo({.root = blog});
  data.order({shop, blog});
  data.session({.id = "s1", .root = shop, .task = "Fix the cart total"});
  EXPECT_EQ(refresh(), 1u);

  ProjectCardModel* cards = window_.get_cards();
  ASSERT_NE(cards, nullptr);
  ASSERT_EQ(cards->rowCount(), 2);
  EXPECT_EQ(cards->rows()[0].status, "running");
  EXPECT_EQ(cards->rows()[0].task, "Fix the cart total");
  EXPECT_EQ(cards->rows()[1].status, "idle");
  EXPECT_EQ(state->borrow()->card_keys, (std::vector<std::string>{shop, blog}));
  SessionRowModel* sessions = cards->sessions(0);
  EXPECT_TRUE(window_.get_any_running());
  EXPECT_TRUE(window_.get_any_working());
  EXPECT_EQ(window_.get_working_summary(), "1 working");
  EXPECT_EQ(window_.get_grid_columns(), 5);

  int resets = 0;
  int changes = 0;
  QObject::connect(cards, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(cards, &QAbstractItemModel::dataChanged, [&] { ++changes; });
  data.session({.id = "s1", .root = shop, .status = "waiting", .task = "Fix the cart total"});
  EXPECT_EQ(refresh(), 0u);
  EXPECT_EQ(resets, 0);
  EXPECT_GE(changes, 1);
  EXPECT_EQ(window_.get_cards(), cards);
  EXPECT_EQ(cards->sessions(0), sessions);
  EXPECT_EQ(cards->rows()[0].status, "waiting");
  EXPECT_TRUE(cards->rows()[0].waiting_recent);
  EXPECT_TRUE(window_.get_any_waiting());
  EXPECT_FALSE(window_.get_any_working());
  EXPECT_EQ(window_.get_working_summary(), "Quiet");
}

// Opening the board shows the last scan at once and the job's scan when it answers; an
// answer asked for before a later refresh that scanned the store itself, or before a later
// opening, is dropped, as it may be older than what the board shows by then.
TEST_F(RefreshTest, TheLastScanIsShownFirstAndAStaleAnswerIsDropped) {
  const std::string shop = data.folder("shop");
  data.repo({.root = shop});
  data.order({shop});
  const auto task_is = [&](const std::string& task) {
    data.session({.id = "s1", .root = shop, .task = task});
  };
  task_is("first");
  refresh();
  const auto shown_task = [&] { return window_.get_cards()->rows().at(0).task; };
  ASSERT_EQ(shown_task(), "first");

  struct Asked {
    std::function<std::shared_ptr<const LocalScan>()> scan;
    std::function<void(std::shared_ptr<const LocalScan>)> answer;
  };
  std::vector<Asked> asked;
  const ScanRunner runner = [&](auto scan, auto answer) { asked.push_back({std::move(scan), std::move(answer)}); };
  const auto open = [&] { (void)refresh_board_from_last_scan(window_, state, env(data), runner); };

  task_is("second, longer");
  open();
  EXPECT_EQ(shown_task(), "first") << "the last scan, at once";
  ASSERT_EQ(asked.size(), 1u);
  asked[0].answer(asked[0].scan());
  EXPECT_EQ(shown_task(), "second, longer") << "the job's answer";

  // A refresh that scanned the store came in between.
  task_is("third");
  open();
  std::shared_ptr<const LocalScan> older = asked[1].scan();
  task_is("fourth, longest of all");
  refresh();
  asked[1].answer(older);
  EXPECT_EQ(shown_task(), "fourth, longest of all");

  // A later opening came in between.
  task_is("fifth");
  open();
  open();
  ASSERT_EQ(asked.size(), 4u);
  older = asked[2].scan();
  task_is("sixth, and the last");
  asked[3].answer(asked[3].scan());
  asked[2].answer(older);
  EXPECT_EQ(shown_task(), "sixth, and the last");
}

// Nothing scanned yet (the first opening of a start): the store is not read on this thread,
// and the cards come with the job's answer.
TEST_F(RefreshTest, WithoutALastScanTheCardsComeWithTheAnswer) {
  const std::string shop = data.folder("shop");
  data.repo({.root = shop});
  data.order({shop});
  data.session({.id = "s1", .root = shop, .task = "first"});
  std::vector<std::function<void()>> asked;
  const ScanRunner runner = [&](auto scan, auto answer) { asked.push_back([scan, answer] { answer(scan()); }); };
  (void)refresh_board_from_last_scan(window_, state, env(data), runner);
  ProjectCardModel* before = window_.get_cards();
  EXPECT_TRUE(before == nullptr || before->rowCount() == 0) << "no cards before the answer";
  ASSERT_EQ(asked.size(), 1u);
  asked[0]();
  ProjectCardModel* cards = window_.get_cards();
  ASSERT_NE(cards, nullptr);
  ASSERT_EQ(cards->rowCount(), 1);
  EXPECT_EQ(cards->rows()[0].task, "first");
}

// A store change before anything was scanned (the start's first scan still under way) is not
// read on this thread: a job's answer brings it, after the first opening's answer, which is
// still shown when it comes first. Once a scan was made, a change is shown at once.
TEST_F(RefreshTest, AStoreChangeBeforeTheFirstScanIsReadOnAJob) {
  const std::string shop = data.folder("shop");
  data.repo({.root = shop});
  data.order({shop});
  const auto task_is = [&](const std::string& task) { data.session({.id = "s1", .root = shop, .task = task}); };
  const auto shown_task = [&] {
    ProjectCardModel* cards = window_.get_cards();
    return cards == nullptr || cards->rowCount() == 0 ? std::string("<none>") : cards->rows().at(0).task;
  };
  struct Asked {
    std::function<std::shared_ptr<const LocalScan>()> scan;
    std::function<void(std::shared_ptr<const LocalScan>)> answer;
  };
  std::vector<Asked> asked;
  const ScanRunner runner = [&](auto scan, auto answer) { asked.push_back({std::move(scan), std::move(answer)}); };

  task_is("first");
  (void)refresh_board_from_last_scan(window_, state, env(data), runner);
  ASSERT_EQ(asked.size(), 1u);
  // The first scan as it read the store, still under way: its result is not the process's yet.
  ScanCache first_scan_cache;
  std::shared_ptr<const LocalScan> first = scan_local_projects_shared(
      data.data_home(), data.now(), [](std::uint32_t) { return true; }, data.home(), first_scan_cache);
  task_is("second, longer");
  (void)refresh_board_after_store_change(window_, state, env(data), runner);
  EXPECT_EQ(shown_task(), "<none>") << "the store is not read on this thread";
  ASSERT_EQ(asked.size(), 2u);
  asked[0].answer(first);
  EXPECT_EQ(shown_task(), "first");
  asked[1].answer(asked[1].scan());
  EXPECT_EQ(shown_task(), "second, longer");

  task_is("third");
  (void)refresh_board_after_store_change(window_, state, env(data), runner);
  EXPECT_EQ(asked.size(), 2u) << "no job once a scan was made";
  EXPECT_EQ(shown_task(), "third");
}

TEST_F(RefreshTest, ExtrasSkipFoldersShownAsSuggestionsAndCloseWhenEmpty) {
  std::vector<std::string> roots;
  for (int i = 0; i < 11; ++i) {
    roots.push_back(data.folder(fmt::format("p{:02}", i)));
    data.repo({.root = roots.back()});
  }
  data.order(roots);
  data.session({.id = "late", .root = roots[10], .status = "waiting", .seen_ago_ms = 2'000});
  const std::string found = data.folder("found");
  data.repo({.root = found, .registered = false});
  data.session({.id = "found-s", .root = found, .seen_ago_ms = 1'000});
  window_.set_extras_shown(true);
  refresh();
  EXPECT_EQ(window_.get_cards()->rowCount(), 10);
  LiveSessionRowModel* extras = window_.get_extra_rows();
  ASSERT_EQ(extras->rowCount(), 2);
  EXPECT_EQ(window_.get_extras_summary(), "2 more · 1 waiting");
  EXPECT_TRUE(window_.get_extras_waiting());
  EXPECT_EQ(window_.get_extras_count(), 10);
  EXPECT_TRUE(window_.get_extras_shown());
  EXPECT_EQ(window_.get_slot_suggestions()->rowCount(), 0);  // ten cards: no empty slot

  // Down to three cards: the found folder fills an empty slot and leaves the extras.
  for (int i = 3; i < 11; ++i) ASSERT_TRUE(forget_repo(roots[static_cast<std::size_t>(i)], false, data.data_home()));
  refresh();
  EXPECT_EQ(window_.get_cards()->rowCount(), 3);
  EXPECT_EQ(window_.get_slot_suggestions()->rowCount(), 1);
  EXPECT_EQ(window_.get_slot_suggestions()->rows()[0].path, found);
  EXPECT_EQ(window_.get_extra_rows()->rowCount(), 0);
  EXPECT_EQ(window_.get_extras_summary(), "0 more working");
  EXPECT_FALSE(window_.get_extras_shown());
}

TEST_F(RefreshTest, EmptyBoardTextsAndServerMode) {
  refresh();
  EXPECT_EQ(window_.get_empty_title(), "No projects yet");
  EXPECT_EQ(window_.get_empty_hint(), "Use Claude Code or Codex and that folder is suggested here.");
  EXPECT_TRUE(window_.get_server_mode());
  data.repo({.root = data.folder("one"), .registered = false});
  ASSERT_TRUE(write_serverless_flag(true, data.data_home()));
  refresh();
  EXPECT_EQ(window_.get_empty_title(), "1 new folder waiting");
  EXPECT_EQ(window_.get_empty_hint(), "Open \"New folders\" in the header to add them as projects.");
  EXPECT_FALSE(window_.get_server_mode());
  EXPECT_EQ(window_.get_new_folder_count(), 1);
  EXPECT_TRUE(window_.get_new_folders_unseen());
  data.repo({.root = data.folder("two"), .registered = false});
  state->borrow_mut()->app_settings.boardSuggest = false;
  window_.set_shelf_open(true);
  refresh();
  EXPECT_EQ(window_.get_empty_title(), "2 new folders waiting");
  EXPECT_FALSE(window_.get_setting_board_suggest());
  EXPECT_FALSE(window_.get_new_folders_unseen());
  EXPECT_EQ(load_seen_new(data.data_home()).size(), 2u);
}

TEST_F(RefreshTest, ToastsMarksAndTheSelectionFollowTheClock) {
  const std::string a = data.folder("a");
  const std::string b = data.folder("b");
  data.repo({.root = a});
  data.repo({.root = b});
  const Instant now = std::chrono::steady_clock::now();
  {
    auto app = state->borrow_mut();
    app->toast_until = now + std::chrono::hours(1);
    app->switch_marks[a] = SwitchMark{"Switched", false, now + std::chrono::hours(1)};
    app->switch_marks[b] = SwitchMark{"Old", true, now - std::chrono::seconds(1)};
  }
  window_.set_toast("Renamed");
  window_.set_selected_card(7);
  refresh();
  EXPECT_EQ(window_.get_toast(), "Renamed");
  EXPECT_EQ(window_.get_selected_card(), 1);
  std::map<std::string, ProjectCard> cards;
  for (const auto& card : window_.get_cards()->rows()) cards[card.folder] = card;
  EXPECT_EQ(cards[a].switch_message, "Switched");
  EXPECT_EQ(cards[b].switch_message, "");
  EXPECT_FALSE(state->borrow()->switch_marks.contains(b));

  state->borrow_mut()->toast_until = now - std::chrono::milliseconds(1);
  ASSERT_TRUE(forget_repo(a, false, data.data_home()));
  ASSERT_TRUE(forget_repo(b, false, data.data_home()));
  refresh();
  EXPECT_EQ(window_.get_toast(), "");
  EXPECT_FALSE(state->borrow()->toast_until);
  EXPECT_EQ(window_.get_selected_card(), 0);
}

// The board names when it would next read differently by itself: the first of a folder
// label's time, a toast and a switch mark running out, a card's times rolling over and a
// waiting mark going stale, and the editors' windows while no watcher follows them.
TEST_F(RefreshTest, TheBoardNamesWhenItIsNextDue) {
  const std::string found = data.folder("found");
  data.repo({.root = found, .registered = false, .seen_ago_ms = 30'000});  // "just now" until 90 s
  refresh();
  ASSERT_TRUE(board_due_at(state));
  EXPECT_GT(*board_due_at(state), data.now());
  EXPECT_LE(*board_due_at(state), data.now() + 60'000);

  state->borrow_mut()->toast_until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  refresh();
  ASSERT_TRUE(board_due_at(state));
  EXPECT_LE(*board_due_at(state), data.now() + 5'001);
  state->borrow_mut()->toast_until.reset();

  // A card seen 10 minutes ago reads "10m ago" until 10.5 minutes; its waiting session (seen
  // 9 minutes ago, "9m ago" until 9.5) stops being fresh at 10 minutes.
  fixed_.lookups->set_windows_watched(true);
  const std::string card = data.folder("card");
  data.repo({.root = found, .registered = false, .seen_ago_ms = 3'600'000 * 30});  // hours: far off
  data.repo({.root = card, .seen_ago_ms = 600'000});
  refresh();
  ASSERT_TRUE(board_due_at(state));
  EXPECT_EQ(*board_due_at(state), data.now() + 30'000);
  data.session({.id = "w", .root = card, .status = "waiting", .seen_ago_ms = 540'000});
  refresh();
  ASSERT_TRUE(board_due_at(state));
  EXPECT_EQ(*board_due_at(state), data.now() + 30'000);
  data.session({.id = "w", .root = card, .status = "waiting", .seen_ago_ms = 575'000});
  refresh();
  ASSERT_TRUE(board_due_at(state));
  EXPECT_EQ(*board_due_at(state), data.now() + 25'000);

  // Unwatched editor windows are looked at again every 2 s.
  fixed_.lookups->set_windows_watched(false);
  refresh();
  ASSERT_TRUE(board_due_at(state));
  EXPECT_LE(*board_due_at(state), data.now() + 2'001);
}

// What a refresh keeps belongs to the state it refreshed, or to the caches that its
// environment names: a board refreshed after another leaves the other's due time alone.
TEST_F(RefreshTest, EachBoardKeepsWhatItsRefreshFound) {
  fixed_.lookups->set_windows_watched(true);  // no look-up due every 2 s
  const std::string found = data.folder("found");
  data.repo({.root = found, .registered = false, .seen_ago_ms = 30'000});  // "just now" until 90 s
  state->borrow_mut()->toast_until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  refresh();
  const std::optional<std::int64_t> first = board_due_at(state);
  ASSERT_TRUE(first);
  EXPECT_LE(*first, data.now() + 5'001);

  // The same store on a state without a toast, refreshed with caches of its own.
  const AppStateHandle other = data.state();
  BoardCaches given;
  RefreshEnv with_given = env(data);
  with_given.caches = &given;
  refresh_board(window_, other, with_given);
  ASSERT_TRUE(given.due_at);
  EXPECT_GT(*given.due_at, data.now() + 5'001);
  EXPECT_EQ(board_due_at(state), first);
  EXPECT_EQ(board_due_at(other, with_given), given.due_at);
  EXPECT_FALSE(board_due_at(other)) << "the state's own caches were not used";
}

TEST_F(RefreshTest, RepositoryFactsComeFromTheLookUps) {
  const std::string shop = data.folder("shop");
  data.repo({.root = shop});
  fixed_.remotes[shop] = ProjectRemote{"gitlab", "https://gitlab.com/acme/shop", "https://shop.example", {}};
  fixed_.windows = {OpenFolder{shop + "/src", "Cursor"}};
  refresh();  // the fixed look-ups answer at once, so the first refresh has them
  const ProjectCard& card = window_.get_cards()->rows()[0];
  EXPECT_EQ(card.repo_label, "Open on GitLab");
  EXPECT_TRUE(card.has_homepage);
  EXPECT_TRUE(card.in_editor);
  EXPECT_EQ(card.place_words[1].text, "Cursor");
  EXPECT_EQ(state->borrow()->remote_cache.at(shop).repo_url, "https://gitlab.com/acme/shop");
  EXPECT_EQ(fixed_.remote_calls, 1);
  refresh();
  EXPECT_EQ(fixed_.remote_calls, 1);
}

TEST(MatchEditorWindows, EqualInsideAndAroundButNotInsideHome) {
  auto project = [](std::string root) {
    LocalRepo r = empty_local_repo();
    r.root = std::move(root);
    return r;
  };
  std::vector<LocalRepo> projects = {project("/w/a"), project("/h"), project("/w/c/"), project("/w/d/sub"),
                                     project("/w/e")};
  std::vector<OpenFolder> windows = {{"/w/a/b", "Code"}, {"/h/x", "Cursor"}, {"/w/c", "Windsurf"},
                                     {"/w/d", "Cursor"}, {"/w/ee", "Cursor"}, {"/w/a", "Cursor"}};
  auto matched = match_editor_windows(projects, windows, "/h/");
  EXPECT_EQ(matched["/w/a"], "VS Code");  // the first match decides
  EXPECT_FALSE(matched.contains("/h"));   // the home folder does not take windows inside it
  EXPECT_EQ(matched["/w/c/"], "Windsurf");
  EXPECT_EQ(matched["/w/d/sub"], "Cursor");
  EXPECT_FALSE(matched.contains("/w/e"));
}

}  // namespace
}  // namespace vl::app
