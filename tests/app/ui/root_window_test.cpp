// test-label: ui
// test-links: vl-app vl-ui vl-uiplugin Qt6::Quick Qt6::Test
// The root window's interface: initial values, the properties it computes, unchanged writes,
// the globals and the row models as the views see them.
#include "app/bridge/board_window_handle.h"
#include "app/ui/globals/theme.h"
#include "app/ui/globals/ui_text.h"
#include "tests/app/ui/root_window_fixture.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using vl::app::BoardWindowHandle;
using vl::app::FolderRow;
using vl::app::ProjectCard;

// Makes count rows with distinct names and folders, p0 in /w/p0, p1 in /w/p1 and so on; the other
// fields keep their defaults, and 0 gives an empty list.
std::vector<ProjectCard> cards(int count) {
  std::vector<ProjectCard> out;
  for (int i = 0; i < count; ++i) {
    ProjectCard card;
    card.name = "p" + std::to_string(i);
    card.folder = "/w/p" + std::to_string(i);
    out.push_back(card);
  }
  return out;
}

// Sets only the name, so the rows are told apart by f0, f1 and so on; the path and the label stay
// at their defaults.
std::vector<FolderRow> folders(int count) {
  std::vector<FolderRow> out;
  for (int i = 0; i < count; ++i) out.push_back(FolderRow{.name = "f" + std::to_string(i)});
  return out;
}

// The fixture supplies w_, the handle whose setters and getters the tests drive, engine_, eval for
// reading an expression from the QML side, and record_callbacks. gtest builds a new fixture object
// for each test.
class RootWindowTest : public vl::test::RootWindowFixture {};

// Reads everything before any setter runs, so a changed default shows up here first. Several later
// tests lean on these values, such as 3 grid columns and the "board" view.
TEST_F(RootWindowTest, StartsWithTheInitialValuesAndHiddenAtBoardSize) {
  EXPECT_EQ(w_.get_view(), "board");
  EXPECT_EQ(w_.get_settings_page(), "general");
  EXPECT_EQ(w_.get_grid_columns(), 3);
  EXPECT_EQ(w_.get_menu_index(), -1);
  EXPECT_EQ(w_.get_sessions_index(), -1);
  EXPECT_EQ(w_.get_tests_index(), -1);
  EXPECT_EQ(w_.get_more_links_index(), -1);
  EXPECT_EQ(w_.get_popover_row(), -1);
  EXPECT_EQ(w_.get_selected_card(), 0);
  EXPECT_TRUE(w_.get_notes_shown());
  EXPECT_TRUE(w_.get_setting_dock_show());
  EXPECT_FALSE(w_.get_board_pinned());
  EXPECT_EQ(w_.get_toast(), "");
  EXPECT_TRUE(w_.get_retention_values().empty());
  ASSERT_NE(w_.get_cards(), nullptr);
  EXPECT_EQ(w_.get_cards()->count(), 0);
  EXPECT_FALSE(w_.is_visible());
  // The notes panel is shown at first, so the board is wide; nothing open, so it is low.
  EXPECT_TRUE(w_.get_compact());
  // The width is the 900 of the board alone plus 268 for the notes panel; the next test hides the
  // panel and gets 900 back.
  EXPECT_FLOAT_EQ(w_.get_board_width(), 1168.0F);
  EXPECT_FLOAT_EQ(w_.get_board_height(), 272.0F);
  EXPECT_EQ(w_.window()->width(), 1168);
  EXPECT_EQ(w_.window()->height(), 272);
  EXPECT_EQ(w_.window()->title(), "Vorlane");
  EXPECT_EQ(w_.get_theme_mono_font(), "DejaVu Sans Mono");
}

