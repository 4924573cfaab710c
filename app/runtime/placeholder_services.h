// Services that start-up, the timers and the callbacks call and that other parts of the
// application are still to provide: the board refresh and window control, language and texts,
// notifications and desktop events, machine set-up and migrations, folder
// discovery, and the bodies of the "codex-watch-local" and "poll" threads. The notices, the
// update check (with the bodies of the "update" and "notices" threads), the status menu and the
// team-server check are built; their headers come along.
//
// Each keeps its final name and arguments and does the least that keeps the application
// correct without the feature: readers of small files read them; everything else does
// nothing (thread bodies wait for their stop). The part that builds a service replaces its
// definition here with the real one in its own module.
//
// User-interface thread unless the comment says otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The board window, the desktop layer, machine set-up and the migrations are built; their
// headers come along so that the callers of this header find them.
#include "app/runtime/board_window.h"
#include "app/board/folders.h"
#include "app/board/hotkey_actions.h"
#include "app/board/notes.h"
#include "app/board/menu_actions.h"
#include "app/board/server_actions.h"
#include "app/board/language.h"
#include "app/board/refresh.h"
#include "app/board/status_tick.h"
#include "app/runtime/board_window_handle.h"
#include "app/runtime/machine_setup.h"
#include "app/runtime/migrations.h"
#include "app/runtime/placeholders.h"
#include "app/runtime/state.h"
#include "app/shell/jobs.h"
#include "app/shell/desktop.h"
#include "app/shell/desktop_tray.h"
#include "app/shell/desktop_urls.h"
#include "app/shell/log.h"
#include "app/shell/notices.h"
#include "app/shell/update_check.h"
#include "core/agent/hooks.h"
#include "core/agent/quick.h"
#include "core/shared/json.h"

namespace vl::app {

// ---- quick-board files and the agents' homes (any thread) ------------------------------

// The quick-board files and the agents' homes come from core/agent/quick.h and
// core/agent/hooks.h.
// The process id named by the data folder's agent.lock, read by the core library's reader
// (core/agent/agent_lock.h); none when the file is missing or not a valid lock.
std::optional<long long> read_agent_lock(const std::string& data_home);



// ---- thread bodies (their own threads) -------------------------------------------------

void poll_server_projects(const std::string& data_home, LogPath log,
                          std::shared_ptr<WakeupChannel> wakeup, std::stop_token stop);

}  // namespace vl::app
