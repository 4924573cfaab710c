/*
 * Passes requests from signal handlers and other threads to one consumer through atomics, a locked
 * URL list and a pipe whose bytes mean only that something is waiting. A producer records its
 * request first and writes the byte second, while take_requests empties the pipe first and
 * collects second. Together these orders keep a request from being stranded without a wake-up.
 */
#include "app/base/flags.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

namespace vl::app {

static_assert(std::atomic<bool>::is_always_lock_free, "signal handlers need lock-free flags");

std::atomic<bool> QUIT_REQUESTED{false};
std::atomic<bool> SHOW_REQUESTED{false};
std::atomic<bool> HIDE_REQUESTED{false};
std::atomic<bool> REOPEN_REQUESTED{false};
std::atomic<bool> STORE_CHANGED{false};
std::atomic<bool> LOOKUPS_UPDATED{false};
std::atomic<bool> SCAN_TABS_NOW{false};
std::atomic<bool> BOARD_SHOWN{false};

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers read the pipe's descriptors");

std::atomic<int> g_wake_read{-1};
std::atomic<int> g_wake_write{-1};

void make_request_pipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    int fds[2];
    // Non-blocking reads let the drain loop end on an empty pipe, and non-blocking writes keep a
    // signal handler from hanging on a full one. On failure both descriptors stay -1 and call_once
    // does not try again.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_wake_read.store(fds[0]);
    g_wake_write.store(fds[1]);
  });
}

void drain_request_pipe() {
  const int fd = g_wake_read.load();
  if (fd < 0) return;
  char buffer[64];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

std::mutex g_urls_mutex;
std::vector<std::string> g_pending_urls;  // guarded by g_urls_mutex

void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  (void)sigaction(signal, &action, nullptr);
}

}  // namespace

int request_wake_fd() {
  make_request_pipe();
  return g_wake_read.load();
}

void wake_request_pump() {
  const int fd = g_wake_write.load();
  if (fd < 0) return;
  // A handler may interrupt code that has yet to read errno after its own failed call, so write
  // must not change it.
  const int saved = errno;
  // A full pipe already wakes the reader: the byte may be dropped.
  (void)!::write(fd, "!", 1);
  errno = saved;
}

void request_quit() {
  QUIT_REQUESTED.store(true);
  wake_request_pump();
}

void push_pending_url(std::string url) {
  {
    std::lock_guard lock(g_urls_mutex);
    g_pending_urls.push_back(std::move(url));
  }
  wake_request_pump();
}

std::vector<std::string> take_pending_urls() {
  std::lock_guard lock(g_urls_mutex);
  std::vector<std::string> taken;
  taken.swap(g_pending_urls);
  return taken;
}

void raise_board_flag(std::atomic<bool>& flag) {
  flag.store(true);
  if (BOARD_SHOWN.load()) wake_request_pump();
}

void on_quit_signal(int) { request_quit(); }
void on_sigusr1(int) {
  SHOW_REQUESTED.store(true);
  wake_request_pump();
}
void on_sigusr2(int) {
  HIDE_REQUESTED.store(true);
  wake_request_pump();
}

void install_signal_handlers() {
  // Comes before the handlers are installed: they only load the descriptor and cannot make the
  // pipe themselves.
  make_request_pipe();
  install(SIGTERM, on_quit_signal);
  install(SIGINT, on_quit_signal);
  install(SIGUSR1, on_sigusr1);
  install(SIGUSR2, on_sigusr2);
}

RequestBatch take_requests() {
  // Draining after the exchanges could swallow the byte of a request raised in between; this order
  // costs at most an empty wake-up.
  drain_request_pipe();
  RequestBatch batch;
  batch.quit = QUIT_REQUESTED.load();
  batch.show = SHOW_REQUESTED.exchange(false);
  batch.hide = HIDE_REQUESTED.exchange(false);
  batch.reopen = REOPEN_REQUESTED.exchange(false);
  batch.urls = take_pending_urls();
  return batch;
}

}  // namespace vl::app
