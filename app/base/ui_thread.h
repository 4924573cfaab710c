// Which thread runs the user-interface, and a check for the caches that only it may touch:
// the board caches (app/board/board_caches.h) and the caches marked "user-interface thread
// only" hold no lock, so a job or a watcher that reached one would race the event loop. The
// check is an assertion, active in the Test and Debug builds and gone from a release build
// (NDEBUG).
#pragma once

#include <cassert>

namespace vl::app {

// True on the thread that runs the application's event loop (the user-interface thread),
// and on any thread while no application object exists (tests without one).
[[nodiscard]] bool on_ui_thread();

}  // namespace vl::app

// Fails, in Test and Debug builds, when the caller is not on the user-interface thread.
#define VL_ASSERT_UI_THREAD() assert(::vl::app::on_ui_thread())