// Changes one input at a time and reads the paddings, the computed board size and the real window
// together, so a property that is right but never reaches the window also fails.
TEST_F(RootWindowTest, WindowSizeFollowsNotesShortcutRowAndPin) {
  w_.set_notes_shown(false);
  EXPECT_FLOAT_EQ(w_.get_window_pad_x(), 0.0F);
  EXPECT_FLOAT_EQ(w_.get_board_width(), 900.0F);
  EXPECT_EQ(w_.window()->width(), 900);
  EXPECT_EQ(w_.window()->minimumSize(), QSize(900, 272));  // fixed: the user cannot resize it
  EXPECT_EQ(w_.window()->maximumSize(), QSize(900, 272));

  // The shortcut row counts only when it has apps.
  EXPECT_FLOAT_EQ(w_.get_window_pad_y(), 0.0F);
  w_.set_dock_apps({vl::app::DockApp{.name = "Files"}});
  // One app adds the 46 of the shortcut row to the low board height: 272 + 46 = 318.
  EXPECT_FLOAT_EQ(w_.get_window_pad_y(), 46.0F);
  EXPECT_FLOAT_EQ(w_.get_board_height(), 318.0F);
  // The app list still holds its entry here; switching the row off is enough to take the padding
  // back to 0.
  w_.set_setting_dock_show(false);
  EXPECT_FLOAT_EQ(w_.get_window_pad_y(), 0.0F);

  // The inset depends on the pin and the notes together. With the notes hidden, pinning raises it
  // from 36 to 64; showing the notes brings it back to 36 although the board is still pinned.
  EXPECT_FLOAT_EQ(w_.get_header_end_inset(), 36.0F);
  w_.set_board_pinned(true);
  EXPECT_FLOAT_EQ(w_.get_header_end_inset(), 64.0F);
  w_.set_notes_shown(true);
  EXPECT_FLOAT_EQ(w_.get_header_end_inset(), 36.0F);
}

// Opens and closes each part on its own and checks the compact flag, the height and the number of
// board_compact callbacks. The callbacks must come once per change of the flag, not once per
// write.
TEST_F(RootWindowTest, CompactEndsWithAnyOpenPartAndReturnsWhenAllAreClosed) {
  int compact_reports = 0;
  auto handlers = record_callbacks();
  handlers->after = [&](const vl::test::Call& call) { compact_reports += call.callback == "board_compact" ? 1 : 0; };
  struct Opener {
    const char* what;
    std::function<void(BoardWindowHandle&, bool)> set;
  };
  // Each entry's off branch must restore a state in which the board is compact, because the next
  // entry starts from there. A new part that can open the board belongs in this list.
  const std::vector<Opener> openers = {
      {"sessions popover", [](BoardWindowHandle& w, bool on) { w.set_sessions_index(on ? 0 : -1); }},
      {"tests popover", [](BoardWindowHandle& w, bool on) { w.set_tests_index(on ? 1 : -1); }},
      {"shelf", [](BoardWindowHandle& w, bool on) { w.set_shelf_open(on); }},
      {"settings", [](BoardWindowHandle& w, bool on) { w.set_settings_shown(on); }},
      {"arrange", [](BoardWindowHandle& w, bool on) { w.set_arrange_mode(on); }},
      {"rename", [](BoardWindowHandle& w, bool on) { w.set_card_renaming(on); }},
      {"extras", [](BoardWindowHandle& w, bool on) { w.set_extras_shown(on); }},
      {"browser tabs", [](BoardWindowHandle& w, bool on) { w.set_browser_tabs_prompt(on); }},
      {"links editor", [](BoardWindowHandle& w, bool on) { w.set_links_project(on ? "/w/p" : ""); }},
      {"banner", [](BoardWindowHandle& w, bool on) { w.set_banner_title(on ? "New" : ""); }},
      {"history", [](BoardWindowHandle& w, bool on) { w.set_view(on ? "timeline" : "board"); }},
      {"second grid row", [](BoardWindowHandle& w, bool on) { w.set_cards(cards(on ? 4 : 3)); }},
  };
  // Three cards fill exactly one row of the 3 initial columns, so the board stays compact and the
  // count of reports still starts from 0. The last opener adds a fourth card, which needs a second
  // row.
  w_.set_cards(cards(3));
  ASSERT_TRUE(w_.get_compact());
  int expected_reports = 0;
  for (const Opener& opener : openers) {
    opener.set(w_, true);
    EXPECT_FALSE(w_.get_compact()) << opener.what;
    // The open height is the same 500 for every part; no apps are set, so the shortcut row adds
    // nothing to it.
    EXPECT_FLOAT_EQ(w_.get_board_height(), 500.0F) << opener.what;
    opener.set(w_, false);
    EXPECT_TRUE(w_.get_compact()) << opener.what;
    // One report for leaving compact and one for returning, so the twelve openers must give 24 in
    // all.
    expected_reports += 2;
  }
  EXPECT_EQ(compact_reports, expected_reports);
  // An open more-links popover or card menu keeps the board low.
  w_.set_more_links_index(0);
  // Both are open at once here, so neither of them, nor the two together, may end compact.
  w_.set_menu_index(0);
  EXPECT_TRUE(w_.get_compact());
}

