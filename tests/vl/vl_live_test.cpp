// test-label: hooks
// test-links: vl-cli
// `vl live` run in-process against a temporary home, data folder and process table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/agent/chain.h"
#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/os/child.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/paths.h"
#include "core/shared/text.h"
#include "core/transcripts/tools.h"
#include "tests/support/store_fixture.h"
#include "tests/vl/vl_test_env.h"
#include "vl/agent_process.h"
#include "vl/turn.h"

namespace vl {
namespace {

using test::VlWorld;

// The fields the tests share. Each test adds what its step needs, such as prompt, tool_name or
// tool_input, and often reuses the same object for the next hook, so fields left in it are sent
// again until they are erased.
Json payload(std::string_view id, std::string_view cwd) {
  Json p = Json::object();
  p["session_id"] = id;
  p["transcript_path"] = "/h/.claude/projects/x/" + std::string(id) + ".jsonl";
  p["cwd"] = cwd;
  return p;
}

// Each test gets its own world and one project folder with a src folder in it. The project is
// neither registered nor linked yet; tests that need a timeline or queued jobs do that themselves.
class VlLiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_lang(Lang::En);
    app = world.project("app");
    ASSERT_TRUE(ensure_dir(join_path(app, "src")));
  }
  // The language is state of the whole process, so it is set back for the tests that run after
  // this one.
  void TearDown() override { set_current_lang(Lang::Ko); }
  // What an agent may notice of a hook that worked: exit code 0 and nothing on either stream.
  void expect_quiet(const VlWorld::Run& r) {
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
  // Without a registered repository a finished turn leaves no timeline, so tests that read one
  // call this before the first prompt.
  void register_app() { test::put_repo(world.data_home(), app, "2024-01-01T00:00:00.000Z", "2024-01-01T00:00:00.000Z", true); }

  // Holds the data folder, the process table and the clock. Tests move now_ms by hand, which is
  // why recorded times can be compared exactly.
  VlWorld world;
  std::string app;
};

// Follows one session from start to end. The same payload object goes through the steps, so
// several of them carry fields left over from the step before.
TEST_F(VlLiveTest, EachStepChangesTheSession) {
  Json p = payload("s1", app);
  p["hook_event_name"] = "SessionStart";
  expect_quiet(world.live({"start"}, p));
  auto s = world.session("s1");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->status, "open");
  // The tool and the origin come from different places. Without --source the tool has this name,
  // while the origin below comes from the process table and says the agent runs in a terminal.
  EXPECT_EQ(s->tool, "claude_vscode");
  EXPECT_EQ(s->cwd, app);
  EXPECT_EQ(s->root, app);
  EXPECT_EQ(s->transcript, "/h/.claude/projects/x/s1.jsonl");
  EXPECT_EQ(s->pid, 100u);
  EXPECT_EQ(s->origin, "cli");

  // The reminder block goes, the heading and bold marks go, and the second line is not used, which
  // leaves "Fix the parser tests".
  p["prompt"] = "<system-reminder>be brief</system-reminder>\n## Fix the **parser** tests\nthen run them";
  world.now_ms += 1000;
  expect_quiet(world.live({"running"}, p));
  s = world.session("s1");
  EXPECT_EQ(s->status, "running");
  EXPECT_EQ(s->task, summarize_reply(clean_prompt(p["prompt"].get<std::string>()), 120));
  // The line above would still hold if both helpers changed together; the literal pins the text
  // itself.
  EXPECT_EQ(s->task, "Fix the parser tests");
  EXPECT_EQ(s->activity, "thinking");

  p.erase("prompt");
  p["tool_name"] = "Edit";
  p["tool_input"] = Json::parse(R"({"file_path": "/x/app/src/a.cpp", "old_string": "a", "new_string": "b"})");
  expect_quiet(world.live({"tick"}, p));
  EXPECT_EQ(world.session("s1")->activity, "edit");
  p["tool_name"] = "Bash";
  // For a shell tool the command decides the activity, not the tool name: running ctest counts as
  // "test".
  p["tool_input"] = Json::parse(R"({"command": "ctest --output-on-failure && go test ./..."})");
  expect_quiet(world.live({"tick"}, p));
  EXPECT_EQ(world.session("s1")->activity, "test");

  // The payload still names the Bash tool and its command, yet waiting clears the activity. The
  // task stays, because it belongs to the prompt and not to the tool call.
  expect_quiet(world.live({"waiting"}, p));
  s = world.session("s1");
  EXPECT_EQ(s->status, "waiting");
  EXPECT_EQ(s->activity, std::nullopt);
  EXPECT_EQ(s->task, "Fix the parser tests");

  // A prompt with nothing left after cleaning starts a turn without a task.
  p["prompt"] = "<system-reminder>only context</system-reminder>";
  expect_quiet(world.live({"running"}, p));
  // The old task must not linger: this prompt began a new turn, even though it gives no text to
  // name it by.
  EXPECT_EQ(world.session("s1")->task, std::nullopt);

