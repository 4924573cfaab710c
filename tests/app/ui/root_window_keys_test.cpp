// test-label: ui
// test-links: vl-app vl-ui vl-uiplugin Qt6::Quick Qt6::Test
// What the root window does on its own: the board's key handling, the tooltip delay, the
// new-note button, the popover cursor and window-size cues, and which overlay children exist
// for which state.
#include "app/bridge/board_window_handle.h"
#include "app/ui/globals/ui_labels.h"
#include "tests/app/ui/root_window_fixture.h"

#include <QAccessible>
#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using vl::app::BoardWindowHandle;
using vl::ui::UiLabel;

class RootWindowKeysTest : public vl::test::RootWindowFixture {
 protected:
  void SetUp() override {
    RootWindowFixture::SetUp();
    w_.set_grid_columns(5);
    w_.set_notes_shown(false);
    std::vector<vl::app::ProjectCard> rows(7);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i].name = "p" + std::to_string(i);
      rows[i].folder = "/w/p" + std::to_string(i);
      rows[i].registered = i < 6;
    }
    rows[2].sessions = {vl::app::SessionRow{.session_id = "s-a"}, vl::app::SessionRow{.session_id = "s-b"}};
    rows[4].test_pages = {vl::app::TestPage{.label = "localhost:5173", .url = "http://localhost:5173/"}};
    w_.set_cards(rows);
    w_.set_extras_count(6);
    // The callbacks these tests look at, as "name" or "name(arg,arg)".
    handlers_ = record_callbacks();
    handlers_->after = [this](const vl::test::Call& call) {
      static const std::set<std::string> kept = {"hide_app",     "arrange_toggle", "board_back",
                                                 "card_open",    "card_move",      "card_action",
                                                 "card_session", "link_open",      "board_compact",
                                                 "pin_toggle"};
      if (!kept.contains(call.callback)) return;
      std::string text = call.callback;
      for (std::size_t i = 0; i < call.args.size(); ++i) text += (i == 0 ? "(" : ",") + call.args[i];
      calls_.push_back(call.args.empty() ? text : text + ")");
      if (on_call_) on_call_(call.callback);
    };
    w_.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w_.window(), 30000));
    calls_.clear();
  }

  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(w_.window(), k, modifiers); }
  bool slot_active(const char* slot) { return eval((std::string(slot) + ".active").c_str()).toBool(); }
  bool slot_filled(const char* slot) { return eval((std::string(slot) + ".item !== null").c_str()).toBool(); }
  // Whether the slot's item has been laid out under the window point (x, y), so that a
  // click there reaches it.
  bool slot_under(const char* slot, int x, int y) {
    const std::string item = std::string(slot) + ".item";
    return eval((item + " !== null && " + item + ".contains(" + item + ".mapFromItem(null, " + std::to_string(x) +
                 ", " + std::to_string(y) + "))")
                    .c_str())
        .toBool();
  }
  std::vector<std::string> take() { return std::exchange(calls_, {}); }

  std::vector<std::string> calls_;
  std::shared_ptr<vl::test::RecordingHandlers> handlers_;
  std::function<void(const std::string&)> on_call_;  // runs after a kept callback is recorded
};

using Calls = std::vector<std::string>;

TEST_F(RootWindowKeysTest, EscapeClosesOneThingAtATimeThenHidesTheApp) {
  w_.set_composing(true);
  w_.set_menu_index(1);
  key(Qt::Key_Escape);
  EXPECT_FALSE(w_.get_composing());
  EXPECT_EQ(w_.get_menu_index(), 1);
  key(Qt::Key_Escape);
  EXPECT_EQ(w_.get_menu_index(), -1);
  w_.set_arrange_mode(true);
  key(Qt::Key_Escape);
  EXPECT_FALSE(w_.get_arrange_mode());
  EXPECT_EQ(take(), Calls{"arrange_toggle"});
  w_.set_shelf_open(true);
  w_.set_extras_shown(true);
  key(Qt::Key_Escape);
  EXPECT_FALSE(w_.get_extras_shown());
  EXPECT_TRUE(w_.get_shelf_open());
  key(Qt::Key_Escape);
  EXPECT_FALSE(w_.get_shelf_open());
  key(Qt::Key_Escape);
  EXPECT_EQ(take(), Calls{"hide_app"});
}

