#include "core/agent/agents.h"
#include "core/local/codex_turns.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
  bool marked = false;       // began at Codex's task start, so a later message joins it
  bool interrupted = false;  // ended by the user's interrupt
  std::optional<std::int64_t> ended_ms;  // when Codex marked it complete or aborted
  std::optional<std::int64_t> replied_ms;  // the agent's last text
};

struct TurnReading {
  std::vector<Turn> finished;      // turns that Codex marked as ended, in order
  std::optional<Turn> open;        // the turn after the last end, when one began
  std::size_t lines_after_end = 0; // lines read after the last end marker
  bool any_end = false;            // a turn end was read
  std::optional<std::string> custom_title;
  std::optional<std::string> ai_title;
};

bool flag_set(const Json& line, std::string_view key) { return json_bool(line, key).value_or(false); }

// The task event of an event_msg line ("task_started", "task_complete", "turn_aborted"), or
// empty.
std::string task_event(const Json& line) {
  if (json_text(line, "type") != "event_msg") return {};
  const Json* payload = json_object(json_find(line, "payload"));
  return payload ? json_text(*payload, "type") : std::string();
}

// The turns of the lines. Codex opens each turn with a task start and closes it with a task
// completion or an abort. A message the user sends while the turn works joins it, so the turn
// keeps its first prompt; one sent once the agent has replied is answered as an exchange of
// its own within the same task (Codex runs its stop hook after each reply), and is a turn of
// its own here, ended by that reply. Lines without these marks (older files) make one turn
// from the last prompt on.
TurnReading read_turns(const std::vector<std::string>& lines) {
  TurnReading out;
  std::optional<Turn>& current = out.open;
  for (const std::string& text : lines) {
    ++out.lines_after_end;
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
    if (const std::string task = task_event(*line); !task.empty()) {
      if (task == "task_started") {
        current.emplace();
        current->marked = true;
        continue;
      }
      if (task != "task_complete" && task != "turn_aborted") continue;
      out.any_end = true;
      out.lines_after_end = 0;
      if (current && current->prompt) {
        current->interrupted = task == "turn_aborted";
        if (auto stamp = json_opt_text(*line, "timestamp")) current->ended_ms = parse_js_date(*stamp);
        out.finished.push_back(std::move(*current));
      }
      current.reset();
      continue;
    }
    if (flag_set(*line, "isMeta") || flag_set(*line, "isCompactSummary")) continue;
    auto event = parse_codex_rollout_line(*line);
    if (!event) continue;
    if (!event->from_agent) {
      auto cleaned = clean_prompt(event->text);
      if (!cleaned) continue;
      const bool marked = current && current->marked;
      if (marked && current->prompt) {
        if (!current->result) continue;  // joins the running turn
        current->ended_ms = current->replied_ms;
        out.finished.push_back(std::move(*current));
      }
      current.emplace();
      current->at = format_iso_ms(event->at);
      current->prompt = summarize_reply(*cleaned, kPromptUnits);
      current->marked = marked;
      continue;
    }
    if (!current || !current->prompt) continue;
    if (!event->text.empty()) {
      current->result = std::move(event->text);
      current->replied_ms = event->at;
    }
    for (std::string& file : event->files) {
      if (std::find(current->files.begin(), current->files.end(), file) == current->files.end())
        current->files.push_back(std::move(file));
    }
  }
  return out;
}

