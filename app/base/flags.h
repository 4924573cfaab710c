// Process-wide request flags: how signals, desktop events and watcher threads ask the
// user-interface thread for something.
//
// Producers only raise a flag (signal handlers store true and nothing else). Each flag has
// one consumer on the user-interface thread that swaps it with false, so a request raised
// while the consumer runs is kept for its next tick. QUIT_REQUESTED is never cleared.
// Every flag is a lock-free atomic (sequentially consistent) and may be touched from any
// thread and from signal handlers.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace vl::app {

extern std::atomic<bool> QUIT_REQUESTED;    // SIGTERM, SIGINT
extern std::atomic<bool> SHOW_REQUESTED;    // SIGUSR1 (a second launch)
extern std::atomic<bool> HIDE_REQUESTED;    // SIGUSR2
extern std::atomic<bool> REOPEN_REQUESTED;  // the desktop asked to reopen the application
extern std::atomic<bool> STORE_CHANGED;     // a "local-watch" thread saw the store change
extern std::atomic<bool> LOOKUPS_UPDATED;   // a board look-up found something new (lookups.h)
extern std::atomic<bool> SCAN_TABS_NOW;     // the browsers' tabs should be scanned now
// Whether the board is shown (kept by the board's timers, app/runtime/timers.h).
extern std::atomic<bool> BOARD_SHOWN;

// Raises one of the board's flags (STORE_CHANGED, LOOKUPS_UPDATED, SCAN_TABS_NOW) and, while the
// board is shown, wakes the request pump, which takes them at once. A hidden board leaves them
// for its next show, which rebuilds everything anyway, and so costs no wake-up.
void raise_board_flag(std::atomic<bool>& flag);

// URLs handed to the application (the "vorlane" scheme), guarded by a mutex.
void push_pending_url(std::string url);
// Takes every pending URL, leaving the list empty.
std::vector<std::string> take_pending_urls();

// The request pipe: a producer that raised a flag or pushed a URL writes a byte to it, so the
// user-interface thread sleeps until there is something to take instead of polling. The read
// end is readable while a request is raised and not yet taken (take_requests empties it);
// -1 when the pipe could not be made (the caller then polls). Made by install_signal_handlers.
int request_wake_fd();
// Makes the read end readable. Async-signal-safe; does nothing without a pipe.
void wake_request_pump();
// Raises QUIT_REQUESTED and wakes the user-interface thread.
void request_quit();

// Signal handlers: each stores true into its flag, wakes the user-interface thread and returns.
void on_quit_signal(int signal);  // QUIT_REQUESTED
void on_sigusr1(int signal);      // SHOW_REQUESTED
void on_sigusr2(int signal);      // HIDE_REQUESTED

// Makes the request pipe and installs the handlers for SIGTERM, SIGINT, SIGUSR1 and SIGUSR2
// (with SA_RESTART, so interrupted system calls of other threads carry on).
void install_signal_handlers();

// What one wake-up of the request pump found: the request pipe emptied first, then every flag
// swapped with false (QUIT_REQUESTED only read) and the URL list taken, so a request raised
// meanwhile leaves the pipe readable for the next wake-up.
struct RequestBatch {
  bool quit = false;
  bool show = false;
  bool hide = false;
  bool reopen = false;
  std::vector<std::string> urls;
};
RequestBatch take_requests();

}  // namespace vl::app
