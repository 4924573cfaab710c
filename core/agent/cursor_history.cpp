/*
 * Follows Cursor's composers through the SQLite databases of its workspaces and posts their state
 * to the record API. A cycle looks for new workspaces when a scan is due, then reads and sends for
 * each known one in turn. A source database is not opened itself: CursorCopies copies it with its
 * companion files into a private folder, and the query opens that copy. Whether a composer is
 * running, waiting or ended follows from the age of its last change alone. The watcher keeps its
 * state between cycles and takes no lock, so one thread must drive it.
 */
#include "core/agent/agents.h"
#include "core/agent/cursor_history.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/agent/editor.h"
#include "core/agent/worker.h"
#include "core/local/store.h"
#include "core/server/config.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/ids.h"
#include "core/shared/js.h"
#include "core/shared/nodepath.h"
#include "core/shared/paths.h"
#include "core/shared/text.h"

namespace vl {
namespace {

constexpr std::string_view kComposerKey = "composer.composerData";
// Age limits: below 45 s a composer is running, from there to below 10 minutes it is waiting, and
// from 10 minutes on it has ended.
constexpr std::int64_t kRunningMs = 45'000;
constexpr std::int64_t kEndedMs = 600'000;
// How long an unchanged state is held back before it is posted again.
constexpr std::int64_t kRunningResendMs = 30'000;
constexpr std::int64_t kWaitingResendMs = 600'000;
constexpr std::string_view kDatabaseName = "state.vscdb";
constexpr std::string_view kCompanionSuffixes[] = {"", "-wal", "-shm"};  // the database and its log and index

// Paths in absolute form compared ("a//b/" is "a/b", "." components do not count).
bool same_path(std::string_view a, std::string_view b) { return absolute_path(a) == absolute_path(b); }

std::optional<std::int64_t> mtime_ns(const std::string& path) {
  auto status = file_status(path);
  if (!status) return std::nullopt;
  return status->mtime_ns();
}

// When the database last changed: its changes may still sit in the write-ahead log.
std::optional<std::int64_t> source_time(const std::string& db) {
  auto main = mtime_ns(db);
  if (!main) return std::nullopt;
  // A main file of time 100 with a log of time 140 gives 140; without a log the main file's time
  // stands.
  return std::max(*main, mtime_ns(db + "-wal").value_or(*main));
}

// The target must not exist yet. If anything fails after it has been created, it is removed, so no
// partial copy is left under that name.
bool copy_private_file(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    ::close(in);
    return false;
  }
  // The mode given to open is narrowed by the process's umask; this sets it exactly.
  bool ok = ::fchmod(out, 0600) == 0;
  char buffer[64 * 1024];
  while (ok) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    // A write may take fewer bytes than asked, so it goes on from what is done until the block is
    // out.
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
  }
  ::close(in);
  // Closing can report a write error that was held back until then, so it counts towards success.
  if (::close(out) != 0) ok = false;
  if (!ok) ::unlink(to.c_str());
  return ok;
}

void remove_tree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// Fails when the path already exists, so a folder made here starts out empty.
bool make_private_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return false;
  return ::chmod(path.c_str(), 0700) == 0;
}

// Closes what query_cursor_composers opened, on every path out of it.
struct SqliteGuard {
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  // The statement goes first: sqlite3_close refuses to close a connection that still has an
  // unfinalized statement.
  ~SqliteGuard() {
    if (statement) {
      sqlite3_reset(statement);
      sqlite3_finalize(statement);
    }
    if (db) sqlite3_close(db);
  }
};

}  // namespace

std::string cursor_user_dir() {
  constexpr std::string_view kRelative = ".config/Cursor/User";
  const std::string home = home_folder();
  if (home.empty()) return std::string(kRelative);
  return join_path(home, kRelative);
}

bool is_cursor_watch_on(const std::string& data_home) {
  // The file's presence is the switch; its content is not read.
  return file_status(join_path(data_home, "cursor-watch.on")).has_value();
}

