// test-label: store
#include "core/local/codex_watch.h"

#include <sys/inotify.h>
#include <cerrno>
#include <unistd.h>

#include <array>
#include <fstream>
#include <functional>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/local/codex_watch_runner.h"
#include "core/local/repo.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/codex_tree.h"
#include "tests/support/e2e_process.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

using test::CodexSessionMeta;
using test::CodexTree;
using test::CodexWatchHarness;

constexpr std::int64_t kSecond = 1'000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;

std::string meta(std::string_view id, std::string_view cwd, std::int64_t ts, std::string_view originator = "codex_cli_rs",
                 Json extra = Json::object()) {
  return test::session_meta_line(
      CodexSessionMeta{.id = std::string(id), .cwd = std::string(cwd), .originator = std::string(originator),
                       .ts_ms = ts, .extra = std::move(extra)});
}

// A turn's start as Codex writes it: the task start, then its prompt.
std::string turn_start(std::int64_t ts) {
  return test::event_line(ts, "task_started") + "\n" + test::user_message_line(ts, "Go");
}

class CodexWatch : public ::testing::Test {
 protected:
  CodexWatchHarness h;
  std::string src() const { return h.project + "/src"; }
};

// A session moves through running, waiting and end as lines arrive between passes, and each
// finished turn leaves exactly one history line.
TEST_F(CodexWatch, SessionLifecycleAndHistory) {
  h.register_project();
  const std::int64_t t0 = h.now - kMinute;
  const std::string path = h.write_today(
      "s1", {meta("s1", src(), t0), test::turn_context_line(t0, src()), test::event_line(t0 + 1000, "task_started"),
             test::user_message_line(t0 + 2000, "Fix the login bug")});
  h.pass();
  auto s = h.session("s1");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->tool, "codex");
  EXPECT_EQ(s->status, "running");
  EXPECT_EQ(s->task, "Fix the login bug");
  EXPECT_EQ(s->activity, "thinking");
  EXPECT_EQ(s->origin, "cli");
  EXPECT_EQ(s->root, h.project);
  EXPECT_EQ(s->transcript, path);
  EXPECT_EQ(s->last_seen_at, format_iso_ms(t0 + 2000));  // the lines' time, not the pass's

  h.now += 1500;
  h.append_now(path, {test::function_call_line(h.now - 500, "shell",
                                               Json{{"command", Json::array({"bash", "-lc", "npm test"})}}),
                      test::function_call_output_line(h.now - 400, "ok")});
  h.pass();
  s = h.session("s1");
  EXPECT_EQ(s->status, "running");
  EXPECT_EQ(s->activity, "test");

  h.now += 1500;
  const std::int64_t done = h.now - 100;
  h.append_now(path, {test::custom_tool_call_line(h.now - 300, "apply_patch",
                                                  test::patch_input({"src/login.ts", "/etc/hosts"})),
                      test::assistant_message_line(h.now - 200, "**Fixed** the login bug."),
                      test::event_line(done, "task_complete")});
  h.pass();
  s = h.session("s1");
  EXPECT_EQ(s->status, "waiting");
  EXPECT_EQ(s->activity, std::nullopt);
  ASSERT_EQ(h.state.pending_turns.size(), 1u);
  EXPECT_EQ(h.state.pending_turns[0].due_ms, h.now + 1500);
  EXPECT_TRUE(h.history().empty());  // not yet due

  h.now += 1500;
  h.pass();
  auto lines = h.history();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at, format_iso_ms(t0 + 2000));
  EXPECT_EQ(lines[0].done_at, format_iso_ms(done));
  EXPECT_EQ(lines[0].session_id, "s1");
  EXPECT_EQ(lines[0].tool, "codex");
  EXPECT_EQ(lines[0].prompt, "Fix the login bug");
  EXPECT_EQ(lines[0].result, "Fixed the login bug.");
  EXPECT_EQ(lines[0].files, std::vector<std::string>{"src/login.ts"});  // /etc/hosts lies outside
  EXPECT_EQ(lines[0].file_count, 1u);
  s = h.session("s1");
  EXPECT_EQ(s->offset, file_status(path)->size);
  EXPECT_EQ(s->last_turn_at, format_iso_ms(t0 + 2000));
  EXPECT_TRUE(h.state.pending_turns.empty());

  // A whole second turn in one read: the later status wins.
  h.now += 10 * kSecond;
  const std::int64_t t1 = h.now - 2000;
  h.append_now(path, {test::event_line(t1, "task_started"), test::user_message_line(t1 + 100, "Add a test"),
                      test::function_call_line(t1 + 200, "shell", Json{{"command", "rg login"}}),
                      test::assistant_message_line(t1 + 300, "Added one."), test::event_line(t1 + 400, "task_complete")});
  h.pass();
  s = h.session("s1");
  EXPECT_EQ(s->status, "waiting");
  EXPECT_EQ(s->task, "Add a test");
  EXPECT_EQ(s->last_seen_at, format_iso_ms(t1 + 400));
  for (int i = 0; i < 3; ++i) {
    h.now += 1500;
    h.pass();
  }
  lines = h.history();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].prompt, "Add a test");
  EXPECT_EQ(lines[1].result, "Added one.");
  EXPECT_TRUE(lines[1].files.empty());

  // Waiting ends two hours after the last line, at the next sweep.
  h.now = t1 + 400 + 2 * kHour - kSecond;
  h.pass();
  EXPECT_TRUE(h.session("s1"));
  h.now += 61 * kSecond;
  h.pass();
  EXPECT_FALSE(h.session("s1"));
  EXPECT_EQ(h.history().size(), 2u);
}

