// What the shell asks of the board: the status menu rebuilt or one of its items carried out,
// a shown board rebuilt, the board brought forward for a team server, and the menu-bar
// item's texts received. The shell sits below the board and never includes its headers; the
// board declares these entry points here, includes this header from its own (menu_actions.h,
// refresh.h, status_tick.h, board_window.h) and defines them there.
//
// User-interface thread, except focus_callback (any thread).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "app/bridge/state_handles.h"
#include "core/agent/window_switch.h"

namespace vl::app {

class BoardWindowHandle;
struct UiContext;

// Gathers what the status menu shows, builds it, replaces the MenuCommandTable of `context`
// and gives the menu to the menu-bar item when it exists (menu_actions.h).
void rebuild_status_menu(const UiContext& context);
// Carries out the command of the current menu's item `item_id`; an identifier of an older
// build does nothing.
void run_menu_event(const std::string& item_id);

// A left click on the tray icon: hides a shown board, shows a hidden one, except one that
// the click itself has just hidden by taking the focus from it (board_window.h).
void toggle_board_from_tray();

// Rebuilds the board (refresh.h). Returns the number of the scan's sessions whose status is
// "running". Takes the state itself: the caller must not hold a borrow.
std::size_t refresh_board(const BoardWindowHandle& window, const AppStateHandle& state);

// Receives the menu-bar item's title ("" or the count) and its tooltip.
using StatusTextSink = std::function<void(const std::string& title, const std::string& tooltip)>;
// Sets (or, with an empty function, clears) the receiver of the status tick (status_tick.h)
// of the board that shows `state`.
void set_status_text_sink(const AppStateHandle& state, StatusTextSink sink);

// The focus callback handed to the background agent worker: when a team server asks to bring
// this application forward, it posts the showing of the board to the user-interface thread
// (dropped while no event loop exists) and reports at once, without waiting for the board, a
// success with app "Vorlane" and reach exact. Any thread.
SwitchOutcome focus_callback();

}  // namespace vl::app
