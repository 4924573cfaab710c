// The folder lists on the board window, kept up to date with the scan each refresh shows:
// the new folders of the shelf and the settings' hidden and ignored projects (folders.h builds
// their rows). Built anew only where following the scan would cost more; otherwise only the
// rows that changed are built, moved, put in or taken out.
#include "app/board/folder_lists.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/ui_thread.h"
#include "app/board/board_caches.h"
#include "app/board/folders.h"
#include "app/bridge/board_window_handle.h"
#include "core/shared/i18n.h"

namespace vl::app {

// The last answer of without_missing_folders.
struct MissingFoldersCut {
  // Neither is held, so that the scan cache may reuse the scan's lists.
  std::weak_ptr<const LocalScan> scan;
  std::uint64_t projects_id = 0;  // the scan's
  std::shared_ptr<const std::unordered_set<std::string>> missing;
  std::shared_ptr<LocalScan> filtered;  // null: the scan has none of the missing folders
};

namespace {

// The suggestions of `scan` without those of `gone` folders, taken from `list` (the same for
// the scan this one was patched from, projects_base): the changed records taken out and put
// in at their new places. False when `list` does not fit.
template <typename Gone>
bool put_in_changed_records(std::vector<LocalRepo>& list, const LocalScan& scan, const Gone& gone) {
  for (const std::string& root : scan.projects_changed) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const LocalRepo& repo) { return repo.root == root; });
    if (it != list.end()) list.erase(it);
  }
  const auto changed = [&](const LocalRepo& repo) {
    return std::find(scan.projects_changed.begin(), scan.projects_changed.end(), repo.root) !=
           scan.projects_changed.end();
  };
  std::size_t kept = 0;
  for (const LocalRepo& repo : scan.suggestions) {
    if (gone(repo)) continue;
    if (changed(repo)) {
      if (kept > list.size()) return false;
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(kept), repo);
    }
    ++kept;
  }
  return kept == list.size();
}

// What the folder rows take from the sessions, by root: each session's agent, status and
// last activity, in scan order. Two scans with equal marks for a root give it equal rows.
using SessionMarks = std::unordered_map<std::string, std::string>;

SessionMarks session_marks(const std::vector<LocalSession>& sessions) {
  SessionMarks marks;
  for (const LocalSession& session : sessions) {
    std::string& mark = marks[session.root];
    mark.append(session.tool).push_back('\0');
    mark.append(session.status).push_back('\0');
    mark.append(session.last_seen_at).push_back('\n');
  }
  return marks;
}

// The roots whose marks differ between the two.
std::vector<std::string> changed_roots(const SessionMarks& before, const SessionMarks& now) {
  std::vector<std::string> roots;
  for (const auto& [root, mark] : now) {
    auto it = before.find(root);
    if (it == before.end() || it->second != mark) roots.push_back(root);
  }
  for (const auto& [root, mark] : before)
    if (!now.contains(root)) roots.push_back(root);
  return roots;
}

// What the folder rows take from the project records, list by list: each row's root and what
// else of its record it shows. Two scans with equal marks give equal rows but for sessions.
struct ProjectMarks {
  using List = std::vector<std::pair<std::string, std::string>>;  // (root, mark)
  List suggestions;
  List hidden;
  List ignored;
};

std::string record_mark(const LocalRepo& repo) {
  std::string mark = repo.name;
  mark.push_back('\0');
  mark.append(repo.last_seen_at).push_back('\0');
  if (repo.inner) mark.append(std::to_string(*repo.inner));
  return mark;
}

// Whether `mark` is record_mark(repo), without making it.
bool same_mark(const LocalRepo& repo, std::string_view mark) {
  const std::string_view name = repo.name;
  const std::string_view seen = repo.last_seen_at;
  if (mark.size() < name.size() + seen.size() + 2) return false;
  if (mark.substr(0, name.size()) != name || mark[name.size()] != '\0') return false;
  mark.remove_prefix(name.size() + 1);
  if (mark.substr(0, seen.size()) != seen || mark[seen.size()] != '\0') return false;
  mark.remove_prefix(seen.size() + 1);
  return repo.inner ? mark == std::to_string(*repo.inner) : mark.empty();
}

// The marks of the two short lists, the hidden and the ignored projects.
void mark_short_lists(const LocalScan& scan, ProjectMarks& marks) {
  marks.hidden.clear();
  marks.ignored.clear();
  for (const LocalRepo& repo : scan.board_repos)
    if (repo.is_off_board()) marks.hidden.emplace_back(repo.root, record_mark(repo));
  for (const LocalRepo& repo : scan.ignored_repos) marks.ignored.emplace_back(repo.root, record_mark(repo));
}

ProjectMarks project_marks(const LocalScan& scan) {
  ProjectMarks marks;
  marks.suggestions.reserve(scan.suggestions.size());
  for (const LocalRepo& repo : scan.suggestions) marks.suggestions.emplace_back(repo.root, record_mark(repo));
  mark_short_lists(scan, marks);
  return marks;
}

// The most rows of the new-folder list that follow another order by moving one by one, and
// the most that come into it or leave it one by one; beyond either the list is built anew.
// A move shifts the rows between its two places, as does a row put in or taken out, a plain
// pass over at most the whole list, where a rebuild makes every one of its rows again
// (labels, paths, texts in the language): a few dozen stay well within a frame at 20,000
// rows. A change larger than that is no longer the few projects touched while the board was
// hidden but a reshuffle of the store, which a rebuild takes no longer to follow.
constexpr std::size_t kMostMovedRows = 24;

// The places, among `order` (distinct numbers), of a longest increasing run of them, not
// necessarily adjacent: the rows that keep their order while the others move past them.
std::vector<bool> longest_rising(const std::vector<std::size_t>& order) {
  std::vector<std::size_t> tails;  // tails[k]: the place of the least end of a run of k + 1
  std::vector<std::size_t> before(order.size(), std::numeric_limits<std::size_t>::max());
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto it = std::lower_bound(tails.begin(), tails.end(), order[i],
                                     [&](std::size_t place, std::size_t value) { return order[place] < value; });
    if (it != tails.begin()) before[i] = *(it - 1);
    if (it == tails.end())
      tails.push_back(i);
    else
      *it = i;
  }
  std::vector<bool> kept(order.size(), false);
  for (std::size_t i = tails.empty() ? before.size() : tails.back(); i < order.size(); i = before[i]) kept[i] = true;
  return kept;
}

// The stretch of two lists between the rows that stand where they stood at either end: only
// there can rows have moved, come in or gone.
struct Stretch {
  std::size_t first = 0;  // the same in both
  std::size_t end_a = 0;
  std::size_t end_b = 0;
};

// The folder of row `i` of a list of marks or of records.
std::string_view root_of(const ProjectMarks::List& list, std::size_t i) { return list[i].first; }
std::string_view root_of(const std::vector<LocalRepo>& list, std::size_t i) { return list[i].root; }