// The writes of `file_name` in `folder` (replacements by rename and in-place writes) while
// `run` runs, seen through inotify.
std::size_t writes_of(const std::string& folder, std::string_view file_name, const std::function<void()>& run) {
  EXPECT_TRUE(ensure_dir(folder));
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(fd, 0);
  if (fd < 0) return 0;
  EXPECT_GE(::inotify_add_watch(fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  run();
  std::size_t count = 0;
  alignas(inotify_event) std::array<char, 65'536> buffer;
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      if (event->len > 0 && std::string_view(event->name) == file_name) ++count;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(fd);
  return count;
}

// Whatever one read finds, the session file is written once, so that a reader never sees
// a state between its events (a new session "open" without its task, say).
TEST_F(CodexWatch, OneReadIsOneWriteOfTheSession) {
  h.register_project();
  const std::string sessions = h.data_home + "/local/sessions";
  const std::int64_t t0 = h.now - kMinute;
  std::string path;
  // A new session with a prompt and a tool call: start, new turn and tick together.
  EXPECT_EQ(writes_of(sessions, "w1.json",
                      [&] {
                        path = h.write_today(
                            "w1", {meta("w1", src(), t0), test::event_line(t0 + 1000, "task_started"),
                                   test::user_message_line(t0 + 2000, "Fix the login bug"),
                                   test::function_call_line(t0 + 3000, "shell", Json{{"command", "make"}})});
                        h.pass();
                      }),
            1u);
  auto s = h.session("w1");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->status, "running");
  EXPECT_EQ(s->task, "Fix the login bug");
  EXPECT_EQ(s->activity, "command");
  EXPECT_EQ(s->started_at, format_iso_ms(t0 + 3000));
  EXPECT_EQ(s->last_seen_at, format_iso_ms(t0 + 3000));

  // The turn ends, and the next one starts and runs a tool in one read.
  h.now += 1500;
  EXPECT_EQ(writes_of(sessions, "w1.json",
                      [&] {
                        h.append_now(path, {test::event_line(h.now - 400, "task_complete")});
                        h.pass();
                      }),
            1u);
  EXPECT_EQ(h.session("w1")->status, "waiting");
  h.now += 500;  // before the finished turn is due, which is a write of its own
  EXPECT_EQ(writes_of(sessions, "w1.json",
                      [&] {
                        h.append_now(path, {test::user_message_line(h.now - 300, "Add a test"),
                                            test::function_call_line(h.now - 200, "shell", Json{{"command", "rg x"}})});
                        h.pass();
                      }),
            1u);
  s = h.session("w1");
  EXPECT_EQ(s->status, "running");
  EXPECT_EQ(s->task, "Add a test");
  EXPECT_EQ(s->activity, "search");
}

// How one read's lines turn into status, task and activity.
TEST_F(CodexWatch, LinesOfOneRead) {
  const std::int64_t t = h.now - 10 * kSecond;
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* status;  // nullptr: no session recorded
    std::optional<std::string> task;
    std::optional<std::string> activity;
    std::size_t pending;
  };
  const std::vector<Case> cases = {
      {"start prompt tool complete",
       {test::event_line(t, "task_started"), test::user_message_line(t + 1, "Find the bug"),
        test::function_call_line(t + 2, "shell", Json{{"command", "rg foo"}}), test::event_line(t + 3, "task_complete")},
       "waiting", "Find the bug", std::nullopt, 1},
      {"tool after abort stays waiting",
       {test::event_line(t, "turn_aborted"), test::function_call_line(t + 1, "shell", Json{{"command", "ls"}})},
       "waiting", std::nullopt, std::nullopt, 1},
      {"tool call alone", {test::function_call_line(t, "shell", Json{{"command", "make"}})}, "running", std::nullopt,
       "command", 0},
      {"context only is nothing",
       {test::turn_context_line(t, "/x"), test::user_message_line(t, "<environment_context>x</environment_context>"),
        test::event_line(t, "token_count"), test::reasoning_line(t, 100), test::assistant_message_line(t, "Hi")},
       nullptr, std::nullopt, std::nullopt, 0},
      {"blank and broken lines are skipped",
       {"", "   ", "{not json", "[1,2]", test::function_call_line(t, "shell", Json{{"command", "make"}})}, "running",
       std::nullopt, "command", 0},
      // The prompt follows its task start a moment later: until then nothing is reported, so
      // that no reader sees a running session with no task (or the last turn's task).
      {"task start alone is nothing yet", {test::event_line(t, "task_started")}, nullptr, std::nullopt, std::nullopt,
       0},
      {"task start with context only is nothing yet",
       {test::event_line(t, "task_started"), test::turn_context_line(t, "/x"),
        test::user_message_line(t, "<environment_context>x</environment_context>")},
       nullptr, std::nullopt, std::nullopt, 0},
      {"a turn ends and the next starts",
       {test::event_line(t, "task_complete"), test::event_line(t + 1, "task_started")}, "waiting", std::nullopt,
       std::nullopt, 1},
      // The turn that ended still goes to the history.
      {"a tool after a new start runs",
       {test::event_line(t, "turn_aborted"), test::event_line(t + 1, "task_started"),
        test::function_call_line(t + 2, "shell", Json{{"command", "make"}})},
       "running", std::nullopt, "command", 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "r" + std::to_string(n++);
    std::vector<std::string> lines = {meta(id, src(), t)};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    h.write_today(id, lines);
    h.state.pending_turns.clear();
    h.pass();
    auto s = h.session(id);
    if (c.status == nullptr) {
      EXPECT_FALSE(s);
      continue;
    }
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status, c.status);
    EXPECT_EQ(s->task, c.task);
    if (c.activity) {
      EXPECT_EQ(s->activity, c.activity);
    }
    EXPECT_EQ(h.state.pending_turns.size(), c.pending);
    h.now += 1;
  }
}