  // The host record is a second file beside the session record. It adds the terminal and its
  // application, which the session record is not asked for here.
  auto host = read_session_host(world.data_home(), "s1");
  ASSERT_TRUE(host);
  EXPECT_EQ(host->pid, 100u);
  EXPECT_EQ(host->tty, "pts/3");
  EXPECT_EQ(host->app, "GNOME Terminal");
  EXPECT_EQ(host->origin, OriginKind::Cli);

  // The end step takes away the session, its host record and the file of its turn, so nothing of
  // the session is left to be picked up later.
  expect_quiet(world.live({"end", "--ingest"}, p));
  EXPECT_FALSE(world.session("s1"));
  EXPECT_FALSE(read_session_host(world.data_home(), "s1"));
  EXPECT_FALSE(path_exists(join_path(world.data_home(), "state/turns/s1.json")));
}

TEST_F(VlLiveTest, SourceNamesTheTool) {
  expect_quiet(world.live({"start", "--source", "codex"}, payload("c1", app)));
  EXPECT_EQ(world.session("c1")->tool, "codex");
  // The first hook seen for this session is a tick. It creates the session just as a start would.
  expect_quiet(world.live({"tick", "--source", "gemini"}, payload("g1", app)));
  EXPECT_EQ(world.session("g1")->tool, "gemini");
  EXPECT_EQ(world.session("g1")->activity, std::nullopt);  // no tool name: no activity
}

