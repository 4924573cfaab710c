// test-label: ui
// test-links: vl-app vl-ui vl-uiplugin Qt6::Quick Qt6::Test
// Every callback of the root window, emitted from QML, reaches its operation of the handlers
// handed to the bridge, with its arguments in their order; without handlers callbacks do nothing.
#include "app/board/board_usage.h"
#include "app/board/handlers.h"
#include "app/bridge/board_window_handle.h"
#include "tests/app/ui/root_window_fixture.h"
#include "tests/support/temp_dir.h"


#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using vl::app::BoardWindowHandle;

// Each row pairs a QML expression with the text its recorded call must give. The first test
// evaluates the rows one by one with a cleared record, the second lets the calls pile up and
// compares the whole sequence, so a row must emit exactly one callback and must not depend on the
// rows before it. Both members point to string literals, which live as long as the program, so
// rows can be copied freely.
struct EmitCase {
  const char* js;        // the emission, evaluated in the root window's QML context
  const char* expected;  // what the handler saw: name(arg|arg|...)
};

// One emission per callback of the root, with its expected record.
std::vector<EmitCase> every_emission() {
  // The arguments are chosen so that mistakes show: two strings in one call differ, so a swap
  // changes the text, "béta 한" has to survive the trip through QML as UTF-8, and -1 checks that
  // the sign is kept. The expected text has no quotes and puts a bar between arguments, so
  // link_open("alpha", -1, "/tmp/f") becomes link_open(alpha|-1|/tmp/f).
  return {
    {R"(folder_add())", R"(folder_add())"},
    {R"(arrange_toggle())", R"(arrange_toggle())"},
    {R"(board_back())", R"(board_back())"},
    {R"(banner_action("alpha"))", R"(banner_action(alpha))"},
    {R"(browser_tabs_answer(true))", R"(browser_tabs_answer(true))"},
    {R"(card_action(3, "béta 한"))", R"(card_action(3|béta 한))"},
    {R"(card_pin(3))", R"(card_pin(3))"},
    {R"(board_compact())", R"(board_compact())"},
    {R"(hide_app())", R"(hide_app())"},
    {R"(dock_add())", R"(dock_add())"},
    {R"(dock_open(3))", R"(dock_open(3))"},
    {R"(dock_remove(3))", R"(dock_remove(3))"},
    {R"(window_drag())", R"(window_drag())"},
    {R"(shortcut_record_end())", R"(shortcut_record_end())"},
    {R"(shortcut_change("alpha"))", R"(shortcut_change(alpha))"},
    {R"(shortcut_record_start())", R"(shortcut_record_start())"},
    {R"(link_open("alpha", -1, "/tmp/f"))", R"(link_open(alpha|-1|/tmp/f))"},
    {R"(link_add("alpha", "béta 한", "/tmp/f"))", R"(link_add(alpha|béta 한|/tmp/f))"},
    {R"(link_hide_auto("alpha", "béta 한"))", R"(link_hide_auto(alpha|béta 한))"},
    {R"(link_remove("alpha", -1))", R"(link_remove(alpha|-1))"},
    {R"(card_move(3, -1))", R"(card_move(3|-1))"},
    {R"(notes_add("alpha"))", R"(notes_add(alpha))"},
    {R"(note_close())", R"(note_close())"},
    {R"(notes_delete("alpha"))", R"(notes_delete(alpha))"},
    {R"(note_edited("alpha", "béta 한"))", R"(note_edited(alpha|béta 한))"},
    {R"(notes_open("alpha"))", R"(notes_open(alpha))"},
    {R"(notes_toggle(true))", R"(notes_toggle(true))"},
    {R"(card_open(3))", R"(card_open(3))"},
    {R"(dashboard_open())", R"(dashboard_open())"},
    {R"(data_folder_open())", R"(data_folder_open())"},
    {R"(extra_open("alpha", "béta 한"))", R"(extra_open(alpha|béta 한))"},
    {R"(legal_open("alpha", "béta 한"))", R"(legal_open(alpha|béta 한))"},
    {R"(card_session(3, "béta 한"))", R"(card_session(3|béta 한))"},
    {R"(settings_open())", R"(settings_open())"},
    {R"(suggest_open("alpha"))", R"(suggest_open(alpha))"},
    {R"(update_open())", R"(update_open())"},
    {R"(card_renamed(3, "béta 한"))", R"(card_renamed(3|béta 한))"},
    {R"(server_check("alpha"))", R"(server_check(alpha))"},
    {R"(server_connect("alpha"))", R"(server_connect(alpha))"},
    {R"(setting_change("alpha", "béta 한"))", R"(setting_change(alpha|béta 한))"},
    {R"(shelf_action("alpha", "béta 한"))", R"(shelf_action(alpha|béta 한))"},
    {R"(record_open("alpha"))", R"(record_open(alpha))"},
    {R"(board_refresh())", R"(board_refresh())"},
    {R"(history_add())", R"(history_add())"},
    {R"(remove_confirm("alpha", false))", R"(remove_confirm(alpha|false))"},
    {R"(history_open_tool())", R"(history_open_tool())"},
    {R"(history_remove())", R"(history_remove())"},
    {R"(history_renamed("alpha"))", R"(history_renamed(alpha))"},
    {R"(pin_toggle())", R"(pin_toggle())"},
    {R"(status_menu_open(12, 20))", R"(status_menu_open(12|20))"},
  };
}

