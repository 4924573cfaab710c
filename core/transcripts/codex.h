// Reading Codex rollout files: one JSON line of `sessions/YYYY/MM/DD/rollout-*.jsonl` turned
// into a transcript event (a user prompt, an agent reply, or a tool call with the files it
// patched), and the text tools that reading uses.
//
// Nothing here keeps state or touches a file; every function takes a value and returns a
// value, never fails loudly and may be called from any thread at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared/json.h"

namespace vl {

struct ToolCall {
  std::string name;
  std::optional<std::string> path;
  std::optional<std::string> command;  // at most 200 UTF-16 code units
  std::optional<Json> input;

  bool operator==(const ToolCall&) const = default;
};

struct TranscriptEvent {
  std::string text;               // the prompt or reply; empty for a tool call
  std::vector<ToolCall> tools;    // empty, or the one call of a tool-call line
  std::vector<std::string> files; // paths a patch names, in order
  std::int64_t at = 0;            // the line's time, ms since the epoch
  bool from_agent = false;        // false only for a user prompt
};

// One parsed rollout line: none unless it is a "response_item" holding a prompt, a reply or
// a tool call. A line without a readable "timestamp" carries the current time. Messages
// that are Codex's own context blocks (environment, permissions, user instructions, app
// context) give none; a user prompt loses the preamble an editor put before it.
std::optional<TranscriptEvent> parse_codex_rollout_line(const Json& line);

// The tool call of a "function_call" payload: none without a string "name". The
// "arguments" text, when it is JSON, becomes `input`, and its "command" (first line of a
// text, or an array's items joined by " ") and "path" are taken out; when it is not JSON
// (or is null) the text itself, cut to 200 units, stands as the command.
std::optional<ToolCall> read_function_call(const Json& payload);

// The JS-trimmed text of a message's content: a string, or the "text" of each object of an
// array that is not a whole tag block, joined by "\n". Anything else gives "".
std::string message_text(const Json* content);

// True when the text is one whole tag-delimited block: "<name ...>" at its start (after
// white space) and "</name>" (ASCII letters in any case) at its end.
bool is_tag_block(std::string_view text);

// True when the text starts with one of Codex's context tags: "<environment_context>",
// "<permissions instructions>", "<user_instructions>", "<app-context>" (exact bytes).
bool is_injected_context_tag(std::string_view text);

// A user message without its preamble: everything up to a heading line "My request for
// Codex" (any level, optional colon, any case) is dropped, then a leading front-matter
// block between two "---" lines, and the rest is JS-trimmed.
std::string clean_user_text(std::string_view text);

// The paths of the "*** Add|Update|Delete File: <path>" lines of a patch, in order,
// repeats kept.
std::vector<std::string> patch_files(std::string_view text);

// The same headers found anywhere (also inside a quoted command), each path once.
std::vector<std::string> loose_patch_files(std::string_view text);

}  // namespace vl
