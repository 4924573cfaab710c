// test-label: ui
// test-links: vl-app vl-ui vl-uiplugin Qt6::Quick Qt6::Test
// Every callback of the root window, emitted from QML, reaches the handler registered for
// it through the bridge, with its arguments in their order; unhandled callbacks do nothing.
#include "app/runtime/board_window_handle.h"
#include "tests/app/ui/root_window_fixture.h"


#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using vl::app::BoardWindowHandle;

struct EmitCase {
  const char* js;        // the emission, evaluated in the root window's QML context
  const char* expected;  // what the handler saw: name(arg|arg|...)
};

// Registers a recording handler on every callback.
void record_all(BoardWindowHandle& handle, std::vector<std::string>& calls) {
  handle.on_folder_add([&]() {
    std::ostringstream s;
    s << "folder_add(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_arrange_toggle([&]() {
    std::ostringstream s;
    s << "arrange_toggle(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_board_back([&]() {
    std::ostringstream s;
    s << "board_back(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_banner_action([&](const std::string& action) {
    std::ostringstream s;
    s << "banner_action(" << action << ")";
    calls.push_back(s.str());
  });
  handle.on_browser_tabs_answer([&](bool allow) {
    std::ostringstream s;
    s << "browser_tabs_answer(" << (allow ? "true" : "false") << ")";
    calls.push_back(s.str());
  });
  handle.on_card_action([&](int index, const std::string& action) {
    std::ostringstream s;
    s << "card_action(" << index << "|" << action << ")";
    calls.push_back(s.str());
  });
  handle.on_card_pin([&](int index) {
    std::ostringstream s;
    s << "card_pin(" << index << ")";
    calls.push_back(s.str());
  });
  handle.on_board_compact([&]() {
    std::ostringstream s;
    s << "board_compact(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_hide_app([&]() {
    std::ostringstream s;
    s << "hide_app(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_dock_add([&]() {
    std::ostringstream s;
    s << "dock_add(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_dock_open([&](int index) {
    std::ostringstream s;
    s << "dock_open(" << index << ")";
    calls.push_back(s.str());
  });
  handle.on_dock_remove([&](int index) {
    std::ostringstream s;
    s << "dock_remove(" << index << ")";
    calls.push_back(s.str());
  });
  handle.on_window_drag([&]() {
    std::ostringstream s;
    s << "window_drag(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_shortcut_record_end([&]() {
    std::ostringstream s;
    s << "shortcut_record_end(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_shortcut_change([&](const std::string& key) {
    std::ostringstream s;
    s << "shortcut_change(" << key << ")";
    calls.push_back(s.str());
  });
  handle.on_shortcut_record_start([&]() {
    std::ostringstream s;
    s << "shortcut_record_start(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_link_open([&](const std::string& target, int index, const std::string& project) {
    std::ostringstream s;
    s << "link_open(" << target << "|" << index << "|" << project << ")";
    calls.push_back(s.str());
  });
  handle.on_link_add([&](const std::string& project, const std::string& name, const std::string& url) {
    std::ostringstream s;
    s << "link_add(" << project << "|" << name << "|" << url << ")";
    calls.push_back(s.str());
  });
  handle.on_link_hide_auto([&](const std::string& project, const std::string& kind) {
    std::ostringstream s;
    s << "link_hide_auto(" << project << "|" << kind << ")";
    calls.push_back(s.str());
  });
  handle.on_link_remove([&](const std::string& project, int index) {
    std::ostringstream s;
    s << "link_remove(" << project << "|" << index << ")";
    calls.push_back(s.str());
  });
  handle.on_card_move([&](int from_, int to_) {
    std::ostringstream s;
    s << "card_move(" << from_ << "|" << to_ << ")";
    calls.push_back(s.str());
  });
  handle.on_notes_add([&](const std::string& text) {
    std::ostringstream s;
    s << "notes_add(" << text << ")";
    calls.push_back(s.str());
  });
  handle.on_note_close([&]() {
    std::ostringstream s;
    s << "note_close(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_notes_delete([&](const std::string& id) {
    std::ostringstream s;
    s << "notes_delete(" << id << ")";
    calls.push_back(s.str());
  });
  handle.on_note_edited([&](const std::string& id, const std::string& text) {
    std::ostringstream s;
    s << "note_edited(" << id << "|" << text << ")";
    calls.push_back(s.str());
  });
  handle.on_notes_open([&](const std::string& id) {
    std::ostringstream s;
    s << "notes_open(" << id << ")";
    calls.push_back(s.str());
  });
  handle.on_notes_toggle([&](bool open) {
    std::ostringstream s;
    s << "notes_toggle(" << (open ? "true" : "false") << ")";
    calls.push_back(s.str());
  });
  handle.on_card_open([&](int index) {
    std::ostringstream s;
    s << "card_open(" << index << ")";
    calls.push_back(s.str());
  });
  handle.on_dashboard_open([&]() {
    std::ostringstream s;
    s << "dashboard_open(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_data_folder_open([&]() {
    std::ostringstream s;
    s << "data_folder_open(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_extra_open([&](const std::string& folder, const std::string& session) {
    std::ostringstream s;
    s << "extra_open(" << folder << "|" << session << ")";
    calls.push_back(s.str());
  });
  handle.on_legal_open([&](const std::string& doc, const std::string& scope) {
    std::ostringstream s;
    s << "legal_open(" << doc << "|" << scope << ")";
    calls.push_back(s.str());
  });
  handle.on_card_session([&](int index, const std::string& session) {
    std::ostringstream s;
    s << "card_session(" << index << "|" << session << ")";
    calls.push_back(s.str());
  });
  handle.on_settings_open([&]() {
    std::ostringstream s;
    s << "settings_open(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_suggest_open([&](const std::string& folder) {
    std::ostringstream s;
    s << "suggest_open(" << folder << ")";
    calls.push_back(s.str());
  });
  handle.on_update_open([&]() {
    std::ostringstream s;
    s << "update_open(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_card_renamed([&](int index, const std::string& name) {
    std::ostringstream s;
    s << "card_renamed(" << index << "|" << name << ")";
    calls.push_back(s.str());
  });
  handle.on_server_check([&](const std::string& address) {
    std::ostringstream s;
    s << "server_check(" << address << ")";
    calls.push_back(s.str());
  });
  handle.on_server_connect([&](const std::string& address) {
    std::ostringstream s;
    s << "server_connect(" << address << ")";
    calls.push_back(s.str());
  });
  handle.on_setting_change([&](const std::string& key, const std::string& value) {
    std::ostringstream s;
    s << "setting_change(" << key << "|" << value << ")";
    calls.push_back(s.str());
  });
  handle.on_shelf_action([&](const std::string& folder, const std::string& action) {
    std::ostringstream s;
    s << "shelf_action(" << folder << "|" << action << ")";
    calls.push_back(s.str());
  });
  handle.on_record_open([&](const std::string& folder) {
    std::ostringstream s;
    s << "record_open(" << folder << ")";
    calls.push_back(s.str());
  });
  handle.on_board_refresh([&]() {
    std::ostringstream s;
    s << "board_refresh(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_history_add([&]() {
    std::ostringstream s;
    s << "history_add(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_remove_confirm([&](const std::string& name, bool stop_recording) {
    std::ostringstream s;
    s << "remove_confirm(" << name << "|" << (stop_recording ? "true" : "false") << ")";
    calls.push_back(s.str());
  });
  handle.on_history_open_tool([&]() {
    std::ostringstream s;
    s << "history_open_tool(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_history_remove([&]() {
    std::ostringstream s;
    s << "history_remove(" << "" << ")";
    calls.push_back(s.str());
  });
  handle.on_history_renamed([&](const std::string& name) {
    std::ostringstream s;
    s << "history_renamed(" << name << ")";
    calls.push_back(s.str());
  });
  handle.on_pin_toggle([&]() {
    std::ostringstream s;
    s << "pin_toggle(" << "" << ")";
    calls.push_back(s.str());
  });
}

