// test-label: platform
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/agent/codex_app.h"
#include "core/agent/platform.h"
#include "core/os/fake/fake_os.h"
#include "core/shared/js.h"
#include "tests/support/env_guard.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs MacPlatform against fake processes, applications, scripts, opener and clock, with real
// files under a temporary root. A test usually fills the fakes and writes session, host or editor
// files, calls the platform, then checks both the answer and what the fakes recorded. Process data
// flows from the agent up through its ancestors to a terminal or editor, and files supply what
// processes cannot tell, such as a session's origin, transcript or task. SetUp must redirect the
// environment before it creates the platform. The last test checks title_names_folder on its own,
// the rule for finding a folder's name in a window title.
class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name in the path keeps tests apart within one process, and the pid keeps parallel
    // runs apart.
    root_ = fs::temp_directory_path() / ("vl-platform-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "data" / "state" / "hosts");
    fs::create_directories(root_ / "data" / "local" / "sessions");
    // Editor storage and Codex logs are looked up below HOME, so this points them at files the
    // test writes.
    env_.set("HOME", (root_ / "home").string());
    env_.unset("USERPROFILE");
    env_.unset("APPDATA");
    // An inherited override would replace the terminal names that the tests expect from the
    // process scan.
    env_.unset("VORLANE_TERMINAL_APP");
    platform_ = std::make_unique<MacPlatform>(data(), PlatformDeps{fake_.services(), &editors_, &cache_});
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string data() const { return (root_ / "data").string(); }
  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  // Writes the storage file in which an editor lists its open windows. Folders go into the JSON
  // and the file URL unescaped, so they must not contain quotes, backslashes or characters that a
  // URL would encode.
  void editor_windows(const std::vector<std::string>& folders) {
    std::string list;
    for (const auto& f : folders)
      list += (list.empty() ? "" : ",") + std::string(R"({"folder":"file://)") + f + "\"}";
    write(root_ / "home" / ".config" / "Code" / "User" / "globalStorage" / "storage.json",
          R"({"windowsState":{"openedWindows":[)" + list + "]}}");
  }

  fs::path root_;
  test::EnvGuard env_;
  os::FakeOs fake_;
  // Initialised from fake_, so it must stay declared after it.
  Editors editors_{fake_.services()};
  HostAppCache cache_;
  // Holds pointers to editors_ and cache_. Declared last, it is destroyed first, while both still
  // exist.
  std::unique_ptr<MacPlatform> platform_;
};

TEST_F(PlatformTest, EditorForFolderPrefersTheLongestCoveringWindow) {
  editor_windows({"/p", "/p/sub", "/q", (root_ / "home" / "proj").string(), root_.string()});
  struct Case {
    std::string request;
    std::optional<std::string> answer;
  };
  // Paths are compared by whole components: /p/sub/x lies in both /p and /p/sub and gets the
  // longer, while /pp merely shares letters with /p and gets nothing.
  const Case cases[] = {
      {"/p/sub/x", "/p/sub"},
      {"/p/sub/", "/p/sub"},
      {"/p", "/p/sub"},  // a window inside the requested folder; the longer one wins
      {"/q//", "/q"},    // trailing separators of the request do not count
      {"/q\\", "/q"},
      {"/q/deep/er", "/q"},
      {"/pp", std::nullopt},
      {"/r", std::nullopt},
      // The home folder is not answered by every project inside it, only by a window that
      // shows home or a folder containing it.
      {(root_ / "home").string(), root_.string()},
      {(root_ / "home").string() + "/", root_.string()},
  };
  for (const auto& c : cases) EXPECT_EQ(platform_->editor_for_folder(c.request), c.answer) << c.request;
}

TEST_F(PlatformTest, AgentHostAppCachesAndSkipsEditorHosts) {
  auto& procs = *fake_.processes;
  procs.add(10, 1, "/usr/share/code/code");
  procs.add(11, 10, "codex");  // its nearest known host is an editor: no answer from it
  procs.add(20, 1, "/Applications/iTerm.app/Contents/MacOS/iTerm2");
  procs.add(21, 20, "-zsh");
  procs.add(22, 21, "/usr/local/bin/codex");

  EXPECT_EQ(platform_->agent_host_app("claude_app"), "Claude");
  EXPECT_EQ(platform_->agent_host_app("cursor"), std::nullopt);
  EXPECT_EQ(platform_->agent_host_app(std::nullopt), std::nullopt);
  // The three answers above come without listing processes.
  EXPECT_EQ(procs.list_calls, 0);

  // Pid 11 gives nothing because it runs under an editor, so the answer comes from 22, through the
  // shell at 21, to iTerm at 20.
  EXPECT_EQ(platform_->agent_host_app("codex"), "iTerm");
  // With the processes gone, a cached answer can be told from a fresh scan.
  procs.processes.clear();
  fake_.clock->advance(1999ms);
  EXPECT_EQ(platform_->agent_host_app("codex"), "iTerm");  // from the cache
  EXPECT_EQ(procs.list_calls, 1);
  // This makes 2000 ms since the scan, the point at which the cached answer expires.
  fake_.clock->advance(1ms);
  EXPECT_EQ(platform_->agent_host_app("codex"), std::nullopt);  // rescanned; a none is cached too
  EXPECT_EQ(procs.list_calls, 2);
  EXPECT_EQ(platform_->agent_host_app("codex"), std::nullopt);
  EXPECT_EQ(procs.list_calls, 2);

  // The override now names the terminal for tools and for the cli origin, yet cursor still gets no
  // answer, and the list count stays at 2 because no scan is needed.
  env_.set("VORLANE_TERMINAL_APP", "Ghostty");
  EXPECT_EQ(platform_->agent_host_app("gemini"), "Ghostty");
  EXPECT_EQ(platform_->agent_host_app("claude_vscode"), "Ghostty");
  EXPECT_EQ(platform_->agent_host_app("cursor"), std::nullopt);
  EXPECT_EQ(platform_->origin_host_app("cli"), "Ghostty");
  EXPECT_EQ(procs.list_calls, 2);
}

TEST_F(PlatformTest, OriginHostApps) {
  EXPECT_EQ(platform_->origin_host_app("cursor"), "Cursor");
  EXPECT_EQ(platform_->origin_host_app("chatgpt_app"), "ChatGPT");
  EXPECT_EQ(platform_->origin_host_app("claude_desktop"), "Claude");
  // The cli origin has no fixed application; it gets a name when the terminal override is set,
  // which SetUp has cleared.
  EXPECT_EQ(platform_->origin_host_app("cli"), std::nullopt);
  EXPECT_EQ(platform_->origin_host_app("vscode_ext"), std::nullopt);
  EXPECT_EQ(platform_->origin_host_app(std::nullopt), std::nullopt);
}

TEST_F(PlatformTest, FindSessionHostFromTheRecordOrTheProcessScan) {
  auto& procs = *fake_.processes;
  procs.add(20, 1, "/Applications/iTerm.app/Contents/MacOS/iTerm2");
  procs.add(21, 20, "-zsh", "ttys004");
  procs.add(22, 21, "codex", "ttys004", "/work/proj/src");
  // Pid 999 is not in the process table, so this record is stale. The next one points at the
  // running shell 21, and the third lacks an application.
  write(root_ / "data" / "state" / "hosts" / "gone.json", R"({"app":"Terminal","tty":"ttys001","pid":999})");
  write(root_ / "data" / "state" / "hosts" / "live.json", R"({"app":"Terminal","tty":"ttys001","pid":21})");
  write(root_ / "data" / "state" / "hosts" / "noapp.json", R"({"tty":"ttys001"})");

  auto live = platform_->find_session_host("live", "codex", "/work/proj", false);
  ASSERT_TRUE(live);
  EXPECT_EQ(live->app, "Terminal");
  // The record's terminal is used as written, although process 21 itself is on ttys004.
  EXPECT_EQ(live->tty, "ttys001");
  EXPECT_FALSE(live->guessed);

  // With false as the last argument a stale record ends the search; the loop below passes true and
  // gets the process scan instead.
  EXPECT_EQ(platform_->find_session_host("gone", "codex", "/work/proj", false), std::nullopt);
  for (const char* id : {"gone", "noapp"}) {
    // The trailing separator is ignored, and the agent's folder /work/proj/src counts as inside
    // /work/proj.
    auto scanned = platform_->find_session_host(id, "codex", "/work/proj/", true);
    ASSERT_TRUE(scanned) << id;
    EXPECT_EQ(scanned->app, "iTerm");
    EXPECT_EQ(scanned->tty, "ttys004");
    EXPECT_FALSE(scanned->ambiguous);
    EXPECT_TRUE(scanned->guessed);
  }
  // /work/pro is a prefix of /work/proj as text but not a parent folder, so it does not match.
  EXPECT_EQ(platform_->find_session_host(std::nullopt, "codex", "/work/pro", true), std::nullopt);
  EXPECT_EQ(platform_->find_session_host(std::nullopt, "cursor", "/work/proj", true), std::nullopt);

  // A second codex in the folder under the same terminal: ambiguous, no tty.
  procs.add(23, 21, "codex", "ttys004", "/work/proj");
  auto two = platform_->find_session_host(std::nullopt, "codex", "/work/proj", true);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->app, "iTerm");
  // The terminal is dropped even though both agents are on ttys004; the shared application is
  // still a usable answer.
  EXPECT_EQ(two->tty, std::nullopt);
  EXPECT_TRUE(two->ambiguous);
  // ... and one under another terminal: no answer.
  procs.add(30, 1, "/Applications/Utilities/Terminal.app/Contents/MacOS/Terminal");
  procs.add(31, 30, "codex", "ttys009", "/work/proj");
  // The candidates now lie under iTerm and Terminal, and with two applications neither is picked.
  EXPECT_EQ(platform_->find_session_host(std::nullopt, "codex", "/work/proj", true), std::nullopt);
}

