// test-label: platform
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/os/child.h"

namespace vl::os {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

Result<ChildResult> sh(const std::string& script, ChildOptions options = {}) {
  const std::vector<std::string> argv{"/bin/sh", "-c", script};
  return run_process(argv, options);
}

// True once the process has no unreaped children, polling up to `limit`.
bool no_children_within(std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  do {
    int status;
    if (::waitpid(-1, &status, WNOHANG | __WALL) < 0 && errno == ECHILD) return true;
    std::this_thread::sleep_for(20ms);
  } while (Clock::now() < end);
  return false;
}

// True once process `pid` has ended (gone, or a zombie that nobody has reaped yet), polling up
// to `limit`.
bool ended_within(const std::string& pid, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  do {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (!stat || close == std::string::npos || text.compare(close, 3, ") Z") == 0) return true;
    std::this_thread::sleep_for(20ms);
  } while (Clock::now() < end);
  return false;
}

// The first line of `out` (a pid a script printed).
std::string first_line(const std::string& out) { return out.substr(0, out.find('\n')); }

TEST(RunProcess, ExitCodesSignalsAndStreams) {
  struct Case {
    const char* script;
    int exit_code;
    int signal;
    const char* out;
    const char* err;
    const char* status;
  };
  const Case cases[] = {
      {"exit 0", 0, 0, "", "", "exit status: 0"},
      {"echo hello; exit 3", 3, 0, "hello\n", "", "exit status: 3"},
      {"echo oops >&2; exit 1", 1, 0, "", "oops\n", "exit status: 1"},
      {"kill -9 $$", -1, 9, "", "", "signal: 9 (SIGKILL)"},
      {"read x; echo \"[$x]\"", 0, 0, "[]\n", "", "exit status: 0"},  // standard input is empty
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto r = sh(c.script);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_FALSE(r->timed_out);
    EXPECT_EQ(r->exit_code, c.exit_code);
    EXPECT_EQ(r->signal, c.signal);
    EXPECT_EQ(r->out, c.out);
    EXPECT_EQ(r->err, c.err);
    EXPECT_EQ(r->status_text(), c.status);
    EXPECT_EQ(r->success(), c.exit_code == 0);
  }
}

TEST(RunProcess, LargeOutputOnBothStreamsIsDrainedWhileRunning) {
  // Far beyond a pipe's buffer on both streams: a child writing this much only finishes if
  // the pipes are read while it runs.
  auto r = sh("head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->success());
  EXPECT_EQ(r->out.size(), 3000000u);
  EXPECT_EQ(r->err.size(), 2000000u);

  ChildOptions capped;
  capped.max_output = 1000;
  auto c = sh("head -c 500000 /dev/zero", capped);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->success());
  EXPECT_EQ(c->out.size(), 1000u);
}

// The helpers never end by themselves: a run that waited for them would never return.
TEST(RunProcess, TimeLimitKillsTheChildAndItsHelpersAndReaps) {
  ChildOptions options;
  options.limit = 300ms;
  auto r = sh("sleep 100000 & echo $!; sleep 100000", options);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->timed_out);
  EXPECT_FALSE(r->success());
  EXPECT_EQ(r->signal, 9);
  const std::string helper = first_line(r->out);
  EXPECT_EQ(r->out, helper + "\n");
  EXPECT_EQ(r->status_text(), "timed out");
  EXPECT_TRUE(no_children_within(0ms));
  EXPECT_TRUE(ended_within(helper, 30s)) << "the helper " << helper << " was left running";
}