class CallbacksTest : public vl::test::RootWindowFixture {};

TEST_F(CallbacksTest, EveryCallbackReachesItsHandlerWithItsArgumentsInOrder) {
  const std::vector<EmitCase> cases = {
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
  };
  ASSERT_EQ(cases.size(), 49U);
  std::vector<std::string> calls;
  record_all(w_, calls);
  for (const EmitCase& c : cases) {
    calls.clear();
    eval(c.js);
    ASSERT_EQ(calls.size(), 1U) << c.js;
    EXPECT_EQ(calls[0], c.expected) << c.js;
  }
}

TEST_F(CallbacksTest, WithoutHandlersCallbacksDoNothingAndTheInterfaceKeepsItsOwnChanges) {
  eval("arrange_mode = !arrange_mode; arrange_toggle(); card_open(0); shelf_action(\"/f\", \"add\")");
  EXPECT_TRUE(w_.get_arrange_mode());
}

TEST_F(CallbacksTest, RegisteringAgainReplacesTheHandler) {
  std::vector<std::string> seen;
  w_.on_card_open([&](int index) { seen.push_back("first " + std::to_string(index)); });
  w_.on_card_open([&](int index) { seen.push_back("second " + std::to_string(index)); });
  eval("card_open(4)");
  EXPECT_EQ(seen, (std::vector<std::string>{"second 4"}));
}