TEST(CodexToolCategory, ByNameCommandAndRawInput) {
  struct Case {
    std::string line;
    const char* category;
  };
  const std::int64_t t = 1'700'000'000'000;
  const std::vector<Case> cases = {
      {test::function_call_line(t, "shell", Json{{"command", "npm test"}}), "test"},
      {test::function_call_line(t, "shell", Json{{"command", "rg foo"}}), "search"},
      {test::function_call_line(t, "shell", Json{{"command", "  sed -n 1,5p a.txt"}}), "search"},
      {test::function_call_line(t, "shell", Json{{"command", "lsof -i"}}), "command"},  // no word boundary
      {test::function_call_line(t, "shell", Json{{"command", "git status"}}), "command"},
      {test::custom_tool_call_line(t, "exec_command", R"({"cmd":"ls -la"})"), "search"},
      {test::custom_tool_call_line(t, "exec_command", R"({'cmd' : "cargo test -q"})"), "test"},
      {test::custom_tool_call_line(t, "apply_patch", test::patch_input({"a.rs"})), "edit"},
      {test::custom_tool_call_line(t, "exec", "x *** Begin Patch y"), "edit"},
      {test::function_call_line(t, "write_stdin", Json::object()), "command"},
      {test::function_call_line(t, "exec_command", Json{{"cmd", "ls"}}), "command"},  // no raw text to search
      {test::function_call_line(t, "read_file", Json{{"path", "a"}}), "search"},
      {test::function_call_line(t, "some_tool", Json::object()), "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto line = parse_json(c.line);
    ASSERT_TRUE(line);
    auto event = parse_codex_rollout_line(*line);
    ASSERT_TRUE(event && !event->tools.empty());
    EXPECT_EQ(codex_tool_category(event->tools.front()), c.category);
  }
}

// Lines are recognised from their types without a full parse; the verdict must be the one
// a full parse gives, also for escapes, repeated keys and broken text.
TEST(CodexRolloutLine, QuickLookAgreesWithAFullParse) {
  const std::vector<std::string> lines = {
      R"({"timestamp":"t","type":"response_item","payload":{"type":"reasoning","summary":[{"type":"message"}]}})",
      R"({"timestamp":"t","type":"response_item","payload":{"type":"message","role":"user","content":"hi"}})",
      R"({"type":"response_item","payload":{"summary":{"type":"message"},"type":"function_call_output"}})",
      R"({"type":"response_item","payload":{"type":"reasoning"},"payload":{"type":"message","content":"x"}})",
      R"({"type":"response_item","payload":{"type":"message","content":"x"},"payload":null})",
      R"({"type":"response_item","payload":{"type":"message","type":5,"content":"x"}})",
      R"({"type":"event_msg","type":"response_item","payload":{"type":"custom_tool_call","name":"x"}})",
      R"({"type":"response_item","type":"event_msg","payload":{"type":"custom_tool_call"}})",
      R"({"typ\u0065":"response_item","payload":{"type":"message","content":"x"}})",
      R"({"type":"response\u005fitem","payload":{"type":"message","content":"x"}})",
      R"({"type":"response_item","payload":{"type":"mess\u0061ge","content":"x"}})",
      R"({"type":"turn_c\u006fntext","payload":{"cwd":"/x"}})",
      R"({"note":"a \"type\":\"x\" \\","type":"response_item","payload":{"type":"function_call","name":"n"}})",
      R"({"note":"\\\"","type":"event_msg","payload":{"type":"task_complete"}})",
      R"({"type":"event_msg","payload":{"type":"token_count","info":{"a":[1,2,{"b":null}]}}})",
      R"({"type":"event_msg","payload":{"type":"task_started"}} x)",
      R"({"type":"event_msg","payload":{"type":"task_started"}})" "\r",
      R"(  {"type":"ai-title","aiTitle":"T"}  )",
      R"({"type":"custom-title","customTitle":"C"})",
      R"({"type":"turn_context","payload":{"cwd":"/x"}})",
      R"({"type":"event_msg","payload":{"type":"task_started")",
      R"({"type":"response_item","payload":{"type":"message","content":[1,2})",
      R"([{"type":"response_item"}])",
      "\xEF\xBB\xBF{\"type\":\"event_msg\",\"payload\":{\"type\":\"task_started\"}}",
      R"({"type":"event_msg","payload":{"type":"task_started","n":-1.5e3,"b":true,"z":null}})",
  };
  auto matters = [](const Json& line, RolloutLineUse use) {
    const std::string type = json_text(line, "type");
    const Json* payload = json_object(json_find(line, "payload"));
    const std::string kind = payload ? json_text(*payload, "type") : "";
    if (type == "response_item") return kind == "message" || kind == "function_call" || kind == "custom_tool_call";
    if (use == RolloutLineUse::Status)
      return type == "event_msg" && (kind == "task_started" || kind == "task_complete" || kind == "turn_aborted");
    return type == "custom-title" || type == "ai-title";
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    auto full = parse_json(line, DuplicateKeys::LastWins);
    for (const RolloutLineUse use : {RolloutLineUse::Status, RolloutLineUse::Turn}) {
      const bool needed = full && full->is_object() && matters(*full, use);
      auto quick = read_rollout_line(line, use);
      // Every line that matters comes back whole; others may come back when the quick look
      // cannot tell (escapes), but never a line the full parse refuses.
      if (needed) {
        EXPECT_TRUE(quick);
      }
      if (quick) {
        ASSERT_TRUE(full && full->is_object());
        EXPECT_EQ(*quick, *full);
      }
    }
  }
  // Plainly written lines that cannot matter are dropped without a parse.
  EXPECT_FALSE(read_rollout_line(lines[0], RolloutLineUse::Status));
  EXPECT_FALSE(read_rollout_line(R"({"type":"event_msg","payload":{"type":"token_count"}})", RolloutLineUse::Status));
  EXPECT_FALSE(read_rollout_line(R"({"type":"event_msg","payload":{"type":"token_count"}})", RolloutLineUse::Turn));
  EXPECT_TRUE(read_rollout_line(R"({"type":"event_msg","payload":{"type":"task_started"}})", RolloutLineUse::Turn));
  EXPECT_FALSE(read_rollout_line(R"({"type":"turn_context","payload":{"cwd":"/x"}})", RolloutLineUse::Turn));
}