template <typename A, typename B>
Stretch changed_stretch(const A& a, const B& b) {
  Stretch s;
  while (s.first < a.size() && s.first < b.size() && root_of(a, s.first) == root_of(b, s.first)) ++s.first;
  s.end_a = a.size();
  s.end_b = b.size();
  while (s.end_a > s.first && s.end_b > s.first && root_of(a, s.end_a - 1) == root_of(b, s.end_b - 1)) {
    --s.end_a;
    --s.end_b;
  }
  return s;
}

// How the rows of `a` become those of `b`: the rows that go (their places in `a`), the rows
// that come (their places in `b`) and, for each row of the stretch that stays, its place in
// `b`. None when a folder stands twice in `a`.
struct ListChange {
  Stretch stretch;
  std::vector<std::size_t> gone;
  std::vector<std::size_t> added;
  std::vector<std::size_t> order;
};

template <typename A, typename B>
std::optional<ListChange> list_change(const A& a, const B& b) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  ListChange change;
  const Stretch s = changed_stretch(a, b);
  change.stretch = s;
  // Both lists are walked side by side. Where they differ, the rows not matched yet are kept
  // aside by folder until the other list comes to them: a row that moved shifts the rows it
  // passed by one place, which the walk follows without looking any of them up, so the look-
  // ups are about the few rows that moved, came or went, not the thousands between.
  std::vector<std::size_t> place(s.end_a - s.first, kNone);  // by row of `a`'s stretch: its place in `b`
  std::unordered_map<std::string_view, std::size_t> waiting_in_a;  // folder: place in `a`
  std::unordered_map<std::string_view, std::size_t> waiting_in_b;  // folder: place in `b`
  std::size_t i = s.first;
  std::size_t j = s.first;
  while (i < s.end_a || j < s.end_b) {
    if (i < s.end_a && j < s.end_b && root_of(a, i) == root_of(b, j)) {
      place[i++ - s.first] = j++;
      continue;
    }
    if (i < s.end_a) {
      if (const auto it = waiting_in_b.find(root_of(a, i)); it != waiting_in_b.end()) {
        place[i++ - s.first] = it->second;
        waiting_in_b.erase(it);
        continue;
      }
    }
    if (j < s.end_b) {
      if (const auto it = waiting_in_a.find(root_of(b, j)); it != waiting_in_a.end()) {
        place[it->second - s.first] = j++;
        waiting_in_a.erase(it);
        continue;
      }
    }
    if (i < s.end_a) {
      if (!waiting_in_a.emplace(root_of(a, i), i).second) return std::nullopt;
      ++i;
    }
    if (j < s.end_b) {
      waiting_in_b.emplace(root_of(b, j), j);
      ++j;
    }
  }
  change.order.reserve(place.size());
  for (std::size_t k = 0; k < place.size(); ++k) {
    if (place[k] == kNone)
      change.gone.push_back(s.first + k);
    else
      change.order.push_back(place[k]);
  }
  for (const auto& [root, at] : waiting_in_b) change.added.push_back(at);
  std::sort(change.added.begin(), change.added.end());
  return change;
}

// Moves the rows of `marks` (and the new-folder rows that follow them) into the order of `b`,
// which holds the same folders; `order` gives, for each row of `marks` from `first` on, its
// place in `b` (the rows before `first`, and after the last of `order`, stand where `b` has
// them). From the first place on, each moving row goes right after the row before it in `b`,
// which stands where it belongs by then (a row that keeps its order, or one moved already),
// so each row moves once, and once all have moved the list is `b`'s. `order` follows.
void move_into_order(FolderRowModel& rows, ProjectMarks::List& marks, std::size_t first,
                     std::vector<std::size_t>& order) {
  const std::vector<bool> kept = longest_rising(order);
  std::vector<std::size_t> moving;  // the places in `b` of the rows that move
  for (std::size_t i = 0; i < order.size(); ++i)
    if (!kept[i]) moving.push_back(order[i]);
  std::sort(moving.begin(), moving.end());
  // Where the row of place `in_b` stands now; looked up among numbers, not folder paths.
  const auto find = [&](std::size_t in_b) {
    return first + static_cast<std::size_t>(std::find(order.begin(), order.end(), in_b) - order.begin());
  };
  for (std::size_t to_place : moving) {
    const std::size_t from = find(to_place);
    std::size_t to = first;
    if (to_place > first) {
      const std::size_t after = find(to_place - 1);
      to = from < after ? after : after + 1;
    }
    move_element(marks, from, to);
    move_element(order, from - first, to - first);
    rows.move_row(from, to);
  }
}

// What follow_changed_records did besides the rows it names.
struct FollowedLists {
  bool folders_changed = false;  // new-folder rows came in or went
  bool short_lists_changed = false;  // the hidden or ignored projects are others, or in another order
};

// Brings the window's lists from the marks they were built from (`before`, which the
// new-folder rows follow) to another scan: the new-folder rows of folders no longer new are
// taken out, rows for folders new since put in where they belong, and the rows that stand
// elsewhere moved to their places (the fewest moves: every row of a longest run that keeps
// its order stays); `before` becomes the scan's marks, made anew only for the records that
// changed (marking thousands of records would cost the thread as much as following them).
// Returns the roots whose rows read differently (the rows put in among them), to be rebuilt
// where they now stand, and the roots of the rows taken out; `followed` tells what else
// changed (the short lists are set anew by the caller). None, with nothing changed, when more
// than kMostMovedRows rows would move, come or go: the lists must be rebuilt.
std::optional<std::vector<std::string>> follow_changed_records(FolderRowModel& rows, ProjectMarks& before,
                                                               const LocalScan& scan, FollowedLists& followed) {
  using List = ProjectMarks::List;
  List& marks = before.suggestions;
  const std::vector<LocalRepo>& b = scan.suggestions;
  if (rows.rows().size() != marks.size()) return std::nullopt;
  const std::optional<ListChange> change = list_change(marks, b);
  if (!change || change->gone.size() + change->added.size() > kMostMovedRows) return std::nullopt;
  const std::vector<bool> kept = longest_rising(change->order);
  if (static_cast<std::size_t>(std::count(kept.begin(), kept.end(), false)) > kMostMovedRows) return std::nullopt;

  std::vector<std::string> roots;
  // Rows taken out from the last, so that the places of the others hold; then rows put in at
  // their places in `b` from the first on: once the rows that stay are in `b`'s order, each
  // lands where `b` has it. Each comes in as its folder alone, with a mark no record gives,
  // and is built below with the rows that read differently.
  for (auto it = change->gone.rbegin(); it != change->gone.rend(); ++it) {
    roots.push_back(std::move(marks[*it].first));
    marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(*it));
    rows.remove_row(*it);
  }
  const std::size_t first = change->stretch.first;
  std::vector<std::size_t> order = change->order;  // by row of the stretch as it now stands
  for (std::size_t at : change->added) {
    marks.insert(marks.begin() + static_cast<std::ptrdiff_t>(at), {b[at].root, std::string()});
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at - first), at);
    rows.insert_row(at, FolderRow{.name = {}, .path = b[at].root});
  }
  followed.folders_changed = !change->gone.empty() || !change->added.empty();
  move_into_order(rows, marks, first, order);

  for (std::size_t i = 0; i < b.size(); ++i) {
    if (same_mark(b[i], marks[i].second)) continue;
    roots.push_back(b[i].root);
    marks[i].second = record_mark(b[i]);
  }
  ProjectMarks now;
  mark_short_lists(scan, now);
  const auto same_folders = [](const List& x, const List& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [](const auto& p, const auto& q) { return p.first == q.first; });
  };
  followed.short_lists_changed = !same_folders(before.hidden, now.hidden) || before.ignored != now.ignored;
  if (!followed.short_lists_changed) {
    for (std::size_t i = 0; i < now.hidden.size(); ++i)
      if (before.hidden[i].second != now.hidden[i].second) roots.push_back(now.hidden[i].first);
  }
  before.hidden = std::move(now.hidden);
  before.ignored = std::move(now.ignored);
  return roots;
}

