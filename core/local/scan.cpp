#include "core/local/scan.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/json.h"
#include "core/shared/text.h"

namespace vl {
namespace {

// Folder names that mark a dependency, vendor or similar folder of a project (compared
// with the lower-cased name).
constexpr std::string_view kDependencyFolders[] = {
    "deps",     "libs",     "venv",       ".venv",      "extern",      "vendor",
    "vendors",  "contrib",  "external",   "3rdparty",   "packages",    "upstream",
    "externals", "thirdparty", "submodules", "third_party", "third-party", "dependencies",
    "node_modules"};

bool is_record_file_name(std::string_view name) {
  return name.size() >= 5 && name.ends_with(".json");
}

// ---- roots that contain a path ----------------------------------------------------------
//
// A root contains `path` (is_same_or_inside) exactly when it is `path` itself, a prefix of
// `path` that ends with "/", or a prefix that `path` continues with "/" (the empty text
// counts for a path that starts with "/"). So the roots containing a path can be found by
// looking up these prefixes, and of two such roots the longer one in bytes is also the
// longer one in UTF-16 code units.

// Calls `visit(prefix)` for every such prefix other than `path` itself, shortest first,
// until it returns true; returns whether it did.
template <typename Visit>
bool visit_outer_prefixes(std::string_view path, Visit&& visit) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    if (visit(path.substr(0, i))) return true;
    if (i + 1 < path.size() && visit(path.substr(0, i + 1))) return true;
  }
  return false;
}

// Roots looked up by their exact text, each with whether some entry of that root is
// ignored. The lengths present let a lookup skip every prefix that no root is as long as.
class RootIndex {
 public:
  void add(std::string_view root, bool ignored = false) {
    auto [it, added] = roots_.try_emplace(root, ignored);
    if (!added) it->second = it->second || ignored;
    if (root.size() >= lengths_.size()) lengths_.resize(root.size() + 1);
    lengths_[root.size()] = true;
  }
  // The entry of `root`: whether it is ignored; null when there is none.
  const bool* find(std::string_view root) const {
    if (root.size() >= lengths_.size() || !lengths_[root.size()]) return nullptr;
    const auto it = roots_.find(root);
    return it == roots_.end() ? nullptr : &it->second;
  }
  bool contains(std::string_view root) const { return find(root) != nullptr; }
  bool empty() const { return roots_.empty(); }

 private:
  std::unordered_map<std::string_view, bool> roots_;
  std::vector<bool> lengths_;
};

// The longest root of `roots` that contains `path`.
std::optional<std::string_view> longest_enclosing(const RootIndex& roots, std::string_view path) {
  if (roots.empty()) return std::nullopt;
  if (roots.contains(path)) return path;
  for (std::size_t i = path.size(); i-- > 0;) {
    if (path[i] != '/') continue;
    if (i + 1 < path.size() && roots.contains(path.substr(0, i + 1))) return path.substr(0, i + 1);
    if (roots.contains(path.substr(0, i))) return path.substr(0, i);
  }
  return std::nullopt;
}

