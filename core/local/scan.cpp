#include "core/agent/agents.h"
#include "core/local/scan.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/local/board_order.h"
#include "core/local/events.h"
#include "core/local/scan_cache.h"
#include "core/local/store.h"
#include "core/shared/env.h"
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
  // Room for `count` roots: a million added one by one would rehash the table twenty times.
  void reserve(std::size_t count) { roots_.reserve(count); }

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
// folder in; `has_git(path)` looks for the ".git" entry at `path`.
template <typename HasGit>
bool takes_in(std::string_view root, bool ignored, std::string_view home, std::string_view folder, HasGit&& has_git) {
  if (ignored) return true;
  if (!home.empty() && is_same_or_inside(home, root)) return false;
  if (lies_in_dependency_folder(folder.substr(root.size()))) return true;
  return has_git(join_path(root, ".git"));
}

template <typename HasGit>
std::optional<std::string_view> resolve_in(const RootIndex& candidates, std::string_view home,
                                           std::string_view folder, HasGit&& has_git) {
  if (candidates.empty()) return std::nullopt;
  std::optional<std::string_view> found;
  visit_outer_prefixes(folder, [&](std::string_view prefix) {
    const bool* ignored = candidates.find(prefix);
    if (!ignored || !takes_in(prefix, *ignored, home, folder, has_git)) return false;
    found = prefix;
    return true;
  });
  return found;
}

// ---- temporary folders ----------------------------------------------------------------

class TempFolders {
 public:
  // `tmpdir`: the value of TMPDIR, none when it is not set.
  TempFolders(std::string_view home, const std::optional<std::string>& tmpdir) {
    for (const char* fixed : {"/tmp", "/private/tmp", "/var/tmp", "/private/var/tmp", "/var/folders",
                              "/private/var/folders"})
      folders_.emplace_back(fixed);
    std::string own = tmpdir ? to_valid_utf8(*tmpdir) : std::string("/tmp");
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
  std::string_view lower_root;
  std::string_view root;
};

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

}  // namespace

// ---- what a result was built from -------------------------------------------------------

namespace scan_internal {

// The clock readings over which a result stays what it is. Each time rule of the scan
// switches when the clock passes some moment (now > moment), so a result made at `from`
// holds from then up to and including the first such moment at or after `from`.
struct TimeSpan {
  std::int64_t from = 0;
  std::int64_t until = std::numeric_limits<std::int64_t>::max();
  void rule_switches_after(std::int64_t moment) {
    if (moment >= from && moment < until) until = moment;
  }
  bool holds(std::int64_t now) const { return now >= from && now <= until; }
};

// The ".git" entries a scan looked for, with what it found.
struct GitProbes {
  std::map<std::string, bool> looked;
  bool operator()(const std::string& path) {
    auto [it, added] = looked.try_emplace(path, false);
    if (added) it->second = path_exists(path);
    return it->second;
  }
  bool still_hold() const {
    return std::all_of(looked.begin(), looked.end(), [](const auto& p) { return path_exists(p.first) == p.second; });
  }
};

// One record of the working list; folded and replaced records stay as tombstones.
struct WorkRepo {
  const ParsedRepo* record = nullptr;
  // The record with what folding added to it. Held apart: few records have one, and the list
  // of a large store holds a million.
  std::unique_ptr<LocalRepo> changed;
  bool removed = false;

  const LocalRepo& repo() const { return changed ? *changed : record->repo; }
  LocalRepo& change() {
    if (!changed) changed = std::make_unique<LocalRepo>(record->repo);
    return *changed;
  }
};

struct StageMemo;

// One record that a patched project part (StageMemo) took over from the part it was patched
// from, and where that moved it in the three lists.
struct PatchStep {
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::size_t index = 0;         // its position in the working list
  std::string root;
  std::size_t board = kNone;     // its place among `board` (unchanged), or kNone
  std::size_t ignored = kNone;   // its place among `ignored` (unchanged), or kNone
  std::size_t suggested_from = kNone;  // its place among `suggested` before, or kNone
  std::size_t suggested_to = kNone;    // and after the step (the others having made room)
  std::string seen_from;  // its lastSeenAt before and after
  std::string seen_to;
};

// What the project records give for one set of session roots: the part of a result that
// stays when only the sessions change. The views point into the records of `repos`, or for
// a patched part into those of its base.
//
// A patched part is a fully built part (its base) with a few records replaced by newer
// versions that change nothing but what the lists show of them and the place of a suggestion
// (a tool call moves a project's lastSeenAt): it shares the base's roots and folding and
// keeps its own three lists of positions, so that a changed project costs as much as the
// records it touched, not the whole registry.
struct StageMemo {
  // Built from:
  SnapshotPtr<ParsedRepo> repos;
  std::vector<std::string> session_roots;  // sorted, distinct
  std::optional<std::string> order_text;
  std::optional<std::string> tmpdir;
  TimeSpan span;
  GitProbes probes;
  // Gives:
  std::vector<WorkRepo> list;
  RootIndex known;          // registered, unignored roots
  RootIndex candidates;     // roots that may take in others, and whether they are ignored
  RootIndex ignored_roots;  // roots of ignored records left
  std::unordered_map<std::string_view, std::string_view> first_move;  // folded root -> where it went
  std::unordered_map<std::string_view, std::size_t> live;             // roots of the records left
  std::vector<std::size_t> board, suggested, ignored;                 // list positions, in result order
  std::optional<TempFolders> temp;
  // A patched part: the fully built part whose roots, folding and working list it shares
  // (every field above but the lists of positions is the base's then), the part it was patched
  // from, the records that replace the base's (list position -> record of `repos`, by
  // position), and what the last patch changed.
  std::shared_ptr<const StageMemo> base;
  std::weak_ptr<const StageMemo> patched_from;
  std::vector<std::pair<std::size_t, const ParsedRepo*>> newer;
  std::vector<PatchStep> steps;
  bool board_sorted = false;  // the last patch sorted the board's projects anew

