// test-label: app
// test-links: vl-app
// The state records: their initial values, the borrow rules of their cells, UiContext only on
// the thread that filled it, and the start-up readers of the data folder's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "app/base/state.h"
#include "app/runtime/startup.h"
#include "app/shell/notices.h"
#include "core/agent/quick.h"
#include "core/shared/fs.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

TEST(StateRecords, StartEmpty) {
  AppState state;
  EXPECT_TRUE(state.quick_board.is_object() && state.quick_board.empty());
  EXPECT_FALSE(state.is_pinned || state.notes_dirty || state.hotkey_recording || state.panel_open);
  EXPECT_FALSE(state.toast_until || state.shown_at || state.moved_at || state.board_position);
  EXPECT_EQ(state.app_settings, AppSettings{});
  ShellState shell;
  EXPECT_FALSE(shell.worker || shell.has_login_session || shell.server_snapshot);
}

TEST(StateRecords, SharedBorrowsStackAndExclusiveOnesFollow) {
  // The cell checks its borrows while running: any number may read at once, but a change needs the
  // cell to itself.
  auto cell = make_state(AppState{});
  {
    auto a = cell->borrow();
    auto b = cell->borrow();
    EXPECT_TRUE(cell->borrowed());
    EXPECT_TRUE(a->note_list.empty() && b->note_list.empty());
  }
  // Both borrows ended with the block above. The cell is free again only when the last of them is
  // gone.
  EXPECT_FALSE(cell->borrowed());
  // The exclusive borrow is a temporary that ends with this statement; held in a variable, it
  // would make the borrow on the next line end the program.
  cell->borrow_mut()->is_pinned = true;
  EXPECT_TRUE(cell->borrow()->is_pinned);
}

TEST(StateRecordsDeathTest, ConflictingBorrowEndsTheProgram) {
  // In this style the child starts the test program afresh instead of going on from a bare fork,
  // which is unreliable when other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto cell = make_state(AppState{});
  EXPECT_DEATH(
      {
        auto writing = cell->borrow_mut();
        auto reading = cell->borrow();
      },
      "state record already borrowed for changing");
  // The opposite order, reading first and then changing. The pattern only has to occur in the
  // error output, and this shorter one would match the longer message above as well.
  EXPECT_DEATH(
      {
        auto reading = cell->borrow();
        auto writing = cell->borrow_mut();
      },
      "state record already borrowed");
}

TEST(StateRecords, UiContextIsOnlyOnItsThread) {
  // This relies on no earlier test on this thread leaving a context behind, which is why the test
  // clears its own at the end.
  EXPECT_FALSE(ui_context().has_value());
  UiContext context;
  context.ui_thread = std::this_thread::get_id();
  context.app_state = make_state(AppState{});
  set_ui_context(context);
  ASSERT_TRUE(ui_context().has_value());
  EXPECT_EQ(ui_context()->app_state, context.app_state);
  // Starts as true so that the check fails if the thread never stores its answer. The join comes
  // before the read, so the two threads don't touch the variable at once.
  bool seen_elsewhere = true;
  std::thread([&] { seen_elsewhere = ui_context().has_value(); }).join();
  EXPECT_FALSE(seen_elsewhere);
  set_ui_context(std::nullopt);
  EXPECT_FALSE(ui_context().has_value());
}

TEST(StartupFiles, QuickBoardMustBeAnObject) {
  test::TempDir dir;
  // An array, a null, broken JSON and an empty file all end as an empty object, so callers can
  // look up keys without checking the type first.
  for (const char* text : {"[1]", "null", "{bad", ""}) {
    dir.write("quick-board.json", text);
    Json board = read_quick_board(dir.path());
    EXPECT_TRUE(board.is_object() && board.empty()) << text;
    EXPECT_FALSE(quick_board_is_open(board));
  }
  dir.write("quick-board.json", R"({"pinned":true,"open":true,"x":3})");
  Json board = read_quick_board(dir.path());
  EXPECT_TRUE(quick_board_is_open(board));
  // Keys the reader has no use for are kept in the object, not dropped.
  EXPECT_EQ(board["x"], 3);
  EXPECT_TRUE(read_quick_board(dir.at("missing")).empty());
}

TEST(StartupFiles, NoticesClosedAndSnoozedToday) {
  test::TempDir dir;
  dir.write("notices.json",
            R"({"closed":["a",1,"b"],"snoozed":{"x":"2024-05-01","y":"2024-04-30","z":5}})");
  // Entries of the wrong type are skipped one by one: the number 1 goes, while "a" and "b" stay in
  // their order. A key that is absent, like a missing file, gives an empty list.
  EXPECT_EQ(read_notice_ids(dir.path(), "closed"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(read_notice_ids(dir.path(), "notified").empty());
  // Only a date equal to the one asked for counts: y was snoozed the day before and z has a number
  // in place of a date.
  EXPECT_EQ(snoozed_on(read_notices_state(dir.path()), "2024-05-01"), std::vector<std::string>{"x"});
  EXPECT_TRUE(read_notice_ids(dir.at("none"), "closed").empty());
}

TEST(StartupFiles, QuickBoardKeyAndNotes) {
  test::TempDir dir;
  EXPECT_EQ(read_quick_board_key(dir.path()), "Control+Shift+Space");
  dir.write("quick-board.key", "  \n");
  // A file with nothing but white space counts as no choice and gives the default key. The word
  // off is different: it gives no key at all.
  EXPECT_EQ(read_quick_board_key(dir.path()), "Control+Shift+Space");
  dir.write("quick-board.key", " off\n");
  EXPECT_EQ(read_quick_board_key(dir.path()), std::nullopt);
  dir.write("quick-board.key", "Alt+Space\n");
  EXPECT_EQ(read_quick_board_key(dir.path()), "Alt+Space");

  dir.write("notes.json", R"([{"id":"1","text":"a","updated":"t"},{"id":2,"text":"b"},"x",{"id":"3","text":"c","created":7}])");
  auto notes = load_notes(dir.path(), 0);
  // Of four entries two remain: one has a number as its id, and "x" is no object. A wrong type in
  // created is milder, as the last note is kept with that field empty.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], (Note{"1", "a", "", "t"}));
  EXPECT_EQ(notes[1], (Note{"3", "c", "", ""}));
}

}  // namespace
}  // namespace vl::app
