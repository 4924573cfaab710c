#include "app/runtime/placeholder_services.h"

#include <chrono>

#include "app/base/flags.h"
#include "app/base/jobs.h"
#include "core/local/codex_watch.h"

namespace vl::app {

void watch_codex_sessions(const std::string& data_home, std::stop_token stop) {
  // The state reads CODEX_HOME and HOME; start-up copied the former variables before this thread.
  CodexWatchState state = make_codex_watch_state(data_home);
  do {
    scan_codex_sessions(state);
  } while (!QUIT_REQUESTED.load() && sleep_for_or_stop(stop, std::chrono::milliseconds(1500)));
}

}  // namespace vl::app