TEST_F(RootWindowKeysTest, EscapeInTheWorkHistoryClosesItsPanelsThenGoesBack) {
  // Each panel's field has the keys while it is open, and hands them back when it closes.
  w_.set_view("timeline");
  w_.set_removing(true);
  key(Qt::Key_Escape);
  EXPECT_FALSE(w_.get_removing());
  w_.set_renaming(true);
  key(Qt::Key_Escape);
  EXPECT_FALSE(w_.get_renaming());
  EXPECT_EQ(take(), Calls{});
  key(Qt::Key_Escape);
  EXPECT_EQ(take(), Calls{"board_back"});
  // Other keys belong to the board only.
  key(Qt::Key_Right);
  EXPECT_FALSE(w_.get_keyboard_nav());
}

TEST_F(RootWindowKeysTest, ArrowsAndTabMoveTheSelection) {
  struct Case {
    int from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int to;
  };
  const std::vector<Case> cases = {
      {3, Qt::Key_Down, Qt::NoModifier, 6}, {6, Qt::Key_Up, Qt::NoModifier, 1},
      {0, Qt::Key_Left, Qt::NoModifier, 0}, {6, Qt::Key_Right, Qt::NoModifier, 6},
      {6, Qt::Key_Tab, Qt::NoModifier, 0},  {0, Qt::Key_Backtab, Qt::ShiftModifier, 6},
      {2, Qt::Key_Right, Qt::NoModifier, 3},
  };
  for (const Case& c : cases) {
    w_.set_keyboard_nav(false);
    w_.set_selected_card(c.from);
    key(c.key, c.modifiers);
    EXPECT_EQ(w_.get_selected_card(), c.to) << c.from << " key " << c.key;
    EXPECT_TRUE(w_.get_keyboard_nav());
  }
  key(Qt::Key_Return);
  EXPECT_EQ(take(), Calls{"card_open(3)"});
  w_.set_cards({});
  w_.set_selected_card(0);
  key(Qt::Key_Right);
  EXPECT_EQ(w_.get_selected_card(), -1);  // the board's refresh clamps it again
}

TEST_F(RootWindowKeysTest, ArrangeModeMovesCardsWithAltAndIgnoresReturn) {
  w_.set_arrange_mode(true);
  w_.set_selected_card(1);
  key(Qt::Key_Right, Qt::AltModifier);
  key(Qt::Key_Down, Qt::AltModifier);  // 2 + 5 is past the registered cards: held at 5
  key(Qt::Key_Down, Qt::AltModifier);  // already there: no move
  key(Qt::Key_Return);
  key(Qt::Key_Space);
  EXPECT_EQ(take(), (Calls{"card_move(1,2)", "card_move(2,5)"}));
  EXPECT_EQ(w_.get_selected_card(), 5);
  EXPECT_FALSE(w_.get_composing());
}

TEST_F(RootWindowKeysTest, PopoverKeysMoveTheCursorAndChooseARow) {
  w_.set_menu_index(2);
  EXPECT_EQ(w_.get_popover_row(), 0);
  w_.set_menu_index(3);  // another card's menu keeps the first row
  EXPECT_EQ(w_.get_popover_row(), 0);
  for (int i = 0; i < 9; ++i) key(Qt::Key_Down);
  EXPECT_EQ(w_.get_popover_row(), 4);
  key(Qt::Key_Up);
  key(Qt::Key_Left);  // handled, does nothing
  EXPECT_EQ(w_.get_selected_card(), 0);
  key(Qt::Key_Return);
  EXPECT_EQ(w_.get_menu_index(), -1);
  EXPECT_EQ(w_.get_popover_row(), -1);
  EXPECT_EQ(take(), Calls{"card_action(3,hide)"});

  w_.set_sessions_index(2);
  key(Qt::Key_Tab);
  key(Qt::Key_Tab);
  key(Qt::Key_Space);  // not while a popover is open
  EXPECT_FALSE(w_.get_composing());
  key(Qt::Key_Return);
  EXPECT_EQ(take(), Calls{"card_session(2,s-b)"});

  w_.set_tests_index(4);
  key(Qt::Key_Return);
  EXPECT_EQ(take(), Calls{"link_open(test:http://localhost:5173/,4,/w/p4)"});

  w_.set_menu_index(0);
  w_.set_popover_row(-1);
  key(Qt::Key_Return);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(w_.get_menu_index(), 0);
}

