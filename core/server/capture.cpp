#include "core/server/capture.h"

#include <array>

#include "core/shared/fs.h"
#include "core/shared/nodepath.h"
#include "core/shared/paths.h"
#include "core/shared/regex.h"
#include "core/shared/text.h"

namespace vl {
namespace {

const Pattern FENCE_RE{"^" VL_RE_JS_SPACE "*(```|~~~)"};
// Group 1 is the indentation and group 2 the text after the marker, so "  2) Ship it" gives two
// spaces and "Ship it". White space after the marker is required, which keeps a line such as
// "**Note**" from counting as a bullet.
const Pattern LIST_ITEM_RE{"^(" VL_RE_JS_SPACE "*)(?:[-*+]|[0-9]+[.)])" VL_RE_JS_SPACE "+(" VL_RE_JS_DOT "*)$"};
// Applied to the item text after its marker is gone: "- [x] Ship" arrives here as "[x] Ship" and
// yields "x" and "Ship".
const Pattern CHECKBOX_RE{R"(^\[([ xX])\])" VL_RE_JS_SPACE "*(" VL_RE_JS_DOT "*)$"};

constexpr std::size_t kCaptureTitleUnits = 300;

// The order in these lists is a priority: first_text_value stops at the first usable member, so a
// subject wins over a description.
constexpr std::array<std::string_view, 5> kTitleNames = {"subject", "title", "content", "description", "name"};
constexpr std::array<std::string_view, 2> kIdNames = {"id", "task_id"};
constexpr std::array<std::string_view, 3> kDetailNames = {"description", "detail", "body"};

re2::StringPiece piece(std::string_view s) { return {s.data(), s.size()}; }
std::string_view view(re2::StringPiece s) { return {s.data(), s.size()}; }

std::string title_of(std::string_view text) { return std::string(truncate_utf16(text, kCaptureTitleUnits)); }

// Every status text other than the two tested here, "pending" for example, becomes "proposed".
std::string status_of(const Json* status) {
  const std::string s = json_text(status);
  if (s == "completed") return "done";
  if (s == "in_progress") return "in_progress";
  return "proposed";
}

// The search resumes where the mark was cut out, so "**Ship** it" becomes "Ship it" in one pass.
// The mark must not be empty: an empty one is found at every position and the loop would not end.
std::string without(std::string text, std::string_view mark) {
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) text.erase(at, mark.size());
  return text;
}

// A list line between the two passes of parse_task_lines, with marker and box already removed. The
// indent counts UTF-16 units after each tab became two spaces.
struct ListLine {
  std::size_t indent = 0;
  std::string text;
  bool ticked = false;
};

std::optional<CaptureBatch> todo_batch(const Job& job) {
  const Json* input = job.payload.tool_input ? &*job.payload.tool_input : nullptr;
  const Json* todos = input ? json_array(json_find(*input, "todos")) : nullptr;
  if (!todos || todos->empty()) return std::nullopt;
  CaptureBatch batch{{}, std::nullopt, "ai_todo"};
  const std::string session = job.payload.session_id.value_or("");
  for (std::size_t position = 0; position < todos->size(); ++position) {
    const Json& todo = (*todos)[position];
    if (!todo.is_object()) continue;
    const Json* content = json_find(todo, "content");
    if (!content || !content->is_string()) continue;
    std::string_view text = js_trim(content->get_ref<const std::string&>());
    if (text.empty()) continue;
    CaptureItem item;
    item.title = title_of(text);
    item.status = status_of(json_find(todo, "status"));
    // The first entry in progress wins. The live status gets its whole trimmed text, not the
    // shortened title.
    if (item.status == "in_progress" && !batch.current_task) batch.current_task = std::string(text);
    // The position is the index in the tool's own list, skipped entries included. In session "s1",
    // the third entry is "s1:2" even when the second was blank and left out.
    if (!session.empty()) item.external_ref = session + ":" + std::to_string(position);
    batch.items.push_back(std::move(item));
  }
  return batch;
}

std::optional<CaptureBatch> task_tool_batch(const Job& job) {
  const Json* input = job.payload.tool_input ? &*job.payload.tool_input : nullptr;
  const Json* answer = job.payload.tool_response ? &*job.payload.tool_response : nullptr;
  auto title = first_text_value(input, kTitleNames);
  if (!title) return std::nullopt;
  // An id in the tool's answer goes before one in its input; with neither, the item carries no
  // external reference.
  auto id = first_text_value(answer, kIdNames);
  if (!id) id = first_text_value(input, kIdNames);
  auto detail = first_text_value(input, kDetailNames);
  // When the description is the only text, it has already become the title, so it is not repeated
  // as the detail.
  if (detail == title) detail.reset();
  CaptureItem item;
  item.title = title_of(*title);
  item.detail = std::move(detail);
  if (id) item.external_ref = "cc:" + *id;
  const Json* status = input ? json_find(*input, "status") : nullptr;
  item.status = status && status->is_string() ? status_of(status) : "proposed";
  return CaptureBatch{{std::move(item)}, std::nullopt, "ai_todo"};
}

std::optional<CaptureBatch> plan_batch(const Job& job) {
  const Json* input = job.payload.tool_input ? &*job.payload.tool_input : nullptr;
  const Json* plan = input ? json_find(*input, "plan") : nullptr;
  if (!plan || !plan->is_string() || js_trim(plan->get_ref<const std::string&>()).empty()) return std::nullopt;
  // Plans need no checkboxes, so plain bullets and numbered lines count as tasks too.
  return CaptureBatch{parse_task_lines(plan->get_ref<const std::string&>(), false), std::nullopt, "ai_plan"};
}

// Compares text only, so both paths must be resolved beforehand. The added slash keeps
// "/work/app2" out of "/work/app"; the root folder needs its own test because it already ends in a
// slash.
bool lies_inside(const std::string& path, const std::string& folder) {
  return folder == "/" || path == folder || path.starts_with(folder + "/");
}

// The document of a "docs" capture, when it may be read: a regular file of at most 1 MiB
// whose real path lies inside the session's working folder or its repository.
std::optional<std::string> read_capture_document(const Job& job) {
  const Json* input = job.payload.tool_input ? &*job.payload.tool_input : nullptr;
  const Json* file = input ? json_find(*input, "file_path") : nullptr;
  if (!file || !file->is_string() || !job.payload.cwd || !job.payload.cwd->starts_with('/')) return std::nullopt;
  const std::string& cwd = *job.payload.cwd;
  const std::string& named = file->get_ref<const std::string&>();
  // Links are resolved before the folder check, so a link inside the working folder is judged by
  // the file it leads to.
  const std::string real = resolve_real_path(named.starts_with('/') ? named : join_path(cwd, named));
  std::vector<std::string> roots = {resolve_real_path(cwd)};
  if (auto repo = find_repo_root(cwd)) roots.push_back(resolve_real_path(*repo));
  bool allowed = false;
  for (const std::string& root : roots) allowed = allowed || lies_inside(real, root);
  if (!allowed) return std::nullopt;
  auto status = file_status(real);
  if (!status || status->kind != FileKind::Regular || status->size > kMaxCaptureDocumentBytes) return std::nullopt;
  auto text = read_file(real);
  // The size is tested again because the file can grow between the status call and the read.
  if (!text || text->size() > kMaxCaptureDocumentBytes || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

}  // namespace

Json capture_item_json(const CaptureItem& item) {
  Json out = Json::object();
  out["title"] = item.title;
  out["detail"] = text_or_null(item.detail);
  out["phase"] = text_or_null(item.phase);
  out["external_ref"] = text_or_null(item.external_ref);
  out["status"] = item.status;
  return out;
}

std::optional<std::string> first_text_value(const Json* value, std::span<const std::string_view> names) {
  if (!value || !value->is_object()) return std::nullopt;
  for (std::string_view name : names) {
    const Json* member = json_find(*value, name);
    if (!member || !member->is_string()) continue;
    std::string_view text = js_trim(member->get_ref<const std::string&>());
    if (!text.empty()) return std::string(text);
  }
  return std::nullopt;
}

// Works in two passes, since the smallest indentation, which marks the top-level items, is known
// only after all lines are read. "- A", "  - B", "- C" give item A with the detail "- B", then
// item C.
std::vector<CaptureItem> parse_task_lines(std::string_view text, bool checkbox_only) {
  std::vector<ListLine> kept;
  bool in_fence = false;
  // Running up to and including the text's size handles a last line without a line break; the step
  // to end + 1 then ends the loop.
  for (std::size_t pos = 0; pos <= text.size();) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    std::string line;
    for (char c : raw) {
      if (c == '\t') {
        line += "  ";
      } else {
        line.push_back(c);
      }
    }
    if (RE2::PartialMatch(piece(line), FENCE_RE)) {
      in_fence = !in_fence;
      continue;
    }
    if (in_fence) continue;
    re2::StringPiece indent, item_text;
    if (!RE2::PartialMatch(piece(line), LIST_ITEM_RE, &indent, &item_text)) continue;
    ListLine kept_line{utf16_length(view(indent)), std::string(js_trim(view(item_text)))};
    re2::StringPiece mark, boxed;
    if (RE2::PartialMatch(piece(kept_line.text), CHECKBOX_RE, &mark, &boxed)) {
      kept_line.ticked = view(mark) == "x" || view(mark) == "X";
      kept_line.text = std::string(js_trim(view(boxed)));
    } else if (checkbox_only) {
      continue;
    }
    kept_line.text = std::string(js_trim(without(without(std::move(kept_line.text), "**"), "`")));
    // Tested after the bold and code marks are gone, so an item made of nothing but marks is
    // dropped along with one-character items.
    if (utf16_length(kept_line.text) < 2) continue;
    kept.push_back(std::move(kept_line));
  }
  std::vector<CaptureItem> items;
  if (kept.empty()) return items;
  std::size_t base = kept.front().indent;
  for (const ListLine& l : kept) base = std::min(base, l.indent);

  std::vector<std::string> details;
  // Must run before the next item is added and once after the loop, because it writes to the last
  // item. Details are collected only when an item exists, so items.back() is valid here.
  auto finish = [&] {
    if (details.empty()) return;
    std::string joined;
    for (std::size_t i = 0; i < details.size(); ++i) joined += (i ? "\n" : "") + details[i];
    items.back().detail = std::move(joined);
    details.clear();
  };
  for (const ListLine& l : kept) {
    if (l.indent <= base) {
      finish();
      CaptureItem item;
      item.title = title_of(l.text);
      item.status = l.ticked ? "done" : "proposed";
      items.push_back(std::move(item));
    } else if (!items.empty()) {
      details.push_back("- " + l.text);
    }
  }
  finish();
  return items;
}

std::optional<CaptureBatch> capture_batch(const Job& job) {
  // The action is tested first, so for "docs" the tool name plays no part.
  if (job.action == "docs") {
    auto text = read_capture_document(job);
    if (!text) return std::nullopt;
    return CaptureBatch{parse_task_lines(*text, true), std::nullopt, "doc"};
  }
  const std::string tool = job.payload.tool_name.value_or("");
  if (tool == "TodoWrite") return todo_batch(job);
  if (tool == "TaskCreate" || tool == "TaskUpdate") return task_tool_batch(job);
  if (tool == "ExitPlanMode") return plan_batch(job);
  return std::nullopt;
}

SendResult send_capture_record(const SendContext& context, RecordApi& api, const Job& job) {
  auto batch = capture_batch(job);
  // Nothing to capture is a success, not an error.
  if (!batch || batch->items.empty()) return {};
  Json items = Json::array();
  for (const CaptureItem& item : batch->items) items.push_back(capture_item_json(item));
  if (auto captured = api.capture_tasks(job.projectId, items, batch->source, job.payload.session_id); !captured)
    return std::unexpected(SendError::from_api(captured.error()));
  if (!batch->current_task || !job.payload.session_id) return {};

  Json live = Json::object();
  live["session_id"] = *job.payload.session_id;
  live["project_id"] = job.projectId;
  live["tool"] = agent_tool_name(job.source);
  live["status"] = "running";
  live["machine"] = context.host_name;
  live["current_task"] = *batch->current_task;
  for (const char* none : {"current_tool", "current_task_id", "transcript_ref", "parent_session_id"})
    live[none] = nullptr;
  // The items have been accepted by this point, so repeating the job after a failure here posts
  // them again.
  if (auto sent = api.post_live(live, false); !sent) return std::unexpected(SendError::from_api(sent.error()));
  return {};
}

}  // namespace vl