// Both look-ups begin at process 300, the hook itself, and climb towards the root. Shells, env and
// the hook are passed over, so in the first case 50 and 40 are skipped and 30, the node process,
// is the agent.
TEST_F(VlLiveTest, TheAgentIsTheNearestAncestorThatIsNoShellOrWrapper) {
  struct Case {
    const char* name;
    // Process id, parent id, command and terminal, listed from the root down to the hook.
    std::vector<std::tuple<std::int64_t, std::int64_t, std::string, std::optional<std::string>>> chain;
    // In the order pid, origin, application, terminal. The two editor cases differ in the
    // terminal: with pts/1 the origin is "cli", without one it is "vscode_ext". With only shells
    // above the hook there is no pid, but the terminal still gives an origin.
    cli::AgentProcess expected;
  } cases[] = {
      {"terminal, login shell and env",
       {{10, 1, "/Applications/iTerm.app/Contents/MacOS/iTerm2", std::nullopt},
        {20, 10, "-zsh", "ttys003"},
        {30, 20, "node", "ttys003"},
        {40, 30, "/bin/bash", "ttys003"},
        {50, 40, "/usr/bin/env", "ttys003"},
        {300, 50, "vl", "ttys003"}},
       {30u, "cli", "iTerm", "ttys003"}},
      {"editor extension",
       {{10, 1, "/usr/share/code/code", std::nullopt},
        {20, 10, "/usr/share/code/code", std::nullopt},
        {30, 20, "claude", std::nullopt},
        {40, 30, "sh", std::nullopt},
        {300, 40, "vl", std::nullopt}},
       {30u, "vscode_ext", std::nullopt, std::nullopt}},
      {"editor terminal",
       {{10, 1, "/usr/share/code/code", std::nullopt}, {30, 10, "claude", "pts/1"}, {300, 30, "vl", "pts/1"}},
       {30u, "cli", std::nullopt, "pts/1"}},
      {"cursor",
       {{10, 1, "/Applications/Cursor.app/Contents/MacOS/Cursor", std::nullopt},
        {30, 10, "codex", std::nullopt},
        {300, 30, "vl", std::nullopt}},
       {30u, "cursor", std::nullopt, std::nullopt}},
      {"claude desktop",
       {{10, 1, "/Applications/Claude.app/Contents/MacOS/Claude", std::nullopt},
        {30, 10, "claude", std::nullopt},
        {300, 30, "vl", std::nullopt}},
       {30u, "claude_desktop", "Claude", std::nullopt}},
      {"unknown host", {{30, 1, "gemini", std::nullopt}, {300, 30, "vl", std::nullopt}}, {30u, {}, {}, {}}},
      {"only shells", {{30, 1, "bash", "pts/9"}, {300, 30, "vl", "pts/9"}}, {std::nullopt, "cli", {}, "pts/9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os::FakeProcesses fake;
    for (const auto& [pid, ppid, command, tty] : c.chain) fake.add(pid, ppid, command, tty);
    EXPECT_EQ(cli::find_agent_process(read_process_table(fake), 300), c.expected);
    // The quick guess a new session is written with meanwhile: the same agent, and where the
    // agent has a terminal, the same origin.
    const auto likely = cli::likely_agent_process(300, fake);
    // No guess at all counts the same as a guess without a pid, which is what the case with only
    // shells expects.
    EXPECT_EQ(likely ? likely->pid : std::nullopt, c.expected.pid);
    // Without a terminal the guess may lack the origin that the whole look-up finds, so the origin
    // is compared only where there is one.
    if (likely && likely->tty) {
      EXPECT_EQ(likely->origin, c.expected.origin);
    }
  }
}

// A new session's record goes to the disk with a guess of its agent while the whole look-up
// runs; what stays is the look-up's, whether the guess was right or not.
TEST_F(VlLiveTest, AFirstHookKeepsTheWholeLookUpOverItsGuess) {
  const struct {
    const char* name;
    // An empty chain leaves the world's own process table in place. The other case replaces it but
    // keeps 100 as the agent, so one pid check serves both.
    std::vector<std::tuple<std::int64_t, std::int64_t, std::string, std::optional<std::string>>> chain;
    std::optional<std::string> origin;
  } cases[] = {
      {"in a terminal: guessed right", {}, "cli"},
      {"in an editor's extension: guessed without its origin",
       {{60, 1, "/usr/share/code/code", std::nullopt},
        {100, 60, "claude", std::nullopt},
        {200, 100, "/bin/sh", std::nullopt},
        {300, 200, "/usr/local/bin/vl", std::nullopt}},
       "vscode_ext"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.chain.empty()) {
      world.processes.processes.clear();
      for (const auto& [pid, ppid, command, tty] : c.chain) world.processes.add(pid, ppid, command, tty);
    }
    // A fresh id for each case makes every tick the first hook of its session; a known session
    // would take the path by the host record instead.
    const std::string id = "n" + std::to_string(++n);
    expect_quiet(world.live({"tick"}, payload(id, app)));
    const auto s = world.session(id);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->pid, 100u);
    EXPECT_EQ(s->origin, c.origin);
    const std::string path = join_path(world.data_home(), "local/sessions/" + id + ".json");
    // Compares the file's bytes with the text of the session as read, so leftovers of the guessed
    // record would show.
    EXPECT_EQ(try_read_file(path), local_session_text(*s));
  }
}

// From the second hook of a session on, its host record names the agent: while that process
// is still the first one above the hook's shells, the process table is not read. An agent
// restarted for the same session, a record naming another process above the agent, and a
// record not as vl writes it, are each looked up anew.
TEST_F(VlLiveTest, ALaterHookKnowsItsAgentByTheHostRecord) {
  const Json p = payload("s1", app);
  const std::string record_path = join_path(world.data_home(), "state/hosts/s1.json");
  // The host record and the session record must name the same process, since both come from one
  // look-up. A failed ASSERT leaves only this lambda, not the test.
  const auto expect_agent = [&](std::uint32_t pid, const char* tty) {
    const auto host = read_session_host(world.data_home(), "s1");
    ASSERT_TRUE(host);
    EXPECT_EQ(host->pid, pid);
    EXPECT_EQ(host->tty, tty);
    EXPECT_EQ(host->app, "GNOME Terminal");
    EXPECT_EQ(world.session("s1")->pid, pid);
  };
  expect_quiet(world.live({"start"}, p));
  expect_agent(100, "pts/3");
  const std::string record = *try_read_file(record_path);
  // Counted after the first hook, which had no record to go by, so that only reads caused by later
  // hooks show up as a difference.
  int listed = world.processes.list_calls;
  expect_quiet(world.live({"running"}, p));
  expect_quiet(world.live({"tick"}, p));
  EXPECT_EQ(world.processes.list_calls, listed);
  expect_agent(100, "pts/3");
  // Knowing the agent by its record also means leaving that record byte for byte as it was.
  EXPECT_EQ(*try_read_file(record_path), record);

  // The agent was restarted in another terminal tab, and the shell now runs under the new one.
  world.processes.add(101, 50, "claude", "pts/4");
  // Process 100 stays in the table. The record therefore still names a running agent, and what
  // makes it stale is that 100 is no longer the first process above the hook's shell 200.
  for (auto& process : world.processes.processes)
    if (process.pid == 200) process.ppid = 101;
  expect_quiet(world.live({"tick"}, p));
  EXPECT_GT(world.processes.list_calls, listed);
  expect_agent(101, "pts/4");

  // The first text names 50, which really is above the hook, but 101 stands between them. The
  // second names the right pid with an extra space and another member order; its terminal pts/9
  // would show up in the check if the record were believed.
  const struct {
    const char* name;
    std::string text;
  } records[] = {
      {"the terminal above the agent", R"({"app":"GNOME Terminal","origin":"cli","tty":"pts/4","pid":50})" "\n"},
      {"not as vl writes it", R"({"pid":101, "app":"GNOME Terminal","origin":"cli","tty":"pts/9"})" "\n"},
  };
  for (const auto& r : records) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(write_file_atomic(record_path, r.text));
    // Taken again in each round, because the round before has read the table too.
    listed = world.processes.list_calls;
    expect_quiet(world.live({"tick"}, p));
    EXPECT_GT(world.processes.list_calls, listed);
    expect_agent(101, "pts/4");
  }
}

