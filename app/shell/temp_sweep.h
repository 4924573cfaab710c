// The start-up removal of the temporary files that killed writes left behind
// (sweep_stale_temp_files, core/shared/fs.h).
//
// Looks in the data home and two levels of folders below it (local/repos, state/turns,
// jobs/mcp, ...), where the application and the companion program write their records, and
// in the folders of the agents' files that the application rewrites: the hook settings of
// each agent and the tool-server files (core/agent/hooks.h), each in the folder of the
// file's real path, since a file reached through a link is replaced at its target. Without
// a home folder (an empty `homes.home`) only the data home is swept.
//
// Runs on the calling thread (start-up hands it to a one-shot job); reports nothing. Returns how many files it removed.
#pragma once

#include <cstddef>
#include <string>

#include "core/agent/hooks.h"

namespace vl::app {

std::size_t remove_stale_temp_files_at_start(const std::string& data_home, const AgentHomes& homes);

}  // namespace vl::app
