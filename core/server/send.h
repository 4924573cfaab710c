// Sending one queued record (a parsed Job) to the team server through a RecordApi: the
// dispatch by kind, the failure type, the live session status, and two services of the
// record processor (a record's one-line summary and the notice files of dropped records).
//
// send_record keeps no state, retries nothing and holds nothing: it returns the first
// failure and the processor decides (from the variant) whether the file is kept for a retry
// or dropped. A call that already succeeded is not undone. Both sender threads of every
// relay call it at once, each with its own RecordApi.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/server/error.h"
#include "core/server/queue.h"
#include "core/server/record_api.h"

namespace vl {

// What the processor hands the sender for one record.
struct SendContext {
  std::string data_home;
  std::string host_name;  // sent as `machine`
  std::int64_t now = 0;   // one clock reading for this record, ms since the Unix epoch
  std::stop_token stop;   // the relay is stopping: end a git child in flight
};

// The failure of sending one record: a server call's ApiError (passed on unchanged, or a
// Rejected built here with status 0 and code "REJECTED"), or a record that cannot be turned
// into a request.
struct SendError {
  enum class Kind { Api, Malformed };
  Kind kind = Kind::Malformed;
  ApiError api;             // Api
  std::string malformed;    // Malformed

  static SendError from_api(ApiError error);
  static SendError malformed_record(std::string text);
};

// api_error_text of an Api failure; the text itself for Malformed.
std::string send_error_text(const SendError& error);

using SendResult = std::expected<void, SendError>;

// Dispatch on the record's kind: "live" here; "capture" (capture.h); "git" (git.h);
// "tasks", "activity", "complete" (task_records.h); any other kind is sent at once without
// a call.
SendResult send_record(const SendContext& context, RecordApi& api, const Job& job);

// The agent tool name the team server knows (the server_name of the record source's agent,
// core/agent/agents.h): "codex", "gemini", "cursor" unchanged, every other source (also
// "claude-code") "claude_vscode".
std::string agent_tool_name(std::string_view source);

// The first line (split at "\n") holding a character outside JavaScript white space,
// trimmed of it and cut to 120 UTF-16 code units; none for no text or blank lines only.
std::optional<std::string> first_line_task(const std::optional<std::string>& text);

// One line naming a record for the notices: "add_tasks(<n items>)",
// "log_activity(\"<title, 40 units>\")", "complete_task(<task_id or title>)", else the kind.
std::string record_summary(const Job& job);

// The text of a JSON value in a summary: a string itself, "" for absent or null, otherwise
// its compact JSON.
std::string json_value_text(const Json* value);

// The text as a JSON string, or null without one.
Json text_or_null(const std::optional<std::string>& text);

// Appends `text` (white-space runs collapsed, cut to 400 UTF-16 code units) and a line feed
// to state/notices/<name>.log (mode 0600; folders made as needed). A name of 1 to 80 bytes
// of A-Z a-z 0-9 "-" "." "_" only; any other name, and every failure, writes nothing.
void append_record_notice(const std::string& data_home, std::string_view name, std::string_view text);

}  // namespace vl