// Interactive Codex 0.177 runs its turns, and so its hooks, in one background server
// (`codex app-server --managed-daemon`) that the first Codex started; every later Codex, in
// any terminal, talks to it. The session belongs to the Codex in its folder, not to the
// server or the terminal of whichever Codex started it. (The tree as recorded: tmux, a
// shell, npm's node launcher, the Codex program, then the server with the hook's shell.)
TEST_F(VlLiveTest, ACodexSessionUnderTheBackgroundServerBelongsToItsOwnTerminal) {
  // The first agent works in this folder, so its own folder cannot match the project of the hook
  // under test.
  const std::string other = world.project("other");
  // The server and the interactive program both have the file name codex, so the last part of the
  // path cannot tell them apart. In the trees below they also differ in the second argument, the
  // terminal and the folder.
  const std::string daemon =
      "/h/.codex/packages/app-server-daemon/releases/0.177.3-x86_64-unknown-linux-musl/bin/codex";
  const std::string native = "/n/lib/node_modules/@openai/codex/vendor/x86_64-unknown-linux-musl/bin/codex";
  // An empty argv1 is not entered into the process table at all; the other values go into
  // second_arguments under the pid.
  struct Proc {
    std::int64_t pid, ppid;
    std::string command, argv1;
    std::optional<std::string> tty, cwd;
  };
  // The first Codex, which started the server, and the server with the hook under it.
  const std::vector<Proc> base = {
      {10, 1, "tmux", "-L", std::nullopt, std::nullopt},
      {11, 10, "bash", "-c", "pts/1", std::nullopt},
      {12, 11, "node", "/n/bin/codex", "pts/1", other},
      {13, 12, native, "", "pts/1", other},
      {14, 13, daemon, "app-server", std::nullopt, "/"},
      {200, 14, "/bin/bash", "-c", std::nullopt, app},
      {300, 200, "/usr/local/bin/vl", "live", std::nullopt, app},
  };
  // A second terminal running Codex in the project.
  const std::vector<Proc> second = {
      {20, 1, "/usr/bin/xterm", "", std::nullopt, std::nullopt},
      {21, 20, "bash", "", "pts/2", app},
      {22, 21, "node", "/n/bin/codex", "pts/2", app},
      {23, 22, native, "", "pts/2", app},
  };
  // A third, also in the project, whose own session is already known.
  const std::vector<Proc> third = {
      {30, 1, "/usr/bin/xterm", "", std::nullopt, std::nullopt},
      {31, 30, native, "resume", "pts/3", app},
  };
  struct Case {
    const char* name;
    std::vector<std::vector<Proc>> trees;
    std::optional<std::uint32_t> claimed_by_other;  // a pid another session's host record names
    std::optional<std::uint32_t> own_record;        // the pid this session's host record names
    // An empty value means that no agent is named. That is the wanted answer where the remaining
    // candidates belong to others, since a wrong pid would tie the session to a stranger's
    // terminal.
    cli::AgentProcess expected;
  };
  // With two candidates, 23 and 31, the choice goes by records first: the one this session had,
  // then one that no other session claims. Without any record the latest started wins, here 31.
  const Case cases[] = {
      {"the second terminal", {base, second}, std::nullopt, std::nullopt, {23u, "cli", "XTerm", "pts/2"}},
      {"no Codex in the folder", {base}, std::nullopt, std::nullopt, {}},
      {"two in the folder: the one no other session has", {base, second, third}, 31u, std::nullopt,
       {23u, "cli", "XTerm", "pts/2"}},
      {"two in the folder: the latest started", {base, second, third}, std::nullopt, std::nullopt,
       {31u, "cli", "XTerm", "pts/3"}},
      {"two in the folder: the one this session had", {base, second, third}, std::nullopt, 23u,
       {23u, "cli", "XTerm", "pts/2"}},
      // Its terminal closed while the server finishes the turn: the Codex left is not its own.
      {"the one this session had is gone", {base, second}, std::nullopt, 77u, {}},
      {"the only one is another session's", {base, second}, 23u, std::nullopt, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "c" + std::to_string(n++);
    // Clears the second arguments together with the processes, so that no pid of the case before
    // keeps its argument.
    world.processes = {};
    for (const auto& tree : c.trees) {
      for (const Proc& p : tree) {
        world.processes.add(p.pid, p.ppid, p.command, p.tty, p.cwd);
        if (!p.argv1.empty()) world.processes.second_arguments[static_cast<std::uint32_t>(p.pid)] = p.argv1;
      }
    }
    // Each case writes a host record for its own session. The first leaves one naming 23, and in a
    // later case that would count as another session's claim on the same process.
    std::filesystem::remove_all(join_path(world.data_home(), "state"));
    if (c.claimed_by_other) {
      ASSERT_TRUE(cli::write_host_record(world.data_home(), "other-session", {c.claimed_by_other, "cli", {}, {}}));
    }
    if (c.own_record) {
      // In the case with 77 the record names a pid that is in none of the trees, which stands for
      // an agent that has ended.
      ASSERT_TRUE(cli::write_host_record(world.data_home(), id, {c.own_record, "cli", {}, {}}));
    }
    Json p = payload(id, app);
    p["transcript_path"] = "/h/.codex/sessions/2026/12/17/rollout-" + id + ".jsonl";
    expect_quiet(world.live({"start", "--source", "codex"}, p));
    auto s = world.session(id);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->pid, c.expected.pid);
    EXPECT_EQ(s->origin, c.expected.origin);
    auto host = read_session_host(world.data_home(), id);
    // The host record is written even when no agent was found; its fields are then empty, as the
    // expected values of those cases say.
    ASSERT_TRUE(host);
    EXPECT_EQ(host->pid, c.expected.pid);
    EXPECT_EQ(host->tty, c.expected.tty);
    EXPECT_EQ(host->app, c.expected.app);
  }
  // The first terminal's Codex in its own folder: the session is its own, tmux is no known
  // terminal application, its terminal is.
  world.processes = {};
  for (const Proc& p : base) {
    // The launcher 12 and the program 13 are both moved into the project. The program is the one
    // expected below, not the node process that started it.
    world.processes.add(p.pid, p.ppid, p.command, p.tty, p.pid == 13 || p.pid == 12 ? std::optional(app) : p.cwd);
    if (!p.argv1.empty()) world.processes.second_arguments[static_cast<std::uint32_t>(p.pid)] = p.argv1;
  }
  expect_quiet(world.live({"start", "--source", "codex"}, payload("first", app)));
  EXPECT_EQ(world.session("first")->pid, 13u);
  EXPECT_EQ(read_session_host(world.data_home(), "first")->tty, "pts/1");
  EXPECT_EQ(world.session("first")->origin, "cli");
}