// No terminal here selects a tab for another program: whatever runs, no script is asked.
TEST_F(PlatformTest, TerminalTabsAreNotSelected) {
  // Both applications run and the scripts have successful answers ready, so NotFound below cannot
  // come from a missing application or a failed script.
  fake_.apps->running_bundles = {"com.apple.Terminal", "com.googlecode.iterm2"};
  fake_.scripts->answers = {os::child_exit(0, "1\n"), os::child_exit(0, "/dev/ttys003\n")};
  for (const char* app : {"Terminal", "iTerm", "GNOME Terminal", "Warp"})
    EXPECT_EQ(platform_->focus_terminal_tab(app, "pts/3").kind, TabFocus::Kind::NotFound) << app;
  EXPECT_TRUE(fake_.scripts->calls.empty());
  EXPECT_TRUE(fake_.apps->activated.empty());
}

TEST_F(PlatformTest, DeepLinksOnlyWithHexIdentifiers) {
  // A slash or question mark would change the shape of the link, and an empty identifier would
  // name no thread.
  EXPECT_FALSE(platform_->open_codex_thread("ChatGPT", "a/b"));
  EXPECT_FALSE(platform_->open_codex_thread("ChatGPT", "x?y"));
  EXPECT_FALSE(platform_->open_codex_thread("ChatGPT", ""));
  // The identifier is well formed here; it is the editor that has no link. Two lines down it is
  // the tool.
  EXPECT_FALSE(platform_->open_editor_extension_link("Zed", "codex", "0198-ab"));
  EXPECT_FALSE(platform_->open_editor_extension_link("Cursor", "codex", "01;rm"));
  EXPECT_FALSE(platform_->open_editor_extension_link("Cursor", "gemini", "0198-ab"));
  // A refusal must come before the opener is called, not after.
  EXPECT_TRUE(fake_.opener->calls.empty());

  EXPECT_TRUE(platform_->open_codex_thread("ChatGPT", "0198-AB"));
  EXPECT_EQ(fake_.opener->calls.back().app, "ChatGPT");
  // Upper-case hex digits and hyphens pass, and the identifier goes into the link unchanged.
  EXPECT_EQ(fake_.opener->calls.back().target.url, "codex://threads/0198-AB");

  EXPECT_TRUE(platform_->open_editor_extension_link("Cursor", "codex", "0198-ab"));
  EXPECT_EQ(fake_.opener->calls.back().target.url, "cursor://openai.chatgpt/local/0198-ab");
  // The pause is taken on the fake clock, so the test checks its length without waiting.
  EXPECT_EQ(fake_.clock->slept, 300ms);

  // Claude sessions need a session record whose transcript exists.
  EXPECT_FALSE(platform_->open_editor_extension_link("Visual Studio Code", "claude_vscode", "abc"));
  write(root_ / "data" / "local" / "sessions" / "abc.json",
        R"({"id":"abc","transcript":")" + (root_ / "t.jsonl").string() + "\"}");
  // The record now exists but its transcript does not, which is still a refusal; creating the file
  // below is what changes the answer.
  EXPECT_FALSE(platform_->open_editor_extension_link("Visual Studio Code", "claude_vscode", "abc"));
  write(root_ / "t.jsonl", "{}\n");
  EXPECT_TRUE(platform_->open_editor_extension_link("Visual Studio Code", "claude_vscode", "abc"));
  EXPECT_EQ(fake_.opener->calls.back().app, "Visual Studio Code");
  EXPECT_EQ(fake_.opener->calls.back().target.url, "vscode://anthropic.claude-code/open?session=abc");

  // The next open fails, and a valid identifier does not hide that failure from the caller.
  fake_.opener->answers.push_back(fail(ErrorKind::NotFound, "no"));
  EXPECT_FALSE(platform_->open_codex_thread("ChatGPT", "01"));
}

