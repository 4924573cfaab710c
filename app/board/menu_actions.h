// What the status menu's items do, and the rebuild of the menu.
//
// rebuild_status_menu gathers what the menu shows (status_menu.h), builds it, replaces the
// MenuCommandTable of UiContext and gives the menu to the menu-bar item when it exists. In
// server-less mode before any part of the application scanned the store, the menu says it
// is loading and a job takes the scan; its answer builds the menu again. A
// click reaches run_menu_event with the item's identifier; an identifier of an older build
// does nothing. run_menu_command carries a command out and rebuilds the menu afterwards
// (except for LogIn, which rebuilds at the end of its own step, and Quit).
//
// Commands that block run on one-shot jobs: the browser login (LogIn) and the window switch.
//
// User-interface thread; steps that need the window skip themselves without it, and no
// state borrow is held across another service or a dialog.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/base/menu_command.h"
#include "app/base/state.h"
#include "app/board/window_switch_job.h"
#include "app/shell/board_calls.h"
#include "app/shell/status_menu.h"
#include "core/local/session.h"
#include "core/shared/json.h"

namespace vl::app {

void run_menu_command(const UiContext& context, const MenuCommand& command);

// The menu last built with its sessions' and projects' rows replaced by `activity`
// (replace_menu_activity), its command table and the menu-bar item brought up to date; the
// other rows, and the files they are read from, are left as they were. Without a menu built
// before, rebuild_status_menu.
void update_status_menu_activity(const UiContext& context, const MenuActivity& activity);

// rebuild_status_menu, handing back the menu it built (for a menu opened elsewhere than on
// the menu-bar item, whose clicks then find their commands in the same table).
StatusMenu current_status_menu(const UiContext& context);

// The first session whose id is `id`.
const LocalSession* find_session_by_id(const std::vector<const LocalSession*>& sessions, const std::string& id);

// What switches to a folder's window: spawn_window_switch, or a test's stand-in.
using SwitchSpawner = std::function<void(SwitchRequest, std::string data_home)>;

// What the commands use beyond the application's state; the defaults are the application's.
// Kept in the board caches of the context's state (BoardCaches::menu_command_env), where
// tests put theirs; an empty member keeps the default.
struct MenuCommandEnv {
  SwitchSpawner spawn_switch;                // spawn_window_switch
  std::function<void(ThreadBody)> start_job;  // start_job
  std::function<void()> quit;                // request_quit
};

// The switch the commands of `context` use: its MenuCommandEnv's, else spawn_window_switch.
// User-interface thread.
SwitchSpawner menu_switch_spawner(const UiContext& context);

}  // namespace vl::app