// `roots` sorted, each once, without those of projects that stand on the board (not hidden):
// they have no row in the folder lists. The board's projects are looked up among the few roots,
// not gathered into a set of their own on every refresh.
std::vector<std::string> roots_off_board(const LocalScan& scan, std::vector<std::string> roots) {
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  if (roots.empty()) return roots;
  std::vector<bool> on_board(roots.size(), false);
  for (const LocalRepo& repo : scan.board_repos) {
    if (repo.is_off_board()) continue;
    const auto it = std::lower_bound(roots.begin(), roots.end(), repo.root);
    if (it != roots.end() && *it == repo.root) on_board[static_cast<std::size_t>(it - roots.begin())] = true;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (on_board[i]) continue;
    if (kept != i) roots[kept] = std::move(roots[i]);  // a string moved onto itself is emptied
    ++kept;
  }
  roots.resize(kept);
  return roots;
}

// Puts the records that a patched scan changed (projects_changed) into the marks of the
// lists built from the scan it was patched from, and moves their new-folder rows to their new
// places. `hidden_moved` tells that the hidden projects stand in another order (a card
// moved), `ignored_changed` that an ignored row reads differently (a touch moved its
// lastSeenAt), so that list must be set anew. False, with nothing changed, when the new-folder
// list would hold other folders, the hidden list another number of them, or the ignored list
// other folders or another order (the lists must be rebuilt).
bool move_changed_rows(FolderRowModel& rows, const LocalScan& scan, ProjectMarks& marks, bool& hidden_moved,
                       bool& ignored_changed) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  using List = ProjectMarks::List;
  const auto find_mark = [](const List& list, const std::string& root) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == root; });
    return it == list.end() ? kNone : static_cast<std::size_t>(it - list.begin());
  };
  const auto find_repo = [](const std::vector<LocalRepo>& list, const std::string& root) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const LocalRepo& repo) { return repo.root == root; });
    return it == list.end() ? kNone : static_cast<std::size_t>(it - list.begin());
  };
  if (marks.suggestions.size() != scan.suggestions.size() || rows.rows().size() != marks.suggestions.size())
    return false;
  List hidden;
  for (const LocalRepo& repo : scan.board_repos)
    if (repo.is_off_board()) hidden.emplace_back(repo.root, record_mark(repo));
  if (hidden.size() != marks.hidden.size()) return false;
  struct Moved {
    std::size_t to;
    std::string root;
    std::size_t from;  // where its row stood before any row moved
  };
  std::vector<Moved> moved;
  std::vector<std::size_t> ignored_reread;  // places of ignored rows that read differently
  // A project on the board is in neither list (a moved card may change hundreds of them):
  // its root is not looked for among the thousands of new folders.
  for (const std::string& root : roots_off_board(scan, scan.projects_changed)) {
    const std::size_t was = find_mark(marks.suggestions, root);
    const std::size_t now = find_repo(scan.suggestions, root);
    if ((was == kNone) != (now == kNone)) return false;
    if (now != kNone) moved.push_back({now, root, was});
    const std::size_t ignored_was = find_mark(marks.ignored, root);
    const std::size_t ignored_now = find_repo(scan.ignored_repos, root);
    if (ignored_was != ignored_now) return false;
    if (ignored_now != kNone && !same_mark(scan.ignored_repos[ignored_now], marks.ignored[ignored_now].second))
      ignored_reread.push_back(ignored_now);
  }
  ignored_changed = !ignored_reread.empty();
  for (std::size_t at : ignored_reread) marks.ignored[at].second = record_mark(scan.ignored_repos[at]);
  hidden_moved = false;
  for (std::size_t i = 0; i < hidden.size(); ++i) hidden_moved = hidden_moved || hidden[i].first != marks.hidden[i].first;
  marks.hidden = std::move(hidden);
  // One row goes straight to its place. Several are parked at the end, then put at their
  // places from the first on: the rows that stay keep their order, so each lands where the
  // scan has it.
  const auto move = [&](std::size_t from, std::size_t to) {
    move_element(marks.suggestions, from, to);
    rows.move_row(from, to);
  };
  if (moved.size() == 1) {
    // Its place is known: the one row to move is not looked for again among thousands.
    move(moved.front().from, moved.front().to);
    marks.suggestions[moved.front().to].second = record_mark(scan.suggestions[moved.front().to]);
  } else if (!moved.empty()) {
    const std::size_t last_row = marks.suggestions.size() - 1;
    for (const Moved& m : moved) move(find_mark(marks.suggestions, m.root), last_row);
    std::sort(moved.begin(), moved.end(), [](const Moved& a, const Moved& b) { return a.to < b.to; });
    for (const Moved& m : moved) {
      move(find_mark(marks.suggestions, m.root), m.to);
      marks.suggestions[m.to].second = record_mark(scan.suggestions[m.to]);
    }
  }
  return true;
}

// When the label of each new-folder row that shows a time next reads differently, by root:
// the rows of folders without a session, whose label is the time since the folder was last
// used. Kept per row so that a rollover rebuilds the rows that are due and no others, and in
// time order, so that neither the earliest nor the rows due by now take a pass over the
// thousands of rows that are not.
class LabelDues {
 public:
  // Moved, never copied: the time order points at the keys of its own map.
  LabelDues() = default;
  LabelDues(LabelDues&&) noexcept = default;
  LabelDues& operator=(LabelDues&&) noexcept = default;
  LabelDues(const LabelDues&) = delete;
  LabelDues& operator=(const LabelDues&) = delete;

