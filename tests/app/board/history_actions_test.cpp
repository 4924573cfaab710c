// test-label: app
// test-links: vl-app
// The work history's actions on fixture data folders: renaming as the card does,
// adding, ignoring and taking back, opening the agent's window, the removal by typed name
// with and without stop-recording, going back (the last scan first) and opening from a
// folder list.
#include <gtest/gtest.h>

#include "app/base/continuation.h"
#include "app/board/handlers.h"
#include "app/board/history_actions.h"
#include "app/board/history_view.h"
#include "app/board/refresh.h"
#include "core/local/registry.h"
#include "core/local/repo.h"
#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/app/board/board_fixture.h"

namespace vl::app {
namespace {

using test::BoardData;
using test::ProjectRecordSeed;

class HistoryActionsTest : public test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    if (test::board_parent().empty()) GTEST_SKIP() << "no folder outside the temporary folders";
    state = data.state();
    shop = data.folder("shop");
    scratch = data.folder("scratch");
    old = data.folder("old");
    data.repo({.root = shop});
    data.repo({.root = scratch, .registered = false});
    data.repo({.root = old, .registered = false, .ignored = true});
    data.session({.id = "live", .root = scratch, .status = "running"});
    deps.spawn = [this](SwitchRequest request, std::string) { spawned.push_back(std::move(request)); };
    deps.is_alive = [](std::uint32_t) { return true; };
  }
  HandlerContext context() { return HandlerContext{data.data_home(), state, std::this_thread::get_id(), window_}; }
  void open(const std::string& folder) { open_history_view(window_, state, folder, "record"); }
  std::optional<LocalRepo> record(const std::string& folder) { return load_repo(repo_file_path(data.data_home(), folder)); }

  BoardData data;
  AppStateHandle state;
  std::string shop, scratch, old;
  SwitchDeps deps;
  std::vector<SwitchRequest> spawned;
};

TEST_F(HistoryActionsTest, RenamingMakesTheNameAsTheCardDoes) {
  struct Case {
    std::string typed;
    std::string name;  // the record's name afterwards
  };
  const std::string korean60 = [] {
    std::string s;
    for (int i = 0; i < 61; ++i) s += "가";
    return s;
  }();
  const Case cases[] = {
      {"  Main  shop ", "Main shop"},
      {"new\nname", "new name"},
      {"", "shop"},
      {" \t ", "shop"},
      {"x", "x"},
      {"  shop ", "shop"},
      {std::string(61, 'x'), std::string(60, 'x')},
      {korean60, korean60.substr(0, 60 * 3)},
      {"😀" + std::string(59, 'y'), "😀" + std::string(58, 'y')},
      {"../../etc/passwd", "../../etc/passwd"},
  };
  open(shop);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    window_.set_toast("");
    history_renamed(context(), c.typed);
    EXPECT_EQ(window_.get_toast(), "Renamed");
    EXPECT_EQ(record(shop)->name, c.name);
    EXPECT_EQ(window_.get_history_folder(), c.name);
  }
  // The name is data: the record stays where it was, under the folder's own key.
  EXPECT_TRUE(record(shop));
}

TEST_F(HistoryActionsTest, AddingIgnoringAndTakingBack) {
  open(scratch);
  history_add(context());
  EXPECT_EQ(window_.get_toast(), "Added scratch");
  EXPECT_TRUE(record(scratch)->is_registered());
  EXPECT_EQ(window_.get_history_state(), "registered");

  // A registered project leaves only through its typed name.
  history_remove(context());
  EXPECT_TRUE(record(scratch)->is_registered());
  EXPECT_EQ(window_.get_view(), "timeline");

  // A suggested folder is ignored from then on, and the view goes back to the board.
  ASSERT_TRUE(forget_repo(scratch, false, data.data_home()));
  data.repo({.root = scratch, .registered = false});
  open(scratch);
  ASSERT_EQ(window_.get_history_state(), "suggested");
  history_remove(context());
  EXPECT_EQ(window_.get_toast(), "scratch won't be recorded");
  EXPECT_TRUE(record(scratch)->is_ignored());
  EXPECT_EQ(window_.get_view(), "board");
  EXPECT_FALSE(state->borrow()->selected_root);

  // An ignored folder is taken back: its record goes, and with it the view.
  open(old);
  ASSERT_EQ(window_.get_history_state(), "ignored");
  history_remove(context());
  EXPECT_EQ(window_.get_toast(), "old — it will be suggested next time you use AI there");
  EXPECT_FALSE(record(old));
  EXPECT_EQ(window_.get_view(), "board");
  EXPECT_FALSE(state->borrow()->selected_root);
}

TEST_F(HistoryActionsTest, NothingWithoutAShownFolder) {
  history_renamed(context(), "Other");
  history_add(context());
  history_remove(context());
  history_open_tool(context(), deps);
  remove_confirm(context(), "shop", false);
  EXPECT_EQ(window_.get_toast(), "");
  EXPECT_EQ(record(shop)->name, "shop");
  EXPECT_FALSE(record(scratch)->is_registered());
  EXPECT_TRUE(record(old)->is_ignored());
  EXPECT_TRUE(spawned.empty());
}

TEST_F(HistoryActionsTest, OpeningTheToolSwitchesToTheFoldersSession) {
  open(scratch);
  history_open_tool(context(), deps);
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].folder, scratch);
  EXPECT_EQ(spawned[0].session_id, std::optional<std::string>("live"));
  open(shop);
  history_open_tool(context(), deps);
  ASSERT_EQ(spawned.size(), 2u);
  EXPECT_EQ(spawned[1].folder, shop);
  EXPECT_FALSE(spawned[1].session_id);
}

