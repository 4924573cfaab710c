// test-label: app
// test-links: vl-app
// What the status menu's commands do to a fixture data folder, the window and the desktop
// (a recording fake): the rebuild that installs the command table and the menu, clicks on
// current and stale identifiers, and the commands' effects and messages.
#include <gtest/gtest.h>

#include <QQmlEngine>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/base/log.h"
#include "app/base/state.h"
#include "app/board/board_caches.h"
#include "app/board/menu_actions.h"
#include "app/bridge/board_window_handle.h"
#include "app/shell/desktop_fake.h"
#include "core/agent/quick.h"
#include "core/server/config.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "tests/app/board/board_fixture.h"
#include "tests/support/env_guard.h"

namespace vl::app {
namespace {

using Kind = MenuCommand::Kind;

class RecordingStatusItem final : public StatusItem {
 public:
  explicit RecordingStatusItem(std::vector<StatusMenu>& menus) : menus_(menus) {}
  void set_menu(const StatusMenu& menu) override { menus_.push_back(menu); }

 private:
  std::vector<StatusMenu>& menus_;
};

MenuCommand plain(Kind kind) { return MenuCommand{kind, {}, {}}; }

class MenuActionsTest : public test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    env_.set("HOME", data_.home());
    env_.unset("VORLANE_WEB_URL");
    env_.unset("VORLANE_QUIET_NOTIFY");
    AppState app;
    app.data_home = data_.data_home();
    ShellState shell;
    shell.data_home = data_.data_home();
    shell.log_path = log_;
    shell.poll_wakeup = wake_;
    shell.agent_homes = AgentHomes{data_.home(), data_.home() + "/.codex", data_.home()};
    context_.ui_thread = std::this_thread::get_id();
    context_.root_window = window_;
    context_.app_state = make_state(std::move(app));
    context_.shell_state = make_state(std::move(shell));
    context_.menu_commands = std::make_shared<MenuCommandTable>();
    context_.status_item = std::make_shared<StatusItemSlot>(std::make_unique<RecordingStatusItem>(menus_));
    context_.hotkey = std::make_shared<std::optional<std::string>>();
    set_ui_context(context_);
    board_caches(context_.app_state).menu_command_env = MenuCommandEnv{
        [this](SwitchRequest request, std::string) { switches_.push_back(std::move(request)); },
        [this](ThreadBody) { ++jobs_; }, [this] { ++quits_; }};
  }
  void TearDown() override {
    set_ui_context(std::nullopt);
    BoardWindowTest::TearDown();
  }
  void run(const MenuCommand& command) { run_menu_command(context_, command); }
  std::string app_log() const { return try_read_file(*log_).value_or(""); }
  std::vector<std::string> bodies() const {
    std::vector<std::string> out;
    for (const auto& n : desktop_.notifications) out.push_back(n.body);
    return out;
  }

  test::BoardData data_;
  test::EnvGuard env_;
  LogPath log_ = make_log_path(data_.data_home());
  std::shared_ptr<WakeupChannel> wake_ = std::make_shared<WakeupChannel>();
  RecordingDesktop desktop_;
  ScopedDesktop scoped_{desktop_};
  UiContext context_;
  std::vector<StatusMenu> menus_;
  std::vector<SwitchRequest> switches_;
  int jobs_ = 0;
  int quits_ = 0;
};

TEST_F(MenuActionsTest, RebuildInstallsTheTableAndClicksFindTheirCommand) {
  rebuild_status_menu(context_);
  ASSERT_EQ(menus_.size(), 1u);
  ASSERT_FALSE(context_.menu_commands->empty());
  EXPECT_EQ(context_.menu_commands->size(), menus_[0].commands.size());

  // "Move the board back to the center" exists only with a saved place; a stale id of it
  // does nothing once the place is gone.
  context_.app_state->borrow_mut()->quick_board = Json{{"x", 10}, {"y", 20}, {"pinned", false}};
  rebuild_status_menu(context_);
  std::string recenter;
  for (const auto& [id, command] : *context_.menu_commands) {
    if (command.kind == Kind::RecenterBoard) recenter = id;
  }
  ASSERT_FALSE(recenter.empty());
  run_menu_event(recenter);
  EXPECT_EQ(context_.app_state->borrow()->quick_board, (Json{{"pinned", false}}));
  EXPECT_EQ(read_quick_board_key(data_.data_home()), "Control+Shift+Space");
  // The rebuild after the command dropped the item with the place.
  for (const auto& [id, command] : *context_.menu_commands) EXPECT_NE(command.kind, Kind::RecenterBoard) << id;
  const std::size_t built = menus_.size();
  run_menu_event("m999");  // not in the table: nothing runs, nothing is rebuilt
  EXPECT_EQ(menus_.size(), built);
}