// The session header decides origin, `codex exec` and whether the session is reported.
TEST_F(CodexWatch, Registration) {
  struct Case {
    const char* name;
    std::string cwd;
    std::string originator;
    Json extra;
    std::optional<std::string> origin;
    bool exec;
    std::optional<std::string> skip;
  };
  const std::string home = h.home;
  const std::vector<Case> cases = {
      {"desktop", "/w/a", "Some_Desktop", Json::object(), "chatgpt_app", false, std::nullopt},
      {"exec", "/w/a", "tool_exec", Json::object(), "cli", true, std::nullopt},
      {"vscode", "/w/a", "my_vscode", Json::object(), "vscode_ext", false, std::nullopt},
      {"cli", "/w/a", "CLI-x", Json::object(), "cli", false, std::nullopt},
      {"other", "/w/a", "other", Json::object(), std::nullopt, false, std::nullopt},
      {"object source", "/w/a", "x", Json{{"source", Json{{"subagent", "review"}}}}, std::nullopt, false, "internal"},
      {"array source", "/w/a", "x", Json{{"source", Json::array()}}, std::nullopt, false, "internal"},
      {"thread source", "/w/a", "x", Json{{"thread_source", "subagent"}}, std::nullopt, false, "internal"},
      {"user thread, text source", "/w/a", "x", Json{{"thread_source", "user"}, {"source", "cli"}}, std::nullopt,
       false, std::nullopt},
      {"scratch folder", home + "/Documents/Codex/t1", "x", Json::object(), std::nullopt, false, "scratch"},
      {"internal in scratch", home + "/Documents/Codex/t1", "x", Json{{"thread_source", "x"}}, std::nullopt, false,
       "internal"},
      {"no folder", "", "x", Json::object(), std::nullopt, false, "nocwd"},
      {"inside a workspace root", "/repo/sub", "x", Json{{"runtime_workspace_roots", Json::array({5, "/repo/"})}},
       std::nullopt, false, "scratch"},
      {"the workspace root itself", "/repo", "x", Json{{"runtime_workspace_roots", Json::array({"/repo/"})}},
       std::nullopt, false, std::nullopt},
  };
  const std::int64_t t = h.now - kMinute;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "g" + std::to_string(n++);
    const std::string path = h.write_today(id, {meta(id, c.cwd, t, c.originator, c.extra),
                                                turn_start(t)});
    h.pass();
    const auto it = h.state.files.find(path);
    ASSERT_NE(it, h.state.files.end());
    EXPECT_EQ(it->second.session_id, id);
    EXPECT_EQ(it->second.cwd, c.cwd);
    EXPECT_EQ(it->second.origin, c.origin);
    EXPECT_EQ(it->second.exec, c.exec);
    EXPECT_EQ(it->second.skip_reason, c.skip);
    const bool marked = path_exists(ignored_marker_path(id, h.data_home));
    EXPECT_EQ(marked, c.skip == "internal");
    // Skipped sessions never reach the store; the others do (unless a pass ends them).
    if (c.skip) {
      EXPECT_FALSE(h.session(id));
    }
    if (!c.skip && c.origin != "chatgpt_app") {
      EXPECT_TRUE(h.session(id));
    }
    h.now += 1;
  }
}

