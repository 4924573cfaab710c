#include "core/agent/agents.h"
#include "core/local/codex_watch.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/local/codex_turns.h"
#include "core/local/events.h"
#include "core/local/registry.h"
#include "core/local/repo.h"
#include "core/local/scan.h"
#include "core/local/session.h"
#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/os/child.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/paths.h"
#include "core/shared/regex.h"
#include "core/shared/text.h"
#include "core/transcripts/tools.h"

namespace vl {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kWatchWindowMs = 259'200'000;    // files older than three days are left alone
constexpr std::int64_t kFullScanEveryMs = 20'000;       // every day folder, not just the last four
constexpr std::int64_t kSweepEveryMs = 60'000;
constexpr std::int64_t kWaitingEndsAfterMs = 7'200'000;  // a waiting session ends two hours later
constexpr std::int64_t kFirstReadFloorMs = 43'200'000;   // an old conversation found late is not reported
constexpr std::int64_t kDesktopCacheMs = 30'000;
constexpr std::size_t kHeaderReadMax = 1'048'576;  // the first line is looked for in the first 1 MiB
constexpr std::size_t kHeaderReadStep = 65'536;
constexpr std::size_t kTaskMaxUnits = 120;

const Pattern kShellToolName{"^(exec|exec_command|js|run|shell|write_stdin|wait)$"};
const Pattern kReadOnlyCommand{"^" VL_RE_UNICODE_SPACE "*(cat|rg|grep|sed -n|ls|find|head|tail|wc|pwd)\\b"};
const Pattern kEmbeddedCommand{"[\"']?cmd[\"']?" VL_RE_UNICODE_SPACE "*:" VL_RE_UNICODE_SPACE
                               "*\"((?:[^\"\\\\]|\\\\.)*)\""};

re2::StringPiece piece(std::string_view text) { return {text.data(), text.size()}; }

std::int64_t file_mtime_ms(const FileStatus& st) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(system_time_ms(st.mtime_sec, st.mtime_nsec), INT64_MAX));
}

std::int64_t clock_now(const CodexWatchState& state) { return state.clock ? state.clock() : watcher_clock_ms(); }

// ---- registration -----------------------------------------------------------------------

// The first line of the file (text before the first line feed, within the first 1 MiB).
// None when the file cannot be opened or read.
std::optional<std::string> read_first_line(const std::string& path, CodexWatchState& state) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ++state.files_opened;
  std::string buffer;
  bool ok = true;
  while (buffer.size() < kHeaderReadMax) {
    const std::size_t old = buffer.size();
    buffer.resize(std::min(kHeaderReadMax, old + kHeaderReadStep));
    const ssize_t n = ::read(fd, buffer.data() + old, buffer.size() - old);
    if (n < 0) {
      if (errno == EINTR) {
        buffer.resize(old);
        continue;
      }
      ok = false;
      break;
    }
    buffer.resize(old + static_cast<std::size_t>(n));
    if (n == 0 || buffer.find('\n', old) != std::string::npos) break;
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  if (const auto nl = buffer.find('\n'); nl != std::string::npos) buffer.resize(nl);
  return to_valid_utf8(buffer);
}

std::optional<std::string> origin_of(std::string_view lowered) {
  if (lowered.find("desktop") != std::string_view::npos) return "chatgpt_app";
  if (lowered.find("vscode") != std::string_view::npos) return "vscode_ext";
  if (lowered.find("cli") != std::string_view::npos || lowered.find("exec") != std::string_view::npos) return "cli";
  return std::nullopt;
}

// Why a session is never reported, or none.
std::optional<std::string> skip_reason_of(const std::string& cwd, bool internal,
                                          const std::vector<std::string>& roots, std::string_view home) {
  const std::string scratch = std::string(trim_trailing_slashes(home)) + "/Documents/Codex";
  if (is_same_or_inside(cwd, scratch)) {
    if (internal) return "internal";
    if (cwd.empty()) return "nocwd";
    return "scratch";
  }
  if (internal) return "internal";
  if (cwd.empty()) return "nocwd";
  const std::string_view bare_cwd = trim_trailing_slashes(cwd);
  for (const std::string& root : roots) {
    if (trim_trailing_slashes(root) != bare_cwd && is_same_or_inside(cwd, root)) return "scratch";
  }
  return std::nullopt;
}

