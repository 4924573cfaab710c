// The menu-bar item on Linux: an icon in the desktop's system tray with its menu.
//
// Until the full status menu exists the menu holds two commands, "Show quick board" and
// "Quit". A desktop without a tray host gets no item (logged); everything else works
// without it, reached through the global shortcut and a second launch.
#pragma once

#include <QImage>

#include "app/runtime/state.h"

namespace vl::app {

// The program's 44 x 44 mark, drawn in the program (RGBA).
QImage status_item_icon();

// Body of the 0-s status-item timer of start-up (user-interface thread, once): creates the
// item into the context's slot, or logs "메뉴 막대를 못 만들었다: {}" without a tray; then, in
// server-less mode, offers to connect the agents (not forced).
void create_status_item(const UiContext& context);

}  // namespace vl::app
