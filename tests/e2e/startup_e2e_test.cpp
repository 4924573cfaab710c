// test-label: e2e
// The built application, headless with a temporary home: it starts, takes its lock, sees a
// change of the local store through a "local-watch" thread and the refresh timer, and on
// SIGTERM quits within 2 seconds with status 0, writing "끝" and removing its lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/shared/fs.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace vl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kBinary = VL_BINARY_DIR "/app/vorlane";

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                std::chrono::milliseconds step = 20ms, const std::function<void()>& between = {}) {
  auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    if (between) between();
    std::this_thread::sleep_for(step);
  }
  return true;
}

std::string text_of(const std::string& path) { return try_read_file(path).value_or(std::string()); }

// The environment of the child: this one's without the variables that would point it
// elsewhere, plus the given ones.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view item(*entry);
    std::string_view name = item.substr(0, item.find('='));
    if (name == "HOME" || name == "XDG_RUNTIME_DIR" || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
        name == "DBUS_SESSION_BUS_ADDRESS" || name == "QT_QPA_PLATFORM" || name == "VORLANE_DEBUG" ||
        name.starts_with("VORLANE_") || name.starts_with("TREVALON_") || name == "CODEX_HOME") {
      continue;
    }
    env.emplace_back(item);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

class Running {
 public:
  Running(const std::vector<std::string>& env, const std::string& stderr_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(kBinary.c_str()), nullptr};
    std::vector<char*> envp;
    for (const auto& item : env) envp.push_back(const_cast<char*>(item.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, kBinary.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Running() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The exit status once the child has ended within `limit`.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    int status = 0;
    bool done = wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit, 10ms);
    if (!done) return std::nullopt;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

TEST(StartupEndToEnd, StartsWatchesAndQuitsCleanlyOnSigterm) {
  ASSERT_TRUE(path_exists(kBinary)) << "build the vorlane target first: " << kBinary;
  test::TempDir home;
  test::TempDir runtime;
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
  const std::string data = home.at(".vorlane");
  const std::string log = data + "/app.log";
  const std::string lock = data + "/app.lock";
  const std::string errors = home.at("stderr.txt");

  Running app(child_environment({"HOME=" + home.path(), "XDG_RUNTIME_DIR=" + runtime.path(),
                                 "QT_QPA_PLATFORM=offscreen", "VORLANE_DEBUG=1"}),
              errors);
  ASSERT_GT(app.pid(), 0);

  ASSERT_TRUE(wait_until([&] { return text_of(log).find("시작 · Vorlane ") != std::string::npos; }, 20s))
      << "no start line; standard error:\n" << text_of(errors);
  ASSERT_TRUE(wait_until([&] { return text_of(lock) == std::to_string(app.pid()); }, 5s))
      << "app.lock holds '" << text_of(lock) << "'";

  // The watchers start after the lock; write session records until one has been seen and the
  // refresh timer has taken the flag.
  const std::string sessions = data + "/local/sessions";
  int n = 0;
  bool seen = wait_until(
      [&] {
        std::string err = text_of(errors);
        std::size_t raised = err.find("local-watch: 바뀜 " + sessions);
        return raised != std::string::npos && err.find("판 새로 고침", raised) != std::string::npos;
      },
      10s, 100ms,
      [&] { (void)write_file_atomic(sessions + "/e2e-" + std::to_string(n++) + ".json", "{}\n"); });
  ASSERT_TRUE(seen) << "standard error:\n" << text_of(errors);

  ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
  auto status = app.wait_exit(2s);
  ASSERT_TRUE(status.has_value()) << "still running 2 s after SIGTERM";
  EXPECT_EQ(*status, 0);
  std::string written = text_of(log);
  EXPECT_TRUE(written.ends_with(" 끝\n")) << written;
  EXPECT_FALSE(path_exists(lock));
}

}  // namespace
}  // namespace vl