// The helper holds the pipes until the test lets it go: the run returns while it still runs.
TEST(RunProcess, ReturnsWhenTheChildExitsEvenIfAHelperKeepsItsPipesOpen) {
  namespace fs = std::filesystem;
  const fs::path flag = fs::temp_directory_path() / ("vl-helper-go-" + std::to_string(::getpid()));
  fs::remove(flag);
  ChildOptions options;
  options.limit = 120s;
  auto r = sh("(while [ ! -e '" + flag.string() + "' ]; do sleep 0.05; done) & echo $!; echo done", options);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->timed_out);
  EXPECT_TRUE(r->success());
  const std::string helper = first_line(r->out);
  EXPECT_EQ(r->out, helper + "\ndone\n");
  EXPECT_FALSE(ended_within(helper, 0ms)) << "returned only once the helper had ended";
  std::ofstream(flag.string()) << "go";
  EXPECT_TRUE(ended_within(helper, 30s));
  fs::remove(flag);
}

TEST(RunProcess, StartFailuresAreErrors) {
  const std::vector<std::string> missing{"/nonexistent/tool"};
  auto r = run_process(missing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
  EXPECT_EQ(r.error().code, ENOENT);
  EXPECT_EQ(r.error().detail, "/nonexistent/tool");
  EXPECT_FALSE(r.error().message.empty());

  const std::vector<std::string> none;
  EXPECT_EQ(run_process(none).error().kind, ErrorKind::Invalid);
  const std::vector<std::string> on_path{"no-such-program-vorlane"};
  EXPECT_EQ(run_process(on_path).error().code, ENOENT);
}

TEST(RunProcess, ArgumentsReachTheChildUnchanged) {
  const std::vector<std::string> argv{"/bin/sh", "-c", "printf '%s|' \"$@\"", "sh", "a b",
                                      "$HOME",   "*",  "; rm -rf /"};
  auto r = run_process(argv);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "a b|$HOME|*|; rm -rf /|");
}

TEST(RunProcess, ReleasedChildKeepsRunningAndIsReapedLater) {
  ChildOptions options;
  options.limit = 100ms;
  options.capture = false;
  options.release_on_timeout = true;
  auto r = sh("sleep 0.5", options);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->timed_out);
  EXPECT_FALSE(no_children_within(0ms));  // still running
  EXPECT_TRUE(no_children_within(5s));    // collected by the reaper after it ended
}

TEST(SpawnReapedChild, ReturnsAtOnceAndLeavesNoZombie) {
  const std::vector<std::string> missing{"/nonexistent/tool"};
  auto bad = spawn_reaped_child(missing);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, ENOENT);

  // The child runs until the test lets it go: the spawn must have returned before that.
  namespace fs = std::filesystem;
  const fs::path flag = fs::temp_directory_path() / ("vl-reaped-go-" + std::to_string(::getpid()));
  fs::remove(flag);
  const std::vector<std::string> argv{"/bin/sh", "-c", "while [ ! -e '" + flag.string() + "' ]; do sleep 0.05; done"};
  ASSERT_TRUE(spawn_reaped_child(argv));
  EXPECT_FALSE(no_children_within(0ms)) << "the child is still running";
  std::ofstream(flag.string()) << "go";
  EXPECT_TRUE(no_children_within(30s));
  fs::remove(flag);
}

TEST(FindExecutable, SkipsEmptyAndRelativeFoldersAndNonExecutables) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("vl-find-exec-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  fs::create_directories(dir / "c" / "tool");  // a folder with the tool's name
  std::ofstream(dir / "a" / "tool") << "#!/bin/sh\n";
  std::ofstream(dir / "b" / "tool") << "#!/bin/sh\n";
  ::chmod((dir / "a" / "tool").c_str(), 0644);  // not executable
  ::chmod((dir / "b" / "tool").c_str(), 0755);
  const std::string a = (dir / "a").string(), b = (dir / "b").string(), c = (dir / "c").string();

  EXPECT_EQ(find_executable("tool", a + ":" + c + ":" + b), (dir / "b" / "tool").string());
  EXPECT_EQ(find_executable("tool", ":.:relative:" + b + "/"), (dir / "b" / "tool").string());
  EXPECT_EQ(find_executable("tool", a + ":" + c), std::nullopt);
  EXPECT_EQ(find_executable("tool", ""), std::nullopt);
  EXPECT_EQ(find_executable("b/tool", dir.string()), std::nullopt);  // names only
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vl::os