class CallbacksTest : public vl::test::RootWindowFixture {};

TEST_F(CallbacksTest, EveryCallbackReachesItsHandlerWithItsArgumentsInOrder) {
  const std::vector<EmitCase> cases = every_emission();
  // Ties the table to the bridge's own list: a callback added to kRootCallbacks without a row here
  // stops the test. Only the counts are compared, so each row has to name a different callback.
  ASSERT_EQ(cases.size(), vl::app::kRootCallbacks.size());
  auto handlers = record_callbacks();
  for (const EmitCase& c : cases) {
    // Emptied for each row, so the size check below covers this emission alone and catches both a
    // lost call and one delivered twice. That check is an ASSERT because calls[0] is read right
    // after it.
    handlers->calls.clear();
    eval(c.js);
    ASSERT_EQ(handlers->calls.size(), 1U) << c.js;
    EXPECT_EQ(handlers->calls[0].text(), c.expected) << c.js;
  }
}

TEST_F(CallbacksTest, EveryCallbackReachesTheBoardsOwnHandlers) {
  vl::test::TempDir home;
  auto handlers = std::make_shared<vl::test::RecordingHandlersOn<vl::app::BoardActionHandlers>>();
  handlers->forward = true;
  // Another thread's id as the interface's: each of the board's handlers then takes its first
  // step (counting its use) and stops, so nothing is opened, started or changed.
  const vl::app::HandlerContext context{home.path(), vl::app::make_state(vl::app::AppState{}), std::thread::id(), w_};
  // A default-constructed std::thread::id belongs to no running thread, so it can't equal the id
  // of the thread that runs this test.
  w_.set_handlers(handlers, context);
  std::vector<std::string> expected;
  for (const EmitCase& c : every_emission()) {
    eval(c.js);
    expected.emplace_back(c.expected);
  }
  // The record is not cleared between emissions here, so this compares number, order and arguments
  // of all calls at once.
  EXPECT_EQ(handlers->texts(), expected);
  // The unchanged view and the empty toast show that no handler left a visible trace in the
  // window.
  EXPECT_EQ(w_.get_view(), "board");
  EXPECT_EQ(w_.get_toast(), "");
  // The uses are counted into the home by a writer of their own: done before the home goes.
  EXPECT_TRUE(vl::app::usage_writes_done(std::chrono::seconds(60)));
}

TEST_F(CallbacksTest, WithoutHandlersCallbacksDoNothingAndTheInterfaceKeepsItsOwnChanges) {
  // The assignment to arrange_mode is done by QML itself and needs no handler; the three emissions
  // after it, with zero, one and two arguments, must pass without effect.
  eval("arrange_mode = !arrange_mode; arrange_toggle(); card_open(0); shelf_action(\"/f\", \"add\")");
  EXPECT_TRUE(w_.get_arrange_mode());
}

TEST_F(CallbacksTest, HandingOverAgainReplacesTheHandlers) {
  auto first = record_callbacks();
  auto second = record_callbacks();
  eval("card_open(4)");
  // The test still holds the first recorder, so it can show that the replaced one gets nothing,
  // not even a copy of the call.
  EXPECT_TRUE(first->calls.empty());
  EXPECT_EQ(second->texts(), (std::vector<std::string>{"card_open(4)"}));
}