// Checks the grid arithmetic. The rows are the cards divided by the columns, rounded up and at
// least 1. Free slots are counted within the first two rows at most, and suggestions fill them up
// to the smaller of the two numbers.
TEST_F(RootWindowTest, GridSlotsAndSuggestions) {
  struct Case {
    int cards;
    int columns;
    int suggestions;
    bool arranging;
    std::string more_label;
    int empty_slots;
    int shown;
    bool more_shown;
    int rows;
  };
  // With 5 columns, 7 cards take 2 rows and leave 10 - 7 = 3 slots, so 3 of 4 suggestions show.
  // With 12 cards the third row has room for 3 more, yet 0 slots are expected. The "+2" label
  // needs a slot left over: 3 cards and 1 suggestion leave one, 4 cards and 1 suggestion do not.
  // Arranging takes away all the slots.
  const std::vector<Case> cases = {
      {3, 5, 4, false, "", 2, 2, false, 1},
      {7, 5, 4, false, "", 3, 3, false, 2},  // the second row's free slots
      {3, 5, 1, false, "+2", 2, 1, true, 1},
      {12, 5, 3, false, "", 0, 0, false, 3},  // more than ten cards: never negative
      {0, 0, 0, false, "", 1, 0, false, 1},
      {0, 5, 2, false, "+3", 5, 2, true, 1},
      {3, 5, 4, true, "", 0, 0, false, 1},
      {10, 5, 1, false, "", 0, 0, false, 2},
      {3, 3, 0, false, "", 0, 0, false, 1},
      {1, 0, 0, false, "", 0, 0, false, 1},  // columns taken as at least 1
      {4, 5, 1, false, "+2", 1, 1, false, 1},
  };
  // The same window serves all the cases, so each one writes all five inputs; an input left out
  // would carry over its value from the case before, such as arranging.
  for (const Case& c : cases) {
    w_.set_grid_columns(c.columns);
    w_.set_cards(cards(c.cards));
    w_.set_slot_suggestions(folders(c.suggestions));
    w_.set_arrange_mode(c.arranging);
    w_.set_suggestions_more_label(c.more_label);
    const std::string at = std::to_string(c.cards) + " cards, " + std::to_string(c.columns) + " columns";
    EXPECT_EQ(w_.get_empty_slots(), c.empty_slots) << at;
    EXPECT_EQ(w_.get_suggestions_shown(), c.shown) << at;
    EXPECT_EQ(w_.get_suggestions_more_shown(), c.more_shown) << at;
    EXPECT_EQ(w_.get_grid_rows(), c.rows) << at;
  }
}

// Composing alone must leave the opacity at 1; only composing and glass together bring it down to
// 0.15.
TEST_F(RootWindowTest, UnderlayFadesOnlyWhileComposingOverGlass) {
  EXPECT_FLOAT_EQ(w_.get_underlay_opacity(), 1.0F);
  w_.set_composing(true);
  EXPECT_FLOAT_EQ(w_.get_underlay_opacity(), 1.0F);
  w_.set_theme_glass(true);
  EXPECT_FLOAT_EQ(w_.get_underlay_opacity(), 0.15F);
}

