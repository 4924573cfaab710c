// test-label: platform
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/agent/chain.h"
#include "core/agent/procs.h"
#include "core/os/fake/fake_os.h"
#include "core/shared/paths.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// Drives the path from raw process records to the application that hosts an agent, using a fake
// process source. read_process_table turns the records into a table keyed by pid,
// process_ancestors climbs that table, host_app_from_command classifies one command, and
// find_agent_hosts combines these into a walk over the matching agents. The later tests read
// per-session host records from files under a temporary home, then check origin names and two
// lookups in the environment. The record tests must write a file before reading it, while the
// process tests build the table after filling the source.
TEST(ProcessTable, CommandsTerminalsAndSkippedRecords) {
  os::FakeProcesses source;
  os::RawProcess zombie{10, 2, "worker", std::nullopt, true, "pts/1", std::nullopt};
  os::RawProcess hidden{11, 2, "short-name-only", std::nullopt, false, "ttys003", std::nullopt};
  os::RawProcess login{12, 2, "zsh", "-zsh", false, "pts/4", std::nullopt};
  os::RawProcess spaced{13, 2, "node", "  node\t", false, "console", std::nullopt};
  os::RawProcess invalid{14, 2, "x", std::string("bad\xff"), false, std::nullopt, std::nullopt};
  os::RawProcess negative{-5, 2, "neg", "neg", false, std::nullopt, std::nullopt};
  os::RawProcess orphan{15, -1, "orphan", "orphan", false, std::nullopt, std::nullopt};
  source.processes = {zombie, hidden, login, spaced, invalid, negative, orphan};

  ProcessTable t = read_process_table(source);
  // Seven records go in and five stay: the one with pid -5 and the one with parent -1 are dropped.
  EXPECT_EQ(t.size(), 5u);
  EXPECT_EQ(t[10].command, "<defunct>");
  EXPECT_EQ(t[10].tty, "pts/1");
  // Without a command line the short name stands in, unless the process is defunct, as pid 10
  // shows.
  EXPECT_EQ(t[11].command, "short-name-only");
  EXPECT_EQ(t[11].tty, "ttys003");
  EXPECT_EQ(t[12].command, "-zsh");
  EXPECT_EQ(base_name(t[12].command), "-zsh");
  EXPECT_EQ(t[13].command, "node");
  EXPECT_EQ(t[13].tty, std::nullopt);  // not a terminal name
  // The byte 0xff is not valid UTF-8, so it becomes U+FFFD, whose encoding is EF BF BD; the record
  // itself is kept.
  EXPECT_EQ(t[14].command, "bad\xEF\xBF\xBD");
  EXPECT_FALSE(t.contains(-5));
  EXPECT_FALSE(t.contains(15));
}

TEST(ProcessTable, AncestorsStopAtInitAMissingParentAndTwelve) {
  os::FakeProcesses source;
  source.add(100, 1, "launchd-child");
  source.add(200, 999, "lost");  // its parent is not in the table
  // Builds a line of twenty processes in which each one's parent is the pid before it, so 319 has
  // nineteen ancestors, more than the limit of twelve.
  for (int pid = 300; pid < 320; ++pid) source.add(pid, pid == 300 ? 1 : pid - 1, "p" + std::to_string(pid));
  ProcessTable t = read_process_table(source);

  // Parent 1 is not reported as an ancestor, so a direct child of init has an empty chain.
  EXPECT_TRUE(process_ancestors(t, 100).empty());
  EXPECT_TRUE(process_ancestors(t, 200).empty());
  EXPECT_TRUE(process_ancestors(t, 12345).empty());
  auto chain = process_ancestors(t, 319);
  // The nearest ancestor comes first: 318 down to 307 makes twelve. The assertion stops the test
  // before front() and back() could touch an empty result.
  ASSERT_EQ(chain.size(), 12u);
  EXPECT_EQ(chain.front().pid, 318);
  EXPECT_EQ(chain.back().pid, 307);
  EXPECT_EQ(process_ancestors(t, 303).size(), 3u);  // 302, 301, 300; 300's parent is 1
}