// The offset of the line that comes `count` lines before `end` (the offset just past a
// complete line): found by counting line feeds backwards. None when they are not found
// within the part of the file a read covers.
std::optional<std::uint64_t> offset_lines_before(const std::string& path, std::uint64_t end, std::size_t count) {
  if (count == 0) return end;
  constexpr std::uint64_t kLimit = 16ull << 20;
  const std::uint64_t base = end > kLimit ? end - kLimit : 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(end - base), '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(base + have));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (have != bytes.size() || bytes.empty()) return std::nullopt;
  // The last byte is the line feed that ends the last line; the line `count` lines back
  // begins after the line feed found `count` further back, or at the start of the file.
  std::size_t seen = 0;
  for (std::size_t i = bytes.size() - 1; i-- > 0;) {
    if (bytes[i] != '\n') continue;
    if (++seen == count) return base + i + 1;
  }
  if (seen + 1 == count && base == 0) return 0;
  return std::nullopt;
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

// The session's record, or the one it left when it ended (with the time it ended): a
// session may end (its end hook runs right after the turn) before its last turn falls due.
struct TurnSession {
  LocalSession record;
  std::optional<std::int64_t> ended_at_ms;
};
std::optional<TurnSession> turn_session(const CodexWatchState& state, std::string_view id) {
  if (auto live = load_session(state.data_home, id)) return TurnSession{std::move(*live), std::nullopt};
  if (auto ended = load_ended_session(state.data_home, id))
    return TurnSession{std::move(ended->record), ended->ended_at_ms};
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
  const auto found = turn_session(state, t.session_id);
  if (!found) return;
  const LocalSession& session = found->record;
  const auto repo = load_repo(repo_file_path(state.data_home, session.root));
  if (!repo || !repo->is_registered() || repo->is_ignored()) return;
  // Without the file nothing is read, and nothing about the session changes.
  if (!file_status(t.path)) return;

  ++state.files_opened;
  auto tail = read_tail_lines(t.path, session.offset);
  if (!tail) return;
  TurnReading reading = read_turns(tail->lines);
  std::optional<std::string> title = reading.custom_title ? reading.custom_title
                                     : reading.ai_title   ? reading.ai_title
                                                          : session.title;
  // Every turn that ended is written; a turn still running is read again, whole, next time.
  std::vector<Turn> turns = std::move(reading.finished);
  std::optional<std::uint64_t> next_offset = tail->next_offset;
  if (reading.any_end) {
    next_offset = offset_lines_before(t.path, tail->next_offset, reading.lines_after_end).value_or(tail->next_offset);
  } else if (reading.open && reading.open->prompt && !reading.open->marked) {
    turns.push_back(std::move(*reading.open));
  } else if (reading.open) {
    next_offset = session.offset;
  }

  std::optional<std::string> appended_at;
  for (Turn& turn : turns) {
    if (session.last_turn_at && turn.at <= *session.last_turn_at) continue;
    if (appended_at && turn.at <= *appended_at) continue;
    const std::int64_t ended = turn.ended_ms.value_or(t.ended_at_ms);
    // A turn that Codex's background server finished after the session was gone is not the
    // user's any more.
    if (found->ended_at_ms && ended > *found->ended_at_ms) continue;
    std::vector<std::string> files = project_files(turn.files, session.root);
    TimelineEntry entry;
    entry.at = turn.at;
    const auto began = parse_js_date(turn.at);
    entry.done_at = format_iso_ms(began ? std::max(*began, ended) : ended);
    entry.session_id = t.session_id;
    entry.tool = agent_row(Agent::Codex).tool;
    entry.title = title;
    entry.prompt = std::move(turn.prompt);
    entry.result = summarize_reply(turn.result, kResultUnits);
    entry.file_count = files.size();
    if (files.size() > kListedFiles) files.resize(kListedFiles);
    entry.files = std::move(files);
    entry.interrupted = turn.interrupted;
    if (!append_timeline_entry(timeline_file_path(state.data_home, session.root), entry)) {
      // Read again from where it was: the turns written so far are known by their start.
      if (appended_at) update_session(state, t.session_id, session.offset, appended_at, title);
      return;
    }
    appended_at = entry.at;
  }
  update_session(state, t.session_id, next_offset, appended_at, title);
}

}  // namespace

void write_due_turns(CodexWatchState& state, const std::vector<PendingTurn>& due, std::int64_t now3) {
  for (const PendingTurn& t : due) {
    write_turn(state, t);
    end_exec_session(state, t, now3);
  }
}

}  // namespace vl