// Files that cannot report anything are not opened again until they change; the ignore
// marker of an internal session is kept in place meanwhile.
TEST_F(CodexWatch, UnusableFilesAreRememberedUntilTheyChange) {
  const std::int64_t t = h.now - kMinute;
  const std::string not_meta = h.write_today("a", {test::turn_context_line(t, src()), meta("a", src(), t)});
  const std::string empty_id = h.write_today("b", {meta("", src(), t)});
  const std::string internal =
      h.write_today("c", {meta("c", src(), t, "x", Json{{"source", Json{{"subagent", "x"}}}})});
  h.pass();
  EXPECT_FALSE(h.state.files.contains(not_meta));
  EXPECT_FALSE(h.state.files.contains(empty_id));
  ASSERT_TRUE(h.state.files.contains(internal));
  const std::string marker = ignored_marker_path("c", h.data_home);
  ASSERT_TRUE(path_exists(marker));

  const std::uint64_t opened = h.state.files_opened;
  ASSERT_TRUE(remove_file(marker));
  for (int i = 0; i < 3; ++i) {
    h.now += 1500;
    h.pass();
  }
  EXPECT_EQ(h.state.files_opened, opened);
  EXPECT_TRUE(path_exists(marker));
  EXPECT_EQ(file_status(marker)->size, 0u);

  // Once the header is fixed the file is registered and read.
  h.now += 1500;
  ASSERT_TRUE(write_file_atomic(not_meta, test::joined_lines({meta("a", src(), t), turn_start(t)})));
  test::set_mtime(not_meta, h.now);
  h.pass();
  EXPECT_TRUE(h.state.files.contains(not_meta));
  EXPECT_EQ(h.session("a")->status, "running");
}

// A rewrite in place that keeps the size and sets the modification time back still counts
// as a change of a file judged unusable: its change time moved.
TEST_F(CodexWatch, UnusableFileRewrittenUnderTheSameSizeAndTimeIsReadAgain) {
  const std::int64_t t = h.now - kMinute;
  const std::string header = meta("a", src(), t);
  const std::string other = test::turn_context_line(t, src());
  const std::string path = h.write_today("a", {other, header, turn_start(t)});
  h.pass();
  ASSERT_FALSE(h.state.files.contains(path));
  const FileStatus judged = file_status(path).value();

  test::wait_past_change_time(path);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << test::joined_lines({header, other, turn_start(t)});
  }
  test::set_mtime(path, judged.mtime_ns() / 1'000'000);
  const FileStatus rewritten = file_status(path).value();
  ASSERT_EQ(rewritten.size, judged.size);
  ASSERT_EQ(rewritten.mtime_ns(), judged.mtime_ns());
  ASSERT_EQ(rewritten.inode, judged.inode);

  h.now += 1500;
  h.pass();
  EXPECT_TRUE(h.state.files.contains(path));
  ASSERT_TRUE(h.session("a"));
  EXPECT_EQ(h.session("a")->status, "running");
}