TEST_F(RootWindowKeysTest, SpaceOpensTheNewNoteDialogOnlyWithoutModifiers) {
  key(Qt::Key_Space, Qt::ShiftModifier);
  key(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_FALSE(w_.get_composing());
  w_.set_tooltip_request("tip");
  w_.set_extras_shown(true);
  w_.set_more_links_index(2);
  key(Qt::Key_Space);
  EXPECT_TRUE(w_.get_composing());
  EXPECT_EQ(w_.get_tooltip_request(), "");
  EXPECT_FALSE(w_.get_extras_shown());
  EXPECT_EQ(w_.get_more_links_index(), -1);
  EXPECT_TRUE(slot_filled("dialog_scrim_slot"));
  EXPECT_TRUE(slot_active("compose_dialog_slot"));
}

TEST_F(RootWindowKeysTest, RenameStartsOnlyForRegisteredCardsAndThenTakesNoKeys) {
  w_.set_selected_card(6);  // not registered
  key(Qt::Key_F2);
  EXPECT_FALSE(w_.get_card_renaming());
  w_.set_selected_card(4);
  key(Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(w_.get_card_renaming());
  EXPECT_EQ(w_.get_card_rename_text(), "p4");
  key(Qt::Key_Right);
  key(Qt::Key_Escape);
  EXPECT_EQ(w_.get_selected_card(), 4);
  EXPECT_TRUE(take().empty());
}

TEST_F(RootWindowKeysTest, KeysOtherThanEscapeWaitWhileSettingsOrLinksAreOpen) {
  w_.set_settings_shown(true);
  key(Qt::Key_Right);
  key(Qt::Key_Return);
  EXPECT_EQ(w_.get_selected_card(), 0);
  EXPECT_TRUE(take().empty());
  key(Qt::Key_Escape);
  EXPECT_FALSE(w_.get_settings_shown());
  w_.set_links_project(" ");
  EXPECT_TRUE(slot_active("links_editor_slot"));
  key(Qt::Key_Space);
  EXPECT_FALSE(w_.get_composing());
}

// The item named `name` among `item` and everything drawn inside it.
QQuickItem* find_item(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = find_item(child, name)) return found;
  }
  return nullptr;
}

TEST_F(RootWindowKeysTest, TheLinksEditorGivesTheKeysBackWhenItClosesHoldingThem) {
  w_.set_links_project("/w/p1");
  QQuickItem* input = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QQuickItem* field = find_item(w_.window()->contentItem(), QStringLiteral("address_field"));
        input = field != nullptr ? find_item(field, QStringLiteral("input")) : nullptr;
        return input != nullptr && input->width() > 0;
      },
      30000));
  input->forceActiveFocus();
  ASSERT_TRUE(input->hasActiveFocus());
  key(Qt::Key_Escape);  // the address field closes the editor
  EXPECT_EQ(w_.get_links_project(), "");
  EXPECT_FALSE(slot_active("links_editor_slot"));
  key(Qt::Key_Right);
  EXPECT_EQ(w_.get_selected_card(), 1);
  EXPECT_TRUE(take().empty());
}

