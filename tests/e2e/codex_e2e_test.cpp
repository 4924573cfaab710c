// test-label: e2e
// The installed application, headless with a temporary home and a fake CODEX_HOME: its
// "codex-watch-local" thread finds a Codex conversation in the rollout files, puts the
// session in the local store as running, follows the lines appended while it runs to
// waiting, and writes the finished turn into the project's work history.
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

#include "core/local/codex_watch.h"
#include "core/local/session.h"
#include "core/shared/fs.h"
#include "tests/support/e2e_process.h"
#include "core/shared/js.h"
#include "tests/support/codex_tree.h"

extern char** environ;

namespace vl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using test::Child;
using test::child_environment;
using test::text_of;
using test::wait_until;

TEST(CodexEndToEnd, InstalledAppFollowsACodexSessionIntoTheStore) {
  test::CodexWatchHarness h;  // HOME, TZ=XYZ-9, ~/.codex, a registered git project
  h.register_project();
  // No ChatGPT desktop application, whatever runs on this machine.
  test::FakeTools tools(h.tmp.at("bin"));
  tools.script("pgrep", "exit 1");

  // Install the built application into a prefix of its own and run that copy.
  const std::string prefix = h.tmp.at("prefix");
  const std::string install_log = h.tmp.at("install.txt");
  {
    Child install({"cmake", "--install", VL_BINARY_DIR, "--prefix", prefix}, child_environment({}), install_log);
    ASSERT_GT(install.pid(), 0) << "cannot start cmake";
    auto status = install.wait_exit(120s);
    ASSERT_EQ(status, std::optional<int>(0)) << "cmake --install failed (build vorlane and vl first):\n"
                                             << text_of(install_log);
  }
  const std::string binary = prefix + "/bin/vorlane";
  ASSERT_TRUE(path_exists(binary)) << text_of(install_log);

  // A conversation under way before the application starts, and a file that is no rollout.
  h.now = watcher_clock_ms();
  const std::int64_t t0 = h.now - 5'000;
  const std::string cwd = h.project + "/src";
  const std::string path = h.write_today(
      "e2e-1", {test::session_meta_line({.id = "e2e-1", .cwd = cwd, .ts_ms = t0}), test::turn_context_line(t0, cwd),
                test::event_line(t0 + 1'000, "task_started"),
                test::user_message_line(t0 + 2'000, "Fix the login bug")});
  (void)h.write_today("e2e-bad", {test::turn_context_line(t0, cwd), test::user_message_line(t0 + 1'000, "Hello")});

  test::TempDir runtime;
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
  const std::string log = h.data_home + "/app.log";
  const std::string output = h.tmp.at("app-output.txt");
  Child app({binary},
            child_environment({"HOME=" + h.home, "TZ=XYZ-9", "VORLANE_HOME=" + h.data_home,
                               "XDG_RUNTIME_DIR=" + runtime.path(), "QT_QPA_PLATFORM=offscreen"}),
            output);
  ASSERT_GT(app.pid(), 0);
  ASSERT_TRUE(wait_until([&] { return text_of(log).find("시작 · Vorlane ") != std::string::npos; }, 60s))
      << "no start line; output:\n" << text_of(output);

  // Until the watcher has read the file.
  ASSERT_TRUE(wait_until([&] { return h.session("e2e-1").value_or(LocalSession{}).status == "running"; }, 30s))
      << "no running Codex session in the store; status \"" << h.session("e2e-1").value_or(LocalSession{}).status
      << "\"; output:\n" << text_of(output);
  auto s = h.session("e2e-1");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->tool, "codex");
  EXPECT_EQ(s->origin, "cli");
  EXPECT_EQ(s->status, "running");
  EXPECT_EQ(s->task, "Fix the login bug");
  EXPECT_EQ(s->cwd, cwd);
  EXPECT_EQ(s->root, h.project);
  EXPECT_EQ(s->transcript, path);
  EXPECT_EQ(s->last_seen_at, format_iso_ms(t0 + 2'000));
  EXPECT_FALSE(h.session("e2e-bad").has_value());

  // The turn ends while the application runs.
  h.now = watcher_clock_ms();
  const std::int64_t done = h.now - 100;
  h.append_now(path, {test::custom_tool_call_line(h.now - 300, "apply_patch", test::patch_input({"src/login.ts"})),
                      test::assistant_message_line(h.now - 200, "**Fixed** the login bug."),
                      test::event_line(done, "task_complete")});
  // The history line first, then the session's last turn.
  ASSERT_TRUE(wait_until([&] { return !h.history().empty() && h.session("e2e-1").value_or(LocalSession{}).last_turn_at; },
                         30s))
      << "no history line; session status " << h.session("e2e-1").value_or(LocalSession{}).status << "; output:\n"
      << text_of(output);
  s = h.session("e2e-1");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->status, "waiting");
  EXPECT_EQ(s->last_seen_at, format_iso_ms(done));
  EXPECT_EQ(s->last_turn_at, format_iso_ms(t0 + 2'000));
  auto lines = h.history();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].session_id, "e2e-1");
  EXPECT_EQ(lines[0].tool, "codex");
  EXPECT_EQ(lines[0].prompt, "Fix the login bug");
  EXPECT_EQ(lines[0].result, "Fixed the login bug.");
  EXPECT_EQ(lines[0].files, std::vector<std::string>{"src/login.ts"});
  EXPECT_EQ(lines[0].done_at, format_iso_ms(done));

  ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
  EXPECT_EQ(app.wait_exit(60s), std::optional<int>(0)) << text_of(output);
}

}  // namespace
}  // namespace vl