  void set(const std::string& root, std::int64_t at) {
    auto [it, fresh] = by_root_.try_emplace(root);
    if (!fresh) by_time_.erase(it->second);
    it->second = by_time_.emplace(at, &it->first);
  }
  void erase(const std::string& root) {
    const auto it = by_root_.find(root);
    if (it == by_root_.end()) return;
    by_time_.erase(it->second);
    by_root_.erase(it);
  }
  void clear() {
    by_time_.clear();
    by_root_.clear();
  }
  std::int64_t earliest() const {
    return by_time_.empty() ? std::numeric_limits<std::int64_t>::max() : by_time_.begin()->first;
  }
  // The roots due at or before `now`, earliest first.
  std::vector<std::string> due_by(std::int64_t now) const {
    std::vector<std::string> roots;
    for (auto it = by_time_.begin(); it != by_time_.end() && it->first <= now; ++it) roots.push_back(*it->second);
    return roots;
  }

 private:
  using ByTime = std::multimap<std::int64_t, const std::string*>;  // pointing at by_root_'s keys
  ByTime by_time_;
  std::unordered_map<std::string, ByTime::iterator> by_root_;
};

// Sets the dues of `roots` (all the scan's suggestions when none) as read at `now`.
void note_label_dues(LabelDues& dues, const LocalScan& scan, const std::vector<std::string>* roots, std::int64_t now) {
  std::unordered_set<std::string_view> with_session;
  for (const LocalSession& session : scan.sessions) with_session.insert(session.root);
  std::unordered_set<std::string_view> wanted;
  if (roots != nullptr) {
    wanted.insert(roots->begin(), roots->end());
    for (const std::string& root : *roots) dues.erase(root);
  } else {
    dues.clear();
  }
  for (const LocalRepo& repo : scan.suggestions) {
    if (roots != nullptr && !wanted.contains(repo.root)) continue;
    if (with_session.contains(repo.root)) continue;
    const RelativeTime ago = relative_time_until(now, repo.last_seen_at);
    if (ago.text.empty() || ago.changes_at == std::numeric_limits<std::int64_t>::max()) continue;
    dues.set(repo.root, ago.changes_at);
  }
}

// Rebuilds only the rows of `roots` in the window's new-folder and hidden-project lists, whose
// other rows stay as `scan`'s project lists are those the rows were built from, and sets their
// dues.
void rebuild_folder_rows(BoardWindowHandle& window, const LocalScan& scan, const std::vector<std::string>& roots,
                         const std::string& home, std::int64_t now, LabelDues& dues) {
  // A rollover may make thousands of rows due at once: one pass over each list, not one per root.
  const std::unordered_set<std::string_view> wanted(roots.begin(), roots.end());
  LocalScan part;
  std::vector<std::size_t> new_rows;
  std::vector<std::size_t> hidden_rows;
  std::unordered_set<std::string_view> found;
  for (std::size_t i = 0; i < scan.suggestions.size(); ++i) {
    const std::string& root = scan.suggestions[i].root;
    if (wanted.contains(root) && found.insert(root).second) new_rows.push_back(i);
  }
  for (std::size_t i : new_rows) part.suggestions.push_back(scan.suggestions[i]);
  std::size_t hidden = 0;
  for (const LocalRepo& repo : scan.board_repos) {
    if (!repo.is_off_board()) continue;
    if (wanted.contains(repo.root)) {
      hidden_rows.push_back(hidden);
      part.board_repos.push_back(repo);
    }
    ++hidden;
  }
  for (const LocalSession& session : scan.sessions)
    if (wanted.contains(session.root)) part.sessions.push_back(session);
  FolderLists lists = build_folder_rows(part, home, now);
  FolderRowModel* new_folders = window.get_new_folders();
  for (std::size_t i = 0; i < new_rows.size() && i < lists.new_folders.size(); ++i)
    new_folders->set_row(new_rows[i], std::move(lists.new_folders[i]));
  if (FolderRowModel* hidden_projects = window.get_hidden_projects()) {
    for (std::size_t i = 0; i < hidden_rows.size() && i < lists.hidden_projects.size(); ++i)
      hidden_projects->set_row(hidden_rows[i], std::move(lists.hidden_projects[i]));
  }
  // The part holds the suggestions of `roots` with all their sessions: their dues read the same
  // from it as from the whole scan, without another pass over thousands of folders.
  note_label_dues(dues, part, &roots, now);
}

std::int64_t earliest_due(const LabelDues& dues) { return dues.earliest(); }

// The longest step of a relabel after the first: short enough that a frame and the user's
// input come between two steps, long enough that 20,000 rows take well under a second.
constexpr std::chrono::milliseconds kRelabelStep{4};

// Relabels the new-folder rows that still wait for it, a step per turn of the loop, for as
// long as change `id` stands (a newer switch or refresh replaces it, a rebuild drops it) and
// the shelf shows them: a closed shelf's rows wait until it opens, whose refresh goes on.
void relabel_step(BoardWindowHandle window, QPointer<FolderRowModel> rows, std::uint64_t id, std::size_t from) {
  defer(std::chrono::milliseconds(0), [window, rows, id, from] {
    if (rows.isNull() || !window.alive() || !window.get_shelf_open()) return;
    const auto until = std::chrono::steady_clock::now() + kRelabelStep;
    const std::optional<std::size_t> next =
        rows->settle(id, from, [&] { return std::chrono::steady_clock::now() >= until; });
    if (next && *next < rows->rows().size()) relabel_step(window, rows, id, *next);
  });
}

// Gives every new-folder row the label it reads in the current language at `now`, where it
// stands: a row whose label reads the same is not touched, so a language switch changes the
// rows' labels and nothing else. The rows the shelf shows take it at once (the model hands
// them out relabelled as the view reads them again), every row that comes into sight later
// as it is read, the others in steps of a few milliseconds. With `every_row` (a switch) every
// row is relabelled; without, the rows that still waited for an earlier relabel, now from
// this scan. The times do not depend on the language, so the dues stay. False, with nothing
// changed, when the rows are not those of `scan`'s suggestions.
bool relabel_new_folders(BoardWindowHandle& window, FolderRowModel& rows, const std::shared_ptr<const LocalScan>& scan,
                         std::int64_t now, bool every_row) {
  const std::vector<FolderRow>& shown = rows.rows();
  if (shown.size() != scan->suggestions.size()) return false;
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (shown[i].path != scan->suggestions[i].root) return false;
  // What the labels are made from, held for as long as a row waits: the scan and the newest
  // session of each folder.
  struct Source {
    std::shared_ptr<const LocalScan> scan;
    std::unordered_map<std::string_view, const LocalSession*> newest;
    std::int64_t now = 0;
  };
  auto source = std::make_shared<Source>();
  source->scan = scan;
  source->now = now;
  for (const LocalSession& session : scan->sessions) {
    const LocalSession*& top = source->newest[session.root];
    if (top == nullptr || session.last_seen_at > top->last_seen_at) top = &session;
  }
  const std::uint64_t id = rows.defer_change(
      [source](std::size_t i, FolderRow& row) {
        const std::vector<LocalRepo>& suggestions = source->scan->suggestions;
        // A row the list moved since stands for another folder here: the refresh that moved
        // it relabels it from its own scan.
        if (i >= suggestions.size() || suggestions[i].root != row.path) return false;
        const auto it = source->newest.find(row.path);
        std::string label =
            new_folder_label(suggestions[i], it == source->newest.end() ? nullptr : it->second, source->now);
        if (label == row.ai_label) return false;
        row.ai_label = std::move(label);
        return true;
      },
      every_row);
  if (rows.change_pending()) relabel_step(window, QPointer<FolderRowModel>(&rows), id, 0);
  return true;
}

}  // namespace