// Tab and Shift+Tab walk the controls of the panel in front and never leave it: what is typed
// after a Tab lands in the panel's next field, never in the board's keys.
TEST_F(RootWindowKeysTest, TabStaysWithinTheLinksEditorTheSettingsAndTheHistory) {
  struct Case {
    const char* what;
    std::function<void()> open;
    const char* scope;  // the slot whose item Tab must stay in
    int at_least;       // controls Tab reaches before it comes round again
  };
  const Case cases[] = {
      {"links editor", [this] { w_.set_links_project("/w/p1"); }, "links_editor_slot", 3},
      {"settings", [this] { w_.set_settings_shown(true); }, "settings_view_slot", 3},
      {"work history", [this] { w_.set_view("timeline"); }, "timeline_view_slot", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.open();
    const std::string scope = std::string(c.scope) + ".item";
    ASSERT_TRUE(QTest::qWaitFor([&] { return eval((scope + " !== null && " + scope + ".width > 0").c_str()).toBool(); },
                                30000));
    QTest::qWait(0);
    const std::string inside = "is_inside(activeFocusItem, " + scope + ")";
    std::vector<QQuickItem*> seen;
    for (int i = 0; i < 40; ++i) {
      key(Qt::Key_Tab);
      ASSERT_TRUE(eval(inside.c_str()).toBool()) << "Tab " << i << " left the panel";
      ASSERT_FALSE(eval("board_keys.activeFocus").toBool());
      QQuickItem* now = w_.window()->activeFocusItem();
      if (!seen.empty() && now == seen.front()) break;  // came round
      seen.push_back(now);
    }
    EXPECT_GE(static_cast<int>(seen.size()), c.at_least);
    // Shift+Tab goes back the same way, wrapping at the start.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(w_.window()->activeFocusItem(), seen.back());
    key(Qt::Key_Tab);
    EXPECT_EQ(w_.window()->activeFocusItem(), seen.front());
    // Escape from a focused control closes the panel as the board's keys do.
    key(Qt::Key_Escape);
    if (std::string(c.what) == "work history") {
      const Calls calls = take();
      EXPECT_NE(std::find(calls.begin(), calls.end(), "board_back"), calls.end());
      w_.set_view("board");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !eval((scope + " !== null").c_str()).toBool(); }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return eval("board_keys.activeFocus").toBool(); }, 30000));
  }

  // In the links editor the name typed, Tab, and the address typed go to their two fields.
  w_.set_links_project("/w/p1");
  QQuickItem* name_input = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QQuickItem* field = find_item(w_.window()->contentItem(), QStringLiteral("name_field"));
        name_input = field != nullptr ? find_item(field, QStringLiteral("input")) : nullptr;
        return name_input != nullptr && name_input->width() > 0;
      },
      30000));
  name_input->forceActiveFocus();
  // QTest types whole strings into widgets only; a window takes them a key at a time.
  const auto type = [&](std::string_view text) {
    for (char c : text) QTest::keyClick(w_.window(), c);
  };
  type("Docs");
  key(Qt::Key_Tab);
  type("https://docs.example");
  EXPECT_EQ(w_.get_link_name_input(), "Docs");
  EXPECT_EQ(w_.get_link_url_input(), "https://docs.example");
  EXPECT_EQ(w_.get_selected_card(), 0);
}

TEST_F(RootWindowKeysTest, TooltipShowsAfterItsDelayAndNeverForALeftControl) {
  // A request taken back before its delay stops the delay, so it never shows.
  eval("show_tooltip('first', 10, 20)");
  EXPECT_TRUE(eval("tooltip_timer.running").toBool());
  eval("hide_tooltip()");
  EXPECT_FALSE(eval("tooltip_timer.running").toBool());
  QTest::qWait(700);  // past the delay: nothing may show up (a slow machine only waits longer)
  EXPECT_EQ(w_.get_tooltip_text(), "");
  EXPECT_FALSE(slot_active("tooltip_bubble_slot"));

  eval("show_tooltip('second', 30, 40)");
  EXPECT_TRUE(eval("tooltip_timer.running").toBool());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w_.get_tooltip_text() == "second"; }, 30000));
  EXPECT_FLOAT_EQ(w_.get_tooltip_x(), 30.0F);
  EXPECT_FLOAT_EQ(w_.get_tooltip_y(), 40.0F);
  EXPECT_FALSE(eval("tooltip_timer.running").toBool());  // stopped once shown
  EXPECT_TRUE(slot_filled("tooltip_bubble_slot"));
  // A new request hides the shown one at once.
  eval("show_tooltip('third', 50, 60)");
  EXPECT_EQ(w_.get_tooltip_text(), "");
  EXPECT_FALSE(slot_active("tooltip_bubble_slot"));
}

TEST_F(RootWindowKeysTest, NewNoteButtonTogglesTheDialogAndAsksForItsTooltip) {
  w_.set_ui_text(UiLabel::new_note_hint, "New note — press Space on the board");
  w_.set_ui_text(UiLabel::new_note_title, "New note");
  EXPECT_EQ(eval("new_note_button.x").toInt(), 866);
  EXPECT_EQ(eval("new_note_button.Accessible.name").toString(), "New note");
  EXPECT_EQ(eval("new_note_button.Accessible.role").toInt(), QAccessible::Button);
  EXPECT_EQ(eval("new_note_icon.Accessible.role").toInt(), QAccessible::Graphic);
  QTest::mouseMove(w_.window(), QPoint(878, 21));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w_.get_tooltip_request() != ""; }, 30000));
  EXPECT_EQ(w_.get_tooltip_request(), "New note — press Space on the board");
  EXPECT_FLOAT_EQ(w_.get_tooltip_request_x(), 866.0F);
  EXPECT_FLOAT_EQ(w_.get_tooltip_request_y(), 33.0F);
  QTest::mouseClick(w_.window(), Qt::LeftButton, Qt::NoModifier, QPoint(878, 21));
  EXPECT_TRUE(w_.get_composing());
  EXPECT_EQ(w_.get_tooltip_request(), "");
  QTest::mouseClick(w_.window(), Qt::LeftButton, Qt::NoModifier, QPoint(878, 21));
  EXPECT_FALSE(w_.get_composing());
  // The board's keys work again at once.
  key(Qt::Key_Right);
  EXPECT_EQ(w_.get_selected_card(), 1);
  w_.set_notes_shown(true);
  EXPECT_EQ(eval("new_note_button.x").toInt(), 1134);
}

