// Queued hook records: the JSON files that the companion program `vl` leaves in the data
// folder's `jobs` folder (and its `mcp` folder), one record per file, and the names that
// mark a file as claimed by the process that is sending it.
//
// A record is one JSON object whose members all sit at the top level; the hook's own input
// is carried whole in `payload`. `parse_queued_record` reads it strictly: the members listed
// below must have their JSON types and may occur only once, the four required ones must be
// there, and every other member is kept in `extra` (in order) and never used.
//
// Pure functions on values; any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared/json.h"

namespace vl {

// The hook's input as the agent handed it over. Absent and null mean the same.
struct HookPayload {
  std::optional<std::string> session_id;
  std::optional<std::string> transcript_path;
  std::optional<std::string> cwd;
  std::optional<std::string> hook_event_name;
  std::optional<std::string> prompt;
  std::optional<std::string> tool_name;
  std::optional<Json> tool_input;     // any JSON value, kept as it came
  std::optional<Json> tool_response;  // any JSON value, kept as it came
  std::optional<std::string> source;  // the session-start reason ("compact", ...); no default
  std::optional<std::string> reason;
  Json extra = Json::object();  // the agent's other members, in order
};

// One queued record file.
struct Job {
  std::string kind;
  std::string createdAt;
  HookPayload payload;
  std::string projectId;
  std::vector<std::string> relatedProjectIds;
  std::string source = "claude-code";
  std::optional<std::string> origin;
  std::optional<std::string> action;
  std::optional<std::string> notify;
  std::optional<Json> body;  // any JSON value but null
  std::optional<std::string> repoRoot;
  std::optional<std::string> repoHash;
  Json extra = Json::object();  // members outside the list above, in order
};

// Why a record file could not be read as a Job: the reader's message ("duplicate field
// `kind`", "missing field `payload`", "invalid type: integer `5`, expected a string", or
// the syntax error of the JSON reader) and where reading stopped (1-based line and column).
struct QueueParseError {
  std::string message;
  std::size_t line = 1;
  std::size_t column = 1;

  // The message followed by " at line L column C" (syntax errors already name the place and
  // come back unchanged).
  std::string text() const;
};

// Reads one record file's text: exactly one JSON object with white space around it (also
// refused: invalid UTF-8, a byte-order mark, text after the object). Members are read in
// file order; the first problem wins, then the required members are checked in the order
// kind, createdAt, payload, projectId. A top-level value that is not an object fails with a
// type message naming "struct Job", a `payload` that is not one names "struct HookPayload".
std::expected<Job, QueueParseError> parse_queued_record(std::string_view text);

// ---- claims ---------------------------------------------------------------------------

inline constexpr std::string_view kClaimMark = ".working-";

// A queue entry name split at its claim: "<base>.working-<pid>".
struct ClaimName {
  std::string base;  // the record's queue name
  std::int32_t pid = 0;
};

// The claim carried by an entry name: the text after the LAST ".working-" must be a decimal
// number (an optional "+" or "-" allowed) that fits a signed 32-bit integer and is positive.
// Splitting at the last mark keeps a record whose own name holds the mark recoverable.
// None for every other name.
std::optional<ClaimName> parse_claim(std::string_view name);

// `name` followed by ".working-" and `pid` in decimal.
std::string claim_name(std::string_view name, std::int32_t pid);

}  // namespace vl
