// The global hot key on X11: a passive key grab on the root window of the display, so the
// combination reaches this program whichever window has the keyboard. The grab is made for
// every key code that produces the key symbol and once more for each state of Caps Lock and
// Num Lock, which X11 counts as modifiers. A combination that another program already grabs
// is refused by the server (BadAccess) and reported as Rejected.
//
// libxcb and libxcb-keysyms are loaded at run time, so a machine without X11 libraries still
// runs. The service keeps its own connection and a thread "hotkey" that reads its events and
// calls the handler there; the thread stops and the grab is released when the service goes.
#pragma once

#include <memory>
#include <string>

#include "core/os/hotkey.h"
#include "core/shared/error.h"

namespace vl::os {

// Connects to `display` (empty: the DISPLAY variable). Unavailable when the libraries cannot
// be loaded or no display can be reached.
Result<std::shared_ptr<HotkeyService>> open_x11_hotkeys(const std::string& display, HotkeyHandler handler);

}  // namespace vl::os
