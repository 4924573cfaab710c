// A connection to an X11 display with an EWMH window manager: the active window, the client
// windows, their process ids and classes, and activation through _NET_ACTIVE_WINDOW.
//
// libxcb is loaded at run time, so a machine without X11 libraries still runs (the display is
// then Unavailable). XCB reports errors per request instead of through a process-wide
// handler, so this code cannot disturb other X11 users of the process. One connection per
// X11Display value; use a value from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/shared/error.h"

namespace vl::os {

class X11Display {
 public:
  using Window = std::uint32_t;

  // Connects to `display` (for example ":0"). Unavailable when libxcb cannot be loaded,
  // the display cannot be reached, or no EWMH window manager runs on it.
  static Result<X11Display> open(const std::string& display);

  X11Display(X11Display&&) noexcept;
  X11Display& operator=(X11Display&&) noexcept;
  ~X11Display();

  // The active window; none when no window is active.
  std::optional<Window> active_window();
  // The managed windows, top of the stack first.
  std::vector<Window> client_windows();
  std::optional<std::uint32_t> window_pid(Window w);
  // The class part of WM_CLASS ("XTerm"); empty when absent.
  std::string window_class(Window w);
  // The window's title: _NET_WM_NAME (UTF-8), else WM_NAME; empty when absent.
  std::string window_title(Window w);
  // WM_CLIENT_MACHINE: the host the window's program runs on; empty when absent.
  std::string window_machine(Window w);
  // Asks the window manager to activate `w` (raise, switch desktop, focus).
  Status activate(Window w);

 private:
  struct Impl;
  explicit X11Display(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vl::os