// A change of the listed sessions changes those rows of the menu last built, and its table,
// and leaves the other rows as that build made them: nothing else is read again.
TEST_F(MenuActionsTest, AnActivityChangeReplacesOnlyItsRows) {
  rebuild_status_menu(context_);
  ASSERT_EQ(menus_.size(), 1u);
  // A part of the menu read from the disk changes meanwhile: the next full rebuild shows it.
  context_.app_state->borrow_mut()->quick_board = Json{{"x", 10}, {"y", 20}, {"pinned", false}};
  LocalScan local;
  LocalRepo shop;
  shop.root = "/w/shop";
  shop.name = "shop";
  local.board_repos.push_back(shop);
  LocalSession live;
  live.id = "s1";
  live.root = "/w/shop";
  live.tool = "codex";
  live.status = "running";
  local.sessions.push_back(live);
  const MenuActivity activity = build_menu_activity(&local, static_cast<std::int64_t>(now_ms()));
  update_status_menu_activity(context_, activity);
  ASSERT_EQ(menus_.size(), 2u);
  const StatusMenu& changed = menus_.back();
  ASSERT_TRUE(changed.activity_at);
  ASSERT_EQ(changed.activity_size, activity.items.size());
  EXPECT_EQ(changed.items[*changed.activity_at + 1].text, activity.items[1].text);
  EXPECT_TRUE(changed.items[*changed.activity_at + 1].text.starts_with("shop · Codex"));
  const auto recenters = [](const StatusMenu& menu) {
    return std::count_if(menu.commands.begin(), menu.commands.end(),
                         [](const auto& c) { return c.second.kind == Kind::RecenterBoard; });
  };
  EXPECT_EQ(recenters(changed), 0) << "a row outside the activity was made again";
  EXPECT_EQ(*context_.menu_commands, MenuCommandTable(changed.commands.begin(), changed.commands.end()));
  const std::string first = changed.items[*changed.activity_at + 1].id;
  EXPECT_EQ(context_.menu_commands->at(first), (MenuCommand{Kind::OpenLocalProject, "/w/shop", "s1"}));
  rebuild_status_menu(context_);
  EXPECT_EQ(recenters(menus_.back()), 1);
}

TEST_F(MenuActionsTest, PinShowsTheBoardAndIsSaved) {
  run(plain(Kind::TogglePin));
  EXPECT_TRUE(context_.app_state->borrow()->is_pinned);
  EXPECT_TRUE(window_.get_board_pinned());
  EXPECT_TRUE(window_.is_visible());
  auto saved = parse_json(try_read_file(quick_board_state_path(data_.data_home())).value_or(""));
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)["pinned"], true);
  EXPECT_EQ((*saved)["open"], true);  // a pinned board on screen is remembered as open
  EXPECT_EQ(menus_.size(), 1u);       // rebuilt after the command
}

TEST_F(MenuActionsTest, LocalProjectSwitchesToTheNamedOrFirstSession) {
  const std::string shop = data_.folder("shop");
  data_.repo({shop});
  data_.session({"s-wait", shop, "waiting", 1000});
  data_.session({"s-run", shop, "running", 5000});
  run(MenuCommand{Kind::OpenLocalProject, shop, "s-wait"});
  run(MenuCommand{Kind::OpenLocalProject, shop, "gone"});
  const std::string empty = data_.folder("empty");
  run(MenuCommand{Kind::OpenLocalProject, empty, std::nullopt});
  ASSERT_EQ(switches_.size(), 3u);
  EXPECT_EQ(switches_[0].session_id, "s-wait");
  EXPECT_EQ(switches_[1].session_id, "s-run");  // running first
  EXPECT_EQ(switches_[2].folder, empty);
  EXPECT_FALSE(switches_[2].session_id);
}

