/*
 * Edits the files of the local store that describe projects: their records, timelines, sessions,
 * ignore markers and the order of the board. An edit of one project record funnels through
 * upsert_repo_if, which loads, completes, changes and saves it under one lock. forget_repo and
 * unignore_folder are longer sequences built on list_nested_repos and the removal helpers. Their
 * steps report to a FirstError and the sequence goes on, so the caller gets the earliest failure
 * after the rest was tried. Locks are taken one at a time, and the inner scopes and loop bodies
 * release each before the next is needed.
 */
#include "core/local/registry.h"

#include <algorithm>
#include <cerrno>
#include <signal.h>
#include <sys/types.h>
#include <functional>

#include "core/local/record_lock.h"
#include "core/local/board_order.h"
#include "core/local/scan.h"
#include "core/local/session.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/text.h"

namespace vl {
namespace {

// Display names are kept short enough for a card's title.
constexpr std::size_t kMaxNameUnits = 60;

// Keeps the first error of a sequence of file steps that goes on after a failure.
class FirstError {
 public:
  // A success leaves the stored error alone, so a step can be passed in without being tested
  // first.
  void note(const Status& status) {
    if (!status) note(status.error());
  }
  void note(const Error& error) {
    if (!error_) error_ = error;
  }
  void note(const std::optional<Error>& error) {
    if (error) note(*error);
  }
  const std::optional<Error>& error() const { return error_; }
  Status status() const {
    if (error_) return std::unexpected(*error_);
    return {};
  }

 private:
  std::optional<Error> error_;
};

// Deletes a file that may already be gone; only a failure to delete an existing one counts.
Status remove_if_present(const std::string& path) {
  Status removed = remove_file(path);
  // Treating ENOENT as success lets a removal be repeated over a half-removed project without
  // reporting what is already gone.
  if (!removed && removed.error().code == ENOENT) return {};
  return removed;
}

// The words of `text` (split at Unicode white space) joined by single spaces.
std::string collapse_spaces(std::string_view text) {
  std::string out;
  bool pending_space = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Utf8Char c = decode_utf8(text, pos);
    if (c.valid && is_unicode_space(c.cp)) {
      // A space is only remembered here and written before the next word, which drops leading and
      // trailing space. For "  a \t b " the first two spaces set nothing because out is empty, the
      // run after "a" becomes one space, and the last one is never written: "a b".
      pending_space = !out.empty();
    } else {
      if (pending_space) out.push_back(' ');
      pending_space = false;
      out.append(text.substr(pos, c.length));
    }
    pos += c.length;
  }
  return out;
}

// A display name made of `text`: see rename_repo.
std::string display_name(std::string_view root, std::string_view text) {
  const std::string words = collapse_spaces(text);
  const std::string_view cut = truncate_utf16(words, kMaxNameUnits);
  // The cut is a view into words, so it is copied into a string before words goes out of scope.
  return std::string(cut.empty() ? base_name(root) : cut);
}

// The flags change together so that a project coming off the ignore list cannot end up both
// registered and ignored.
void register_on_board(LocalRepo& r, std::string_view via) {
  r.registered = true;
  r.ignored = false;
  r.via = std::string(via);
}

// Deletes the project record at `path`, held with lock_repo_file, and then its lock file.
Status remove_repo_file(const std::string& path, RecordLock& held) {
  Status removed = remove_if_present(path);
  // Taking the lock creates the lock file even when there is no record, and a record already gone
  // counts as removed, so the lock file goes in that case too. After a failed removal the record
  // is still there and keeps its lock file.
  if (removed) held.remove_lock_file();
  return removed;
}

// Strictly inside: the root's own record does not match, so forget_repo and unignore_folder handle
// that one themselves.
bool is_nested_unclaimed(const LocalRepo& record, std::string_view root) {
  return record.root != root && is_same_or_inside(record.root, root) && !record.is_registered() &&
         !record.is_ignored();
}

// The lock a session's markers are changed under: the session record's own, as the
// session events take it. None for a marker name that no session file can have.
RecordLock session_marker_lock(std::string_view data_home, std::string_view marker_name) {
  if (auto session_path = session_file_path(data_home, marker_name)) return RecordLock(*session_path);
  return RecordLock();
}

// The caller must hold the RecordLock on the board order path. It is not taken here because locks
// are not re-entrant and the callers need it for their own steps before the write.
Status write_board_order_unlocked(std::span<const std::string> roots, std::string_view data_home) {
  FirstError first;
  first.note(ensure_dir(local_store_dir(data_home)));
  first.note(write_store_file(board_order_path(data_home), board_order_file_text(roots)));
  return first.status();
}

}  // namespace

