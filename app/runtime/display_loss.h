// The end of the process when its display goes away (the X server or the Wayland compositor
// ended). The toolkit then reports "The X11 connection broke" (or the Wayland form) and calls
// exit() or abort() at once, from inside its event loop: run_app never gets control back, and
// exit() would destroy the statics that the worker threads still use. A message handler sees
// the report first; it runs the action set here and ends the process itself, without static
// destructors.
#pragma once

#include <functional>
#include <string_view>

namespace vl::app {

// Whether a toolkit message is its report of a broken display connection.
bool is_display_lost_message(std::string_view message);

// Sets what runs when the display connection breaks (the shutdown steps, the threads' stop),
// replacing the action set before; the first call installs the message handler, which hands
// every message on to the toolkit's handler. The action runs once, on the thread that got the
// report (the user-interface thread); the process then ends with status 1.
void on_display_lost(std::function<void()> action);

}  // namespace vl::app