// What the window's folder lists were last built from (set_folder_lists).
struct FolderListsMemo {
  QPointer<FolderRowModel> rows;        // the window's model the rows went to
  std::weak_ptr<const LocalScan> scan;  // not held, so that the scan cache may reuse its lists
  std::shared_ptr<const std::unordered_set<std::string>> missing;  // the folders the scan was cut by
  std::uint64_t projects_id = 0;        // the scan's
  SessionMarks marks;                   // the scan's
  ProjectMarks projects;                // the scan's
  std::uint64_t seen_version = 0;  // of the seen list's view
  bool shelf_open = false;
  // Every folder of the lists is in the seen list's view: opening or closing the shelf
  // changes nothing then, and the seen list need not be compared with thousands of folders
  // again (nor once a job has added the marked folders to it: that keeps its version).
  bool all_seen = false;
  std::string home;
  Lang lang = Lang::Unknown;  // of the lists' own labels and of every row but the new folders'
  // The new-folder rows still read in another language than `lang`: a switch while the shelf
  // was closed, which nobody saw; they are relabelled when it opens.
  bool relabel = false;
  std::int64_t from = 0;
  std::int64_t until = 0;  // the earliest of `dues`
  LabelDues dues;
  FolderLists lists;  // without its rows
};

// The folder lists' rows that wait for a step of their own (set_folder_lists_or_step): what
// the last refresh that left them asked for. The scan is held until the step (the next turn of
// the loop) or a refresh that takes it over: a scan the cache let go meanwhile would leave the
// rows nothing to follow.
struct FolderListsStep {
  bool pending = false;
  bool posted = false;    // a step is on its way
  bool building = false;  // a job builds the lists anew; its answer does the step
  std::shared_ptr<const LocalScan> scan;
  std::shared_ptr<const std::unordered_set<std::string>> missing;
  std::string home;
  std::int64_t now = 0;
  std::string data_home;
};

