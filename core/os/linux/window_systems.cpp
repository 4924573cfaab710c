// The one place that turns a window route into the window system that serves it.
#include "core/os/linux/window_systems.h"

namespace vl::os {

std::shared_ptr<WindowSystem> make_window_system(WindowRoute route, const SessionEnv& env) {
  switch (route) {
    case WindowRoute::X11: return make_x11_window_system(env.display);
    case WindowRoute::Sway: return make_i3_window_system(!env.swaysock.empty() ? env.swaysock : env.i3sock);
    case WindowRoute::Hyprland: return make_hyprland_window_system(hyprland_socket_path(env));
    case WindowRoute::KWin: return make_kwin_window_system("");
    case WindowRoute::Gnome: return make_gnome_window_system("");
    case WindowRoute::None: break;
  }
  return nullptr;
}

}  // namespace vl::os
