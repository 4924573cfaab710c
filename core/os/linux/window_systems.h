// The window systems of core/os/window_system.h on Linux, one per desktop:
//
// - X11 with an EWMH window manager (also XWayland under a compositor that manages it).
// - sway (and anything else speaking i3's IPC with process ids in its tree): the IPC socket
//   ("i3-ipc" messages: GET_TREE to list, RUN_COMMAND "[con_id=N] focus" to activate).
//   XWayland windows are in the same tree.
// - Hyprland: its request socket ("j/clients", "j/activewindow",
//   "dispatch focuswindow address:0x…").
// - KWin (Plasma 5.27 and 6): a script loaded through org.kde.KWin /Scripting, which lists or
//   activates the windows and answers with callDBus to an object of our own connection.
// - GNOME Shell: our extension's service (app.vorlane.Shell), which activates by process id
//   and a title word; it cannot list windows.
//
// Every request opens its own connection and has a time limit of a few seconds, so any
// thread may use these and a compositor restarted since the last request is found again.
#pragma once

#include <memory>
#include <string>

#include "core/os/window_system.h"

namespace vl::os {

std::shared_ptr<WindowSystem> make_x11_window_system(std::string display);
// `socket_path`: the value of SWAYSOCK or I3SOCK.
std::shared_ptr<WindowSystem> make_i3_window_system(std::string socket_path);
std::shared_ptr<WindowSystem> make_hyprland_window_system(std::string socket_path);
// `bus_address`: a D-Bus address; empty takes the session bus (DBUS_SESSION_BUS_ADDRESS).
// `script_dir`: where the scripts for KWin are written (empty: XDG_RUNTIME_DIR, else /tmp).
std::shared_ptr<WindowSystem> make_kwin_window_system(std::string bus_address, std::string script_dir = "");
std::shared_ptr<WindowSystem> make_gnome_window_system(std::string bus_address);

// Hyprland's request socket: $XDG_RUNTIME_DIR/hypr/<signature>/.socket.sock where that
// exists, else /tmp/hypr/<signature>/.socket.sock (its releases before 0.40). Empty when
// the signature is empty or holds a "/" or is "." or "..".
std::string hyprland_socket_path(const SessionEnv& env);

// The window system of `route` in `env`; none for WindowRoute::None.
std::shared_ptr<WindowSystem> make_window_system(WindowRoute route, const SessionEnv& env);

}  // namespace vl::os
