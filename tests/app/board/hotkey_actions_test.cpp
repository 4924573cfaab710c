// test-label: app
// test-links: vl-app
// The quick-board hot key on a real (offscreen) root window over a fixture data folder, with
// the recording fake of the global-shortcut service: the texts and the checks of a recorded
// combination, storing and registering a shortcut (taken, off, unreadable, no global shortcuts
// here), and recording through the row's callbacks, ended by a combination, by the record
// button and by dismiss_all closing the settings view.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlEngine>
#include <Qt>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/base/continuation.h"
#include "app/base/log.h"
#include "app/board/board_usage.h"
#include "app/board/board_window.h"
#include "app/board/handlers.h"
#include "app/board/hotkey_actions.h"
#include "app/board/settings_view.h"
#include "app/shell/desktop_entry.h"
#include "core/agent/quick.h"
#include "core/os/fake/fake_os.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "tests/app/board/board_fixture.h"
#include "tests/support/env_guard.h"
#include "tests/support/gnome_settings.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;

TEST(RecordedHotkey, ChecksInTheirOrder) {
  set_current_lang(Lang::En);
  const AppStateHandle state = make_state(AppState{});
  const std::string m1 = "Press it together with Ctrl, Alt or Super", m2 = "Super+Space switches the input source on the desktop",
                    m3 = "This combination switches the input source",
                    m4 = "Super with a letter clashes with desktop shortcuts — add Ctrl or Alt";
  constexpr std::uint32_t C = kHotkeyControl, A = kHotkeyAlt, S = kHotkeyShift, M = kHotkeyCommand;
  struct Case {
    const char* key;
    std::uint32_t flags;
    std::string problem;  // empty: passes
  };
  const Case cases[] = {
      {"F5", 0, ""},          {"F12", S, ""},        {"F", 0, m1},           {"A", S, m1},
      {"Space", 0, m1},       {"Space", M, m2},      {"Space", C, m3},       {"Space", C | A, m3},
      {"Space", A, ""},       {"Space", C | S, ""},  {"Space", M | A, ""},   {"Space", M | S, ""},
      {"K", M, m4},           {"K", M | S, m4},      {"1", M, m4},           {"K", M | A, ""},
      {"K", C | M, ""},       {"Minus", M, ""},      {"ArrowUp", C, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recorded_hotkey_problem(state, c.key, c.flags).value_or(""), c.problem) << c.key << " " << c.flags;
  }
}

TEST(RecordedShortcut, ModifiersInFixedOrderThenTheKey) {
  EXPECT_EQ(format_hotkey_text(0, "A"), "A");
  EXPECT_EQ(format_hotkey_text(kHotkeyControl | kHotkeyShift, "Space"), "Control+Shift+Space");
  EXPECT_EQ(format_hotkey_text(kHotkeyCommand | kHotkeyShift | kHotkeyAlt | kHotkeyControl, "F5"),
            "Control+Alt+Shift+Command+F5");
  EXPECT_EQ(format_hotkey_text(kHotkeyCommand | 0x2 | 0x200, "Escape"), "Command+Escape");
}

TEST(RecordedShortcut, KeyNamesFromPhysicalCodesOrQtKeys) {
  struct Case {
    int qt_key;
    std::uint32_t scan;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {Qt::Key_A, 0, "A"},           {Qt::Key_7, 0, "7"},          {Qt::Key_F5, 0, "F5"},
      {Qt::Key_Up, 0, "ArrowUp"},    {Qt::Key_Return, 0, "Enter"}, {Qt::Key_Space, 0, "Space"},
      {Qt::Key_Escape, 0, "Escape"}, {Qt::Key_Shift, 0, std::nullopt}, {Qt::Key_Control, 0, std::nullopt},
      {Qt::Key_Meta, 0, std::nullopt}, {Qt::Key_CapsLock, 0, std::nullopt},
      // With a physical code the layout does not matter: Shift+1 gives "!" but names "1".
      {Qt::Key_Exclam, 10, "1"},     {Qt::Key_A, 38, "A"},         {Qt::Key_Space, 65, "Space"},
      {Qt::Key_Shift, 50, std::nullopt}, {Qt::Key_Up, 111, "ArrowUp"},
  };
  for (const Case& c : cases) EXPECT_EQ(recorded_key_text(c.qt_key, c.scan), c.expected) << c.qt_key << "/" << c.scan;
}