TEST_F(MenuActionsTest, MarkersAndFilesOfTheSwitches) {
  // Cursor watching without a worker only flips the marker.
  run(plain(Kind::ToggleCursorWatch));
  EXPECT_TRUE(path_exists(join_path(data_.data_home(), "cursor-watch.on")));
  EXPECT_FALSE(context_.shell_state->borrow()->worker);
  run(plain(Kind::ToggleCursorWatch));
  EXPECT_FALSE(path_exists(join_path(data_.data_home(), "cursor-watch.on")));

  // The old launch agent: removed once, then already off; both wake the poll.
  const std::string plist = join_path(data_.home(), "Library/LaunchAgents/com.trevalon.agent.plist");
  ASSERT_TRUE(ensure_dir(join_path(data_.home(), "Library/LaunchAgents")));
  ASSERT_TRUE(write_file_atomic(plist, "<plist/>"));
  run(plain(Kind::DisableOldAgentAutostart));
  run(plain(Kind::DisableOldAgentAutostart));
  EXPECT_FALSE(path_exists(plist));
  EXPECT_TRUE(wake_->wait({}, std::chrono::milliseconds(0)));
  EXPECT_TRUE(wake_->wait({}, std::chrono::milliseconds(0)));

  // The shortcut switched off is written as "off".
  run(MenuCommand{Kind::SetShortcut, "", {}});
  EXPECT_EQ(try_read_file(quick_board_key_path(data_.data_home())), "off\n");
  EXPECT_FALSE(read_quick_board_key(data_.data_home()));

  const std::vector<std::string> want = {
      "Cursor watching is on. Vorlane reads Cursor's chat history on this computer.",
      "Turned off vl agent autostart.", "Already off."};
  EXPECT_EQ(bodies(), want);
}

TEST_F(MenuActionsTest, LogOutRemovesTheLoginAndTheStoredKeysOnly) {
  run(plain(Kind::LogOut));  // without config.json it still logs out
  EXPECT_NE(app_log().find("로그아웃했다"), std::string::npos);
  Json config = Json{{"webUrl", "https://team.example.com"}, {"session", Json{{"access_token", "a"}}},
                     {"openaiKey", "k"}, {"machineId", "mac_1"}};
  ASSERT_TRUE(write_config(config, data_.data_home()));
  run(plain(Kind::LogOut));
  EXPECT_EQ(read_config(data_.data_home()), (Json{{"webUrl", "https://team.example.com"}, {"machineId", "mac_1"}}));
  EXPECT_EQ(bodies().back(), "Logged out. This computer's sign-in was removed.");
  EXPECT_TRUE(wake_->wait({}, std::chrono::milliseconds(0)));
}

TEST_F(MenuActionsTest, DisconnectAnsweredCancelChangesNothingButRebuilds) {
  const std::string settings = join_path(data_.home(), ".claude/settings.json");
  ASSERT_TRUE(ensure_dir(join_path(data_.home(), ".claude")));
  ASSERT_TRUE(write_file_atomic(settings, R"({"hooks":{}})"));
  context_.shell_state->borrow_mut()->first_session_since = 1;
  run(plain(Kind::DisconnectAgents));
  ASSERT_EQ(desktop_.questions.size(), 1u);
  EXPECT_EQ(desktop_.questions[0].first, "Disconnect");
  EXPECT_TRUE(context_.shell_state->borrow()->first_session_since);
  EXPECT_EQ(menus_.size(), 1u);

  desktop_.choose_first = true;
  run(plain(Kind::DisconnectAgents));
  EXPECT_FALSE(context_.shell_state->borrow()->first_session_since);
  EXPECT_EQ(bodies().back(), "Disconnected.");
}

TEST_F(MenuActionsTest, JobsAndQuit) {
  run(plain(Kind::LogIn));
  EXPECT_EQ(jobs_, 1);
  const std::size_t built = menus_.size();
  run(plain(Kind::Quit));
  EXPECT_EQ(quits_, 1);
  EXPECT_EQ(menus_.size(), built);  // no rebuild after quit
  run(MenuCommand{Kind::OpenWebPage, "https://team.example.com/board", {}});
  EXPECT_EQ(desktop_.opened, std::vector<std::string>{"https://team.example.com/board"});
}

}  // namespace
}  // namespace vl::app
