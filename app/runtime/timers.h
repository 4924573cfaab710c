// The bodies of the application core's timers, and the request handling behind them.
//
// Every body runs on the user-interface thread with what it captured when its timer was made
// (TimerCaptures). A body that needs the window first checks BoardWindowHandle::alive(); a
// window that is gone, a wrong thread, a failed write: the body returns early, quietly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <QTimer>

#include "app/base/log.h"
#include "app/base/state.h"
#include "app/bridge/board_window_handle.h"
#include "app/shell/history_prune.h"

namespace vl::app {

struct TimerCaptures {
  std::thread::id ui_thread;
  BoardWindowHandle window;  // weak
  AppStateHandle state;
  LogPath log;
};

// The project id of a folder-connect request: a URL "vorlane://connect?…" whose first query
// pair named "project" (pairs split at "&", then at the first "=", both sides percent-decoded)
// holds 1 to 64 ASCII letters, digits, "-" or "_". None for every other text.
std::optional<std::string> connect_request_project(std::string_view url);

// Request pump (woken by the request pipe): quit, show, hide, reopen, then the pending URLs (request flags in
// flags.h). `quit` ends the event loop.
void pump_requests(const TimerCaptures& captures, const std::function<void()>& quit);

// One pending URL: a folder-connect request is logged and, unless server-less mode is on (then
// a notification explains why not), looked up on a one-shot job; anything else is logged with
// "모르는 주소를 받음: " and its first 120 characters.
void handle_pending_url(const std::string& data_home, const LogPath& log, const std::string& url);

// Refresh timer (120 ms): takes STORE_CHANGED and LOOKUPS_UPDATED; when either was set and the
// board is shown, the board is rebuilt once. With VORLANE_DEBUG the taking is traced on standard error.
void refresh_board_if_changed(const TimerCaptures& captures);

inline constexpr std::chrono::milliseconds kRefreshInterval{120};
inline constexpr std::chrono::milliseconds kPositionPoll{200};

// How long the board must stay still before its position is saved.
inline constexpr std::chrono::milliseconds kPositionSettle{400};

// Position timer (200 ms): once `moved_at` is 400 ms old, clears it, stores the window's
// logical position in `board_position` and as whole numbers "x" and "y" of quick-board.json.
void save_board_position(const TimerCaptures& captures, Instant now);

// Makes `refresh` the refresh timer and `position` the position timer, each repeating only
// while it can have work, so that a hidden board costs no wake-ups. Both run while the board
// is shown. After the board is hidden, the refresh timer stops at its next tick (which takes
// the flag as before) and the position timer once no move is left to save. Showing the board
// starts both again and drops a store change seen while hidden, as a hidden tick would have
// done: the show rebuilds the board itself. The timers must outlive the window's use.
void run_board_timers(const TimerCaptures& captures, QTimer& refresh, QTimer& position);

// Prune timer (daily): start_history_prune (history_prune.h) with the current retention.
void prune_history_daily(const TimerCaptures& captures);

// First show (0.3 s after start, when the board was pinned and open): shows the board without
// counting an opening.
void show_board_first_time(const TimerCaptures& captures);

// Note-save timer (0.6 s after the last note edit).
void save_notes_after_edit(const TimerCaptures& captures);

}  // namespace vl::app
