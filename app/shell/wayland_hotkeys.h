// The global hot key on Wayland, where no program may grab keys itself: the desktop holds the
// key and reports its press over the session bus. On KDE Plasma that is kglobalaccel
// (org.kde.kglobalaccel /kglobalaccel: doRegister, setShortcut; a press arrives as
// globalShortcutPressed on the component's object), on GNOME Vorlane's own Shell extension
// (app/shell/gnome_extension.h: GrabAccelerator, UngrabAccelerator, AcceleratorActivated).
// Compositors without either (sway, Hyprland) leave the key to their own configuration.
//
// The services talk to the bus at the address given at opening (empty: the session bus of
// DBUS_SESSION_BUS_ADDRESS) on the user-interface thread, whose event loop delivers the
// presses; the handler is called there. register_hotkey waits for the desktop's answers (up
// to a few seconds each); register_hotkey_async sends the same calls without waiting, and
// the answers arrive through that event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/os/hotkey.h"
#include "core/os/window_system.h"
#include "core/shared/error.h"

namespace vl::app {

// The key code kglobalaccel stores for a combination: Qt's key with Qt's modifier bits.
std::optional<int> kglobalaccel_key_code(const os::Accelerator& accelerator);
// The combination in GTK's accelerator form ("<Control><Shift>space"), as GNOME Shell takes it.
std::optional<std::string> gtk_accelerator(const os::Accelerator& accelerator);

// Unavailable when kglobalaccel does not answer on the bus.
Result<std::shared_ptr<os::HotkeyService>> open_kglobalaccel_hotkeys(const std::string& address,
                                                                      os::HotkeyHandler handler);
// Unavailable without a bus. The service follows the extension's bus name: available() while
// it has an owner; a key asked for while it has none is refused as Unavailable, and a key held
// is taken again when the name comes back. `changed` (may be empty) hears each coming (true)
// and going (false), on the user-interface thread.
Result<std::shared_ptr<os::HotkeyService>> open_gnome_shell_hotkeys(const std::string& address,
                                                                     os::HotkeyHandler handler,
                                                                     std::function<void(bool)> changed);
Result<std::shared_ptr<os::HotkeyService>> open_gnome_shell_hotkeys(const std::string& address,
                                                                     os::HotkeyHandler handler);

// Which way this session can take a global key, from its environment.
enum class HotkeyRoute { X11, KGlobalAccel, GnomeShell, Compositor };
// An X11 session (no Wayland display, or DISPLAY only) grabs on X11; a Wayland session asks
// KDE's or GNOME's service; any other Wayland compositor leaves it to its configuration.
HotkeyRoute choose_hotkey_route(const os::SessionEnv& session);
// The compositor whose own configuration binds the key, as compositor_binding_hint names it:
// "sway" where the session names sway's socket, else "hyprland" where it names a Hyprland
// instance, else empty.
std::string_view key_binding_compositor(const os::SessionEnv& session);

// What the shortcut row says where a Wayland compositor keeps global keys to itself: the key
// cannot be taken here, and how to bind the program at `program` in the compositor instead
// (sway's or Hyprland's own line for `shortcut`, else Control+Shift+Space, where `compositor`
// is "sway" or "hyprland").
std::string compositor_binding_hint(std::string_view compositor, std::string_view program,
                                    std::string_view shortcut = {});

}  // namespace vl::app