// The clock needs three things at once: something running, motion not reduced, and a shown window.
// The test supplies them one after another and checks that it stays at 0 until the last is there.
TEST_F(RootWindowTest, PulseClockStaysZeroWhileQuietOrReducedMotion) {
  EXPECT_EQ(w_.get_pulse_clock(), 0);
  // Motion is reduced before anything runs, so the clock has no moment in which it could start.
  w_.set_reduce_motion(true);
  w_.set_any_running(true);
  EXPECT_EQ(w_.get_pulse_clock(), 0);
  EXPECT_FALSE(eval("pulse_frames.running").toBool());
  w_.set_reduce_motion(false);
  // It runs only while the window is shown.
  EXPECT_FALSE(eval("pulse_running").toBool());
  // The window reports its visibility from the event loop.
  w_.show();
  // qWaitFor keeps the event loop turning and returns as soon as the condition holds; the 30000 ms
  // are only an upper limit for slow machines.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w_.get_pulse_clock() > 0; }, 30000));
  w_.hide();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !eval("pulse_running").toBool(); }, 30000));
  // Stopping must also reset the clock, not freeze it at the value it had reached.
  EXPECT_EQ(w_.get_pulse_clock(), 0);
}

// The spies are attached before the first write, so that write, which does change the value,
// counts as 1 and the equal one after it must add nothing.
TEST_F(RootWindowTest, WritingAnUnchangedValueNotifiesNothing) {
  QSignalSpy toast(w_.window(), SIGNAL(toastChanged()));
  QSignalSpy columns(w_.window(), SIGNAL(grid_columnsChanged()));
  QSignalSpy labels(w_.window(), SIGNAL(retention_labelsChanged()));
  w_.set_toast("Saved");
  w_.set_toast("Saved");
  w_.set_grid_columns(5);
  w_.set_grid_columns(5);
  // The two calls pass separately built lists, so the comparison has to go by content for the
  // second one to stay silent.
  w_.set_retention_labels({"30 days", "Forever"});
  w_.set_retention_labels({"30 days", "Forever"});
  EXPECT_EQ(toast.count(), 1);
  EXPECT_EQ(columns.count(), 1);
  EXPECT_EQ(labels.count(), 1);
  EXPECT_EQ(w_.get_retention_labels(), (std::vector<std::string>{"30 days", "Forever"}));
  // Reads the list from the QML side too, where it must be an array with a length.
  EXPECT_EQ(eval("retention_labels.length").toInt(), 2);
}

TEST_F(RootWindowTest, TextsKeepEveryCharacter) {
  // Mixes Korean, typographic quotes, a tab and markup. The string must come back byte for byte,
  // so nothing on the way may trim, escape or interpret it.
  const std::string text = "작업 중 · “quoted” ⋯ ›\t<b>not bold</b>";
  w_.set_working_summary(text);
  EXPECT_EQ(w_.get_working_summary(), text);
  // The fraction would be lost if the value passed through an integer; 123.5 has an exact float
  // form.
  w_.set_extras_anchor_x(123.5F);
  EXPECT_FLOAT_EQ(w_.get_extras_anchor_x(), 123.5F);
}

