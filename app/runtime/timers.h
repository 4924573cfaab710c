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
// flags.h); then, as the board's flags come through the same pipe while it is shown, the
// refresh (refresh_board_if_changed) and an asked-for tab scan. `quit` ends the event loop.
void pump_requests(const TimerCaptures& captures, const std::function<void()>& quit);

// One pending URL: a folder-connect request is logged and, unless server-less mode is on (then
// a notification explains why not), looked up on a one-shot job; anything else is logged with
// "모르는 주소를 받음: " and its first 120 characters.
void handle_pending_url(const std::string& data_home, const LogPath& log, const std::string& url);

// Takes STORE_CHANGED and LOOKUPS_UPDATED; when either was set and the board is shown, the
// board is rebuilt once. With VORLANE_DEBUG the taking is traced on standard error. True when
// the store had changed.
bool refresh_board_if_changed(const TimerCaptures& captures);

// How long the board must stay still before its position is saved.
inline constexpr std::chrono::milliseconds kPositionSettle{400};

// Once `moved_at` is 400 ms old and no drag is under way, clears it, moves a board that lies
// partly off the screens back onto one (keep_board_window_on_screen), and stores the window's
// logical position in `board_position` and as whole numbers "x" and "y" of quick-board.json.
void save_board_position(const TimerCaptures& captures, Instant now);

// The board's timers, each one-shot and started only for work that is due, so that a still
// board (shown or hidden) costs no wake-ups: `position` runs kPositionSettle after each move
// of the window and saves the position once the moves have settled; `tabs` runs the tab scan
// when the board is shown and then again when the next scan is due, until the board is
// hidden, or until the store changes while the board has no project. Also keeps BOARD_SHOWN; showing the board drops a store change seen while hidden,
// as the show rebuilds the board itself. The timers must outlive the window's use.
void run_board_timers(const TimerCaptures& captures, QTimer& position, QTimer& tabs);

// Prune timer (daily): start_history_prune (history_prune.h) with the current retention.
void prune_history_daily(const TimerCaptures& captures);

// First show (0.3 s after start, when the board was pinned and open): shows the board without
// counting an opening.
void show_board_first_time(const TimerCaptures& captures);

}  // namespace vl::app
