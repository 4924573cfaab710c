#include "vl/detached.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "core/shared/fs.h"
#include "core/shared/js.h"

namespace vl::cli {

void run_detached(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return;
  if (child > 0) {
    // The first child only starts the work and exits at once.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return;
  }
  ::setsid();
  if (const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC); null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
  }
  const pid_t worker = ::fork();
  if (worker == 0) {
    // Nobody waits for the work: what it replaces is deleted at once, and the old files the
    // hook kept are the hook's own to delete.
    (void)take_replaced_files();
    keep_replaced_files(false);
    work();
  }
  ::_exit(0);
}

void look_while(const std::function<bool(std::int64_t now_ms)>& look, std::int64_t limit_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (look(static_cast<std::int64_t>(now_ms()))) {
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace vl::cli
