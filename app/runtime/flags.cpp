/*
 * Collects requests as process-wide flags and a list of URLs, for one consumer to pick up in a
 * batch. The signal handlers do nothing but store to lock-free atomics, and the URL list sits
 * behind a mutex that no handler touches. take_requests() gathers the quit, show, hide and reopen
 * flags together with the waiting URLs.
 */
#include "app/runtime/flags.h"

#include <csignal>
#include <mutex>

namespace vl::app {

static_assert(std::atomic<bool>::is_always_lock_free, "signal handlers need lock-free flags");

std::atomic<bool> QUIT_REQUESTED{false};
std::atomic<bool> SHOW_REQUESTED{false};
std::atomic<bool> HIDE_REQUESTED{false};
std::atomic<bool> REOPEN_REQUESTED{false};
std::atomic<bool> STORE_CHANGED{false};
std::atomic<bool> SCAN_TABS_NOW{false};
std::atomic<bool> CHECK_UPDATE_NOW{false};

namespace {

std::mutex g_urls_mutex;
std::vector<std::string> g_pending_urls;  // guarded by g_urls_mutex

void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets many interrupted system calls resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  (void)sigaction(signal, &action, nullptr);
}

}  // namespace

void push_pending_url(std::string url) {
  std::lock_guard lock(g_urls_mutex);
  g_pending_urls.push_back(std::move(url));
}

std::vector<std::string> take_pending_urls() {
  std::lock_guard lock(g_urls_mutex);
  std::vector<std::string> taken;
  taken.swap(g_pending_urls);
  return taken;
}

void on_quit_signal(int) { QUIT_REQUESTED.store(true); }
void on_sigusr1(int) { SHOW_REQUESTED.store(true); }
void on_sigusr2(int) { HIDE_REQUESTED.store(true); }

void install_signal_handlers() {
  install(SIGTERM, on_quit_signal);
  install(SIGINT, on_quit_signal);
  install(SIGUSR1, on_sigusr1);
  install(SIGUSR2, on_sigusr2);
}

RequestBatch take_requests() {
  RequestBatch batch;
  // Quit is read without being cleared, so each later batch reports it too; exchange(false) hands
  // out the others once, and repeats before a batch merge into one.
  batch.quit = QUIT_REQUESTED.load();
  batch.show = SHOW_REQUESTED.exchange(false);
  batch.hide = HIDE_REQUESTED.exchange(false);
  batch.reopen = REOPEN_REQUESTED.exchange(false);
  batch.urls = take_pending_urls();
  return batch;
}

}  // namespace vl::app
