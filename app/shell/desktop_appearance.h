// The desktop's dark style followed while the application runs, which Qt does not pass on here:
// the XDG settings portal sends SettingChanged (org.freedesktop.portal.Settings on
// /org/freedesktop/portal/desktop) when the user switches org.freedesktop.appearance
// color-scheme; where there is no portal, an X11 desktop's settings manager (Xfce, MATE,
// xsettingsd) changes the GTK theme it publishes in the X settings (desktop_linux.h).
#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace vl::app {

// Calls `changed` with the new preference (true dark, false light, none: no preference) each
// time the portal on the session bus at `address` (empty: DBUS_SESSION_BUS_ADDRESS) says the
// colour scheme changed, on the thread of `context`, for as long as `context` lives. False
// without a bus. User-interface thread.
bool watch_color_scheme(QObject* context, std::function<void(std::optional<bool>)> changed,
                        const std::string& address = {});

// The X settings' theme on `display` (empty: DISPLAY), read over a connection of its own:
// xsettings_theme_dark of the manager's settings; none without libxcb, the display, a settings
// manager or a theme name. Any thread.
std::optional<bool> xsettings_prefers_dark(const std::string& display = {});

// Calls `changed` with xsettings_theme_dark each time the settings manager on `display`
// (empty: DISPLAY) changes its settings, and when a manager starts (none when it goes), on the
// thread of `context` (whose event loop reads the display), for as long as `context` lives.
// False without libxcb or the display. User-interface thread.
bool watch_xsettings_theme(QObject* context, std::function<void(std::optional<bool>)> changed,
                           const std::string& display = {});

}  // namespace vl::app
