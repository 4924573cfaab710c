// The status tick, every 2 s on the user-interface thread: the running-session count on the
// menu-bar item, a shown board rebuilt, the store scan that retires dead and expired
// sessions, the one-time "Connected" notification after the agents were connected, automatic
// adding of new folders (on the look-up job, lookups.h, which checks that they exist), and,
// without a team server, the status menu rebuilt when the local sessions or projects changed.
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
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/board/refresh.h"
#include "app/base/state.h"
#include "app/shell/board_calls.h"
#include "core/local/scan.h"

namespace vl::app {

class BoardWindowHandle;


// What the tick keeps between runs.
struct StatusTickState {
  std::string last_title;
  std::string menu_signature;
};

// What a tick reads and calls besides the state; the defaults are this process's.
struct StatusTickEnv {
  RefreshEnv refresh;  // also the clock, the process test and the home of the scans
  ShellStateHandle shell;                                        // none: ui_context()'s
  std::function<void(std::string_view, std::string_view)> notify;  // post_notification
  std::function<void()> rebuild_menu;                            // rebuild_status_menu
  StatusTextSink status_text;                                    // none: the registered sink
};

// "" without running sessions, else the count; in the test variant "TEST" (Korean "검사"),
// followed by a space and the count when there is one.
std::string status_title(std::size_t running, bool test_variant);
// "Vorlane" without running sessions, else "Vorlane · 3 live" (Korean "Vorlane · 3개 도는 중").
std::string status_tooltip(std::size_t running);
// Every session's id, status and task, then every project's folder, without separators.
std::string serverless_menu_signature(const LocalScan& scan);

// One tick (see the top).
void refresh_status(const BoardWindowHandle& window, const AppStateHandle& state, bool test_variant);
void run_status_tick(StatusTickState& tick, const BoardWindowHandle& window, const AppStateHandle& state,
                     bool test_variant, const StatusTickEnv& env);

}  // namespace vl::app
