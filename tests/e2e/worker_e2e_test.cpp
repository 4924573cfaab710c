// test-label: e2e
// The installed application, headless with a temporary home and a logged-in config.json
// pointing at a fake team server: it polls the server's projects, starts the agent worker on
// the first answer (heartbeat, command long poll, hook relay), and a hook record piped
// through the installed `vl` reaches the server as a live record.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/server/config.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "core/shared/paths.h"
#include "tests/support/e2e_process.h"
#include "tests/support/fake_team_server.h"
#include "tests/support/temp_dir.h"
#include "tests/vl/piped_child.h"

extern char** environ;

namespace vl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::FakeReply;
using test::FakeTeamServer;

// Known in advance, so that the machine's paths can be scripted before the worker starts.
const std::string kMachine = "mac_01JD5Z8K3M4N5P6Q7R8S9T0VWX";

using test::Child;
using test::child_environment;
using test::text_of;
using test::wait_until;

std::vector<test::RecordedRequest> requests_with(const FakeTeamServer& server, const std::string& method,
                                                 const std::string& path) {
  std::vector<test::RecordedRequest> found;
  for (auto& request : server.requests_to(path)) {
    if (request.method == method) found.push_back(std::move(request));
  }
  return found;
}

// Every request the server saw, one a line, for a failure message.
std::string request_list(const FakeTeamServer& server) {
  std::string lines;
  for (const auto& request : server.requests()) lines += request.method + " " + request.path + "\n";
  return lines.empty() ? "(no requests)\n" : lines;
}

TEST(WorkerEndToEnd, InstalledAppPollsBeatsAndRelaysAHookRecord) {
  test::TempDir root;
  ASSERT_TRUE(ensure_dir(root.at("home/.vorlane")));
  ASSERT_TRUE(ensure_dir(root.at("work/shop")));
  const std::string home = resolve_real_path(root.at("home"));
  const std::string data_home = join_path(home, ".vorlane");
  const std::string project = resolve_real_path(root.at("work/shop"));
  ASSERT_TRUE(write_file_atomic(join_path(project, ".vorlane.json"),
                                R"({"workspace":"w1","projects":[{"id":"P-1","paths":["."]}]})"));

  FakeTeamServer server;
  server.on("GET", "/api/v1/dashboard",
            FakeReply::json(R"({"workspace":{"id":"w1","name":"Team"},"projects":[{"id":"P-1","name":"Shop"}]})"));
  Json repo_path = Json::object();
  repo_path["path"] = project;
  server.on("GET", "/api/v1/projects/P-1/repo-path", FakeReply::json(stringify(repo_path)));
  server.on("PUT", "/api/v1/machines/" + kMachine, FakeReply::json("{}"));
  server.serve_commands(kMachine);
  server.on("POST", "/api/v1/live", FakeReply::empty(204));

  // Logged in, with an access token that is no JWT and no expiry: nothing to refresh.
  Json config = Json::object();
  config["webUrl"] = server.base_url();
  config["machineId"] = kMachine;
  set_config_session(config, LoginSession{"tok", "ref", std::nullopt});
  ASSERT_TRUE(write_config(config, data_home));
  ASSERT_FALSE(is_serverless_mode(data_home));

  // Install the built programs into a prefix of their own and run those copies.
  const std::string prefix = root.at("prefix");
  const std::string install_log = root.at("install.txt");
  {
    Child install({"cmake", "--install", VL_BINARY_DIR, "--prefix", prefix}, child_environment({}), install_log);
    ASSERT_GT(install.pid(), 0) << "cannot start cmake";
    auto status = install.wait_exit(120s);
    ASSERT_EQ(status, std::optional<int>(0)) << "cmake --install failed (build vorlane and vl first):\n"
                                             << text_of(install_log);
  }
  const std::string binary = prefix + "/bin/vorlane";
  const std::string vl_binary = prefix + "/bin/vl";
  ASSERT_TRUE(path_exists(binary)) << text_of(install_log);
  ASSERT_TRUE(path_exists(vl_binary)) << text_of(install_log);

  test::TempDir runtime;
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
  const std::string log = join_path(data_home, "app.log");
  const std::string output = root.at("app-output.txt");
  Child app({binary},
            child_environment({"HOME=" + home, "VORLANE_HOME=" + data_home, "XDG_RUNTIME_DIR=" + runtime.path(),
                               "QT_QPA_PLATFORM=offscreen"}),
            output);
  ASSERT_GT(app.pid(), 0);
  auto diagnostics = [&] {
    return "requests:\n" + request_list(server) + "app.log:\n" + text_of(log) + "\noutput:\n" + text_of(output);
  };

  // The project poll, with the login's token.
  ASSERT_TRUE(wait_until([&] { return !requests_with(server, "GET", "/api/v1/dashboard").empty(); }, 60s))
      << "no project poll; " << diagnostics();
  EXPECT_EQ(requests_with(server, "GET", "/api/v1/dashboard")[0].authorization, "Bearer tok");

  // The worker, started by that first answer, announces this machine.
  ASSERT_TRUE(wait_until([&] { return !requests_with(server, "PUT", "/api/v1/machines/" + kMachine).empty(); }, 60s))
      << "no heartbeat; " << diagnostics();
  Json beat = requests_with(server, "PUT", "/api/v1/machines/" + kMachine)[0].json();
  EXPECT_EQ(beat["platform"], "linux") << stringify(beat);

  // Once a heartbeat went through, the worker waits on the machine's command queue.
  EXPECT_TRUE(wait_until(
      [&] { return !requests_with(server, "GET", "/api/v1/machines/" + kMachine + "/commands").empty(); }, 60s))
      << "no command long poll; " << diagnostics();

  // A Claude Code prompt hook, run by the agent in the linked project folder.
  const char* path = std::getenv("PATH");
  const std::vector<std::string> vl_env = {"HOME=" + home, "VORLANE_HOME=" + data_home,
                                           "PATH=" + std::string(path ? path : "/usr/bin:/bin"), "LANG=C.UTF-8"};
  const std::string payload = R"({"session_id":"s-1","cwd":")" + project +
                              R"(","hook_event_name":"UserPromptSubmit","prompt":"Fix the cart total"})";
  auto run = test::run_piped({vl_binary, "live", "running"}, vl_env, payload, project);
  ASSERT_TRUE(run.started);
  ASSERT_EQ(run.exit_code, 0) << run.err;

  ASSERT_TRUE(wait_until([&] { return !requests_with(server, "POST", "/api/v1/live").empty(); }, 60s))
      << "no live record; " << diagnostics();
  auto live = requests_with(server, "POST", "/api/v1/live");
  Json body = live[0].json();
  EXPECT_EQ(body["payload"]["session_id"], "s-1") << stringify(body);
  EXPECT_EQ(body["payload"]["project_id"], "P-1");
  EXPECT_EQ(body["payload"]["status"], "running");
  EXPECT_EQ(live[0].authorization, "Bearer tok");

  // The command long poll may be held open while the application is asked to end.
  ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
  EXPECT_EQ(app.wait_exit(60s), std::optional<int>(0)) << diagnostics();
}

}  // namespace
}  // namespace vl
