// What a board opening counts in usage.json: one opening with the number of projects that
// have AI running or waiting, then how many live sessions each agent kind and each host
// application has. Counts only, never a name or a path.
//
// Any thread (it reads the store and rewrites usage.json); start-up calls it on the
// user-interface thread when the user opens the board.
#pragma once

#include <cstdint>
#include <string>

#include "app/shell/usage.h"
#include "core/local/scan.h"

namespace vl::app {

// The number of distinct board projects with at least one running or waiting session.
std::uint64_t live_project_count(const LocalScan& scan);

// The live sessions of the scan counted by agent kind and by host application, each list in
// the order in which its kinds first appear.
UsageEvent live_session_snapshot(const LocalScan& scan);

// Counts one opening of the board: Shown with live_project_count (a failure to write is
// logged), then live_session_snapshot (a failure is ignored).
void count_board_opening(const std::string& data_home);

}  // namespace vl::app
