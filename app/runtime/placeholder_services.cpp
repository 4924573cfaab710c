#include "app/runtime/placeholder_services.h"

#include <chrono>
#include <cstdlib>

#include "app/runtime/flags.h"
#include "app/shell/server_poll.h"
#include "core/agent/agent_lock.h"
#include "core/local/codex_watch.h"
#include "core/shared/fs.h"
#include "core/shared/text.h"

namespace vl::app {

std::optional<long long> read_agent_lock(const std::string& data_home) {
  auto lock = vl::read_agent_lock(agent_lock_path(data_home));
  if (!lock) return std::nullopt;
  return static_cast<long long>(lock->pid);
}


void watch_codex_sessions(const std::string& data_home, std::stop_token stop) {
  // The state reads CODEX_HOME and HOME; start-up copied the former variables before this thread.
  CodexWatchState state = make_codex_watch_state(data_home);
  do {
    scan_codex_sessions(state);
  } while (!QUIT_REQUESTED.load() && sleep_for_or_stop(stop, std::chrono::milliseconds(1500)));
}

void poll_server_projects(const std::string& data_home, LogPath log, std::shared_ptr<WakeupChannel> wakeup,
                          std::stop_token stop) {
  run_server_poll(data_home, log, *wakeup, stop);
}


}  // namespace vl::app