TEST_F(CallbacksTest, HandlerMayReplaceTheHandlersAndWriteTheWindowWhileRunning) {
  auto first = record_callbacks();
  std::shared_ptr<vl::test::RecordingHandlers> second;
  // Runs while the call to the first recorder is still in progress, so the handlers are swapped
  // underneath a running callback.
  first->after = [&](const vl::test::Call&) {
    w_.set_toast("refreshed");
    second = record_callbacks();
  };
  // Both emissions come from one evaluation: the first reaches the old recorder, whose hook
  // installs the new one, and the second must already land there. Each recorder therefore ends
  // with exactly one call.
  eval("board_refresh(); board_refresh()");
  EXPECT_EQ(first->texts(), (std::vector<std::string>{"board_refresh()"}));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->texts(), (std::vector<std::string>{"board_refresh()"}));
  EXPECT_EQ(w_.get_toast(), "refreshed");
}

TEST_F(CallbacksTest, NotesOpenFunctionAndDismissAllReachTheirCallbacks) {
  auto handlers = record_callbacks();
  // This starts from the C++ side, yet must come out through the same notes_open callback that QML
  // emits.
  w_.invoke_notes_open("01HNOTE");
  EXPECT_EQ(handlers->texts(), (std::vector<std::string>{"notes_open(01HNOTE)"}));

  // Outside the board dismiss_all goes back to it, unless the history's rename field is open.
  w_.set_view("timeline");
  // With the rename field open, dismiss_all must emit nothing; once the flag is cleared, the same
  // call in the same view emits board_back.
  w_.set_renaming(true);
  handlers->calls.clear();
  w_.dismiss_all();
  EXPECT_TRUE(handlers->calls.empty());
  w_.set_renaming(false);
  w_.dismiss_all();
  EXPECT_EQ(handlers->texts(), (std::vector<std::string>{"board_back()"}));
  w_.set_view("board");
  handlers->calls.clear();
  w_.dismiss_all();
  EXPECT_TRUE(handlers->calls.empty());
}

TEST_F(CallbacksTest, CallsFromAnotherThreadDoNothing) {
  w_.set_toast("from the ui thread");
  BoardWindowHandle copy = w_;
  // Both start values are the opposite of what is expected, so a worker that never wrote them
  // would fail the checks.
  std::string seen = "unset";
  bool alive_there = true;
  std::jthread worker([&] {
    // The window still exists at this point: alive() answers for the calling thread, and is false
    // on any but the interface's.
    alive_there = copy.alive();
    copy.set_toast("from a worker");
    copy.set_cards({vl::app::ProjectCard{}});
    seen = copy.get_toast();
  });
  // Joined before the checks, since the worker writes seen and alive_there by reference and they
  // may be read only after it has ended.
  worker.join();
  EXPECT_FALSE(alive_there);
  EXPECT_EQ(seen, "");
  EXPECT_EQ(w_.get_toast(), "from the ui thread");
  // The worker passed one card, so a count of 0 shows that its write was dropped.
  EXPECT_EQ(w_.get_cards()->count(), 0);
}

TEST_F(CallbacksTest, CopiesOfTheHandleGoQuietWhenTheWindowIsDestroyed) {
  BoardWindowHandle copy = w_;
  auto handlers = record_callbacks();
  copy.set_toast("x");
  // Destroyed through w_, while the checks below go through the copy, which must notice it as
  // well.
  w_.destroy();
  EXPECT_FALSE(copy.alive());
  copy.set_toast("y");
  // Neither "x" from before nor "y" from after the destruction comes back. Getters keep answering
  // without a window: an empty toast, the view "board", 3 columns and a null card model, so
  // callers of get_cards have to check for null.
  EXPECT_EQ(copy.get_toast(), "");
  EXPECT_EQ(copy.get_view(), "board");
  EXPECT_EQ(copy.get_grid_columns(), 3);
  EXPECT_EQ(copy.get_cards(), nullptr);
  copy.set_cards({vl::app::ProjectCard{}});
  copy.dismiss_all();
  copy.invoke_notes_open("n");
  // The recorder was attached while the window lived, so an empty record shows that neither
  // dismiss_all nor invoke_notes_open emitted anything afterwards.
  EXPECT_TRUE(handlers->calls.empty());
  EXPECT_EQ(copy.window(), nullptr);
}

}  // namespace
