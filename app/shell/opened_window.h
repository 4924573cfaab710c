// The window that shows what the board handed to the desktop (a page, a folder, a file),
// brought to the front once the opener is done. A browser that takes a page into a window it
// already has, or a file manager whose window is on another workspace, shows it where the
// user does not look; and the board, an X11 client even under Wayland, holds no Wayland
// activation token to give the opener. So the window system's own route brings it forward:
// of the windows of the handler's class (its desktop entry's StartupWMClass or its
// desktop-file ID), a new one first, else one whose title changed, else at the end of the
// wait its top one. Where the window system activates by process only (GNOME Shell), the
// newest process of the handler's program.
//
// Pure rules, and one watch that any thread may run (it waits up to a few seconds).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/os/desktop.h"

namespace vl::app {

// The MIME type whose default application shows `target`: "x-scheme-handler/<scheme>" for an
// address (the scheme in lower case), "inode/directory" for a folder, `file_type` for any
// other path. None for a target of neither kind or an empty file type.
std::optional<std::string> handler_mime(std::string_view target, bool is_folder, std::string_view file_type);

// The window classes (ASCII lower case) of an application: its StartupWMClass, its
// desktop-file ID without ".desktop", and that ID's last dotted part ("org.gnome.Nautilus"
// gives "nautilus"); empty ones and repeats dropped.
std::vector<std::string> handler_window_classes(std::string_view desktop_id, std::string_view wm_class);

// Which window of `now` shows the opened target: of the windows of a class in `classes`
// (compared in ASCII lower case, whole or by its last dotted part) and not of `own_pid`, the
// first that `before` did not hold, else the first whose title changed; at the end of the
// wait (`at_end`) else the first of them. None while nothing shows it.
std::optional<os::WindowId> pick_opened_window(const std::vector<os::ClientWindow>& before,
                                               const std::vector<os::ClientWindow>& now,
                                               const std::vector<std::string>& classes, std::uint32_t own_pid,
                                               bool at_end);

struct OpenedWindowWatch {
  std::vector<std::string> classes;       // handler_window_classes of the default application
  std::vector<os::ClientWindow> before;   // the windows before the opener ran
  std::uint32_t own_pid = 0;
  std::chrono::milliseconds wait{3000};   // how long the window may take to show
  std::chrono::milliseconds step{100};
  std::function<Result<std::vector<os::ClientWindow>>()> windows;
  std::function<Status(const os::WindowId&)> activate;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Looks at the windows every `step` until pick_opened_window names one (at the latest once
// `wait` has passed) and activates it. The id it brought forward; none when no window of the
// handler showed or the windows cannot be listed.
std::optional<os::WindowId> bring_opened_window_forward(const OpenedWindowWatch& watch);

// What open_target runs around its opener on this desktop: the watch made before the opener
// runs (none when the target's handler or its class is unknown, or no window system lists
// windows or activates by process here), and after a successful open the bringing forward.
struct OpenedWindowRoute {
  std::optional<OpenedWindowWatch> watch;
  std::function<void()> by_process;  // for a desktop that activates by process only
};
OpenedWindowRoute prepare_opened_window_route(std::string_view target);
void bring_forward_after_open(const OpenedWindowRoute& route);

}  // namespace vl::app