TEST(HostApp, FromCommands) {
  using K = HostApp::Kind;
  struct Case {
    const char* command;
    K kind;
    const char* name;
  };
  // A known program name wins even inside an unknown bundle, as with kitty in Other.app. Editors
  // carry an empty name, since their kind is the whole answer. iTermServer matches with a version
  // suffix, but the shorter iTermServe does not. The name's case can depend on the source: the
  // bundle gives Alacritty, the bare program alacritty.
  const Case cases[] = {
      {"/Applications/iTerm.app/Contents/MacOS/iTerm2", K::Terminal, "iTerm"},
      {"/usr/local/bin/wezterm-gui", K::Terminal, "WezTerm"},
      {"/Applications/Other.app/Contents/MacOS/kitty", K::Terminal, "kitty"},
      {"node", K::Unknown, ""},
      {"/Applications/Visual Studio Code.app/Contents/Frameworks/Code Helper (Plugin).app/Contents/MacOS/x",
       K::Editor, ""},
      {"/Applications/Utilities/Terminal.app/Contents/MacOS/Terminal", K::Terminal, "Terminal"},
      {"iTermServer-3.5.0", K::Terminal, "iTerm"},
      {"iTermServe", K::Unknown, ""},
      {"/opt/ghostty/ghostty", K::Terminal, "ghostty"},
      {"/Applications/Alacritty.app/Contents/MacOS/alacritty", K::Terminal, "Alacritty"},
      {"/Applications/Claude.app/Contents/MacOS/Claude", K::App, "Claude"},
      {"/Applications/ChatGPT.app/Contents/MacOS/ChatGPT", K::App, "ChatGPT"},
      // Linux program names.
      {"/usr/share/code/code", K::Editor, ""},
      {"/usr/share/codium/codium", K::Editor, ""},
      {"/usr/libexec/gnome-terminal-server", K::Terminal, "GNOME Terminal"},
      {"/usr/bin/konsole", K::Terminal, "Konsole"},
      {"xterm", K::Terminal, "XTerm"},
      {"/usr/bin/xfce4-terminal", K::Terminal, "Xfce Terminal"},
      {"/usr/bin/tilix", K::Terminal, "Tilix"},
      {"/usr/bin/alacritty", K::Terminal, "alacritty"},
      {"/usr/bin/Code", K::Editor, ""},
      {".app/x", K::Unknown, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    HostApp h = host_app_from_command(c.command);
    EXPECT_EQ(h.kind, c.kind);
    EXPECT_EQ(h.name, c.name);
  }
}

TEST(AgentHosts, WalkFindsTerminalEditorOrNothing) {
  os::FakeProcesses source;
  // Terminal -> login shell (on a tty) -> codex
  source.add(10, 1, "/Applications/Utilities/Terminal.app/Contents/MacOS/Terminal");
  source.add(11, 10, "-zsh", "ttys003");
  source.add(12, 11, "codex", "ttys003", "/work/a");
  // VS Code's integrated terminal: the editor is the first known host
  source.add(20, 1, "/usr/share/code/code");
  source.add(21, 20, "/bin/bash", "pts/7");
  source.add(22, 21, "/usr/local/bin/codex", std::nullopt, "/work/b");
  // no known host at all
  source.add(30, 1, "/usr/sbin/sshd");
  source.add(31, 30, "codex");
  // a different tool
  source.add(40, 11, "gemini", "ttys003");
  ProcessTable t = read_process_table(source);

  // Keyed by working folder so that the checks do not depend on the order of the walk; an agent
  // without a folder lands under "-".
  std::map<std::string, AgentHost> by_folder;
  auto walk = find_agent_hosts(t, "codex", source);
  while (auto h = walk.next()) by_folder[h->cwd.value_or("-")] = *h;
  // Pids 12, 22 and 31 match; gemini at 40 shares the shell but is another tool.
  ASSERT_EQ(by_folder.size(), 3u);
  EXPECT_EQ(by_folder["/work/a"].app, "Terminal");
  EXPECT_EQ(by_folder["/work/a"].tty, "ttys003");     // the shell's terminal
  EXPECT_EQ(by_folder["/work/b"].app, std::nullopt);  // the first known host is the editor
  // Codex at 22 has no terminal of its own, so the answer comes from its parent, bash at 21.
  EXPECT_EQ(by_folder["/work/b"].tty, "pts/7");
  EXPECT_EQ(by_folder["-"].app, std::nullopt);
  EXPECT_EQ(by_folder["-"].tty, std::nullopt);
}

TEST(AgentHosts, LazyAndExactNames) {
  os::FakeProcesses source;
  source.add(1, 0, "codex");
  source.add(2, 0, "codex");
  source.add(3, 0, "Codex");
  source.add(4, 0, "codex-helper");
  ProcessTable t = read_process_table(source);
  auto walk = find_agent_hosts(t, "codex", source);
  int n = 0;
  while (walk.next()) ++n;
  // Pids 1 and 2 count even though they have no host. "Codex" differs in case and "codex-helper"
  // has a suffix, so neither matches.
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(walk.next());  // consumed
}

class HostRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests of this fixture share one path within a process, so the folder is cleared before
    // each test as well as after it.
    home_ = fs::temp_directory_path() / ("vl-hosts-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_ / "state" / "hosts");
  }
  void TearDown() override { fs::remove_all(home_); }
  void write(const std::string& id, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // read follows. The id is not checked here, which lets a test store a file under an id that
    // the reader refuses.
    std::ofstream(home_ / "state" / "hosts" / (id + ".json")) << text;
  }
  std::optional<SessionHost> read(const std::string& id) { return read_session_host(home_.string(), id); }
  fs::path home_;
};

