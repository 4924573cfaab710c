// Start-up and shutdown of the application.
#pragma once

namespace vl::app {

// Runs the application on the calling (main) thread until it quits. Returns the process's
// exit status: 0 after a quit or a hand-over to a running instance, 1 after a start-up error.
int run_app(int argc, char** argv);

}  // namespace vl::app
