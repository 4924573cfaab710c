// Work that outlives the hook call that starts it: the watches that follow an agent's
// transcript after its hook has returned (vl/approval_watch.h, vl/turn_watch.h), and their
// pace.
#pragma once

#include <cstdint>
#include <functional>

namespace vl::cli {

// Runs `work` in a process of its own, detached from the caller's standard streams and
// session, so that the agent's wait for the hook ends with the caller. Returns once the
// process is started (or could not be); the work's process exits when `work` returns.
void run_detached(const std::function<void()>& work);

// Calls `look` (with the current time, ms since the epoch) every 100 ms while it returns
// true, for `limit_ms` at most: a watch's pace.
void look_while(const std::function<bool(std::int64_t now_ms)>& look, std::int64_t limit_ms);

}  // namespace vl::cli
