// test-label: app
// test-links: vl-app
// The board's own controls and the window and pin actions on a real (offscreen) root window
// over a fixture data folder: adding a folder through the chooser (a subfolder gives its
// repository's root), the four shelf actions with their toasts and the folders and words that
// do nothing, the dashboard address, the browser-tabs answer, the pin with quick-board.json,
// and hiding the board.
#include <gtest/gtest.h>

#include "app/base/flags.h"
#include "app/base/settings.h"
#include "app/board/handlers.h"
#include "app/board/refresh.h"
#include "app/shell/desktop_fake.h"
#include "core/agent/quick.h"
#include "core/local/registry.h"
#include "core/local/repo.h"
#include "core/local/store.h"
#include "core/server/config.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "core/shared/paths.h"
#include "tests/app/board/board_fixture.h"
#include "tests/support/full_disk.h"

namespace vl::app {
namespace {

using test::BoardData;

// Calls the handlers directly on the test's thread, with a recording desktop in place of the real
// one, and checks three places: the window's properties, the shared state and the files in the
// data folder.
class BoardActionsTest : public test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    // A skip in SetUp keeps the test body from running, so the still empty `state` and `handlers`
    // are not used.
    if (test::board_parent().empty()) GTEST_SKIP() << "no folder outside the temporary folders";
    state = data.state();
    handlers = std::make_unique<BoardActionHandlers>();
  }
  HandlerContext context() { return HandlerContext{data.data_home(), state, std::this_thread::get_id(), window_}; }
  // Loads the record from disk at every call, so an expectation sees what a handler saved and not
  // what the state holds in memory.
  std::optional<LocalRepo> record(const std::string& root) { return load_repo(repo_file_path(data.data_home(), root)); }
  // Tests that write records call this before a shelf action, because the action is checked
  // against the window's lists and those are filled here.
  void refresh() { refresh_board(window_, state, env(data)); }

  BoardData data;
  AppStateHandle state;
  std::unique_ptr<BoardActionHandlers> handlers;
  RecordingDesktop desktop;
  // Built from `desktop`, so it must be declared after it; members are destroyed in reverse order
  // and this one goes first.
  ScopedDesktop scoped{desktop};
};

TEST_F(BoardActionsTest, AddingAFolderRegistersItsRepositoryRoot) {
  const std::string repo = data.folder("shop");
  // A .git folder with a HEAD file makes "shop" a repository, so choosing shop/src/cart two levels
  // below has a root to lead to.
  ASSERT_TRUE(ensure_dir(repo + "/.git"));
  ASSERT_TRUE(write_file_atomic(repo + "/.git/HEAD", "ref: refs/heads/main\n"));
  const std::string inner = data.folder("shop/src/cart");
  const std::string plain = data.folder("notes");
  // The fixture's folders may lie inside a checkout (the build folder's): then that is the
  // plain folder's repository.
  const std::string plain_root = find_repo_root(plain).value_or(plain);

  desktop.folder.reset();  // cancelled: nothing is added, the board is shown again
  handlers->on_folder_add(context());
  EXPECT_FALSE(record(repo));
  EXPECT_TRUE(window_.is_visible());
  EXPECT_FALSE(state->borrow()->panel_open);

  for (const auto& [chosen, root] : {std::pair{inner, repo}, std::pair{plain, plain_root}}) {
    desktop.folder = chosen;
    handlers->on_folder_add(context());
    auto added = record(root);
    ASSERT_TRUE(added) << chosen;
    EXPECT_TRUE(added->registered.value_or(false));
    EXPECT_EQ(added->via.value_or(""), "user");
    EXPECT_EQ(window_.get_toast(), "Added " + added->name);
  }
  // The chosen subfolder gets no record of its own beside the one of its root.
  EXPECT_FALSE(record(inner));
  // Each chooser opened in the home folder, wherever the application was started from.
  ASSERT_FALSE(home_folder().empty());
  // Three starts: the cancelled chooser and the two that returned a folder.
  EXPECT_EQ(desktop.folder_starts, std::vector<std::string>(3, home_folder()));
}