TEST_F(RootWindowKeysTest, ScrimClickClosesTheDialogAndReturnsTheKeys) {
  w_.set_composing(true);
  // Over the header's free space, beside the dialog: a pointer left over a card would select it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot_under("dialog_scrim_slot", 400, 21); }, 30000));
  QTest::mouseClick(w_.window(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 21));
  EXPECT_FALSE(w_.get_composing());
  EXPECT_FALSE(slot_active("dialog_scrim_slot"));
  key(Qt::Key_Right);
  EXPECT_EQ(w_.get_selected_card(), 1);
}

TEST_F(RootWindowKeysTest, PinButtonClickUnpins) {
  on_call_ = [this](const std::string& callback) {
    if (callback == "pin_toggle") w_.set_board_pinned(false);
  };
  w_.set_board_pinned(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot_under("pin_button_slot", 850, 21); }, 30000));
  w_.set_tooltip_text("shown");
  QTest::mouseClick(w_.window(), Qt::LeftButton, Qt::NoModifier, QPoint(850, 21));
  EXPECT_EQ(take(), Calls{"pin_toggle"});
  EXPECT_FALSE(slot_active("pin_button_slot"));
  EXPECT_EQ(w_.get_tooltip_text(), "");
}

// The views and overlays that are closed at start are named by their files, not written
// inline, so that none of them is compiled before it is first shown; each time one is made it
// has the window as its root, also the second time round.
TEST_F(RootWindowKeysTest, ClosedViewsAreMadeFromTheirFilesWhenShownAndGetTheWindowEachTime) {
  struct Case {
    const char* slot;
    const char* file;
    std::function<void(BoardWindowHandle&, bool)> set;
  };
  const std::vector<Case> cases = {
      {"glass_backdrop_slot", "/root/GlassBackdrop.qml", [](BoardWindowHandle& w, bool on) { w.set_theme_glass(on); }},
      {"timeline_view_slot", "/history/TimelineView.qml",
       [](BoardWindowHandle& w, bool on) { w.set_view(on ? "timeline" : "board"); }},
      {"dialog_scrim_slot", "/root/DialogScrim.qml", [](BoardWindowHandle& w, bool on) { w.set_composing(on); }},
      {"compose_dialog_slot", "/notes/ComposeDialog.qml", [](BoardWindowHandle& w, bool on) { w.set_composing(on); }},
      {"settings_view_slot", "/settings/SettingsView.qml",
       [](BoardWindowHandle& w, bool on) { w.set_settings_shown(on); }},
      {"links_editor_slot", "/links/LinksEditor.qml",
       [](BoardWindowHandle& w, bool on) { w.set_links_project(on ? "/w/p1" : ""); }},
      {"extras_popover_slot", "/board/ExtrasPopover.qml",
       [](BoardWindowHandle& w, bool on) {
         w.set_extra_rows({vl::app::LiveSessionRow{.project_name = "x"}});
         w.set_extras_shown(on);
       }},
      {"tooltip_bubble_slot", "/root/TooltipBubble.qml",
       [](BoardWindowHandle& w, bool on) { w.set_tooltip_text(on ? "tip" : ""); }},
  };
  // Before any of them is shown, no slot holds a component yet (a slot that loaded its file
  // keeps the component made from it).
  for (const Case& c : cases) {
    const std::string slot = c.slot;
    EXPECT_FALSE(slot_filled(c.slot)) << slot;
    EXPECT_TRUE(eval((slot + ".sourceComponent === null").c_str()).toBool()) << slot;
    EXPECT_TRUE(eval((slot + ".source.toString().endsWith('" + c.file + "')").c_str()).toBool()) << slot;
  }
  for (const Case& c : cases) {
    const std::string slot = c.slot;
    QObject* previous = nullptr;
    for (int round = 0; round < 2; ++round) {
      c.set(w_, true);
      ASSERT_TRUE(slot_filled(c.slot)) << slot << " round " << round;
      EXPECT_TRUE(eval((slot + ".item.root === board_window").c_str()).toBool()) << slot << " round " << round;
      auto* item = eval((slot + ".item").c_str()).value<QObject*>();
      EXPECT_NE(item, previous) << slot << ": made afresh";
      previous = item;
      c.set(w_, false);
      EXPECT_FALSE(slot_filled(c.slot)) << slot << " round " << round;
    }
  }
}