// Runs one turn through its hooks: the prompt opens it, the ticks collect edited files, and the
// stop reads the reply from the transcript and writes the line.
TEST_F(VlLiveTest, AFinishedTurnBecomesOneTimelineLine) {
  register_app();
  const std::string transcript = join_path(world.root.path(), "t.jsonl");
  {
    // The inner block closes the stream, so the text is on the disk before a hook reads it.
    std::ofstream t(transcript);
    // The result comes from the last assistant text. Its heading and bullet become "Summary: Fixed
    // the parser tests.", without the bold marks and backquotes.
    t << R"({"type":"user","message":{"role":"user","content":"fix it"}})" "\n"
      << R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"tool_use","name":"Edit","input":{}}]}})" "\n"
      << R"({"type":"user","message":{"role":"user","content":[{"type":"tool_result","content":"ok"}]}})" "\n"
      << R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"## Summary\n\n- **Fixed** the `parser` tests."}]}})" "\n";
  }
  // The hook runs in a folder below the project. The timeline still belongs to the project's root,
  // and file paths are given from there: "src/a.cpp", not "a.cpp".
  Json p = payload("t1", join_path(app, "src"));
  p["transcript_path"] = transcript;
  p["prompt"] = "Fix the parser";
  expect_quiet(world.live({"running"}, p));
  // Taken before the clock moves on, because a line starts at its prompt and not at its first
  // edit.
  const std::string started = format_iso_ms(world.now_ms);
  p.erase("prompt");
  // Of these four writes two names remain: the repeated file counts once, /etc/hosts lies outside
  // the project and is dropped, and the relative path is kept as given.
  for (std::string file : {join_path(app, "src/a.cpp"), std::string("/etc/hosts"), join_path(app, "src/a.cpp"),
                           std::string("rel/b.cpp")}) {
    p["tool_name"] = "Write";
    p["tool_input"] = Json::object({{"file_path", file}, {"content", "x"}});
    world.now_ms += 500;
    expect_quiet(world.live({"tick"}, p));
  }
  // The path alone makes this an edit; the input has no edit contents.
  p["tool_name"] = "MultiEdit";
  p["tool_input"] = Json::object({{"file_path", join_path(app, "README.md")}});
  expect_quiet(world.live({"tick"}, p));
  p["tool_name"] = "Read";  // not an edit
  p["tool_input"] = Json::object({{"file_path", join_path(app, "NOTES.md")}});
  expect_quiet(world.live({"tick"}, p));
  // The four writes took 500 each, so the stop comes 4000 ms after the prompt, and the two times
  // of the line cannot be mixed up unnoticed.
  world.now_ms += 2000;
  p.erase("tool_name");
  p.erase("tool_input");
  expect_quiet(world.live({"waiting"}, p));

  auto lines = load_timeline(timeline_file_path(world.data_home(), app), std::nullopt);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at, started);
  EXPECT_EQ(lines[0].done_at, format_iso_ms(world.now_ms));
  EXPECT_EQ(lines[0].session_id, "t1");
  EXPECT_EQ(lines[0].tool, "claude_vscode");
  EXPECT_EQ(lines[0].title, std::nullopt);  // a hook turn has no title of its own
  EXPECT_EQ(lines[0].prompt, "Fix the parser");
  EXPECT_EQ(lines[0].result, "Summary: Fixed the parser tests.");
  // In the order of their first edit. README.md comes from the MultiEdit, and NOTES.md is absent
  // because it was only read.
  EXPECT_EQ(lines[0].files, (std::vector<std::string>{"src/a.cpp", "rel/b.cpp", "README.md"}));
  EXPECT_EQ(lines[0].file_count, 3u);

  // A second stop without a new prompt adds nothing.
  expect_quiet(world.live({"waiting"}, p));
  EXPECT_EQ(load_timeline(timeline_file_path(world.data_home(), app), std::nullopt).size(), 1u);
}