// Reads the session header of a new rollout file. None when the file cannot be read or
// its first line is not a usable header; `readable` then says whether the file was read,
// so that the verdict holds while the file stays as it is.
std::optional<RolloutFile> register_rollout(const std::string& path, CodexWatchState& state, bool& readable) {
  readable = false;
  auto first = read_first_line(path, state);
  if (!first) return std::nullopt;
  readable = true;
  auto line = parse_json(*first, DuplicateKeys::LastWins);
  if (!line || !line->is_object() || json_text(*line, "type") != "session_meta") return std::nullopt;
  static const Json kEmpty = Json::object();
  const Json* payload = json_find(*line, "payload");
  if (payload == nullptr || payload->is_null()) payload = &kEmpty;
  if (!payload->is_object()) return std::nullopt;

  RolloutFile file;
  if (auto id = json_opt_text(*payload, "id")) {
    file.session_id = std::move(*id);
  } else if (auto other = json_opt_text(*payload, "session_id")) {
    file.session_id = std::move(*other);
  }
  if (file.session_id.empty()) return std::nullopt;
  file.cwd = json_text(*payload, "cwd");
  const std::string originator = to_lower_ascii(json_text(*payload, "originator"));
  file.origin = origin_of(originator);
  file.exec = originator.find("exec") != std::string::npos;

  bool internal = false;
  const Json* thread_source = json_find(*payload, "thread_source");
  if (thread_source != nullptr && thread_source->is_string() && thread_source->get_ref<const std::string&>() != "user") {
    internal = true;
  } else if (const Json* source = json_find(*payload, "source");
             source != nullptr && (source->is_object() || source->is_array())) {
    internal = true;
  }
  std::vector<std::string> roots;
  if (const Json* list = json_array(json_find(*payload, "runtime_workspace_roots"))) {
    for (const Json& root : *list)
      if (root.is_string()) roots.push_back(root.get<std::string>());
  }
  file.skip_reason = skip_reason_of(file.cwd, internal, roots, state.home);
  return file;
}

// The ignore marker of an internal session: an empty file, written only when it is not
// already there as one.
void mark_internal(const RolloutFile& file, const CodexWatchState& state) {
  const std::string marker = ignored_marker_path(file.session_id, state.data_home);
  if (auto st = file_status(marker); st && st->kind == FileKind::Regular && st->size == 0) return;
  mark_folder_ignored(file.session_id, "", state.data_home);
}

// ---- reading ----------------------------------------------------------------------------

struct LineSummary {
  std::optional<std::string> status;  // "running" or "waiting"
  std::optional<std::string> activity;
  std::optional<std::string> task;
  std::optional<std::string> last_ts;
  // A task started in these lines and did not end in them.
  bool task_open = false;
  // When the last turn that ended in these lines ended; a later prompt may follow it.
  std::optional<std::string> turn_end_ts;
};

void take_ts(LineSummary& out, const std::optional<std::string>& ts) {
  if (ts && (!out.last_ts || *out.last_ts < *ts)) out.last_ts = ts;
}

LineSummary summarize_lines(const std::vector<std::string>& lines) {
  LineSummary out;
  for (const std::string& text : lines) {
    auto line = read_rollout_line(text, RolloutLineUse::Status);
    if (!line) continue;
    const std::optional<std::string> ts = json_opt_text(*line, "timestamp");
    if (json_text(*line, "type") == "event_msg") {
      const Json* payload = json_object(json_find(*line, "payload"));
      const std::string kind = payload ? json_text(*payload, "type") : std::string();
      // A task start alone says nothing yet: Codex writes the turn's prompt a moment later,
      // and "running" before it would show the previous turn's task (or, for a new session,
      // none). The prompt or the turn's first tool call makes it running.
      if (kind == "task_started") {
        out.task_open = true;
        take_ts(out, ts);
        continue;
      }
      if (kind == "task_complete" || kind == "turn_aborted") {
        out.status = "waiting";
        out.activity.reset();
        out.task_open = false;
        take_ts(out, ts);
        out.turn_end_ts = ts ? ts : out.last_ts;
        continue;
      }
    }
    auto event = parse_codex_rollout_line(*line);
    if (!event) continue;
    take_ts(out, ts);
    if (!event->from_agent) {
      if (auto prompt = clean_prompt(event->text)) {
        out.task = summarize_reply(*prompt, kTaskMaxUnits);
        out.activity.reset();
        out.status = "running";
      }
    } else if (!event->tools.empty()) {
      out.activity = std::string(codex_tool_category(event->tools.front()));
      if (out.status != "waiting" || out.task_open) out.status = "running";
    }
  }
  return out;
}

