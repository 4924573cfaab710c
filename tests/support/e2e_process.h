// Helpers of the end-to-end tests: running a built program as a child with a fixed argument
// list and a chosen environment, and waiting for a condition with a limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/shared/fs.h"
#include "tests/support/qml_lines.h"

extern char** environ;

namespace vl::test {

// Polls `done` every `step` until it holds (true) or `limit` passed (false); `between` runs
// before each sleep.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                       std::chrono::milliseconds step = std::chrono::milliseconds(20),
                       const std::function<void()>& between = {}) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (between) between();
    std::this_thread::sleep_for(step);
  }
  return true;
}

inline std::string text_of(const std::string& path) { return try_read_file(path).value_or(std::string()); }

// This process's environment without the variables that would point a child at the user's
// own home, display or data folder, plus `extra` ("NAME=value" items), which replace the
// variables of their names (the first of two alike is the one a program reads).
inline std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  const auto name_of = [](std::string_view item) { return item.substr(0, item.find('=')); };
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view item(*entry);
    std::string_view name = name_of(item);
    if (name == "HOME" || name == "TZ" || name == "XDG_RUNTIME_DIR" || name == "DISPLAY" ||
        name == "WAYLAND_DISPLAY" || name == "DBUS_SESSION_BUS_ADDRESS" || name == "QT_QPA_PLATFORM" ||
        name.starts_with("VORLANE_") || name.starts_with("TREVALON_") || name == "CODEX_HOME" ||
        name == "GEMINI_CLI_HOME") {
      continue;
    }
    if (std::any_of(extra.begin(), extra.end(), [&](const std::string& set) { return name_of(set) == name; })) continue;
    env.emplace_back(item);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// A child process with a fixed argument list (args[0] looked up on PATH when it has no "/"),
// standard input from /dev/null, standard output and error into `output`; killed and reaped
// when the object goes while the child still runs. A QML warning or error in the output fails
// the running test: the application's interface must load and bind without one.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& output)
      : output_(output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& item : env) envp.push_back(const_cast<char*>(item.c_str()));
    envp.push_back(nullptr);
    args0_ = args.empty() ? std::string() : args[0];
    if (posix_spawnp(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::istringstream lines(text_of(output_));
    for (std::string line; std::getline(lines, line);) {
      EXPECT_FALSE(is_qml_warning(line)) << args0_ << ": " << line;
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status (128 + signal for a signalled child) once it has ended within `limit`.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    int status = 0;
    if (!wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit,
                    std::chrono::milliseconds(10)))
      return std::nullopt;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  std::string output_;
  std::string args0_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

}  // namespace vl::test
