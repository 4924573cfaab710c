// The agent command executor: the thread "agent-commands" of the background agent worker
// long-polls the team server for this machine's commands, carries each one out here (show
// the board, or switch to a project's agent session window) and reports its result and
// timing back.
//
// Server errors abandon the rest of a polled list (its commands are not finished here);
// switch failures are results ("failed" with a code). The stop flag is checked before each
// command, so a stopped worker runs nothing more of the list in hand. One thread; it owns
// its Platform and the MachineApi of the poll in progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/agent/platform.h"
#include "core/agent/window_switch.h"
#include "core/agent/worker.h"
#include "core/server/machine_api.h"
#include "core/shared/json.h"

namespace vl {

// One queued command, from a JSON object or an array of exactly these seven values in order.
struct AgentCommand {
  std::string id;
  std::string kind;  // "focus" shows the board; anything else is a window switch
  std::optional<std::string> project_id;
  std::optional<std::string> tool;  // "editor": only the project's editor window
  std::optional<std::string> origin;
  std::string expires_at;
  std::optional<std::string> created_at;

  bool operator==(const AgentCommand&) const = default;
};

// None when a required member (id, kind, expires_at) is missing or not a text, an optional
// one is neither text nor null, or an array does not hold seven values.
std::optional<AgentCommand> read_agent_command(const Json& value);

// The `result` of a finished command: ok, code, how, ms, path, app, error, reach, note (each
// only when present), then timing {queuedMs (when known), runMs}.
Json command_result(const SwitchOutcome& outcome, std::optional<std::int64_t> queued_ms,
                    std::int64_t run_ms);

// Carries out one polled list in order (see the file comment). Returns the first ApiError of
// a server call or of the focus function; stops early, with success, when stop is requested.
ApiResult<void> run_agent_commands(const std::vector<Json>& commands, MachineApi& api,
                                   const std::string& machine_id, Platform& platform,
                                   const WorkerConfig& config, WorkerLog& log,
                                   std::stop_token stop = {});

// Body of "agent-commands": waits for `connected`, then polls (wait config.poll_wait) and
// runs each list; after an error logs it once and pauses (login_pause without a login,
// error_pause otherwise). Returns when stop is requested.
void command_poll_loop(std::stop_token stop, const WorkerConfig& config,
                       const std::atomic<bool>& connected, WorkerLog& log);

}  // namespace vl
