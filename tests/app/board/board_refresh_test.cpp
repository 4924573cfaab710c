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

// A new folder's time is read only on the open shelf, which refreshes the board as it opens:
// while the shelf is closed the time rolling over leaves the rows as they are; on the open
// shelf "2m ago" reads "3m ago" from its minute on.
TEST_F(RefreshTest, NewFolderTimesRollOverOnlyOnTheOpenShelf) {
  const std::string found = data.folder("found");
  data.repo({.root = found, .registered = false, .seen_ago_ms = 120'000});  // "2m ago" until 150 s
  state->borrow_mut()->app_settings.boardSuggest = false;  // no slot suggestion shows a time
  const auto refresh_at = [&](std::int64_t after_ms) {
    RefreshEnv e = env(data);
    const std::int64_t now = data.now() + after_ms;
    e.now_ms = [now] { return now; };
    (void)refresh_board(window_, state, e);
  };
  const auto label = [&] { return window_.get_new_folders()->rows().at(0).ai_label; };

  refresh_at(0);
  EXPECT_EQ(label(), "2m ago");
  int changes = 0;
  QObject::connect(window_.get_new_folders(), &QAbstractItemModel::dataChanged, [&] { ++changes; });
  refresh_at(31'000);
  EXPECT_EQ(label(), "2m ago");
  EXPECT_EQ(changes, 0);

  window_.set_shelf_open(true);
  refresh_at(0);
  EXPECT_EQ(label(), "2m ago");
  refresh_at(29'999);
  EXPECT_EQ(label(), "2m ago");
  refresh_at(30'000);
  EXPECT_EQ(label(), "3m ago");
}

// A time rolling over on the open shelf changes the rows whose text changes and no other.
TEST_F(RefreshTest, ARolloverOnTheOpenShelfChangesOnlyTheRowsThatAreDue) {
  const std::string soon = data.folder("soon");
  const std::string later = data.folder("later");
  const std::string busy = data.folder("busy");
  data.repo({.root = soon, .registered = false, .seen_ago_ms = 120'000});     // "2m ago" until +30 s
  data.repo({.root = later, .registered = false, .seen_ago_ms = 1'190'000});  // "20m ago" until +40 s
  data.repo({.root = busy, .registered = false, .seen_ago_ms = 60'000});
  data.session({.id = "s1", .root = busy});
  state->borrow_mut()->app_settings.boardSuggest = false;  // no slot suggestion shows a time
  window_.set_shelf_open(true);
  const auto refresh_at = [&](std::int64_t after_ms) {
    RefreshEnv e = env(data);
    const std::int64_t now = data.now() + after_ms;
    e.now_ms = [now] { return now; };
    (void)refresh_board(window_, state, e);
  };
  FolderRowModel* rows = window_.get_new_folders();
  const auto label = [&](const std::string& root) {
    for (const FolderRow& row : rows->rows())
      if (row.path == root) return row.ai_label;
    return std::string("(none)");
  };
  refresh_at(0);
  ASSERT_EQ(label(soon), "2m ago");
  ASSERT_EQ(label(later), "20m ago");
  const std::vector<FolderRow> before = rows->rows();

  std::vector<std::string> touched;
  int resets = 0;
  QObject::connect(rows, &QAbstractItemModel::dataChanged, [&](const QModelIndex& top, const QModelIndex& bottom) {
    for (int i = top.row(); i <= bottom.row(); ++i) touched.push_back(rows->rows().at(static_cast<std::size_t>(i)).path);
  });
  QObject::connect(rows, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(rows, &QAbstractItemModel::rowsRemoved, [&] { ++resets; });
  QObject::connect(rows, &QAbstractItemModel::rowsMoved, [&] { ++resets; });

  refresh_at(29'999);
  EXPECT_TRUE(touched.empty());
  refresh_at(30'000);
  EXPECT_EQ(label(soon), "3m ago");
  EXPECT_EQ(touched, std::vector<std::string>{soon});
  EXPECT_EQ(resets, 0);
  touched.clear();
  refresh_at(39'999);
  EXPECT_TRUE(touched.empty());
  refresh_at(40'000);
  EXPECT_EQ(label(later), "21m ago");
  EXPECT_EQ(touched, std::vector<std::string>{later});
  EXPECT_EQ(resets, 0);

  // The rows equal those built whole at that time.
  const std::string data_home = state->borrow()->data_home;
  const std::int64_t end = data.now() + 40'000;
  const LocalScan scan = scan_local_projects(data_home, end, [](std::uint32_t) { return true; }, data.home());
  const FolderLists lists = build_folder_lists(scan, load_seen_new(data_home), true, data.home(), end);
  EXPECT_EQ(rows->rows(), lists.new_folders);
  EXPECT_NE(rows->rows(), before);
}

// A language switch leaves the rows of the closed shelf alone (nobody reads them) and changes
// the lists' labels and the settings' lists at once; opening the shelf relabels its rows where
// they stand, and a switch on the open shelf does so at once. Rows are never reset, moved,
// added or removed by it, and end as a whole build in that language gives them.
TEST_F(RefreshTest, ALanguageSwitchRelabelsTheShelfRowsWhereTheyStand) {
  const std::string idle = data.folder("idle");
  const std::string busy = data.folder("busy");
  const std::string hidden = data.folder("hidden");
  data.repo({.root = idle, .registered = false, .seen_ago_ms = 120'000});
  data.repo({.root = busy, .registered = false, .seen_ago_ms = 60'000});
  data.repo({.root = hidden, .off_board = true, .seen_ago_ms = 60'000});
  data.session({.id = "s1", .root = busy});
  state->borrow_mut()->app_settings.boardSuggest = false;  // no slot suggestion shows a time
  set_current_lang(Lang::En);
  (void)refresh();
  FolderRowModel* rows = window_.get_new_folders();
  ASSERT_EQ(rows->rows().size(), 2u);
  const std::vector<FolderRow> english = rows->rows();

  int changed = 0;
  int reshaped = 0;
  QObject::connect(rows, &QAbstractItemModel::dataChanged, [&] { ++changed; });
  QObject::connect(rows, &QAbstractItemModel::modelReset, [&] { ++reshaped; });
  QObject::connect(rows, &QAbstractItemModel::rowsInserted, [&] { ++reshaped; });
  QObject::connect(rows, &QAbstractItemModel::rowsRemoved, [&] { ++reshaped; });
  QObject::connect(rows, &QAbstractItemModel::rowsMoved, [&] { ++reshaped; });
  const std::string data_home = state->borrow()->data_home;
  const auto whole = [&](bool shelf_open) {
    const LocalScan scan = scan_local_projects(data_home, data.now(), [](std::uint32_t) { return true; }, data.home());
    return build_folder_lists(scan, load_seen_new(data_home), shelf_open, data.home(), data.now());
  };

  set_current_lang(Lang::Ko);
  (void)refresh();
  EXPECT_EQ(rows->rows(), english);
  EXPECT_EQ(changed, 0);
  FolderLists korean = whole(false);
  EXPECT_EQ(window_.get_hidden_projects_label(), korean.hidden_projects_label);
  EXPECT_EQ(window_.get_ignored_folders_label(), korean.ignored_folders_label);
  EXPECT_EQ(window_.get_hidden_projects()->rows(), korean.hidden_projects);
  EXPECT_NE(korean.hidden_projects_label, "Hidden projects 1");

  const auto relabelled = [&] { return test::pump_until([&] { return !rows->change_pending(); }); };
  window_.set_shelf_open(true);
  (void)refresh();
  ASSERT_TRUE(relabelled());
  EXPECT_EQ(rows->rows(), whole(true).new_folders);
  EXPECT_NE(rows->rows(), english);
  EXPECT_GT(changed, 0);
  EXPECT_EQ(reshaped, 0);

  changed = 0;
  set_current_lang(Lang::En);
  (void)refresh();
  ASSERT_TRUE(relabelled());
  EXPECT_EQ(rows->rows(), english);
  EXPECT_GT(changed, 0);
  EXPECT_EQ(reshaped, 0);
  EXPECT_EQ(window_.get_hidden_projects_label(), "Hidden projects 1");
}

// On the open shelf a switch relabels the rows over several turns. Whatever comes before the
// last row has its label (a store change and its refresh, another switch), every row ends as
// a whole build in the newest language gives it.
TEST_F(RefreshTest, RowsRelabelledOverSeveralTurnsEndInTheNewestLanguage) {
  constexpr int kFolders = 60;
  std::vector<std::string> found;
  for (int i = 0; i < kFolders; ++i) {
    found.push_back(data.folder(fmt::format("found{}", i)));
    data.repo({.root = found.back(), .registered = false, .seen_ago_ms = 600'000LL * (i + 1)});
  }
  data.session({.id = "s1", .root = found[5]});
  state->borrow_mut()->app_settings.boardSuggest = false;
  set_current_lang(Lang::En);
  window_.set_shelf_open(true);
  (void)refresh();
  FolderRowModel* rows = window_.get_new_folders();
  ASSERT_EQ(rows->rows().size(), static_cast<std::size_t>(kFolders));
  const std::string data_home = state->borrow()->data_home;
  const auto whole = [&] {
    const LocalScan scan = scan_local_projects(data_home, data.now(), [](std::uint32_t) { return true; }, data.home());
    return build_folder_lists(scan, load_seen_new(data_home), true, data.home(), data.now()).new_folders;
  };
  const auto relabelled = [&] { return test::pump_until([&] { return !rows->change_pending(); }); };
  const auto switch_to = [&](Lang lang) {
    set_current_lang(lang);
    (void)refresh();
  };
  int edits = 0;
  const auto edit_and_refresh = [&] {
    // A folder used moves to the top; a session starts in another.
    ++edits;
    ASSERT_TRUE(touch_repo(data_home, found[static_cast<std::size_t>(kFolders - 10 * edits)],
                           format_iso_ms(data.now() - 1'000LL * edits)));
    data.session({.id = fmt::format("e{}", edits), .root = found[static_cast<std::size_t>(10 + edits)]});
    (void)refresh();
  };

  switch_to(Lang::Ko);
  ASSERT_TRUE(rows->change_pending());
  edit_and_refresh();
  ASSERT_TRUE(rows->change_pending());
  ASSERT_TRUE(relabelled());
  EXPECT_EQ(rows->rows(), whole()) << "a refresh while the rows were relabelled";

  switch_to(Lang::Ja);
  ASSERT_TRUE(rows->change_pending());
  switch_to(Lang::De);
  edit_and_refresh();
  ASSERT_TRUE(relabelled());
  EXPECT_EQ(rows->rows(), whole()) << "a second switch before the first was done";
  set_current_lang(Lang::En);
}

TEST_F(RefreshTest, ADeletedDiscoveredFolderIsGoneAtTheNextRefresh) {
  const std::string kept = data.folder("kept");
  const std::string gone = data.folder("gone");
  data.repo({.root = kept, .registered = false});
  data.repo({.root = gone, .registered = false});
  refresh();
  EXPECT_EQ(window_.get_new_folder_count(), 2);
  std::filesystem::remove_all(gone);
  refresh();  // the look-ups here answer at once; the worker's answer comes a moment later
  EXPECT_EQ(window_.get_new_folder_count(), 1);
  EXPECT_EQ(window_.get_new_folders()->rows()[0].path, kept);
  ASSERT_TRUE(ensure_dir(gone));
  refresh();
  EXPECT_EQ(window_.get_new_folder_count(), 2);
}

// A refresh where only sessions changed rebuilds just the folder rows of their folders; after
// each kind of change the lists must equal those built from the whole scan.
TEST_F(RefreshTest, FolderRowsFollowEverySessionChange) {
  std::vector<std::string> found;
  for (int i = 0; i < 5; ++i) {
    found.push_back(data.folder(fmt::format("found{}", i)));
    data.repo({.root = found.back(), .registered = false, .seen_ago_ms = 600'000LL * (i + 1)});
  }
  const std::string hidden = data.folder("hidden");
  data.repo({.root = hidden, .off_board = true});
  data.session({.id = "s1", .root = found[2]});
  refresh();
  const std::string data_home = state->borrow()->data_home;
  const std::string session_file = join_path(local_sessions_dir(data_home), "s1.json");
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"a session starts in another folder", [&] { data.session({.id = "s2", .root = found[4], .status = "waiting"}); }},
      {"a session turns waiting", [&] { data.session({.id = "s1", .root = found[2], .status = "waiting"}); }},
      {"a session starts on a hidden project", [&] { data.session({.id = "s3", .root = hidden}); }},
      {"a second session joins a folder", [&] { data.session({.id = "s4", .root = found[4], .tool = "codex"}); }},
      {"a session ends", [&] { ASSERT_TRUE(remove_file(session_file)); }},
      {"nothing changes", [] {}},
  };
  for (const Step& step : steps) {
    step.change();
    refresh();
    const LocalScan scan = scan_local_projects(data_home, data.now(), [](std::uint32_t) { return true; }, data.home());
    const FolderLists lists = build_folder_lists(scan, load_seen_new(data_home), false, data.home(), data.now());
    EXPECT_EQ(window_.get_new_folders()->rows(), lists.new_folders) << step.what;
    EXPECT_EQ(window_.get_hidden_projects()->rows(), lists.hidden_projects) << step.what;
  }
}

// A refresh after project records changed (a tool call moves a folder's lastSeenAt, a card
// move reorders the projects) moves and rebuilds just their rows; after each change the lists
// equal those built from the whole scan.
TEST_F(RefreshTest, FolderRowsFollowEveryProjectChange) {
  std::vector<std::string> found;
  for (int i = 0; i < 5; ++i) {
    found.push_back(data.folder(fmt::format("found{}", i)));
    data.repo({.root = found.back(), .registered = false, .seen_ago_ms = 600'000LL * (i + 1)});
  }
  const std::string card = data.folder("card");
  const std::string hidden1 = data.folder("hidden1");
  const std::string hidden2 = data.folder("hidden2");
  data.repo({.root = card});
  data.repo({.root = hidden1, .off_board = true});
  data.repo({.root = hidden2, .off_board = true});
  data.order({card, hidden1, hidden2});
  data.session({.id = "s1", .root = found[1]});
  refresh();
  const std::string data_home = state->borrow()->data_home;
  FolderRowModel* rows = window_.get_new_folders();
  int moved = 0;
  int changed = 0;
  QObject::connect(rows, &QAbstractItemModel::rowsMoved, [&] { ++moved; });
  QObject::connect(rows, &QAbstractItemModel::dataChanged, [&] { ++changed; });
  const auto used = [&](const std::string& root, std::int64_t ago_ms) {
    ASSERT_TRUE(touch_repo(data_home, root, format_iso_ms(data.now() - ago_ms)));
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    int moves;  // -1: not counted
  };
  const Step steps[] = {
      {"the oldest folder is used", [&] { used(found[4], 5'000); }, 1},
      {"a folder is used again in its place", [&] { used(found[4], 4'000); }, 0},
      {"two folders are used", [&] { used(found[2], 3'000); used(found[3], 2'000); }, -1},
      {"the hidden projects swap places", [&] { data.order({card, hidden2, hidden1}); }, 0},
      {"a folder is registered", [&] { data.repo({.root = found[0]}); }, -1},
  };
  for (const Step& step : steps) {
    moved = 0;
    changed = 0;
    step.change();
    refresh();
    const LocalScan scan = scan_local_projects(data_home, data.now(), [](std::uint32_t) { return true; }, data.home());
    const FolderLists lists = build_folder_lists(scan, load_seen_new(data_home), false, data.home(), data.now());
    EXPECT_EQ(window_.get_new_folders()->rows(), lists.new_folders) << step.what;
    EXPECT_EQ(window_.get_hidden_projects()->rows(), lists.hidden_projects) << step.what;
    if (step.moves >= 0) {
      EXPECT_EQ(moved, step.moves) << step.what;
      EXPECT_LE(changed, 1) << step.what;  // the changed folder's row only
    }
  }
}

// The shelf's mark of unseen folders as the shelf opens and closes and the store changes:
// opening it marks every folder on it seen; a folder used again stays seen; a new folder, or
// a seen list that lost folders, is unseen until the shelf opens again.
TEST_F(RefreshTest, TheUnseenMarkFollowsTheShelfAndTheStore) {
  const std::string one = data.folder("one");
  const std::string two = data.folder("two");
  data.repo({.root = one, .registered = false, .seen_ago_ms = 600'000});
  data.repo({.root = two, .registered = false, .seen_ago_ms = 1'200'000});
  const std::string data_home = state->borrow()->data_home;
  const auto shelf = [&](bool open) {
    window_.set_shelf_open(open);
    refresh();
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    bool unseen;
    std::size_t seen;  // entries of the seen file
  };
  const Step steps[] = {
      {"two new folders", [&] { shelf(false); }, true, 0},
      {"the shelf opens", [&] { shelf(true); }, false, 2},
      {"the shelf closes", [&] { shelf(false); }, false, 2},
      {"a folder is used while it is closed",
       [&] {
         ASSERT_TRUE(touch_repo(data_home, two, format_iso_ms(data.now() - 1'000)));
         refresh();
       },
       false, 2},
      {"the shelf opens again", [&] { shelf(true); }, false, 2},
      {"a third folder comes while it is open",
       [&] {
         data.repo({.root = data.folder("three"), .registered = false, .seen_ago_ms = 5'000});
         refresh();
       },
       false, 3},
      {"the shelf closes again", [&] { shelf(false); }, false, 3},
      {"the seen list loses a folder",
       [&] {
         save_seen_new(data_home, {one, two});
         refresh();
       },
       true, 2},
      {"the shelf opens once more", [&] { shelf(true); }, false, 3},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(window_.get_new_folders_unseen(), step.unseen) << step.what;
    EXPECT_EQ(load_seen_new(data_home).size(), step.seen) << step.what;
  }
}

// Opening the shelf clears the mark at once and leaves adding its folders to the seen list
// and writing the file to a job. While that job is held back the mark stays cleared as the
// shelf closes, a folder that comes meanwhile is unseen, opening the shelf again marks it as
// well, and the jobs, run newest first, leave every marked folder in the file. A write that
// fails leaves the file as it was: its folders are unseen again.
TEST_F(RefreshTest, TheUnseenMarkWhileTheSeenListIsBeingWritten) {
  std::vector<std::function<void()>> held;
  board_caches(state).seen_new_jobs = [&](std::function<void()> job) { held.push_back(std::move(job)); };
  struct Restore {
    BoardCaches& caches;
    ~Restore() { caches.seen_new_jobs = nullptr; }
  } restore{board_caches(state)};
  const std::string one = data.folder("one");
  const std::string two = data.folder("two");
  data.repo({.root = one, .registered = false, .seen_ago_ms = 600'000});
  data.repo({.root = two, .registered = false, .seen_ago_ms = 1'200'000});
  const std::string data_home = state->borrow()->data_home;
  const std::string path = join_path(local_store_dir(data_home), "seen-new.json");
  const auto file_size = [&]() -> std::optional<std::size_t> {
    const auto text = try_read_file(path);
    if (!text) return std::nullopt;
    return collect_json_strings(parse_json(*text, DuplicateKeys::LastWins).value_or(Json())).size();
  };
  const auto shelf = [&](bool open) {
    window_.set_shelf_open(open);
    refresh();
  };
  const auto run_held = [&] {
    for (auto it = held.rbegin(); it != held.rend(); ++it) (*it)();
    held.clear();
  };

  shelf(false);
  EXPECT_TRUE(window_.get_new_folders_unseen());
  shelf(true);
  EXPECT_FALSE(window_.get_new_folders_unseen());
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(file_size(), std::nullopt);
  EXPECT_EQ(load_seen_new(data_home).size(), 2u);
  shelf(false);
  EXPECT_FALSE(window_.get_new_folders_unseen());

  data.repo({.root = data.folder("three"), .registered = false, .seen_ago_ms = 5'000});
  refresh();
  EXPECT_TRUE(window_.get_new_folders_unseen()) << "a folder that came while the write was pending";
  shelf(true);
  EXPECT_FALSE(window_.get_new_folders_unseen());
  EXPECT_EQ(held.size(), 2u);
  EXPECT_EQ(load_seen_new(data_home).size(), 3u);
  run_held();
  EXPECT_EQ(file_size(), 3u);
  shelf(false);
  EXPECT_FALSE(window_.get_new_folders_unseen());

  // A fourth folder, marked seen with a write that fails (a folder stands in the file's place).
  data.repo({.root = data.folder("four"), .registered = false, .seen_ago_ms = 5'000});
  refresh();
  EXPECT_TRUE(window_.get_new_folders_unseen());
  ASSERT_TRUE(std::filesystem::remove(path));
  ASSERT_TRUE(std::filesystem::create_directory(path));
  shelf(true);
  EXPECT_FALSE(window_.get_new_folders_unseen());
  run_held();
  shelf(false);
  EXPECT_TRUE(window_.get_new_folders_unseen()) << "a failed write";
  ASSERT_TRUE(std::filesystem::remove(path));
  shelf(true);
  run_held();
  EXPECT_EQ(file_size(), 4u);
  shelf(false);
  EXPECT_FALSE(window_.get_new_folders_unseen());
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
