// The prune of the work history: lines of the timeline and of the hand-off log older than the
// retention, removed on a one-shot job so that rewriting a long history never holds up the
// user-interface thread. Start-up, the daily timer and a change of the retention setting ask
// for it.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "app/base/log.h"

namespace vl::app {

// Removes work history and hand-off lines older than `retention` days (0 or less keeps
// everything) and logs how many went. Any thread: the timeline's own locks keep the
// appenders' lines. A stop request (quitting) ends it soon, every file left whole: pruned or
// as it was.
void prune_history(const std::string& data_home, std::int64_t retention, const LogPath& log,
                   std::stop_token stop = {});
// prune_history on a one-shot job (none for a retention of 0 or less), stopped with the other
// jobs. Nothing comes back but the log line.
void start_history_prune(const std::string& data_home, std::int64_t retention, const LogPath& log);

}  // namespace vl::app
