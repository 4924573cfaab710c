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
// At start a killed write's files are removed after kStartTempAgeMs rather than the ten
// minutes of other sweeps: the application was not running, so the writer was (a killed
// earlier instance, a companion program), and a write takes milliseconds; the age still keeps
// an in-flight write safe whose writer's pid means nothing here (another pid namespace on a
// shared home). A file too young at the first sweep is removed by the second, once it is old
// enough (sweep_temp_files_of_killed_writes).
//
// Runs on the calling thread (start-up hands it to a one-shot job); reports nothing. Returns
// how many files it removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>

#include "core/agent/hooks.h"

namespace vl::app {

inline constexpr std::int64_t kStartTempAgeMs = 5'000;

std::size_t remove_stale_temp_files_at_start(const std::string& data_home, const AgentHomes& homes,
                                             std::int64_t min_age_ms = kStartTempAgeMs);

// The start's sweep: remove_stale_temp_files_at_start now and once more after `min_age_ms`
// (unless `stop` is asked first), both with that age. Returns how many files both removed.
std::size_t sweep_temp_files_of_killed_writes(const std::string& data_home, const AgentHomes& homes,
                                              std::stop_token stop, std::int64_t min_age_ms = kStartTempAgeMs);

}  // namespace vl::app