// A pass with nothing new opens no file; a known file is read only from where it stopped.
TEST_F(CodexWatch, UnchangedFilesAreNotOpened) {
  const std::int64_t t = h.now - kMinute;
  const std::string path = h.write_today("s", {meta("s", src(), t), test::event_line(t, "task_started")});
  h.pass();
  const std::uint64_t opened = h.state.files_opened;
  for (int i = 0; i < 20; ++i) {  // crosses a full pass (every 20 s)
    h.now += 1500;
    h.pass();
  }
  EXPECT_EQ(h.state.files_opened, opened);
  const std::uint64_t before = h.state.files.at(path).offset.value();
  h.append_now(path, {test::event_line(h.now, "task_complete")});
  h.pass();
  EXPECT_EQ(h.state.files_opened, opened + 1);
  EXPECT_GT(h.state.files.at(path).offset.value(), before);
  EXPECT_EQ(h.session("s")->status, "waiting");
}

// A conversation found for the first time with old lines is read but not reported; what is
// added later is.
TEST_F(CodexWatch, OldConversationFoundLateIsNotReported) {
  const std::int64_t old = h.now - 13 * kHour;
  const std::string path =
      h.write_today("o", {meta("o", src(), old), test::event_line(old, "task_started"),
                          test::user_message_line(old + 1, "old prompt")});
  h.pass();
  ASSERT_TRUE(h.state.files.contains(path));
  EXPECT_TRUE(h.state.files.at(path).offset);
  EXPECT_FALSE(h.session("o"));

  h.now += 1500;
  h.append_now(path, {test::event_line(h.now - 10, "task_complete")});
  h.pass();
  ASSERT_TRUE(h.session("o"));
  EXPECT_EQ(h.session("o")->status, "waiting");
}

// Ordinary passes list the last four local days; every folder is listed once every 20 s, and
// a file found there stays watched while it changes.
TEST_F(CodexWatch, DayFoldersFollowLocalTime) {
  h.pass();  // the first pass is a full one
  const std::int64_t t = h.now - kMinute;
  // At 20:00 UTC on the 10th it is 05:00 on the 11th at UTC+9.
  const std::string today = h.tree.write_rollout(2024, 3, 11, "d11", {meta("d11", src(), t),
                                                                      turn_start(t)}, h.now);
  const std::string fourth = h.tree.write_rollout(2024, 3, 8, "d08", {meta("d08", src(), t),
                                                                     turn_start(t)}, h.now);
  const std::string fifth = h.tree.write_rollout(2024, 3, 7, "d07", {meta("d07", src(), t),
                                                                    turn_start(t)}, h.now);
  h.now += kSecond;
  h.pass();
  EXPECT_TRUE(h.session("d11"));
  EXPECT_TRUE(h.session("d08"));
  EXPECT_FALSE(h.session("d07"));
  EXPECT_FALSE(h.state.files.contains(fifth));

  h.now += 20 * kSecond;
  h.pass();
  ASSERT_TRUE(h.session("d07"));
  EXPECT_EQ(h.session("d07")->status, "running");

  h.now += kSecond;
  h.append_now(fifth, {test::event_line(h.now, "task_complete")});
  h.pass();
  EXPECT_EQ(h.session("d07")->status, "waiting");

  // Files whose modification time is more than three days old are left alone.
  const std::string stale = h.tree.write_rollout(2024, 3, 11, "stale",
                                                 {meta("stale", src(), t), test::event_line(t, "task_started")},
                                                 h.now - 3 * 24 * kHour - kSecond);
  h.now += kSecond;
  h.pass();
  EXPECT_FALSE(h.state.files.contains(stale));
  (void)today;
  (void)fourth;
}

