// test-label: ui
// test-links: vl-app vl-ui vl-uiplugin Qt6::Quick Qt6::Test
// The notes panel and the new-note dialog in the real root window: the dialog's keys (Return
// saves, Shift+Return breaks the line whichever key is released first), text that an input
// method still composes saved where the caret stands, the keyboard back on the board after
// every way the dialog or the editor goes.
#include "app/bridge/board_window_handle.h"
#include "app/ui/globals/ui_labels.h"
#include "tests/app/ui/root_window_fixture.h"

#include <QFont>
#include <QInputMethodEvent>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vl::ui::UiLabel;

class NotesViewTest : public vl::test::RootWindowFixture {
 protected:
  void SetUp() override {
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    RootWindowFixture::SetUp();
    const std::pair<UiLabel, const char*> texts[] = {
        {UiLabel::new_note_title, "New note"},
        {UiLabel::compose_hint, "Enter to save · Shift+Enter for a new line · Esc to close"},
        {UiLabel::cancel_label, "Cancel"},
        {UiLabel::save_label, "Save"},
        {UiLabel::close_label, "Close"},
        {UiLabel::note_placeholder, "Jot anything down"},
        {UiLabel::notes_title, "Notes"},
        {UiLabel::notes_empty, "Press Space on the board to open a new note"},
        {UiLabel::back_to_notes_label, "← Notes"},
        {UiLabel::delete_label, "Delete"},
    };
    for (const auto& [label, text] : texts) w_.set_ui_text(label, text);
    handlers_ = record_callbacks();
    handlers_->after = [this](const vl::test::Call& call) {
      if (call.callback == "notes_add") added_.push_back(call.args[0]);
      if (call.callback == "note_close") w_.set_open_note_id("");
    };
    std::vector<vl::app::NoteRow> rows;
    for (int i = 0; i < 3; ++i) {
      rows.push_back({"n" + std::to_string(i), "Note number " + std::to_string(i), std::to_string(i + 1) + "m"});
    }
    rows[0].preview = "Call the plumber about the kitchen tap before Friday";
    w_.set_note_rows(rows);
    w_.show();
    // The board takes the keyboard back only in the active window, as the user's is.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w_.window(), 30000));
  }

  QQuickWindow* window() { return w_.window(); }
  QQuickItem* focused() { return window()->activeFocusItem(); }
  // The window's children belong to the window object, not to its content item.
  QQuickItem* find(const char* name) { return window()->findChild<QQuickItem*>(QString::fromUtf8(name)); }
  bool board_has_keys() { return eval("board_keys.activeFocus").toBool(); }
  void open_compose() {
    eval("open_compose()");
    ASSERT_NE(find("compose_dialog"), nullptr);
    ASSERT_NE(focused(), nullptr);
    ASSERT_EQ(focused()->objectName().toStdString(), "input");
  }
  void type(const char* text) {
    for (const QChar c : QString::fromUtf8(text)) QTest::keyClick(window(), c.toLatin1());
  }
  std::string compose_text() { return w_.get_compose_text(); }


  std::vector<std::string> added_;
  std::shared_ptr<vl::test::RecordingHandlers> handlers_;
};