// GNOME Shell's extension grants no key without Control, Alt or Super: there a function key
// alone is refused before it is tried.
TEST(RecordedHotkey, GnomeTakesNoBareFunctionKey) {
  set_current_lang(Lang::En);
  test::EnvGuard env;
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  const AppStateHandle state = make_state(AppState{});
  (void)create_hotkey_service(state, {.wayland_display = "wayland-113", .current_desktop = "GNOME"}, {});
  EXPECT_EQ(recorded_hotkey_problem(state, "F5", 0).value_or(""), "Press it together with Ctrl, Alt or Super");
  EXPECT_EQ(recorded_hotkey_problem(state, "F12", kHotkeyShift).value_or(""),
            "Press it together with Ctrl, Alt or Super");
  EXPECT_EQ(recorded_hotkey_problem(state, "F5", kHotkeyAlt).value_or(""), "");
  (void)create_hotkey_service(state, {.display = ":113", .current_desktop = "X-Cinnamon"}, {});
  EXPECT_EQ(recorded_hotkey_problem(state, "F5", 0).value_or(""), "");
}

class HotkeyTest : public test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    set_post_target(&test::quick_app());
    AppState app;
    app.data_home = data_.data_home();
    ShellState shell;
    shell.data_home = data_.data_home();
    shell.log_path = log_;
    context_.ui_thread = std::this_thread::get_id();
    context_.root_window = window_;
    context_.app_state = make_state(std::move(app));
    context_.shell_state = make_state(std::move(shell));
    context_.menu_commands = std::make_shared<MenuCommandTable>();
    context_.status_item = std::make_shared<StatusItemSlot>();
    context_.hotkey_service = hotkeys_;
    context_.hotkey = std::make_shared<std::optional<std::string>>();
    set_ui_context(context_);
    handler_ = HandlerContext{data_.data_home(), context_.app_state, context_.ui_thread, window_};
  }
  void TearDown() override {
    set_ui_context(std::nullopt);
    set_post_target(nullptr);
    BoardWindowTest::TearDown();
    set_current_lang(Lang::Ko);
  }
  void store_file(const std::string& text) { ASSERT_TRUE(write_file_atomic(key_file(), text)); }
  std::string key_file() const { return quick_board_key_path(data_.data_home()); }
  std::string stored() const { return try_read_file(key_file()).value_or("<none>"); }
  std::string app_log() const { return try_read_file(*log_).value_or(""); }
  StateCell<AppState>::Ref app() const { return context_.app_state->borrow(); }
  bool recording() const { return app()->hotkey_recording; }

  test::BoardData data_;
  LogPath log_ = make_log_path(data_.data_home());
  std::shared_ptr<os::FakeHotkeys> hotkeys_ = std::make_shared<os::FakeHotkeys>();
  UiContext context_;
  HandlerContext handler_;
};

TEST_F(HotkeyTest, StoringRegistersOrKeepsThePreviousShortcut) {
  store_file("Control+Shift+Space\n");
  ASSERT_TRUE(install_quick_board_hotkey(context_, read_quick_board_key(data_.data_home())));
  EXPECT_EQ(hotkeys_->registered, "Control+Shift+Space");
  EXPECT_EQ(*context_.hotkey, "Control+Shift+Space");

  // A preset another program holds: the previous one is registered again and stays stored.
  hotkeys_->taken = {"Control+Alt+W"};
  EXPECT_EQ(store_quick_board_key(context_, "Control+Alt+W"), "Ctrl+Alt+W is already used by another app");
  EXPECT_EQ(stored(), "Control+Shift+Space\n");
  EXPECT_EQ(hotkeys_->registered, "Control+Shift+Space");
  EXPECT_EQ(app()->registered_shortcut, "Control+Shift+Space");
  EXPECT_NE(app_log().find("Ctrl+Alt+W 를 못 잡았다 — 다른 앱이 쓰고 있다: "), std::string::npos) << app_log();

  // The same shortcut twice in a row: the first registration is released before the second.
  hotkeys_->calls.clear();
  EXPECT_EQ(store_quick_board_key(context_, "Alt+Space"), std::nullopt);
  EXPECT_EQ(store_quick_board_key(context_, "Alt+Space"), std::nullopt);
  EXPECT_EQ(hotkeys_->calls,
            (std::vector<std::string>{"unregister", "register Alt+Space", "unregister", "register Alt+Space"}));
  EXPECT_EQ(stored(), "Alt+Space\n");
  EXPECT_EQ(context_.shell_state->borrow()->registered_shortcut, "Alt+Space");

  // Off: released, "off" stored, nothing named as registered.
  EXPECT_EQ(store_quick_board_key(context_, std::nullopt), std::nullopt);
  EXPECT_EQ(stored(), "off\n");
  EXPECT_EQ(hotkeys_->registered, std::nullopt);
  EXPECT_EQ(app()->registered_shortcut, std::nullopt);
  EXPECT_EQ(context_.shell_state->borrow()->registered_shortcut, std::nullopt);

  // A text that is no combination never reaches the service and is logged.
  hotkeys_->calls.clear();
  EXPECT_FALSE(install_quick_board_hotkey(context_, "Control+Banana"));
  EXPECT_TRUE(hotkeys_->calls.empty());
  EXPECT_NE(app_log().find("단축키 Control+Banana 를 읽지 못했다"), std::string::npos);
}