  const StageMemo& shape() const { return base ? *base : *this; }
  const ParsedRepo* record(std::size_t i) const {
    const auto at = std::lower_bound(newer.begin(), newer.end(), i,
                                     [](const auto& entry, std::size_t index) { return entry.first < index; });
    if (at != newer.end() && at->first == i) return at->second;
    return shape().list[i].record;
  }
  const LocalRepo& repo(std::size_t i) const {
    if (!newer.empty()) {
      const auto at = std::lower_bound(newer.begin(), newer.end(), i,
                                       [](const auto& entry, std::size_t index) { return entry.first < index; });
      if (at != newer.end() && at->first == i) return at->second->repo;
    }
    return shape().list[i].repo();
  }
  // Whether this part was patched from `other` (or built anew in place of such a patch).
  bool patched_from_stage(const std::shared_ptr<const StageMemo>& other) const {
    return other && patched_from.lock() == other;
  }

  bool holds(const SnapshotPtr<ParsedRepo>& now_repos, const std::optional<std::string>& now_order,
             const std::optional<std::string>& now_tmpdir, std::int64_t now) const {
    return repos == now_repos && order_text == now_order && tmpdir == now_tmpdir && span.holds(now) &&
           shape().probes.still_hold();
  }
};

struct ResultMemo {
  SnapshotPtr<ParsedSession> sessions;
  std::shared_ptr<const StageMemo> stage;
  TimeSpan span;
  std::vector<std::pair<std::uint32_t, bool>> processes;  // asked about, and whether alive
  GitProbes probes;
  std::vector<LocalRepo> made;  // the records made up for sessions, in the order they were made
  std::uint64_t projects_id = 0;  // the scan's projects_id
  // Never changed once made. A later result shares its lists (copy on write), so that a list
  // nobody else holds any more is changed in place (see assemble).
  std::shared_ptr<const LocalScan> scan;

  bool holds(const SnapshotPtr<ParsedSession>& now_sessions, std::int64_t now,
             const std::function<bool(std::uint32_t)>& is_alive) const {
    if (sessions != now_sessions || !span.holds(now)) return false;
    for (const auto& [pid, alive] : processes)
      if (is_alive(pid) != alive) return false;
    return probes.still_hold();
  }
};

}  // namespace scan_internal

// ---- the scan ---------------------------------------------------------------------------