TEST_F(CallbacksTest, HandlerMayReplaceItselfAndWriteTheWindowWhileRunning) {
  int runs = 0;
  w_.on_board_refresh([&] {
    ++runs;
    w_.set_toast("refreshed");
    w_.on_board_refresh(nullptr);
  });
  eval("board_refresh(); board_refresh()");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(w_.get_toast(), "refreshed");
}

TEST_F(CallbacksTest, NotesOpenFunctionAndDismissAllReachTheirCallbacks) {
  std::vector<std::string> calls;
  record_all(w_, calls);
  w_.invoke_notes_open("01HNOTE");
  EXPECT_EQ(calls, (std::vector<std::string>{"notes_open(01HNOTE)"}));

  // Outside the board dismiss_all goes back to it, unless the history's rename field is open.
  w_.set_view("timeline");
  w_.set_renaming(true);
  calls.clear();
  w_.dismiss_all();
  EXPECT_TRUE(calls.empty());
  w_.set_renaming(false);
  w_.dismiss_all();
  EXPECT_EQ(calls, (std::vector<std::string>{"board_back()"}));
  w_.set_view("board");
  calls.clear();
  w_.dismiss_all();
  EXPECT_TRUE(calls.empty());
}

TEST_F(CallbacksTest, CallsFromAnotherThreadDoNothing) {
  w_.set_toast("from the ui thread");
  BoardWindowHandle copy = w_;
  std::string seen = "unset";
  bool alive_there = true;
  std::jthread worker([&] {
    alive_there = copy.alive();
    copy.set_toast("from a worker");
    copy.set_cards({vl::app::ProjectCard{}});
    seen = copy.get_toast();
  });
  worker.join();
  EXPECT_FALSE(alive_there);
  EXPECT_EQ(seen, "");
  EXPECT_EQ(w_.get_toast(), "from the ui thread");
  EXPECT_EQ(w_.get_cards()->count(), 0);
}

TEST_F(CallbacksTest, CopiesOfTheHandleGoQuietWhenTheWindowIsDestroyed) {
  BoardWindowHandle copy = w_;
  std::vector<std::string> calls;
  record_all(copy, calls);
  copy.set_toast("x");
  w_.destroy();
  EXPECT_FALSE(copy.alive());
  copy.set_toast("y");
  EXPECT_EQ(copy.get_toast(), "");
  EXPECT_EQ(copy.get_view(), "board");
  EXPECT_EQ(copy.get_grid_columns(), 3);
  EXPECT_EQ(copy.get_cards(), nullptr);
  copy.set_cards({vl::app::ProjectCard{}});
  copy.dismiss_all();
  copy.invoke_notes_open("n");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(copy.window(), nullptr);
}

}  // namespace
