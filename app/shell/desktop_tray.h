// The menu-bar item on Linux: an icon in the desktop's system tray with its menu.
//
// The menu is the status menu (status_menu.h), rebuilt whole by rebuild_status_menu; a
// click hands the item's identifier to run_menu_event on the next turn of the event loop.
// A desktop without a tray host gets no item (logged); everything else works without it,
// reached through the board, the global shortcut and a second launch.
#pragma once

#include <QImage>

class QMenu;
class QSystemTrayIcon;

#include "app/base/state.h"

namespace vl::app {

// The program's 44 x 44 mark, drawn in the program (RGBA).
QImage status_item_icon();

// A left click (or the desktop's "activate") on the tray icon opens `menu` at the pointer,
// as the right click does: trays that show only the icon leave the user no other way in.
void open_menu_on_activation(QSystemTrayIcon& icon, QMenu& menu);

// Body of the 0-s status-item timer of start-up (user-interface thread, once): creates the
// item into the context's slot and builds its menu, or logs "메뉴 막대를 못 만들었다: {}" without a tray; then, in
// server-less mode, offers to connect the agents (not forced).
void create_status_item(const UiContext& context);

}  // namespace vl::app