TEST_F(VlLiveTest, TheSessionRecordCarriesTheTurnAcrossInterruptionsAndFailedWrites) {
  register_app();
  const std::string turns = join_path(world.data_home(), "state/turns");
  const std::string history = timeline_file_path(world.data_home(), app);
  Json p = payload("i1", app);
  // Works on a copy of the payload, so the tool fields do not reach the prompt and stop hooks that
  // follow.
  auto edit = [&](const std::string& file) {
    Json t = p;
    t["tool_name"] = "Edit";
    t["tool_input"] = Json::object({{"file_path", join_path(app, file)}});
    world.now_ms += 100;
    expect_quiet(world.live({"tick"}, t));
  };
  // Returns the time of the hook in the form a timeline line uses, to be compared with the line's
  // start later.
  auto prompt = [&](const char* text) {
    Json t = p;
    t["prompt"] = text;
    world.now_ms += 1000;
    expect_quiet(world.live({"running"}, t));
    return format_iso_ms(world.now_ms);
  };

  // The prompt hook writes no file for the turn; the first edit does.
  (void)prompt("First");
  EXPECT_FALSE(path_exists(join_path(turns, "i1.json")));
  edit("a.cpp");
  EXPECT_TRUE(path_exists(join_path(turns, "i1.json")));
  // Interrupted before its stop hook: the next prompt starts afresh, without a.cpp.
  const std::string second = prompt("Second");
  edit("b.cpp");
  // A history that cannot be written keeps the turn for the next stop hook.
  ASSERT_TRUE(ensure_dir(history));
  // A folder now stands where the history file belongs, so the line cannot be written. The hook
  // reports that, and the turn has to survive it.
  world.now_ms += 100;
  EXPECT_NE(world.live({"waiting"}, p).err, "");
  // rmdir takes only an empty folder, so this also shows that the failed write left nothing
  // inside.
  ASSERT_EQ(::rmdir(history.c_str()), 0);
  world.now_ms += 100;
  expect_quiet(world.live({"waiting"}, p));
  expect_quiet(world.live({"waiting"}, p));  // and only once

  auto lines = load_timeline(history, std::nullopt);
  ASSERT_EQ(lines.size(), 1u);
  // The line starts at the second prompt, although it was written by a later stop hook than the
  // one that failed.
  EXPECT_EQ(lines[0].at, second);
  EXPECT_EQ(lines[0].prompt, "Second");
  EXPECT_EQ(lines[0].files, std::vector<std::string>{"b.cpp"});
  EXPECT_FALSE(path_exists(join_path(turns, "i1.json")));
  // A turn without edits needs no state file at all.
  const std::string third = prompt("Third");
  // The turn's start and prompt are in the session record, so the stop can write the line without
  // a turn file ever having existed.
  world.now_ms += 100;
  expect_quiet(world.live({"waiting"}, p));
  lines = load_timeline(history, std::nullopt);
  ASSERT_EQ(lines.size(), 2u);
  // The newest line comes first: the third turn is at 0, before the second.
  EXPECT_EQ(lines[0].at, third);
  EXPECT_EQ(lines[0].prompt, "Third");
}

// Checks the two limits one after the other: how many names the turn keeps on the disk, and how
// many of them the timeline line lists.
TEST_F(VlLiveTest, AHugePatchIsCountedWhileTheTurnKeepsItsLimit) {
  register_app();
  Json p = payload("h1", app);
  p["prompt"] = "Generate";
  expect_quiet(world.live({"running"}, p));
  p.erase("prompt");
  const std::size_t total = cli::kTurnFileLimit + 500;
  std::string patch = "*** Begin Patch\n";
  // Each header line in the patch names one file, so this single tool call edits 500 files more
  // than a turn keeps.
  for (std::size_t i = 0; i < total; ++i) patch += "*** Add File: gen/f" + std::to_string(i) + ".txt\n+x\n";
  p["tool_name"] = "apply_patch";
  p["tool_input"] = Json::object({{"patch", patch}});
  expect_quiet(world.live({"tick"}, p));
  auto turn = cli::read_turn_state(join_path(world.data_home(), "state/turns/h1.json"));
  ASSERT_TRUE(turn);
  EXPECT_EQ(turn->files.size(), cli::kTurnFileLimit);
  // What does not fit is counted instead of dropped, so the total stays known.
  EXPECT_EQ(turn->more_files, 500u);

  p.erase("tool_name");
  p.erase("tool_input");
  expect_quiet(world.live({"waiting"}, p));
  auto lines = load_timeline(timeline_file_path(world.data_home(), app), std::nullopt);
  ASSERT_EQ(lines.size(), 1u);
  // Kept names and counted ones are added up again. The line lists only the first 20, f0 to f19,
  // in the order of the patch.
  EXPECT_EQ(lines[0].file_count, total);
  ASSERT_EQ(lines[0].files.size(), 20u);
  EXPECT_EQ(lines[0].files[19], "gen/f19.txt");
}

TEST_F(VlLiveTest, NoTimelineForUnregisteredProjectsOrCodex) {
  Json p = payload("u1", app);
  p["prompt"] = "hello";
  expect_quiet(world.live({"running"}, p));
  expect_quiet(world.live({"waiting"}, p));
  EXPECT_FALSE(path_exists(timeline_file_path(world.data_home(), app)));
  // From here on a missing registration can no longer be why the file is absent.
  register_app();
  expect_quiet(world.live({"running", "--source", "codex"}, payload("c1", app)));
  expect_quiet(world.live({"waiting", "--source", "codex"}, payload("c1", app)));
  EXPECT_FALSE(path_exists(timeline_file_path(world.data_home(), app)));
}