TEST_F(PlatformTest, CodexThreadActiveFollowsTheLastActivityAfterTheTurn) {
  const std::string id = "0198aa";
  const std::string turn = "2025-01-02T03:04:05.000Z";
  const std::int64_t t = *parse_js_date(turn);
  write(root_ / "data" / "local" / "sessions" / (id + ".json"),
        R"({"id":")" + id + R"(","transcript":")" + (root_ / "rollout.jsonl").string() + "\"}");
  // The turn is the task_started event in the middle. The user message before it is older, and the
  // agent message after it is newer but is not a user turn. The carriage return on the middle line
  // checks that such line ends are accepted.
  write(
      root_ / "rollout.jsonl",
      R"({"type":"event_msg","timestamp":"2025-01-01T00:00:00.000Z","payload":{"type":"user_message"}})"
      "\n"
      R"({"type":"event_msg","timestamp":")" +
          turn +
          R"(","payload":{"type":"task_started"}})"
          "\r\n"
          R"({"type":"event_msg","timestamp":"2025-01-03T00:00:00.000Z","payload":{"type":"agent_message"}})"
          "\n");
  const std::string one_line =
      R"({"type":"event_msg","timestamp":")" + turn + R"(","payload":{"type":"user_message"}})";
  EXPECT_EQ(last_user_turn_ms(one_line), t);
  EXPECT_EQ(last_user_turn_ms(R"({"type":"response_item","payload":{"type":"user_message"}})"), std::nullopt);

  auto stamp = [](std::int64_t ms) { return format_iso_ms(ms); };
  const fs::path logs = root_ / "home" / "Library" / "Logs" / "com.openai.codex" / "2025" / "01" / "02";
  // The line at 2 s sets the expected answer. The one at 2.5 s belongs to a longer identifier; if
  // identifiers were matched by prefix, it would be the latest in the window and turn the answer
  // to inactive.
  write(logs / "a.log",
        stamp(t + 2000) + " info thread_stream_view_activity_changed conversationId=" + id +
            " active=true\n" + stamp(t + 5000) + " info thread_stream_view_activity_changed conversationId=" +
            id + " active=false\n" + stamp(t + 2500) +
            " info thread_stream_view_activity_changed conversationId=" + id + "x active=false\n");
  // Moves the fake wall clock to the real present, so that it agrees with the modification times
  // of the files just written.
  fake_.clock->advance(std::chrono::milliseconds(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::system_clock::now().time_since_epoch())
                                                     .count() -
                                                 fake_.clock->wall_ms()));

  EXPECT_FALSE(platform_->codex_thread_active(id));  // the application is not running
  fake_.apps->running_bundles = {"com.openai.codex"};
  EXPECT_TRUE(platform_->codex_thread_active(id));  // the line 5 s after the turn does not count

  // A later line of another file within the window says inactive: it wins.
  write(logs / "b.log",
        stamp(t + 2900) + " x thread_stream_view_activity_changed conversationId=" + id + "\tactive=false\n");
  // 2.9 s is later than the 2 s of a.log and still inside the window, so times are compared across
  // files. The tab after the identifier ends it just as a space does.
  EXPECT_FALSE(platform_->codex_thread_active(id));
  EXPECT_FALSE(platform_->codex_thread_active("ffff"));  // no session record
}

