// test-label: server
// The relay as the agent worker runs it, fed by the built `vl` program as an agent's hook
// runs it: a logged-in config.json and a project folder linked to a team project, both
// pointing at a fake team server in this process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "core/local/store.h"
#include "core/server/config.h"
#include "core/server/processor.h"
#include "core/shared/fs.h"
#include "core/shared/paths.h"
#include "tests/support/fake_team_server.h"
#include "tests/support/e2e_process.h"
#include "tests/support/temp_dir.h"
#include "tests/vl/piped_child.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;
using test::FakeTeamServer;

const std::string kVl = VL_BINARY_DIR "/vl/vl";

TEST(RelayIntegrationTest, AHookRecordReachesTheServerAtOnce) {
  ASSERT_TRUE(path_exists(kVl)) << "build the vl target first";
  FakeTeamServer server;
  server.on("POST", "/api/v1/live", FakeReply::empty(204));

  test::TempDir root;
  const std::string home = resolve_real_path(root.at("home"));
  const std::string data_home = join_path(home, ".vorlane");
  const std::string project = resolve_real_path(root.at("work/shop"));
  ASSERT_TRUE(ensure_dir(data_home));
  ASSERT_TRUE(ensure_dir(project));
  Json config = Json::object();
  config["webUrl"] = server.base_url();
  set_config_session(config, LoginSession{"tok", "ref", std::nullopt});
  ASSERT_TRUE(write_config(config, data_home));
  ASSERT_TRUE(write_file_atomic(join_path(project, ".vorlane.json"),
                                R"({"workspace":"w1","projects":[{"id":"P-1","paths":["."]}]})"));

  RelayConfig relay;
  relay.folder = join_path(data_home, "jobs");
  ProcessorContext context{data_home, "host-1", nullptr};
  relay.processor = [context](const std::string& path, std::stop_token stop) {
    return process_job_file(context, path, stop);
  };
  relay.owner_alive = [](std::int32_t) { return true; };
  relay.sweep_interval = std::chrono::hours(1);  // only the folder watch can find the record in time
  RelayHandle handle = start_relay(std::move(relay));

  const char* path = std::getenv("PATH");
  const std::vector<std::string> env = {"HOME=" + home, "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
                                        "LANG=C.UTF-8"};
  const std::string payload = R"({"session_id":"s-1","cwd":")" + project +
                              R"(","hook_event_name":"UserPromptSubmit","prompt":"Fix the cart total\nplease"})";
  auto run = test::run_piped({kVl, "live", "running"}, env, payload, project);
  ASSERT_TRUE(run.started);
  ASSERT_EQ(run.exit_code, 0) << run.err;

  ASSERT_TRUE(server.wait_for_requests(1)) << "no request reached the server";
  auto live = server.requests_to("/api/v1/live");
  ASSERT_EQ(live.size(), 1u);
  Json body = live[0].json();
  EXPECT_EQ(body["end"], false);
  EXPECT_EQ(body["payload"]["session_id"], "s-1");
  EXPECT_EQ(body["payload"]["project_id"], "P-1");
  EXPECT_EQ(body["payload"]["status"], "running");
  EXPECT_EQ(body["payload"]["current_task"], "Fix the cart total");
  EXPECT_EQ(live[0].authorization, "Bearer tok");

  // The file is gone once sent, and the queue folder is private.
  EXPECT_TRUE(test::wait_until([&] { return list_file_names(join_path(data_home, "jobs")).empty(); }, 30s, 5ms));
  EXPECT_EQ(file_status(join_path(data_home, "jobs"))->mode, 0700u);

  const auto before = std::chrono::steady_clock::now();
  handle.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);  // not the hour of the sweep
}

}  // namespace
}  // namespace vl