TEST_F(HistoryActionsTest, RemovalByTypedNameWithAndWithoutStopRecording) {
  const std::string spaced = data.folder(" spaced ");
  data.repo({.root = spaced});
  struct Case {
    std::string folder, typed;
    bool stop_recording;
    bool removed;
    std::string toast;
  };
  const Case cases[] = {
      {shop, "Shop", false, false, "The name doesn't match"},
      {shop, "sh op", false, false, "The name doesn't match"},
      {shop, " shop\t", false, true, "Removed the project shop"},
      {spaced, "spaced", true, true, "Removed the project  spaced "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    open(c.folder);
    window_.set_removing(true);
    remove_confirm(context(), c.typed, c.stop_recording);
    EXPECT_EQ(window_.get_toast(), c.toast);
    EXPECT_EQ(window_.get_view(), c.removed ? "board" : "timeline");
    EXPECT_EQ(window_.get_removing(), !c.removed);
    EXPECT_EQ(state->borrow()->selected_root.has_value(), !c.removed);
  }
  EXPECT_FALSE(record(shop)) << "removed without stop-recording";
  ASSERT_TRUE(record(spaced));
  EXPECT_TRUE(record(spaced)->is_ignored()) << "kept as ignored with stop-recording";
}

// Going back shows the board at once as the last scan left it; what changed while the history
// was shown comes with the job's scan.
TEST_F(HistoryActionsTest, GoingBackShowsTheLastScanThenWhatChanged) {
  set_post_target(&test::quick_app());
  struct Untarget {
    ~Untarget() { set_post_target(nullptr); }
  } untarget;
  refresh_board(window_, state);
  const auto shop_status = [&] { return window_.get_cards()->rows().at(0).status; };
  ASSERT_EQ(shop_status(), "idle");
  window_.set_view("timeline");
  data.session({.id = "working", .root = shop, .status = "running"});
  board_back(context());
  EXPECT_EQ(window_.get_view(), "board");
  EXPECT_EQ(shop_status(), "idle") << "the last scan, at once";
  EXPECT_TRUE(test::pump_until([&] { return shop_status() == "running"; }));
}

TEST_F(HistoryActionsTest, BackAndOpeningFromAFolderList) {
  record_open(context(), scratch);
  EXPECT_EQ(window_.get_view(), "timeline");
  EXPECT_EQ(state->borrow()->selected_root, scratch);
  EXPECT_EQ(window_.get_history_folder(), "scratch");
  EXPECT_FALSE(window_.get_renaming());
  board_back(context());
  EXPECT_EQ(window_.get_view(), "board");
  EXPECT_FALSE(state->borrow()->selected_root);
  record_open(context(), data.folder("unknown"));
  EXPECT_EQ(window_.get_view(), "board");
  EXPECT_FALSE(state->borrow()->selected_root);
}

// Views made in steps, as at start-up, with the history's rows read on jobs: opening the
// history and going back through the handlers, at every gap between the two, never finds the
// window's slots half made. Each pass goes on before the last one was complete.
TEST_F(HistoryActionsTest, HistoryAndBoardSwitchedThroughTheHandlersWhileTheViewsAreMade) {
  set_post_target(&test::quick_app());
  struct Untarget {
    ~Untarget() { set_post_target(nullptr); }
  } untarget;
  // Two projects with long histories: each opening reads the other's anew, on a job.
  const std::string blog = data.folder("blog");
  data.repo({.root = blog});
  ASSERT_TRUE(ensure_dir(local_timeline_dir(data.data_home())));
  for (const std::string& folder : {shop, blog}) {
    std::string lines;
    for (int i = 0; i < 300; ++i) {
      TimelineEntry entry;
      entry.at = entry.done_at = format_iso_ms(data.now() - 60'000LL * (300 - i));
      entry.session_id = "s1";
      entry.tool = "codex";
      entry.title = "turn " + std::to_string(i);
      lines += timeline_entry_line(entry) + "\n";
    }
    ASSERT_TRUE(write_file_atomic(timeline_file_path(data.data_home(), folder), lines));
  }
  window_.make_views_in_steps();
  window_.show();  // drawn: the lists make their rows
  refresh_board(window_, state);
  BoardActionHandlers handlers(deps);
  // A round of the event loop: a step of what is being made, a job's answer, a timer.
  // What the view left goes too, as an event loop would take it (no loop runs here).
  const auto turn = [] {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  for (int pass = 0; pass < 200; ++pass) {
    SCOPED_TRACE(pass);
    handlers.on_record_open(context(), pass % 2 == 0 ? shop : (pass % 5 == 3 ? scratch : blog));
    for (int i = 0; i < pass % 7; ++i) turn();
    ASSERT_EQ(window_.get_view(), "timeline");
    handlers.on_board_back(context());
    for (int i = 0; i < pass % 3; ++i) turn();
    ASSERT_EQ(window_.get_view(), "board");
  }
  // Both ends still come out whole.
  handlers.on_record_open(context(), shop);
  ASSERT_TRUE(test::pump_until([&] {
    return window_.get_history_items()->rows().size() > 300 && !window_.get_history_loading() &&
           !window_.get_views_making();
  }));
  handlers.on_board_back(context());
  EXPECT_TRUE(test::pump_until([&] { return !window_.get_views_making() && window_.get_view() == "board"; }));
}

}  // namespace
}  // namespace vl::app