SessionEvent watcher_event(const RolloutFile& file, const std::string& path, SessionEventKind kind,
                           const std::optional<DesktopAppStart>& desktop) {
  SessionEvent event = new_codex_session_event(file.session_id, kind, file.cwd);
  event.origin = file.origin;
  event.transcript = to_valid_utf8(path);
  if (file.origin == "chatgpt_app" && desktop) event.pid = desktop->pid;
  return event;
}

// ---- the end sweep ----------------------------------------------------------------------

void end_session(const CodexWatchState& state, const LocalSession& session, std::int64_t now) {
  (void)record_session_event(new_codex_session_event(session.id, SessionEventKind::End, session.cwd),
                             state.data_home, now, false);
}

void sweep(CodexWatchState& state) {
  const std::int64_t now = clock_now(state);
  // The shared result: when the store did not change since the board's last scan, no copy.
  const std::shared_ptr<const LocalScan> scan = scan_local_projects_shared(
      state.data_home, now,
      [](std::uint32_t pid) { return pid <= INT32_MAX && is_pid_alive(static_cast<std::int32_t>(pid)); },
      state.home);
  const std::string dir_text = to_valid_utf8(state.sessions_dir);
  // Asked only when a desktop-app session is there to end: the question runs two programs.
  std::optional<bool> desktop_running;
  for (const LocalSession& session : scan->sessions) {
    if (session.tool != agent_row(Agent::Codex).tool || session.pid || !session.transcript ||
        !session.transcript->starts_with(dir_text))
      continue;
    if (session.origin == "chatgpt_app") {
      if (!desktop_running) desktop_running = cached_desktop_app_start(state).has_value();
      if (!*desktop_running) end_session(state, session, now);
      continue;
    }
    if (session.status != "waiting") continue;
    const auto seen = parse_js_date(session.last_seen_at);
    if (seen && now - *seen > kWaitingEndsAfterMs) end_session(state, session, now);
  }
  // Older than anything a pass still reports.
  forget_ended_sessions(state.data_home, now - kWatchWindowMs);
}

// ---- day folders ------------------------------------------------------------------------

struct Candidate {
  std::string path;
  FileStatus status;
};

std::vector<std::string> day_folders(const CodexWatchState& state, bool full, std::int64_t now) {
  std::vector<std::string> out;
  if (full) {
    for (const std::string& year : list_subdirs(state.sessions_dir))
      for (const std::string& month : list_subdirs(year))
        for (std::string& day : list_subdirs(month)) out.push_back(std::move(day));
    return out;
  }
  for (int n = 0; n <= 3; ++n) {
    const std::int64_t ms = now - n * kDayMs;
    std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) continue;
    out.push_back(join_path(state.sessions_dir, fmt::format("{:04}/{:02}/{:02}", local.tm_year + 1900,
                                                            local.tm_mon + 1, local.tm_mday)));
  }
  return out;
}

void add_folder_candidates(const std::string& folder, std::vector<Candidate>& out) {
  for (const std::string& name : list_dir_names(folder)) {
    if (!name.starts_with("rollout-") || !name.ends_with(".jsonl")) continue;
    std::string path = join_path(folder, name);
    if (auto st = file_status(path)) out.push_back({std::move(path), *st});
  }
}

}  // namespace

// ---- public -----------------------------------------------------------------------------

std::int64_t watcher_clock_ms() { return static_cast<std::int64_t>(std::min<std::uint64_t>(now_ms(), INT64_MAX)); }