TEST_F(NotesViewTest, ReturnSavesAndShiftReturnBreaksTheLine) {
  open_compose();
  type("abc");
  EXPECT_EQ(compose_text(), "abc");
  EXPECT_TRUE(eval("compose_edited").toBool());

  // Shift+Return, Return released first.
  QTest::keyPress(window(), Qt::Key_Shift);
  QTest::keyPress(window(), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyRelease(window(), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyRelease(window(), Qt::Key_Shift);
  EXPECT_EQ(compose_text(), "abc\n");
  // Shift+Return, Shift released first: the Return release comes without Shift.
  QTest::keyPress(window(), Qt::Key_Shift);
  QTest::keyPress(window(), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyRelease(window(), Qt::Key_Shift);
  QTest::keyRelease(window(), Qt::Key_Return);
  EXPECT_EQ(compose_text(), "abc\n\n");
  EXPECT_TRUE(added_.empty());
  EXPECT_TRUE(w_.get_composing());

  QTest::keyPress(window(), Qt::Key_Return);
  ASSERT_EQ(added_, std::vector<std::string>{"abc\n\n"});
  EXPECT_EQ(compose_text(), "");
  EXPECT_FALSE(w_.get_composing());
  EXPECT_TRUE(board_has_keys());
  QTest::keyRelease(window(), Qt::Key_Return);
  EXPECT_EQ(added_.size(), 1u);

  // An empty text: Return leaves the dialog open.
  open_compose();
  QTest::keyClick(window(), Qt::Key_Return);
  EXPECT_TRUE(w_.get_composing());
  EXPECT_TRUE(added_.size() == 1u);
}

// An input method that takes the Return press to commit its composition hands the dialog
// only the release: an edited text is saved then, unless Shift is still held.
TEST_F(NotesViewTest, AReturnReleaseAloneSavesWhatAnInputMethodCommitted) {
  open_compose();
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("한글"));
  QCoreApplication::sendEvent(focused(), &commit);
  QTest::keyRelease(window(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_TRUE(added_.empty()) << "Shift is held at the release";
  EXPECT_TRUE(w_.get_composing());
  QTest::keyRelease(window(), Qt::Key_Return);
  EXPECT_EQ(added_, std::vector<std::string>{"한글"});
  EXPECT_FALSE(w_.get_composing());

  // A release with nothing edited since the dialog opened saves nothing.
  open_compose();
  type("x");
  QTest::keyPress(window(), Qt::Key_Return);
  ASSERT_EQ(added_.size(), 2u);
  open_compose();
  QTest::keyRelease(window(), Qt::Key_Return);
  EXPECT_EQ(added_.size(), 2u);
  EXPECT_TRUE(w_.get_composing());
}

TEST_F(NotesViewTest, CompositionIsSavedAtTheCaret) {
  open_compose();
  type("ab");
  QTest::keyClick(window(), Qt::Key_Left);
  QInputMethodEvent composing(QStringLiteral("한"), {});
  QCoreApplication::sendEvent(focused(), &composing);
  EXPECT_EQ(find("placeholder_slot")->property("active").toBool(), false);
  EXPECT_EQ(compose_text(), "ab");
  QTest::keyPress(window(), Qt::Key_Return);
  EXPECT_TRUE(added_.empty());  // the save waits for the composition
  EXPECT_TRUE(QTest::qWaitFor([this] { return !added_.empty(); }, 30000));
  EXPECT_EQ(added_, std::vector<std::string>{"a한b"});
  EXPECT_FALSE(w_.get_composing());
  EXPECT_TRUE(board_has_keys());

  // A composition into an empty text hides the placeholder before anything is committed.
  open_compose();
  ASSERT_EQ(find("placeholder_slot")->property("active").toBool(), true);
  QInputMethodEvent first(QStringLiteral("ㅎ"), {});
  QCoreApplication::sendEvent(focused(), &first);
  EXPECT_EQ(find("placeholder_slot")->property("active").toBool(), false);
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("하"));
  QCoreApplication::sendEvent(focused(), &commit);
  EXPECT_EQ(compose_text(), "하");
  EXPECT_TRUE(eval("compose_edited").toBool());
}

TEST_F(NotesViewTest, TheKeyboardGoesBackToTheBoard) {
  // Escape, the scrim and the root's dismiss-all close the dialog.
  open_compose();
  type("kept");
  QTest::keyClick(window(), Qt::Key_Escape);
  EXPECT_FALSE(w_.get_composing());
  EXPECT_TRUE(board_has_keys());
  open_compose();
  EXPECT_EQ(compose_text(), "kept");
  QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(40, 200));
  EXPECT_FALSE(w_.get_composing());
  EXPECT_TRUE(board_has_keys());
  open_compose();
  w_.dismiss_all();
  EXPECT_FALSE(w_.get_composing());
  EXPECT_TRUE(board_has_keys());

  // The editor, left by "← Notes" while its text has the keyboard, and the panel hidden
  // while the text has it.
  w_.set_open_note_text("hello");
  w_.set_open_note_id("n1");
  QQuickItem* editor = find("note_editor");
  ASSERT_NE(editor, nullptr);
  QQuickItem* input = editor->findChild<QQuickItem*>(QStringLiteral("input"));
  ASSERT_NE(input, nullptr);
  EXPECT_FALSE(input->hasActiveFocus());
  input->forceActiveFocus();
  QQuickItem* back = editor->findChild<QQuickItem*>(QStringLiteral("back_button"));
  const QPointF at = back->mapToScene(QPointF(back->width() / 2, back->height() / 2));
  QTest::mouseClick(window(), Qt::LeftButton, {}, at.toPoint());
  EXPECT_EQ(w_.get_open_note_id(), "");
  EXPECT_TRUE(board_has_keys());

  w_.set_open_note_id("n1");
  find("note_editor")->findChild<QQuickItem*>(QStringLiteral("input"))->forceActiveFocus();
  w_.set_notes_shown(false);
  EXPECT_TRUE(board_has_keys());
  QTest::keyClick(window(), Qt::Key_Space);  // the board's keys work again
  EXPECT_TRUE(w_.get_composing());
}

}  // namespace
