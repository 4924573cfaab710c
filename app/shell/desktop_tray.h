// The menu-bar item on Linux: an icon in the desktop's system tray with its menu.
//
// The menu is the status menu (status_menu.h), built by rebuild_status_menu and changed in
// place where its items keep their kinds; a click hands the item's identifier to
// run_menu_event on the next turn of the event loop.
// A left click on the icon (the host's "activate") shows or hides the board; the menu opens
// on the context click, through the host's own menu where the host draws it (a
// StatusNotifier host reads it over D-Bus), at the icon otherwise. A desktop without a tray
// host gets no item (logged); the same menu then opens from the board (a right click on its
// header, popup_status_menu), and the global shortcut and a second launch show the board.
#pragma once

#include <QImage>
#include <QPoint>

#include <functional>
#include <vector>

#include "app/base/menu_command.h"

class QMenu;
class QSystemTrayIcon;
class QWindow;

#include "app/base/state.h"

namespace vl::app {

// The program's 44 x 44 mark, drawn in the program (RGBA).
QImage status_item_icon();

// A left click (or the host's "activate") on the tray icon runs `toggle`; the context click
// is left to Qt, which shows the menu given to the icon, and a double click's second press
// does nothing more (the first one toggled already).
void toggle_on_activation(QSystemTrayIcon& icon, std::function<void()> toggle);

// Makes `menu` show the status menu's entries: the leading items whose kinds (command or
// check line, separator, submenu) match the entries are changed in place, the rest replaced.
// A click on an item with an identifier is handed to run_menu_event after the click has been
// handled (the command may rebuild menus).
void update_status_menu(QMenu& menu, const std::vector<MenuEntry>& entries);

// Opens the status menu `entries` as a popup of the board window `parent` at `global` (the
// toolkit's screen coordinates), closing one opened before. `closed` runs once it closes,
// chosen or dismissed. Needs Qt Widgets' application object; without one nothing opens and
// false is returned. User-interface thread.
bool popup_status_menu(QWindow* parent, QPoint global, const std::vector<MenuEntry>& entries,
                       std::function<void()> closed);

// Body of the 0-s status-item timer of start-up (user-interface thread, once): creates the
// item into the context's slot and builds its menu, or logs "메뉴 막대를 못 만들었다: {}" without a tray; then, in
// server-less mode, offers to connect the agents (not forced).
void create_status_item(const UiContext& context);

}  // namespace vl::app
