// The Linux desktop services: application control over the session's window system
// (core/os/window_system.h), openers through xdg-open and the editors' command-line tools,
// and no AppleScript.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/os/desktop.h"
#include "core/os/processes.h"

namespace vl::os {

// `display` names the X11 display to use; none takes the window system that
// `choose_window_route` finds in the process's environment (no route: every window request
// is Unavailable). `proc_root` is the process file system.
std::shared_ptr<AppControl> make_linux_app_control(std::shared_ptr<ProcessSource> processes,
                                                   std::optional<std::string> display = std::nullopt,
                                                   std::string proc_root = "/proc");
// Over the given window system (none: no route), which `window_route` reports as `route`.
std::shared_ptr<AppControl> make_linux_app_control(std::shared_ptr<ProcessSource> processes,
                                                   std::shared_ptr<WindowSystem> windows, WindowRoute route,
                                                   std::string proc_root = "/proc");

// Without an application: `xdg-open` with the path or URL, else (missing or failed) `gio
// open` (an opener still running after 3 s stays as the opened program and is reaped later). With an editor application:
// its command-line tool, found on PATH, with the folder, or "--open-url" and the link, at
// most 10 s. Any other application is NotFound.
std::shared_ptr<Opener> make_linux_opener();

// AppleScript does not exist here: every run is Unavailable.
std::shared_ptr<ScriptRunner> make_linux_script_runner();

}  // namespace vl::os