TEST_F(HotkeyTest, AShortcutTheDiskDidNotTakeIsInForceAndLogged) {
  ASSERT_TRUE(ensure_dir(key_file() + "/held"));  // a folder where the file goes: no rename replaces it
  EXPECT_EQ(store_quick_board_key(context_, "Alt+Space"), std::nullopt);
  EXPECT_EQ(hotkeys_->registered, "Alt+Space");
  EXPECT_NE(app_log().find("상황판 단축키를 적지 못했다: "), std::string::npos) << app_log();
}

TEST_F(HotkeyTest, WithoutGlobalShortcutsTheSettingsSaySo) {
  hotkeys_->unavailable = true;
  store_file("Control+Shift+Space\n");
  EXPECT_FALSE(install_quick_board_hotkey(context_, read_quick_board_key(data_.data_home())));
  refresh_settings_view(window_, context_.app_state);
  EXPECT_EQ(window_.get_shortcut_message(), "Global shortcuts are unavailable on this desktop");
  EXPECT_TRUE(window_.get_shortcut_message_warn());

  BoardActionHandlers handlers;
  handlers.on_shortcut_change(handler_, "Control+Alt+W");
  ASSERT_TRUE(test::pump_until([&] { return app()->hotkey_message.has_value(); }));
  EXPECT_EQ(app()->hotkey_message, "Global shortcuts are unavailable on this desktop");
  EXPECT_EQ(stored(), "Control+Shift+Space\n");
  EXPECT_NE(app_log().find("Ctrl+Shift+Space 를 못 잡았다 — 이 데스크톱에서 쓸 수 없다: "), std::string::npos) << app_log();
  EXPECT_EQ(app_log().find("다른 앱"), std::string::npos) << app_log();
}

// On Wayland the service comes from the desktop; where none holds keys for us the row says
// what the user can do instead.
TEST_F(HotkeyTest, OnWaylandTheRowSaysHowToGetTheKey) {
  set_current_lang(Lang::En);
  test::PrivateGnomeSettings gnome;  // GNOME's hint reads the extension's settings: none set
  if (!gnome.ok()) GTEST_SKIP() << gnome.why;
  store_file("Control+Alt+W\n");
  {
    test::EnvGuard env;
    env.unset("DBUS_SESSION_BUS_ADDRESS");  // nothing answers for KDE or GNOME here
    struct Case {
      const char* desktop;
      const char* swaysock;
      std::string says;
    };
    const Case cases[] = {
        {"sway", "/run/user/1000/sway-ipc.sock", "bindsym Ctrl+Mod1+w exec " + running_program_path() + "."},
        {"Hyprland", "", "bind a key to run " + running_program_path()},
        {"ubuntu:GNOME", "", "gnome-extensions enable vorlane@vorlane.app"},
        {"KDE", "", "Global shortcuts are unavailable on this desktop"},
    };
    for (const Case& c : cases) {
      const os::SessionEnv session{
          .wayland_display = "wayland-7", .current_desktop = c.desktop, .swaysock = c.swaysock};
      auto service = create_hotkey_service(context_.app_state, session, {});
      ASSERT_TRUE(service);
      EXPECT_FALSE((*service)->available()) << c.desktop;
      context_.hotkey_service = *service;
      set_ui_context(context_);
      EXPECT_FALSE(install_quick_board_hotkey(context_, read_quick_board_key(data_.data_home())));
      refresh_settings_view(window_, context_.app_state);
      EXPECT_NE(window_.get_shortcut_message().find(c.says), std::string::npos)
          << c.desktop << ": " << window_.get_shortcut_message();
    }
  }
}