// An agent may treat a failing hook as a reason to stop, so bad input and bad arguments give one
// line on the error stream and still exit with 0.
TEST_F(VlLiveTest, NeverBreaksTheAgent) {
  struct Case {
    const char* name;
    std::string input;
    bool truncated;
    std::string err;
  } cases[] = {
      {"malformed", "{\"session_id\": \"m1\", ", false, "vl live: the hook input is not a JSON object\n"},
      {"not an object", "[1]", false, "vl live: the hook input is not a JSON object\n"},
      {"no input", "", false, "vl live: the hook input is not a JSON object\n"},
      {"no session", R"({"cwd": "/x"})", false, "vl live: the hook input has no session_id\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Goes through vl and not live, because these texts must reach the command exactly as they
    // are. None is marked as cut, so the malformed one is not salvaged either.
    auto r = world.vl({"live", "tick"}, c.input, c.truncated);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  auto bad_step = world.vl({"live", "later"}, "{}");
  EXPECT_EQ(bad_step.code, 0);
  // The input here has no session_id, yet the message is about the step: the arguments are judged
  // before the input.
  EXPECT_EQ(bad_step.err, "vl live: unknown step: later\n");
  auto bad_option = world.vl({"live", "tick", "--source", "cursor"}, "{}");
  EXPECT_EQ(bad_option.code, 0);
  // An unknown value is reported under the name of its option, not as the value itself.
  EXPECT_EQ(bad_option.err, "vl live: unknown option: --source\n");

  // A data folder that cannot be written: one line, still 0.
  ASSERT_TRUE(write_file_atomic(world.data_home(), "a file where the folder should be"));
  // The path of the data folder is now a plain file, so nothing can be created below it.
  auto r = world.live({"running"}, payload("w1", app));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  // Only the beginning is compared, as the rest may differ between systems.
  EXPECT_TRUE(r.err.starts_with("vl live: could not record the hook call: ")) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

TEST_F(VlLiveTest, AHugeToolResponseIsSkippedNotTheEvent) {
  Json p = payload("big", app);
  p["tool_name"] = "Grep";
  p["tool_input"] = Json::object({{"pattern", "x"}});
  std::string text = stringify(p);
  text.pop_back();  // reopen the object
  // The response alone is as long as the limit, so the cut falls inside its run of x, after the
  // members that matter.
  text += R"(,"tool_response":{"output":")" + std::string(cli::kHookInputLimit, 'x') + R"("}})";
  ASSERT_GT(text.size(), cli::kHookInputLimit);
  // Passing true marks the input as cut, which lets the salvage drop the response and keep the
  // tool name. Grep then still gives "search".
  auto r = world.vl({"live", "tick"}, text.substr(0, cli::kHookInputLimit), true);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  auto s = world.session("big");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->activity, "search");
}

// Adds what queued jobs need beyond a live session: a link file, and a git repository where
// commits are tested. Logging in is left to each test.
class VlJobsTest : public VlLiveTest {
 protected:
  // The path "." covers the whole project folder, so a hook running in src finds the same project
  // P1.
  void link_app() {
    ASSERT_TRUE(write_file_atomic(join_path(app, ".vorlane.json"),
                                  R"({"workspace": "w1", "projects": [{"id": "P1", "paths": ["."]}]})"));
  }
  // The identity is given on the command line, so commits work on a machine where git has none
  // configured. The arguments are taken by value because the common ones are put in front of them.
  void git(std::vector<std::string> args) {
    args.insert(args.begin(), {"git", "-C", app, "-c", "user.name=T", "-c", "user.email=t@example.com"});
    auto r = os::run_process(args);
    ASSERT_TRUE(r && r->success()) << (r ? r->err : r.error().message);
  }
  std::string head() {
    std::vector<std::string> argv = {"git", "-C", app, "rev-parse", "HEAD"};
    auto r = os::run_process(argv);
    // git ends the hash with a newline, which would spoil the comparison with a job's action.
    return r ? std::string(js_trim(r->out)) : std::string();
  }
};

// Takes the conditions one at a time: the first hook lacks the login, the second the link file,
// and the third has both but finds the flag of the server-less mode.
TEST_F(VlJobsTest, NothingIsQueuedWithoutLoginLinkOrServer) {
  link_app();
  expect_quiet(world.live({"running"}, payload("j0", app)));
  EXPECT_TRUE(world.jobs().empty());  // no login
  world.log_in();
  expect_quiet(world.live({"running"}, payload("j0", world.project("elsewhere"))));
  EXPECT_TRUE(world.jobs().empty());  // no link file
  ASSERT_TRUE(ensure_dir(local_store_dir(world.data_home())));
  // The flag is an empty file; that it exists is what counts.
  ASSERT_TRUE(write_file_atomic(enabled_flag_path(world.data_home()), ""));
  expect_quiet(world.live({"running"}, payload("j0", app)));
  EXPECT_TRUE(world.jobs().empty());  // server-less
}

TEST_F(VlJobsTest, LiveCaptureAndIngestRecords) {
  link_app();
  world.log_in();
  Json p = payload("j1", join_path(app, "src"));
  p["prompt"] = "plan it";
  expect_quiet(world.live({"running"}, p));
  p.erase("prompt");
  p["tool_name"] = "TodoWrite";
  p["tool_input"] = Json::parse(R"({"todos": [{"content": "a", "status": "in_progress"}]})");
  p["tool_response"] = Json::parse(R"({"ok": true})");
  expect_quiet(world.live({"tick"}, p));
  expect_quiet(world.live({"end", "--ingest"}, payload("j1", app)));

  auto jobs = world.jobs();
  ASSERT_EQ(jobs.size(), 5u);
  std::vector<std::string> kinds;
  // Capture and ingest jobs have no action, so their text ends with the colon.
  for (const auto& j : jobs) kinds.push_back(json_text(j, "kind") + ":" + json_text(j, "action"));
  EXPECT_EQ(kinds, (std::vector<std::string>{"live:running", "live:tick", "capture:", "live:end", "ingest:"}));
  const Json& first = jobs[0];
  std::vector<std::string> keys;
  for (const auto& [k, v] : first.items()) keys.push_back(k);
  // Pins the order in which the members are written, not just their presence.
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "createdAt", "payload", "projectId", "source", "origin", "action"}));
  EXPECT_EQ(first["projectId"], "P1");
  // The name in a job is not the one in the session record, where the same default tool is
  // "claude_vscode".
  EXPECT_EQ(first["source"], "claude-code");
  EXPECT_EQ(first["origin"], "cli");
  EXPECT_EQ(first["createdAt"], format_iso_ms(world.now_ms));
  EXPECT_EQ(first["payload"]["prompt"], "plan it");
  // The live record leaves the tool's response out, while the capture record of the same tick,
  // checked next, keeps it.
  EXPECT_FALSE(jobs[1]["payload"].contains("tool_response"));
  EXPECT_EQ(jobs[2]["payload"]["tool_response"]["ok"], true);
  EXPECT_EQ(jobs[2]["payload"]["tool_input"]["todos"][0]["content"], "a");
  // Jobs are picked up from this folder as files, so no unfinished or temporary one may remain
  // beside them.
  for (const auto& name : list_file_names(join_path(world.data_home(), "jobs"))) EXPECT_TRUE(name.ends_with(".json")) << name;

  expect_quiet(world.live({"tick", "--source", "gemini"}, payload("j2", app)));
  EXPECT_EQ(world.jobs().back()["source"], "gemini");
}