namespace {

using namespace scan_internal;

// The live sessions outside the home folder, with the adjustments that exist only in the
// result.
struct LiveSessions {
  std::vector<LocalSession> sessions;
  std::vector<std::string> roots;  // their roots, sorted, distinct
  TimeSpan span;
  std::vector<std::pair<std::uint32_t, bool>> processes;
};

LiveSessions live_sessions(const Snapshot<ParsedSession>& files, std::string_view data_home,
                           const std::string& sessions_dir, std::int64_t now_ms,
                           const std::function<bool(std::uint32_t)>& is_alive, std::string_view home) {
  LiveSessions live;
  live.span.from = now_ms;
  for (std::size_t k = 0; k < files.size(); ++k) {
    const std::shared_ptr<const ParsedSession>& value = files.value(k);
    if (!value || value->session.id.empty() || value->session.root.empty()) continue;
    const LocalSession& stored = value->session;
    const std::optional<std::int64_t> seen = value->seen;
    const std::int64_t age = seen ? now_ms - *seen : 0;
    bool retain = false;
    if (stored.pid && *stored.pid != 0) {
      retain = is_alive(*stored.pid);
      live.processes.emplace_back(*stored.pid, retain);
    } else {
      if (seen) live.span.rule_switches_after(*seen + kSessionExpiryMs);
      retain = !seen || age <= kSessionExpiryMs;
    }
    if (!retain) {
      // A session whose process is gone ends as its end hook would end it, so that what its
      // agent's background server still writes does not bring it back.
      if (stored.pid && *stored.pid != 0)
        end_session_of_gone_process(data_home, stored.id, *stored.pid, now_ms);
      else
        (void)remove_file(join_path(sessions_dir, files.name(k)));
      continue;
    }
    // Sessions of the home folder, or of a folder above it, are never shown.
    if (!home.empty() && is_same_or_inside(home, stored.root)) continue;
    LocalSession s = stored;
    if (s.status == "running" && seen) live.span.rule_switches_after(*seen + kRunningQuietMs);
    if (s.status == "running" && seen && age > kRunningQuietMs) {
      s.status = "waiting";
      s.activity.reset();
    } else if (s.status == "waiting" && is_agent_tool(s.tool, Agent::Claude) && !s.task && !s.last_turn_at &&
               s.started_at == s.last_seen_at) {
      s.status = "open";
    }
    live.roots.push_back(s.root);
    live.sessions.push_back(std::move(s));
  }
  std::sort(live.roots.begin(), live.roots.end());
  live.roots.erase(std::unique(live.roots.begin(), live.roots.end()), live.roots.end());
  return live;
}

// The project part of a result, from the records of the registry alone: known, folded and
// ignored roots and the records of the three project lists. It depends on no session but
// their roots, so a change of sessions alone reuses it.
std::shared_ptr<StageMemo> build_stage(SnapshotPtr<ParsedRepo> repos, std::vector<std::string> session_roots,
                                             std::optional<std::string> order_text, std::optional<std::string> tmpdir,
                                             std::int64_t now_ms, std::string_view home) {
  auto built = std::make_shared<StageMemo>();
  StageMemo& st = *built;
  st.repos = std::move(repos);
  st.session_roots = std::move(session_roots);
  st.order_text = std::move(order_text);
  st.tmpdir = std::move(tmpdir);
  st.span.from = now_ms;
  const bool has_home = !home.empty();

  // The working list of projects.
  RootIndex session_index;
  for (const std::string& root : st.session_roots) session_index.add(root);
  std::vector<WorkRepo>& list = st.list;
  list.reserve(st.repos->size());
  std::unordered_map<std::string_view, std::size_t>& by_root = st.live;  // live records
  by_root.reserve(st.repos->size());
  for (std::size_t k = 0; k < st.repos->size(); ++k) {
    const std::shared_ptr<const ParsedRepo>& value = st.repos->value(k);
    if (!value || value->repo.root.empty()) continue;
    const LocalRepo& r = value->repo;
    if (has_home && is_same_or_inside(home, r.root)) continue;
    bool retain = session_index.contains(r.root) || r.is_registered() || r.is_ignored();
    if (!retain) {
      const std::optional<std::int64_t> seen = value->seen;
      if (seen) st.span.rule_switches_after(*seen + kProjectRetentionMs);
      retain = !seen || now_ms - *seen <= kProjectRetentionMs;
    }
    if (!retain) continue;
    if (auto [it, added] = by_root.try_emplace(r.root, list.size()); !added) {
      list[it->second].record = value.get();  // the later file wins, at the place of the first
    } else {
      list.push_back(WorkRepo{value.get(), nullptr, false});
    }
  }

  // Known roots: registered projects that are not ignored.
  st.known.reserve(static_cast<std::size_t>(
      std::count_if(list.begin(), list.end(), [](const WorkRepo& w) { return w.repo().is_registered(); })));
  for (const WorkRepo& w : list)
    if (w.repo().is_registered() && !w.repo().is_ignored()) st.known.add(w.repo().root);

  // Unregistered, unignored records inside a known project disappear into it.
  for (WorkRepo& w : list) {
    if (w.repo().is_registered() || w.repo().is_ignored()) continue;
    if (longest_enclosing(st.known, w.repo().root)) {
      by_root.erase(w.repo().root);
      w.removed = true;
    }
  }

  // Candidates for folding, and the moves of unignored ones into outer projects.
  std::vector<std::string_view> candidate_order;  // unignored candidates in list order
  st.candidates.reserve(list.size());
  candidate_order.reserve(list.size());
  for (const WorkRepo& w : list) {
    if (w.removed || w.repo().is_registered()) continue;
    st.candidates.add(w.repo().root, w.repo().is_ignored());
    if (!w.repo().is_ignored()) candidate_order.push_back(w.repo().root);
  }
  std::vector<std::pair<std::string_view, std::string_view>> moves;  // (source, target)
  for (std::string_view root : candidate_order) {
    if (auto target = resolve_in(st.candidates, home, root, st.probes)) {
      moves.emplace_back(root, *target);
      st.first_move.emplace(root, *target);
    }
  }

  // Folding, one move at a time.
  for (const auto& [source, target] : moves) {
    const auto from = by_root.find(source);
    if (from == by_root.end()) continue;
    WorkRepo& gone = list[from->second];
    gone.removed = true;
    by_root.erase(from);
    const auto to = by_root.find(target);
    if (to == by_root.end()) continue;
    if (list[to->second].repo().is_ignored()) continue;
    LocalRepo& outer = list[to->second].change();
    if (!outer.inner)
      outer.inner = 1;
    else if (*outer.inner < UINT32_MAX)
      ++*outer.inner;
    if (gone.repo().last_seen_at > outer.last_seen_at) outer.last_seen_at = gone.repo().last_seen_at;
  }

  // Ignored roots (the records made up for sessions are never ignored).
  for (const WorkRepo& w : list)
    if (!w.removed && w.repo().is_ignored()) st.ignored_roots.add(w.repo().root);

  // The three project lists take disjoint sets of records.
  st.temp.emplace(home, st.tmpdir);
  std::vector<std::pair<std::string_view, std::size_t>> suggested;  // (lastSeenAt, record)
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].removed) continue;
    const LocalRepo& r = list[i].repo();
    if (r.is_ignored())
      st.ignored.push_back(i);
    else if (r.is_registered())
      st.board.push_back(i);
    else if (!st.temp->contains(r.root))
      suggested.emplace_back(r.last_seen_at, i);
  }
  std::stable_sort(suggested.begin(), suggested.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  st.suggested.reserve(suggested.size());
  for (const auto& [seen, i] : suggested) st.suggested.push_back(i);

  const OrderRoots order_roots = board_order_roots(st.order_text);
  const std::vector<std::string>& order = *order_roots;
  std::unordered_map<std::string_view, std::size_t> positions;
  for (std::size_t i = 0; i < order.size(); ++i) positions.emplace(order[i], i);
  std::vector<BoardKey> keys;
  keys.reserve(st.board.size());
  for (std::size_t i : st.board) {
    const LocalRepo& r = list[i].repo();
    const auto pos = positions.find(r.root);
    keys.push_back(BoardKey{pos == positions.end() ? std::nullopt : std::optional(pos->second), r.first_seen_at,
                            list[i].record->lower_root, r.root});
  }
  std::vector<std::size_t> by_key(st.board.size());
  std::iota(by_key.begin(), by_key.end(), std::size_t{0});
  std::stable_sort(by_key.begin(), by_key.end(),
                   [&keys](std::size_t a, std::size_t b) { return board_key_before(keys[a], keys[b]); });
  std::vector<std::size_t> board;
  board.reserve(by_key.size());
  for (std::size_t k : by_key) board.push_back(st.board[k]);
  st.board = std::move(board);
  return built;
}