TEST_F(PlatformTest, OriginsRunningEditorsAndActivation) {
  write(root_ / "data" / "state" / "hosts" / "s1.json", R"({"origin":"vscode_ext"})");
  write(root_ / "data" / "state" / "hosts" / "s2.json", R"({"origin":"other"})");
  EXPECT_EQ(platform_->session_origin("s1"), "vscode_ext");
  // An origin that is not a known name is treated like a missing record.
  EXPECT_EQ(platform_->session_origin("s2"), std::nullopt);
  EXPECT_EQ(platform_->session_origin("s3"), std::nullopt);

  EXPECT_EQ(platform_->running_editor_app(), std::nullopt);
  fake_.apps->running_bundles = {"com.vscodium", "com.todesktop.230313mzl4w4u92"};
  // Cursor is second in the running list but is still chosen, so the list's order does not decide.
  EXPECT_EQ(platform_->running_editor_app(), "Cursor");

  fake_.apps->running = {{"Cursor", "/usr/bin/cursor"}};
  ActionResult ok = platform_->activate_app("Cursor");
  EXPECT_TRUE(ok.done);
  EXPECT_EQ(ok.how, "focus");
  // The duration is read from the fake clock, which does not move during the call.
  EXPECT_EQ(ok.ms, 0u);
  ActionResult missing = platform_->activate_app("Zed");
  EXPECT_FALSE(missing.done);
  // The message says that the application was not found and appends the requested name.
  EXPECT_EQ(missing.error, "앱을 찾지 못했다: Zed");
  EXPECT_FALSE(missing.how);
  fake_.apps->available = false;
  EXPECT_EQ(platform_->activate_app("Cursor").error, "notSupportedOS");
  EXPECT_FALSE(platform_->wait_frontmost("Cursor"));
  // Without application support the wait gives up at once instead of polling.
  EXPECT_EQ(fake_.clock->slept, 0ms);
}

