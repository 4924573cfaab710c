// test-label: app
// test-links: vl-app
// The folder lists on a real (offscreen) root window over fixture data folders, as each
// refresh follows the store: the new folders' times rolling over on the open shelf, a
// language switch relabelling the rows where they stand, a deleted discovered folder, the rows
// following session and project changes in place, and the shelf's unseen mark. The lists'
// own step is in board_lists_step_test.cpp.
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
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/app/board/board_fixture.h"

namespace vl::app {
namespace {

using test::RefreshTest;

// `count` discovered folders "found0", "found1", …, used 10, 20, … minutes ago.
std::vector<std::string> discovered_folders(test::BoardData& data, int count) {
  std::vector<std::string> found;
  for (int i = 0; i < count; ++i) {
    found.push_back(data.folder(fmt::format("found{}", i)));
    data.repo({.root = found.back(), .registered = false, .seen_ago_ms = 600'000LL * (i + 1)});
  }
  return found;
}

// The lists a whole build from the store gives: what the board's in-place steps must end as.
FolderLists whole_lists(const test::BoardData& data, const std::string& data_home, bool shelf_open) {
  const LocalScan scan = scan_local_projects(data_home, data.now(), [](std::uint32_t) { return true; }, data.home());
  return build_folder_lists(scan, load_seen_new(data_home), shelf_open, data.home(), data.now());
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
  const auto whole = [&](bool shelf_open) { return whole_lists(data, data_home, shelf_open); };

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
  const std::vector<std::string> found = discovered_folders(data, kFolders);
  data.session({.id = "s1", .root = found[5]});
  state->borrow_mut()->app_settings.boardSuggest = false;
  set_current_lang(Lang::En);
  window_.set_shelf_open(true);
  (void)refresh();
  FolderRowModel* rows = window_.get_new_folders();
  ASSERT_EQ(rows->rows().size(), static_cast<std::size_t>(kFolders));
  const std::string data_home = state->borrow()->data_home;
  const auto whole = [&] { return whole_lists(data, data_home, true).new_folders; };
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
  const std::vector<std::string> found = discovered_folders(data, 5);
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
    const FolderLists lists = whole_lists(data, data_home, false);
    EXPECT_EQ(window_.get_new_folders()->rows(), lists.new_folders) << step.what;
    EXPECT_EQ(window_.get_hidden_projects()->rows(), lists.hidden_projects) << step.what;
  }
}

// A refresh after project records changed (a tool call moves a folder's lastSeenAt, a card
// move reorders the projects) moves and rebuilds just their rows; after each change the lists
// equal those built from the whole scan.
TEST_F(RefreshTest, FolderRowsFollowEveryProjectChange) {
  const std::vector<std::string> found = discovered_folders(data, 5);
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
    const FolderLists lists = whole_lists(data, data_home, false);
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

}  // namespace
}  // namespace vl::app