// How many records one scan may find changed for the project part to be patched instead of
// built anew, and how many a chain of patches may have replaced before the part is built anew
// in its place (rebase_stage): each lookup of a record goes through the replaced ones.
constexpr std::size_t kMaxPatchedAtOnce = 8;
constexpr std::size_t kMaxPatchedRecords = 64;

// The project part `from` with the records of `repos` that differ from its own, when each of
// them changed only what the lists show of it and, for a suggestion, its place: the same root,
// registration, ignore mark and firstSeenAt, a record that is its root's only one in the lists
// and took nothing in by folding, and still retained. Null when the part must be built anew.
// A new board order (a card moved) only sorts the board's projects again. `from` holds for the
// other inputs (session roots, TMPDIR, time and probes). A patch that leaves more than
// kMaxPatchedRecords records replaced is returned all the same: the caller builds the part
// anew then and hands this patch's steps to it (rebase_stage).
std::shared_ptr<StageMemo> patch_stage(const std::shared_ptr<const StageMemo>& from, SnapshotPtr<ParsedRepo> repos,
                                             std::optional<std::string> order_text, std::int64_t now_ms,
                                             std::string_view home) {
  const Snapshot<ParsedRepo>& before = *from->repos;
  const Snapshot<ParsedRepo>& after = *repos;
  if (before.size() != after.size()) return nullptr;
  std::vector<std::pair<const ParsedRepo*, const ParsedRepo*>> changed;
  const auto compare = [&](std::size_t i) {
    const auto& was = before.value(i);
    const auto& now = after.value(i);
    if (was == now) return true;
    if (changed.size() == kMaxPatchedAtOnce || !was || !now || before.name(i) != after.name(i)) return false;
    changed.emplace_back(was.get(), now.get());
    return true;
  };
  if (before.shares_entries(after)) {
    // They differ at most where either replaced a value of the entries they share.
    std::vector<std::size_t> places;
    places.reserve(before.newer.size() + after.newer.size());
    for (const auto& entry : before.newer) places.push_back(entry.first);
    for (const auto& entry : after.newer) places.push_back(entry.first);
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    for (std::size_t i : places)
      if (!compare(i)) return nullptr;
  } else {
    for (std::size_t i = 0; i < after.size(); ++i)
      if (!compare(i)) return nullptr;
  }

  auto built = std::make_shared<StageMemo>();
  StageMemo& st = *built;
  st.repos = std::move(repos);
  st.session_roots = from->session_roots;
  st.order_text = std::move(order_text);
  st.tmpdir = from->tmpdir;
  st.span = from->span;  // the replaced records' time rules stay: at worst the part is built anew earlier
  st.base = from->base ? from->base : from;
  st.patched_from = from;
  st.newer = from->newer;
  st.board = from->board;
  st.suggested = from->suggested;
  st.ignored = from->ignored;
  const StageMemo& shape = *st.base;
  const bool has_home = !home.empty();
  for (const auto& [old_record, record] : changed) {
    const LocalRepo& was = old_record->repo;
    const LocalRepo& now = record->repo;
    if (now.root != was.root) return nullptr;
    if (now.root.empty() || (has_home && is_same_or_inside(home, now.root))) continue;  // in no list either way
    if (now.is_registered() != was.is_registered() || now.is_ignored() != was.is_ignored() ||
        now.first_seen_at != was.first_seen_at)
      return nullptr;
    const auto live = shape.live.find(now.root);
    if (live == shape.live.end()) return nullptr;
    const std::size_t index = live->second;
    if (shape.list[index].changed || st.record(index) != old_record) return nullptr;
    const bool retained = now.is_registered() || now.is_ignored() ||
                          std::binary_search(st.session_roots.begin(), st.session_roots.end(), now.root);
    if (!retained && record->seen) {
      if (now_ms - *record->seen > kProjectRetentionMs) return nullptr;
      st.span.rule_switches_after(*record->seen + kProjectRetentionMs);
    }
    const auto at = std::lower_bound(st.newer.begin(), st.newer.end(), index,
                                     [](const auto& entry, std::size_t i) { return entry.first < i; });
    if (at != st.newer.end() && at->first == index)
      at->second = record;
    else
      st.newer.insert(at, {index, record});

    PatchStep step;
    step.index = index;
    step.root = now.root;
    const auto place = [index](const std::vector<std::size_t>& positions) {
      const auto it = std::find(positions.begin(), positions.end(), index);
      return it == positions.end() ? PatchStep::kNone : static_cast<std::size_t>(it - positions.begin());
    };
    if (now.is_ignored()) {
      step.ignored = place(st.ignored);
    } else if (now.is_registered()) {
      step.board = place(st.board);
    } else if (!shape.temp->contains(now.root)) {
      step.suggested_from = place(st.suggested);
      if (step.suggested_from == PatchStep::kNone) return nullptr;
      st.suggested.erase(st.suggested.begin() + static_cast<std::ptrdiff_t>(step.suggested_from));
      // The order of build_stage: newest lastSeenAt first, then list order.
      const std::string_view seen = now.last_seen_at;
      const auto to = std::partition_point(st.suggested.begin(), st.suggested.end(), [&](std::size_t other) {
        const std::string_view other_seen = st.repo(other).last_seen_at;
        return other_seen > seen || (other_seen == seen && other < index);
      });
      step.suggested_to = static_cast<std::size_t>(to - st.suggested.begin());
      st.suggested.insert(to, index);
      step.seen_from = was.last_seen_at;
      step.seen_to = now.last_seen_at;
    }
    st.steps.push_back(std::move(step));
  }

  if (st.order_text != from->order_text) {
    // The board's projects sorted as build_stage sorts them, from list order.
    const OrderRoots order_roots = board_order_roots(st.order_text);
    const std::vector<std::string>& order = *order_roots;
    std::unordered_map<std::string_view, std::size_t> positions;
    for (std::size_t i = 0; i < order.size(); ++i) positions.emplace(order[i], i);
    std::vector<std::size_t> board = st.board;
    std::sort(board.begin(), board.end());
    std::vector<BoardKey> keys;
    keys.reserve(board.size());
    for (std::size_t i : board) {
      const LocalRepo& r = st.repo(i);
      const auto pos = positions.find(r.root);
      keys.push_back(BoardKey{pos == positions.end() ? std::nullopt : std::optional(pos->second), r.first_seen_at,
                              st.record(i)->lower_root, r.root});
    }
    std::vector<std::size_t> by_key(board.size());
    std::iota(by_key.begin(), by_key.end(), std::size_t{0});
    std::stable_sort(by_key.begin(), by_key.end(),
                     [&keys](std::size_t a, std::size_t b) { return board_key_before(keys[a], keys[b]); });
    st.board_sorted = true;
    for (std::size_t k = 0; k < by_key.size(); ++k) {
      const std::size_t index = board[by_key[k]];
      if (st.board[k] == index) continue;
      st.board[k] = index;
      if (std::any_of(st.steps.begin(), st.steps.end(), [&](const PatchStep& step) { return step.index == index; }))
        continue;
      PatchStep step;
      step.index = index;
      step.root = st.repo(index).root;
      step.board = k;
      st.steps.push_back(std::move(step));
    }
  }
  return built;
}