bool lies_in_dependency_folder(std::string_view rest) {
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    if (!piece.empty()) {
      const std::string lower = to_lower_unicode(piece);
      for (std::string_view dep : kDependencyFolders)
        if (lower == dep) return true;
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return false;
}

// Whether the candidate `root` (which contains `folder` and differs from it) takes the
// folder in.
bool takes_in(std::string_view root, bool ignored, std::string_view home, std::string_view folder) {
  if (ignored) return true;
  if (!home.empty() && is_same_or_inside(home, root)) return false;
  if (lies_in_dependency_folder(folder.substr(root.size()))) return true;
  return path_exists(join_path(root, ".git"));
}

std::optional<std::string_view> resolve_in(const RootIndex& candidates, std::string_view home,
                                           std::string_view folder) {
  if (candidates.empty()) return std::nullopt;
  std::optional<std::string_view> found;
  visit_outer_prefixes(folder, [&](std::string_view prefix) {
    const bool* ignored = candidates.find(prefix);
    if (!ignored || !takes_in(prefix, *ignored, home, folder)) return false;
    found = prefix;
    return true;
  });
  return found;
}

// ---- temporary folders ----------------------------------------------------------------

class TempFolders {
 public:
  explicit TempFolders(std::string_view home) {
    for (const char* fixed : {"/tmp", "/private/tmp", "/var/tmp", "/private/var/tmp", "/var/folders",
                              "/private/var/folders"})
      folders_.emplace_back(fixed);
    const char* tmpdir = std::getenv("TMPDIR");
    std::string own = tmpdir ? to_valid_utf8(tmpdir) : std::string("/tmp");
    while (!own.empty() && own.back() == '/') own.pop_back();
    if (own.size() >= 2) folders_.push_back(std::move(own));
    if (!home.empty())
      for (const char* name : {"tmp", "temp", "Temp", ".Trash", "Library/Caches"})
        folders_.push_back(std::string(home) + "/" + name);
  }

  bool contains(std::string_view path) const {
    for (const std::string& f : folders_)
      if (path.starts_with(f) && (path.size() == f.size() || path[f.size()] == '/')) return true;
    return false;
  }

 private:
  std::vector<std::string> folders_;
};

// ---- board order ----------------------------------------------------------------------

struct BoardKey {
  std::optional<std::size_t> position;  // first position of the root in the board order
  std::string_view first_seen;
  std::string lower_root;
  std::string_view root;
};

BoardKey board_key(std::optional<std::size_t> position, const LocalRepo& repo) {
  return BoardKey{position, repo.first_seen_at, to_lower_unicode(repo.root), repo.root};
}

bool board_key_before(const BoardKey& a, const BoardKey& b) {
  if (a.position && b.position) return *a.position < *b.position;
  if (a.position) return true;
  if (b.position) return false;
  if (a.first_seen != b.first_seen) return a.first_seen < b.first_seen;
  if (a.lower_root != b.lower_root) return a.lower_root < b.lower_root;
  return a.root > b.root;
}

std::optional<std::size_t> order_position(const std::vector<std::string>& order, std::string_view root) {
  const auto it = std::find(order.begin(), order.end(), root);
  if (it == order.end()) return std::nullopt;
  return static_cast<std::size_t>(it - order.begin());
}

std::int64_t realtime_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

// ---- cache ------------------------------------------------------------------------------

namespace {

struct FileKey {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;
  bool operator==(const FileKey&) const = default;
};

template <typename T>
struct CachedFile {
  FileKey key;
  bool known = false;              // key and value were filled by a read
  bool settled = false;            // changed long enough before it was read to be trusted
  std::shared_ptr<const T> value;  // null: the file is not a record
};

using Names = std::shared_ptr<const std::vector<std::string>>;

template <typename T>
struct FolderFiles {
  std::vector<std::string> listing;  // record file names in the order the folder gave them
  Names sorted = std::make_shared<const std::vector<std::string>>();  // the same names sorted
  std::vector<CachedFile<T>> files;  // one per name of `sorted`
  std::uint64_t last_used = 0;
};

// Settling time of files whose times have no sub-second part.
constexpr std::int64_t kCoarseSettleNs = 2'000'000'000;

// Folders (data homes) remembered per record kind.
constexpr std::size_t kMaxCachedFolders = 8;

// The record files of one folder: names sorted by bytes, and for each the parsed record
// (null when the file is not a record).
template <typename T>
struct FolderRecords {
  Names names;
  std::vector<std::shared_ptr<const T>> values;
};

}  // namespace

struct ScanCache::State {
  std::int64_t settle_ns = 0;
  std::mutex mutex;
  std::uint64_t files_read = 0;  // guarded by mutex
  std::uint64_t use_clock = 0;   // guarded by mutex
  std::map<std::string, FolderFiles<LocalSession>> sessions;  // guarded by mutex
  std::map<std::string, FolderFiles<LocalRepo>> repos;        // guarded by mutex

  // Whether a file read under `key` at `now_ns` may be trusted while its status stays.
  bool settled(const FileKey& key, std::int64_t now_ns) const {
    if (settle_ns == 0) return true;
    const bool whole_seconds = key.mtime_ns % 1'000'000'000 == 0 && key.ctime_ns % 1'000'000'000 == 0;
    const std::int64_t margin = whole_seconds ? std::max<std::int64_t>(settle_ns, kCoarseSettleNs) : settle_ns;
    return key.ctime_ns < now_ns - margin && key.mtime_ns < now_ns - margin;
  }

  template <typename T>
  FolderFiles<T>& folder_slot(std::map<std::string, FolderFiles<T>>& folders, const std::string& folder) {
    auto [slot, added] = folders.try_emplace(folder);
    if (added && folders.size() > kMaxCachedFolders) {
      auto oldest = folders.end();
      for (auto it = folders.begin(); it != folders.end(); ++it)
        if (it != slot && (oldest == folders.end() || it->second.last_used < oldest->second.last_used))
          oldest = it;
      folders.erase(oldest);
    }
    slot->second.last_used = ++use_clock;
    return slot->second;
  }

  // Brings the cache's names in line with a new listing, keeping the entries of names
  // that stay.
  template <typename T>
  static void relist(FolderFiles<T>& cache, std::vector<std::string> listing) {
    auto sorted = std::make_shared<std::vector<std::string>>(listing);
    std::sort(sorted->begin(), sorted->end());
    std::unordered_map<std::string_view, std::size_t> old_index;
    for (std::size_t i = 0; i < cache.sorted->size(); ++i) old_index.emplace((*cache.sorted)[i], i);
    std::vector<CachedFile<T>> files(sorted->size());
    for (std::size_t i = 0; i < sorted->size(); ++i)
      if (auto it = old_index.find((*sorted)[i]); it != old_index.end()) files[i] = std::move(cache.files[it->second]);
    cache.files = std::move(files);
    cache.sorted = std::move(sorted);
    cache.listing = std::move(listing);
  }

  // The record files of `folder` (names at least 5 bytes long ending in ".json"), each
  // parsed by `read` unless the cache holds it under its current status.
  template <typename T, typename Read>
  FolderRecords<T> read_folder(std::map<std::string, FolderFiles<T>>& folders, const std::string& folder,
                               Read&& read) {
    std::vector<std::string> listing;
    std::vector<std::string> temporaries;
    for (const std::string& name : list_dir_names(folder)) {
      if (is_record_file_name(name))
        listing.push_back(name);
      else if (name.ends_with(".tmp"))
        temporaries.push_back(name);
    }
    // Left by writers that were killed before their rename; nothing else removes them.
    if (!temporaries.empty()) (void)remove_stale_temp_files(folder, temporaries);

    std::lock_guard lock(mutex);
    FolderFiles<T>& cache = folder_slot(folders, folder);
    if (listing != cache.listing) relist(cache, std::move(listing));
    FolderRecords<T> out{cache.sorted, {}};
    const std::vector<std::string>& names = *cache.sorted;
    out.values.reserve(names.size());

    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::int64_t now_ns = realtime_ns();
    for (std::size_t i = 0; i < names.size(); ++i) {
      CachedFile<T>& entry = cache.files[i];
      struct stat st {};
      if (dir_fd < 0 || ::fstatat(dir_fd, names[i].c_str(), &st, 0) != 0) {
        // No status to key the file by: read it, trust nothing next time.
        ++files_read;
        auto value = read(join_path(folder, names[i]));
        entry = CachedFile<T>{};
        out.values.push_back(value ? std::make_shared<const T>(std::move(*value)) : nullptr);
        continue;
      }
      const FileKey key{static_cast<std::uint64_t>(st.st_size),
                        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                        static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec,
                        static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_dev)};
      if (!entry.known || !entry.settled || !(entry.key == key)) {
        ++files_read;
        auto value = read(join_path(folder, names[i]));
        entry.known = true;
        entry.key = key;
        entry.settled = settled(key, now_ns);
        entry.value = value ? std::make_shared<const T>(std::move(*value)) : nullptr;
      }
      out.values.push_back(entry.value);
    }
    if (dir_fd >= 0) ::close(dir_fd);
    return out;
  }
};