namespace {

// The rows of the open shelf whose label's time has rolled over since the lists were built:
// the rows do not depend on the seen list and the shelf, only the unseen mark does. Their
// times are read only on the open shelf, and opening it refreshes the board: while it is
// closed a time rolling over leaves the rows as they are, and is not due. On the open shelf a
// time rolling over rebuilds the rows that are due, through the same in-place paths as any
// other change of a few rows.
struct DueRows {
  bool rolled = false;             // the earliest due time has passed
  std::vector<std::string> roots;  // the rows due by now
};

DueRows rows_due(const FolderListsMemo& last, bool shelf_open, std::int64_t now) {
  DueRows due;
  due.rolled = shelf_open && now >= last.until;
  if (due.rolled) due.roots = last.dues.due_by(now);
  return due;
}

// How the window's lists can follow the scan without being built anew; all false: they
// cannot.
struct InPlacePath {
  bool same_scan = false;      // the very scan the rows were built from
  bool same_projects = false;  // another scan with the same project lists
  bool patched = false;        // a scan patched from that one; its changed rows already moved
  std::optional<std::vector<std::string>> changed;  // the roots of the records that changed
  bool folders_changed = false;                      // with `changed`: new-folder rows came or went
  bool any() const { return same_scan || same_projects || patched || changed; }
};

// The settings' two short lists, the hidden and the ignored projects, and their labels, built
// anew from `scan`.
void set_short_lists(BoardWindowHandle& window, FolderListsMemo& last, const LocalScan& scan, const std::string& home,
                     std::int64_t now) {
  LocalScan part;
  part.board_repos = scan.board_repos;
  part.ignored_repos = scan.ignored_repos;
  part.sessions = scan.sessions;
  FolderLists small = build_folder_rows(part, home, now);
  window.set_ignored_folders(std::move(small.ignored_folders));
  window.set_hidden_projects(std::move(small.hidden_projects));
  last.lists.ignored_folders_label = std::move(small.ignored_folders_label);
  last.lists.hidden_projects_label = std::move(small.hidden_projects_label);
}

// Which in-place path fits `scan` against what the lists were built from, with the same
// window, missing folders and home, no clock going back, and (after a rollover) rows due or
// another language. A patched scan's changed rows are moved to their places here, new-folder
// rows that came or went put in or taken out, and the short lists set anew when the hidden
// projects stand in another order (a card moved) or either holds other projects.
InPlacePath in_place_path(BoardWindowHandle& window, FolderListsMemo& last, FolderRowModel* model,
                          const std::shared_ptr<const LocalScan>& scan,
                          const std::shared_ptr<const std::unordered_set<std::string>>& missing,
                          const std::string& home, std::int64_t now, Lang lang, const DueRows& due) {
  InPlacePath path;
  // A language switch changes the labels, never which rows there are: the rows stay and are
  // relabelled where they stand.
  const bool same_inputs = model != nullptr && last.rows == model && last.missing == missing && last.home == home &&
                           now >= last.from && (!due.rolled || !due.roots.empty() || last.lang != lang);
  if (!same_inputs) return path;
  path.same_scan = is_same_scan(last.scan, scan);
  if (path.same_scan) return path;
  path.same_projects = scan->projects_id != 0 && scan->projects_id == last.projects_id;
  if (path.same_projects) return path;
  // A scan patched from the one the rows were built from (a record was written: a tool call
  // moves its lastSeenAt): its changed records' rows are moved and rebuilt, the others stay.
  bool hidden_moved = false;
  bool ignored_changed = false;
  FollowedLists followed;
  path.patched = scan->projects_base != 0 && scan->projects_base == last.projects_id &&
                 move_changed_rows(*model, *scan, last.projects, hidden_moved, ignored_changed);
  if (!path.patched) {
    // Another project part, several changes on from the one the rows were built from, say (a
    // hidden board sees every change at once when it opens), or one whose lists hold other
    // folders (one was added from the shelf, or used for the first time): the rows that
    // changed place are moved, those that came or went put in or taken out, and the rows of
    // the records that changed rebuilt.
    path.changed = follow_changed_records(*model, last.projects, *scan, followed);
    path.folders_changed = path.changed && followed.folders_changed;
  }
  if ((path.changed && followed.short_lists_changed) || ignored_changed) {
    set_short_lists(window, last, *scan, home, now);
  } else if (hidden_moved) {
    std::vector<FolderRow> hidden;
    std::size_t pos = 0;
    while (auto row = next_folder_row(scan->board_repos, &pos, home, scan->sessions)) hidden.push_back(std::move(*row));
    window.set_hidden_projects(std::move(hidden));
  }
  return path;
}

// Follows the scan in place along `path`: rebuilds the rows of the roots that are due or
// whose sessions or records changed, relabels the lists in a new language (the new-folder
// rows once the shelf shows them) and takes what changed into `last`. False when the
// new-folder rows turned out not to be the scan's: the lists must be built anew.
bool patch_rows_in_place(BoardWindowHandle& window, FolderListsMemo& last, FolderRowModel& model,
                         const std::shared_ptr<const LocalScan>& scan, InPlacePath path,
                         std::vector<std::string> due_roots, const std::string& home, std::int64_t now, Lang lang,
                         bool shelf_open) {
  std::vector<std::string> roots = std::move(due_roots);
  if (!path.same_scan) {
    SessionMarks marks = session_marks(scan->sessions);
    std::vector<std::string> session_roots = changed_roots(last.marks, marks);
    roots.insert(roots.end(), session_roots.begin(), session_roots.end());
    if (path.changed) roots.insert(roots.end(), path.changed->begin(), path.changed->end());
    if (path.patched) roots.insert(roots.end(), scan->projects_changed.begin(), scan->projects_changed.end());
    last.scan = scan;
    last.marks = std::move(marks);
    if (path.patched) last.projects_id = scan->projects_id;
    if (path.changed) {
      last.projects_id = scan->projects_id;
      last.lists.new_folder_count = static_cast<int>(scan->suggestions.size());
    }
  }
  roots = roots_off_board(*scan, std::move(roots));
  if (!roots.empty()) {
    rebuild_folder_rows(window, *scan, roots, home, now, last.dues);
    last.until = earliest_due(last.dues);
  }
  if (last.lang != lang) {
    // The lists' own labels and the short lists of the settings follow at once; the
    // thousands of new-folder rows only where the shelf shows them.
    set_short_lists(window, last, *scan, home, now);
    last.lang = lang;
    last.relabel = true;
  }
  if (shelf_open && (last.relabel || model.change_pending())) {
    // Rows that are not the scan's are built anew, in the language of now. Rows that still
    // wait for an earlier relabel take it from this scan: the one they were to take it from
    // may hold other sessions by now.
    const bool relabelled = relabel_new_folders(window, model, scan, now, last.relabel);
    last.relabel = !relabelled;
    return relabelled;
  }
  return true;
}

// Sets the lists' counts, unseen mark and labels as `last` holds them; the mark is taken again
// only when the seen list, the shelf or (`folders_changed`) the new folders changed.
void set_list_heads(BoardWindowHandle& window, FolderListsMemo& last, const std::shared_ptr<const LocalScan>& scan,
                    SeenNewView seen, bool shelf_open, bool folders_changed, const std::string& data_home,
                    const SeenJobRunner& seen_jobs) {
  const bool same_seen = last.seen_version == seen.version;
  if (!same_seen || last.shelf_open != shelf_open || folders_changed) {
    if (same_seen && last.all_seen && !folders_changed) {
      last.lists.new_folders_unseen = false;
    } else {
      last.lists.new_folders_unseen = new_folders_unseen(data_home, scan, seen, shelf_open, seen_jobs);
      last.all_seen = shelf_open || !last.lists.new_folders_unseen;
    }
    last.seen_version = seen.version;
    last.shelf_open = shelf_open;
  }
  window.set_new_folder_count(last.lists.new_folder_count);
  window.set_new_folders_unseen(last.lists.new_folders_unseen);
  window.set_ignored_folders_label(last.lists.ignored_folders_label);
  window.set_hidden_projects_label(last.lists.hidden_projects_label);
}

// The folder lists built anew from a scan, with what `FolderListsMemo` keeps of them: all of
// it read from the scan alone, so that a job may make it (whose labels then read in the
// language current while it ran, `lang` when it started).
struct BuiltLists {
  std::shared_ptr<const LocalScan> scan;
  std::shared_ptr<const std::unordered_set<std::string>> missing;
  std::string home;
  std::int64_t now = 0;
  Lang lang = Lang::Unknown;
  FolderLists lists;
  LabelDues dues;
  SessionMarks marks;
  ProjectMarks projects;
};

BuiltLists build_lists_anew(std::shared_ptr<const LocalScan> scan,
                            std::shared_ptr<const std::unordered_set<std::string>> missing, std::string home,
                            std::int64_t now, Lang lang) {
  BuiltLists built;
  built.lists = build_folder_rows(*scan, home, now);
  note_label_dues(built.dues, *scan, nullptr, now);
  built.marks = session_marks(scan->sessions);
  built.projects = project_marks(*scan);
  built.scan = std::move(scan);
  built.missing = std::move(missing);
  built.home = std::move(home);
  built.now = now;
  built.lang = lang;
  return built;
}

// Sets every list of `built` on the window, with the unseen mark of the seen list and the
// shelf as they are, and notes in `last` what they were built from. Returns when a time in
// their labels first reads differently.
std::int64_t set_built_lists(BoardWindowHandle& window, FolderListsMemo& last, FolderRowModel* model,
                             BuiltLists built, SeenNewView seen, bool shelf_open, const std::string& data_home,
                             const SeenJobRunner& seen_jobs) {
  FolderLists& lists = built.lists;
  lists.new_folders_unseen = new_folders_unseen(data_home, built.scan, seen, shelf_open, seen_jobs);
  const bool all_seen = shelf_open || !lists.new_folders_unseen;
  window.set_new_folder_count(lists.new_folder_count);
  window.set_new_folders_unseen(lists.new_folders_unseen);
  window.set_new_folders(std::move(lists.new_folders));
  window.set_ignored_folders_label(lists.ignored_folders_label);
  window.set_ignored_folders(std::move(lists.ignored_folders));
  window.set_hidden_projects_label(lists.hidden_projects_label);
  window.set_hidden_projects(std::move(lists.hidden_projects));
  const std::int64_t until = lists.labels_change_at;
  lists.new_folders.clear();
  lists.ignored_folders.clear();
  lists.hidden_projects.clear();
  const std::uint64_t projects_id = built.scan->projects_id;
  const std::int64_t due = std::min(until, earliest_due(built.dues));
  last = FolderListsMemo{model,        built.scan, std::move(built.missing), projects_id, std::move(built.marks),
                         std::move(built.projects), seen.version, shelf_open, all_seen, std::move(built.home),
                         built.lang, false, built.now, due, std::move(built.dues), std::move(lists)};
  return until;
}

// Builds every list from `scan` and sets it on the window (set_built_lists).
std::int64_t set_lists_anew(BoardWindowHandle& window, FolderListsMemo& last, FolderRowModel* model,
                            const std::shared_ptr<const LocalScan>& scan,
                            const std::shared_ptr<const std::unordered_set<std::string>>& missing, SeenNewView seen,
                            bool shelf_open, const std::string& home, std::int64_t now, Lang lang,
                            const std::string& data_home, const SeenJobRunner& seen_jobs) {
  return set_built_lists(window, last, model, build_lists_anew(scan, missing, home, now, lang), std::move(seen),
                         shelf_open, data_home, seen_jobs);
}

// Sets the folder lists (folders.h) on the window and returns when a time in their labels
// would first read differently (never while the shelf is closed). The lists of a large store
// have thousands of rows, so when the window holds lists built from the same scan and inputs,
// and no time in their labels has changed since, its rows are left as they are; when the scan
// differs from that one only in its sessions or in a few records, only the rows of the roots
// that changed are built.
std::int64_t set_folder_lists(BoardWindowHandle& window, const std::shared_ptr<const LocalScan>& scan,
                              const std::shared_ptr<const std::unordered_set<std::string>>& missing,
                              SeenNewView seen, bool shelf_open, const std::string& home, std::int64_t now,
                              const std::string& data_home, FolderListsMemo& last, const SeenJobRunner& seen_jobs) {
  VL_ASSERT_UI_THREAD();
  FolderRowModel* model = window.get_new_folders();
  DueRows due = rows_due(last, shelf_open, now);
  const Lang lang = current_lang();
  InPlacePath path = in_place_path(window, last, model, scan, missing, home, now, lang, due);
  const bool folders_changed = path.folders_changed;
  if (path.any() && patch_rows_in_place(window, last, *model, scan, std::move(path), std::move(due.roots), home, now,
                                        lang, shelf_open)) {
    set_list_heads(window, last, scan, seen, shelf_open, folders_changed, data_home, seen_jobs);
    return shelf_open ? last.until : std::numeric_limits<std::int64_t>::max();
  }
  const std::int64_t until =
      set_lists_anew(window, last, model, scan, missing, seen, shelf_open, home, now, lang, data_home, seen_jobs);
  return shelf_open ? until : std::numeric_limits<std::int64_t>::max();
}

// The heads of the lists for `scan` while their rows wait for a step: the new folders' count
// and unseen mark, which the closed shelf's button shows. The mark is taken again unless the
// rows were built from the same project lists, cut by the same missing folders, with the
// same seen list and the shelf closed.
void set_heads_ahead(BoardWindowHandle& window, const FolderListsMemo& last, const std::shared_ptr<const LocalScan>& scan,
                     const std::shared_ptr<const std::unordered_set<std::string>>& missing, SeenNewView seen,
                     const std::string& data_home, const SeenJobRunner& seen_jobs) {
  window.set_new_folder_count(static_cast<int>(scan->suggestions.size()));
  const bool same_folders = last.rows == window.get_new_folders() && last.missing == missing &&
                            scan->projects_id != 0 && scan->projects_id == last.projects_id;
  const bool unseen = same_folders && last.seen_version == seen.version && !last.shelf_open
                          ? last.lists.new_folders_unseen
                          : new_folders_unseen(data_home, scan, seen, false, seen_jobs);
  window.set_new_folders_unseen(unseen);
}

// Whether set_folder_lists would build the lists anew for these inputs with the shelf closed:
// the window holds no lists built with the same missing folders and home (its first lists
// above all), or the clock went back.
bool builds_anew(const FolderListsMemo& last, const FolderRowModel* model,
                 const std::shared_ptr<const std::unordered_set<std::string>>& missing, const std::string& home,
                 std::int64_t now) {
  return model != nullptr && !(last.rows == model && last.missing == missing && last.home == home && now >= last.from);
}

// What a step reaches: the window, the step and the memo of the board caches, and the runners
// of the seen list's jobs and of the lists' own.
struct StepParts {
  BoardWindowHandle window;
  std::shared_ptr<FolderListsStep> step;
  std::shared_ptr<FolderListsMemo> memo;
  SeenJobRunner seen_jobs;
  FolderListsJobRunner jobs;
};

void run_folder_lists_step(const StepParts& parts, bool may_build_on_job);

// Builds the lists anew from the step's scan on a job: 20,000 rows (their paths, labels and
// marks) take the thread tens of milliseconds. The answer sets them when the rows still wait
// and no lists with the same inputs were set meanwhile (the rows were brought up to date for
// the shelf, the settings or a shelf action), and then has them follow, in place, the newer
// scan or the other language that a refresh asked for while the job ran. An answer built with
// other missing folders or another home than the step now has is dropped, and the step runs
// again.
void build_lists_on_job(const StepParts& parts) {
  FolderListsStep& step = *parts.step;
  step.building = true;
  auto answer = [parts](std::shared_ptr<BuiltLists> built) {
    FolderListsStep& step = *parts.step;
    step.building = false;
    if (!step.pending || !parts.window.alive()) return;
    BoardWindowHandle window = parts.window;
    FolderRowModel* model = window.get_new_folders();
    FolderListsMemo& last = *parts.memo;
    if (built->missing != step.missing || built->home != step.home ||
        !builds_anew(last, model, built->missing, built->home, built->now)) {
      run_folder_lists_step(parts, true);
      return;
    }
    step.pending = false;
    std::shared_ptr<const LocalScan> scan = std::move(step.scan);
    const bool follow = !is_same_scan(built->scan, scan) || built->lang != current_lang();
    const bool shelf_open = window.get_shelf_open();
    std::shared_ptr<const LocalScan> built_from = built->scan;
    (void)set_built_lists(window, last, model, std::move(*built), seen_new_view(step.data_home), shelf_open,
                          step.data_home, parts.seen_jobs);
    if (follow)
      (void)set_folder_lists(window, scan, step.missing, seen_new_view(step.data_home), shelf_open, step.home, step.now,
                             step.data_home, last, parts.seen_jobs);
    // A scan the cache has let go meanwhile is freed off this thread.
    release_on_job(std::move(built_from));
    release_on_job(std::move(scan));
  };
  auto job = [scan = step.scan, missing = step.missing, home = step.home, now = step.now, lang = current_lang(),
              answer = std::move(answer)] {
    auto built = std::make_shared<BuiltLists>(build_lists_anew(scan, missing, home, now, lang));
    (void)post_to_ui([answer, built] { answer(built); });
  };
  if (parts.jobs) {
    parts.jobs(std::move(job));
  } else {
    start_job([job = std::move(job)](std::stop_token) { job(); });
  }
}

// Brings the rows that wait for a step up to the scan their last refresh asked for, with the
// seen list as it is now and the shelf as it is now. With `may_build_on_job`, lists to be
// built anew while no row is in sight are built on a job (build_lists_on_job), and while such
// a job runs its answer does the step.
void run_folder_lists_step(const StepParts& parts, bool may_build_on_job) {
  FolderListsStep& step = *parts.step;
  if (!step.pending) return;
  BoardWindowHandle window = parts.window;
  if (may_build_on_job && window.alive()) {
    if (step.building) return;
    const bool in_sight = window.get_shelf_open() || window.get_settings_shown();
    if (!in_sight && can_post_to_ui() &&
        builds_anew(*parts.memo, window.get_new_folders(), step.missing, step.home, step.now)) {
      build_lists_on_job(parts);
      return;
    }
  }
  step.pending = false;
  std::shared_ptr<const LocalScan> scan = std::move(step.scan);
  if (window.alive())
    (void)set_folder_lists(window, scan, step.missing, seen_new_view(step.data_home), window.get_shelf_open(), step.home,
                           step.now, step.data_home, *parts.memo, parts.seen_jobs);
  // A scan the cache has let go meanwhile is freed off this thread.
  release_on_job(std::move(scan));
}

}  // namespace

