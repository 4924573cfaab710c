/*
 * Maps each machine operation to one HTTP request made through an ApiClient and turns the JSON
 * answer into a typed result. open_machine_api opens a client for a data folder and hands it to
 * machine_api_for, which wraps it in a ClientMachineApi. Each method builds its path from encoded
 * identifiers, sends the request and passes an ApiError on unchanged. The repo-path lookup is a
 * free function, so a caller holding just an ApiClient can use it too.
 */
#include "core/server/machine_api.h"

namespace vl {
namespace {

// Drops the answer's body but keeps its error, for requests where success is all the caller needs.
ApiResult<void> discard(ApiResult<Json> answer) {
  if (!answer) return std::unexpected(answer.error());
  return {};
}

class ClientMachineApi final : public MachineApi {
 public:
  explicit ClientMachineApi(ApiClient client) : client_(std::move(client)) {}

  ApiResult<void> put_machine(const std::string& machine_id, const Json& body) override {
    return discard(api_put_json(client_, "machines/" + encode_path_segment(machine_id), body));
  }

  ApiResult<std::vector<Json>> poll_commands(const std::string& machine_id,
                                             std::uint32_t wait_seconds) override {
    // The limit must outlast the wait asked of the server, or an answer sent at the end of the
    // wait would be lost as a timeout. With a wait of 25 s and a grace of 10 s it is 35 s.
    auto limit = std::chrono::milliseconds(std::chrono::seconds(wait_seconds)) +
                 client_.options.long_poll_grace;
    auto answer = api_get_with_limit(client_,
                                     "machines/" + encode_path_segment(machine_id) +
                                         "/commands?wait=" + std::to_string(wait_seconds),
                                     limit);
    if (!answer) return std::unexpected(answer.error());
    std::vector<Json> commands;
    // An answer that is not an array counts as success with no commands, not as an error. The
    // elements can be moved out because `answer` is not used again.
    if (answer->is_array())
      for (Json& element : *answer) commands.push_back(std::move(element));
    return commands;
  }

  ApiResult<void> finish_command(const std::string& command_id, const std::string& state,
                                 const Json& result) override {
    Json body = Json::object();
    body["state"] = state;
    body["result"] = result;
    return discard(
        api_post_json(client_, "commands/" + encode_path_segment(command_id) + "/finish", body));
  }

  ApiResult<std::optional<std::string>> repo_path(const std::string& project_id,
                                                  const std::string& machine_id) override {
    return fetch_repo_path(client_, project_id, machine_id);
  }

  ApiResult<LiveSessionInfo> get_live_session(const std::string& project_id,
                                              const std::optional<std::string>& tool,
                                              const std::optional<std::string>& origin) override {
    std::string query;
    if (tool) query += "tool=" + encode_uri_component(*tool);
    // The "&" is added only after a tool: origin alone gives "origin=y", both give
    // "tool=x&origin=y", and with neither the path gets no "?".
    if (origin) query += std::string(query.empty() ? "" : "&") + "origin=" + encode_uri_component(*origin);
    std::string path = "projects/" + encode_path_segment(project_id) + "/live-session";
    if (!query.empty()) path += "?" + query;
    auto answer = api_get(client_, path);
    if (!answer) return std::unexpected(answer.error());
    return LiveSessionInfo{json_text(*answer, "liveTool"), json_text(*answer, "liveOrigin"),
                           json_text(*answer, "liveSessionId")};
  }

 private:
  // Owned by value, so the interface does not depend on the lifetime of the client it was made
  // from.
  ApiClient client_;
};

}  // namespace

ApiResult<std::optional<std::string>> fetch_repo_path(const ApiClient& client,
                                                      const std::string& project_id,
                                                      const std::string& machine_id) {
  // The project id is a path segment and the machine id a query value, hence the two different
  // encoders.
  auto answer = api_get(client, "projects/" + encode_path_segment(project_id) +
                                    "/repo-path?machine=" + encode_uri_component(machine_id));
  if (!answer) return std::unexpected(answer.error());
  // No text `path` is a success holding nullopt, which callers must keep apart from a failed
  // request.
  return json_opt_text(*answer, "path");
}

std::unique_ptr<MachineApi> machine_api_for(ApiClient client) {
  return std::make_unique<ClientMachineApi>(std::move(client));
}

ApiResult<std::unique_ptr<MachineApi>> open_machine_api(const std::string& data_home,
                                                        ApiOptions options) {
  auto client = open_api_client(data_home, std::move(options));
  if (!client) return std::unexpected(client.error());
  return machine_api_for(std::move(*client));
}

}  // namespace vl