std::optional<RepoUpdate> upsert_repo_if(std::string_view data_home, std::string_view root,
                                         const std::function<bool(LocalRepo&)>& change) {
  FirstError first;
  // The folder must exist before the lock is taken: the lock file sits beside the record, and if
  // it cannot be opened other processes are not kept out.
  first.note(ensure_dir(local_repos_dir(data_home)));
  const std::string path = repo_file_path(data_home, root);
  const std::string now = now_iso();

  RecordLock lock = lock_repo_file(path);
  LocalRepo record = load_repo(path).value_or(empty_local_repo());
  // The gaps are filled before change runs, so the callback sees a complete identity and its own
  // values win over these defaults.
  if (record.root.empty()) record.root = std::string(root);
  if (record.name.empty()) record.name = base_name(root);
  if (record.first_seen_at.empty()) record.first_seen_at = now;
  if (record.last_seen_at.empty()) record.last_seen_at = now;
  if (!change(record)) return std::nullopt;
  first.note(save_repo(path, record));
  return RepoUpdate{std::move(record), first.error()};
}

RepoUpdate upsert_repo(std::string_view data_home, std::string_view root,
                       const std::function<void(LocalRepo&)>& change) {
  // The dereference is sound because the wrapped callback returns true in every case, and
  // upsert_repo_if gives none only after a false.
  return *upsert_repo_if(data_home, root, [&change](LocalRepo& r) {
    change(r);
    return true;
  });
}

RepoUpdate register_repo(std::string_view root, std::string_view data_home, std::string_view via) {
  return upsert_repo(data_home, root, [via](LocalRepo& r) { register_on_board(r, via); });
}

std::optional<RepoUpdate> register_server_repo(std::string_view root, std::string_view name,
                                               std::string_view data_home) {
  const std::string shown = display_name(root, name);
  return upsert_repo_if(data_home, root, [&shown](LocalRepo& r) {
    // The test runs inside the callback, under the same lock as the save, so a user who ignores
    // the project at that moment is not overruled by the server's list.
    if (r.is_registered() || r.is_ignored()) return false;
    register_on_board(r, "server");
    r.name = shown;
    return true;
  });
}

RepoUpdate rename_repo(std::string_view root, std::string_view text, std::string_view data_home) {
  std::string name = display_name(root, text);
  return upsert_repo(data_home, root, [&name](LocalRepo& r) { r.name = name; });
}

Status set_repo_off_board(std::string_view root, bool off, std::string_view data_home) {
  RepoUpdate update = upsert_repo(data_home, root, [off](LocalRepo& r) {
    if (off)
      r.off_board = true;
    else
      r.off_board.reset();
  });
  if (update.error) return std::unexpected(std::move(*update.error));
  return {};
}

NestedRepos list_nested_repos(std::string_view root, std::string_view data_home) {
  NestedRepos out;
  FirstError first;
  // The listing is read without locks and serves only to find candidates; the decision to delete
  // is made on the second read below.
  for (const RepoFile& file : list_repos(data_home)) {
    if (!is_nested_unclaimed(file.record, root)) continue;
    RecordLock lock = lock_repo_file(file.path);
    // Registered or ignored since the listing: no longer ours to delete.
    const std::optional<LocalRepo> current = load_repo(file.path);
    if (!current || current->root != file.record.root || !is_nested_unclaimed(*current, root)) continue;
    first.note(remove_if_present(timeline_file_path(data_home, current->root)));
    first.note(remove_repo_file(file.path, lock));
    out.roots.push_back(current->root);
  }
  out.error = first.error();
  return out;
}

Status forget_repo(std::string_view root, bool keep_ignored, std::string_view data_home) {
  FirstError first;
  // This runs first because the session loop below needs the nested roots to recognise their
  // sessions once the nested records are gone.
  NestedRepos nested = list_nested_repos(root, data_home);
  first.note(nested.error);
  first.note(remove_if_present(timeline_file_path(data_home, root)));

  const std::string sessions_dir = local_sessions_dir(data_home);
  for (const std::string& name : list_file_names(sessions_dir)) {
    if (!is_record_file_name(name)) continue;
    const std::string path = join_path(sessions_dir, name);
    RecordLock lock(path);
    // Read under the session's lock, so the root compared below is the one in the file that is
    // then deleted.
    const std::optional<LocalSession> session = read_session_file(path);
    if (!session) continue;
    const bool belongs = session->root == root ||
                         std::find(nested.roots.begin(), nested.roots.end(), session->root) != nested.roots.end();
    if (!belongs) continue;
    // The marker is written before the session record is deleted and under the same lock, so a
    // session event waiting for that lock finds the marker once it gets its turn.
    if (keep_ignored) {
      mark_folder_ignored(session->id, root, data_home);
      // The marker writer stays silent; a missing marker would let the agent's next event
      // record the session again, so say so.
      const std::string marker = ignored_marker_path(session->id, data_home);
      if (read_store_text(marker) != std::optional<std::string>(std::string(root)))
        first.note(Error{ErrorKind::Io, "write " + marker + ": the ignore marker was not written", marker, 0});
    }
    first.note(remove_if_present(path));
  }

  {
    // The scope ends this lock before the project record is locked below. The board order is of a
    // later kind than project records, so holding it across that step would break the lock order.
    RecordLock lock(board_order_path(data_home));
    std::vector<std::string> order = read_board_order(data_home);
    std::erase(order, std::string(root));
    first.note(write_board_order_unlocked(order, data_home));
  }

  if (keep_ignored) {
    // Going through upsert_repo keeps the name, links and unknown keys, and starts a record when
    // there was none, so the ignored state has a place to live.
    first.note(upsert_repo(data_home, root, [](LocalRepo& r) {
                 r.registered = false;
                 r.ignored = true;
               }).error);
  } else {
    const std::string path = repo_file_path(data_home, root);
    RecordLock lock = lock_repo_file(path);
    first.note(remove_repo_file(path, lock));
  }
  return first.status();
}