TEST_F(BoardActionsTest, ShelfActionsChangeOnlyFoldersTheModelsOffer) {
  const std::string fresh = data.folder("fresh");
  const std::string hidden = data.folder("hidden");
  const std::string ignored = data.folder("ignored");
  const std::string stranger = data.folder("stranger");
  // One record for each shelf list: unregistered is new, off the board is hidden, unregistered and
  // ignored is ignored. "stranger" has a folder but no record.
  data.repo({.root = fresh, .registered = false});
  data.repo({.root = hidden, .off_board = true});
  data.repo({.root = ignored, .registered = false, .ignored = true});
  refresh();
  // Makes sure that every list has its folder; otherwise the refusals below would pass just
  // because the lists are empty.
  ASSERT_EQ(window_.get_new_folders()->rows().size(), 1u);
  ASSERT_EQ(window_.get_hidden_projects()->rows().size(), 1u);
  ASSERT_EQ(window_.get_ignored_folders()->rows().size(), 1u);

  // Words outside the list, and folders outside the list that the word belongs to.
  const struct { std::string folder, action; } nothing[] = {
      {fresh, "delete"}, {fresh, ""}, {fresh, "show"}, {fresh, "unignore"}, {hidden, "add"},
      {ignored, "ignore"}, {stranger, "add"}, {"", "add"}, {"/", "ignore"},
  };
  // No toast has been set yet and a refused action sets none, so the empty text holds through the
  // whole loop.
  for (const auto& c : nothing) {
    handlers->on_shelf_action(context(), c.folder, c.action);
    EXPECT_EQ(window_.get_toast(), "") << c.folder << " " << c.action;
  }
  EXPECT_FALSE(record(stranger));
  EXPECT_FALSE(record(fresh)->registered.value_or(false));

  handlers->on_shelf_action(context(), hidden, "show");
  EXPECT_FALSE(record(hidden)->is_off_board());
  EXPECT_EQ(window_.get_toast(), "hidden is back on the board");

  handlers->on_shelf_action(context(), ignored, "unignore");
  // Taking back "ignore" removes the record altogether instead of clearing its flag.
  EXPECT_FALSE(record(ignored));
  EXPECT_EQ(window_.get_toast(), "ignored — it will be suggested next time you use AI there");

  // The same folder was refused four times above with other words, so this shows that the word
  // made the difference.
  handlers->on_shelf_action(context(), fresh, "add");
  EXPECT_TRUE(record(fresh)->registered.value_or(false));
  EXPECT_EQ(window_.get_toast(), "Added fresh");
}

TEST_F(BoardActionsTest, IgnoringAFolderStopsItsRecording) {
  const std::string fresh = data.folder("fresh");
  data.repo({.root = fresh, .registered = false});
  refresh();
  handlers->on_shelf_action(context(), fresh, "ignore");
  ASSERT_TRUE(record(fresh));
  // The record stays, with its flag set; this is what keeps the folder known as ignored.
  EXPECT_TRUE(record(fresh)->ignored.value_or(false));
  EXPECT_EQ(window_.get_toast(), "fresh won't be recorded");
  // The test does not refresh after the action, so the handler itself must have brought the list
  // up to date.
  EXPECT_EQ(window_.get_new_folders()->rows().size(), 0u);
}

TEST_F(BoardActionsTest, AHiddenProjectPastTheFirstTenSaysSo) {
  std::vector<std::string> order;
  for (int i = 0; i < 11; ++i) {
    order.push_back(data.folder("p" + std::to_string(i)));
    // Only p10 is hidden. With p0 to p9 before it in the order it is the eleventh, one past the
    // limit.
    data.repo({.root = order.back(), .off_board = i == 10});
  }
  data.order(order);
  refresh();
  handlers->on_shelf_action(context(), order.back(), "show");
  EXPECT_EQ(window_.get_toast(), "p10 is past the first ten, so it isn't on the board — move it up in Arrange");
}

// A full disk: the shelf's and the chooser's writes fail, the toast says so and the board
// still shows the folders as their records are.
TEST_F(BoardActionsTest, AWriteTheDiskRefusesIsSaidAndNotShownAsDone) {
  const std::string fresh = data.folder("fresh");
  const std::string hidden = data.folder("hidden");
  const std::string chosen = data.folder("chosen");
  data.repo({.root = fresh, .registered = false});
  data.repo({.root = hidden, .off_board = true});
  refresh();
  // Compares the start only, since the reason after the colon depends on the system.
  const auto not_saved = [this] { return window_.get_toast().rfind("Could not save the change: ", 0) == 0; };
  // Must come after the records and the refresh above, whose own writes have to succeed.
  test::FullDisk full;

  const struct { std::string folder, action; } cases[] = {{fresh, "add"}, {fresh, "ignore"}, {hidden, "show"}};
  for (const auto& c : cases) {
    // Cleared before each case, so that the message of the previous one cannot satisfy the check.
    window_.set_toast("");
    handlers->on_shelf_action(context(), c.folder, c.action);
    EXPECT_TRUE(not_saved()) << c.action << ": " << window_.get_toast();
    // The folders stay in their lists after a failed save, so the next case still finds its folder
    // on offer.
    EXPECT_EQ(window_.get_new_folders()->rows().size(), 1u) << c.action;
    EXPECT_EQ(window_.get_hidden_projects()->rows().size(), 1u) << c.action;
  }
  EXPECT_FALSE(record(fresh)->registered.value_or(false));
  EXPECT_FALSE(record(fresh)->ignored.value_or(false));

  window_.set_toast("");
  desktop.folder = chosen;
  handlers->on_folder_add(context());
  EXPECT_TRUE(not_saved()) << window_.get_toast();

  window_.set_toast("");
  window_.set_browser_tabs_prompt(true);
  handlers->on_browser_tabs_answer(context(), true);
  EXPECT_TRUE(not_saved()) << window_.get_toast();
  // After a failed save the question stays open and the setting in memory stays unanswered, in
  // step with the disk.
  EXPECT_TRUE(window_.get_browser_tabs_prompt());
  EXPECT_EQ(state->borrow()->app_settings.browserTabs, std::nullopt);
}