TEST_F(HostRecords, FieldsAndRefusedIds) {
  write("a.B_c-1", R"({"app":"iTerm","tty":"ttys003","pid":4242,"origin":"cli","extra":true})");
  auto h = read("a.B_c-1");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->app, "iTerm");
  EXPECT_EQ(h->tty, "ttys003");
  EXPECT_EQ(h->pid, 4242u);
  EXPECT_EQ(h->origin, OriginKind::Cli);

  // This file exists, so the refusal below is due to the leading dot and not to a missing record.
  write(".hidden", R"({"app":"x"})");
  for (std::string id : {std::string(".hidden"), std::string(), std::string(129, 'a'), std::string("a/b"),
                         std::string("../state/hosts/a.B_c-1")})
    EXPECT_FALSE(read(id)) << id;
  // 128 characters is the longest accepted id, and an empty object is enough for a record.
  write(std::string(128, 'a'), "{}");
  EXPECT_TRUE(read(std::string(128, 'a')));
}

TEST_F(HostRecords, LenientValues) {
  struct Case {
    const char* text;
    bool present;
    std::optional<std::uint32_t> pid;
    OriginKind origin;
  };
  // Text that is not a JSON object gives no record, while a bad field loses just its own value. A
  // pid must be written as an integer from 0 to 4294967295: one more is refused, and so are 12.0
  // and 1e3 although their values are whole.
  const Case cases[] = {
      {"[]", false, std::nullopt, OriginKind::None},
      {"{}", true, std::nullopt, OriginKind::None},
      {"not json", false, std::nullopt, OriginKind::None},
      {R"({"pid":-1})", true, std::nullopt, OriginKind::None},
      {R"({"pid":4294967296})", true, std::nullopt, OriginKind::None},
      {R"({"pid":4294967295})", true, 4294967295u, OriginKind::None},
      {R"({"pid":"12"})", true, std::nullopt, OriginKind::None},
      {R"({"pid":12.0})", true, std::nullopt, OriginKind::None},
      {R"({"pid":1e3})", true, std::nullopt, OriginKind::None},
      {R"({"origin":""})", true, std::nullopt, OriginKind::None},
      {R"({"origin":"vscode_ext"})", true, std::nullopt, OriginKind::VscodeExt},
      {R"({"origin":"Cursor"})", true, std::nullopt, OriginKind::None},
      {R"({"app":7,"tty":false})", true, std::nullopt, OriginKind::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case overwrites the same file, so no field can survive from the case before.
    write("s", c.text);
    auto h = read("s");
    // A mismatch ends the test here, before an empty result could be dereferenced below.
    ASSERT_EQ(h.has_value(), c.present);
    if (!h) continue;
    EXPECT_EQ(h->pid, c.pid);
    EXPECT_EQ(h->origin, c.origin);
    EXPECT_EQ(h->app, std::nullopt);
  }
}

TEST(Origins, NamesRoundTrip) {
  for (auto k : {OriginKind::Cli, OriginKind::ChatgptApp, OriginKind::VscodeExt, OriginKind::Cursor,
                 OriginKind::ClaudeDesktop})
    EXPECT_EQ(origin_kind(origin_kind_name(k)), k);
  // Matching is case-sensitive; an unknown name becomes None, which in turn has an empty name.
  EXPECT_EQ(origin_kind("CLI"), OriginKind::None);
  EXPECT_EQ(origin_kind_name(OriginKind::None), "");
}

TEST(Environment, TerminalOverrideAndHostName) {
  ::setenv("VORLANE_TERMINAL_APP", " \t ", 1);
  // A value of nothing but whitespace counts as unset.
  EXPECT_EQ(terminal_app_override(), std::nullopt);
  ::setenv("VORLANE_TERMINAL_APP", "  Ghostty \u3000", 1);
  // Trimming also removes U+3000, the ideographic space, not just ASCII blanks.
  EXPECT_EQ(terminal_app_override(), "Ghostty");
  ::unsetenv("VORLANE_TERMINAL_APP");
  EXPECT_EQ(terminal_app_override(), std::nullopt);

  // Zero-filled, so a name shorter than the buffer is terminated in any case.
  char buf[256] = {};
  ASSERT_EQ(::gethostname(buf, sizeof buf), 0);
  EXPECT_EQ(host_name(), buf);
}

}  // namespace
}  // namespace vl
