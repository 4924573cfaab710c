// The window system of the desktop session: its windows with their process ids, the active
// one, and bringing one to the front. One implementation per window system (X11 with an EWMH
// window manager, sway and i3 over their IPC socket, KWin through a script it runs, Hyprland
// over its socket, GNOME Shell through our extension); `choose_window_route` picks one from
// the session's environment, and core/os/linux/desktop.h builds it.
//
// Window ids are opaque texts that only the window system which listed them understands.
// Implementations are safe from any thread and never block for long (each request has a
// time limit of a few seconds). A window system that cannot answer (no peer, no socket,
// the extension not enabled) reports Unavailable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared/error.h"

namespace vl::os {

using WindowId = std::string;

// Programs set their windows' titles and classes as they like: every window system keeps at most
// these many UTF-16 units of each, the last of them "…" when cut, and no control characters.
inline constexpr std::size_t kWindowTitleUnits = 1024;
inline constexpr std::size_t kWindowClassUnits = 256;

// A top-level window as the window system sees it.
struct SystemWindow {
  WindowId id;
  std::uint32_t pid = 0;  // 0 when the window does not name its process
  std::string title;
  std::string app_class;  // WM_CLASS class, Wayland app id, or the compositor's resource class
  std::string machine;    // the host the program runs on, where the window says (X11); else empty
};

// A rectangle in the window system's logical coordinates, top-left origin.
struct DesktopRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const DesktopRect&) const = default;
};

// One output (monitor) as the window system lays it out.
struct DesktopOutput {
  std::string name;   // the output's name ("DP-1", "HEADLESS-2"); empty where it has none
  DesktopRect frame;  // the whole output
  DesktopRect free;   // less the panels, bars and docks on it
  bool operator==(const DesktopOutput&) const = default;
};

// The outputs, and the one the user works on.
struct DesktopOutputs {
  std::vector<DesktopOutput> outputs;
  std::optional<std::size_t> current;  // index into `outputs`: the pointer's output, else the focus's
  bool by_pointer = false;             // `current` is where the pointer is (not only the focus)
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // The managed windows, most recently used (or top of the stack) first.
  virtual Result<std::vector<SystemWindow>> windows() = 0;
  // The window with the keyboard focus; none when no window has it.
  virtual Result<std::optional<SystemWindow>> active() = 0;
  // Brings a window of `windows` to the front. NotFound when it is gone.
  virtual Status activate(const WindowId& id) = 0;
  // Brings forward the window of the nearest process from `pid` up its parents that owns
  // windows, preferring one whose title holds `word`: for a window system that activates by
  // process rather than listing windows. NotFound when no such window exists.
  virtual Status activate_process(std::uint32_t pid, std::string_view word) {
    (void)pid, (void)word;
    return fail(ErrorKind::Unavailable, "windows cannot be activated by process here");
  }
  // The outputs with their free areas and the one with the pointer (or, where the window
  // system does not say where the pointer is, the focus). Unavailable where the toolkit's
  // own screens are all there is to know (X11, whose window manager publishes its work area
  // to every client).
  virtual Result<DesktopOutputs> outputs() {
    return fail(ErrorKind::Unavailable, "the outputs cannot be read here");
  }
  // Moves the managed window of process `pid` titled exactly `title` so that its top-left
  // corner lies at (x, y) of the window system's coordinates: for a compositor that places X11
  // windows itself and ignores the program's own moves (sway centres a floating X11 window on
  // every resize). The title tells the window apart from the process's dialogs, which are
  // left where they are. NotFound when the process has no such window; Unavailable where a
  // program's own move is honoured.
  virtual Status place_window(std::uint32_t pid, std::string_view title, int x, int y) {
    (void)pid, (void)title, (void)x, (void)y;
    return fail(ErrorKind::Unavailable, "windows are placed by their programs here");
  }
  // Gives that window the size `width` x `height` through the window system: for a native
  // Wayland window, whose own resize a compositor may hold to the size it configured.
  // Unavailable where place_window is.
  virtual Status size_window(std::uint32_t pid, std::string_view title, int width, int height) {
    (void)pid, (void)title, (void)width, (void)height;
    return fail(ErrorKind::Unavailable, "windows are placed by their programs here");
  }
  // Where that window lies, in the window system's coordinates: for a native Wayland program,
  // which is never told its own place. NotFound when the process has no such window;
  // Unavailable where place_window is.
  virtual Result<DesktopRect> window_frame(std::uint32_t pid, std::string_view title) {
    (void)pid, (void)title;
    return fail(ErrorKind::Unavailable, "windows are placed by their programs here");
  }
};

// Makes the output whose frame holds the pointer at (x, y) the current one, by the pointer;
// nothing when it lies on none.
void set_pointer_output(DesktopOutputs& outputs, int x, int y);

// The outputs as a compositor script or our GNOME Shell extension reports them:
// {"outputs": [{"name": "DP-1", "frame": {"x", "y", "width", "height"}, "free": {…}}, …],
//  "active": index or -1, "pointer": {"x", "y"} or null}. The current output is the one that
// holds the pointer (by_pointer), else "active". Outputs without a usable frame are left out; a
// missing or malformed free area is the whole frame. Parse when the text is not such an object.
Result<DesktopOutputs> desktop_outputs_from_json(std::string_view text);

// Which window system a session uses, as far as windows can be brought to the front.
enum class WindowRoute { X11, Sway, KWin, Hyprland, Gnome, None };

// The variables of the session environment that decide the route.
struct SessionEnv {
  std::string display{};             // DISPLAY
  std::string wayland_display{};     // WAYLAND_DISPLAY
  std::string session_type{};        // XDG_SESSION_TYPE
  std::string current_desktop{};     // XDG_CURRENT_DESKTOP (":"-separated names)
  std::string swaysock{};            // SWAYSOCK
  std::string i3sock{};              // I3SOCK
  std::string hyprland_signature{};  // HYPRLAND_INSTANCE_SIGNATURE
  std::string runtime_dir{};         // XDG_RUNTIME_DIR
};

// The process's own environment.
SessionEnv session_env_from_process();

// Whether XDG_CURRENT_DESKTOP's ":"-separated `list` names `name`, ASCII case ignored
// ("ubuntu:GNOME" names "gnome").
bool names_desktop(std::string_view list, std::string_view name);

// sway (its socket; also I3SOCK in a Wayland session) and Hyprland (its signature) first,
// since their sessions also carry DISPLAY for XWayland; then a Wayland session by its
// desktop: KDE is KWin, GNOME is GNOME Shell, any other Wayland compositor has no route;
// then an X11 display (i3 on X11 included: its IPC tree names no process ids, its EWMH
// does); else none.
WindowRoute choose_window_route(const SessionEnv& env);

// The extension of ours that lets GNOME Shell bring a window forward, and its D-Bus service.
inline constexpr std::string_view kGnomeExtensionUuid = "vorlane@vorlane.app";
inline constexpr std::string_view kGnomeShellService = "app.vorlane.Shell";
inline constexpr std::string_view kGnomeShellPath = "/app/vorlane/Shell";
inline constexpr std::string_view kGnomeShellInterface = "app.vorlane.Shell";

}  // namespace vl::os
