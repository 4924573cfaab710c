// What the board keeps from one call to the next: the refresh's memory of what it last put
// on the window, the status tick's, the status menu's, the shortcut row's, the hot key's and
// the tab scan's own records, and the stand-ins that tests put in place of the jobs, choosers
// and openers the board starts.
//
// One record per application state (AppState::board_caches), made on first use, so that two
// states (two tests in one process) never share what one of them built. A refresh reaches it
// through RefreshEnv::caches, which names another record or none for the state's own.
//
// User-interface thread only: nothing here holds a lock, and every reader checks the thread
// (VL_ASSERT_UI_THREAD). A job that needs a member gets a copy (or a shared handle) when it
// starts.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/state.h"
#include "app/board/folders.h"
#include "app/board/link_actions.h"
#include "app/board/menu_actions.h"
#include "app/board/server_actions.h"
#include "app/board/status_tick.h"
#include "app/shell/wayland_hotkeys.h"

namespace vl::app {

// The records of one part each, defined in that part's source.
struct MissingFoldersCut;  // folder_lists.cpp
struct FolderListsMemo;    // folder_lists.cpp
struct FolderListsStep;    // folder_lists.cpp
struct MenuScanWait;       // menu_actions.cpp
struct TabScanTimer;       // app/runtime/tab_scan.cpp

// Runs the job that builds the folder lists anew (folder_lists.cpp): instead of start_job, for tests
// that hold it back.
using FolderListsJobRunner = std::function<void(std::function<void()>)>;

// The last read of the process table for the shortcut row's running marks (dock.cpp).
struct DockRunningRead {
  std::vector<std::string> programs;
  std::optional<std::uint64_t> mark;  // the process source's change mark then
  std::chrono::steady_clock::time_point at;
};

struct BoardCaches {
  // --- The refresh (refresh.h) and the folder lists (folder_lists.h)
  std::string traced_cards;                         // the cards' last debug line (VORLANE_DEBUG)
  std::shared_ptr<MissingFoldersCut> missing_cut;   // the last scan cut by the missing folders
  std::shared_ptr<FolderListsMemo> folder_lists;    // what the window's folder lists were built from
  std::shared_ptr<FolderListsStep> folder_lists_step;  // the lists' rows waiting for a step
  FolderListsJobRunner folder_lists_jobs;           // builds the lists anew off the thread; none: start_job
  std::optional<std::int64_t> due_at;               // board_due_at: when the last board reads differently
  std::uint64_t scan_generation = 0;                // scans asked for so far
  std::uint64_t scan_shown = 0;                     // of those, the newest shown; an older answer is stale
  // --- The status tick (status_tick.h)
  StatusTickState status_tick;                      // what refresh_status keeps between ticks
  StatusTextSink status_text_sink;                  // the menu-bar item's receiver of its texts
  // --- The status menu (menu_actions.h)
  MenuCommandEnv menu_command_env;                  // the commands' switch, job and quit (tests)
  std::shared_ptr<MenuScanWait> menu_scan_wait;     // the store scan a server-less menu waits for
  std::optional<StatusMenu> status_menu;            // the last built, whose activity rows the tick changes
  // --- The team-server settings (server_actions.h)
  std::uint64_t server_request = 0;                 // the newest check or connect; older answers drop
  ProjectFolderChooser project_folder_chooser;      // none: the desktop's folder chooser
  FolderConnectStarter folder_connect_starter;      // none: connect_folder_to_project on a job
  // --- The links (link_actions.h)
  LinkOpenStarter link_open_starter;                // none: open_pr_in_browser on a job
  // --- The seen list of the new folders (folders.h)
  SeenJobRunner seen_new_jobs;                      // none: start_job
  // --- The work-history view (history_view.h)
  std::string history_folder;                       // the folder the view was last built for
  // --- The shortcut row (dock.h)
  std::uint64_t dock_build = 0;                     // the row's last build; older process answers drop
  DockRunningRead dock_running_read;                // what the last read of the process table was for
  // --- The quick-board hot key (hotkey_actions.h)
  HotkeyRoute hotkey_route = HotkeyRoute::X11;      // the way its service was sought at start
  std::string hotkey_compositor;                    // key_binding_compositor of that session
  // --- The browser-tab scan (app/runtime/tab_scan.h)
  std::shared_ptr<TabScanTimer> tab_scan;           // the scan timer's own record
};

// The board caches of `state`, made on first use; they live as long as the state.
// User-interface thread; takes a shared borrow of the state for an instant.
BoardCaches& board_caches(const AppStateHandle& state);

// `slot`'s record, made on first use (for the members held by a shared handle).
template <typename T>
T& cache_in(std::shared_ptr<T>& slot) {
  if (!slot) slot = std::make_shared<T>();
  return *slot;
}

}  // namespace vl::app
