#include "vl/turn.h"

#include <array>
#include <chrono>
#include <deque>
#include <iterator>
#include <thread>
#include <unordered_set>

#include "core/local/events.h"
#include "core/local/repo.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/nodepath.h"
#include "core/transcripts/codex.h"
#include "core/transcripts/tools.h"

namespace vl::cli {
namespace {

constexpr std::size_t kListedFiles = 20;

// Texts in the order added, each once, the empty text never; linear in their number, since
// one patch can name a hundred thousand files. The texts are kept once: the set looks at
// them where they lie in the deque, whose elements never move.
class UniqueTexts {
 public:
  void add(std::string text) {
    if (text.empty() || seen_.contains(text)) return;
    seen_.insert(list_.emplace_back(std::move(text)));
  }
  std::size_t size() const { return list_.size(); }
  std::vector<std::string> take() {
    seen_.clear();
    std::vector<std::string> out(std::make_move_iterator(list_.begin()), std::make_move_iterator(list_.end()));
    list_.clear();
    return out;
  }

 private:
  std::unordered_set<std::string_view> seen_;
  std::deque<std::string> list_;
};

// A touched file as the work history names it: relative to the project root, none for a
// file outside it. A relative name is taken as relative to the root already.
std::optional<std::string> project_file(std::string_view root, const std::string& file) {
  std::string path = file.starts_with('/') ? relative_path(root, file) : file;
  if (path.empty() || path.starts_with("..")) return std::nullopt;
  return path;
}

// The file form of a turn.
std::string turn_state_text(const TurnState& turn) {
  Json object = Json::object();
  object["at"] = turn.at;
  object["task"] = turn.task ? Json(*turn.task) : Json(nullptr);
  object["files"] = turn.files;
  if (turn.more_files > 0) object["moreFiles"] = turn.more_files;
  return stringify(object) + "\n";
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
  turn.more_files = json_uint(json_find(*object, "moreFiles")).value_or(0);
  return turn;
}

std::optional<std::string> session_turn_start(const LocalSession& session) {
  return json_opt_text(session.unknown, kTurnStartKey);
}

std::optional<TurnState> open_turn(const std::string& path, const std::optional<std::string>& turn_start,
                                   const std::optional<std::string>& task) {
  std::optional<TurnState> stored = read_turn_state(path);
  if (stored && (!turn_start || stored->at == *turn_start)) return stored;
  if (!turn_start) return std::nullopt;
  return TurnState{*turn_start, task, {}};
}


FileWrite turn_state_write(std::string path, const TurnState& turn) {
  // A turn lasts as long as its agent's process: after a crash no stop hook comes to close
  // it, and the next prompt drops what is left of it. Its flush would only keep the agent
  // waiting.
  return FileWrite{std::move(path), turn_state_text(turn), false};
}

Status write_turn_state(const std::string& path, const TurnState& turn) {
  if (auto made = ensure_dir(dirname(path)); !made) return made;
  return write_files_flushed(std::array{turn_state_write(path, turn)}).status;
}

bool add_turn_files(TurnState& turn, std::vector<std::string> files, std::string_view root) {
  std::unordered_set<std::string> listed(turn.files.begin(), turn.files.end());
  bool changed = false;
  std::size_t next = 0;
  for (; next < files.size() && turn.files.size() < kTurnFileLimit; ++next) {
    std::string& file = files[next];
    if (file.empty() || !listed.insert(file).second) continue;
    turn.files.push_back(std::move(file));
    changed = true;
  }
  if (next == files.size()) return changed;

  // The list is full and stays as it is. The project names of its files and of the files
  // counted, looked at where they lie: a relative name is its own project name, and the
  // names made from absolute paths are kept in `made`.
  std::unordered_set<std::string_view> counted;
  std::deque<std::string> made;
  auto first_sight = [&](const std::string& file) {
    auto name = project_file(root, file);
    if (!name) return false;
    const std::string_view seen = *name == file ? std::string_view(file) : made.emplace_back(std::move(*name));
    return counted.insert(seen).second;
  };
  for (const auto& file : turn.files) (void)first_sight(file);
  for (; next < files.size(); ++next) {
    const std::string& file = files[next];
    if (file.empty() || listed.contains(file) || !first_sight(file)) continue;
    ++turn.more_files;
    changed = true;
  }
  return changed;
}

std::vector<std::string> edited_files(std::string_view tool_name, const Json* tool_input) {
  UniqueTexts files;
  if (classify_tool(tool_name, std::nullopt) != "edit" || tool_input == nullptr) return files.take();
  if (tool_input->is_string()) {
    for (auto& f : patch_files(tool_input->get_ref<const std::string&>())) files.add(std::move(f));
    return files.take();
  }
  for (std::string_view key : {"file_path", "notebook_path", "path", "absolute_path", "target_file"})
    if (auto path = json_opt_text(*tool_input, key)) files.add(std::move(*path));
  for (std::string_view key : {"patch", "input", "command"})
    if (const Json* text = json_find(*tool_input, key); text && text->is_string())
      for (auto& f : patch_files(text->get_ref<const std::string&>())) files.add(std::move(f));
  return files.take();
}

namespace {

// What the tail of a transcript says of the turn's final reply.
struct TailReply {
  bool settled = true;  // false: the last message is the user's or a tool call
  std::optional<std::string> text;
};

TailReply tail_reply(const std::string& transcript_path) {
  auto tail = read_tail_lines(transcript_path, std::nullopt);
  if (!tail) return {};
  for (auto it = tail->lines.rbegin(); it != tail->lines.rend(); ++it) {
    // Most lines are neither message: the agent's own bookkeeping.
    if (it->find("\"assistant\"") == std::string::npos && it->find("\"user\"") == std::string::npos) continue;
    auto line = parse_json(*it, DuplicateKeys::LastWins);
    if (!line || !line->is_object()) continue;
    const std::string type = json_text(*line, "type");
    if (type == "user") return {false, std::nullopt};
    if (type != "assistant") continue;
    const Json* message = json_object(json_find(*line, "message"));
    if (!message) continue;
    const Json* content = json_find(*message, "content");
    if (const Json* blocks = json_array(content))
      for (const auto& block : *blocks)
        if (block.is_object() && json_text(block, "type") == "tool_use") return {false, std::nullopt};
    std::string text = message_text(content);
    if (text.empty()) return {false, std::nullopt};  // thinking only: the text comes next
    return {true, std::move(text)};
  }
  return {};
}

}  // namespace

std::optional<std::string> final_reply_text(const std::string& transcript_path, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    TailReply reply = tail_reply(transcript_path);
    if (reply.settled) return std::move(reply.text);
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool queued_in_transcript(const std::string& transcript_path, std::string_view text) {
  auto tail = read_tail_lines(transcript_path, std::nullopt);
  if (!tail) return false;
  bool queued = false;
  for (const auto& line : tail->lines) {
    if (line.find("\"queue-operation\"") == std::string::npos) continue;
    auto parsed = parse_json(line, DuplicateKeys::LastWins);
    if (!parsed || !parsed->is_object() || json_text(*parsed, "type") != "queue-operation" ||
        json_text(*parsed, "content") != text)
      continue;
    // Taken out for the next turn ("dequeue") it is still the next turn's prompt.
    const std::string operation = json_text(*parsed, "operation");
    queued = operation == "enqueue" || operation == "dequeue";
  }
  return queued;
}

std::optional<std::string> prompt_task(std::optional<std::string_view> prompt) {
  return summarize_reply(clean_prompt(prompt), 120);
}

bool keeps_turn_history(std::string_view data_home, std::string_view root) {
  auto repo = load_repo(repo_file_path(data_home, root));
  return repo && repo->is_registered() && !repo->is_ignored();
}

Status write_turn_line(const std::string& state_path, const TurnState& turn, const LocalSession& session,
                       std::string_view data_home, std::string_view done_at, std::optional<std::string> result,
                       bool interrupted) {
  TimelineEntry entry = turn_timeline_entry(turn, session.root, session.id, session.tool, done_at, std::move(result));
  entry.interrupted = interrupted;
  const std::string path = timeline_file_path(data_home, session.root);
  Status appended;
  if (!interrupted) {
    appended = append_timeline_entry(path, entry);
  } else if (auto added = append_timeline_entry_once(path, entry); !added) {
    appended = std::unexpected(added.error());
  }
  if (!appended) {
    (void)write_turn_state(state_path, turn);
    return appended;
  }
  (void)remove_file(state_path);
  return {};
}

TimelineEntry turn_timeline_entry(const TurnState& turn, std::string_view root, std::string_view session_id,
                                  std::string_view tool, std::string_view done_at,
                                  std::optional<std::string> result) {
  TimelineEntry entry;
  entry.at = turn.at;
  entry.done_at = std::string(done_at);
  entry.session_id = std::string(session_id);
  entry.tool = std::string(tool);
  // A hook turn has no title of its own: the board shows the prompt as the turn's text.
  entry.prompt = turn.task;
  entry.result = std::move(result);
  UniqueTexts names;
  for (const auto& file : turn.files)
    if (auto name = project_file(root, file)) names.add(std::move(*name));
  entry.file_count = names.size() + turn.more_files;
  std::vector<std::string> paths = names.take();
  if (paths.size() > kListedFiles) paths.resize(kListedFiles);
  entry.files = std::move(paths);
  return entry;
}

}  // namespace vl::cli
