/*
 * Carries out the board window's own commands: hide, drag, pin and the status menu. Each first
 * asks can_act and does nothing without it, except toggle_pin, which still flips and stores the
 * pin. They share the application state, where flags such as window_dragging and status_menu_open
 * record what is under way. Borrows of that state are kept short and end before the window or the
 * disk is touched.
 */
#include "app/board/window_actions.h"

#include <QQuickWindow>

#include "app/base/continuation.h"
#include "app/board/banner.h"
#include "app/board/board_window.h"
#include "app/board/handlers.h"
#include "app/board/menu_actions.h"
#include "app/shell/desktop_tray.h"
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "core/agent/quick.h"

namespace vl::app {

void hide_app_window(const HandlerContext& context) {
  if (can_act(context)) hide_board(context.window, context.state);
}

void drag_window(const HandlerContext& context) {
  if (!can_act(context)) return;
  QQuickWindow* window = context.window.window();
  if (window == nullptr) return;
  // While the window manager moves the window the pointer can run ahead of it: the loss of
  // focus that the move brings must not read as the user leaving the board.
  const bool moving = window->startSystemMove();
  // A refused move stores false here, so the flag is not left set without a drag to watch.
  context.state->borrow_mut()->window_dragging = moving;
  if (moving) watch_native_drag(context.window, context.state);
}

void toggle_pin(const HandlerContext& context) {
  count_usage(context, "pin.toggle");
  const bool can = can_act(context);
  const bool shown = can && context.window.is_visible();
  Json quick_board;
  bool pinned = false;
  {
    auto state = context.state->borrow_mut();
    pinned = !state->is_pinned;
    state->is_pinned = pinned;
    state->quick_board["pinned"] = pinned;
    // Pinning a hidden board stores false, and so does every unpinning.
    state->quick_board["open"] = pinned && shown;
    // A copy is taken so that the file is written after the borrow has ended.
    quick_board = state->quick_board;
  }
  (void)write_quick_board_state(quick_board, context.data_home);
  if (can_act(context)) {
    BoardWindowHandle window = context.window;
    window.set_board_pinned(pinned);
  }
  (void)post_to_ui([] {
    if (auto ui = ui_context()) rebuild_status_menu(*ui);
  });
}

void open_status_menu(const HandlerContext& context, int x, int y) {
  if (!can_act(context)) return;
  auto ui = ui_context();
  QQuickWindow* window = context.window.window();
  if (!ui || window == nullptr) return;
  StatusMenu menu = current_status_menu(*ui);
  // Set before the popup so that the closing callback, whenever it runs, clears a flag already
  // set; a menu that fails to open is cleared by hand below.
  context.state->borrow_mut()->status_menu_open = true;
  const bool opened = popup_status_menu(window, window->mapToGlobal(QPoint(x, y)), menu.items,
                                        [state = context.state] { state->borrow_mut()->status_menu_open = false; });
  if (!opened) context.state->borrow_mut()->status_menu_open = false;
}

}  // namespace vl::app