// Moves every property away from its resting value first, so each check afterwards shows that
// dismiss_all really reset it. The view stays "board" throughout; the work history has its own
// rules in the next test.
TEST_F(RootWindowTest, DismissAllClosesEverythingItOwns) {
  w_.set_menu_index(1);
  w_.set_sessions_index(2);
  w_.set_tests_index(3);
  w_.set_more_links_index(4);
  w_.set_extras_shown(true);
  w_.set_composing(true);
  w_.set_settings_shown(true);
  w_.set_data_details_open(true);
  w_.set_shelf_open(true);
  w_.set_links_project("/w/p");
  w_.set_arrange_mode(true);
  w_.set_keyboard_nav(true);
  w_.set_removing(true);
  w_.set_tooltip_request("tip");
  w_.set_tooltip_text("tip");
  // A toast is not something the user opened, so it is the counterexample: dismiss_all must leave
  // its text standing.
  w_.set_toast("kept");
  w_.dismiss_all();
  EXPECT_EQ(w_.get_menu_index(), -1);
  EXPECT_EQ(w_.get_sessions_index(), -1);
  EXPECT_EQ(w_.get_tests_index(), -1);
  EXPECT_EQ(w_.get_more_links_index(), -1);
  EXPECT_FALSE(w_.get_extras_shown());
  EXPECT_FALSE(w_.get_composing());
  EXPECT_FALSE(w_.get_settings_shown());
  EXPECT_FALSE(w_.get_data_details_open());
  EXPECT_FALSE(w_.get_shelf_open());
  EXPECT_EQ(w_.get_links_project(), "");
  EXPECT_FALSE(w_.get_arrange_mode());
  EXPECT_FALSE(w_.get_keyboard_nav());
  EXPECT_TRUE(w_.get_removing());  // the work history's own state; the board leaves it alone
  EXPECT_EQ(w_.get_tooltip_request(), "");
  EXPECT_EQ(w_.get_tooltip_text(), "");
  EXPECT_EQ(w_.get_toast(), "kept");
}

// In the timeline view dismiss_all acts in two ways. With the rename field open it neither goes
// back nor ends removing; with the field closed it does both, with exactly one board_back.
TEST_F(RootWindowTest, DismissAllLeavesTheWorkHistoryUnlessItsRenameFieldIsOpen) {
  int backs = 0;
  auto handlers = record_callbacks();
  handlers->after = [&](const vl::test::Call& call) { backs += call.callback == "board_back" ? 1 : 0; };
  w_.set_view("timeline");
  w_.set_removing(true);
  w_.set_renaming(true);
  w_.dismiss_all();
  EXPECT_EQ(backs, 0);
  EXPECT_TRUE(w_.get_removing());
  w_.set_renaming(false);
  w_.dismiss_all();
  EXPECT_EQ(backs, 1);
  EXPECT_FALSE(w_.get_removing());
  // The test changes the view itself, then dismisses twice: on the board there is nothing to go
  // back from, so the count stays at 1.
  w_.set_view("board");
  w_.dismiss_all();
  w_.dismiss_all();
  EXPECT_EQ(backs, 1);
}

TEST_F(RootWindowTest, AnotherViewTakesTheTipOfTheLastOneAway) {
  // The window starts on "board", so this order makes both writes real changes. With "board"
  // first, the first round would write the value already there and test no change of view.
  for (const char* next : {"timeline", "board"}) {
    w_.set_tooltip_request("tip");
    w_.set_tooltip_text("tip");
    w_.set_view(next);
    EXPECT_EQ(w_.get_tooltip_request(), "") << next;
    EXPECT_EQ(w_.get_tooltip_text(), "") << next;
  }
}

// Ties the C++ enum to the QML singleton: each label's name must exist as a property of UiText,
// and its text is empty until it is set.
TEST_F(RootWindowTest, UiTextHasEveryLabelAndStartsEmpty) {
  auto* texts = engine_->singletonInstance<vl::ui::UiText*>(qmlTypeId("Vorlane.Ui", 1, 0, "UiText"));
  ASSERT_NE(texts, nullptr);
  // The count is fixed on purpose, so adding or removing a label means changing this number too.
  // The loop relies on the enum values running from 0 without gaps.
  EXPECT_EQ(vl::ui::kUiLabelCount, 138U);
  for (std::size_t i = 0; i < vl::ui::kUiLabelCount; ++i) {
    const auto label = static_cast<vl::ui::UiLabel>(i);
    const std::string name(vl::ui::ui_label_name(label));
    // indexOfProperty gives -1 for an unknown name, so 0 or more means that QML can bind to this
    // label.
    EXPECT_GE(texts->metaObject()->indexOfProperty(name.c_str()), 0) << name;
    EXPECT_EQ(w_.get_ui_text(label), "") << name;
  }
  w_.set_ui_text(vl::ui::UiLabel::refund_policy_label, "환불 정책");
  EXPECT_EQ(w_.get_ui_text(vl::ui::UiLabel::refund_policy_label), "환불 정책");
  EXPECT_EQ(eval("UiText.refund_policy_label").toString().toStdString(), "환불 정책");
  // A second label must still be empty, which shows that the write reached just the one it named.
  EXPECT_EQ(w_.get_ui_text(vl::ui::UiLabel::app_refunds_label), "");
}