std::vector<CursorWorkspace> list_cursor_workspaces(const std::string& user_dir) {
  std::vector<CursorWorkspace> out;
  const std::string root = join_path(user_dir, "workspaceStorage");
  for (const std::string& name : list_file_names(root)) {
    // A workspace whose folder cannot be read is still listed, without a folder; the watcher skips
    // those.
    CursorWorkspace workspace{join_path(root, name), std::nullopt};
    // A workspace.json names one folder; a file of a megabyte is none of it.
    if (auto text = try_read_file_limited(join_path(workspace.storage, "workspace.json"), std::size_t{1} << 20)) {
      auto parsed = parse_json(*text, DuplicateKeys::LastWins);
      if (parsed && parsed->is_object())
        if (auto uri = json_opt_text(*parsed, "folder")) workspace.folder = file_uri_to_path(*uri);
    }
    out.push_back(std::move(workspace));
  }
  return out;
}

std::vector<CursorComposer> read_cursor_composers(const Json& composer_data) {
  std::vector<CursorComposer> out;
  const Json* all = composer_data.is_object() ? json_array(json_find(composer_data, "allComposers")) : nullptr;
  if (all == nullptr) return out;
  for (const Json& element : *all) {
    if (!element.is_object()) continue;
    auto id = json_opt_text(element, "composerId");
    if (!id) continue;
    CursorComposer composer;
    composer.id = *id;
    composer.name = json_opt_text(element, "name");
    if (const Json* created = json_find(element, "createdAt")) composer.created_at = json_whole_seconds(*created);
    if (const Json* updated = json_find(element, "lastUpdatedAt"))
      composer.last_updated_at = json_whole_seconds(*updated);
    out.push_back(std::move(composer));
  }
  return out;
}

// None means that the data could not be read, which makes the watcher try again. An object without
// a composer list is a valid answer and gives an empty vector.
std::optional<std::vector<CursorComposer>> query_cursor_composers(const std::string& db_path) {
  SqliteGuard guard;
  // Without the create flag a missing file is an error instead of a new empty database. Write
  // access lets SQLite recover the write-ahead log that was copied along. The connection stays
  // within this call, so it needs no mutex.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  // The flag exists from SQLite 3.37.0 on. The library loaded at run time may be older than the
  // header, so its version is asked too, and an older one gets extended codes by a call after
  // opening.
  const bool extended_flag = sqlite3_libversion_number() > 3036999;
#ifdef SQLITE_OPEN_EXRESCODE
  if (extended_flag) flags |= SQLITE_OPEN_EXRESCODE;
#endif
  // SQLite usually hands out a handle even when opening fails; the guard closes that one as well.
  if (sqlite3_open_v2(db_path.c_str(), &guard.db, flags, nullptr) != SQLITE_OK) return std::nullopt;
  if (!extended_flag) sqlite3_extended_result_codes(guard.db, 1);
  sqlite3_busy_timeout(guard.db, 5'000);

  constexpr std::string_view kQuery = "select value from ItemTable where key = ?1";
  if (sqlite3_prepare_v3(guard.db, kQuery.data(), static_cast<int>(kQuery.size()), 0, &guard.statement,
                         nullptr) != SQLITE_OK ||
      guard.statement == nullptr || sqlite3_bind_parameter_count(guard.statement) != 1)
    return std::nullopt;
  if (sqlite3_bind_text64(guard.statement, 1, kComposerKey.data(), kComposerKey.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK)
    return std::nullopt;
  if (sqlite3_step(guard.statement) != SQLITE_ROW) return std::nullopt;

  std::string text;
  // The order matters: the type is only defined before a conversion, and the size belongs to the
  // pointer fetched just before it. The bytes are SQLite's own, so they are copied into `text`
  // while the statement is alive.
  const int type = sqlite3_column_type(guard.statement, 0);
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(guard.statement, 0));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(guard.statement, 0));
  std::string_view raw(bytes ? bytes : "", bytes ? size : 0);
  if (type == SQLITE_TEXT) {
    // Text that is not valid UTF-8 is refused, whereas a blob is repaired below.
    if (!is_valid_utf8(raw)) return std::nullopt;
    text.assign(raw);
  } else if (type == SQLITE_BLOB) {
    text = to_valid_utf8(raw);
  } else {
    return std::nullopt;
  }
  auto parsed = parse_json(text, DuplicateKeys::LastWins);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return read_cursor_composers(*parsed);
}

// ---- private copies ---------------------------------------------------------------------

CursorCopies::CursorCopies(std::string parent) : parent_(std::move(parent)) {}

CursorCopies::~CursorCopies() {
  if (folder_) remove_tree(*folder_);
}

