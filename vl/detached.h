// Work that outlives the hook call that starts it: the watches that follow an agent's
// transcript after its hook has returned (vl/approval_watch.h, vl/turn_watch.h).
#pragma once

#include <functional>

namespace vl::cli {

// Runs `work` in a process of its own, detached from the caller's standard streams and
// session, so that the agent's wait for the hook ends with the caller. Returns once the
// process is started (or could not be); the work's process exits when `work` returns.
void run_detached(const std::function<void()>& work);

}  // namespace vl::cli
