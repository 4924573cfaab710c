#include "core/agent/agents.h"
#include "core/local/events.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/local/record_lock.h"
#include "core/local/repo.h"
#include "core/local/store.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/paths.h"
#include "core/shared/text.h"

namespace vl {
namespace {

SessionEventResult skipped() { return {}; }

SessionEventResult failed(Error error) {
  return {.outcome = SessionEventResult::Outcome::Failed, .session = std::nullopt, .error = std::move(error)};
}

// The home folder or one of its ancestors.
bool is_home_or_above(std::string_view root, const std::optional<std::string>& home) {
  return home && (root == *home || is_same_or_inside(*home, root));
}

bool has_json_name(std::string_view name) { return name.size() >= 5 && name.ends_with(".json"); }

// Whether a registry record makes `root` a candidate project for `cwd`: registered or
// ignored, holding cwd, and neither the home folder nor above it.
bool claims(const LocalRepo& record, std::string_view cwd, const std::optional<std::string>& home) {
  if (record.root.empty() || (!record.is_registered() && !record.is_ignored())) return false;
  return is_same_or_inside(cwd, record.root) && !is_home_or_above(record.root, home);
}

// Beyond this many bytes of cwd, hashing every prefix costs more than reading the registry.
constexpr std::size_t kMaxProbedCwd = 4096;

// A project record as read, and the file it was read from.
struct ReadRepo {
  LocalRepo record;
  std::string path;
};

// The registered or ignored project whose root holds `cwd`, the deepest one (longest root in
// UTF-16 units; on a tie the first in name order).
//
// A root that holds cwd is a prefix of it that is cwd itself, ends in "/" or is followed by
// "/" in cwd (is_same_or_inside), and a record lives in the file its root names
// (repo_file_path), so only those few files are read instead of the whole registry. Each
// one found is judged by the root it holds, as a full read would judge it.
std::optional<ReadRepo> registry_root(std::string_view data_home, std::string_view cwd,
                                      const std::optional<std::string>& home) {
  std::optional<ReadRepo> best;
  std::size_t best_length = 0;
  auto consider = [&](std::string path) {
    std::optional<LocalRepo> record = load_repo(path);
    if (!record || !claims(*record, cwd, home)) return;
    const std::size_t length = utf16_length(record->root);
    if (!best || length > best_length) {
      best = ReadRepo{std::move(*record), std::move(path)};
      best_length = length;
    }
  };
  if (cwd.size() <= kMaxProbedCwd) {
    for (std::size_t end = 1; end <= cwd.size(); ++end) {
      if (end == cwd.size() || cwd[end - 1] == '/' || cwd[end] == '/')
        consider(repo_file_path(data_home, cwd.substr(0, end)));
    }
    return best;
  }
  const std::string folder = local_repos_dir(data_home);
  for (const std::string& name : list_file_names(folder))
    if (has_json_name(name)) consider(join_path(folder, name));
  return best;
}

// A tool call follows the one before within a second when an agent works fast; refreshing
// the project's lastSeenAt that often buys the board nothing and costs a write and fsync.
constexpr std::int64_t kTouchRefreshMs = 1000;

// Whether touching `stored` (the record read from root's file) at `time` would change only
// its lastSeenAt, from a time less than kTouchRefreshMs before `time`.
bool touch_is_fresh(const LocalRepo& stored, std::string_view root, std::int64_t time) {
  if (stored.root != root || stored.name.empty() || stored.first_seen_at.empty()) return false;
  const std::optional<std::int64_t> last = parse_js_date(stored.last_seen_at);
  return last && time >= *last && time - *last < kTouchRefreshMs;
}

// The event's project root. A registry record read on the way comes back in `read`.
std::string choose_root(const SessionEvent& event, const std::optional<LocalSession>& previous,
                        std::string_view data_home, bool resolve_git_root, const std::optional<std::string>& home,
                        std::optional<ReadRepo>& read) {
  if (!previous) {
    // A session whose project was taken off the ignore list goes back to its old root.
    const std::string marker = rehome_marker_path(event.id, data_home);
    auto text = read_store_text(marker);
    (void)remove_file(marker);
    if (text && !text->empty() && is_same_or_inside(event.cwd, *text)) return std::move(*text);
  } else if (!event.root && !previous->root.empty() &&
             (event.cwd == previous->cwd || is_same_or_inside(event.cwd, previous->root))) {
    return previous->root;
  }
  if (auto found = registry_root(data_home, event.cwd, home)) {
    std::string root = found->record.root;
    read = std::move(found);
    return root;
  }
  if (event.root) return *event.root;
  if (resolve_git_root)
    if (auto repo = find_repo_root(event.cwd)) return std::move(*repo);
  return event.cwd;
}

LocalSession merge(const SessionEvent& event, std::optional<LocalSession> previous, std::string root,
                   const std::string& time_text) {
  LocalSession s = previous ? std::move(*previous) : LocalSession{};
  s.id = event.id;
  s.tool = event.tool;
  s.cwd = event.cwd;
  s.root = std::move(root);
  switch (event.kind) {
    case SessionEventKind::Start:
      if (s.status.empty()) s.status = "open";  // a new record starts empty too
      break;
    case SessionEventKind::Running:
    case SessionEventKind::Tick:
      s.status = "running";
      break;
    case SessionEventKind::Waiting:
      s.status = "waiting";
      break;
    case SessionEventKind::End:
      break;
  }
  // A new turn replaces the old task, also with none.
  if (event.kind == SessionEventKind::Running || event.task) s.task = event.task;
  if (event.kind == SessionEventKind::Running) {
    s.activity = event.activity.value_or("thinking");
  } else if (event.kind == SessionEventKind::Waiting) {
    s.activity.reset();
  } else if (event.activity) {
    s.activity = event.activity;
  }
  if (event.origin) s.origin = event.origin;
  if (event.transcript) s.transcript = event.transcript;
  if (event.pid) s.pid = event.pid;
  if (s.started_at.empty()) s.started_at = time_text;
  s.last_seen_at = time_text;
  if (event.turn == TurnMark::Open) {
    s.unknown[std::string(kTurnStartKey)] = time_text;
  } else if (event.turn == TurnMark::Close) {
    s.unknown.erase(std::string(kTurnStartKey));
  }
  return s;
}

constexpr std::string_view kEndedAtKey = "endedAt";

std::optional<EndedSession> read_ended(const std::string& path) {
  auto record = read_session_file(path);
  if (!record) return std::nullopt;
  const auto at = parse_js_date(json_text(record->unknown, kEndedAtKey));
  if (!at) return std::nullopt;
  return EndedSession{.record = std::move(*record), .ended_at_ms = *at};
}

// Written before the session file goes, so that a reader finds one or the other.
void write_ended(const std::string& path, std::string_view data_home, LocalSession record,
                 const std::string& time_text) {
  record.unknown[std::string(kEndedAtKey)] = time_text;
  (void)ensure_dir(local_ended_dir(data_home));
  (void)write_store_file(path, local_session_text(record));
}

// Runs the finishing step on the session's record and saves the record, then its projects'
// touches and the caller's files of before the step, then the caller's files of after it.
// The touches, the files of before the step and the record as it stands (or as the caller
// guesses the step will leave it) go to the disk while the step runs; the record is written
// over and flushed again where the step changed it. A session recorded before keeps its agent
// as a rule, so the step mostly leaves its record as it was. A new one gains its agent, which
// the caller's guess mostly has already; guessed wrong, its file is still on the disk sooner
// than one begun after the step.
FilesWritten save_while_finishing(const std::string& session_path, LocalSession& record,
                                  std::span<const FileWrite> touches, const SessionFinish& finish,
                                  const SessionCompanions& companions) {
  LocalSession guessed = record;
  if (companions.guess) companions.guess(guessed);
  const std::string guessed_text = local_session_text(guessed);
  return write_files_flushed_after(session_path, guessed_text, touches, [&] {
    finish(record);
    DecidedWrite decided{local_session_text(record), {}};
    if (companions.after_finish) decided.more = companions.after_finish(record);
    return decided;
  });
}

}  // namespace

std::optional<EndedSession> load_ended_session(std::string_view data_home, std::string_view id) {
  auto path = ended_session_path(data_home, id);
  if (!path) return std::nullopt;
  return read_ended(*path);
}

void forget_ended_sessions(std::string_view data_home, std::int64_t before_ms) {
  const std::string folder = local_ended_dir(data_home);
  for (const std::string& name : list_file_names(folder)) {
    if (!has_json_name(name)) continue;
    const auto session_path = session_file_path(data_home, std::string_view(name).substr(0, name.size() - 5));
    if (!session_path) continue;
    // The lock the events of the session take, so that no event's read falls in between.
    RecordLock lock(*session_path);
    const std::string path = join_path(folder, name);
    if (auto ended = read_ended(path); !ended || ended->ended_at_ms < before_ms) (void)remove_file(path);
  }
}

void end_session_of_gone_process(std::string_view data_home, std::string_view id, std::uint32_t pid,
                                 std::int64_t time) {
  const auto session_path = session_file_path(data_home, id);
  if (!session_path) return;
  RecordLock lock(*session_path);
  const auto current = read_session_file(*session_path);
  if (!current || current->pid != pid) return;
  write_ended(*ended_session_path(data_home, id), data_home, *current, format_iso_ms(time));
  (void)remove_file(*session_path);
}

SessionEvent new_codex_session_event(std::string_view id, SessionEventKind kind, std::string_view cwd) {
  SessionEvent event;
  event.id = id;
  event.tool = agent_row(Agent::Codex).tool;
  event.cwd = cwd;
  event.kind = kind;
  return event;
}

SessionEventResult record_session_event(const SessionEvent& event, std::string_view data_home, std::int64_t time,
                                        bool resolve_git_root, const SessionFinish& finish,
                                        const SessionCompanions& companions) {
  return record_session_events(std::span<const SessionEvent>(&event, 1), data_home, time, resolve_git_root, finish,
                               companions);
}

SessionEventResult record_session_events(std::span<const SessionEvent> events, std::string_view data_home,
                                         std::int64_t time, bool resolve_git_root, const SessionFinish& finish,
                                         const SessionCompanions& companions) {
  if (events.empty()) return skipped();
  const std::string& id = events.front().id;
  for (const SessionEvent& event : events)
    if (event.id != id) return skipped();
  auto session_path = session_file_path(data_home, id);
  if (!session_path) return skipped();
  (void)ensure_dir(local_sessions_dir(data_home));
  (void)ensure_dir(local_repos_dir(data_home));
  const std::string time_text = format_iso_ms(time);

  // Held to the end, so that another thread's event or registry change of this session
  // cannot fall between the read and the save.
  RecordLock lock(*session_path);

  // The record as the events so far left it; `unsaved` while it differs from the file.
  std::optional<LocalSession> current = read_session_file(*session_path);
  bool unsaved = false;
  const std::string ended_path = *ended_session_path(data_home, id);
  std::optional<EndedSession> ended = read_ended(ended_path);
  std::vector<std::string> roots;  // the projects of the recorded events, each once, in order
  const std::optional<std::string> home = env_nonempty_text("HOME");
  const auto drop_file = [&] {
    (void)remove_file(*session_path);
    current.reset();
    unsaved = false;
  };
  for (const SessionEvent& event : events) {
    if (event.kind == SessionEventKind::End) {
      LocalSession last;
      if (current) {
        last = *current;
      } else if (ended) {
        last = ended->record;
        last.unknown.erase(std::string(kEndedAtKey));
      } else {
        last.id = id;
        last.tool = event.tool;
        last.cwd = event.cwd;
      }
      write_ended(ended_path, data_home, last, time_text);
      ended = EndedSession{.record = std::move(last), .ended_at_ms = time};
      drop_file();
      (void)remove_file(ignored_marker_path(id, data_home));
      (void)remove_file(rehome_marker_path(id, data_home));
      continue;
    }
    if (ended) {
      // Seen before the session ended, or no new start of it: the end stands.
      if (time < ended->ended_at_ms) continue;
      if (event.kind == SessionEventKind::Tick || event.kind == SessionEventKind::Waiting) continue;
      (void)remove_file(ended_path);
      ended.reset();
    }
    if (link_status(ignored_marker_path(id, data_home))) continue;

    std::optional<ReadRepo> read;
    std::string root = choose_root(event, current, data_home, resolve_git_root, home, read);
    if (is_home_or_above(root, home)) {
      drop_file();
      continue;
    }
    // A record that choose_root has just read from the root's own file is not read again.
    const std::string project_path = repo_file_path(data_home, root);
    std::optional<LocalRepo> project =
        read && read->path == project_path ? std::optional<LocalRepo>(std::move(read->record)) : load_repo(project_path);
    if (project && project->is_ignored()) {
      mark_folder_ignored(id, root, data_home);
      drop_file();
      continue;
    }
    // Another tool call of a running turn in the same project: the project's touch may wait
    // for a later event. Judged on the record read above, outside the project's lock, since
    // skipping writes nothing that could undo another writer's change.
    const bool skip_touch = event.kind == SessionEventKind::Tick && current && current->status == "running" &&
                            current->root == root && project && touch_is_fresh(*project, root, time);
    if (!skip_touch && std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    current = merge(event, std::move(current), std::move(root), time_text);
    unsaved = true;
  }

  // The session's record and its projects' touches go to the disk together, in one flush
  // where the file system allows, or, with a finishing step, the touches flushed while it
  // runs; each project held until its record is in place, which is after the session's.
  // Projects are taken in path order, so that two such writers never wait on each other.
  std::vector<std::string> project_paths;
  for (const std::string& root : roots) project_paths.push_back(repo_file_path(data_home, root));
  std::vector<std::size_t> order(roots.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return project_paths[a] < project_paths[b]; });
  std::vector<RecordLock> project_locks;
  std::vector<FileWrite> touches;
  for (std::size_t i : order) {
    project_locks.push_back(lock_repo_file(project_paths[i]));
    const LocalRepo touched = touched_repo(load_repo(project_paths[i]), roots[i], time_text);
    touches.push_back({project_paths[i], local_repo_text(touched)});
  }
  // The caller's files go after the touches: a failure among them leaves the session
  // recorded, and is told beside it.
  if (unsaved && companions.before_finish)
    for (FileWrite& file : companions.before_finish(*current)) touches.push_back(std::move(file));
  FilesWritten written;
  if (unsaved && finish) {
    written = save_while_finishing(*session_path, *current, touches, finish, companions);
  } else {
    std::vector<FileWrite> writes;
    if (unsaved) writes.push_back({*session_path, local_session_text(*current)});
    for (FileWrite& touch : touches) writes.push_back(std::move(touch));
    if (unsaved && companions.after_finish)
      for (FileWrite& file : companions.after_finish(*current)) writes.push_back(std::move(file));
    written = write_files_flushed(writes);
  }
  if (!written.status && (!unsaved || written.replaced < 1 + project_paths.size()))
    return failed(std::move(written.status.error()));
  project_locks.clear();
  if (!unsaved) return skipped();
  std::optional<Error> error;
  if (!written.status) error = std::move(written.status.error());
  return {.outcome = SessionEventResult::Outcome::Recorded, .session = std::move(current), .error = std::move(error)};
}

}  // namespace vl