ScanCache::ScanCache(std::int64_t settle_ms) : state_(std::make_unique<State>()) {
  state_->settle_ns = std::max<std::int64_t>(settle_ms, 0) * 1'000'000;
}

ScanCache::~ScanCache() = default;

std::uint64_t ScanCache::files_read() const {
  std::lock_guard lock(state_->mutex);
  return state_->files_read;
}

// ---- the scan ---------------------------------------------------------------------------

namespace {

// One record of the working list; folded and replaced records stay as tombstones so that
// views of their roots stay valid.
struct WorkRepo {
  LocalRepo repo;
  bool removed = false;
};

}  // namespace

LocalScan scan_local_projects(std::string_view data_home, std::int64_t now_ms,
                              const std::function<bool(std::uint32_t)>& is_alive,
                              std::string_view home) {
  static ScanCache process_cache;
  return scan_local_projects(data_home, now_ms, is_alive, home, process_cache);
}

LocalScan scan_local_projects(std::string_view data_home, std::int64_t now_ms,
                              const std::function<bool(std::uint32_t)>& is_alive,
                              std::string_view home, ScanCache& cache) {
  ScanCache::State& state = *cache.state_;
  const bool has_home = !home.empty();

  // 1. Sessions: expiry and the adjustments that exist only in the result.
  std::vector<LocalSession> sessions;
  const std::string sessions_dir = local_sessions_dir(data_home);
  const FolderRecords<LocalSession> session_files =
      state.read_folder(state.sessions, sessions_dir, [](const std::string& p) { return read_session_file(p); });
  for (std::size_t f = 0; f < session_files.values.size(); ++f) {
    const std::shared_ptr<const LocalSession>& value = session_files.values[f];
    if (!value || value->id.empty() || value->root.empty()) continue;
    const LocalSession& stored = *value;
    const std::optional<std::int64_t> seen = parse_js_date(stored.last_seen_at);
    const std::int64_t age = seen ? now_ms - *seen : 0;
    const bool retain = stored.pid && *stored.pid != 0 ? is_alive(*stored.pid)
                                                       : !seen || age <= kSessionExpiryMs;
    if (!retain) {
      (void)remove_file(join_path(sessions_dir, (*session_files.names)[f]));
      continue;
    }
    // 2. Sessions of the home folder, or of a folder above it, are never shown.
    if (has_home && is_same_or_inside(home, stored.root)) continue;
    LocalSession s = stored;
    if (s.status == "running" && seen && age > kRunningQuietMs) {
      s.status = "waiting";
      s.activity.reset();
    } else if (s.status == "waiting" && s.tool.starts_with("claude") && !s.task && !s.last_turn_at &&
               s.started_at == s.last_seen_at) {
      s.status = "open";
    }
    sessions.push_back(std::move(s));
  }

  // 3. The working list of projects.
  RootIndex session_roots;
  for (const LocalSession& s : sessions) session_roots.add(s.root);
  FolderRecords<LocalRepo> repo_files =
      state.read_folder(state.repos, local_repos_dir(data_home), [](const std::string& p) { return load_repo(p); });
  std::vector<WorkRepo> list;
  // Appends below never move the records, so views of their roots stay valid.
  list.reserve(repo_files.values.size() + sessions.size());
  std::unordered_map<std::string_view, std::size_t> by_root;  // live records
  for (const std::shared_ptr<const LocalRepo>& value : repo_files.values) {
    if (!value || value->root.empty()) continue;
    const LocalRepo& r = *value;
    if (has_home && is_same_or_inside(home, r.root)) continue;
    bool retain = session_roots.contains(r.root) || r.is_registered() || r.is_ignored();
    if (!retain) {
      const std::optional<std::int64_t> seen = parse_js_date(r.last_seen_at);
      retain = !seen || now_ms - *seen <= kProjectRetentionMs;
    }
    if (!retain) continue;
    if (auto it = by_root.find(r.root); it != by_root.end()) {
      const std::size_t at = it->second;
      by_root.erase(it);
      list[at].repo = r;  // the later file wins, at the place of the first
      by_root.emplace(list[at].repo.root, at);
    } else {
      list.push_back({r});
      by_root.emplace(list.back().repo.root, list.size() - 1);
    }
  }
  repo_files = {};

  // 4. Known roots: registered projects that are not ignored.
  RootIndex known;
  for (const WorkRepo& w : list)
    if (w.repo.is_registered() && !w.repo.is_ignored()) known.add(w.repo.root);

  // 5. Sessions inside a known project are shown under it.
  for (LocalSession& s : sessions) {
    if (known.contains(s.root)) continue;
    auto r = longest_enclosing(known, s.cwd);
    if (!r) r = longest_enclosing(known, s.root);
    if (r) s.root = std::string(*r);
  }

  // 6. Unregistered, unignored records inside a known project disappear into it.
  for (WorkRepo& w : list) {
    if (w.repo.is_registered() || w.repo.is_ignored()) continue;
    if (longest_enclosing(known, w.repo.root)) {
      by_root.erase(w.repo.root);
      w.removed = true;
    }
  }

  // 7. Candidates for folding, and the moves of unignored ones into outer projects.
  RootIndex candidates;
  std::vector<std::string_view> candidate_order;  // unignored candidates in list order
  for (const WorkRepo& w : list) {
    if (w.removed || w.repo.is_registered()) continue;
    candidates.add(w.repo.root, w.repo.is_ignored());
    if (!w.repo.is_ignored()) candidate_order.push_back(w.repo.root);
  }
  std::vector<std::pair<std::string_view, std::string_view>> moves;  // (source, target)
  std::unordered_map<std::string_view, std::string_view> first_move;  // source -> target
  for (std::string_view root : candidate_order) {
    if (auto target = resolve_in(candidates, home, root)) {
      moves.emplace_back(root, *target);
      first_move.emplace(root, *target);
    }
  }

  // 8. Folding, one move at a time.
  for (const auto& [source, target] : moves) {
    const auto from = by_root.find(source);
    if (from == by_root.end()) continue;
    WorkRepo& gone = list[from->second];
    gone.removed = true;
    by_root.erase(from);
    const auto to = by_root.find(target);
    if (to == by_root.end()) continue;
    LocalRepo& outer = list[to->second].repo;
    if (outer.is_ignored()) continue;
    if (!outer.inner)
      outer.inner = 1;
    else if (*outer.inner < UINT32_MAX)
      ++*outer.inner;
    if (gone.repo.last_seen_at > outer.last_seen_at) outer.last_seen_at = gone.repo.last_seen_at;
  }

  // 9. Sessions of folded or unrecorded folders move to the project that took them in.
  for (LocalSession& s : sessions) {
    if (known.contains(s.root)) continue;
    if (auto move = first_move.find(s.root); move != first_move.end()) {
      s.root = std::string(move->second);
    } else if (!by_root.contains(s.root)) {
      if (auto r = resolve_in(candidates, home, s.root)) s.root = std::string(*r);
    }
  }

  // 10. A made-up record for each session root without one.
  for (const LocalSession& s : sessions) {
    if (by_root.contains(s.root)) continue;
    LocalRepo r = empty_local_repo();
    r.root = s.root;
    r.name = base_name(s.root);
    r.first_seen_at = s.started_at;
    r.last_seen_at = s.last_seen_at;
    list.push_back({std::move(r)});
    by_root.emplace(list.back().repo.root, list.size() - 1);
  }

  // 11. Ignored roots.
  RootIndex ignored_roots;
  for (const WorkRepo& w : list)
    if (!w.removed && w.repo.is_ignored()) ignored_roots.add(w.repo.root);

  // 13. The sessions, split; sessions of ignored folders are dropped.
  LocalScan out;
  for (LocalSession& s : sessions) {
    if (ignored_roots.contains(s.root)) continue;
    if (s.status == "open")
      out.open_sessions.push_back(std::move(s));
    else
      out.sessions.push_back(std::move(s));
  }

  // 12, 14, 15. The three project lists take disjoint sets of records, so each record is
  // moved into the one it belongs to.
  const TempFolders temp(home);
  const std::vector<std::string> order = read_board_order(data_home);
  std::unordered_map<std::string_view, std::size_t> positions;
  for (std::size_t i = 0; i < order.size(); ++i) positions.emplace(order[i], i);
  std::vector<std::size_t> board;
  std::vector<std::pair<std::string_view, std::size_t>> suggested;  // (lastSeenAt, record)
  for (std::size_t i = 0; i < list.size(); ++i) {
    LocalRepo& r = list[i].repo;
    if (list[i].removed) continue;
    if (r.is_ignored())
      out.ignored_repos.push_back(std::move(r));
    else if (r.is_registered())
      board.push_back(i);
    else if (!temp.contains(r.root))
      suggested.emplace_back(r.last_seen_at, i);
  }
  std::stable_sort(suggested.begin(), suggested.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  out.suggestions.reserve(suggested.size());
  for (const auto& [seen, i] : suggested) out.suggestions.push_back(std::move(list[i].repo));

  std::vector<BoardKey> keys;
  keys.reserve(list.size());
  for (std::size_t i : board) {
    const auto pos = positions.find(list[i].repo.root);
    keys.push_back(board_key(pos == positions.end() ? std::nullopt : std::optional(pos->second), list[i].repo));
  }
  std::vector<std::size_t> board_order(board.size());
  std::iota(board_order.begin(), board_order.end(), std::size_t{0});
  std::stable_sort(board_order.begin(), board_order.end(),
                   [&keys](std::size_t a, std::size_t b) { return board_key_before(keys[a], keys[b]); });
  out.board_repos.reserve(board.size());
  for (std::size_t k : board_order) out.board_repos.push_back(std::move(list[board[k]].repo));
  return out;
}

std::optional<std::string> find_enclosing_root(const std::vector<std::string>& roots, std::string_view path) {
  RootIndex index;
  for (const std::string& root : roots) index.add(root);
  auto r = longest_enclosing(index, path);
  return r ? std::optional<std::string>(*r) : std::nullopt;
}

std::optional<std::string> resolve_project_root(const std::vector<RootCandidate>& candidates,
                                                std::string_view home, std::string_view folder) {
  RootIndex index;
  for (const RootCandidate& c : candidates) index.add(c.root, c.ignored);
  auto r = resolve_in(index, home, folder);
  return r ? std::optional<std::string>(*r) : std::nullopt;
}

bool is_temp_folder(std::string_view path, std::string_view home) { return TempFolders(home).contains(path); }

std::vector<std::string> read_board_order(std::string_view data_home) {
  std::vector<std::string> roots;
  const auto text = read_store_text(board_order_path(data_home));
  if (!text) return roots;
  const auto value = parse_json(*text, DuplicateKeys::LastWins);
  if (!value || !value->is_array()) return roots;
  for (const Json& element : *value)
    if (element.is_string()) roots.push_back(element.get<std::string>());
  return roots;
}

bool board_repo_order(const std::vector<std::string>& order, const LocalRepo& a, const LocalRepo& b) {
  return board_key_before(board_key(order_position(order, a.root), a), board_key(order_position(order, b.root), b));
}

}  // namespace vl
