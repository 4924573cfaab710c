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
// libxcb is loaded at run time. One connection per display is kept open from one call to the
// next (opening one costs the server's whole setup, milliseconds on a busy display, at every
// opening of the board); each call still asks the server, so the answers are current (a
// compositor started since the last call is seen). Any thread may call (the calls take turns);
// a call takes a round trip or two. A connection that broke (the server went away) is opened
// anew, and a call that finds the display gone says so.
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
