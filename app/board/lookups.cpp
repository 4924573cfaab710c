#include "app/board/lookups.h"

#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/base/flags.h"
#include "app/base/jobs.h"
#include "app/board/links.h"
#include "core/agent/platform.h"
#include "core/shared/fs.h"

namespace vl::app {

struct BoardLookups::State {
  LookupFetchers fetchers;
  LookupRunner runner;
  std::function<void()> on_updated;

  std::atomic<std::size_t> status_calls = 0;  // not guarded: counted by the job

  // What the last existence check learnt of each parent folder. Only the running job touches
  // it (one runs at a time, handed over under the mutex).
  struct ParentFacts {
    FileStamp stamp;
    std::unordered_map<std::string, bool> exists;  // by entry path; symbolic links left out
    // When every entry of the parent in grouping `grouping` was looked at under `stamp`:
    // those found missing, and the symbolic links, which are looked at every time.
    std::uint64_t grouping = 0;
    std::vector<std::string> missing;
    std::vector<std::string> links;
  };
  std::unordered_map<std::string, ParentFacts> parents;
  // The roots of the last list read; the job's alone, like `parents`.
  std::vector<std::string> roots;
  // `roots` and the cards of the last check by parent folder (pointing into both), made
  // again when either changes, numbered by `grouping`; the job's alone.
  std::vector<std::string> grouped_cards;
  std::unordered_map<std::string_view, std::vector<const std::string*>> by_parent;
  std::uint64_t grouping = 0;
  bool roots_changed = true;  // since `by_parent` was made