TEST_F(PlatformTest, FindSessionHostCarriesTheAgentProcess) {
  auto& procs = *fake_.processes;
  // One shell runs both agents in the same folder, so the tool name is what separates 42 from 52.
  procs.add(40, 1, "xterm");
  procs.add(41, 40, "bash", "pts/2");
  procs.add(42, 41, "claude", "pts/2", "/work/a");
  procs.add(52, 41, "codex", "pts/2", "/work/a");
  write(root_ / "data" / "state" / "hosts" / "rec.json", R"({"app":"XTerm","tty":"pts/2","pid":42})");
  write(root_ / "data" / "state" / "hosts" / "bare.json", R"({"tty":"pts/2","pid":42})");
  write(root_ / "data" / "state" / "hosts" / "gone.json", R"({"tty":"pts/2","pid":999})");

  EXPECT_EQ(platform_->find_session_host("rec", "claude", "/work/a", true)->pid, 42u);
  // A record without an application: the scan answers first, then the record's process.
  auto scanned = platform_->find_session_host("bare", "codex", "/work/a", true);
  ASSERT_TRUE(scanned);
  // The scan finds the codex process at 52 under xterm, and its pid replaces the 42 of the record.
  EXPECT_EQ(scanned->app, "XTerm");
  EXPECT_EQ(scanned->pid, 52u);
  auto bare = platform_->find_session_host("bare", "claude", "/work/a", true);
  ASSERT_TRUE(bare);
  // For claude the record's live process 42 is returned without an application, even though it
  // runs under xterm.
  EXPECT_EQ(bare->app, std::nullopt);
  EXPECT_EQ(bare->pid, 42u);
  // Pid 999 is not running and the record names no application, so nothing is left to return.
  EXPECT_EQ(platform_->find_session_host("gone", "claude", "/work/a", true), std::nullopt);
}

