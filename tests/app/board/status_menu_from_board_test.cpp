// test-label: app
// test-links: vl-app Qt6::Test
// The status menu from the board, for desktops without a tray: a right click on the board's
// header opens the menu of the current build as a popup of the board, the board stays open
// while it is, and a chosen item runs its command. And the tray's left click, which toggles
// the board, except when the click itself has just hidden it by taking the focus.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <string>
#include <thread>

#include "app/base/continuation.h"
#include "app/base/log.h"
#include "app/base/state.h"
#include "app/board/board_caches.h"
#include "app/board/board_window.h"
#include "app/board/handlers.h"
#include "app/board/menu_actions.h"
#include "app/bridge/board_window_handle.h"
#include "app/shell/board_calls.h"
#include "app/shell/desktop_fake.h"
#include "tests/app/board/board_fixture.h"
#include "tests/support/env_guard.h"

namespace vl::app {
namespace {

QAction* find_action(QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

class StatusMenuFromBoardTest : public test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    env_.set("HOME", data_.home());
    env_.set("VORLANE_QUIET_NOTIFY", "1");
    AppState app;
    app.data_home = data_.data_home();
    ShellState shell;
    shell.data_home = data_.data_home();
    shell.log_path = make_log_path(data_.data_home());
    shell.poll_wakeup = std::make_shared<WakeupChannel>();
    shell.agent_homes = AgentHomes{data_.home(), data_.home() + "/.codex", data_.home()};
    context_.ui_thread = std::this_thread::get_id();
    context_.root_window = window_;
    context_.app_state = make_state(std::move(app));
    context_.shell_state = make_state(std::move(shell));
    context_.menu_commands = std::make_shared<MenuCommandTable>();
    context_.status_item = std::make_shared<StatusItemSlot>();  // no tray on this desktop
    context_.hotkey = std::make_shared<std::optional<std::string>>();
    set_ui_context(context_);
    board_caches(context_.app_state).menu_command_env =
        MenuCommandEnv{[](SwitchRequest, std::string) {}, [](ThreadBody) {}, [] {}};
    window_.set_handlers(std::make_shared<BoardActionHandlers>(),
                         HandlerContext{data_.data_home(), context_.app_state, std::this_thread::get_id(), window_});
  }
  void TearDown() override {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    set_ui_context(std::nullopt);
    BoardWindowTest::TearDown();
  }
  void show_board_window() {
    QQuickWindow* window = window_.window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
  }

  test::BoardData data_;
  test::EnvGuard env_;
  RecordingDesktop desktop_;
  ScopedDesktop scoped_{desktop_};
  UiContext context_;
};

TEST_F(StatusMenuFromBoardTest, HeaderRightClickOpensTheMenuWhoseItemsRunTheirCommands) {
  show_board_window();
  QQuickWindow* window = window_.window();
  // The header's free space, between the title and the buttons at its end.
  const QPoint header(400, 21);
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, header);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a left press moves the window, no menu";

  QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, header);
  ASSERT_TRUE(test::pump_until([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  EXPECT_TRUE(context_.app_state->borrow()->status_menu_open) << "the board stays open while its menu is";
  EXPECT_EQ(menu->windowHandle()->transientParent(), window);
  EXPECT_FALSE(context_.menu_commands->empty()) << "the clicks find their commands in the table of this build";
  EXPECT_NE(find_action(*menu, "Quit"), nullptr);
  QAction* pin = find_action(*menu, "Pin the board (keep it on screen)");
  ASSERT_NE(pin, nullptr);
  EXPECT_FALSE(pin->isChecked());

  pin->trigger();
  menu->close();
  ASSERT_TRUE(test::pump_until([&] { return context_.app_state->borrow()->is_pinned; }));
  EXPECT_FALSE(context_.app_state->borrow()->status_menu_open);
  EXPECT_TRUE(window_.get_board_pinned());

  // Opened again, the menu shows what the command changed.
  QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, header);
  ASSERT_TRUE(test::pump_until([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
  menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  pin = find_action(*menu, "Pin the board (keep it on screen)");
  ASSERT_NE(pin, nullptr);
  EXPECT_TRUE(pin->isChecked());
  menu->close();
  EXPECT_FALSE(context_.app_state->borrow()->status_menu_open) << "dismissed without a choice";

  for (int click = 0; click < 3; ++click) {
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, header);
    ASSERT_TRUE(test::pump_until([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }))
        << "every right click opens the menu, this one too: " << click;
    QApplication::activePopupWidget()->close();
  }
}

TEST_F(StatusMenuFromBoardTest, AnOpenStatusMenuKeepsTheBoardUntilTheBoardHasTheFocusAgain) {
  toggle_board_from_tray();
  ASSERT_TRUE(window_.is_visible());
  BoardWindowEvents events(window_, context_.app_state, nullptr);
  context_.app_state->borrow_mut()->shown_at = std::chrono::steady_clock::now() - std::chrono::seconds(5);
  // A tray host's menu took the focus; it may never say that it closed.
  context_.app_state->borrow_mut()->status_menu_open = true;
  QFocusEvent focus_out(QEvent::FocusOut);
  events.eventFilter(window_.window(), &focus_out);
  bool turned = false;
  defer(std::chrono::milliseconds(0), [&] { turned = true; });
  ASSERT_TRUE(test::pump_until([&] { return turned; }));
  EXPECT_TRUE(window_.is_visible());

  QFocusEvent focus_in(QEvent::FocusIn);
  events.eventFilter(window_.window(), &focus_in);
  EXPECT_FALSE(context_.app_state->borrow()->status_menu_open);
  events.eventFilter(window_.window(), &focus_out);
  ASSERT_TRUE(test::pump_until([&] { return !window_.is_visible(); }));
}

TEST_F(StatusMenuFromBoardTest, TrayClickTogglesTheBoardButNotBackOnAfterTheFocusItTook) {
  ASSERT_FALSE(window_.is_visible());
  toggle_board_from_tray();
  EXPECT_TRUE(window_.is_visible());
  toggle_board_from_tray();
  EXPECT_FALSE(window_.is_visible());

  // The click took the focus first: the board hid on losing it, and the click that follows
  // leaves it hidden; the next click shows it.
  toggle_board_from_tray();
  ASSERT_TRUE(window_.is_visible());
  BoardWindowEvents events(window_, context_.app_state, nullptr);
  context_.app_state->borrow_mut()->shown_at = std::chrono::steady_clock::now() - std::chrono::seconds(5);
  QFocusEvent focus_out(QEvent::FocusOut);
  events.eventFilter(window_.window(), &focus_out);
  ASSERT_TRUE(test::pump_until([&] { return !window_.is_visible(); }));
  toggle_board_from_tray();
  EXPECT_FALSE(window_.is_visible());
  toggle_board_from_tray();
  EXPECT_TRUE(window_.is_visible());
}

}  // namespace
}  // namespace vl::app
