// The menu-bar item on Linux: an icon in the desktop's system tray with its menu.
//
// The menu is the status menu (status_menu.h), rebuilt whole by rebuild_status_menu; a
// click hands the item's identifier to run_menu_event on the next turn of the event loop.
// A desktop without a tray host gets no item (logged); everything else works without it,
// reached through the board, the global shortcut and a second launch.
#pragma once

#include <QImage>

#include "app/base/state.h"

namespace vl::app {

// The program's 44 x 44 mark, drawn in the program (RGBA).
QImage status_item_icon();

// Body of the 0-s status-item timer of start-up (user-interface thread, once): creates the
// item into the context's slot and builds its menu, or logs "메뉴 막대를 못 만들었다: {}" without a tray; then, in
// server-less mode, offers to connect the agents (not forced).
void create_status_item(const UiContext& context);

}  // namespace vl::app