CodexWatchState make_codex_watch_state(std::string_view data_home) {
  CodexWatchState state;
  state.home = home_folder();
  std::string base = env_or_empty(std::string(agent_row(Agent::Codex).home_variable).c_str());
  if (base.empty()) {
    base = join_path(state.home, ".codex");
  }
  state.sessions_dir = join_path(base, "sessions");
  state.data_home = std::string(data_home);
  state.clock = watcher_clock_ms;
  state.desktop_start_source = desktop_app_started_ms;
  return state;
}

std::string_view codex_tool_category(const ToolCall& call) {
  std::string_view text;
  const Json* raw = call.input && call.input->is_object() ? json_find(*call.input, "raw") : nullptr;
  if (raw != nullptr && raw->is_string()) {
    text = raw->get_ref<const std::string&>();
  } else if (call.command) {
    text = *call.command;
  }
  if (call.name == "apply_patch" || text.find("*** Begin Patch") != std::string_view::npos) return "edit";
  std::string_view cmd;
  if (call.command && !call.command->empty()) {
    cmd = *call.command;
  } else {
    re2::StringPiece group;
    if (RE2::PartialMatch(piece(text), kEmbeddedCommand.re(), &group) && !group.empty())
      cmd = std::string_view(group.data(), group.size());
  }
  if (!cmd.empty()) {
    if (RE2::PartialMatch(piece(cmd), kReadOnlyCommand.re())) return "search";
    return classify_tool("Bash", cmd);
  }
  const std::string_view category = classify_tool(call.name, std::nullopt);
  if (category == "other" && RE2::PartialMatch(piece(call.name), kShellToolName.re())) return "command";
  return category;
}

namespace {

// A look at a rollout line's top-level "type" and its payload's "type" without parsing it.
// Most of a busy rollout file is reasoning, tool output and token counts, which the watcher
// never needs; recognising them from a scan of the line's structure saves building their
// values. The scan gives the values the full parse would give (for repeated keys the last
// one) or says it cannot tell; a line that is not valid JSON may be judged either way,
// since the full parse drops it too.
class LineSkim {
 public:
  explicit LineSkim(std::string_view text) : s_(text) {}

  enum class Verdict { Known, Unknown, NotObject };

  Verdict run() {
    skip_ws();
    if (!eat('{')) return Verdict::NotObject;
    if (!members(1)) return unknown_ ? Verdict::Unknown : Verdict::NotObject;
    skip_ws();
    return p_ == s_.size() ? Verdict::Known : Verdict::NotObject;
  }

  std::optional<std::string_view> type;
  std::optional<std::string_view> payload_type;