// Needs no window, since the wordings are plain data. Both languages must be filled in, and "{0}"
// must appear in both or in neither, as has_value says; last_updated_format, for one, has the slot
// and must set has_value.
TEST(UiLabelWordingsTest, EveryLabelHasBothWordingsAndValueSlotsAgree) {
  for (std::size_t i = 0; i < vl::ui::kUiLabelCount; ++i) {
    const auto label = static_cast<vl::ui::UiLabel>(i);
    const auto& wording = vl::ui::ui_label_wording(label);
    const std::string name(vl::ui::ui_label_name(label));
    EXPECT_FALSE(wording.en.empty()) << name;
    EXPECT_FALSE(wording.ko.empty()) << name;
    EXPECT_EQ(wording.en.find("{0}") != std::string_view::npos, wording.has_value) << name;
    EXPECT_EQ(wording.ko.find("{0}") != std::string_view::npos, wording.has_value) << name;
  }
  using vl::ui::UiLabel;
  // Some exact wordings, chosen with characters that are easily damaged: the menu signs, escaped
  // quotes, a leading plus and a value slot.
  EXPECT_EQ(vl::ui::ui_label_wording(UiLabel::no_hidden_projects).en,
            "No hidden projects. Use ⋯ › Hide project on a card to take it off the board.");
  EXPECT_EQ(vl::ui::ui_label_wording(UiLabel::auto_add_help).en, "When off, they're only suggested under \"New folders\"");
  EXPECT_EQ(vl::ui::ui_label_wording(UiLabel::add_folder_label).ko, "+ 폴더 추가");
  EXPECT_EQ(vl::ui::ui_label_wording(UiLabel::last_updated_format).ko, "마지막 수정: {0}");
}

// Sets the three theme switches through the handle and reads the colours where the views get them,
// from the Theme singleton, and from the window itself.
TEST_F(RootWindowTest, ThemePaletteFollowsDarkColourSafeAndGlass) {
  struct Case {
    bool dark;
    bool color_safe;
    bool glass;
    const char* accent;
    const char* tint;
    const char* muted;
    const char* background;
  };
  // HexArgb puts the alpha first, so "#ff0e6f74" is opaque and "#00000000" fully transparent,
  // which the window must be under glass. Colour-safe changes the accent and its tint; in the
  // light theme neither it nor glass touches the muted text.
  const std::vector<Case> cases = {
      {false, false, false, "#ff0e6f74", "#ffd9eeef", "#ff5b6b7a", "#ffeceff3"},
      {true, false, false, "#ff4fb3b8", "#ff15353a", "#ff93a3b0", "#ff0f1519"},
      {false, true, false, "#ff0072b2", "#ffdbeaf6", "#ff5b6b7a", "#ffeceff3"},
      {true, true, true, "#ff56b4e9", "#ff12304a", "#ffb8c5cf", "#00000000"},
      {false, false, true, "#ff0e6f74", "#ffd9eeef", "#ff5b6b7a", "#00000000"},
  };
  for (const Case& c : cases) {
    w_.set_theme_dark(c.dark);
    w_.set_theme_color_safe(c.color_safe);
    w_.set_theme_glass(c.glass);
    EXPECT_EQ(eval("Theme.accent").value<QColor>().name(QColor::HexArgb).toStdString(), c.accent);
    EXPECT_EQ(eval("Theme.accent_tint").value<QColor>().name(QColor::HexArgb).toStdString(), c.tint);
    EXPECT_EQ(eval("Theme.text_muted").value<QColor>().name(QColor::HexArgb).toStdString(), c.muted);
    EXPECT_EQ(w_.window()->color().name(QColor::HexArgb).toStdString(), c.background);
  }
  // The switches above leave the card alpha at its initial 0.44. Written values are held to the
  // range 0 to 1, so 1.7 is stored as 1 and -0.2 as 0.
  EXPECT_FLOAT_EQ(w_.get_theme_glass_card_alpha(), 0.44F);
  w_.set_theme_glass_card_alpha(1.7F);
  EXPECT_FLOAT_EQ(w_.get_theme_glass_card_alpha(), 1.0F);
  w_.set_theme_glass_card_alpha(-0.2F);
  EXPECT_FLOAT_EQ(w_.get_theme_glass_card_alpha(), 0.0F);
}

