// test-label: hooks
// test-links: vl-cli
// Codex's and Gemini CLI's questions and stops through `vl live`, from what the real CLIs
// wrote (tests/vl/fixtures): a command allowed at the question runs from the moment its
// process starts; a Gemini CLI turn stopped with Esc, during a command or during the reply,
// ends waiting with one history line marked interrupted.
#include <gtest/gtest.h>

#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/shared/paths.h"
#include "tests/support/store_fixture.h"
#include "tests/vl/vl_test_env.h"
#include "vl/approval_watch.h"
#include "vl/gemini_chat.h"
#include "vl/live.h"

namespace vl {
namespace {

using test::VlWorld;

constexpr const char* kGeminiFixtures = "/tests/vl/fixtures/gemini-cli-0.72.0/";

std::string gemini_fixture(std::string_view name) {
  auto text = try_read_file(std::string(VL_SOURCE_DIR) + kGeminiFixtures + std::string(name));
  EXPECT_TRUE(text) << name;
  return text.value_or("{}");
}

class QuestionsAndStops : public ::testing::Test {
 protected:
  void SetUp() override {
    app = world.project("app");
    ASSERT_TRUE(ensure_dir(app));
    test::put_repo(world.data_home(), app, "2024-01-01T00:00:00.000Z", "2024-01-01T00:00:00.000Z", true);
    chat = join_path(world.root.path(), "chat.jsonl");
    chat_lines = split_lines(gemini_fixture("chat-stopped.jsonl"));
  }

  static std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t nl = text.find('\n', start);
      out.push_back(text.substr(start, nl - start));
      start = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
  }

  // The chat file as Gemini CLI had written its first `count` lines.
  void show_chat(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count && i < chat_lines.size(); ++i) text += chat_lines[i] + "\n";
    ASSERT_TRUE(write_file_atomic(chat, text));
  }

  Json payload(std::string_view name, const std::optional<std::string>& prompt = std::nullopt) {
    Json p = *parse_json(gemini_fixture(std::string(name) + ".json"));
    p["session_id"] = "g-1";
    p["cwd"] = app;
    p["transcript_path"] = chat;
    if (prompt) p["prompt"] = *prompt;
    return p;
  }

  void live(std::vector<std::string> args, const Json& p) {
    world.now_ms += 1000;
    args.push_back("--source");
    args.push_back("gemini");
    EXPECT_EQ(world.live(std::move(args), p).err, "");
  }

  std::vector<TimelineEntry> history() const {
    return load_timeline(timeline_file_path(world.data_home(), app), std::nullopt);
  }

  VlWorld world;
  std::string app;
  std::string chat;
  std::vector<std::string> chat_lines;
};

// Esc while the allowed command runs: Gemini CLI writes its stop, then runs AfterTool only.
TEST_F(QuestionsAndStops, GeminiStoppedDuringACommand) {
  show_chat(9);  // the prompt written
  live({"running"}, payload("BeforeAgent", "please run the check"));
  live({"tool"}, payload("BeforeTool"));
  live({"ask"}, payload("Notification"));
  EXPECT_EQ(world.session("g-1")->status, "waiting");
  // An AfterTool of a command that ran to its end is a tick.
  live({"tick"}, payload("AfterTool"));
  EXPECT_EQ(world.session("g-1")->status, "running");

  show_chat(16);  // the stop, and the cancelled call
  live({"tick"}, payload("AfterTool-stopped"));
  auto s = world.session("g-1");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->status, "waiting");
  EXPECT_EQ(s->task, "please run the check");
  auto lines = history();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].prompt, "please run the check");
  EXPECT_TRUE(lines[0].interrupted);
  EXPECT_EQ(lines[0].result, std::nullopt);
}