 private:
  void skip_ws() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r')) ++p_;
  }
  bool eat(char c) {
    if (p_ < s_.size() && s_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  // Moves past a string whose opening quote is at p_; its content is [start, end).
  bool string(std::size_t& start, std::size_t& end) {
    start = ++p_;
    while (true) {
      const std::size_t q = s_.find('"', p_);
      if (q == std::string_view::npos) return false;
      std::size_t slashes = 0;
      while (q - slashes > start && s_[q - slashes - 1] == '\\') ++slashes;
      p_ = q + 1;
      if (slashes % 2 == 0) {
        end = q;
        return true;
      }
    }
  }
  // A string without escapes, or none (and unknown_ set) when it has one.
  std::optional<std::string_view> plain_string() {
    std::size_t start = 0, end = 0;
    if (!string(start, end)) return std::nullopt;
    const std::string_view text = s_.substr(start, end - start);
    if (text.find('\\') != std::string_view::npos) {
      unknown_ = true;
      return std::nullopt;
    }
    return text;
  }
  bool skip_value() {
    if (p_ >= s_.size()) return false;
    const char c = s_[p_];
    std::size_t start = 0, end = 0;
    if (c == '"') return string(start, end);
    if (c == '{' || c == '[') {
      int depth = 0;
      while (p_ < s_.size()) {
        const char d = s_[p_];
        if (d == '"') {
          if (!string(start, end)) return false;
          continue;
        }
        ++p_;
        if (d == '{' || d == '[') ++depth;
        if ((d == '}' || d == ']') && --depth == 0) return true;
      }
      return false;
    }
    const std::size_t from = p_;
    while (p_ < s_.size() && std::string_view(",}] \t\r\n").find(s_[p_]) == std::string_view::npos) ++p_;
    return p_ > from;
  }
  // The members of an object whose "{" was eaten, at `level` 1 (the line) or 2 (the payload).
  bool members(int level) {
    skip_ws();
    if (eat('}')) return true;
    while (true) {
      skip_ws();
      if (p_ >= s_.size() || s_[p_] != '"') return false;
      const auto key = plain_string();
      if (!key) return false;
      skip_ws();
      if (!eat(':')) return false;
      skip_ws();
      if (*key == "type" && p_ < s_.size() && s_[p_] == '"') {
        auto value = plain_string();
        if (!value) return false;
        (level == 1 ? type : payload_type) = value;
      } else if (*key == "payload" && level == 1 && p_ < s_.size() && s_[p_] == '{') {
        ++p_;
        payload_type.reset();
        if (!members(2)) return false;
      } else {
        if (*key == "type") (level == 1 ? type : payload_type).reset();
        if (*key == "payload" && level == 1) payload_type.reset();
        if (!skip_value()) return false;
      }
      skip_ws();
      if (eat(',')) continue;
      return eat('}');
    }
  }

  std::string_view s_;
  std::size_t p_ = 0;
  bool unknown_ = false;
};

bool is_one_of(std::optional<std::string_view> value, std::initializer_list<std::string_view> names) {
  return value && std::find(names.begin(), names.end(), *value) != names.end();
}

// Whether a line with these types can matter to the use.
bool may_matter(const LineSkim& skim, RolloutLineUse use) {
  if (skim.type == "response_item") return is_one_of(skim.payload_type, {"message", "function_call", "custom_tool_call"});
  if (skim.type == "event_msg") return is_one_of(skim.payload_type, {"task_started", "task_complete", "turn_aborted"});
  return use == RolloutLineUse::Turn && is_one_of(skim.type, {"custom-title", "ai-title"});
}

}  // namespace

std::optional<Json> read_rollout_line(std::string_view line, RolloutLineUse use) {
  if (js_trim(line).empty()) return std::nullopt;
  LineSkim skim(line);
  const LineSkim::Verdict verdict = skim.run();
  if (verdict == LineSkim::Verdict::NotObject) return std::nullopt;
  if (verdict == LineSkim::Verdict::Known && !may_matter(skim, use)) return std::nullopt;
  auto parsed = parse_json(line, DuplicateKeys::LastWins);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

bool ingest_codex_rollout(CodexWatchState& state, const std::string& path) {
  auto st = file_status(path);
  if (!st) return false;
  const FileStamp stamp = file_stamp_of(*st);

  auto known = state.files.find(path);
  if (known == state.files.end()) {
    bool readable = false;
    auto file = register_rollout(path, state, readable);
    if (!file) {
      // A file that was read and has no usable header keeps that verdict until it changes.
      if (readable) state.settled[path] = stamp;
      return false;
    }
    state.settled.erase(path);
    known = state.files.emplace(path, std::move(*file)).first;
  }
  RolloutFile& file = known->second;
  if (file.skip_reason) {
    if (*file.skip_reason == "internal") mark_internal(file, state);
    state.settled[path] = stamp;
    return false;
  }

  const std::int64_t mtime = file_mtime_ms(*st);
  ++state.files_opened;
  auto tail = read_tail_lines(path, file.offset);
  if (!tail) return false;
  const bool first_read = !file.offset.has_value();
  file.offset = tail->next_offset;
  file.mtime_ms = mtime;
  file.size = st->size;

  const LineSummary summary = summarize_lines(tail->lines);
  if (!summary.status && !summary.task) return false;

  const std::int64_t now = clock_now(state);
  std::int64_t at = mtime;
  if (summary.last_ts)
    if (auto parsed = parse_js_date(*summary.last_ts)) at = *parsed;
  std::optional<DesktopAppStart> desktop;
  const bool desktop_origin = file.origin == "chatgpt_app";
  if (desktop_origin) desktop = cached_desktop_app_start(state);
  if (first_read) {
    std::int64_t floor = now - kFirstReadFloorMs;
    if (desktop_origin) floor = std::max(now - kWatchWindowMs, desktop ? desktop->started_ms : now - kFirstReadFloorMs);
    if (at < floor) return false;
  }
  at = std::min(at, now);

  // One observation, one write: a reader between separate events would see the session
  // "open" with no task, or running with the old turn's task.
  std::vector<SessionEvent> events;
  const std::optional<LocalSession> stored = load_session(state.data_home, file.session_id);
  // A session that ended comes back with a new prompt only, not with what Codex still writes
  // of its last turn.
  if (!stored && !load_ended_session(state.data_home, file.session_id))
    events.push_back(watcher_event(file, path, SessionEventKind::Start, desktop));
  // A wait that a hook recorded after these lines were written (Codex asking for approval,
  // the reply's stop) stands: their prompt and tool calls came before it.
  const auto waited_since = stored && stored->status == "waiting" ? parse_js_date(stored->last_seen_at) : std::nullopt;
  const bool before_the_wait = waited_since && *waited_since > at;
  if (summary.task && !before_the_wait) {
    SessionEvent& running = events.emplace_back(watcher_event(file, path, SessionEventKind::Running, desktop));
    running.task = summary.task;
  }
  if (summary.status == "running" && !before_the_wait) {
    SessionEvent& tick = events.emplace_back(watcher_event(file, path, SessionEventKind::Tick, desktop));
    tick.activity = summary.activity;
  } else if (summary.status == "waiting") {
    events.push_back(watcher_event(file, path, SessionEventKind::Waiting, desktop));
  }
  (void)record_session_events(events, state.data_home, at, true);
  // Every turn that ended goes to the history, also when the next prompt came in the same
  // lines.
  if (summary.turn_end_ts || summary.status == "waiting") {
    std::int64_t ended = at;
    if (summary.turn_end_ts)
      if (auto parsed = parse_js_date(*summary.turn_end_ts)) ended = std::min(*parsed, now);
    state.pending_turns.push_back(
        {.session_id = file.session_id, .path = path, .due_ms = now + state.timeline_delay_ms, .ended_at_ms = ended});
  }
  return true;
}

void scan_codex_sessions(CodexWatchState& state) {
  // The pass's start decides which folders and files it looks at and when the sweep is due.
  const std::int64_t pass_start = clock_now(state);
  const bool full = pass_start - state.last_full_scan_ms > kFullScanEveryMs;
  if (full) state.last_full_scan_ms = pass_start;
  // Known files written within the watch window before this instant stay candidates.
  const std::int64_t window_end = clock_now(state);

  std::vector<Candidate> candidates;
  for (const std::string& folder : day_folders(state, full, pass_start)) add_folder_candidates(folder, candidates);
  if (!full) {
    // A long conversation stays watched after its day folder has left the four-day window.
    std::unordered_set<std::string_view> listed;
    listed.reserve(candidates.size());
    for (const Candidate& c : candidates) listed.insert(c.path);
    for (const auto& [path, file] : state.files) {
      if (window_end - file.mtime_ms > kWatchWindowMs || listed.contains(path)) continue;
      if (auto st = file_status(path)) candidates.push_back({path, *st});
    }
  }

  for (const Candidate& c : candidates) {
    const std::int64_t mtime = file_mtime_ms(c.status);
    if (pass_start - mtime > kWatchWindowMs) continue;
    const auto known = state.files.find(c.path);
    if (known != state.files.end() && !known->second.skip_reason && known->second.mtime_ms == mtime &&
        known->second.size == c.status.size)
      continue;
    if (const auto settled = state.settled.find(c.path);
        settled != state.settled.end() && settled->second == file_stamp_of(c.status)) {
      if (known != state.files.end() && known->second.skip_reason == "internal") mark_internal(known->second, state);
      continue;
    }
    (void)ingest_codex_rollout(state, c.path);
  }

  // Turns due by this instant, after the reads, are written in this pass.
  const std::int64_t turns_due_at = clock_now(state);
  std::vector<PendingTurn> due;
  std::vector<PendingTurn> later;
  for (PendingTurn& turn : state.pending_turns) (turn.due_ms <= turns_due_at ? due : later).push_back(std::move(turn));
  state.pending_turns = std::move(later);
  if (!due.empty()) write_due_turns(state, due, turns_due_at);

  if (pass_start - state.last_sweep_ms > kSweepEveryMs) {
    sweep(state);
    state.last_sweep_ms = pass_start;
  }
}

std::int64_t next_codex_duty_ms(const CodexWatchState& state) {
  std::int64_t at = state.last_sweep_ms + kSweepEveryMs + 1;
  for (const PendingTurn& turn : state.pending_turns) at = std::min(at, turn.due_ms);
  return at;
}

void request_full_pass(CodexWatchState& state) { state.last_full_scan_ms = clock_now(state) - kFullScanEveryMs - 1; }

bool codex_pass_covers(const CodexWatchState& state, const std::string& path) {
  const std::int64_t now = clock_now(state);
  if (const auto known = state.files.find(path);
      known != state.files.end() && now - known->second.mtime_ms <= kWatchWindowMs)
    return true;
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string_view folder = std::string_view(path).substr(0, slash);
  for (const std::string& day : day_folders(state, false, now))
    if (trim_trailing_slashes(day) == folder) return true;
  return false;
}

std::optional<DesktopAppStart> cached_desktop_app_start(CodexWatchState& state) {
  const std::int64_t now = clock_now(state);
  if (!state.desktop_start_cache || now - state.desktop_start_cache->fetched_at > kDesktopCacheMs) {
    std::optional<DesktopAppStart> value;
    if (state.desktop_start_source) value = state.desktop_start_source();
    state.desktop_start_cache = DesktopStartCache{.fetched_at = now, .value = value};
  }
  return state.desktop_start_cache->value;
}

std::optional<std::string> run_capture(const std::string& program, std::span<const std::string> arguments) {
  std::vector<std::string> argv;
  argv.reserve(arguments.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  os::ChildOptions options;
  options.limit = std::chrono::milliseconds(5'000);
  options.max_output = 1 << 20;
  auto result = os::run_process(argv, options);
  if (!result || result->timed_out) return std::nullopt;
  return to_valid_utf8(result->out);
}

namespace {

// A decimal number of at most 19 digits (so that it fits), else none.
std::optional<std::uint64_t> decimal(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// Adds without passing the largest value.
std::uint64_t add_capped(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
std::uint64_t mul_capped(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

}  // namespace

std::optional<DesktopAppStart> desktop_app_started_ms() {
  const std::array<std::string, 2> pgrep_args = {"-x", "ChatGPT"};
  auto listed = run_capture("pgrep", pgrep_args);
  if (!listed) return std::nullopt;
  std::string_view first = *listed;
  if (const auto nl = first.find('\n'); nl != std::string_view::npos) first = first.substr(0, nl);
  if (first.ends_with('\r')) first.remove_suffix(1);
  if (first.starts_with('+')) first.remove_prefix(1);
  const auto pid = decimal(first);
  if (!pid || *pid > UINT32_MAX) return std::nullopt;

  const std::array<std::string, 4> ps_args = {"-o", "etime=", "-p", std::to_string(*pid)};
  auto elapsed = run_capture("ps", ps_args);
  if (!elapsed) return std::nullopt;
  const std::int64_t now = watcher_clock_ms();

  std::string_view text = unicode_trim(*elapsed);
  std::uint64_t days = 0;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    days = decimal(text.substr(0, dash)).value_or(0);
    text = text.substr(dash + 1);
  }
  std::vector<std::uint64_t> parts;
  std::size_t start = 0;
  while (true) {
    const auto colon = text.find(':', start);
    parts.push_back(decimal(text.substr(start, colon == std::string_view::npos ? colon : colon - start)).value_or(0));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  while (parts.size() < 3) parts.insert(parts.begin(), 0);
  std::uint64_t seconds = add_capped(mul_capped(add_capped(mul_capped(days, 24), parts[0]), 60), parts[1]);
  seconds = add_capped(mul_capped(seconds, 60), parts[2]);
  // An absurd age stops at the start of the clock's range instead of wrapping around.
  const __int128 started_wide = static_cast<__int128>(now) - static_cast<__int128>(mul_capped(seconds, 1000));
  const std::int64_t started = started_wide < INT64_MIN ? INT64_MIN : static_cast<std::int64_t>(started_wide);
  return DesktopAppStart{.started_ms = started, .pid = static_cast<std::uint32_t>(*pid)};
}

}  // namespace vl
