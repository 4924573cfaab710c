// test-label: app
// test-links: vl-app
// Opening the board with the shelf closed: the new folders' count and unseen mark are right
// at once, the folder lists' rows follow in a step of their own and then equal the lists built
// from the whole scan; a refresh while the step waits wins over it, opening the shelf or
// showing the settings brings the rows up to date at once, and a shelf action reads them
// up to date. The window's first lists are built on a job while no row is in sight, and set
// only where nothing brought the rows up to date meanwhile.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/base/continuation.h"
#include "app/board/board_caches.h"
#include "app/board/folder_lists.h"
#include "app/board/folders.h"
#include "app/board/handlers.h"
#include "app/board/refresh.h"
#include "app/board/settings_view.h"
#include "app/ui/globals/action_words.h"
#include "core/local/registry.h"
#include "core/local/repo.h"
#include "core/local/store.h"
#include "core/local/scan.h"
#include "core/shared/i18n.h"
#include "tests/app/board/board_fixture.h"

namespace vl::app {
namespace {

using test::BoardData;

class ListsStepTest : public test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    if (test::board_parent().empty()) GTEST_SKIP() << "no folder outside the temporary folders";
    state = data.state();
    card = data.folder("card");
    data.repo({.root = card});
    data.order({card});
    for (int i = 0; i < 6; ++i) {
      found.push_back(data.folder(fmt::format("found{}", i)));
      data.repo({.root = found.back(), .registered = false, .seen_ago_ms = 600'000LL * (i + 1)});
    }
    hidden = data.folder("hidden");
    data.repo({.root = hidden, .off_board = true});
    data.session({.id = "s1", .root = card, .task = "first"});
    // The shelf opened once: every folder so far is seen.
    window_.set_shelf_open(true);
    refresh();
    window_.set_shelf_open(false);
    refresh();
  }

  std::size_t refresh() { return refresh_board(window_, state, env(data)); }

  // Opening the board as show_board does, with the job's answer given at once.
  void open_board() {
    std::vector<std::function<void()>> asked;
    const ScanRunner runner = [&](auto scan, auto answer) { asked.push_back([scan, answer] { answer(scan()); }); };
    (void)refresh_board_from_last_scan(window_, state, env(data), runner);
    ASSERT_EQ(asked.size(), 1u);
    asked[0]();
  }

  // The lists as built from the whole store as it is now.
  FolderLists whole_lists() const {
    const LocalScan scan =
        scan_local_projects(data.data_home(), data.now(), [](std::uint32_t) { return true; }, data.home());
    return build_folder_lists(scan, load_seen_new(data.data_home()), false, data.home(), data.now());
  }

  // The window's lists, rows and heads, equal those built from the whole store.
  void expect_lists_of_the_store(const std::string& where) const {
    const FolderLists lists = whole_lists();
    EXPECT_EQ(window_.get_new_folders()->rows(), lists.new_folders) << where;
    EXPECT_EQ(window_.get_hidden_projects()->rows(), lists.hidden_projects) << where;
    EXPECT_EQ(window_.get_ignored_folders()->rows(), lists.ignored_folders) << where;
    EXPECT_EQ(window_.get_new_folder_count(), lists.new_folder_count) << where;
    EXPECT_EQ(window_.get_hidden_projects_label(), lists.hidden_projects_label) << where;
    EXPECT_EQ(window_.get_ignored_folders_label(), lists.ignored_folders_label) << where;
  }

  // Changes while the board was hidden: a folder used for the first time, one ignored, one
  // used again (it moves to the top), a project hidden, and the card's task.
  void change_the_store(int round) {
    const std::string fresh = data.folder(fmt::format("fresh{}", round));
    data.repo({.root = fresh, .registered = false, .seen_ago_ms = 1'000});
    data.repo({.root = found[static_cast<std::size_t>(round)], .registered = false, .ignored = true});
    data.repo({.root = found[5], .registered = false, .seen_ago_ms = 2'000 + round});
    data.repo({.root = data.folder(fmt::format("hidden{}", round)), .off_board = true});
    data.session({.id = "s1", .root = card, .task = fmt::format("task {}", round)});
  }

  BoardData data;
  AppStateHandle state;
  std::string card;
  std::vector<std::string> found;
  std::string hidden;
};

TEST_F(ListsStepTest, TheHeadsAreRightAtOnceAndTheRowsFollowInAStep) {
  expect_lists_of_the_store("before");
  EXPECT_FALSE(window_.get_new_folders_unseen());

  change_the_store(0);
  open_board();
  // What the closed board shows is right at once.
  EXPECT_EQ(window_.get_cards()->rows().at(0).task, "task 0");
  EXPECT_EQ(window_.get_new_folder_count(), whole_lists().new_folder_count);
  EXPECT_TRUE(window_.get_new_folders_unseen()) << "the folder used for the first time";
  EXPECT_TRUE(folder_lists_pending(state));
  ASSERT_TRUE(test::pump_until([&] { return !folder_lists_pending(state); }));
  expect_lists_of_the_store("after the step");
  EXPECT_TRUE(window_.get_new_folders_unseen());

  // Opened again with nothing changed: the mark stays as it is, nothing waits long.
  open_board();
  EXPECT_TRUE(window_.get_new_folders_unseen());
  ASSERT_TRUE(test::pump_until([&] { return !folder_lists_pending(state); }));
  expect_lists_of_the_store("opened again");
}

// A refresh while the step waits follows its newer scan itself; the step that comes after it
// finds nothing to do and leaves the rows as that refresh made them.
TEST_F(ListsStepTest, ARefreshWhileTheStepWaitsWins) {
  change_the_store(0);
  open_board();
  ASSERT_TRUE(folder_lists_pending(state));
  change_the_store(1);
  refresh();
  EXPECT_FALSE(folder_lists_pending(state));
  expect_lists_of_the_store("the refresh");
  bool later = false;
  defer(std::chrono::milliseconds(0), [&] { later = true; });  // runs after the step posted before it
  ASSERT_TRUE(test::pump_until([&] { return later; }));
  expect_lists_of_the_store("after the step's turn");

  // A second opening while the first one's step waits: the step follows the newest scan.
  change_the_store(2);
  open_board();
  change_the_store(3);
  open_board();
  ASSERT_TRUE(test::pump_until([&] { return !folder_lists_pending(state); }));
  expect_lists_of_the_store("two openings");
}

// What shows the rows, or reads them, does not wait for the step.
TEST_F(ListsStepTest, TheShelfTheSettingsAndAShelfActionTakeTheRowsUpToDate) {
  change_the_store(0);
  open_board();
  ASSERT_TRUE(folder_lists_pending(state));
  // What the shelf's button does: open it, then ask for a refresh.
  window_.set_shelf_open(true);
  open_board();
  EXPECT_FALSE(folder_lists_pending(state));
  expect_lists_of_the_store("the shelf opened");
  EXPECT_FALSE(window_.get_new_folders_unseen());
  window_.set_shelf_open(false);

  change_the_store(1);
  open_board();
  ASSERT_TRUE(folder_lists_pending(state));
  refresh_settings_view(window_, state);
  EXPECT_FALSE(folder_lists_pending(state));
  expect_lists_of_the_store("the settings shown");

  // With the settings shown, the rows follow at once.
  window_.set_settings_shown(true);
  change_the_store(2);
  open_board();
  EXPECT_FALSE(folder_lists_pending(state));
  expect_lists_of_the_store("the settings open");
  window_.set_settings_shown(false);

  // Shown again: a folder ignored while hidden is offered no more.
  change_the_store(3);
  open_board();
  ASSERT_TRUE(folder_lists_pending(state));
  BoardActionHandlers handlers;
  const HandlerContext context{data.data_home(), state, std::this_thread::get_id(), window_};
  handlers.on_shelf_action(context, found[3], std::string(ui::words::shelf_add));
  EXPECT_FALSE(folder_lists_pending(state));
  const std::optional<LocalRepo> record = load_repo(repo_file_path(data.data_home(), found[3]));
  ASSERT_TRUE(record.has_value());
  EXPECT_FALSE(record->is_registered()) << "the row of an ignored folder is gone";
}

// A state that built no lists into the window yet, as at the start, with the job that builds
// them held back until the test runs it.
class FirstListsTest : public ListsStepTest {
 protected:
  void SetUp() override {
    ListsStepTest::SetUp();
    if (IsSkipped()) return;
    set_post_target(&test::quick_app());  // the job's answer comes back
    fresh_state();
  }
  void TearDown() override {
    set_post_target(nullptr);
    set_current_lang(Lang::En);
    ListsStepTest::TearDown();
  }

  void fresh_state() {
    state = data.state();
    board_caches(state).folder_lists_jobs = [this](std::function<void()> job) { held.push_back(std::move(job)); };
  }

  // Runs the job held back and takes its answer.
  void run_the_job() {
    ASSERT_EQ(held.size(), 1u) << "one job builds the lists";
    std::function<void()> job = std::move(held.front());
    held.clear();
    job();
    bool answered = false;
    defer(std::chrono::milliseconds(0), [&] { answered = true; });  // after the job's answer
    ASSERT_TRUE(test::pump_until([&] { return answered; }));
  }

  std::vector<std::function<void()>> held;
};

TEST_F(FirstListsTest, TheFirstListsAreBuiltOnAJobAndTheHeadsAreRightAtOnce) {
  change_the_store(0);
  open_board();
  EXPECT_EQ(window_.get_new_folder_count(), whole_lists().new_folder_count);
  EXPECT_TRUE(window_.get_new_folders_unseen()) << "the folder used for the first time";
  ASSERT_TRUE(test::pump_until([&] { return !held.empty(); }));
  EXPECT_TRUE(folder_lists_pending(state));
  EXPECT_NE(window_.get_new_folders()->rows(), whole_lists().new_folders) << "not yet built";
  run_the_job();
  EXPECT_FALSE(folder_lists_pending(state));
  expect_lists_of_the_store("the job's lists");
  EXPECT_TRUE(window_.get_new_folders_unseen());

  // Built once: the next opening follows in place, with no job.
  change_the_store(1);
  open_board();
  ASSERT_TRUE(test::pump_until([&] { return !folder_lists_pending(state); }));
  EXPECT_TRUE(held.empty());
  expect_lists_of_the_store("opened again");
}

// Refreshes while the job runs, with the shelf closed, join the step: the job's lists then
// follow the newest scan, and the language of now.
TEST_F(FirstListsTest, TheJobsListsFollowWhatChangedWhileItRan) {
  struct Case {
    const char* name;
    bool open_again;  // the board opened again (a step), else a refresh of its own
    bool switch_language;
  };
  int round = 0;
  for (const Case c : {Case{"opened again", true, false}, Case{"refreshed", false, false},
                       Case{"another language", false, true}}) {
    SCOPED_TRACE(c.name);
    fresh_state();
    open_board();
    ASSERT_TRUE(test::pump_until([&] { return !held.empty(); }));
    change_the_store(round++);
    if (c.switch_language) set_current_lang(Lang::De);
    if (c.open_again) {
      open_board();
    } else {
      refresh();
    }
    EXPECT_TRUE(folder_lists_pending(state));
    EXPECT_EQ(window_.get_new_folder_count(), whole_lists().new_folder_count) << "the heads of the newer scan";
    bool turned = false;
    defer(std::chrono::milliseconds(0), [&] { turned = true; });
    ASSERT_TRUE(test::pump_until([&] { return turned; }));
    run_the_job();
    EXPECT_FALSE(folder_lists_pending(state));
    if (c.switch_language) {
      // The closed shelf's rows take the new language when it opens; the rest has it now.
      window_.set_shelf_open(true);
      refresh();
      ASSERT_TRUE(test::pump_until([&] { return !window_.get_new_folders()->change_pending(); }));
    }
    expect_lists_of_the_store("after the job");
    window_.set_shelf_open(false);
  }
}

// What shows or reads the rows builds them at once while the job runs, from the scan asked
// for last (the shelf's refresh scans anew; the settings and a shelf action take the step's);
// the job's answer comes too late and changes nothing, also where the store changed since
// the job's scan.
TEST_F(FirstListsTest, RowsBroughtUpToDateMeanwhileWinOverTheJob) {
  BoardActionHandlers handlers;
  enum class AtOnce { store, step, none };
  struct Reader {
    const char* name;
    AtOnce at_once;
    std::function<void()> read;
  };
  const std::vector<Reader> readers = {
      {"the shelf opened", AtOnce::store,
       [&] {
         window_.set_shelf_open(true);
         open_board();
         window_.set_shelf_open(false);
       }},
      {"the settings shown", AtOnce::step, [&] { refresh_settings_view(window_, state); }},
      // Its own refresh after the write reads the process's home, not the test's.
      {"a shelf action", AtOnce::none,
       [&] {
         const HandlerContext context{data.data_home(), state, std::this_thread::get_id(), window_};
         handlers.on_shelf_action(context, found[4], std::string(ui::words::shelf_add));
       }},
  };
  int round = 0;
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    fresh_state();
    open_board();
    ASSERT_TRUE(test::pump_until([&] { return !held.empty(); }));
    const FolderLists of_the_step = whole_lists();
    change_the_store(round++);
    reader.read();
    EXPECT_FALSE(folder_lists_pending(state));
    if (reader.at_once == AtOnce::store) expect_lists_of_the_store("at once");
    if (reader.at_once == AtOnce::step) {
      EXPECT_EQ(window_.get_new_folders()->rows(), of_the_step.new_folders);
      EXPECT_EQ(window_.get_hidden_projects()->rows(), of_the_step.hidden_projects);
    }
    const std::vector<FolderRow> rows = window_.get_new_folders()->rows();
    const std::vector<FolderRow> hidden_rows = window_.get_hidden_projects()->rows();
    const int count = window_.get_new_folder_count();
    run_the_job();
    EXPECT_FALSE(folder_lists_pending(state));
    EXPECT_EQ(window_.get_new_folders()->rows(), rows) << "the job's answer changed the rows";
    EXPECT_EQ(window_.get_hidden_projects()->rows(), hidden_rows);
    EXPECT_EQ(window_.get_new_folder_count(), count);
  }
  const std::optional<LocalRepo> added = load_repo(repo_file_path(data.data_home(), found[4]));
  ASSERT_TRUE(added.has_value());
  EXPECT_TRUE(added->is_registered()) << "the shelf action found its row";
}

}  // namespace
}  // namespace vl::app
