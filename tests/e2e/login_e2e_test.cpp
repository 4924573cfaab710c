// test-label: e2e
// The installed application, headless and logged out of a fake team server: at start it
// opens the browser login (a stand-in browser on PATH records the page), the login page's
// callback reaches the application's listener, the login lands in config.json, and the poll
// it wakes starts the agent worker against the server.
#include <gtest/gtest.h>

#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/server/config.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "core/shared/paths.h"
#include "tests/support/e2e_process.h"
#include "tests/support/fake_team_server.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::child_environment;
using test::FakeReply;
using test::FakeTeamServer;
using test::text_of;
using test::wait_until;

const std::string kLoginMachine = "mac_01JD5Z8K3M4N5P6Q7R8S9T0VWY";

std::string query_value(const std::string& url, const std::string& key) {
  const auto at = url.find(key + "=");
  if (at == std::string::npos) return {};
  const auto from = at + key.size() + 1;
  return url.substr(from, url.find_first_of("&\n", from) - from);
}

TEST(LoginEndToEnd, LoggedOutAppReceivesALoginAndStartsTheWorker) {
  test::TempDir root;
  ASSERT_TRUE(ensure_dir(root.at("home/.vorlane")));
  const std::string home = resolve_real_path(root.at("home"));
  const std::string data_home = join_path(home, ".vorlane");

  FakeTeamServer server;
  server.on("GET", "/api/v1/dashboard", FakeReply::json(R"({"workspace":{"id":"w1","name":"Team"},"projects":[]})"));
  server.on("PUT", "/api/v1/machines/" + kLoginMachine, FakeReply::json("{}"));
  server.serve_commands(kLoginMachine);

  // A team server is configured, but nobody is logged in.
  Json config = Json::object();
  config["webUrl"] = server.base_url();
  config["machineId"] = kLoginMachine;
  ASSERT_TRUE(write_config(config, data_home));
  // The user chose the team server earlier, so a first start does not turn server-less.
  ASSERT_TRUE(ensure_dir(join_path(data_home, "local")));
  ASSERT_TRUE(write_file_atomic(join_path(data_home, "local/server.chosen"), "2026-01-01T00:00:00.000Z\n"));

  // The browser: a stand-in xdg-open that writes down what it was asked to open.
  const std::string bin = root.at("bin");
  ASSERT_TRUE(ensure_dir(bin));
  const std::string opened = root.at("opened.txt");
  ASSERT_TRUE(write_file_atomic(join_path(bin, "xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n", 0700));

  const std::string prefix = root.at("prefix");
  const std::string install_log = root.at("install.txt");
  {
    Child install({"cmake", "--install", VL_BINARY_DIR, "--prefix", prefix}, child_environment({}), install_log);
    ASSERT_GT(install.pid(), 0) << "cannot start cmake";
    ASSERT_EQ(install.wait_exit(120s), std::optional<int>(0)) << text_of(install_log);
  }
  const std::string binary = prefix + "/bin/vorlane";
  ASSERT_TRUE(path_exists(binary)) << text_of(install_log);

  test::TempDir runtime;
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
  std::vector<std::string> env = child_environment({"HOME=" + home, "VORLANE_HOME=" + data_home,
                                                    "XDG_RUNTIME_DIR=" + runtime.path(), "QT_QPA_PLATFORM=offscreen",
                                                    "LANG=C.UTF-8"});
  const char* path = std::getenv("PATH");
  std::erase_if(env, [](const std::string& item) { return item.starts_with("PATH="); });
  env.push_back("PATH=" + bin + ":" + std::string(path ? path : "/usr/bin:/bin"));
  const std::string log = join_path(data_home, "app.log");
  const std::string output = root.at("app-output.txt");
  Child app({binary}, env, output);
  ASSERT_GT(app.pid(), 0);
  auto diagnostics = [&] { return "app.log:\n" + text_of(log) + "\noutput:\n" + text_of(output); };

  ASSERT_TRUE(wait_until([&] { return text_of(opened).find("/cli/login?") != std::string::npos; }, 60s))
      << "no login page opened; " << diagnostics();
  const std::string page = text_of(opened);
  EXPECT_EQ(page.rfind(server.base_url() + "/cli/login?port=", 0), 0u) << page;
  const int port = std::stoi(query_value(page, "port"));
  const std::string state = query_value(page, "state");

  httplib::Client browser("127.0.0.1", port);
  browser.set_read_timeout(30, 0);
  Json tokens = Json::object();
  tokens["state"] = state;
  tokens["access_token"] = "tok-e2e";
  tokens["refresh_token"] = "ref-e2e";
  auto answer = browser.Post("/cb", tokens.dump(), "application/json");
  ASSERT_TRUE(answer) << diagnostics();
  EXPECT_EQ(answer->status, 200);

  ASSERT_TRUE(wait_until([&] {
    auto stored = read_config(data_home);
    return stored && config_session(*stored) && config_session(*stored)->access_token == "tok-e2e";
  }, 60s)) << diagnostics();
  // The poll woken by the login asks with the new token, and its answer starts the worker.
  ASSERT_TRUE(wait_until([&] {
    for (const auto& request : server.requests_to("/api/v1/dashboard")) {
      if (request.authorization == "Bearer tok-e2e") return true;
    }
    return false;
  }, 60s)) << diagnostics();
  EXPECT_TRUE(wait_until([&] { return !server.requests_to("/api/v1/machines/" + kLoginMachine).empty(); }, 60s))
      << "no heartbeat; " << diagnostics();
  EXPECT_NE(text_of(log).find("로그인했다"), std::string::npos);
  EXPECT_EQ(text_of(log).find("tok-e2e"), std::string::npos);

  ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
  EXPECT_EQ(app.wait_exit(60s), std::optional<int>(0)) << diagnostics();
}

}  // namespace
}  // namespace vl
