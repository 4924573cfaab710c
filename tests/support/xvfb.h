// Real X servers for tests: a background program that the test stops at the end, waiting for
// a condition with a limit, and an Xvfb display of the test's own on a free display number.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vl::test {

// A program started in the background (standard output and error to /dev/null), killed and
// reaped when the value goes.
class Background {
 public:
  Background(std::vector<std::string> argv, std::vector<std::string> extra_env);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  pid_t pid() const { return pid_; }
  bool running();
  // Sends `signal` and waits up to `limit` for the program to end; true once it has ended
  // and been reaped (the destructor then leaves it alone).
  bool end_with(int signal, std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
};

// True as soon as `condition` holds, checked every 25 ms up to `limit`.
template <typename F>
bool eventually(F&& condition, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return condition();
}

// True when `name` is an executable on PATH.
bool on_path(const char* name);

// True when a client can connect to `display` (its socket may exist a moment earlier).
bool display_accepts(const std::string& display);

// Xvfb on a display number no other server uses, started with -noreset (otherwise it resets
// whenever its last client leaves, and a client connecting then is dropped). `ok()` is false,
// with `why` saying so, when Xvfb is not installed or does not take the display.
//
// Tests start servers side by side, so a number that looked free may be taken by another
// test's server a moment later; ours then exits. The display counts as ours only once its
// lock file names our server, and another number is tried otherwise. A lock file whose
// process is gone (a server killed without its clean-up) is stale: Xvfb takes that number
// over, so it counts as free. The destructor ends the server with SIGTERM, which removes its
// lock file and socket.
class XvfbDisplay {
 public:
  XvfbDisplay();
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;
  bool ok() const { return why.empty(); }
  const std::string& name() const { return name_; }
  // Kills the server, as when a display goes away under its clients.
  void stop() { server_.reset(); }
  std::string why;

 private:
  std::string name_;
  std::unique_ptr<Background> server_;
};

}  // namespace vl::test
