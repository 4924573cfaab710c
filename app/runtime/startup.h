// Start-up and shutdown of the application: run_app is the program's spine, a list of named
// steps (startup.cpp) in the order the start takes them. On the main thread, which becomes the
// user-interface thread, it settles the environment and the data folder, opens the toolkit,
// loads the persisted state into AppState and chooses the user's language, opens the log,
// installs the signal handlers and takes the single-instance lock (handing the command line's
// addresses to a running instance, or keeping them), sets up the machine and migrates the
// data folder on a thread of their own while it builds the root window, shows the loaded
// state in it and wires the window's callbacks, then, the migrations over, starts the worker
// threads, the global shortcut, the tray and the timers, and runs the event loop; after the
// loop it saves what is pending, releases the lock, writes "끝" to app.log, and stops and
// joins every thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/base/version.h"
#include "core/shared/json.h"

namespace vl::app {

// Runs the application until it quits. Returns the process's exit status: 0 after a quit or
// a hand-over to a running instance, 1 after a start-up error (written to standard error).
int run_app(int argc, char** argv);


// quick-board.json of `data_home` when it holds a JSON object; an empty object otherwise.
Json read_quick_board(const std::string& data_home);

// The keys of the "snoozed" object of a notices state whose value is the text `day`.
std::vector<std::string> snoozed_on(const Json& notices_state, std::string_view day);

}  // namespace vl::app