TEST_F(PlatformTest, FocusHostWindowWalksUpToTheWindowOwner) {
  auto& procs = *fake_.processes;
  // One server process owns the windows of both shells, so the process chain alone cannot tell
  // which window belongs to which agent.
  procs.add(10, 1, "/usr/libexec/gnome-terminal-server");
  procs.add(11, 10, "bash", "pts/1");
  procs.add(12, 11, "claude", "pts/1", "/home/u/alpha");
  procs.add(13, 10, "bash", "pts/2");
  procs.add(14, 13, "claude", "pts/2", "/home/u/beta");
  procs.add(20, 1, "xterm");
  procs.add(21, 20, "bash", "pts/3");
  procs.add(22, 21, "claude", "pts/3");
  procs.add(30, 1, "/usr/share/code/code");
  procs.add(31, 30, "bash", "pts/4");
  procs.add(32, 31, "claude", "pts/4");
  procs.add(40, 1, "orphan-agent");
  write(root_ / "data" / "local" / "sessions" / "s9.json",
        R"({"id":"s9","tool":"claude","cwd":"/x","root":"/x","status":"running","task":"fix the parser",)"
        R"("started_at":"2026-01-01T00:00:00Z","last_seen_at":"2026-01-01T00:00:00Z"})");
  auto& apps = *fake_.apps;
  // Each entry holds the window id, the owner's pid, the title and the application. Of the four
  // windows of pid 10, "alphabet" must not match the folder alpha, and 103 carries the task of
  // session s9.
  apps.windows = {
      {"100", 10, "u@host: ~/beta", "GNOME Terminal"},
      {"101", 10, "u@host: ~/alphabet", "GNOME Terminal"},
      {"102", 10, "alpha — claude", "GNOME Terminal"},
      {"103", 10, "fix the parser", "GNOME Terminal"},
      {"200", 20, "xterm", "XTerm"},
      {"300", 30, "main.cpp — proj", "Visual Studio Code"},
  };
  apps.active = "100";

  // Several windows of the terminal server: the one that names the folder, wherever it lies.
  WindowFocus a = platform_->focus_host_window(12, "/home/u/alpha", std::nullopt);
  EXPECT_EQ(a.kind, WindowFocus::Kind::Focused);
  EXPECT_EQ(apps.activated_windows, std::vector<std::string>{"102"});
  EXPECT_EQ(a.app, "GNOME Terminal");
  EXPECT_FALSE(a.only_window);
  EXPECT_TRUE(a.in_front);
  // ... else the one that names the session's task, else the topmost.
  EXPECT_EQ(platform_->focus_host_window(14, "/home/u/gamma", "s9").kind, WindowFocus::Kind::Focused);
  EXPECT_EQ(apps.activated_windows.back(), "103");
  platform_->focus_host_window(14, "/home/u/gamma", std::nullopt);
  EXPECT_EQ(apps.activated_windows.back(), "103");  // now on top
  // The one window of a terminal, of an editor.
  WindowFocus x = platform_->focus_host_window(22, "/w", std::nullopt);
  EXPECT_EQ(apps.activated_windows.back(), "200");
  EXPECT_TRUE(x.only_window);
  EXPECT_FALSE(x.editor);
  WindowFocus e = platform_->focus_host_window(32, "/w", std::nullopt);
  EXPECT_EQ(apps.activated_windows.back(), "300");
  EXPECT_TRUE(e.editor);
  // No window on the chain, or an agent that is gone.
  const auto before = apps.activated_windows.size();
  // Process 40 has no ancestor to climb to and 77 is not in the table; both end as NoWindow, and
  // the count below shows that nothing was activated.
  EXPECT_EQ(platform_->focus_host_window(40, "/w", std::nullopt).kind, WindowFocus::Kind::NoWindow);
  EXPECT_EQ(platform_->focus_host_window(77, "/w", std::nullopt).kind, WindowFocus::Kind::NoWindow);
  EXPECT_EQ(apps.activated_windows.size(), before);

  // A desktop that can neither list windows nor bring one forward says so.
  apps.available = false;
  EXPECT_EQ(platform_->focus_host_window(12, "/home/u/alpha", std::nullopt).kind, WindowFocus::Kind::Unsupported);

  // A desktop that activates by process (GNOME Shell's extension) gets the agent and the
  // folder's name; what it answers decides.
  apps.process_activations.clear();
  apps.process_answer = {};
  // Window listing is still unavailable here, so this route works without it. The desktop receives
  // the agent's own pid 12, not the server's 10, and the trailing separator does not empty the
  // folder name.
  WindowFocus g = platform_->focus_host_window(12, "/home/u/alpha/", std::nullopt);
  EXPECT_EQ(g.kind, WindowFocus::Kind::Focused);
  EXPECT_EQ(apps.process_activations, (std::vector<std::pair<std::uint32_t, std::string>>{{12, "alpha"}}));
  EXPECT_EQ(g.app, "GNOME Terminal");
  EXPECT_TRUE(g.in_front);
  EXPECT_FALSE(g.only_window) << "the shell does not say which window of the process";
  apps.process_answer = vl::fail(vl::ErrorKind::NotFound, "no window");
  // NotFound means that the desktop answered and had no window, while other errors, such as the
  // timeout below, are reported as Failed.
  EXPECT_EQ(platform_->focus_host_window(12, "/home/u/alpha", std::nullopt).kind, WindowFocus::Kind::NoWindow);
  apps.process_answer = vl::fail(vl::ErrorKind::Timeout, "the shell did not answer");
  EXPECT_EQ(platform_->focus_host_window(12, "/home/u/alpha", std::nullopt).kind, WindowFocus::Kind::Failed);
}

TEST(TitleNamesFolder, Table) {
  struct Case {
    std::string_view title, folder;
    bool names;
  };
  // The folder's last name must stand alone in the title. "my-app" and "app2" extend it, and so
  // does "app.py", whereas the final dot in "Working in app." ends a sentence. A path below home
  // also matches in its ~ form, and the root folder has no name to find.
  const Case cases[] = {
      {"u@host: /work/app", "/work/app", true},
      {"u@host: ~/code/app", "/home/u/code/app", true},
      {"app — claude", "/work/app", true},
      {"[app] vim", "/work/app/", true},
      {"Working in app.", "/work/app", true},
      {"app2 — claude", "/work/app", false},
      {"my-app — bash", "/work/app", false},
      {"app.py - editor", "/work/app", false},
      {"bash", "/work/app", false},
      {"anything", "/", false},
      {"프로젝트 열림", "/work/프로젝트", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(title_names_folder(c.title, c.folder, "/home/u"), c.names) << c.title << " / " << c.folder;
}

}  // namespace
}  // namespace vl