// When the folder has vanished, the entries that pointed into it are forgotten and a new one is
// made.
bool CursorCopies::ensure_folder() {
  if (folder_) {
    if (is_directory(*folder_)) return true;
    folder_.reset();
    entries_.clear();
  }
  if (parent_.empty()) return false;
  std::string pattern = join_path(parent_, "vorlane-cursor-XXXXXX");
  // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  (void)::chmod(pattern.c_str(), 0700);
  folder_ = std::move(pattern);
  return true;
}

// Hands back the earlier copy while the source time is the same and the file exists; otherwise
// that copy is deleted and a new one made. The returned path is good until the source is copied
// anew or discarded, or this object goes away.
std::optional<std::string> CursorCopies::copy_of(const std::string& source_db, std::int64_t time) {
  if (auto it = entries_.find(source_db); it != entries_.end()) {
    std::string copy = join_path(it->second.folder, kDatabaseName);
    if (it->second.source_time == time && path_exists(copy)) return copy;
    remove_tree(it->second.folder);
    entries_.erase(it);
  }
  if (!ensure_folder()) return std::nullopt;
  // Each copy gets a folder of its own. SQLite finds the log and index by the database's name, so
  // a leftover "-wal" of an earlier copy must not lie beside a newer database.
  std::string folder = join_path(*folder_, new_ulid());
  if (!make_private_dir(folder)) return std::nullopt;
  const std::string copy = join_path(folder, kDatabaseName);
  for (std::string_view suffix : kCompanionSuffixes) {
    std::string from = source_db + std::string(suffix);
    // A missing log or index is normal and skipped; a missing main file makes the copy fail.
    if (!suffix.empty() && !path_exists(from)) continue;
    if (!copy_private_file(from, copy + std::string(suffix))) {
      remove_tree(folder);
      return std::nullopt;
    }
  }
  // Recorded only once all parts are there, so a failed copy is not found by a later call.
  entries_[source_db] = Entry{time, folder};
  return copy;
}

// Makes the next copy_of copy again even if the source time has not changed.
void CursorCopies::discard(const std::string& source_db) {
  if (auto it = entries_.find(source_db); it != entries_.end()) {
    remove_tree(it->second.folder);
    entries_.erase(it);
  }
}

// ---- the watcher ------------------------------------------------------------------------

CursorWatcher::CursorWatcher(CursorWatchContext context)
    : context_(std::move(context)), copies_(context_.private_parent) {}

std::int64_t CursorWatcher::wall_now() const {
  return context_.now_ms ? context_.now_ms() : static_cast<std::int64_t>(now_ms());
}

void CursorWatcher::run_cycle() {
  // The scan interval uses the steady clock, which does not jump when the system time is set. Ages
  // need the wall clock, because composer times are compared with it.
  auto mono = context_.mono ? context_.mono() : std::chrono::steady_clock::now();
  if (!last_scan_ || mono - *last_scan_ > context_.rescan_every) {
    last_scan_ = mono;
    scan();
  }
  const std::int64_t now = wall_now();
  for (WatchedWorkspace& w : workspaces_) {
    read(w);
    send(w, now);
  }
}

// Only adds workspaces. One whose project look-up fails or finds nothing is not added, so the next
// scan tries it again.
void CursorWatcher::scan() {
  for (const CursorWorkspace& found : list_cursor_workspaces(context_.user_dir)) {
    if (!found.folder) continue;
    bool known = std::any_of(workspaces_.begin(), workspaces_.end(),
                             [&](const WatchedWorkspace& w) { return same_path(w.storage, found.storage); });
    if (known) continue;
    auto project = resolve_link_project(*found.folder);
    if (!project) {
      if (context_.log) context_.log(fmt::format("Cursor: {} — {}", *found.folder, project.error().message));
      continue;
    }
    if (!*project) continue;
    WatchedWorkspace w;
    w.storage = found.storage;
    w.folder = *found.folder;
    w.project_id = (*project)->project_id;
    if (context_.log) context_.log(fmt::format("Cursor: {} ({})", w.project_id, w.folder));
    workspaces_.push_back(std::move(w));
  }
}