// A view over the cards as later views build them: delegates with required properties.
TEST_F(RootWindowTest, DelegatesSeeRowsAndKeepTheirObjectsWhenRowsChangeInPlace) {
  // The Repeater fills the required properties from the model roles of the same names.
  // session_count is -1 without a sessions model, so the 0 expected below proves that an empty
  // model is there. The alias lets the test reach the Repeater from C++.
  QQmlComponent component(engine_.get());
  component.setData(R"(
    import QtQuick
    Item {
      property var source: null
      property alias repeater: cards
      Repeater {
        id: cards
        model: parent.source
        Item {
          required property string name
          required property var sessions
          property int session_count: sessions ? sessions.count : -1
        }
      }
    })", QUrl());
  std::unique_ptr<QObject> view(component.create());
  ASSERT_NE(view, nullptr) << component.errorString().toStdString();
  view->setProperty("source", QVariant::fromValue<QObject*>(w_.get_cards()));
  auto* repeater = qvariant_cast<QQuickItem*>(view->property("repeater"));
  ASSERT_NE(repeater, nullptr);

  // The rows arrive after the view has taken the model, so the delegate can only appear through
  // the model's own notifications.
  auto rows = cards(2);
  w_.set_cards(rows);
  QQuickItem* first = nullptr;
  QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->property("name").toString(), "p0");
  EXPECT_EQ(first->property("session_count").toInt(), 0);

  // The row count stays the same, so the model should report changed data and not a reset. A reset
  // would make the Repeater build new delegates, and the item found again would not be the same
  // object.
  rows[0].name = "renamed";
  rows[0].sessions = {vl::app::SessionRow{.session_id = "s1"}, vl::app::SessionRow{.session_id = "s2"}};
  w_.set_cards(rows);
  QQuickItem* again = nullptr;
  QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, again), Q_ARG(int, 0));
  EXPECT_EQ(again, first);
  EXPECT_EQ(first->property("name").toString(), "renamed");
  EXPECT_EQ(first->property("session_count").toInt(), 2);
}

// Searches the item and then its visual children, depth first, and returns the first match, or
// null if there is none. It follows childItems because delegates hang in the visual tree and need
// not be QObject children of the panel.
QQuickItem* find_named(QQuickItem* item, const QString& name) {
  if (item == nullptr || item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = find_named(child, name)) return found;
  return nullptr;
}

