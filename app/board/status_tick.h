// The status tick, every 2 s on the user-interface thread: the running-session count on the
// menu-bar item, a shown board rebuilt, the store scan that retires dead and expired
// sessions, the one-time "Connected" notification after the agents were connected, automatic
// adding of new folders (on the look-up job, lookups.h, which checks that they exist), and,
// where a menu-bar item shows the status menu, its rows of the local sessions and projects
// changed in place when they read differently (in either mode: it lists what the board
// shows); the rest of the menu is rebuilt only as it opens or after a command.
//
// The tick's scans share the result of the refresh and of the previous tick (core/local/scan.h),
// so a tick when nothing changed reads no record file; it checks no folder on disk.
//
// A tray icon on this desktop has no title beside it: the count is put into the item's
// tooltip ("Vorlane · 3 live"), and the title text is handed over as well for an item that
// wants to draw it into its icon. The menu-bar item registers itself with
// set_status_text_sink; before it does, the tick only remembers the title, so the item gets
// the text at the next change.
//
// The 2-s rhythm comes from the "status" thread (run_status_clock), not from a timer of the
// user-interface thread: waking that thread costs far more than the tick itself. The thread
// takes the store scan every 2 s (which retires dead and expired sessions wherever it runs)
// and asks the user-interface thread for a tick only when the tick can show something new:
// the scan's result, server-less mode or the language changed, the previous tick said
// that the next one has work regardless (the board is shown with cards, folders wait to be
// added, the first session is awaited), or the time came at which the shown board said it
// would read differently. A tick left out would have changed nothing. When no process
// and no ".git" needs watching, the scan can only change with the store or at a time its
// rules name; the thread then sleeps until one of those and looks at the next 2-s step.
//
// User-interface thread only, except run_status_clock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "app/base/state.h"
#include "app/board/refresh.h"
#include "app/shell/board_calls.h"
#include "app/shell/status_menu.h"
#include "core/local/scan.h"

namespace vl::app {

class BoardWindowHandle;

// What the tick keeps between runs.
struct StatusTickState {
  std::string last_title;
  std::string last_tooltip;
  std::size_t last_running = 0;  // the count the texts were made from
  bool test_variant = false;
  // The status menu's activity rows as last made, and the scan they were made from: a scan
  // handed out again gives the same rows.
  MenuActivity menu_activity;
  std::weak_ptr<const LocalScan> menu_scan;
  MenuNameCache menu_names;
  // When the shown board would next read differently by itself (board_due_at); none while
  // it is hidden or every tick has work.
  std::optional<std::int64_t> due_at;
};

// What a tick reads and calls besides the state; the defaults are this process's.
struct StatusTickEnv {
  RefreshEnv refresh;  // also the clock, the process test and the home of the scans
  ShellStateHandle shell;                                        // none: ui_context()'s
  std::function<void(std::string_view, std::string_view)> notify;  // post_notification
  std::function<void(const MenuActivity&)> menu_activity;        // update_status_menu_activity
  StatusTextSink status_text;                                    // none: the registered sink
};

// "" without running sessions, else the count; in the test variant "TEST" (Korean "검사"),
// followed by a space and the count when there is one.
std::string status_title(std::size_t running, bool test_variant);
// "Vorlane" without running sessions, else "Vorlane · 3 live" (Korean "Vorlane · 3개 도는 중").
std::string status_tooltip(std::size_t running);

// One tick (see the top). True when the next tick has work even if the store, server-less
// mode and the language stay as they are: the board is shown with cards, folders wait to be
// added, or the first session is awaited. A shown board without cards instead names, in the
// tick's `due_at`, when it would next read differently (also given through `due_at` here).
bool refresh_status(const BoardWindowHandle& window, const AppStateHandle& state, bool test_variant,
                    std::optional<std::int64_t>* due_at = nullptr);
bool run_status_tick(StatusTickState& tick, const BoardWindowHandle& window, const AppStateHandle& state,
                     bool test_variant, const StatusTickEnv& env);

// The item's texts made again from the last tick's count in the language now chosen, and
// given to the registered receiver when they changed: a language switch changes them under
// the same count, and the next tick may be a minute away.
void retell_status_texts(const AppStateHandle& state);

inline constexpr std::chrono::milliseconds kStatusTickInterval{2'000};

// What the "status" thread and the user-interface thread share.
struct StatusClock {
  // The last tick's answer; set again when the board is shown. Starts set.
  std::atomic<bool> every_tick{true};
  // A tick was asked for and has not started yet: no second one is asked for meanwhile.
  std::atomic<bool> posted{false};
  // The last tick's due_at (wall-clock ms; the largest value for none): a tick is asked for
  // at the first grid point at or after it.
  std::atomic<std::int64_t> due_at{std::numeric_limits<std::int64_t>::max()};
  // Ticks that stored their answer (answer_status_tick). The thread waits for the answer of
  // the tick it asked for, so that it can go quiet at once instead of one step later.
  std::uint64_t answers = 0;  // guarded by mutex
  std::mutex mutex;
  std::condition_variable_any answered;
  // The thread's looks so far, and whether it now sleeps until the store changes or a time
  // comes: what it costs, for the benchmarks and tests.
  std::atomic<std::uint64_t> looks{0};
  std::atomic<bool> quiet{false};
};

// Stores a tick's answer (run_status_tick's result and its due_at) and tells the thread.
// The tick that `post_tick` runs ends with it. Any thread.
void answer_status_tick(StatusClock& clock, bool every_tick, std::optional<std::int64_t> due_at);

// Body of the "status" thread: on a grid of kStatusTickInterval steps until `stop`, the scan
// of `data_home` (the home folder's rules from $HOME, as the tick's own scan), server-less
// mode and the language; `post_tick` (which must set `posted` back and end with
// answer_status_tick on the user-interface thread, or only set `posted` back when the tick is
// dropped) when the first look, a change, `every_tick` or a due time passed asks for a tick
// and none is waiting; the thread then waits for that answer until the next grid point. While all `store_watchers` store watchers
// watch and the result can only change with the store or at a known time
// (shared_scan_quiet_until) or the due time, it sleeps until the store changes (app/shell/watchers.h), that
// time comes or kStatusQuietLongest passed, and looks again at the next grid point.
// Showing the board must set `every_tick` and call wake_store_waiters().
inline constexpr std::chrono::milliseconds kStatusQuietLongest{60'000};
// `interval` is the grid's step (tests take a shorter one).
void run_status_clock(const std::string& data_home, StatusClock& clock, const std::function<void()>& post_tick,
                      std::stop_token stop, int store_watchers,
                      std::chrono::milliseconds interval = kStatusTickInterval);

}  // namespace vl::app
