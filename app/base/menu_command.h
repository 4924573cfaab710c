// The status menu as plain values: the command each clickable item carries, the items of
// one build, and the menu-bar item that shows them.
//
// A build numbers its command-carrying items "m1", "m2", ... in menu order (submenu entries
// at their place) and hands the (identifier, command) pairs over as the MenuCommandTable
// that a click is looked up in; information lines, separators and the submenu itself carry
// no identifier. Plain values: any thread may hold them; the menu-bar item is user-interface
// thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vl::app {

// What one clickable item does.
struct MenuCommand {
  enum class Kind {
    ShowBoard, OpenUrl, OpenWebPage, LogIn, OpenLocalProject, SetShortcut,
    ChooseShortcut, TogglePin, RecenterBoard, ToggleServerless, ConnectAgents,
    DisconnectAgents, ToggleLoginItem, ToggleCursorWatch, OpenCursorPermission,
    DisableOldAgentAutostart, ShowLog, CopyUsageReport, LogOut, InstallUpdate, Quit,
  };
  Kind kind = Kind::ShowBoard;
  // OpenUrl, OpenWebPage: the address. OpenLocalProject: the project folder.
  // SetShortcut: the shortcut ("" with `off`).
  std::string argument;
  // OpenLocalProject: the session id.
  std::optional<std::string> detail;

  bool operator==(const MenuCommand&) const = default;
};

// Menu item identifier ("m1", "m2", ...) -> command; replaced whole by every build.
using MenuCommandTable = std::map<std::string, MenuCommand>;

// One item of a built menu.
struct MenuEntry {
  enum class Type { Command, Check, Info, Separator, Submenu };
  Type type = Type::Info;
  std::string id;    // "m<n>" for Command and Check items that carry a command; else ""
  std::string text;
  bool checked = false;
  bool enabled = true;  // false for information lines and the disabled login-item entry
  std::vector<MenuEntry> children;  // Submenu

  bool operator==(const MenuEntry&) const = default;
};

struct StatusMenu {
  std::vector<MenuEntry> items;  // top level, in order
  std::vector<std::pair<std::string, MenuCommand>> commands;  // in menu order
  // Where the rows of the sessions and projects are (items [activity_at, + activity_size)),
  // so that they can be changed alone; none when the menu has no such part.
  std::optional<std::size_t> activity_at;
  std::size_t activity_size = 0;
};

// The menu-bar (tray) item.
class StatusItem {
 public:
  virtual ~StatusItem() = default;
  // Shows `menu` in place of the current one.
  virtual void set_menu(const StatusMenu& menu) = 0;
};
using StatusItemSlot = std::unique_ptr<StatusItem>;

}  // namespace vl::app