// The shelf over thousands of rows whose labels change without going through them: the rows
// in sight read anew at once, and rows scrolled into sight later come in with the change,
// before any step of the change has run.
TEST_F(RootWindowTest, ShelfRowsInSightShowADeferredChangeAtOnce) {
  // Far more rows than a panel 230 high can show, so most have no delegate and the deferred change
  // has rows left to wait for.
  constexpr int kRows = 2000;
  std::vector<FolderRow> rows;
  for (int i = 0; i < kRows; ++i)
    rows.push_back(FolderRow{.name = "f" + std::to_string(i), .path = "/w/f" + std::to_string(i), .ai_label = "old"});
  // Declared before the component and the panel, so it is destroyed after them; the panel holds
  // only a plain pointer to it.
  vl::app::FolderRowModel model;
  model.set_rows(rows);
  QQmlComponent component(engine_.get());
  component.setData(R"(
    import QtQuick
    import Vorlane.Ui
    ShelfPanel { width: 900; height: 230; view_width: 900 }
  )", QUrl());
  std::unique_ptr<QObject> made(component.create());
  auto* panel = qobject_cast<QQuickItem*>(made.get());
  ASSERT_NE(panel, nullptr) << component.errorString().toStdString();
  // Sets the visual parent only, which puts the panel into the window's scene; the unique_ptr
  // above still owns it.
  panel->setParentItem(w_.window()->contentItem());
  panel->setProperty("folders", QVariant::fromValue<QObject*>(&model));
  QQuickItem* list = find_named(panel, "shelf_scroll");
  ASSERT_NE(list, nullptr);
  const auto show_from = [&](int row) {
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1 /* ListView.Beginning */));
    // Lays the list out now, so that the delegates for the new position exist without waiting for
    // a frame.
    QMetaObject::invokeMethod(list, "forceLayout");
  };
  // The labels of the rows that have delegates now, by row.
  const auto shown = [&] {
    std::map<int, std::string> labels;
    QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* cell : content->childItems()) {
      for (QQuickItem* item : cell->childItems()) {
        const QString name = item->objectName();
        // Hidden cells are passed over, since a list may keep delegates that are not in use, and
        // their labels say nothing about the rows in sight.
        if (!name.startsWith("shelf_row_") || !cell->isVisible()) continue;
        // The prefix "shelf_row_" is 10 characters long, so "shelf_row_1000" gives the key 1000.
        labels[name.mid(10).toInt()] = item->property("ai_label").toString().toStdString();
      }
    }
    return labels;
  };
  show_from(kRows / 2);
  const auto before = shown();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(before.contains(kRows / 2));
  EXPECT_EQ(before.begin()->second, "old");

  (void)model.defer_change(
      [](std::size_t i, FolderRow& row) {
        // Each new label carries its row number, so a delegate that read the wrong row would fail
        // as well as one that was not refreshed.
        row.ai_label = "new " + std::to_string(i);
        return true;
      },
      true);
  // There is no wait between the change and this check, so the event loop has had no chance to run
  // a later step; the new labels must come from reading the rows.
  for (const auto& [row, label] : shown()) EXPECT_EQ(label, "new " + std::to_string(row)) << row;
  show_from(kRows * 3 / 4);
  const auto later = shown();
  ASSERT_TRUE(later.contains(kRows * 3 / 4));
  for (const auto& [row, label] : later) EXPECT_EQ(label, "new " + std::to_string(row)) << row;
  EXPECT_TRUE(model.change_pending());  // the rows out of sight still wait
  // Row 500 was never scrolled to, between the views at 1000 and 1500, so its stored label is
  // still the old one.
  EXPECT_EQ(model.rows()[kRows / 4].ai_label, "old");
}

// Follows an icon from a QImage in the handle's row to a QML Image, using the same "icon" role
// value a delegate would bind to.
TEST_F(RootWindowTest, ShortcutRowIconsLoadAsImages) {
  QImage icon(64, 64, QImage::Format_RGBA8888_Premultiplied);
  icon.fill(QColor(10, 20, 30));
  w_.set_dock_apps({vl::app::DockApp{.icon = icon, .name = "Files", .path = "/usr/share/applications/files.desktop"}});
  QQmlComponent component(engine_.get());
  component.setData("import QtQuick\nImage { asynchronous: false }", QUrl());
  std::unique_ptr<QObject> image(component.create());
  ASSERT_NE(image, nullptr) << component.errorString().toStdString();
  image->setProperty("source", w_.get_dock_apps()->get(0).value("icon"));
  // The numeric value of Image.Ready. An icon that cannot be loaded never gets there, and the wait
  // then fails at its limit.
  constexpr int kReady = 1;
  EXPECT_TRUE(QTest::qWaitFor([&] { return image->property("status").toInt() == kReady; }, 30000));
  // The size must be that of the 64 by 64 picture put in, so it has arrived unscaled.
  EXPECT_EQ(image->property("sourceSize").toSize(), QSize(64, 64));
}

}  // namespace
