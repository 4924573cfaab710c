#include "core/os/window_system.h"

#include "core/shared/env.h"
#include "core/shared/text.h"

namespace vl::os {

bool names_desktop(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    auto colon = list.find(':');
    if (to_lower_ascii(list.substr(0, colon)) == to_lower_ascii(name)) return true;
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return false;
}

std::string_view window_route_name(WindowRoute route) {
  switch (route) {
    case WindowRoute::X11: return "x11";
    case WindowRoute::Sway: return "sway";
    case WindowRoute::KWin: return "kwin";
    case WindowRoute::Hyprland: return "hyprland";
    case WindowRoute::Gnome: return "gnome";
    case WindowRoute::None: break;
  }
  return "none";
}

SessionEnv session_env_from_process() {
  SessionEnv env;
  env.display = env_or_empty("DISPLAY");
  env.wayland_display = env_or_empty("WAYLAND_DISPLAY");
  env.session_type = env_or_empty("XDG_SESSION_TYPE");
  env.current_desktop = env_or_empty("XDG_CURRENT_DESKTOP");
  env.swaysock = env_or_empty("SWAYSOCK");
  env.i3sock = env_or_empty("I3SOCK");
  env.hyprland_signature = env_or_empty("HYPRLAND_INSTANCE_SIGNATURE");
  env.runtime_dir = env_or_empty("XDG_RUNTIME_DIR");
  return env;
}

WindowRoute choose_window_route(const SessionEnv& env) {
  const bool wayland = !env.wayland_display.empty() || env.session_type == "wayland";
  if (!env.swaysock.empty()) return WindowRoute::Sway;
  // i3's tree names no process ids, while i3 itself speaks EWMH; sway sets I3SOCK as well.
  if (!env.i3sock.empty() && (wayland || env.display.empty())) return WindowRoute::Sway;
  if (!env.hyprland_signature.empty()) return WindowRoute::Hyprland;
  if (wayland) {
    if (names_desktop(env.current_desktop, "KDE")) return WindowRoute::KWin;
    if (names_desktop(env.current_desktop, "GNOME")) return WindowRoute::Gnome;
    // Other compositors keep XWayland windows out of reach of EWMH activation as well.
    return WindowRoute::None;
  }
  if (!env.display.empty()) return WindowRoute::X11;
  return WindowRoute::None;
}

}  // namespace vl::os
