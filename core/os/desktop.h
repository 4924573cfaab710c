// Desktop services of the operating-system layer: which application is in front, bringing an
// application forward, whether an application runs, running AppleScript, and opening URLs
// and folders. One small interface per facility; core/os/services.h picks the implementations.
//
// Implementations are safe from any thread and never block for long (openers run their
// helper programs with time limits). A facility that this machine does not have answers with
// ErrorKind::Unavailable, and callers carry on without it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/os/child.h"
#include "core/os/window_system.h"
#include "core/shared/error.h"

namespace vl::os {

// The application in front: its display name (empty when it has none) and the path of its
// program or bundle (empty when unknown).
struct FrontApp {
  std::string name;
  std::string path;
};

// A top-level window of a program on this machine that names its process.
struct ClientWindow {
  WindowId id;  // opaque: only the window system that listed it understands it
  std::uint32_t pid = 0;
  std::string title;
  std::string app;  // the application's name, as `frontmost` would give it
  std::string app_class{};  // the window's class or app id (SystemWindow::app_class)
};

class AppControl {
 public:
  virtual ~AppControl() = default;
  // The application of the active window; none when no window is active. Unavailable when
  // this desktop cannot tell (no display, a window system without a route, GNOME Shell,
  // which lists no windows to other programs).
  virtual Result<std::optional<FrontApp>> frontmost() = 0;
  // Brings the top window of the running application that `matches` accepts to the front
  // (where windows cannot be listed: the window of its first process). NotFound when no
  // window belongs to such an application; Unavailable as above.
  virtual Status activate(std::string_view name) = 0;
  // Whether an application with this macOS-style bundle identifier is running.
  virtual bool is_running(std::string_view bundle_id) = 0;
  // The program path of a running application whose name or program name is exactly `name`.
  virtual std::optional<std::string> find_app(std::string_view name) = 0;
  // The managed windows that name their process and run on this machine (windows of
  // programs on other hosts are left out), top of the stack first. Unavailable as above.
  virtual Result<std::vector<ClientWindow>> client_windows() {
    return fail(ErrorKind::Unavailable, "windows cannot be listed here");
  }
  // The active window's id; none when no window is active.
  virtual Result<std::optional<WindowId>> active_window() {
    return fail(ErrorKind::Unavailable, "windows cannot be listed here");
  }
  // Brings one window of `client_windows` to the front.
  virtual Status activate_window(const WindowId& id) {
    (void)id;
    return fail(ErrorKind::Unavailable, "windows cannot be activated here");
  }
  // For a desktop that cannot list windows but brings forward the window of a process (or
  // of its nearest parent that owns one), preferring a title that holds `word`. NotFound: no
  // window on that chain; Unavailable: not offered here.
  virtual Status activate_process_window(std::uint32_t pid, std::string_view word) {
    (void)pid, (void)word;
    return fail(ErrorKind::Unavailable, "windows cannot be activated here");
  }
  // The window system's outputs and the one the user works on (WindowSystem::outputs).
  virtual Result<DesktopOutputs> desktop_outputs() {
    return fail(ErrorKind::Unavailable, "the outputs cannot be read here");
  }
  // Moves this process's window titled `title` to (x, y) through the window system
  // (WindowSystem::place_window).
  virtual Status place_own_window(std::string_view title, int x, int y) {
    (void)title, (void)x, (void)y;
    return fail(ErrorKind::Unavailable, "windows are placed by their programs here");
  }
  // Gives that window a size through the window system (WindowSystem::size_window).
  virtual Status size_own_window(std::string_view title, int width, int height) {
    (void)title, (void)width, (void)height;
    return fail(ErrorKind::Unavailable, "windows are placed by their programs here");
  }
  // Where that window lies through the window system (WindowSystem::window_frame).
  virtual Result<DesktopRect> own_window_frame(std::string_view title) {
    (void)title;
    return fail(ErrorKind::Unavailable, "windows are placed by their programs here");
  }
  // The window system in use, so that a failure can say what would help.
  virtual WindowRoute window_route() { return WindowRoute::None; }
};

class ScriptRunner {
 public:
  virtual ~ScriptRunner() = default;
  // Runs the AppleScript interpreter with `args` for at most `limit`. Unavailable where
  // there is none.
  virtual Result<ChildResult> run(std::span<const std::string> args, std::chrono::milliseconds limit) = 0;
};

// What to open: a URL text and, when the URL names a local file or folder, its path.
struct OpenTarget {
  std::string url;
  std::optional<std::string> path;
};

class Opener {
 public:
  virtual ~Opener() = default;
  // Opens the target with the named application, or with the desktop's default handler when
  // `app` is none. NotFound: no such application here. Unavailable: no way to open at all.
  // Other failures carry `code` (the helper's exit code, or errno when it could not start).
  virtual Status open(std::optional<std::string_view> app, const OpenTarget& target) = 0;
};

}  // namespace vl::os