Status unignore_folder(std::string_view root, std::string_view data_home) {
  FirstError first;
  first.note(list_nested_repos(root, data_home).error);
  {
    const std::string path = repo_file_path(data_home, root);
    // Released at the end of this block, because the loop below takes session locks, which come
    // before project records in the lock order.
    RecordLock lock = lock_repo_file(path);
    first.note(remove_repo_file(path, lock));
  }

  const std::string ignored_dir = local_ignored_dir(data_home);
  const std::string rehome_dir = local_rehome_dir(data_home);
  for (const std::string& name : list_file_names(ignored_dir)) {
    const std::string marker = join_path(ignored_dir, name);
    // Taken before the marker is read and held until the end of this pass, so both markers change
    // as one step for the session events.
    RecordLock lock = session_marker_lock(data_home, name);
    const std::optional<std::string> text = read_store_text(marker);
    if (!text || text->empty() || !is_same_or_inside(*text, root)) continue;
    first.note(ensure_dir(rehome_dir));
    if (Status moved = write_file_atomic(join_path(rehome_dir, name), *text); !moved) {
      // The session stays ignored rather than losing both markers.
      first.note(moved);
      continue;
    }
    first.note(remove_if_present(marker));
  }
  return first.status();
}

std::vector<RepoFile> list_repos(std::string_view data_home) {
  std::vector<RepoFile> out;
  const std::string dir = local_repos_dir(data_home);
  for (const std::string& name : list_file_names(dir)) {
    if (!is_record_file_name(name)) continue;
    std::string path = join_path(dir, name);
    std::optional<LocalRepo> record = load_repo(path);
    if (!record || record->root.empty()) continue;
    out.push_back(RepoFile{std::move(path), std::move(*record)});
  }
  return out;
}

void set_auto_link_hidden(std::string_view kind, bool hide, LocalRepo& repo) {
  // Erasing first means the kind appears at most once afterwards: ["home", "repo", "home"] with
  // "home" hidden becomes ["repo", "home"].
  std::erase(repo.hide_auto, kind);
  if (hide) repo.hide_auto.emplace_back(kind);
}

bool add_project_link(const ProjectLink& link, LocalRepo& repo) {
  // The url alone decides: a link with a new name but a known url is refused and the stored name
  // stays.
  const bool known = std::any_of(repo.links.begin(), repo.links.end(),
                                 [&link](const ProjectLink& l) { return l.url == link.url; });
  if (known) return false;
  repo.links.push_back(link);
  return true;
}

Status write_board_order(std::span<const std::string> roots, std::string_view data_home) {
  RecordLock lock(board_order_path(data_home));
  // This order is the newest: a pending one still to be written must not replace it.
  drop_pending_board_order(data_home);
  return write_board_order_unlocked(roots, data_home);
}

Status write_pending_board_order(std::string_view data_home, std::uint64_t ticket) {
  RecordLock lock(board_order_path(data_home));
  auto pending = pending_board_order(data_home);
  // Checked after the lock is held, since write_board_order may have dropped the pending order
  // while this thread waited. Finding none, or another ticket, is a success and leaves the file
  // alone.
  if (!pending || pending->first != ticket) return {};  // a newer order is written by its own job
  Status written = write_board_order_unlocked(pending->second, data_home);
  drop_pending_board_order(data_home, ticket);
  return written;
}

std::optional<Json> read_json_map_file(const std::string& path) { return read_json_object_file(path); }

Status write_serverless_flag(bool on, std::string_view data_home) {
  FirstError first;
  first.note(ensure_dir(local_store_dir(data_home)));
  const std::string flag = enabled_flag_path(data_home);
  first.note(on ? write_time_stamp(flag) : remove_if_present(flag));
  return first.status();
}

Status write_time_stamp(const std::string& path) { return write_file_atomic(path, now_iso() + "\n"); }

bool is_pid_alive(std::int32_t pid) {
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and only checks that the process can be addressed. EPERM means it
  // exists but belongs to someone else.
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  // "pid (name) state ...": the name may hold ")" itself. Without /proc the probe decides.
  const auto stat = try_read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  const auto close = stat->rfind(')');
  // The last ")" ends the name, and the state letter stands two bytes after it. In "42 (a) b) Z 1"
  // that ")" is at index 8 and index 10 holds "Z", so the result is false. Text too short to hold
  // a state counts as alive.
  return close == std::string::npos || close + 2 >= stat->size() || (*stat)[close + 2] != 'Z';
}

}  // namespace vl