// `patched`, a patch of `from` that replaced too many records of its base for the next patches
// to stay cheap, as a part of its own: built anew from the same inputs, with the patch's steps,
// so that a result made from it still names the last one as its base and a reader follows
// the few records that changed instead of comparing whole lists. The same records in the same
// places give the same working list, so the steps' positions hold in the new part; when its
// lists turn out otherwise, it is built anew without them.
std::shared_ptr<const StageMemo> rebase_stage(const std::shared_ptr<const StageMemo>& from,
                                              std::shared_ptr<StageMemo> patched, std::int64_t now_ms,
                                              std::string_view home) {
  std::shared_ptr<StageMemo> fresh =
      build_stage(patched->repos, patched->session_roots, patched->order_text, patched->tmpdir, now_ms, home);
  if (fresh->list.size() == patched->shape().list.size() && fresh->board == patched->board &&
      fresh->suggested == patched->suggested && fresh->ignored == patched->ignored) {
    fresh->patched_from = from;
    fresh->steps = std::move(patched->steps);
    fresh->board_sorted = patched->board_sorted;
  }
  return fresh;
}

// The live sessions placed under their projects in `out`, with a made-up record in `made` for
// each session root without one.
void place_sessions(std::vector<LocalSession>& sessions, const StageMemo& sh, std::string_view home, GitProbes& probes,
                    std::vector<LocalRepo>& made, LocalScan& out) {
  // Sessions inside a known project are shown under it.
  for (LocalSession& s : sessions) {
    if (sh.known.contains(s.root)) continue;
    auto r = longest_enclosing(sh.known, s.cwd);
    if (!r) r = longest_enclosing(sh.known, s.root);
    if (r) s.root = std::string(*r);
  }

  // Sessions of folded or unrecorded folders move to the project that took them in.
  for (LocalSession& s : sessions) {
    if (sh.known.contains(s.root)) continue;
    if (auto move = sh.first_move.find(s.root); move != sh.first_move.end()) {
      s.root = std::string(move->second);
    } else if (!sh.live.contains(s.root)) {
      if (auto r = resolve_in(sh.candidates, home, s.root, probes)) s.root = std::string(*r);
    }
  }

  // A made-up record for each session root without one.
  made.reserve(sessions.size());  // never moves, so the views below stay valid
  std::unordered_set<std::string_view> made_roots;
  for (const LocalSession& s : sessions) {
    if (sh.live.contains(s.root) || made_roots.contains(s.root)) continue;
    LocalRepo r = empty_local_repo();
    r.root = s.root;
    r.name = base_name(s.root);
    r.first_seen_at = s.started_at;
    r.last_seen_at = s.last_seen_at;
    made.push_back(std::move(r));
    made_roots.insert(made.back().root);
  }

  // The sessions, split; sessions of ignored folders are dropped.
  for (LocalSession& s : sessions) {
    if (sh.ignored_roots.contains(s.root)) continue;
    if (s.status == "open")
      out.open_sessions.push_back(std::move(s));
    else
      out.sessions.push_back(std::move(s));
  }
}