// The desktop probe: `pgrep -x ChatGPT`, then `ps -o etime= -p <pid>`.
TEST_F(CodexWatch, DesktopProbeReadsPgrepAndPs) {
  test::FakeTools tools(h.tmp.at("bin"));
  struct Case {
    const char* pgrep;  // shell lines of the fake pgrep
    const char* ps;
    std::optional<std::uint32_t> pid;
    std::int64_t age_s;
  };
  const std::vector<Case> cases = {
      {"echo 4242", "echo ' 1-02:03:04'", 4242, 93'784},
      {"printf '+77\\r\\n88\\n'", "echo 03:04", 77, 184},
      {"echo 5", "echo '  7'", 5, 7},
      {"echo 5", "echo 'x-01:02:03'", 5, 3'723},
      {"echo 5", "echo '1:a:3'", 5, 3'603},
      {"exit 1", "echo 00:01", std::nullopt, 0},
      {"echo abc", "echo 00:01", std::nullopt, 0},
      {"echo 4294967296", "echo 00:01", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pgrep);
    tools.script("pgrep", c.pgrep);
    tools.script("ps", c.ps);
    const std::int64_t before = watcher_clock_ms();
    const auto found = desktop_app_started_ms();
    const std::int64_t after = watcher_clock_ms();
    if (!c.pid) {
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pid, *c.pid);
    EXPECT_GE(found->started_ms, before - c.age_s * 1000);
    EXPECT_LE(found->started_ms, after - c.age_s * 1000);
  }
  EXPECT_EQ(tools.calls("pgrep").front(), "-x ChatGPT");
  EXPECT_EQ(tools.calls("ps").front(), "-o etime= -p 4242");
}

// Desktop sessions end when the desktop application is not running, which on Linux is
// always; while it runs, its sessions carry its pid.
TEST_F(CodexWatch, DesktopSessionsFollowTheApplication) {
  test::FakeTools tools(h.tmp.at("bin"));
  h.state.desktop_start_source = desktop_app_started_ms;
  // The probe dates the application's start by the real clock, so this test runs at it.
  h.now = watcher_clock_ms();
  const std::int64_t t = h.now - kMinute;

  tools.script("pgrep", "exit 1");
  h.state.last_sweep_ms = h.now;  // the first sweep comes a minute later
  h.write_today("app1", {meta("app1", src(), t, "Codex Desktop"), turn_start(t)});
  h.pass();
  ASSERT_TRUE(h.session("app1"));
  EXPECT_EQ(h.session("app1")->origin, "chatgpt_app");
  EXPECT_EQ(h.session("app1")->pid, std::nullopt);
  h.now += 61 * kSecond;
  h.pass();
  EXPECT_FALSE(h.session("app1"));

  // The application runs (as this test process); it started ten minutes ago.
  tools.script("pgrep", "echo " + std::to_string(::getpid()));
  tools.script("ps", "echo 10:00");
  h.now += 31 * kSecond;  // past the cache's 30 s
  const std::int64_t t2 = h.now - kMinute;
  h.write_today("app2", {meta("app2", src(), t2, "Codex Desktop"), turn_start(t2)});
  h.pass();
  ASSERT_TRUE(h.session("app2"));
  EXPECT_EQ(h.session("app2")->pid, static_cast<std::uint32_t>(::getpid()));
  h.now += 61 * kSecond;
  h.pass();
  EXPECT_TRUE(h.session("app2"));
}

TEST(CodexWatchState, SessionsFolderFromTheEnvironment) {
  struct Case {
    std::optional<std::string> codex_home;
    std::optional<std::string> home;
    std::string sessions_dir;
    std::string state_home;
  };
  const std::vector<Case> cases = {
      {"/c", "/h", "/c/sessions", "/h"},
      {"", "/h", "/h/.codex/sessions", "/h"},
      {std::nullopt, "/h/", "/h/.codex/sessions", "/h/"},
      {std::nullopt, "/h\xff", ".codex/sessions", ""},
      {std::nullopt, std::nullopt, ".codex/sessions", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sessions_dir);
    test::EnvGuard env;
    c.codex_home ? env.set("CODEX_HOME", *c.codex_home) : env.unset("CODEX_HOME");
    c.home ? env.set("HOME", *c.home) : env.unset("HOME");
    const CodexWatchState state = make_codex_watch_state("/data");
    EXPECT_EQ(state.sessions_dir, c.sessions_dir);
    EXPECT_EQ(state.home, c.state_home);
    EXPECT_EQ(state.data_home, "/data");
    EXPECT_EQ(state.timeline_delay_ms, 1500);
    ASSERT_TRUE(state.clock);
    EXPECT_NEAR(static_cast<double>(state.clock()), static_cast<double>(watcher_clock_ms()), 5000.0);
  }
}

// The watcher's thread with its clock stopped: nothing falls due, so only a folder event (or,
// without a watch, the interval) can bring a pass.
class CodexWatchThread : public CodexWatch {
 protected:
  void start(CodexWatchOptions options = {}) {
    options_ = std::move(options);
    thread_ = std::jthread([this](std::stop_token stop) { watch_codex_sessions(h.state, stop, options_, &probe_); });
    ASSERT_TRUE(test::wait_until([&] { return probe_.passes.load() >= 1; }, std::chrono::seconds(60)));
  }
  // Waits until the session's status is `status` (none: the session exists).
  bool reaches(std::string_view id, std::optional<std::string_view> status = std::nullopt) const {
    return test::wait_until(
        [&] {
          auto session = h.session(id);
          return session && (!status || session->status == *status);
        },
        std::chrono::seconds(30));
  }
  // A session header (unless `header` is false) and the start of a turn.
  std::vector<std::string> turn(std::string_view id, bool header = true) const {
    std::vector<std::string> lines = {test::event_line(h.now, "task_started"),
                                      test::user_message_line(h.now, "Task " + std::string(id))};
    if (header) lines.insert(lines.begin(), meta(id, src(), h.now));
    return lines;
  }

  CodexWatchOptions options_;
  CodexWatchProbe probe_;
  std::jthread thread_;
};

// Started before any sessions folder exists, the thread sees the first one, lines appended to
// an open file, a new day folder and a conversation resumed in an old day folder, each
// without a pass of its own clock; a stop ends its wait at once.
TEST_F(CodexWatchThread, FollowsFolderEvents) {
  h.register_project();
  ASSERT_FALSE(is_directory(h.tree.codex_home()));
  // An old conversation, older than three days: no pass reads it until it changes.
  const std::string old_path = h.tree.write_rollout(2024, 2, 1, "old", {meta("old", src(), h.now - 40 * 24 * kHour)},
                                                    h.now - 40 * 24 * kHour);
  // A short interval: it only spaces passes out and brings none of its own.
  start({.interval = std::chrono::milliseconds(50)});
  EXPECT_TRUE(probe_.watching.load());

  const std::string path = h.write_today("s1", turn("s1"));
  ASSERT_TRUE(reaches("s1", "running"));

  // Appended to the file as an agent does, without replacing it.
  ASSERT_TRUE(append_file(path, test::event_line(h.now, "task_complete") + "\n"));
  EXPECT_TRUE(reaches("s1", "waiting"));

  // A day folder that did not exist (the day before the clock's day).
  ASSERT_TRUE(!is_directory(h.tree.day_dir(2024, 3, 10)));
  (void)h.tree.write_rollout(2024, 3, 10, "s2", turn("s2"), h.now);
  EXPECT_TRUE(reaches("s2", "running"));

  // The old conversation resumed: its folder lies outside the last four days.
  ASSERT_TRUE(append_file(old_path, test::joined_lines(turn("old", false))));
  EXPECT_TRUE(reaches("old", "running"));

  const auto asked = std::chrono::steady_clock::now();
  thread_.request_stop();
  thread_.join();
  // Not the minute until the sweep would have woken it.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(20));
}

// A rollout file in the tree may be a symbolic link to a file elsewhere: the agent appends
// to that file, so its own folder is watched too, for links there at the start and for links
// made later.
TEST_F(CodexWatchThread, FollowsAppendsToLinkedRolloutFiles) {
  h.register_project();
  const std::string elsewhere = h.tmp.at("elsewhere");
  const std::string day = h.tree.day_dir(2024, 3, 11);
  ASSERT_TRUE(ensure_dir(elsewhere));
  ASSERT_TRUE(ensure_dir(day));
  auto link_rollout = [&](const std::string& id) {
    const std::string name = "rollout-2024-03-11T10-00-00-" + id + ".jsonl";
    const std::string target = join_path(elsewhere, name);
    EXPECT_TRUE(write_file_atomic(target, test::joined_lines(turn(id))));
    test::set_mtime(target, h.now);
    EXPECT_EQ(::symlink(target.c_str(), join_path(day, name).c_str()), 0);
    return target;
  };
  const std::string early = link_rollout("l1");
  start({.interval = std::chrono::milliseconds(50)});
  ASSERT_TRUE(probe_.watching.load());
  ASSERT_TRUE(reaches("l1", "running"));
  const std::string late = link_rollout("l2");
  ASSERT_TRUE(reaches("l2", "running"));

  for (const std::string& target : {early, late}) {
    ASSERT_TRUE(append_file(target, test::event_line(h.now, "task_complete") + "\n"));
  }
  EXPECT_TRUE(reaches("l1", "waiting"));
  EXPECT_TRUE(reaches("l2", "waiting"));
}

// Without a folder watch, the thread passes at its interval, so nothing is missed.
TEST_F(CodexWatchThread, FallsBackToPassesWhenTheWatchFails) {
  h.register_project();
  start({.interval = std::chrono::milliseconds(20),
         .open_watch = [](std::stop_token) -> Result<std::unique_ptr<os::FolderSet>> {
           return std::unexpected(Error{ErrorKind::Io, "no watch", "", ENOSPC});
         }});
  EXPECT_FALSE(probe_.watching.load());
  const std::string path = h.write_today("s1", turn("s1"));
  ASSERT_TRUE(reaches("s1", "running"));
  ASSERT_TRUE(append_file(path, test::event_line(h.now, "task_complete") + "\n"));
  EXPECT_TRUE(reaches("s1", "waiting"));
  EXPECT_GE(probe_.passes.load(), 2u);
}

}  // namespace
}  // namespace vl