TEST_F(BoardActionsTest, DashboardOpensTheServersWebAddressAndHidesAnUnpinnedBoard) {
  window_.show();
  handlers->on_dashboard_open(context());
  ASSERT_EQ(desktop.opened.size(), 1u);
  // The test has written no config.json yet, so this is the address used without one.
  EXPECT_EQ(desktop.opened[0], "http://localhost:3000/");
  EXPECT_FALSE(window_.is_visible());

  Json config = Json::object();
  // Two slashes at the end, to show that the opened address ends in exactly one.
  config["webUrl"] = "https://team.example.com//";
  ASSERT_TRUE(write_file_atomic(join_path(data.data_home(), "config.json"), stringify(config)));
  // The borrow ends with this statement, before the handler gets the same state.
  state->borrow_mut()->is_pinned = true;
  window_.show();
  handlers->on_dashboard_open(context());
  ASSERT_EQ(desktop.opened.size(), 2u);
  EXPECT_EQ(desktop.opened[1], "https://team.example.com/");
  EXPECT_TRUE(window_.is_visible());
}

TEST_F(BoardActionsTest, BrowserTabsAnswerIsStoredAndOnlyAllowAsksForAScan) {
  // The flag is global and outlives a test, so it is cleared first; the exchange at the end reads
  // it and clears it again.
  SCAN_TABS_NOW.store(false);
  window_.set_browser_tabs_prompt(true);
  handlers->on_browser_tabs_answer(context(), false);
  EXPECT_EQ(load_app_settings(data.data_home()).browserTabs, std::optional<bool>(false));
  EXPECT_FALSE(window_.get_browser_tabs_prompt());
  EXPECT_FALSE(SCAN_TABS_NOW.load());

  window_.set_browser_tabs_prompt(true);
  handlers->on_browser_tabs_answer(context(), true);
  EXPECT_EQ(load_app_settings(data.data_home()).browserTabs, std::optional<bool>(true));
  EXPECT_FALSE(window_.get_browser_tabs_prompt());
  EXPECT_TRUE(SCAN_TABS_NOW.exchange(false));
}

TEST_F(BoardActionsTest, PinStoresWhetherTheBoardIsOnScreen) {
  // A value that the pin does not own; it must still be in the file after the pin is saved.
  state->borrow_mut()->quick_board["x"] = 12;
  // Reads the file anew at each call. A missing or unreadable file gives a null Json, so the
  // comparisons fail instead of ending the test.
  auto stored = [&] {
    auto text = try_read_file(quick_board_state_path(data.data_home()));
    return text ? parse_json(*text).value_or(Json()) : Json();
  };
  window_.show();
  handlers->on_pin_toggle(context());
  EXPECT_TRUE(state->borrow()->is_pinned);
  EXPECT_TRUE(window_.get_board_pinned());
  EXPECT_EQ(stored()["pinned"], true);
  EXPECT_EQ(stored()["open"], true);
  EXPECT_EQ(stored()["x"], 12);

  handlers->on_pin_toggle(context());
  EXPECT_FALSE(window_.get_board_pinned());
  EXPECT_EQ(stored()["pinned"], false);
  // The test has not hidden the window, yet "open" is false: it is true only for a board both
  // pinned and visible. The next toggle shows the other half, pinned but hidden.
  EXPECT_EQ(stored()["open"], false);

  window_.hide();
  handlers->on_pin_toggle(context());
  EXPECT_EQ(stored()["pinned"], true);
  EXPECT_EQ(stored()["open"], false);

  // Without the window the pin still flips; "open" is false and the button is left alone.
  BoardWindowHandle gone;
  handlers->on_pin_toggle(HandlerContext{data.data_home(), state, std::this_thread::get_id(), gone});
  EXPECT_FALSE(state->borrow()->is_pinned);
  EXPECT_EQ(stored()["pinned"], false);
  // Still true from the third toggle, although the state and the file now say unpinned: there was
  // no window to update.
  EXPECT_TRUE(window_.get_board_pinned());
}

TEST_F(BoardActionsTest, HideAppHidesTheBoardAndADragWithoutAPressDoesNothing) {
  window_.show();
  // No press came before this call, so there is no drag to carry on and the board must stay as it
  // is.
  handlers->on_window_drag(context());
  EXPECT_TRUE(window_.is_visible());
  handlers->on_hide_app(context());
  EXPECT_FALSE(window_.is_visible());
}

}  // namespace
}  // namespace vl::app
