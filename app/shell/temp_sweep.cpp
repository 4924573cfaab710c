/*
 * Gathers the folders where an interrupted write can have left a temporary file, sweeps them, and
 * sweeps them again after a wait. Both passes go through remove_stale_temp_files_at_start, which
 * keeps no state between calls, so the second pass works the folder list out afresh.
 */
#include "app/shell/temp_sweep.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/shared/fs.h"
#include "core/shared/nodepath.h"
#include "core/shared/paths.h"

namespace vl::app {

std::size_t remove_stale_temp_files_at_start(const std::string& data_home, const AgentHomes& homes,
                                             std::int64_t min_age_ms) {
  std::size_t removed = sweep_stale_temp_files(data_home, 2, min_age_ms);
  // Without a home folder the agents' paths would be relative to the working folder.
  if (homes.home.empty()) return removed;

  std::vector<std::string> files;
  for (const AgentRow& row : kAgents)
    if (row.hook_agent) files.push_back(hook_file_path(*row.hook_agent, homes));
  for (const AgentRow& row : kAgents)
    if (!row.servers_file.empty()) files.push_back(servers_file_path(row.agent, homes));
  std::vector<std::string> folders;
  for (const std::string& file : files) {
    std::string folder = dirname(resolve_real_path(file));
    // Several agents' files can share a folder; it is swept once, in the order first met.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
  }
  for (const std::string& folder : folders) removed += sweep_stale_temp_files(folder, 0, min_age_ms);
  return removed;
}

std::size_t sweep_temp_files_of_killed_writes(const std::string& data_home, const AgentHomes& homes,
                                              std::stop_token stop, std::int64_t min_age_ms) {
  std::size_t removed = remove_stale_temp_files_at_start(data_home, homes, min_age_ms);
  // Local to this call and shared with no other thread: they only give a sleep that a stop request
  // can cut short. condition_variable_any is used because std::condition_variable has no wait that
  // takes a stop token.
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // Nothing notifies: the wait ends at its time or at a stop.
  (void)wake.wait_for(lock, stop, std::chrono::milliseconds(min_age_ms), [] { return false; });
  if (stop.stop_requested()) return removed;
  return removed + remove_stale_temp_files_at_start(data_home, homes, min_age_ms);
}

}  // namespace vl::app
