// The handlers that act on the board window itself: closing it (the board's Escape), moving
// the frameless window with the mouse, opening the status menu over it, and pinning it (a pinned board stays open when it
// loses the focus, and one that was on screen when it was pinned opens again at the next
// start: "pinned" and "open" of quick-board.json).
//
// User-interface thread only, in the board handlers' common frame (handlers.h).
#pragma once

#include "app/bridge/callbacks.h"

namespace vl::app {

// Hides the board; the window system gives the focus back to the window before it.
void hide_app_window(const HandlerContext& context);
// Hands the pressed mouse to the window system, which moves the window until the button is
// released; nothing without a platform window or where the platform cannot move it.
void drag_window(const HandlerContext& context);
// Flips the pin, stores it with whether the board is on screen now (a failed write is
// ignored), shows the pin button, and rebuilds the status menu in a posted step. The pin
// flips even without the window; then "open" is stored false and the button left alone.
void toggle_pin(const HandlerContext& context);
// Opens the status menu, brought up to date, at the point (x, y) of the board window: the
// way to its commands where the desktop shows no tray icon. The board stays open while the
// menu is (status_menu_open); a command chosen runs after it closed.
void open_status_menu(const HandlerContext& context, int x, int y);

}  // namespace vl::app