TEST_F(RootWindowKeysTest, ChildrenExistExactlyWhileTheirConditionsHold) {
  struct Case {
    const char* slot;
    std::function<void(BoardWindowHandle&, bool)> set;
  };
  const std::vector<Case> cases = {
      {"glass_backdrop_slot", [](BoardWindowHandle& w, bool on) { w.set_theme_glass(on); }},
      {"timeline_view_slot", [](BoardWindowHandle& w, bool on) { w.set_view(on ? "timeline" : "board"); }},
      {"notes_panel_slot", [](BoardWindowHandle& w, bool on) { w.set_notes_shown(on); }},
      {"pin_button_slot", [](BoardWindowHandle& w, bool on) { w.set_board_pinned(on); }},
      {"dialog_scrim_slot", [](BoardWindowHandle& w, bool on) { w.set_composing(on); }},
      {"compose_dialog_slot", [](BoardWindowHandle& w, bool on) { w.set_composing(on); }},
      {"settings_view_slot", [](BoardWindowHandle& w, bool on) { w.set_settings_shown(on); }},
      {"links_editor_slot", [](BoardWindowHandle& w, bool on) { w.set_links_project(on ? "/w/p1" : ""); }},
      {"tooltip_bubble_slot", [](BoardWindowHandle& w, bool on) { w.set_tooltip_text(on ? "tip" : ""); }},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(slot_active(c.slot)) << c.slot;
    c.set(w_, true);
    EXPECT_TRUE(slot_active(c.slot)) << c.slot;
    c.set(w_, false);
    EXPECT_FALSE(slot_active(c.slot)) << c.slot;
  }
  // The overlays built here fill their slots afresh each time.
  w_.set_board_pinned(true);
  EXPECT_TRUE(slot_filled("pin_button_slot"));
  w_.set_theme_glass(true);
  EXPECT_TRUE(slot_filled("glass_backdrop_slot"));
  // Neither view for any other word; the board view for "board" only.
  EXPECT_TRUE(slot_active("board_view_slot"));
  for (const char* view : {"Board", "", "timeline "}) {
    w_.set_view(view);
    EXPECT_FALSE(slot_active("board_view_slot")) << view;
    EXPECT_FALSE(slot_active("timeline_view_slot")) << view;
  }
  w_.set_view("board");
  // The extras popover needs rows and the board view as well.
  w_.set_extras_shown(true);
  EXPECT_FALSE(slot_active("extras_popover_slot"));
  w_.set_extra_rows({vl::app::LiveSessionRow{.project_name = "x"}});
  EXPECT_TRUE(slot_active("extras_popover_slot"));
  w_.set_view("timeline");
  EXPECT_FALSE(slot_active("extras_popover_slot"));
}

TEST_F(RootWindowKeysTest, BoardBackFromTheHistoryIsMadeInStepsBehindTheHistory) {
  w_.make_views_in_steps();
  w_.set_cards(std::vector<vl::app::ProjectCard>(3));  // one row: the board alone is low
  w_.set_view("timeline");
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot_filled("timeline_view_slot"); }, 30000));
  EXPECT_FALSE(eval("compact").toBool());
  w_.set_view("board");
  // Not drawn while it is being made; the history stays in sight, takes no input, and the
  // window keeps the history's size.
  EXPECT_TRUE(slot_active("board_view_slot"));
  EXPECT_FALSE(slot_filled("board_view_slot"));
  EXPECT_FALSE(eval("board_view_slot.visible").toBool());
  EXPECT_TRUE(slot_filled("timeline_view_slot"));
  EXPECT_FALSE(eval("timeline_view_slot.enabled").toBool());
  EXPECT_FALSE(eval("compact").toBool());
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot_filled("board_view_slot"); }, 30000));
  EXPECT_TRUE(eval("board_view_slot.visible").toBool());
  EXPECT_FALSE(slot_active("timeline_view_slot"));
  EXPECT_TRUE(eval("compact").toBool());

  // Back to the history while the board is being made: the same history, no board.
  w_.set_view("timeline");
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot_filled("timeline_view_slot"); }, 30000));
  w_.set_view("board");
  QObject* history = eval("timeline_view_slot.item").value<QObject*>();
  w_.set_view("timeline");
  EXPECT_FALSE(slot_active("board_view_slot"));
  EXPECT_EQ(eval("timeline_view_slot.item").value<QObject*>(), history);
  EXPECT_TRUE(eval("timeline_view_slot.enabled").toBool());
  // Any other word lets go of the history; the board made from there is made at once.
  w_.set_view("board");
  w_.set_view("");
  EXPECT_FALSE(slot_active("timeline_view_slot"));
  EXPECT_FALSE(slot_active("board_view_slot"));
  w_.set_view("board");
  EXPECT_TRUE(slot_filled("board_view_slot"));
  EXPECT_FALSE(slot_active("timeline_view_slot"));
}

