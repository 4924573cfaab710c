/*
 * Hands two services on to core and shell code: one cuts the parsed agent lock down to its process
 * id, the other runs the server poll.
 */
#include "app/runtime/placeholder_services.h"

#include <chrono>
#include <cstdlib>

#include "app/runtime/flags.h"
#include "app/shell/server_poll.h"
#include "core/agent/agent_lock.h"
#include "core/shared/fs.h"
#include "core/shared/text.h"

namespace vl::app {

std::optional<long long> read_agent_lock(const std::string& data_home) {
  auto lock = vl::read_agent_lock(agent_lock_path(data_home));
  if (!lock) return std::nullopt;
  return static_cast<long long>(lock->pid);
}


// The by-value log and channel pointer stay alive here until run_server_poll returns.
void poll_server_projects(const std::string& data_home, LogPath log, std::shared_ptr<WakeupChannel> wakeup,
                          std::stop_token stop) {
  run_server_poll(data_home, log, *wakeup, stop);
}


}  // namespace vl::app
