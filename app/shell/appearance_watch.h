// The desktop's dark style followed while the application runs: the XDG settings portal sends
// SettingChanged (org.freedesktop.portal.Settings on /org/freedesktop/portal/desktop) when the
// user switches org.freedesktop.appearance color-scheme, which Qt does not pass on here.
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

}  // namespace vl::app