// The sessions placed under their projects, and the result. `last` is the result this scan
// started from (null before the first): when it was built from the same project part and the
// same made-up records, its project lists are the ones wanted and are shared, not copied; when
// its part is the one this part was patched from, they are shared and then changed where the
// patch says. Before the first change to a list, this scan lets go of `last` and has
// `let_go(last)` drop the cache's hold of it, so that a list no reader holds any more is
// changed in place and one that a reader still holds is copied once, by that change. A
// result once handed out is never changed: a reader that holds it (or locks a weak_ptr to it
// before the last hold goes) keeps its lists alive, and the change copies them.
// `live` null: the sessions are those of `last`, whose project part has the same shape as
// `stage` (the same roots and folding), so they sit under the same projects and need the same
// made-up records; its lists of them are shared.
std::shared_ptr<const ResultMemo> assemble(std::optional<LiveSessions> live, SnapshotPtr<ParsedSession> session_files,
                                           std::shared_ptr<const StageMemo> stage, std::string_view home,
                                           std::shared_ptr<const ResultMemo> last,
                                           const std::function<void(const std::shared_ptr<const ResultMemo>&)>& let_go) {
  auto built = std::make_shared<ResultMemo>();
  ResultMemo& memo = *built;
  memo.sessions = std::move(session_files);
  memo.stage = std::move(stage);
  const StageMemo& st = *memo.stage;
  const StageMemo& sh = st.shape();
  LocalScan out;
  std::vector<LocalRepo>& made = memo.made;
  if (!live) {
    memo.span = last->span;
    memo.processes = last->processes;
    memo.probes = last->probes;
    made = last->made;
    out.sessions = last->scan->sessions;
    out.open_sessions = last->scan->open_sessions;
  } else {
    memo.span = live->span;
    memo.processes = std::move(live->processes);
    place_sessions(live->sessions, sh, home, memo.probes, made, out);
  }

  // The same project part and made-up records give the same project lists as the last
  // result: they keep its id.
  static std::atomic<std::uint64_t> last_projects_id{0};
  const bool same_projects = last && last->stage == memo.stage && last->made == made;
  memo.projects_id = same_projects ? last->projects_id : last_projects_id.fetch_add(1, std::memory_order_relaxed) + 1;
  out.projects_id = memo.projects_id;
  // A part patched from the last result's, with the same made-up records: the lists are the
  // last result's but for the records the patch replaced.
  const bool patched = !same_projects && last && last->made == made && st.patched_from_stage(last->stage);
  if (patched) {
    out.projects_base = last->projects_id;
    for (const PatchStep& step : st.steps) out.projects_changed.push_back(step.root);
  }

  std::vector<std::size_t> mine;
  for (std::size_t i = 0; i < made.size(); ++i)
    if (!sh.temp->contains(made[i].root)) mine.push_back(i);
  std::stable_sort(mine.begin(), mine.end(),
                   [&made](std::size_t a, std::size_t b) { return made[a].last_seen_at > made[b].last_seen_at; });

  // The records of the registry in their places, and the made-up ones among
  // the suggestions: newest first, a registry record before a made-up one of the same time.
  const auto share_lists = [&] {
    out.ignored_repos = last->scan->ignored_repos;
    out.board_repos = last->scan->board_repos;
    out.suggestions = last->scan->suggestions;
  };
  if (same_projects) {
    share_lists();
    memo.scan = std::make_shared<LocalScan>(std::move(out));
    return built;
  }
  // The same from a result whose part this one was patched from: its lists, with the records
  // the patch replaced put in, and a suggestion moved to its new place. A registry record's
  // place among the suggestions is its place among the registry's ones plus the made-up
  // records that are newer (the merge below).
  if (patched && last->scan->suggestions.size() == st.suggested.size() + mine.size() &&
      last->scan->board_repos.size() == st.board.size() && last->scan->ignored_repos.size() == st.ignored.size()) {
    share_lists();
    const auto place = [&](std::size_t among_registry, std::string_view seen) {
      std::size_t newer_made = 0;
      for (std::size_t i : mine) newer_made += made[i].last_seen_at > seen ? 1 : 0;
      return among_registry + newer_made;
    };
    // (list position, place on the board), by list position.
    const auto places = [](const std::vector<std::size_t>& board) {
      std::vector<std::pair<std::size_t, std::size_t>> by_index;
      by_index.reserve(board.size());
      for (std::size_t k = 0; k < board.size(); ++k) by_index.emplace_back(board[k], k);
      std::sort(by_index.begin(), by_index.end());
      return by_index;
    };
    const auto place_of = [](const std::vector<std::pair<std::size_t, std::size_t>>& by_index, std::size_t index) {
      return std::lower_bound(by_index.begin(), by_index.end(), std::pair{index, std::size_t{0}})->second;
    };
    std::vector<std::pair<std::size_t, std::size_t>> was_place;
    if (st.board_sorted) was_place = places(last->stage->board);
    // Everything needed from `last` is read: the lists are this result's alone now unless a
    // reader still holds the last result.
    const auto own = [&](RepoList& list) -> std::vector<LocalRepo>& {
      if (last) {
        let_go(last);
        last.reset();
      }
      return list.edit();
    };
    // Sorted anew (a card moved): the old list's records moved to their new places, then those
    // the patch replaced put in where they now stand.
    std::vector<std::pair<std::size_t, std::size_t>> board_place;
    if (st.board_sorted) {
      std::vector<LocalRepo>& was_board = own(out.board_repos);
      std::vector<LocalRepo> board;
      board.reserve(st.board.size());
      for (std::size_t i : st.board) board.push_back(std::move(was_board[place_of(was_place, i)]));
      out.board_repos = std::move(board);
      board_place = places(st.board);
    }
    for (const PatchStep& step : st.steps) {
      const LocalRepo& repo = st.repo(step.index);
      if (step.board != PatchStep::kNone) {
        // A record's step may have been taken before the sort moved it.
        const std::size_t at = st.board_sorted ? place_of(board_place, step.index) : step.board;
        if (!(std::as_const(out.board_repos)[at] == repo)) own(out.board_repos)[at] = repo;
      } else if (step.ignored != PatchStep::kNone) {
        if (!(std::as_const(out.ignored_repos)[step.ignored] == repo)) own(out.ignored_repos)[step.ignored] = repo;
      } else if (step.suggested_from != PatchStep::kNone) {
        const std::size_t from = place(step.suggested_from, step.seen_from);
        const std::size_t to = place(step.suggested_to, step.seen_to);
        std::vector<LocalRepo>& list = own(out.suggestions);
        // The record at `from` is replaced anyway, so the ones between slide over by one move
        // each (a rotation would swap, three moves each, over up to the whole list).
        const auto at = [&list](std::size_t k) { return list.begin() + static_cast<std::ptrdiff_t>(k); };
        if (from < to)
          std::move(at(from + 1), at(to + 1), at(from));
        else if (to < from)
          std::move_backward(at(to), at(from), at(from + 1));
        list[to] = repo;
      }
    }
    memo.scan = std::make_shared<LocalScan>(std::move(out));
    return built;
  }
  std::vector<LocalRepo> ignored_repos;
  ignored_repos.reserve(st.ignored.size());
  for (std::size_t i : st.ignored) ignored_repos.push_back(st.repo(i));
  out.ignored_repos = std::move(ignored_repos);
  std::vector<LocalRepo> board_repos;
  board_repos.reserve(st.board.size());
  for (std::size_t i : st.board) board_repos.push_back(st.repo(i));
  out.board_repos = std::move(board_repos);
  std::vector<LocalRepo> suggestions;
  suggestions.reserve(st.suggested.size() + mine.size());
  std::size_t a = 0;
  std::size_t b = 0;
  while (a < st.suggested.size() || b < mine.size()) {
    if (b < mine.size() &&
        (a == st.suggested.size() || made[mine[b]].last_seen_at > st.repo(st.suggested[a]).last_seen_at)) {
      suggestions.push_back(made[mine[b++]]);
    } else {
      suggestions.push_back(st.repo(st.suggested[a++]));
    }
  }
  out.suggestions = std::move(suggestions);
  memo.scan = std::make_shared<LocalScan>(std::move(out));
  return built;
}

