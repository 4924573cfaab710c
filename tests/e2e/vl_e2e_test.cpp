// test-label: e2e
// The built `vl` program as an agent's hook runs it: a real Claude Code UserPromptSubmit
// payload on standard input, a temporary home, and the session read back through the scan
// that the board uses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "core/local/scan.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/paths.h"
#include "tests/support/temp_dir.h"
#include "tests/vl/piped_child.h"

namespace vl {
namespace {

const std::string kVlCli = VL_BINARY_DIR "/vl/vl";

class VlEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(path_exists(kVlCli)) << "build the vl target first";
    home = resolve_real_path(root.at("home"));
    project = resolve_real_path(root.at("work/shop"));
    ASSERT_TRUE(ensure_dir(home));
    ASSERT_TRUE(ensure_dir(project));
    const char* path = std::getenv("PATH");
    env = {"HOME=" + home, "PATH=" + std::string(path ? path : "/usr/bin:/bin"), "LANG=C.UTF-8"};
  }
  test::PipedRun vl(std::vector<std::string> args, std::string_view input) {
    args.insert(args.begin(), kVlCli);
    return test::run_piped(args, env, input, project);
  }

  test::TempDir root;
  std::string home, project;
  std::vector<std::string> env;
};

TEST_F(VlEndToEndTest, APromptHookMakesTheSessionRunning) {
  const std::string payload = R"({"session_id":"5f0c2a8e-3b1d-4c6e-9a7f-2d8b1e4c6a90",)"
                              R"("transcript_path":")" + home + R"(/.claude/projects/-work-shop/5f0c2a8e-3b1d-4c6e-9a7f-2d8b1e4c6a90.jsonl",)"
                              R"("cwd":")" + project + R"(","permission_mode":"default",)"
                              R"("hook_event_name":"UserPromptSubmit",)"
                              R"("prompt":"<ide_opened_file>The user opened the file src/cart.ts in the IDE.</ide_opened_file>\nFix the rounding of the cart total\nand add a test"})";
  const std::int64_t before = static_cast<std::int64_t>(now_ms());
  auto run = vl({"live", "running"}, payload);
  ASSERT_TRUE(run.started);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");

  const std::string data_home = join_path(home, ".vorlane");
  LocalScan scan = scan_local_projects(data_home, static_cast<std::int64_t>(now_ms()),
                                       [](std::uint32_t) { return true; }, home);
  ASSERT_EQ(scan.sessions.size(), 1u);
  const LocalSession& s = scan.sessions[0];
  EXPECT_EQ(s.id, "5f0c2a8e-3b1d-4c6e-9a7f-2d8b1e4c6a90");
  EXPECT_EQ(s.status, "running");
  EXPECT_EQ(s.task, "Fix the rounding of the cart total");
  EXPECT_EQ(s.tool, "claude_vscode");
  EXPECT_EQ(s.cwd, project);
  EXPECT_EQ(s.root, project);
  // The recorded process is this test (vl's parent), the program that ran the hook.
  EXPECT_EQ(s.pid, static_cast<std::uint32_t>(::getpid()));
  auto seen = parse_js_date(s.last_seen_at);
  ASSERT_TRUE(seen);
  EXPECT_GE(*seen, before);

  // The session's end removes it again, with the same exit and silence.
  auto end = vl({"live", "end", "--ingest"}, R"({"session_id":"5f0c2a8e-3b1d-4c6e-9a7f-2d8b1e4c6a90","cwd":")" +
                                                 project + R"(","hook_event_name":"SessionEnd","reason":"exit"})");
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(end.out + end.err, "");
  EXPECT_TRUE(scan_local_projects(data_home, static_cast<std::int64_t>(now_ms()), [](std::uint32_t) { return true; }, home)
                  .sessions.empty());
}

TEST_F(VlEndToEndTest, BadInputAndCommandLines) {
  auto malformed = vl({"live", "tick"}, "{\"session_id\": ");
  EXPECT_EQ(malformed.exit_code, 0);
  EXPECT_EQ(malformed.out, "");
  EXPECT_EQ(malformed.err, "vl live: the hook input is not a JSON object\n");

  auto none = vl({"live", "waiting"}, "");
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_EQ(none.out, "");

  // A payload far above the parse limit, most of it the tool's answer, is still recorded.
  std::string big = R"({"session_id":"big-1","cwd":")" + project +
                    R"(","tool_name":"Edit","tool_input":{"file_path":"a.txt"},"tool_response":{"text":")" +
                    std::string(20u << 20, 'z') + R"("}})";
  auto large = vl({"live", "tick"}, big);
  EXPECT_EQ(large.exit_code, 0);
  EXPECT_EQ(large.out + large.err, "");
  auto session = read_json_object_file(join_path(home, ".vorlane/local/sessions/big-1.json"));
  ASSERT_TRUE(session);
  EXPECT_EQ((*session)["activity"], "edit");

  auto version = vl({"--version"}, "");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "vl " VORLANE_VERSION "\n");
  auto unknown = vl({"nope"}, "");
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("usage: vl live"), std::string::npos);
}

// The watch that a permission question leaves behind runs on its own: the hook returns at
// once with its streams closed, and the session runs as soon as Claude Code's transcript
// tells that the allowed tool started.
TEST_F(VlEndToEndTest, AnAllowedToolRunsWhileTheQuestionsHookIsLongGone) {
  const std::string id = "49e6c536-cb28-41bb-9a3e-d5af2d4e116e";
  const std::string transcript = join_path(home, "t.jsonl");
  ASSERT_TRUE(write_file_atomic(transcript, R"({"type":"user","message":{"role":"user","content":"go"}})" "\n"));
  const std::string ask = R"({"session_id":")" + id + R"(","transcript_path":")" + transcript + R"(","cwd":")" +
                          project + R"(","hook_event_name":"PermissionRequest","tool_name":"Bash",)"
                          R"("tool_input":{"command":"make check"}})";
  auto run = vl({"live", "ask"}, ask);
  ASSERT_TRUE(run.started);
  EXPECT_FALSE(run.timed_out) << "the watch holds none of the hook's streams";
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out + run.err, "");
  const std::string data_home = join_path(home, ".vorlane");
  ASSERT_TRUE(load_session(data_home, id));
  EXPECT_EQ(load_session(data_home, id)->status, "waiting");

  {
    std::ofstream out(transcript, std::ios::app);
    out << R"({"type":"call-started","sessionId":")" << id << R"(","toolUseId":"toolu_1","name":"Bash","input":{"command":"make check"}})" << "\n";
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::optional<LocalSession> session;
  while (std::chrono::steady_clock::now() < deadline) {
    session = load_session(data_home, id);
    if (session && session->status == "running") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(session);
  EXPECT_EQ(session->status, "running");
  EXPECT_EQ(session->activity, "command");
}

}  // namespace
}  // namespace vl
