// Blur behind windows on X11: whether a compositing manager draws the screen and offers to
// blur what lies behind a translucent window, and asking it to do so for one window.
//
// A compositing manager owns the selection _NET_WM_CM_S<screen>. Blur behind is offered by
// KWin, which announces it by putting _KDE_NET_WM_BLUR_BEHIND_REGION on the root window while
// its blur effect is loaded (another compositor may list the atom in the root's
// _NET_SUPPORTED instead; either counts), and blurs the region of a window that carries that
// property (an empty region: the whole window). Other X11 compositors (picom without blur)
// blur nothing on request, so they read as "no blur".
//
// libxcb is loaded at run time. Each call opens its own short connection to the display, so
// the answers are current (a compositor started since the last call is seen) and any thread
// may call; a call takes a few round trips to the server.
#pragma once

#include <cstdint>
#include <string>

#include "core/shared/error.h"

namespace vl::os {

struct X11Compositing {
  bool composited = false;  // a compositing manager owns _NET_WM_CM_S<screen>
  bool blur = false;        // and it offers blur behind windows
  bool operator==(const X11Compositing&) const = default;
};

// The compositing state of the screen of `display` (empty: the DISPLAY variable).
// Unavailable when libxcb cannot be loaded or the display cannot be reached.
Result<X11Compositing> x11_compositing(const std::string& display);

// Puts the blur-behind property (the whole window) on top-level window `window`, or removes
// it when `on` is false. Unavailable as above; Io when the server refuses the request (the
// window is gone).
Status set_x11_blur_behind(const std::string& display, std::uint32_t window, bool on);

}  // namespace vl::os