std::optional<std::string> tmpdir_value() { return env_value("TMPDIR"); }

}  // namespace

std::shared_ptr<const LocalScan> scan_local_projects_shared(std::string_view data_home, std::int64_t now_ms,
                                                            const std::function<bool(std::uint32_t)>& is_alive,
                                                            std::string_view home, ScanCache& cache) {
  ScanCache::State& state = *cache.state_;
  const std::string sessions_dir = local_sessions_dir(data_home);
  SnapshotPtr<ParsedSession> session_files = state.read_sessions(sessions_dir);
  SnapshotPtr<ParsedRepo> repo_files = state.read_repos(local_repos_dir(data_home));
  std::optional<std::string> order_text = board_order_text(data_home);
  std::optional<std::string> tmpdir = tmpdir_value();

  std::string key(data_home);
  key.push_back('\0');
  key.append(home);
  std::shared_ptr<const StageMemo> stage;
  std::shared_ptr<const ResultMemo> result;
  {
    std::lock_guard lock(state.mutex);
    const HomeMemo& memo = state.memo_slot(key);
    stage = memo.stage;
    result = memo.result;
  }
  // The last result's sessions hold: when only the project records or the board order
  // changed, its sessions need not be placed again.
  const bool sessions_hold = result && result->holds(session_files, now_ms, is_alive);
  if (sessions_hold && result->stage->holds(repo_files, order_text, tmpdir, now_ms)) return result->scan;

  std::optional<LiveSessions> live;
  const std::vector<std::string>& session_roots =
      sessions_hold ? result->stage->session_roots
                    : live.emplace(live_sessions(*session_files, data_home, sessions_dir, now_ms, is_alive, home)).roots;
  if (!stage || stage->session_roots != session_roots || !stage->holds(repo_files, order_text, tmpdir, now_ms)) {
    // Only some project records changed: patched when they moved nothing but themselves.
    std::shared_ptr<const StageMemo> patched;
    if (stage && stage->session_roots == session_roots && (stage->repos != repo_files || stage->order_text != order_text) &&
        stage->tmpdir == tmpdir && stage->span.holds(now_ms) && stage->shape().probes.still_hold()) {
      std::shared_ptr<StageMemo> patch = patch_stage(stage, repo_files, order_text, now_ms, home);
      if (patch && patch->newer.size() > kMaxPatchedRecords)
        patched = rebase_stage(stage, std::move(patch), now_ms, home);
      else
        patched = std::move(patch);
    }
    if (patched) {
      stage = std::move(patched);
    } else {
      // One build at a time: at a million records a build takes seconds, and the threads that
      // scan at the application's start would each make the same one. A scan that waited takes
      // the part the other one made when it fits.
      std::shared_ptr<std::mutex> building;
      {
        std::lock_guard lock(state.mutex);
        building = state.memo_slot(key).building;
      }
      std::lock_guard one_build(*building);
      std::shared_ptr<const StageMemo> made;
      {
        std::lock_guard lock(state.mutex);
        made = state.memo_slot(key).stage;
      }
      if (made && made != stage && made->session_roots == session_roots &&
          made->holds(repo_files, order_text, tmpdir, now_ms)) {
        stage = std::move(made);
      } else {
        stage = build_stage(std::move(repo_files), session_roots, std::move(order_text), std::move(tmpdir), now_ms, home);
        std::shared_ptr<const StageMemo> replaced = stage;
        {
          std::lock_guard lock(state.mutex);
          state.memo_slot(key).stage.swap(replaced);
        }
        // `replaced` goes here, after the lock.
      }
    }
  }
  // Another shape of the project part may place the sessions elsewhere.
  if (sessions_hold && &stage->shape() != &result->stage->shape())
    live = live_sessions(*session_files, data_home, sessions_dir, now_ms, is_alive, home);
  // The cache's hold of the result this scan started from goes only where a list is changed,
  // and only while the cache still holds that result: a newer one that a scan beside this one
  // put in stays.
  const auto let_go = [&state, &key](const std::shared_ptr<const ResultMemo>& started_from) {
    std::shared_ptr<const ResultMemo> held;
    {
      std::lock_guard lock(state.mutex);
      HomeMemo& memo = state.memo_slot(key);
      if (memo.result == started_from) held = std::move(memo.result);
    }
    // `held` goes here, after the lock.
  };
  result = assemble(std::move(live), std::move(session_files), stage, home, std::move(result), let_go);
  state.results_built.fetch_add(1, std::memory_order_relaxed);
  std::shared_ptr<const StageMemo> old_stage = stage;
  std::shared_ptr<const ResultMemo> old_result = result;
  {
    std::lock_guard lock(state.mutex);
    HomeMemo& memo = state.memo_slot(key);
    memo.stage.swap(old_stage);
    memo.result.swap(old_result);
  }
  return result->scan;  // what the memo held before goes here, after the lock
}

