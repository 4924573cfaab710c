// MachineApi: how this computer's background agent worker talks to the team server:
// heartbeat (put_machine), the command queue's long poll, command outcomes, and where a
// project lives on this machine and which agent session is live in it. An interface; the
// one real implementation wraps an ApiClient.
//
// Every operation fails with the ApiError of its request (Login without a token, nothing
// sent); identifiers are percent-encoded where they enter a path or a query. A value is
// used by one thread at a time; the worker's threads each open their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/server/api.h"

namespace vl {

// The live agent session of a project; each field empty when the answer lacks it.
struct LiveSessionInfo {
  std::string tool;        // liveTool
  std::string origin;      // liveOrigin
  std::string session_id;  // liveSessionId

  bool operator==(const LiveSessionInfo&) const = default;
};

class MachineApi {
 public:
  virtual ~MachineApi() = default;
  // PUT machines/{id} with `body`.
  virtual ApiResult<void> put_machine(const std::string& machine_id, const Json& body) = 0;
  // GET machines/{id}/commands?wait={wait}, with a time limit of wait + the client's long-poll
  // grace (10 s); the answer's elements when it is an array, else the empty list. Running
  // into the limit is Network.
  virtual ApiResult<std::vector<Json>> poll_commands(const std::string& machine_id,
                                                     std::uint32_t wait_seconds) = 0;
  // POST commands/{id}/finish {"state", "result"}.
  virtual ApiResult<void> finish_command(const std::string& command_id, const std::string& state,
                                         const Json& result) = 0;
  // fetch_repo_path.
  virtual ApiResult<std::optional<std::string>> repo_path(const std::string& project_id,
                                                          const std::string& machine_id) = 0;
  // GET projects/{id}/live-session, with "?tool=…&origin=…" for those given.
  virtual ApiResult<LiveSessionInfo> get_live_session(const std::string& project_id,
                                                      const std::optional<std::string>& tool,
                                                      const std::optional<std::string>& origin) = 0;
};

// GET projects/{id}/repo-path?machine={machine}: the answer's string `path`, else none.
ApiResult<std::optional<std::string>> fetch_repo_path(const ApiClient& client,
                                                      const std::string& project_id,
                                                      const std::string& machine_id);

// The machine interface over `client`.
std::unique_ptr<MachineApi> machine_api_for(ApiClient client);

// open_api_client for `data_home`, as a MachineApi; its ApiError unchanged on failure.
ApiResult<std::unique_ptr<MachineApi>> open_machine_api(const std::string& data_home,
                                                        ApiOptions options = {});

}  // namespace vl