// Esc while the reply streams: no hook runs; the prompt's watch reads the stop.
TEST_F(QuestionsAndStops, GeminiStoppedDuringTheReply) {
  show_chat(22);  // the second prompt written
  std::optional<cli::CancelWatch> watch;
  world.follow_cancel = [&](const cli::CancelWatch& w) { watch = w; };
  live({"running"}, payload("BeforeAgent", "a slow answer please"));
  world.follow_cancel = nullptr;
  ASSERT_TRUE(watch);
  EXPECT_EQ(cli::look_for_cancel(*watch), cli::CancelLook::Again);
  EXPECT_EQ(world.session("g-1")->status, "running");

  show_chat(chat_lines.size());  // the stop
  ASSERT_EQ(cli::look_for_cancel(*watch), cli::CancelLook::Stopped);
  cli::LiveEnv env;
  env.data_home = world.data_home();
  env.now_ms = world.now_ms + 500;
  cli::end_stopped_gemini_turn(*watch, env);
  auto s = world.session("g-1");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->status, "waiting");
  EXPECT_EQ(s->task, "a slow answer please");
  EXPECT_EQ(s->pid, 100u);  // the agent the hooks found stays the session's
  auto lines = history();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].prompt, "a slow answer please");
  EXPECT_TRUE(lines[0].interrupted);
  // The turn is over: the watch ends, and a late look writes nothing more.
  EXPECT_EQ(cli::look_for_cancel(*watch), cli::CancelLook::Over);

  // A turn that ends by its own stop hook ends the watch too.
  live({"running"}, payload("BeforeAgent", "once more"));
  cli::CancelWatch next = *watch;
  next.turn_start = *json_opt_text(world.session("g-1")->unknown, "turnStartedAt");
  live({"waiting"}, payload("AfterAgent"));
  EXPECT_EQ(cli::look_for_cancel(next), cli::CancelLook::Over);
  lines = history();
  ASSERT_EQ(lines.size(), 2u);
  for (const TimelineEntry& line : lines) EXPECT_EQ(line.interrupted, line.prompt != "once more") << *line.prompt;
}

// A fake process file system: each process a folder with its stat and cmdline.
void add_process(const std::string& root, int pid, int ppid, const std::vector<std::string>& args) {
  const std::string folder = join_path(root, std::to_string(pid));
  ASSERT_TRUE(ensure_dir(folder));
  ASSERT_TRUE(write_file_atomic(join_path(folder, "stat"), fmt::format("{} (x) S {} {} {} 0 -1\n", pid, ppid, pid, pid)));
  std::string cmdline;
  for (const std::string& arg : args) cmdline += arg + '\0';
  ASSERT_TRUE(write_file_atomic(join_path(folder, "cmdline"), cmdline));
}

// Codex and Gemini CLI write nothing when the user allows a command: its process, started
// by the agent behind the question's hook, shows it runs.
TEST_F(QuestionsAndStops, AnAllowedCommandRunsFromItsProcess) {
  const std::string proc = world.root.at("proc");
  struct Case {
    const char* name;
    const char* source;
    Json question;
    std::vector<std::string> command_line;  // as the agent starts it
  };
  Json codex = {{"session_id", "q"},
                {"cwd", ""},
                {"hook_event_name", "PermissionRequest"},
                {"tool_name", "Bash"},
                {"tool_input", {{"command", "sleep 16"}, {"description", "Wait a while"}}}};
  const Case cases[] = {
      {"codex", "codex", codex, {"/bin/bash", "-lc", "sleep 16"}},
      {"gemini", "gemini", *parse_json(gemini_fixture("Notification.json")),
       {"/usr/bin/bash", "-c",
        "shopt -u promptvars nullglob extglob nocaseglob dotglob; ( sleep 6; touch made-by-gemini.txt; echo "
        "hello-from-tool ) __code=$? exit $__code"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(proc);
    add_process(proc, 100, 50, {"agent"});
    // The same command left running by an earlier turn is no answer.
    add_process(proc, 120, 100, c.command_line);
    Json ask = c.question;
    ask["session_id"] = std::string("q-") + c.name;
    ask["cwd"] = app;
    live({"running"}, Json{{"session_id", ask["session_id"]}, {"cwd", app}, {"prompt", "run it"}});
    std::optional<cli::ApprovalWatch> watch;
    world.follow_approval = [&](const cli::ApprovalWatch& w) { watch = w; };
    world.now_ms += 1000;
    ASSERT_EQ(world.live({"ask", "--source", c.source}, ask).err, "");
    world.follow_approval = nullptr;
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->agent_pid, 100u);
    watch->proc_root = proc;
    const auto status = [&] { return world.session(ask["session_id"].get<std::string>())->status; };
    EXPECT_EQ(status(), "waiting");
    EXPECT_EQ(cli::look_for_approval(*watch, world.now_ms + 100), cli::ApprovalLook::Again);
    add_process(proc, 130, 100, {"/usr/bin/unrelated"});
    EXPECT_EQ(cli::look_for_approval(*watch, world.now_ms + 200), cli::ApprovalLook::Again);
    EXPECT_EQ(status(), "waiting");
    add_process(proc, 140, 100, c.command_line);  // allowed: the agent starts it
    EXPECT_EQ(cli::look_for_approval(*watch, world.now_ms + 300), cli::ApprovalLook::Running);
    auto s = world.session(ask["session_id"].get<std::string>());
    EXPECT_EQ(s->status, "running");
    EXPECT_EQ(s->activity, "command");
  }
}

}  // namespace
}  // namespace vl