std::shared_ptr<const LocalScan> scan_local_projects_shared(std::string_view data_home, std::int64_t now_ms,
                                                            const std::function<bool(std::uint32_t)>& is_alive,
                                                            std::string_view home) {
  return scan_local_projects_shared(data_home, now_ms, is_alive, home, process_scan_cache());
}

std::optional<std::int64_t> shared_scan_quiet_until(std::string_view data_home, std::string_view home) {
  ScanCache::State& state = *process_scan_cache().state_;
  std::string key(data_home);
  key.push_back('\0');
  key.append(home);
  std::shared_ptr<const ResultMemo> result;
  {
    std::lock_guard lock(state.mutex);
    result = state.memo_slot(key).result;
  }
  if (!result || !result->stage || !result->processes.empty() || !result->probes.looked.empty() ||
      !result->stage->shape().probes.looked.empty())
    return std::nullopt;
  return std::min(result->span.until, result->stage->span.until);
}

std::shared_ptr<const LocalScan> last_shared_scan(std::string_view data_home, std::string_view home) {
  ScanCache::State& state = *process_scan_cache().state_;
  std::string key(data_home);
  key.push_back('\0');
  key.append(home);
  std::lock_guard lock(state.mutex);
  const std::shared_ptr<const ResultMemo>& result = state.memo_slot(key).result;
  return result ? result->scan : nullptr;
}

LocalScan scan_local_projects(std::string_view data_home, std::int64_t now_ms,
                              const std::function<bool(std::uint32_t)>& is_alive, std::string_view home,
                              ScanCache& cache) {
  return *scan_local_projects_shared(data_home, now_ms, is_alive, home, cache);
}

LocalScan scan_local_projects(std::string_view data_home, std::int64_t now_ms,
                              const std::function<bool(std::uint32_t)>& is_alive, std::string_view home) {
  return scan_local_projects(data_home, now_ms, is_alive, home, process_scan_cache());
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
  auto r = resolve_in(index, home, folder, [](const std::string& path) { return path_exists(path); });
  return r ? std::optional<std::string>(*r) : std::nullopt;
}

bool is_temp_folder(std::string_view path, std::string_view home) {
  return TempFolders(home, tmpdir_value()).contains(path);
}

bool board_repo_order(const std::vector<std::string>& order, const LocalRepo& a, const LocalRepo& b) {
  const std::string lower_a = to_lower_unicode(a.root);
  const std::string lower_b = to_lower_unicode(b.root);
  return board_key_before(BoardKey{order_position(order, a.root), a.first_seen_at, lower_a, a.root},
                          BoardKey{order_position(order, b.root), b.first_seen_at, lower_b, b.root});
}

}  // namespace vl
