/*
 * Decodes polled commands, runs them one at a time and reports each before starting the next. The
 * loop opens a new API object for each round and hands the list to run_agent_commands, which
 * settles expired commands without running them and passes the others to the focus function or to
 * switch_for. A switch that fails is an outcome and is reported as such. A server call that fails
 * ends the list and travels back to the loop, which logs it and pauses.
 */
#include "core/agent/commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/shared/js.h"
#include "core/shared/text.h"

namespace vl {
namespace {

// This order is shared by kRequired, the array form of a command and the positions
// read_agent_command picks from, so a change here must be made in all of them.
constexpr std::array<const char*, 7> kCommandKeys = {"id",     "kind",       "project_id", "tool",
                                                     "origin", "expires_at", "created_at"};
constexpr std::array<bool, 7> kRequired = {true, true, false, false, false, true, false};

// A required member must be a text; an optional one a text, null or missing.
bool read_member(const Json* value, bool required, std::optional<std::string>& out) {
  // A missing member and a JSON null are treated alike, and `out` stays empty for both.
  if (value == nullptr || value->is_null()) return !required;
  if (!value->is_string()) return false;
  out = value->get<std::string>();
  return true;
}

std::int64_t wall_now(const WorkerConfig& config) {
  return config.now_ms ? config.now_ms() : static_cast<std::int64_t>(now_ms());
}

void put_text(Json& object, const char* key, const std::optional<std::string>& value) {
  if (value) object[key] = *value;
}

// For the log line only: the failure code, or how the switch was done followed by its reach.
// Without a reach the added space is trimmed off again.
std::string outcome_words(const SwitchOutcome& outcome) {
  if (!outcome.ok) return outcome.code.value_or("failed");
  std::string words = outcome.how.value_or("ok");
  words += ' ';
  if (outcome.reach) words += switch_reach_word(*outcome.reach);
  return std::string(js_trim(words));
}

// Carries out a window switch; the server look-ups it needs may fail.
ApiResult<SwitchOutcome> switch_for(const AgentCommand& command, MachineApi& api,
                                    const std::string& machine_id, Platform& platform) {
  std::optional<std::string> path;
  if (command.project_id) {
    auto found = api.repo_path(*command.project_id, machine_id);
    if (!found) return std::unexpected(found.error());
    path = *found;
  }
  SwitchRequest request;
  request.folder = path;
  // Returns before the live session look-up, so an editor switch needs no more from the server
  // than the project's path.
  if (command.tool == "editor") {
    request.editor_only = true;
    return focus_session_window(request, platform);
  }
  request.agent_tool = command.tool;
  if (command.project_id) {
    auto live = api.get_live_session(*command.project_id, command.tool, command.origin);
    if (!live) return std::unexpected(live.error());
    // Turns an empty text from the server into "not given", so the request does not carry empty
    // values as if they were known.
    auto given = [](const std::string& text) {
      return text.empty() ? std::nullopt : std::optional<std::string>(text);
    };
    request.tool = given(live->tool);
    request.origin = given(live->origin);
    request.session_id = given(live->session_id);
  }
  return focus_session_window(request, platform);
}

}  // namespace

std::optional<AgentCommand> read_agent_command(const Json& value) {
  std::array<std::optional<std::string>, 7> members;
  if (value.is_object()) {
    for (std::size_t i = 0; i < kCommandKeys.size(); ++i)
      if (!read_member(json_find(value, kCommandKeys[i]), kRequired[i], members[i])) return std::nullopt;
  } else if (value.is_array() && value.size() == kCommandKeys.size()) {
    for (std::size_t i = 0; i < kCommandKeys.size(); ++i)
      if (!read_member(&value[i], kRequired[i], members[i])) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // The three dereferenced members are set here, because read_member has refused any required
  // member that is not a text.
  return AgentCommand{*members[0], *members[1], members[2], members[3],
                      members[4],  *members[5], members[6]};
}

Json command_result(const SwitchOutcome& outcome, std::optional<std::int64_t> queued_ms,
                    std::int64_t run_ms) {
  Json result = Json::object();
  result["ok"] = outcome.ok;
  put_text(result, "code", outcome.code);
  put_text(result, "how", outcome.how);
  if (outcome.ms) result["ms"] = *outcome.ms;
  put_text(result, "path", outcome.path);
  put_text(result, "app", outcome.app);
  put_text(result, "error", outcome.error);
  if (outcome.reach) result["reach"] = std::string(switch_reach_word(*outcome.reach));
  if (outcome.note) result["note"] = std::string(switch_note_word(*outcome.note));
  Json timing = Json::object();
  if (queued_ms) timing["queuedMs"] = *queued_ms;
  timing["runMs"] = run_ms;
  result["timing"] = std::move(timing);
  return result;
}

ApiResult<void> run_agent_commands(const std::vector<Json>& commands, MachineApi& api,
                                   const std::string& machine_id, Platform& platform,
                                   const WorkerConfig& config, WorkerLog& log, std::stop_token stop) {
  for (const Json& element : commands) {
    if (stop.stop_requested()) return {};
    auto command = read_agent_command(element);
    // An element that cannot be read is passed over without a report, and the rest of the list
    // still runs.
    if (!command) continue;

    auto expires = parse_js_date(command->expires_at);
    // A command that expires exactly now still runs, and so does one whose expiry cannot be parsed
    // as a date.
    if (expires && *expires < wall_now(config)) {
      Json result = Json::object();
      result["ok"] = false;
      result["code"] = "err.expired";
      if (auto finished = api.finish_command(command->id, "expired", result); !finished)
        return std::unexpected(finished.error());
      continue;
    }

    log.write(js_trim_end(command->kind + " " + command->project_id.value_or("")));
    // Taken before the server look-ups of switch_for, so the run time includes them.
    const std::int64_t start = wall_now(config);
    ApiResult<SwitchOutcome> outcome = command->kind == "focus"
                                           ? config.focus_app()
                                           : switch_for(*command, api, machine_id, platform);
    // Returns without finishing the command: no outcome exists that could be reported.
    if (!outcome) return std::unexpected(outcome.error());

    std::optional<std::int64_t> queued;
    // The creation time may come from another clock, so a negative wait is raised to 0: created at
    // 5,000 and started at 5,200 gives 200 ms, created at 5,300 gives 0. With no readable creation
    // time the wait stays unknown and is logged as "?".
    if (command->created_at)
      if (auto created = parse_js_date(*command->created_at)) queued = std::max<std::int64_t>(0, start - *created);
    // The wall clock can be set back during the run, hence the lower bound of 0.
    const std::int64_t run = std::max<std::int64_t>(0, wall_now(config) - start);

    const char* state = outcome->ok ? "done" : "failed";
    if (auto finished = api.finish_command(command->id, state, command_result(*outcome, queued, run));
        !finished)
      return std::unexpected(finished.error());
    log.write(fmt::format("  → {} (대기 {}ms · 실행 {}ms)", outcome_words(*outcome),
                          queued ? std::to_string(*queued) : std::string("?"), run));
  }
  return {};
}

void command_poll_loop(std::stop_token stop, const WorkerConfig& config,
                       const std::atomic<bool>& connected, WorkerLog& log) {
  // Made once, on the thread that runs the loop, and reused for every round.
  std::unique_ptr<Platform> platform = config.make_platform();
  while (!stop.stop_requested()) {
    if (!connected.load(std::memory_order_acquire)) {
      sleep_or_stop(stop, config.timing.connect_check);
      continue;
    }
    // The inner function gathers the failures of opening, polling and running into one result. It
    // also ends the life of the API object before any pause below.
    ApiResult<void> round = [&]() -> ApiResult<void> {
      auto api = config.open_machine_api();
      if (!api) return std::unexpected(api.error());
      auto commands = (*api)->poll_commands(config.machine_id, config.poll_wait);
      if (!commands) return std::unexpected(commands.error());
      return run_agent_commands(*commands, **api, config.machine_id, *platform, config, log, stop);
    }();
    if (stop.stop_requested()) break;  // an aborted request is no error worth a line
    if (round) {
      // A good round goes straight to the next poll without a pause, as the poll itself is given a
      // time to wait.
      log.reached_again();
      continue;
    }
    log.error_once(round.error());
    sleep_or_stop(stop, round.error().kind == ApiErrorKind::Login ? config.timing.login_pause
                                                                   : config.timing.error_pause);
  }
}

}  // namespace vl
