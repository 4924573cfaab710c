// The body of the "codex-watch-local" thread: rescans the Codex session files every 1.5 s
// until its stop or the quit request. Its own thread.
#pragma once

#include <stop_token>
#include <string>

namespace vl::app {

void watch_codex_sessions(const std::string& data_home, std::stop_token stop);

}  // namespace vl::app
