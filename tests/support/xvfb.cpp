/*
 * Runs helper programs and a private X server for tests, and ends them again. The display
 * constructor picks a number by looking at the lock files under /tmp, starts the server there as a
 * background process, then polls until the lock names that process and a client gets through. The
 * process id ties the steps together: it is compared with the lock's owner, and -1 stands for a
 * process that never started or has already been reaped.
 */
#include "tests/support/xvfb.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/os/child.h"

extern char** environ;

namespace vl::test {

Background::Background(std::vector<std::string> argv, std::vector<std::string> extra_env) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (auto& e : extra_env) env.push_back(std::move(e));
  std::vector<char*> args, envp;
  // The pointers refer into the strings of argv and env, so neither vector may grow or change
  // between here and the spawn.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // posix_spawnp returns the error number itself, and pid_ has no defined value after a failure,
  // hence the reset to -1.
  if (::posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
}

Background::~Background() {
  // kill() with -1 would signal every process the user may signal, so this check must come first.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status;
  ::waitpid(pid_, &status, 0);
}

bool Background::running() {
  int status;
  // With WNOHANG, waitpid gives 0 only while the child is still running.
  return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
}

bool Background::end_with(int signal, std::chrono::milliseconds limit) {
  if (pid_ <= 0) return true;
  ::kill(pid_, signal);
  const bool ended = eventually(
      [&] {
        int status;
        return ::waitpid(pid_, &status, WNOHANG) == pid_;
      },
      limit);
  if (ended) pid_ = -1;
  return ended;
}

bool on_path(const char* name) {
  const char* path = std::getenv("PATH");
  return vl::os::find_executable(name, path ? path : "").has_value();
}

bool display_accepts(const std::string& display) {
  // Loaded at run time, so test programs need not link libxcb; the header supplies only the types.
  void* h = ::dlopen("libxcb.so.1", RTLD_NOW);
  if (!h) return false;
  auto connect = reinterpret_cast<decltype(&xcb_connect)>(::dlsym(h, "xcb_connect"));
  auto has_error =
      reinterpret_cast<decltype(&xcb_connection_has_error)>(::dlsym(h, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<decltype(&xcb_disconnect)>(::dlsym(h, "xcb_disconnect"));
  xcb_connection_t* c = connect(display.c_str(), nullptr);
  // xcb_connect returns an object even when the connection fails, so the error check decides, and
  // a failed connection is released too.
  bool ok = c && !has_error(c);
  if (c) disconnect(c);
  return ok;
}

namespace {

std::string lock_path(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }

// The process a display's lock file names: 0 when there is no lock file, -1 when it names
// none that can be read (a server still writing it).
pid_t lock_owner(int n) {
  std::ifstream in(lock_path(n));
  if (!in) return 0;
  long pid = 0;
  if (!(in >> pid) || pid <= 0) return -1;
  return static_cast<pid_t>(pid);
}

// Free: no server holds the number. A socket left without its lock file is not taken, as
// some server may still be cleaning up.
bool display_free(int n) {
  const pid_t owner = lock_owner(n);
  if (owner == 0) return !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n));
  // Signal 0 only probes. ESRCH means the lock's process is gone; EPERM means it lives under
  // another user, so the number stays taken. An unreadable owner (-1) never reaches kill().
  return owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH;
}

}  // namespace

XvfbDisplay::XvfbDisplay() {
  if (!on_path("Xvfb")) {
    why = "Xvfb is not installed";
    return;
  }
  // Spreads parallel tests over 40 to 439: process 1234 starts at 40 + 34 = 74.
  int n = 40 + ::getpid() % 400;
  for (int attempt = 0; attempt < 20; ++attempt, ++n) {
    while (!display_free(n)) ++n;
    name_ = ":" + std::to_string(n);
    server_ = std::make_unique<Background>(
        std::vector<std::string>{"Xvfb", name_, "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"},
        std::vector<std::string>{});
    // Ours once the lock names our server; lost when our server exits first (another test's
    // server took the number).
    bool lost = false;
    // Polling stops on either outcome, so true alone does not mean success; `lost` tells them
    // apart.
    const bool ours = eventually([&] {
      if (!server_->running()) return lost = true;
      return lock_owner(n) == server_->pid() && display_accepts(name_);
    });
    if (ours && !lost) return;
    server_.reset();
    // A server that ran but never became usable in time is no clash of numbers, so another number
    // is not tried.
    if (!lost) break;
  }
  why = "Xvfb could not start on " + name_;
}

XvfbDisplay::~XvfbDisplay() {
  // If the server outlasts the ten seconds, the destructor of server_ kills it.
  if (server_) (void)server_->end_with(SIGTERM, std::chrono::seconds(10));
}

}  // namespace vl::test
