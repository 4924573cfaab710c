#include "core/local/codex_turns.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/local/events.h"
#include "core/local/record_lock.h"
#include "core/local/repo.h"
#include "core/local/session.h"
#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/nodepath.h"
#include "core/transcripts/tools.h"

namespace vl {
namespace {

constexpr std::size_t kPromptUnits = 120;
constexpr std::size_t kResultUnits = 200;
constexpr std::size_t kListedFiles = 20;

struct Turn {
  std::string at;
  std::optional<std::string> prompt;
  std::optional<std::string> result;
  std::vector<std::string> files;
};

struct TurnReading {
  std::optional<Turn> turn;
  std::optional<std::string> custom_title;
  std::optional<std::string> ai_title;
};

bool flag_set(const Json& line, std::string_view key) { return json_bool(line, key).value_or(false); }

// The last turn of the lines: the last prompt and what the agent did after it.
TurnReading read_turn(const std::vector<std::string>& lines) {
  TurnReading out;
  for (const std::string& text : lines) {
    auto line = read_rollout_line(text, RolloutLineUse::Turn);
    if (!line) continue;
    const std::string type = json_text(*line, "type");
    if (type == "custom-title") {
      if (auto title = json_opt_text(*line, "customTitle")) {
        out.custom_title = std::move(title);
        continue;
      }
    }
    if (type == "ai-title") {
      if (auto title = json_opt_text(*line, "aiTitle")) {
        out.ai_title = std::move(title);
        continue;
      }
    }
    if (flag_set(*line, "isMeta") || flag_set(*line, "isCompactSummary")) continue;
    auto event = parse_codex_rollout_line(*line);
    if (!event) continue;
    if (!event->from_agent) {
      if (auto cleaned = clean_prompt(event->text))
        out.turn = Turn{.at = format_iso_ms(event->at), .prompt = summarize_reply(*cleaned, kPromptUnits),
                        .result = std::nullopt, .files = {}};
      continue;
    }
    if (!out.turn) continue;
    if (!event->text.empty()) out.turn->result = std::move(event->text);
    for (std::string& file : event->files) {
      if (std::find(out.turn->files.begin(), out.turn->files.end(), file) == out.turn->files.end())
        out.turn->files.push_back(std::move(file));
    }
  }
  return out;
}

// The turn's files relative to the project root; files outside it are dropped.
std::vector<std::string> project_files(const std::vector<std::string>& files, std::string_view root) {
  std::vector<std::string> out;
  for (const std::string& file : files) {
    std::string path = file.starts_with('/') ? relative_path(root, file) : file;
    if (path.empty() || path.starts_with("..")) continue;
    out.push_back(std::move(path));
  }
  return out;
}

// Moves the session's turn position on, on a fresh read of its record: the live one, or the
// one it left when it ended, so that the same turn read again is not written twice.
void update_session(const CodexWatchState& state, std::string_view id, std::optional<std::uint64_t> offset,
                    const std::optional<std::string>& turn_at, const std::optional<std::string>& title) {
  const auto path = session_file_path(state.data_home, id);
  if (!path) return;
  RecordLock lock(*path);
  std::string target = *path;
  auto session = read_session_file(target);
  if (!session) {
    target = *ended_session_path(state.data_home, id);
    session = read_session_file(target);
  }
  if (!session) return;
  session->offset = offset;
  if (turn_at) session->last_turn_at = turn_at;
  session->title = title;
  (void)save_session(target, *session);
}

// The session's record, or the one it left when it ended: a session may end (its end hook
// runs right after the turn) before its last turn falls due.
std::optional<LocalSession> turn_session(const CodexWatchState& state, std::string_view id) {
  if (auto live = load_session(state.data_home, id)) return live;
  if (auto ended = load_ended_session(state.data_home, id)) return std::move(ended->record);
  return std::nullopt;
}

void end_exec_session(const CodexWatchState& state, const PendingTurn& t, std::int64_t now3) {
  const auto file = state.files.find(t.path);
  if (file == state.files.end() || !file->second.exec) return;
  const auto session = load_session(state.data_home, t.session_id);
  if (!session || session->pid || session->status != "waiting") return;
  (void)record_session_event(new_codex_session_event(t.session_id, SessionEventKind::End, session->cwd),
                             state.data_home, now3, false);
}

void write_turn(CodexWatchState& state, const PendingTurn& t) {
  const auto session = turn_session(state, t.session_id);
  if (!session) return;
  const auto repo = load_repo(repo_file_path(state.data_home, session->root));
  if (!repo || !repo->is_registered() || repo->is_ignored()) return;
  // Without the file nothing is read, and nothing about the session changes.
  if (!file_status(t.path)) return;

  ++state.files_opened;
  auto tail = read_tail_lines(t.path, session->offset);
  if (!tail) return;
  TurnReading reading = read_turn(tail->lines);
  std::optional<std::string> title = reading.custom_title ? reading.custom_title
                                     : reading.ai_title   ? reading.ai_title
                                                          : session->title;
  std::optional<std::string> appended_at;
  if (reading.turn && reading.turn->at != session->last_turn_at) {
    Turn& turn = *reading.turn;
    std::vector<std::string> files = project_files(turn.files, session->root);
    TimelineEntry entry;
    entry.at = turn.at;
    entry.done_at = format_iso_ms(t.ended_at_ms);
    entry.session_id = t.session_id;
    entry.tool = "codex";
    entry.title = title;
    entry.prompt = std::move(turn.prompt);
    entry.result = summarize_reply(turn.result, kResultUnits);
    entry.file_count = files.size();
    if (files.size() > kListedFiles) files.resize(kListedFiles);
    entry.files = std::move(files);
    if (!append_timeline_entry(timeline_file_path(state.data_home, session->root), entry)) return;
    appended_at = entry.at;
  }
  update_session(state, t.session_id, tail->next_offset, appended_at, title);
}

}  // namespace

void write_due_turns(CodexWatchState& state, const std::vector<PendingTurn>& due, std::int64_t now3) {
  for (const PendingTurn& t : due) {
    write_turn(state, t);
    end_exec_session(state, t, now3);
  }
}

}  // namespace vl
