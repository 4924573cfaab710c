// test-label: server
// test-links: vl-app
// The team-server address: normalising and refusing typed addresses, the health check against
// a fake team server that is up, down, refusing, redirecting or hanging, the settings' check
// and connect buttons writing the status line and config.json, a stale result dropped, and
// the folder choice for a team project, and the settings' server card driven through the
// window's callbacks into the handlers.
#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickWindow>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/base/continuation.h"
#include "app/base/log.h"
#include "app/base/state.h"
#include "app/board/board_caches.h"
#include "app/board/handlers.h"
#include "app/board/menu_actions.h"
#include "app/board/server_actions.h"
#include "app/bridge/board_window_handle.h"
#include "app/bridge/callbacks.h"
#include "core/local/store.h"
#include "core/server/config.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "tests/app/ui/quick_app.h"
#include "tests/support/fake_team_server.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;
using test::FakeTeamServer;

constexpr const char* kHealth = "/api/health";

TEST(NormalizeServerAddress, CanonicalBaseAddressOrRefusal) {
  // Host names of 253 and 254 bytes, in labels of 63.
  std::string longest;
  for (int label = 0; label < 3; ++label) longest.append(63, 'a').append(1, '.');
  longest.append(57, 'b').append(".com");
  ASSERT_EQ(longest.size(), 253u);
  const std::string too_long = "c" + longest;
  const struct {
    std::string text;
    std::expected<std::string, AddressRefusal> want;
  } cases[] = {
      {"  team.example.com  ", "https://team.example.com"},
      {"team.example.com/", "https://team.example.com"},
      {"HTTPS://Team.Example.com:443/a?b#c", "https://team.example.com/a"},
      {"https://team.example.com:8443/x", "https://team.example.com:8443/x"},
      {"https://host.example/vorlane/", "https://host.example/vorlane"},
      {"host.example/team/vorlane//", "https://host.example/team/vorlane"},
      {"https://team.example.com/?q=1#f", "https://team.example.com"},
      {"http://localhost:8080/path?q=1", "http://localhost:8080/path"},
      {"http://127.0.0.1:3000", "http://127.0.0.1:3000"},
      {"http://team.example.com", std::unexpected(AddressRefusal::NeedsHttps)},
      {"https://user:pw@team.example.com", std::unexpected(AddressRefusal::HasCredentials)},
      {"https://user@team.example.com", std::unexpected(AddressRefusal::HasCredentials)},
      {"ftp://team.example.com", std::unexpected(AddressRefusal::Invalid)},
      {"https://", std::unexpected(AddressRefusal::Invalid)},
      {"   ", std::unexpected(AddressRefusal::Invalid)},
      {"javascript:alert(1)", std::unexpected(AddressRefusal::Invalid)},
      {longest, "https://" + longest},
      {too_long, std::unexpected(AddressRefusal::Invalid)},
      {"https://" + std::string(70'000, 'h') + ".example", std::unexpected(AddressRefusal::Invalid)},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_server_address(c.text), c.want) << c.text.substr(0, 80);
}

TEST(CheckServerHealth, ReachableOnlyForAnOkObject) {
  FakeTeamServer server;
  FakeTeamServer other;
  other.on("GET", kHealth, FakeReply::json(R"({"ok":true})"));
  const struct {
    const char* what;
    FakeReply reply;
    bool reachable;
  } cases[] = {
      {"up", FakeReply::json(R"({"ok":true,"version":"2"})"), true},
      {"ok as text", FakeReply::text("ok"), false},
      {"ok not a boolean", FakeReply::json(R"({"ok":"true"})"), false},
      {"refusing", FakeReply::error(503, "maintenance"), false},
      {"not found", FakeReply::empty(404), false},
      {"moved within its origin", FakeReply::redirect(302, server.url("/api/health2")), true},
      {"moved elsewhere", FakeReply::redirect(302, other.url(kHealth)), false},
  };
  server.on("GET", "/api/health2", FakeReply::json(R"({"ok":true})"));
  for (const auto& c : cases) {
    server.on("GET", kHealth, c.reply);
    EXPECT_EQ(check_server_health(server.base_url() + "/"), c.reachable) << c.what;
  }
  EXPECT_TRUE(other.requests().empty());  // the check never followed the move away

  FakeReply hang = FakeReply::json(R"({"ok":true})");
  hang.hang = true;
  server.on("GET", kHealth, hang);
  EXPECT_FALSE(check_server_health(server.base_url(), 300ms));
}

TEST(CheckServerHealth, DownServerIsNotReachable) {
  std::string address;
  {
    FakeTeamServer gone;
    address = gone.base_url();
  }
  EXPECT_FALSE(check_server_health(address));
}

// The settings' buttons on a real root window with the application's continuations.
class ServerButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::quick_app();
    set_current_lang(Lang::En);
    engine_ = std::make_unique<QQmlEngine>();
    auto created = BoardWindowHandle::create(*engine_);
    ASSERT_TRUE(created) << created.error().to_string();
    window_ = *created;
    set_post_target(&test::quick_app());

    AppState app;
    app.data_home = home_.path();
    ShellState shell;
    shell.data_home = home_.path();
    shell.log_path = log_;
    shell.poll_wakeup = std::make_shared<WakeupChannel>();
    context_.ui_thread = std::this_thread::get_id();
    context_.root_window = window_;
    context_.app_state = make_state(std::move(app));
    context_.shell_state = make_state(std::move(shell));
    context_.menu_commands = std::make_shared<MenuCommandTable>();
    context_.status_item = std::make_shared<StatusItemSlot>();
    set_ui_context(context_);
    handler_ = HandlerContext{home_.path(), context_.app_state, context_.ui_thread, window_};
    // The login that a connect starts is recorded, not run.
    board_caches(context_.app_state).menu_command_env = MenuCommandEnv{{}, [this](ThreadBody) { ++logins_; }, {}};
  }
  void TearDown() override {
    one_shot_jobs().stop_and_join();
    set_ui_context(std::nullopt);
    set_post_target(nullptr);
    window_.destroy();
    engine_.reset();
    set_current_lang(Lang::Ko);
  }
  bool pump_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  bool settled() { return pump_until([this] { return window_.get_server_status() != "Checking…"; }); }
  std::string status() const { return window_.get_server_status(); }

  test::TempDir home_;
  LogPath log_ = make_log_path(home_.path());
  std::unique_ptr<QQmlEngine> engine_;
  BoardWindowHandle window_;
  UiContext context_;
  HandlerContext handler_;
  int logins_ = 0;
  FakeTeamServer server_;
};

TEST_F(ServerButtonsTest, CheckShowsTheOutcomeAndStoresNothing) {
  server_check(handler_, "ftp://x");
  EXPECT_EQ(status(), "Check the address — e.g. https://team.example.com");
  EXPECT_TRUE(window_.get_server_checking());
  server_check(handler_, "http://team.example.com");
  EXPECT_EQ(status(), "Use an https address — plain http only works for a server on this computer");
  EXPECT_TRUE(server_.requests().empty());

  server_.on("GET", kHealth, FakeReply::json(R"({"ok":true})"));
  server_check(handler_, " " + server_.base_url() + "/ ");
  EXPECT_EQ(status(), "Checking…");
  EXPECT_FALSE(window_.get_server_checking());
  ASSERT_TRUE(settled());
  EXPECT_EQ(status(), "Reached " + server_.base_url());
  EXPECT_FALSE(window_.get_server_checking());

  server_.on("GET", kHealth, FakeReply::error(500, "down"));
  server_check(handler_, server_.base_url());
  ASSERT_TRUE(settled());
  EXPECT_EQ(status(), "Can't reach " + server_.base_url() + " — check the address or the server");
  EXPECT_TRUE(window_.get_server_checking());
  EXPECT_FALSE(read_config(home_.path()));
}

TEST_F(ServerButtonsTest, AnOlderResultNeverOverwritesANewerOne) {
  FakeTeamServer slow;
  FakeReply hang = FakeReply::json(R"({"ok":true})");
  hang.hang = true;
  slow.on("GET", kHealth, hang);
  server_.on("GET", kHealth, FakeReply::error(500, "down"));
  server_connect(handler_, slow.base_url());
  ASSERT_TRUE(slow.wait_for_requests(1));
  server_check(handler_, server_.base_url());
  ASSERT_TRUE(settled());
  const std::string newer = status();
  slow.release();
  one_shot_jobs().stop_and_join();  // the slow check has posted its result
  QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(status(), newer);
  EXPECT_FALSE(read_config(home_.path()));  // the dropped connect stored nothing
  EXPECT_EQ(logins_, 0);
}

TEST_F(ServerButtonsTest, ConnectStoresTheAddressLeavesServerlessAndStartsTheLogin) {
  server_.on("GET", kHealth, FakeReply::json(R"({"ok":true})"));
  ASSERT_TRUE(ensure_dir(join_path(home_.path(), "local")));
  ASSERT_TRUE(write_file_atomic(join_path(home_.path(), "local/enabled"), "x\n"));
  Json config = Json{{"webUrl", "https://other.example.com"}, {"machineId", "mac_1"},
                     {"session", Json{{"access_token", "a"}}}};
  ASSERT_TRUE(write_config(config, home_.path()));

  server_connect(handler_, server_.base_url());
  ASSERT_TRUE(settled());
  EXPECT_EQ(status(), "Connected — log in in your browser");
  EXPECT_FALSE(window_.get_server_checking());
  auto stored = read_config(home_.path());
  ASSERT_TRUE(stored);
  EXPECT_EQ(config_web_url(*stored), server_.base_url());
  EXPECT_FALSE(stored->contains("session"));  // a login for another server is not kept
  EXPECT_EQ(json_text(*stored, "machineId"), "mac_1");
  EXPECT_FALSE(is_serverless_mode(home_.path()));
  EXPECT_NE(try_read_file(*log_).value_or("").find("서버 주소 " + server_.base_url() + " 로 연결"), std::string::npos);
  EXPECT_EQ(logins_, 1);

  // The same server again (typed with a trailing "/") keeps the login.
  (*stored)["session"] = Json{{"access_token", "b"}};
  ASSERT_TRUE(write_config(*stored, home_.path()));
  server_connect(handler_, server_.base_url() + "/");
  ASSERT_TRUE(settled());
  EXPECT_TRUE(read_config(home_.path())->contains("session"));
  EXPECT_EQ(logins_, 2);
}

TEST_F(ServerButtonsTest, AServerUnderAPathIsCheckedAndJoinedThere) {
  server_.on("GET", "/vorlane/api/health", FakeReply::json(R"({"ok":true})"));
  const std::string base = server_.base_url() + "/vorlane";
  server_check(handler_, base + "/?from=mail");
  ASSERT_TRUE(settled());
  EXPECT_EQ(status(), "Reached " + base);
  server_connect(handler_, base);
  ASSERT_TRUE(settled());
  EXPECT_EQ(status(), "Connected — log in in your browser");
  EXPECT_EQ(config_web_url(*read_config(home_.path())), base);
  for (const auto& request : server_.requests()) EXPECT_EQ(request.path, "/vorlane/api/health");
}

TEST_F(ServerButtonsTest, ConnectToAnUnreachableServerChangesNothing) {
  server_.on("GET", kHealth, FakeReply::empty(404));
  server_connect(handler_, server_.base_url());
  ASSERT_TRUE(settled());
  EXPECT_EQ(status(), "Can't reach " + server_.base_url() + " — check the address or the server");
  EXPECT_FALSE(read_config(home_.path()));
  EXPECT_EQ(logins_, 0);
}

// The Data page's server card as the user works it: what is typed goes through the field into
// the window, and Return, Check and Connect reach the handlers through the window's callbacks;
// the status the handlers write comes back into the card.
class ServerCardTest : public ServerButtonsTest {
 protected:
  void SetUp() override {
    ServerButtonsTest::SetUp();
    if (HasFatalFailure()) return;
    register_board_callbacks(window_, handler_, std::make_shared<BoardActionHandlers>());
    window_.set_settings_page("data");
    window_.set_settings_shown(true);
    ASSERT_TRUE(pump_until([this] { return item("check_button") != nullptr; }));
  }
  QObject* item(const char* name) const { return window_.window()->findChild<QObject*>(name); }
  QObject* card() const { return item("server_connect_slot")->property("item").value<QObject*>(); }
  // Types `text` into the address field as a person would: the field reports the edit.
  void type(const std::string& text) {
    QObject* input = item("address_field")->findChild<QObject*>("input");
    input->setProperty("text", QString::fromStdString(text));
    ASSERT_TRUE(QMetaObject::invokeMethod(input, "textEdited"));
  }
  void press(const char* button) { ASSERT_TRUE(QMetaObject::invokeMethod(item(button), "clicked")); }
  void press_return() { ASSERT_TRUE(QMetaObject::invokeMethod(item("address_field")->findChild<QObject*>("input"), "accepted")); }
  // The message under the card's title, and whether it is in the warning colour.
  std::string message() const { return card()->property("message").toString().toStdString(); }
  bool warned() const { return card()->property("status_warn").toBool(); }
};

TEST_F(ServerCardTest, ReturnCheckAndConnectReachTheHandlersAndTheirAnswerComesBack) {
  std::string gone;
  {
    FakeTeamServer stopped;
    gone = stopped.base_url();
  }
  FakeTeamServer refusing;
  refusing.on("GET", kHealth, FakeReply::json(R"({"ok":false})"));
  server_.on("GET", kHealth, FakeReply::json(R"({"ok":true})"));
  const struct {
    std::string typed;
    const char* how;  // "return" or a button
    std::string shown;
    bool warn;
  } cases[] = {
      {server_.base_url(), "return", "Reached " + server_.base_url(), false},
      {" " + server_.base_url() + "/ ", "check_button", "Reached " + server_.base_url(), false},
      {gone, "check_button", "Can't reach " + gone + " — check the address or the server", true},
      {refusing.base_url(), "return", "Can't reach " + refusing.base_url() + " — check the address or the server", true},
      {"https://ann:secret@team.example.com", "check_button",
       "Leave the user name and password out of the address — you log in in the browser", true},
      {"http://team.example.com", "connect_button",
       "Use an https address — plain http only works for a server on this computer", true},
      {"", "check_button", "Check the address — e.g. https://team.example.com", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed + " / " + c.how);
    ASSERT_NO_FATAL_FAILURE(type(c.typed));
    EXPECT_EQ(window_.get_server_address_input(), c.typed);
    if (std::string_view(c.how) == "return") {
      ASSERT_NO_FATAL_FAILURE(press_return());
    } else {
      ASSERT_NO_FATAL_FAILURE(press(c.how));
    }
    ASSERT_TRUE(settled());
    EXPECT_EQ(message(), c.shown);
    EXPECT_EQ(warned(), c.warn);
  }
  // A refused address reached no server, and nothing was stored.
  EXPECT_EQ(server_.requests().size(), 2u);
  EXPECT_FALSE(read_config(home_.path()));
  EXPECT_EQ(logins_, 0);
}

TEST_F(ServerCardTest, AnOverlappedConnectIsDroppedAndALaterOneConnects) {
  FakeTeamServer slow;
  FakeReply hang = FakeReply::json(R"({"ok":true})");
  hang.hang = true;
  slow.on("GET", kHealth, hang);
  server_.on("GET", kHealth, FakeReply::json(R"({"ok":true})"));

  // Connect to the slow server, then check another before it answers: only the check counts.
  ASSERT_NO_FATAL_FAILURE(type(slow.base_url()));
  ASSERT_NO_FATAL_FAILURE(press("connect_button"));
  EXPECT_EQ(message(), "Checking…");
  ASSERT_TRUE(slow.wait_for_requests(1));
  ASSERT_NO_FATAL_FAILURE(type(server_.base_url()));
  ASSERT_NO_FATAL_FAILURE(press("check_button"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(message(), "Reached " + server_.base_url());
  slow.release();
  one_shot_jobs().stop_and_join();  // the slow answer has been posted
  QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(message(), "Reached " + server_.base_url());
  EXPECT_FALSE(read_config(home_.path()));
  EXPECT_EQ(logins_, 0);

  // Connect for real: stored, server-less mode left, the Data card shows the address.
  ASSERT_TRUE(ensure_dir(local_store_dir(home_.path())));
  ASSERT_TRUE(write_file_atomic(join_path(local_store_dir(home_.path()), "enabled"), "x\n"));
  ASSERT_NO_FATAL_FAILURE(press("connect_button"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(message(), "Connected — log in in your browser");
  EXPECT_FALSE(warned());
  auto stored = read_config(home_.path());
  ASSERT_TRUE(stored);
  EXPECT_EQ(config_web_url(*stored), server_.base_url());
  EXPECT_FALSE(is_serverless_mode(home_.path()));
  EXPECT_EQ(logins_, 1);
  QObject* page = item("data_page_slot")->property("item").value<QObject*>();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->property("local_mode").toBool());
  EXPECT_EQ(page->property("server_line").toString().toStdString(), server_.base_url());

  // The browser login done: the card says so and offers no Connect for that server, but does
  // for another address typed in.
  ASSERT_TRUE(update_config(home_.path(), [](CoreConfig& c) {
    c["session"] = Json{{"access_token", "a"}, {"refresh_token", "r"}};
    return true;
  }));
  apply_server_logged_in();
  EXPECT_EQ(message(), "Logged in to " + server_.base_url());
  EXPECT_TRUE(window_.get_server_signed_in());
  EXPECT_FALSE(item("connect_button")->property("visible").toBool());
  ASSERT_NO_FATAL_FAILURE(type("https://other.example.com"));
  EXPECT_TRUE(item("connect_button")->property("visible").toBool());
}

TEST_F(ServerButtonsTest, FolderChoiceConnectsOnlyAPickedFolder) {
  std::vector<std::string> started;
  board_caches(context_.app_state).folder_connect_starter = [&](std::string, std::string folder, std::string name,
                                                                std::string project, std::string ws) {
    started.push_back(folder + "|" + name + "|" + project + "|" + ws);
  };
  std::string prompt;
  bool panel_open_meanwhile = false;
  std::optional<std::string> answer;
  board_caches(context_.app_state).project_folder_chooser = [&](std::string_view title, std::string_view button) {
    prompt = std::string(title) + " / " + std::string(button);
    panel_open_meanwhile = context_.app_state->borrow()->panel_open;
    return answer;
  };
  choose_folder_for_project("Shop", "p1", "w1");
  EXPECT_EQ(prompt, "Choose the folder to connect to \"Shop\" / Connect");
  EXPECT_TRUE(panel_open_meanwhile);
  EXPECT_FALSE(context_.app_state->borrow()->panel_open);
  EXPECT_TRUE(started.empty());

  answer = home_.path() + "/no-such-folder";
  choose_folder_for_project("Shop", "p1", "w1");
  EXPECT_TRUE(started.empty());

  answer = home_.path();
  choose_folder_for_project("Shop", "p1", "w1");
  EXPECT_EQ(started, std::vector<std::string>{home_.path() + "|Shop|p1|w1"});
}

}  // namespace
}  // namespace vl::app