TEST_F(VlJobsTest, ACommitQueuesAGitRecordOnce) {
  link_app();
  world.log_in();
  git({"init", "-q"});
  git({"commit", "-q", "--allow-empty", "-m", "first"});
  // git stamps commits with the real time, so the world's clock is moved to it before the hook
  // looks at the commit.
  world.now_ms = static_cast<std::int64_t>(now_ms());
  Json p = payload("g1", app);
  p["tool_name"] = "Bash";
  // The commit is the second command of the line and has an option between git and commit; it must
  // be recognised all the same.
  p["tool_input"] = Json::object({{"command", "git add -A && git -c core.editor=true commit -m 'first'"}});
  expect_quiet(world.live({"tick"}, p));
  auto jobs = world.jobs();
  // The live record of the tick comes first and the git record after it.
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1]["kind"], "git");
  EXPECT_EQ(jobs[1]["action"], head());
  // A temporary folder may be reached through a symbolic link, so the job's root is compared with
  // the resolved path, and the hash is made from that one.
  EXPECT_EQ(jobs[1]["repoRoot"], resolve_real_path(app));
  EXPECT_EQ(jobs[1]["repoHash"], repo_key(resolve_real_path(app)));
  EXPECT_EQ(jobs[1]["projectId"], "P1");

  // The same HEAD again (a commit that failed), and a command that is no commit: no record.
  expect_quiet(world.live({"tick"}, p));
  p["tool_input"] = Json::object({{"command", "git log --oneline"}});
  // HEAD has moved now, so an unchanged commit cannot be what keeps the next tick from queuing a
  // git record; the command, git log, does.
  git({"commit", "-q", "--allow-empty", "-m", "second"});
  expect_quiet(world.live({"tick"}, p));
  // The first tick gave two jobs, and the two ticks since then gave a live record each.
  EXPECT_EQ(world.jobs().size(), 4u);

  p["tool_input"] = Json::object({{"command", "git commit -q --allow-empty -m second"}});
  expect_quiet(world.live({"tick"}, p));
  jobs = world.jobs();
  // The commit made before the git log tick is still new to the queue, so this tick adds a live
  // and a git record: 4 + 2 = 6.
  ASSERT_EQ(jobs.size(), 6u);
  EXPECT_EQ(jobs[5]["kind"], "git");
  EXPECT_EQ(jobs[5]["action"], head());
}

}  // namespace
}  // namespace vl
