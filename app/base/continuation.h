// Handing work to the user-interface thread.
//
// Posting: post_to_ui(fn) may be called from any thread; fn runs once on the user-interface
// thread at a later turn of the event loop. While no event loop target is set (before
// start-up set it, after shutdown cleared it) the closure is dropped unrun and post_to_ui
// returns false. Closures posted by one thread run in the order posted.
//
// Deferring: defer(delay, fn) on the user-interface thread runs fn after the current step has
// returned (a delay of 0 means the next turn of the loop).
//
// Guard: a continuation that uses the window checks BoardWindowHandle::alive() first (it
// fails on any other thread and once the window is gone); one that needs the shared records
// takes them from ui_context() (state.h), which yields nothing off the user-interface thread.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace vl::app {

// Sets (or, with nullptr, clears) the object on the user-interface thread whose event loop
// runs posted closures. run_app only, on the user-interface thread.
void set_post_target(QObject* target);

// Queues `fn` for the user-interface thread. Any thread. False when it was dropped.
[[nodiscard]] bool post_to_ui(std::function<void()> fn);

// Whether a target is set, so that a closure posted now would run. Any thread.
[[nodiscard]] bool can_post_to_ui();

// Runs `fn` on the user-interface thread after `delay`, once. User-interface thread only.
void defer(std::chrono::milliseconds delay, std::function<void()> fn);

}  // namespace vl::app