// The scan without the suggestions whose folder is `missing`; the scan itself when none is.
// The last answer is kept in the caches, as a refresh without a change asks the same again. The
// copy keeps the scan's names of its project lists, which hold for one set of missing
// folders: a reader compares that set too.
std::shared_ptr<const LocalScan> without_missing_folders(const std::shared_ptr<const LocalScan>& scan,
                                                         const std::shared_ptr<const std::unordered_set<std::string>>& missing,
                                                         BoardCaches& caches) {
  VL_ASSERT_UI_THREAD();
  MissingFoldersCut& last = cache_in(caches.missing_cut);
  if (missing->empty()) return scan;
  if (last.missing == missing && is_same_scan(last.scan, scan)) {
    if (last.filtered) return last.filtered;
    return scan;
  }
  const auto gone = [&](const LocalRepo& repo) { return missing->contains(repo.root); };
  std::shared_ptr<LocalScan> filtered;
  if (std::any_of(scan->suggestions.begin(), scan->suggestions.end(), gone)) {
    filtered = std::make_shared<LocalScan>();
    LocalScan& copy = *filtered;
    copy.sessions = scan->sessions;
    copy.open_sessions = scan->open_sessions;
    copy.board_repos = scan->board_repos;
    copy.ignored_repos = scan->ignored_repos;
    copy.projects_id = scan->projects_id;
    copy.projects_base = scan->projects_base;
    copy.projects_changed = scan->projects_changed;
    // A scan patched from the last one, with the same folders missing: the last copy's
    // suggestions with the changed records put in, when nothing else holds that copy.
    bool patched = false;
    if (last.filtered && last.missing == missing && scan->projects_base != 0 &&
        scan->projects_base == last.projects_id && last.filtered.use_count() == 1) {
      copy.suggestions = std::move(last.filtered->suggestions);
      patched = put_in_changed_records(copy.suggestions.edit(), *scan, gone);
    }
    if (!patched) {
      copy.suggestions.clear();
      copy.suggestions.reserve(scan->suggestions.size());
      for (const LocalRepo& repo : scan->suggestions)
        if (!gone(repo)) copy.suggestions.push_back(repo);
    }
  }
  // The copy made for the last scan, as many records as it has suggestions, is freed off
  // this thread.
  release_on_job(std::exchange(last.filtered, nullptr));
  last = MissingFoldersCut{scan, scan->projects_id, missing, filtered};
  if (filtered) return filtered;
  return scan;
}

