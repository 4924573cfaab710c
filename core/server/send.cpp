/*
 * Turns one queued record into calls on the given RecordApi, and names records for the notice
 * files. send_record picks the sender by the job's kind; for a live record, live_status first maps
 * the job's action and payload to a status, and send_live then builds the request from it. A
 * failure travels back as a SendError whose kind says which of its two members counts. The
 * remaining functions cut text and JSON down to the short forms that requests and notices use.
 */
#include "core/server/send.h"

#include <fmt/format.h>

#include "core/agent/agents.h"
#include "core/server/capture.h"
#include "core/server/git.h"
#include "core/server/processor.h"
#include "core/server/task_records.h"
#include "core/shared/fs.h"
#include "core/shared/text.h"
#include "core/transcripts/tools.h"

namespace vl {
namespace {

constexpr std::size_t kTaskUnits = 120;
constexpr std::size_t kNoticeUnits = 400;
constexpr std::size_t kNoticeNameBytes = 80;
constexpr std::size_t kSummaryTitleUnits = 40;

// The defaults are what an action unknown to live_status reports: running, with no task and no
// tool.
struct LiveStatus {
  std::string status = "running";
  std::optional<std::string> task;
  std::optional<std::string> tool;
  bool end = false;
};

// Maps the action to a status; a job without an action counts as "running". A field that a branch
// leaves unset reaches the server as null, so a "tick" sends no task text.
LiveStatus live_status(const Job& job) {
  const HookPayload& p = job.payload;
  const std::string action = job.action.value_or("running");
  const bool compact = p.source == "compact";
  LiveStatus s;
  if (action == "start") {
    // A start whose source is "compact" is shown as running and thinking; any other start waits
    // for a prompt.
    s.status = compact ? "running" : "waiting";
    if (compact) s.tool = "thinking";
  } else if (action == "running") {
    s.task = first_line_task(clean_prompt(p.prompt));
    s.tool = "thinking";
  } else if (action == "tick") {
    // Without a tool name the tool stays unset and is sent as null, while the status is still
    // running.
    if (p.tool_name && !p.tool_name->empty())
      s.tool = std::string(classify_tool(*p.tool_name, tool_command(p.tool_input ? &*p.tool_input : nullptr)));
  } else if (action == "waiting") {
    s.status = "waiting";
    s.task = first_line_task(clean_prompt(p.prompt));
  } else if (action == "end") {
    // The other fields keep their defaults here, which does no harm because send_live leaves them
    // out for an end.
    s.end = true;
  }
  return s;
}

SendResult send_live(const SendContext& context, RecordApi& api, const Job& job) {
  if (!job.payload.session_id) return std::unexpected(SendError::malformed_record("session_id"));
  const LiveStatus s = live_status(job);
  Json payload = Json::object();
  payload["session_id"] = *job.payload.session_id;
  payload["project_id"] = job.projectId;
  // An ending session is named by its two ids alone; the members below describe a session that
  // goes on.
  if (!s.end) {
    payload["tool"] = agent_tool_name(job.source);
    payload["origin"] = text_or_null(job.origin);
    payload["status"] = s.status;
    payload["machine"] = context.host_name;
    payload["current_task"] = text_or_null(s.task);
    payload["current_tool"] = text_or_null(s.tool);
    payload["current_task_id"] = nullptr;
    payload["transcript_ref"] = text_or_null(job.payload.transcript_path);
    payload["parent_session_id"] = nullptr;
  }
  if (auto sent = api.post_live(payload, s.end); !sent) return std::unexpected(SendError::from_api(sent.error()));
  return {};
}

// Without "/" among the allowed characters, a name cannot lead out of the notices folder. The
// ranges are spelled out so that the locale has no say.
bool is_notice_name(std::string_view name) {
  if (name.empty() || name.size() > kNoticeNameBytes) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

SendError SendError::from_api(ApiError error) {
  SendError e;
  e.kind = Kind::Api;
  e.api = std::move(error);
  return e;
}

SendError SendError::malformed_record(std::string text) {
  SendError e;
  e.kind = Kind::Malformed;
  e.malformed = std::move(text);
  return e;
}

std::string send_error_text(const SendError& error) {
  return error.kind == SendError::Kind::Api ? api_error_text(error.api) : error.malformed;
}

SendResult send_record(const SendContext& context, RecordApi& api, const Job& job) {
  if (job.kind == "live") return send_live(context, api, job);
  if (job.kind == "capture") return send_capture_record(context, api, job);
  if (job.kind == "git") return send_git_record(context, api, job);
  if (job.kind == "tasks") return send_tasks_record(api, job);
  if (job.kind == "activity") return send_activity_record(context, api, job);
  if (job.kind == "complete") return send_complete_record(api, job);
  return {};
}

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

std::string agent_tool_name(std::string_view source) {
  const AgentRow* row = agent_of_queue_source(source);
  return std::string(row != nullptr ? row->server_name : agent_row(Agent::Claude).server_name);
}

// Takes one line per turn. For "\n  fix bug\nmore" the first turn finds an empty line and drops
// one byte, and the second returns "fix bug".
std::optional<std::string> first_line_task(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  for (;;) {
    const std::size_t end = rest.find('\n');
    std::string_view line = js_trim(rest.substr(0, end));
    if (!line.empty()) return std::string(truncate_utf16(line, kTaskUnits));
    // Must come before the step below: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would never end.
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end + 1);
  }
}

std::string json_value_text(const Json* value) {
  if (!value || value->is_null()) return {};
  // stringify would put quotes and escapes around a string, so a string is returned as it is.
  if (value->is_string()) return value->get<std::string>();
  return stringify(*value);
}

std::string record_summary(const Job& job) {
  // A body that is absent or not an object makes every member below read as absent, so a malformed
  // record still gets a summary, such as add_tasks(0).
  const Json* body = job.body && job.body->is_object() ? &*job.body : nullptr;
  auto member = [&](std::string_view key) { return body ? json_find(*body, key) : nullptr; };
  if (job.kind == "tasks") {
    const Json* items = json_array(member("items"));
    return fmt::format("add_tasks({})", items ? items->size() : 0);
  }
  if (job.kind == "activity")
    return fmt::format("log_activity(\"{}\")", truncate_utf16(json_value_text(member("title")), kSummaryTitleUnits));
  if (job.kind == "complete") {
    const Json* id = member("task_id");
    return fmt::format("complete_task({})", json_value_text(id && !id->is_null() ? id : member("title")));
  }
  return job.kind;
}

void append_record_notice(const std::string& data_home, std::string_view name, std::string_view text) {
  if (!is_notice_name(name)) return;
  // Collapsing turns line breaks into spaces, and the line feed is added after the cut, so each
  // notice stays one complete line.
  std::string line(truncate_utf16(collapse_whitespace(text), kNoticeUnits));
  line += '\n';
  const std::string folder = join_path(join_path(data_home, "state"), "notices");
  (void)ensure_dir(folder);
  (void)append_file(join_path(folder, std::string(name) + ".log"), line);
}

}  // namespace vl