TEST_F(HotkeyTest, ChoosingAPresetOrOffThroughTheRow) {
  store_file("Control+Shift+Space\n");
  (void)install_quick_board_hotkey(context_, read_quick_board_key(data_.data_home()));
  BoardActionHandlers handlers;

  hotkeys_->taken = {"Control+Alt+W"};
  handlers.on_shortcut_change(handler_, "Control+Alt+W");
  // The handler only posts its step: nothing has changed yet.
  EXPECT_FALSE(app()->hotkey_message);
  ASSERT_TRUE(test::pump_until([&] { return window_.get_shortcut_message() != ""; }));
  EXPECT_EQ(window_.get_shortcut_message(), "Ctrl+Alt+W is already used by another app");
  EXPECT_TRUE(window_.get_shortcut_message_warn());
  EXPECT_EQ(stored(), "Control+Shift+Space\n");
  ASSERT_TRUE(usage_writes_done(std::chrono::seconds(60)));
  EXPECT_NE(try_read_file(join_path(data_.data_home(), "usage.json")).value_or("").find("shortcut.change"),
            std::string::npos);

  // Only a preset or "off" is taken: any other text is not stored, registered or counted.
  context_.app_state->borrow_mut()->hotkey_message.reset();
  hotkeys_->calls.clear();
  for (const char* text : {"Control+Shift+K", "Off", ""}) handlers.on_shortcut_change(handler_, text);
  handlers.on_shortcut_change(handler_, "Alt+Space");
  ASSERT_TRUE(test::pump_until([&] { return stored() == "Alt+Space\n"; }));
  EXPECT_EQ(hotkeys_->calls, (std::vector<std::string>{"unregister", "register Alt+Space"}));

  handlers.on_shortcut_change(handler_, "off");
  ASSERT_TRUE(test::pump_until([&] { return stored() == "off\n"; }));
  ASSERT_TRUE(test::pump_until([&] { return window_.get_shortcut_key().empty(); }));
  EXPECT_EQ(window_.get_shortcut_message(), "");
  EXPECT_EQ(hotkeys_->registered, std::nullopt);
}

TEST_F(HotkeyTest, RecordingReleasesTheKeyAndEveryEndRegistersOneAgain) {
  store_file("Control+Shift+Space\n");
  (void)install_quick_board_hotkey(context_, read_quick_board_key(data_.data_home()));
  register_board_callbacks(window_, handler_, std::make_shared<BoardActionHandlers>());

  // The record button: the key is released while the combination is recorded.
  window_.set_settings_page("general");
  window_.set_settings_shown(true);
  BoardActionHandlers handlers;
  handlers.on_shortcut_record_start(handler_);
  ASSERT_TRUE(test::pump_until([&] { return window_.get_shortcut_recording(); }));
  EXPECT_EQ(hotkeys_->registered, std::nullopt);
  EXPECT_EQ(app()->registered_shortcut, "Control+Shift+Space");

  // A combination that fails a check keeps the recording going, with the reason shown.
  validate_hotkey("A", kHotkeyShift);
  EXPECT_TRUE(recording());
  EXPECT_EQ(app()->hotkey_message, "Press it together with Ctrl, Alt or Super");
  EXPECT_EQ(window_.get_shortcut_message(), "Press it together with Ctrl, Alt or Super");
  EXPECT_TRUE(window_.get_shortcut_message_warn());
  EXPECT_TRUE(window_.get_shortcut_recording());
  EXPECT_EQ(hotkeys_->registered, std::nullopt);

  // One that passes is stored with its modifiers in their order, and registered.
  validate_hotkey("K", kHotkeyCommand | kHotkeyAlt);
  EXPECT_FALSE(recording());
  EXPECT_EQ(stored(), "Alt+Command+K\n");
  EXPECT_EQ(hotkeys_->registered, "Alt+Command+K");
  EXPECT_EQ(app()->hotkey_message, std::nullopt);
  EXPECT_NE(app_log().find("상황판 단축키 → Alt+Super+K"), std::string::npos);
  EXPECT_FALSE(window_.get_shortcut_recording());
  EXPECT_EQ(window_.get_shortcut_label(), "Alt+Super+K");

  // A combination after the recording ended changes nothing.
  validate_hotkey("J", kHotkeyControl);
  EXPECT_EQ(stored(), "Alt+Command+K\n");

  // Cancel (the record button again): the stored key comes back.
  handlers.on_shortcut_record_start(handler_);
  ASSERT_TRUE(test::pump_until([&] { return recording(); }));
  handlers.on_shortcut_record_end(handler_);
  ASSERT_TRUE(test::pump_until([&] { return !recording(); }));
  EXPECT_EQ(hotkeys_->registered, "Alt+Command+K");

  // dismiss_all closes the settings view, which ends the recording it showed.
  handlers.on_shortcut_record_start(handler_);
  ASSERT_TRUE(test::pump_until([&] { return window_.get_shortcut_recording(); }));
  EXPECT_EQ(hotkeys_->registered, std::nullopt);
  window_.dismiss_all();
  EXPECT_FALSE(window_.get_settings_shown());
  ASSERT_TRUE(test::pump_until([&] { return !recording(); }));
  EXPECT_EQ(hotkeys_->registered, "Alt+Command+K");
  EXPECT_EQ(stored(), "Alt+Command+K\n");
}

}  // namespace
}  // namespace vl::app