void CursorWatcher::read(WatchedWorkspace& w) {
  // Taken before anything is copied: a change that arrives during the read gives another time and
  // is picked up in the next cycle.
  const std::int64_t t0 = source_time(join_path(w.storage, kDatabaseName)).value_or(0);
  if (t0 == w.database_time) return;

  bool complete = true;
  std::optional<CursorComposer> best;
  // Several storages can name the same folder. All of them are searched, and the composer with the
  // latest time wins, the first one met on a tie.
  for (const CursorWorkspace& other : list_cursor_workspaces(context_.user_dir)) {
    if (!other.folder || !same_path(*other.folder, w.folder)) continue;
    const std::string db = join_path(other.storage, kDatabaseName);
    auto time = source_time(db);
    if (!time) continue;
    auto copy = copies_.copy_of(db, *time);
    auto composers = copy ? query_cursor_composers(*copy) : std::nullopt;
    if (!composers) {
      // The copy may have been taken in the middle of a write. Without the discard an unchanged
      // source time would bring the same unreadable copy back.
      if (copy) copies_.discard(db);
      complete = false;  // tried again next cycle
      continue;
    }
    for (CursorComposer& composer : *composers)
      if (!best || composer.time() > best->time()) best = std::move(composer);
  }
  // When no composer is found, the one known from an earlier read stays.
  if (best) {
    w.composer_id = best->id;
    w.composer_name = best->name;
    w.composer_time = best->time();
  }
  // Remembered only if every database could be read; otherwise the early return above would
  // suppress the retry.
  if (complete) w.database_time = t0;
}

// True only when the server call succeeded; callers rely on this to decide whether to send again.
bool CursorWatcher::post(const WatchedWorkspace& w, std::string_view state, const std::string& id,
                         const std::optional<std::string>& name) {
  if (!context_.open_record_api) return false;
  Json payload = Json::object();
  payload["session_id"] = id;
  payload["project_id"] = w.project_id;
  payload["tool"] = agent_row(Agent::Cursor).tool;
  payload["origin"] = "cursor";
  payload["status"] = std::string(state);
  payload["machine"] = context_.host_name;
  payload["current_task"] = name ? Json(*name) : Json(nullptr);
  payload["current_tool"] = nullptr;
  payload["current_task_id"] = nullptr;
  payload["transcript_ref"] = nullptr;
  payload["parent_session_id"] = nullptr;
  auto api = context_.open_record_api();
  if (!api || !(*api)->post_live(payload, state == "ended")) return false;
  if (context_.log) context_.log(fmt::format("Cursor {} · {}", state, name.value_or(id)));
  return true;
}

void CursorWatcher::send(WatchedWorkspace& w, std::int64_t now) {
  // An end not delivered yet is sent again, unless its composer has come back meanwhile.
  std::erase_if(w.pending_ends, [&](const WatchedWorkspace::PendingEnd& end) {
    // True drops the entry. The id is compared first, so a composer that is current again is not
    // posted as ended.
    return w.composer_id == end.id || post(w, "ended", end.id, end.name);
  });

  if (!w.composer_id || w.composer_time == 0) return;
  const std::int64_t age = now - w.composer_time;
  // A copy, because the ended branch clears the workspace's id before it posts.
  const std::string id = *w.composer_id;

  if (age >= kEndedMs) {
    w.composer_id.reset();
    // An end is posted only for a composer whose state was sent before, which the last key shows
    // by containing its id. If the post fails, the end is queued for the next cycles.
    if (w.last_sent_key && w.last_sent_key->find(id) != std::string::npos &&
        !post(w, "ended", id, w.composer_name))
      w.pending_ends.push_back({id, w.composer_name});
    return;
  }

  const bool running = age < kRunningMs;
  const std::string_view state = running ? "running" : "waiting";
  // A change of state, composer or name alters the key, for example from "running|c1|Login" to
  // "waiting|c1|Login", and is sent at once. An equal key waits for the resend interval.
  std::string key = fmt::format("{}|{}|{}", state, id, w.composer_name.value_or(""));
  if (w.last_sent_key == key && now - w.last_sent_time <= (running ? kRunningResendMs : kWaitingResendMs))
    return;
  w.last_sent_key = key;
  w.last_sent_time = now;
  // Forgetting the key after a failure makes the next cycle send again without waiting for the
  // interval.
  if (!post(w, state, id, w.composer_name)) w.last_sent_key.reset();
}

void watch_cursor_history(CursorWatchContext context, std::stop_token stop) {
  // Read before the context is moved into the watcher.
  const auto every = context.every;
  CursorWatcher watcher(std::move(context));
  while (!stop.stop_requested()) {
    watcher.run_cycle();
    sleep_or_stop(stop, every);
  }
}

}  // namespace vl
