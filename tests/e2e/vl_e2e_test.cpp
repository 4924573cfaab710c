// test-label: e2e
// The built `vl` program as an agent's hook runs it: a real Claude Code UserPromptSubmit
// payload on standard input, a temporary home, and the session read back through the scan
// that the board uses; its records whole however it ends, and no temporary file left.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "core/local/repo.h"
#include "core/local/scan.h"
#include "core/local/session.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/paths.h"
#include "tests/support/temp_dir.h"
#include "tests/vl/piped_child.h"

namespace vl {
namespace {

const std::string kVlCli = VL_BINARY_DIR "/vl/vl";

// The ids of this process's children, as the kernel lists them per thread.
std::vector<pid_t> own_children() {
  std::vector<pid_t> out;
  for (const std::string& task : list_file_names("/proc/self/task")) {
    auto text = read_file(join_path(join_path("/proc/self/task", task), "children"));
    if (!text) continue;
    for (std::size_t from = 0, end; from < text->size(); from = end + 1) {
      end = text->find(' ', from);
      if (end == std::string::npos) end = text->size();
      if (end > from) out.push_back(static_cast<pid_t>(std::stol(text->substr(from, end - from))));
    }
  }
  return out;
}

// Reaps the children left: here only what vl left running on its own, since the test's own
// runs are reaped where they end. True once none is left; false when some still ran after a
// minute (they are killed then).
bool reap_left_processes() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const pid_t reaped = ::waitpid(-1, nullptr, WNOHANG);
    if (reaped < 0 && errno == ECHILD) return true;
    if (reaped > 0 || (reaped < 0 && errno == EINTR)) continue;
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const pid_t child : own_children()) ::kill(child, SIGKILL);
  while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
  }
  return false;
}

class VlEndToEndTest : public ::testing::Test {
 protected:
  // vl leaves processes behind that still work in the home: the one that deletes the old
  // files it replaced once it has answered, and the watch a permission question starts. As
  // their subreaper, this process becomes their parent when the hook ends, so that the
  // home is removed only once they are done.
  void SetUp() override {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ASSERT_TRUE(path_exists(kVlCli)) << "build the vl target first";
    home = resolve_real_path(root.at("home"));
    project = resolve_real_path(root.at("work/shop"));
    ASSERT_TRUE(ensure_dir(home));
    ASSERT_TRUE(ensure_dir(project));
    const char* path = std::getenv("PATH");
    env = {"HOME=" + home, "PATH=" + std::string(path ? path : "/usr/bin:/bin"), "LANG=C.UTF-8"};
  }
  void TearDown() override {
    EXPECT_TRUE(reap_left_processes()) << "a process vl left was still at work after a minute";
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  test::PipedRun vl(std::vector<std::string> args, std::string_view input) {
    args.insert(args.begin(), kVlCli);
    return test::run_piped(args, env, input, project);
  }

  // A prompt hook's payload for the session `id` in the project.
  std::string prompt_payload(std::string_view id, std::string_view prompt) const {
    return R"({"session_id":")" + std::string(id) + R"(","cwd":")" + project +
           R"(","hook_event_name":"UserPromptSubmit","prompt":")" + std::string(prompt) + R"("})";
  }
  std::string data_home() const { return join_path(home, ".vorlane"); }
  // The names in the record folders that are not records.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const std::string& folder : {local_sessions_dir(data_home()), local_repos_dir(data_home())})
      for (const std::string& name : list_file_names(folder))
        if (!name.ends_with(".json") && !name.ends_with(".lock")) out.push_back(name);
    return out;
  }
  // Whether every record in the record folders reads whole.
  ::testing::AssertionResult records_whole() const {
    for (const std::string& name : list_file_names(local_sessions_dir(data_home())))
      if (name.ends_with(".json") && !read_session_file(join_path(local_sessions_dir(data_home()), name)))
        return ::testing::AssertionFailure() << "session " << name;
    for (const std::string& name : list_file_names(local_repos_dir(data_home())))
      if (name.ends_with(".json") && !load_repo(join_path(local_repos_dir(data_home()), name)))
        return ::testing::AssertionFailure() << "project " << name;
    return ::testing::AssertionSuccess();
  }

  test::TempDir root;
  std::string home, project;
  std::vector<std::string> env;
};

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Each hook replaces the session's record and touches its project; the old files they
// replace are deleted once vl has answered, and nothing else stays behind.
TEST_F(VlEndToEndTest, RepeatedHooksLeaveOnlyTheirRecords) {
  for (const char* prompt : {"first", "second", "third"}) {
    auto run = vl({"live", "running"}, prompt_payload("s-repeat", prompt));
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  EXPECT_TRUE(wait_until([&] { return leftovers().empty(); })) << ::testing::PrintToString(leftovers());
  EXPECT_TRUE(records_whole());
  auto session = read_session_file(join_path(local_sessions_dir(data_home()), "s-repeat.json"));
  ASSERT_TRUE(session);
  EXPECT_EQ(session->task, "third");
}

// A hook killed at any moment of its run leaves every record whole, and the session's and
// the project's records stay (old or new, never gone). What the killed runs leave behind is
// theirs alone: the next hook's own old files are deleted as usual.
TEST_F(VlEndToEndTest, AHookKilledAnywhereLeavesEveryRecordWhole) {
  ASSERT_EQ(vl({"live", "running"}, prompt_payload("s-kill", "start")).exit_code, 0);
  const std::string session_path = join_path(local_sessions_dir(data_home()), "s-kill.json");
  const std::string project_path = repo_file_path(data_home(), project);
  ASSERT_TRUE(read_session_file(session_path));
  ASSERT_TRUE(load_repo(project_path));
  std::vector<std::int32_t> killed;
  const std::string input = root.write("payload.json", prompt_payload("s-kill", "killed"));
  std::vector<std::string> args = {kVlCli, "live", "running"};
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, project.c_str());
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The moments spread over a run of some milliseconds; the first rounds kill it early.
    std::this_thread::sleep_for(std::chrono::microseconds(250 * round));
    ::kill(pid, SIGKILL);
    killed.push_back(static_cast<std::int32_t>(pid));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(read_session_file(session_path));
    ASSERT_TRUE(load_repo(project_path));
    ASSERT_TRUE(records_whole());
  }
  // And the next hook records as usual.
  ASSERT_EQ(vl({"live", "running"}, prompt_payload("s-kill", "after")).exit_code, 0);
  EXPECT_EQ(read_session_file(session_path)->task, "after");
  const auto only_killed_runs_left_files = [&] {
    for (const std::string& name : leftovers()) {
      const auto writer = temp_sibling_writer(name);
      if (!writer || std::find(killed.begin(), killed.end(), *writer) == killed.end()) return false;
    }
    return true;
  };
  EXPECT_TRUE(wait_until(only_killed_runs_left_files)) << ::testing::PrintToString(leftovers());
  EXPECT_TRUE(records_whole());
}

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
