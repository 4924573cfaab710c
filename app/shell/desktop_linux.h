// Pieces of the Linux desktop services that are plain text and number handling, apart from
// the calls that reach D-Bus, Qt and child processes (desktop_linux.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vl::app {

// The XDG desktop portal's "org.freedesktop.appearance" "color-scheme": 1 prefers dark,
// 2 prefers light, 0 (and anything else) states no preference.
std::optional<bool> portal_color_scheme_dark(std::uint32_t value);

// The output of `gsettings get org.gnome.desktop.interface color-scheme`: 'prefer-dark'
// is dark, 'prefer-light' light, anything else ('default', an error) no preference.
std::optional<bool> gsettings_color_scheme_dark(std::string_view output);

// The X settings that a desktop's settings manager publishes where there is no settings portal
// (Xfce's xfsettingsd, MATE's, xsettingsd): the _XSETTINGS_SETTINGS property in the binary
// form of the freedesktop XSETTINGS specification. Dark when its GTK theme (Net/ThemeName) is a
// dark variant ("Adwaita-dark", "Arc-Dark"), light for any other theme; none when it names no
// theme or cannot be read.
std::optional<bool> xsettings_theme_dark(std::string_view property);

// The output of `gsettings get org.gnome.desktop.interface enable-animations`: "false"
// asks for reduced motion; anything else does not.
bool gsettings_reduce_motion(std::string_view output);

// Whether a window back end (QGuiApplication::platformName) puts windows on a screen that
// a person sees: not "offscreen" and not "minimal".
bool is_visible_back_end(std::string_view platform_name);

// Whether the board runs through XWayland: a Wayland session (WAYLAND_DISPLAY) that also
// offers an X display (DISPLAY), with no window back end named by QT_QPA_PLATFORM or a
// "-platform" argument. Wayland lets no program place its own window or keep it above the
// others; X11 under XWayland does both.
bool run_through_xwayland(std::string_view qpa_platform, std::string_view wayland_display, std::string_view display,
                          bool platform_argument);

// Whether the board runs as a native Wayland window: in a Wayland session whose compositor
// places a program's window on request and keeps a floating one above the tiled ones (sway,
// over its IPC), with Qt's Wayland back end installed, and no back end named by
// QT_QPA_PLATFORM or a "-platform" argument. Through XWayland sway draws the board at scale
// 1 and enlarges it, blurred beside native windows at 2x; natively it is drawn at the
// output's scale.
bool run_natively_on_wayland(std::string_view qpa_platform, std::string_view wayland_display, bool platform_argument,
                             bool compositor_places_windows, bool wayland_back_end_installed);

}  // namespace vl::app
