// Task capture: "capture" records turn an agent's own task list (TodoWrite, TaskCreate,
// TaskUpdate, the plan of ExitPlanMode) or a document's checklist (`action` "docs") into
// task items for the team server. When the todo list marks an item as in progress, the
// session's live status shows it as the current task.
//
// A document is read only when it is a regular file of at most 1 MiB whose real path lies
// inside the session's working folder (the payload's `cwd`) or that folder's repository
// root; anything else captures nothing. Inputs of the wrong shape capture nothing and the
// record counts as sent. Pure apart from the document read and the server calls.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/server/send.h"

namespace vl {

inline constexpr std::uint64_t kMaxCaptureDocumentBytes = 1 << 20;

struct CaptureItem {
  std::string title;  // at most 300 UTF-16 code units
  std::optional<std::string> detail;
  std::optional<std::string> phase;
  std::optional<std::string> external_ref;
  std::string status = "proposed";  // "done", "in_progress" or "proposed"

  bool operator==(const CaptureItem&) const = default;
};

// {"title", "detail", "phase", "external_ref", "status"}, absent texts as null.
Json capture_item_json(const CaptureItem& item);

struct CaptureBatch {
  std::vector<CaptureItem> items;
  std::optional<std::string> current_task;
  std::string source;  // "ai_todo", "ai_plan" or "doc"
};

// The list parser: bulleted or numbered lines (fenced blocks skipped), with "[ ]" / "[x]"
// boxes; deeper lines become "- " detail lines of the item above them. With
// `checkbox_only` (documents) a line without a box is skipped.
std::vector<CaptureItem> parse_task_lines(std::string_view text, bool checkbox_only);

// For each name in order: when `value` is an object whose member of that name is a string
// with a character outside JavaScript white space, that string trimmed. None otherwise.
std::optional<std::string> first_text_value(const Json* value, std::span<const std::string_view> names);

// The batch a capture record asks for; none when it captures nothing.
std::optional<CaptureBatch> capture_batch(const Job& job);

// Sends a "capture" record: capture_tasks with the batch, then (with a current task and a
// session) the live status that shows it.
SendResult send_capture_record(const SendContext& context, RecordApi& api, const Job& job);

}  // namespace vl
