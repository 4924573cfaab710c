// A small X11 client for tests of window switching: a test program started again with
// VL_X_CLIENT_TITLES set opens one top-level window per title (separated by "|"), each with
// this process's _NET_WM_PID, this machine's WM_CLIENT_MACHINE and the class "XClient", and
// starts one child that only waits, standing in for an agent that runs in that window. The
// child dies with the client.
//
// A test file calls `run_x_client_if_asked()` from a static initialiser, so a client run
// never reaches the tests.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace vl::test {

inline constexpr const char* kXClientTitlesVar = "VL_X_CLIENT_TITLES";

// In a client run: opens the windows, starts the child and waits to be killed (never
// returns). Otherwise returns 0 at once.
int run_x_client_if_asked();

// The first child of `pid` (from /proc), once it has one; none when it has none.
std::optional<pid_t> first_child_of(pid_t pid);

}  // namespace vl::test