// set_folder_lists, or, with `in_step` while no row of the lists is in sight (the shelf
// closed, the settings not shown), the heads at once and the rows in a step of their own on a
// later turn of the loop: following 20,000 folders to another scan takes the thread several
// milliseconds, which opening the board need not wait for, and building them anew is left to
// a job (run_folder_lists_step). A refresh that comes while the step waits takes it over: the
// step follows that refresh's scan (also without `in_step` while the rows would be built
// anew: the job under way builds them), or, when the rows are in sight, the refresh follows
// its scan itself and the step has nothing left to do.
std::int64_t set_folder_lists_or_step(BoardWindowHandle& window, const std::shared_ptr<const LocalScan>& scan,
                                      const std::shared_ptr<const std::unordered_set<std::string>>& missing,
                                      SeenNewView seen, bool shelf_open, const std::string& home, std::int64_t now,
                                      const std::string& data_home, BoardCaches& caches, bool in_step) {
  FolderListsMemo& last = cache_in(caches.folder_lists);
  FolderListsStep& step = cache_in(caches.folder_lists_step);
  const bool joins_step = in_step || (step.pending && builds_anew(last, window.get_new_folders(), missing, home, now));
  if (!joins_step || shelf_open || window.get_settings_shown()) {
    step.pending = false;
    release_on_job(std::exchange(step.scan, nullptr));
    return set_folder_lists(window, scan, missing, std::move(seen), shelf_open, home, now, data_home, last,
                            caches.seen_new_jobs);
  }
  set_heads_ahead(window, last, scan, missing, seen, data_home, caches.seen_new_jobs);
  step.pending = true;
  release_on_job(std::exchange(step.scan, scan));
  step.missing = missing;
  step.home = home;
  step.now = now;
  step.data_home = data_home;
  if (!step.posted) {
    step.posted = true;
    defer(std::chrono::milliseconds(0), [parts = StepParts{window, caches.folder_lists_step, caches.folder_lists,
                                                           caches.seen_new_jobs, caches.folder_lists_jobs}] {
      parts.step->posted = false;
      run_folder_lists_step(parts, true);
    });
  }
  return std::numeric_limits<std::int64_t>::max();
}

void settle_folder_lists(const BoardWindowHandle& window, const AppStateHandle& state, const RefreshEnv& env) {
  VL_ASSERT_UI_THREAD();
  BoardCaches& caches = refresh_caches(env, state);
  if (!caches.folder_lists_step || !caches.folder_lists_step->pending) return;
  (void)cache_in(caches.folder_lists);
  run_folder_lists_step(
      StepParts{window, caches.folder_lists_step, caches.folder_lists, caches.seen_new_jobs, caches.folder_lists_jobs},
      false);
}

bool folder_lists_pending(const AppStateHandle& state, const RefreshEnv& env) {
  VL_ASSERT_UI_THREAD();
  const BoardCaches& caches = refresh_caches(env, state);
  return caches.folder_lists_step && caches.folder_lists_step->pending;
}

}  // namespace vl::app