TEST_F(RootWindowKeysTest, HistoryFromTheBoardIsMadeInStepsBehindTheBoard) {
  w_.make_views_in_steps();
  w_.set_cards(std::vector<vl::app::ProjectCard>(3));  // one row: the board alone is low
  w_.set_history_items(std::vector<vl::app::HistoryItem>(
      80, vl::app::HistoryItem{.kind = "commit", .badge = "commit", .agent_line = "a", .result = {}, .detail = {},
                               .time = "10:00", .text = "c"}));
  ASSERT_TRUE(eval("compact").toBool());
  take();
  QObject* board = eval("board_view_slot.item").value<QObject*>();
  ASSERT_NE(board, nullptr);
  w_.set_view("timeline");
  // Not drawn while it is being made; the board stays in sight, takes no input, and the
  // window keeps the board's size.
  EXPECT_TRUE(slot_active("timeline_view_slot"));
  EXPECT_FALSE(slot_filled("timeline_view_slot"));
  EXPECT_FALSE(eval("timeline_view_slot.visible").toBool());
  EXPECT_EQ(eval("board_view_slot.item").value<QObject*>(), board);
  EXPECT_FALSE(eval("board_view_slot.enabled").toBool());
  EXPECT_TRUE(eval("compact").toBool());
  // The board, still under the pointer, asks for no tip that would stay over the history.
  eval("board_view_slot.item.show_tooltip('tip', 10, 10)");
  EXPECT_EQ(eval("tooltip_request").toString(), "");
  // Keys for the history wait for it, in order; none reaches the board.
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  key(Qt::Key_Up);
  EXPECT_EQ(w_.get_selected_card(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return eval("timeline_view_slot.visible").toBool(); }, 30000));
  EXPECT_FALSE(slot_active("board_view_slot"));
  EXPECT_FALSE(eval("compact").toBool());
  auto* list = eval("timeline_view_slot.item").value<QObject*>()->findChild<QObject*>("history_list");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return eval("held_keys.length").toInt() == 0 && !eval("views_making").toBool(); }, 30000));
  // Down, Down, Down, Up in that order: 80 px below the first row (Up first would stop at the
  // top, 120). Read as the row now at the top: the list's rows, alike here, may still be made
  // above it as the list fills its cache, which moves the list's origin but not what it shows.
  const double top = list->property("contentY").toDouble() + 1;
  int row = -1;
  ASSERT_TRUE(QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, 10), Q_ARG(qreal, top)));
  QQuickItem* row_item = nullptr;
  ASSERT_TRUE(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row_item), Q_ARG(int, row)));
  ASSERT_NE(row_item, nullptr);
  ASSERT_GT(row_item->height(), 0);
  EXPECT_EQ(row, static_cast<int>(80 / row_item->height()));
  // The window leaves its low size only now.
  EXPECT_EQ(take(), Calls{"board_compact"});

  // Escape while the history is being made goes back at once, to the same board; the keys
  // that waited go with the history.
  w_.set_view("board");
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot_filled("board_view_slot"); }, 30000));
  take();
  board = eval("board_view_slot.item").value<QObject*>();
  w_.set_view("timeline");
  ASSERT_FALSE(slot_filled("timeline_view_slot"));
  key(Qt::Key_Down);
  key(Qt::Key_Escape);
  EXPECT_EQ(take(), Calls{"board_back"});
  w_.set_view("board");
  EXPECT_FALSE(slot_active("timeline_view_slot"));
  EXPECT_EQ(eval("board_view_slot.item").value<QObject*>(), board);
  EXPECT_TRUE(eval("board_view_slot.enabled").toBool());
  EXPECT_EQ(eval("held_keys.length").toInt(), 0);
}