  mutable std::mutex mutex;
  // Everything below is guarded by mutex.
  std::unordered_map<std::string, ProjectRemote> remotes;
  std::optional<Instant> windows_at;
  std::vector<OpenFolder> windows;
  std::vector<std::pair<std::string, Instant>> pending;  // folder, when it was asked for
  std::unordered_set<std::string> pending_set;
  std::optional<Instant> windows_pending;
  bool windows_watched = false;
  bool windows_stale = false;  // the watcher saw the state files change since the last look
  // The existence check asked for; not held, so that the scan cache may reuse the list's
  // scan (a list gone before its turn is skipped: a newer one follows with the next rebuild).
  std::optional<std::weak_ptr<const std::vector<LocalRepo>>> folders_pending;
  FolderListId pending_list;
  bool pending_has_roots = false;  // the queued list holds `roots`: it need not be read
  std::uint64_t roots_id = 0;      // the id of the lists that hold `roots` (0: none known)
  std::vector<std::string> cards_pending;  // the cards' folders, checked with that list
  std::shared_ptr<const std::unordered_set<std::string>> missing =  // folders found missing
      std::make_shared<const std::unordered_set<std::string>>();
  struct Adds {
    std::vector<std::string> folders;
    std::function<void(const std::string&)> add;
  };
  std::optional<Adds> adds_pending;
  bool running = false;
  std::size_t made = 0;
};

namespace {

bool same_facts(const ProjectRemote& a, const ProjectRemote& b) {
  return a.kind == b.kind && a.repo_url == b.repo_url && a.homepage == b.homepage;
}

std::int64_t ns_of(const struct timespec& ts) {
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::string_view parent_of(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

// The folders of `state.roots` and `cards` that do not exist, from the file system. Adding,
// removing or renaming an entry sets its folder's change time, so a parent whose status is
// as it was at the last check holds the same entries: a still board with thousands of
// discovered folders looks at their few parents, and at what they held missing or as links,
// instead of each of them. The folders are grouped by parent only when the roots or the
// cards changed. The parent is looked at before its entries, so a change made meanwhile
// shows at the next check.
std::unordered_set<std::string> missing_on_disk(BoardLookups::State& state, std::vector<std::string> cards,
                                                std::stop_token stop) {
  using ParentFacts = BoardLookups::State::ParentFacts;
  if (state.roots_changed || cards != state.grouped_cards) {
    state.grouped_cards = std::move(cards);
    state.by_parent.clear();
    for (const auto* folders : {&state.roots, &state.grouped_cards})
      for (const std::string& folder : *folders) state.by_parent[parent_of(folder)].push_back(&folder);
    ++state.grouping;
    state.roots_changed = false;
  }
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t settled_before = ns_of(now) - state.fetchers.folder_settle.count();
  std::unordered_map<std::string, ParentFacts> parents;
  std::unordered_set<std::string> missing;
  // The folder is there, following a symbolic link.
  const auto there = [&state](const std::string& folder, struct stat& entry) {
    ++state.status_calls;
    return ::stat(folder.c_str(), &entry) == 0;
  };
  for (const auto& [parent_view, entries] : state.by_parent) {
    if (stop.stop_requested()) break;
    const std::string parent(parent_view);
    struct stat st {};
    ++state.status_calls;
    const bool parent_there = ::stat(parent.c_str(), &st) == 0;
    const FileStamp stamp = file_stamp_of(st);
    const auto before = state.parents.find(parent);
    const bool same = parent_there && before != state.parents.end() && before->second.stamp == stamp;
    // What an unchanged parent's entries were is taken over whole, not copied entry by entry.
    ParentFacts facts = same ? std::move(before->second) : ParentFacts{};
    facts.stamp = stamp;
    if (same && facts.grouping == state.grouping) {
      missing.insert(facts.missing.begin(), facts.missing.end());
      for (const std::string& link : facts.links) {
        struct stat entry {};
        if (!there(link, entry)) missing.insert(link);
      }
    } else {
      facts.missing.clear();
      facts.links.clear();
      for (const std::string* folder : entries) {
        if (same) {
          if (auto known = facts.exists.find(*folder); known != facts.exists.end()) {
            if (!known->second) {
              missing.insert(*folder);
              facts.missing.push_back(*folder);
            }
            continue;
          }
        }
        struct stat entry {};
        ++state.status_calls;
        bool exists = ::lstat(folder->c_str(), &entry) == 0;
        // A link's target may go without its folder changing: looked at every time.
        if (exists && S_ISLNK(entry.st_mode)) {
          exists = there(*folder, entry);
          facts.links.push_back(*folder);
        } else {
          facts.exists.emplace(*folder, exists);
          if (!exists) facts.missing.push_back(*folder);
        }
        if (!exists) missing.insert(*folder);
      }
      // Entries no list names any more are forgotten.
      if (facts.exists.size() > entries.size()) {
        std::unordered_set<std::string_view> named;
        for (const std::string* folder : entries) named.insert(*folder);
        std::erase_if(facts.exists, [&named](const auto& entry) { return !named.contains(entry.first); });
      }
      facts.grouping = state.grouping;
    }
    // A parent changed within the last clock steps may change again under the same stamp.
    if (parent_there && facts.stamp.ctime_ns < settled_before && facts.stamp.mtime_ns < settled_before)
      parents.emplace(parent, std::move(facts));
  }
  state.parents = std::move(parents);
  return missing;
}

// Works the queue until it is empty (or a stop is asked for).
void run_lookups(const std::shared_ptr<BoardLookups::State>& state, std::stop_token stop) {
  while (true) {
    std::vector<std::pair<std::string, Instant>> folders;
    std::optional<Instant> windows_asked;
    std::shared_ptr<const std::vector<LocalRepo>> to_check;
    bool check = false;  // an existence check was asked for, of `state->roots` and the cards
    std::optional<BoardLookups::State::Adds> adds;
    std::vector<std::string> cards;
    {
      std::lock_guard lock(state->mutex);
      if (stop.stop_requested() || (state->pending.empty() && !state->windows_pending && !state->folders_pending &&
                                    !state->adds_pending)) {
        state->running = false;
        return;
      }
      folders.swap(state->pending);
      state->pending_set.clear();
      windows_asked = std::exchange(state->windows_pending, std::nullopt);
      if (state->folders_pending) {
        // A list that holds the roots read last is not locked at all; another is read
        // below, and its id names the roots from then on.
        if (!state->pending_has_roots) to_check = state->folders_pending->lock();
        check = state->pending_has_roots || to_check;
        if (to_check) state->roots_id = state->pending_list.id;
      }
      state->folders_pending.reset();
      state->pending_has_roots = false;
      if (check) cards = std::exchange(state->cards_pending, {});
      adds = std::exchange(state->adds_pending, std::nullopt);
    }
    auto exists = [&](const std::string& folder) {
      return state->fetchers.exists ? state->fetchers.exists(folder) : path_exists(folder);
    };
    std::vector<std::pair<std::string, ProjectRemote>> found;
    for (auto& [folder, asked] : folders) {
      if (stop.stop_requested()) break;
      ProjectRemote remote = state->fetchers.remote ? state->fetchers.remote(folder, stop) : ProjectRemote{};
      remote.found_at = asked;
      found.emplace_back(folder, std::move(remote));
    }
    std::optional<std::vector<OpenFolder>> windows;
    if (windows_asked && !stop.stop_requested() && state->fetchers.editor_windows) {
      windows = state->fetchers.editor_windows();
    }
    // The roots are copied out at once, and the list let go.
    if (to_check) {
      state->roots.clear();
      state->roots.reserve(to_check->size());
      for (const LocalRepo& repo : *to_check) state->roots.push_back(repo.root);
      state->roots_changed = true;
      to_check.reset();
    }
    std::unordered_set<std::string> missing;
    if (check && !state->fetchers.exists) {
      missing = missing_on_disk(*state, std::move(cards), stop);
    } else if (check) {
      for (const auto* list : {&state->roots, &cards}) {
        for (const std::string& folder : *list) {
          if (stop.stop_requested()) break;
          if (!exists(folder)) missing.insert(folder);
        }
      }
    }
    bool changed = false;
    if (adds) {
      for (const std::string& folder : adds->folders) {
        if (stop.stop_requested()) break;
        if (!exists(folder)) continue;
        adds->add(folder);
        changed = true;
      }
    }
    {
      std::lock_guard lock(state->mutex);
      if (check && !stop.stop_requested()) {
        ++state->made;
        if (missing != *state->missing) {
          changed = true;
          state->missing = std::make_shared<const std::unordered_set<std::string>>(std::move(missing));
        }
      }
      for (auto& [folder, remote] : found) {
        ++state->made;
        auto it = state->remotes.find(folder);
        if (it == state->remotes.end() || !same_facts(it->second, remote)) changed = true;
        state->remotes[folder] = std::move(remote);
      }
      if (windows) {
        ++state->made;
        if (*windows != state->windows) changed = true;
        state->windows = std::move(*windows);
        state->windows_at = windows_asked;
      }
    }
    if (changed && state->on_updated) state->on_updated();
  }
}

// Hands the queue to a job (the caller has marked it running).
void hand_over(const std::shared_ptr<BoardLookups::State>& state) {
  if (state->runner) {
    state->runner([state](std::stop_token stop) { run_lookups(state, stop); });
  } else {
    run_lookups(state, {});
  }
}

// Marks the job running; true when the caller must start it.
bool claim_job(BoardLookups::State& state) {
  if (state.running) return false;
  state.running = true;
  return true;
}

}  // namespace

BoardLookups::BoardLookups(LookupFetchers fetchers, LookupRunner runner, std::function<void()> on_updated)
    : state_(std::make_shared<State>()) {
  state_->fetchers = std::move(fetchers);
  state_->runner = std::move(runner);
  state_->on_updated = std::move(on_updated);
}

BoardLookups::~BoardLookups() = default;

std::optional<ProjectRemote> BoardLookups::remote(const std::string& folder) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->remotes.find(folder);
  if (it == state_->remotes.end()) return std::nullopt;
  return it->second;
}

std::size_t BoardLookups::folder_status_calls() const { return state_->status_calls.load(); }

std::vector<OpenFolder> BoardLookups::editor_windows() const {
  std::lock_guard lock(state_->mutex);
  return state_->windows;
}

std::size_t BoardLookups::lookups_made() const {
  std::lock_guard lock(state_->mutex);
  return state_->made;
}

void BoardLookups::check_folders(std::shared_ptr<const std::vector<LocalRepo>> folders,
                                 std::vector<std::string> cards, FolderListId list) {
  bool start = false;
  {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    // Whether `list` holds the roots the job read last: named so itself, or through the list
    // it replaces in the queue (a scan patched from one patched from the one read).
    const auto names = [&list](std::uint64_t id) { return id != 0 && (list.id == id || list.same_roots_as == id); };
    s.pending_has_roots = names(s.roots_id) || (s.folders_pending && s.pending_has_roots && names(s.pending_list.id));
    s.pending_list = list;
    s.folders_pending = std::move(folders);
    state_->cards_pending = std::move(cards);
    start = claim_job(*state_);
  }
  if (start) hand_over(state_);
}

std::shared_ptr<const std::unordered_set<std::string>> BoardLookups::missing_folders() const {
  std::lock_guard lock(state_->mutex);
  return state_->missing;
}

void BoardLookups::add_existing_folders(std::vector<std::string> folders,
                                        std::function<void(const std::string&)> add) {
  bool start = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->adds_pending = State::Adds{std::move(folders), std::move(add)};
    start = claim_job(*state_);
  }
  if (start) hand_over(state_);
}

void BoardLookups::refresh(const std::vector<std::string>& folders, Instant now) {
  bool start = false;
  {
    std::lock_guard lock(state_->mutex);
    for (const std::string& folder : folders) {
      if (state_->pending_set.contains(folder)) continue;
      auto it = state_->remotes.find(folder);
      // An entry whose age cannot be measured (found "after" now) is reused as well.
      if (it != state_->remotes.end() && (now < it->second.found_at || now - it->second.found_at < kRemoteCacheAge)) {
        continue;
      }
      state_->pending_set.insert(folder);
      state_->pending.emplace_back(folder, now);
    }
    const bool windows_old = state_->windows_at && !state_->windows_watched &&
                             (now < *state_->windows_at || now - *state_->windows_at >= kEditorWindowsAge);
    if (!state_->windows_pending && (!state_->windows_at || state_->windows_stale || windows_old)) {
      state_->windows_pending = now;
      state_->windows_stale = false;
    }
    if (!state_->running && (!state_->pending.empty() || state_->windows_pending)) {
      state_->running = true;
      start = true;
    }
  }
  if (start) hand_over(state_);
}

void BoardLookups::set_windows_watched(bool watched) {
  std::lock_guard lock(state_->mutex);
  state_->windows_watched = watched;
  // Changes may have gone unseen before the watch was in place.
  state_->windows_stale = true;
}

void BoardLookups::windows_changed() {
  {
    std::lock_guard lock(state_->mutex);
    state_->windows_stale = true;
  }
  if (state_->on_updated) state_->on_updated();
}

std::optional<Instant> BoardLookups::next_due() const {
  std::lock_guard lock(state_->mutex);
  if (state_->windows_watched) return std::nullopt;
  // A look-up on its way is as good as one made when it was asked for.
  const std::optional<Instant> made = state_->windows_pending ? state_->windows_pending : state_->windows_at;
  if (!made) return std::nullopt;
  return *made + kEditorWindowsAge;
}

namespace {

// The process-wide remote look-up: a folder whose files are as they were when git last ran
// there gets the same answer without starting git again. A still board asks for every card's
// remote every 15 s, and each git run costs more than all the rest of a quiet minute.
ProjectRemote read_project_remote_unless_unchanged(const std::string& folder, std::stop_token stop) {
  struct Known {
    std::string fingerprint;
    ProjectRemote remote;
  };
  static std::mutex mutex;
  static std::unordered_map<std::string, Known> known;
  std::optional<std::string> fingerprint = project_remote_fingerprint(folder);
  if (fingerprint) {
    std::lock_guard lock(mutex);
    auto it = known.find(folder);
    if (it != known.end() && it->second.fingerprint == *fingerprint) return it->second.remote;
  }
  ProjectRemote remote = read_project_remote(folder, stop);
  // Checked again after the run, so that a change while git ran is not taken as the state
  // the answer belongs to.
  if (fingerprint && !stop.stop_requested() && project_remote_fingerprint(folder) == fingerprint) {
    std::lock_guard lock(mutex);
    known[folder] = Known{*fingerprint, remote};
  }
  return remote;
}

}  // namespace

BoardLookups& board_lookups() {
  static BoardLookups lookups(
      LookupFetchers{[](const std::string& folder, std::stop_token stop) {
                       return read_project_remote_unless_unchanged(folder, stop);
                     },
                     [] { return list_open_folders(); }},
      [](std::function<void(std::stop_token)> job) { start_job(std::move(job)); },
      [] { raise_board_flag(LOOKUPS_UPDATED); });
  return lookups;
}

}  // namespace vl::app
