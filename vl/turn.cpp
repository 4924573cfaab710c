#include "vl/turn.h"

#include <algorithm>

#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/nodepath.h"
#include "core/transcripts/codex.h"
#include "core/transcripts/tools.h"

namespace vl::cli {
namespace {

constexpr std::size_t kListedFiles = 20;

void add_unique(std::vector<std::string>& list, std::string value) {
  if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

}  // namespace

std::optional<std::string> turn_state_path(std::string_view data_home, std::string_view session_id) {
  if (!is_valid_session_id(session_id)) return std::nullopt;
  return join_path(join_path(join_path(data_home, "state"), "turns"), std::string(session_id) + ".json");
}

std::optional<TurnState> read_turn_state(const std::string& path) {
  auto object = read_json_object_file(path);
  if (!object) return std::nullopt;
  auto at = json_opt_text(*object, "at");
  if (!at) return std::nullopt;
  TurnState turn;
  turn.at = std::move(*at);
  turn.task = json_opt_text(*object, "task");
  if (auto files = json_string_list(json_find(*object, "files"))) turn.files = std::move(*files);
  return turn;
}

Status write_turn_state(const std::string& path, const TurnState& turn) {
  Json object = Json::object();
  object["at"] = turn.at;
  object["task"] = turn.task ? Json(*turn.task) : Json(nullptr);
  object["files"] = turn.files;
  if (auto made = ensure_dir(dirname(path)); !made) return made;
  return write_file_atomic(path, stringify(object) + "\n");
}

std::vector<std::string> edited_files(std::string_view tool_name, const Json* tool_input) {
  std::vector<std::string> files;
  if (classify_tool(tool_name, std::nullopt) != "edit" || tool_input == nullptr) return files;
  if (tool_input->is_string()) {
    for (auto& f : patch_files(tool_input->get_ref<const std::string&>())) add_unique(files, std::move(f));
    return files;
  }
  for (std::string_view key : {"file_path", "notebook_path", "path", "absolute_path", "target_file"})
    if (auto path = json_opt_text(*tool_input, key)) add_unique(files, std::move(*path));
  for (std::string_view key : {"patch", "input", "command"})
    if (auto text = json_opt_text(*tool_input, key))
      for (auto& f : patch_files(*text)) add_unique(files, std::move(f));
  return files;
}

std::optional<std::string> last_assistant_text(const std::string& transcript_path) {
  auto tail = read_tail_lines(transcript_path, std::nullopt);
  if (!tail) return std::nullopt;
  for (auto it = tail->lines.rbegin(); it != tail->lines.rend(); ++it) {
    if (it->find("\"assistant\"") == std::string::npos) continue;  // most lines are not replies
    auto line = parse_json(*it, DuplicateKeys::LastWins);
    if (!line || !line->is_object() || json_text(*line, "type") != "assistant") continue;
    const Json* message = json_object(json_find(*line, "message"));
    if (!message) continue;
    std::string text = message_text(json_find(*message, "content"));
    if (!text.empty()) return text;
  }
  return std::nullopt;
}

TimelineEntry turn_timeline_entry(const TurnState& turn, std::string_view root, std::string_view session_id,
                                  std::string_view tool, std::string_view done_at,
                                  std::optional<std::string> result) {
  TimelineEntry entry;
  entry.at = turn.at;
  entry.done_at = std::string(done_at);
  entry.session_id = std::string(session_id);
  entry.tool = std::string(tool);
  entry.title = turn.task;
  entry.prompt = turn.task;
  entry.result = std::move(result);
  std::vector<std::string> paths;
  for (const auto& file : turn.files) {
    std::string path = file.starts_with('/') ? relative_path(root, file) : file;
    if (path.empty() || path.starts_with("..")) continue;
    add_unique(paths, std::move(path));
  }
  entry.file_count = paths.size();
  if (paths.size() > kListedFiles) paths.resize(kListedFiles);
  entry.files = std::move(paths);
  return entry;
}

}  // namespace vl::cli