TEST_F(RootWindowKeysTest, SizeCuesReachTheApplicationOncePerChange) {
  w_.set_notes_shown(true);
  EXPECT_EQ(take(), Calls{"board_compact"});
  w_.set_dock_apps({vl::app::DockApp{.name = "Files"}});
  EXPECT_EQ(take(), Calls{"board_compact"});
  w_.set_cards(std::vector<vl::app::ProjectCard>(3));  // one row: the board gets low
  EXPECT_EQ(take(), Calls{"board_compact"});
  w_.set_banner_title("News");
  EXPECT_EQ(take(), Calls{"board_compact"});
  w_.set_dock_apps({vl::app::DockApp{.name = "Files"}, vl::app::DockApp{.name = "Mail"}});
  EXPECT_TRUE(take().empty());
}

TEST_F(RootWindowKeysTest, BoardFadesUnderTheDialogOverGlass) {
  EXPECT_DOUBLE_EQ(eval("board_view_slot.opacity").toDouble(), 1.0);
  w_.set_theme_glass(true);
  w_.set_composing(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return eval("board_view_slot.opacity").toDouble() < 0.151; }, 30000));
  w_.set_composing(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return eval("board_view_slot.opacity").toDouble() > 0.999; }, 30000));
}

TEST_F(RootWindowKeysTest, LabelsUseTheWindowsFontAndLinkIconsAreImages) {
  w_.set_font_family("DejaVu Serif");
  w_.set_tooltip_text("tip");
  QObject* bubble = eval("tooltip_bubble_slot.item").value<QObject*>();
  ASSERT_NE(bubble, nullptr);
  QObject* text = bubble->findChild<QObject*>("tip_text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->property("font").value<QFont>().family(), "DejaVu Serif");
  EXPECT_TRUE(eval("link_kind_icon('github').toString()").toString().startsWith("data:image/svg+xml;base64,"));
  EXPECT_NE(eval("link_kind_icon('github').toString()"), eval("link_kind_icon('GitHub').toString()"));
}

// Where views are made in steps, so are the settings and the links editor, the first time (the
// file read ahead) and later: nothing of the panel is in sight until it is complete, with the
// parts it makes itself (its tabs, its page) in place.
TEST_F(RootWindowKeysTest, PanelsAreMadeInStepsAndShownOnlyComplete) {
  w_.make_views_in_steps();
  struct Case {
    const char* slot;
    std::function<void(BoardWindowHandle&, bool)> set;
    std::vector<QString> parts;
  };
  const std::vector<Case> cases = {
      {"settings_view_slot", [](BoardWindowHandle& w, bool on) { w.set_settings_shown(on); },
       {"tab_general", "tab_legal", "general_page_slot", "language_select"}},
      {"links_editor_slot", [](BoardWindowHandle& w, bool on) { w.set_links_project(on ? "/w/p1" : ""); }, {"panel"}},
  };
  const std::function<QQuickItem*(QQuickItem*, const QString&)> find = [&](QQuickItem* item, const QString& name) {
    if (item == nullptr || item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
      if (QQuickItem* found = find(child, name)) return found;
    return static_cast<QQuickItem*>(nullptr);
  };
  for (const Case& c : cases) {
    const std::string slot = c.slot;
    for (int round = 0; round < 2; ++round) {
      c.set(w_, true);
      EXPECT_TRUE(slot_active(c.slot)) << slot << round;
      EXPECT_FALSE(slot_filled(c.slot)) << slot << round;
      EXPECT_FALSE(eval((slot + ".visible").c_str()).toBool()) << slot << round;
      ASSERT_TRUE(QTest::qWaitFor([&] { return slot_filled(c.slot); }, 30000)) << slot << round;
      EXPECT_TRUE(eval((slot + ".visible && " + slot + ".status === Loader.Ready").c_str()).toBool()) << slot;
      auto* panel = eval((slot + ".item").c_str()).value<QQuickItem*>();
      for (const QString& part : c.parts) {
        QQuickItem* found = find(panel, part);
        EXPECT_NE(found, nullptr) << slot << " " << part.toStdString();
        // A slot inside the panel holds its part already.
        if (found != nullptr && part.endsWith(QStringLiteral("_slot"))) {
          EXPECT_NE(found->property("item").value<QObject*>(), nullptr) << part.toStdString();
        }
      }
      c.set(w_, false);
      EXPECT_FALSE(slot_filled(c.slot)) << slot;
    }
  }
}

}  // namespace
