#include "app/board/refresh.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <unordered_set>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/ui_thread.h"
#include "app/board/banner.h"
#include "app/board/board_caches.h"
#include "app/board/dock.h"
#include "app/board/first_scan.h"
#include "app/board/folders.h"
#include "app/board/history_view.h"
#include "app/board/language.h"
#include "app/board/links.h"
#include "app/bridge/board_window_handle.h"
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "core/local/registry.h"
#include "core/server/config.h"
#include "core/shared/env.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/json.h"
#include "core/shared/paths.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

RefreshEnv complete(const RefreshEnv& env) {
  RefreshEnv full = env;
  if (full.lookups == nullptr) full.lookups = &board_lookups();
  if (!full.now_ms) full.now_ms = [] { return static_cast<std::int64_t>(now_ms()); };
  if (!full.mono_now) full.mono_now = [] { return std::chrono::steady_clock::now(); };
  if (!full.is_alive) full.is_alive = [](std::uint32_t pid) { return is_pid_alive(static_cast<std::int32_t>(pid)); };
  if (!full.home) full.home = home_folder;
  return full;
}

// The debug line of the cards: what an end-to-end test reads back.
std::string cards_dump(const std::vector<ProjectCard>& cards) {
  Json list = Json::array();
  for (const ProjectCard& card : cards) {
    Json item = Json::object();
    item["folder"] = card.folder;
    item["name"] = card.name;
    item["status"] = card.status;
    item["task"] = card.task;
    item["activity"] = card.activity;
    item["agent"] = card.agent;
    item["sessions"] = card.sessions.size();
    list.push_back(std::move(item));
  }
  return stringify(list);
}

void trace_cards(const std::vector<ProjectCard>& cards, std::string& last) {
  if (!debug_enabled()) return;
  VL_ASSERT_UI_THREAD();
  std::string dump = cards_dump(cards);
  if (dump == last) return;
  last = dump;
  debug_log("판 카드: " + dump);
}

std::string extras_summary_text(std::size_t n, std::size_t m) {
  if (m == 0) return localize(fmt::format("그 밖 {}개 작업 중", n), fmt::format("{} more working", n));
  return localize(fmt::format("그 밖 {}개 · {}개 입력 대기", n, m), fmt::format("{} more · {} waiting", n, m));
}

std::string working_summary_text(std::size_t running) {
  if (running == 0) return localize("조용함", "Quiet");
  return localize(fmt::format("{}개 작업 중", running), fmt::format("{} working", running));
}

std::string empty_title_text(std::size_t candidates) {
  if (candidates == 0) return localize("아직 등록한 프로젝트가 없습니다", "No projects yet");
  return localize(fmt::format("새 폴더 {}개가 기다립니다", candidates),
                  fmt::format("{} new folder{} waiting", candidates, candidates == 1 ? "" : "s"));
}

std::string empty_hint_text(std::size_t candidates, bool suggest) {
  if (candidates > 0) {
    return localize("머리글의 \"새 폴더\" 를 눌러 프로젝트로 추가하세요.",
                    "Open \"New folders\" in the header to add them as projects.");
  }
  if (suggest) {
    return localize("Claude Code·Codex 를 쓰면 그 폴더가 여기에 제안됩니다.",
                    "Use Claude Code or Codex and that folder is suggested here.");
  }
  return localize("Claude Code·Codex 를 쓰면 그 폴더가 \"새 폴더\" 로 제안됩니다.",
                  "Use Claude Code or Codex and that folder shows up under \"New folders\".");
}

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

}  // namespace

// The last answer of without_missing_folders.
struct MissingFoldersCut {
  // Neither is held, so that the scan cache may reuse the scan's lists.
  std::weak_ptr<const LocalScan> scan;
  std::uint64_t projects_id = 0;  // the scan's
  std::shared_ptr<const std::unordered_set<std::string>> missing;
  std::shared_ptr<LocalScan> filtered;  // null: the scan has none of the missing folders
};

namespace {

// The scan without the suggestions whose folder is `missing`; the scan itself when none is.
// The last answer is kept in `last`, as a refresh without a change asks the same again. The
// copy keeps the scan's names of its project lists, which hold for one set of missing
// folders: a reader compares that set too.
std::shared_ptr<const LocalScan> without_missing_folders(const std::shared_ptr<const LocalScan>& scan,
                                                         const std::shared_ptr<const std::unordered_set<std::string>>& missing,
                                                         MissingFoldersCut& last) {
  VL_ASSERT_UI_THREAD();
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
  last = MissingFoldersCut{scan, scan->projects_id, missing, filtered};
  if (filtered) return filtered;
  return scan;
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

ProjectMarks project_marks(const LocalScan& scan) {
  ProjectMarks marks;
  marks.suggestions.reserve(scan.suggestions.size());
  for (const LocalRepo& repo : scan.suggestions) marks.suggestions.emplace_back(repo.root, record_mark(repo));
  for (const LocalRepo& repo : scan.board_repos)
    if (repo.is_off_board()) marks.hidden.emplace_back(repo.root, record_mark(repo));
  for (const LocalRepo& repo : scan.ignored_repos) marks.ignored.emplace_back(repo.root, record_mark(repo));
  return marks;
}

// The most rows of the new-folder list that follow another order by moving one by one; beyond
// it the list is built anew. A move shifts the rows between its two places, a plain pass over
// at most the whole list, where a rebuild makes every one of its rows again (labels, paths,
// texts in the language): a few dozen moves stay well within a frame at 20,000 rows. A change
// of order larger than that is no longer the few projects touched while the board was hidden
// but a reshuffle of the store, which a rebuild takes no longer to follow.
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

// Brings the window's lists from the marks they were built from (`before`, which the
// new-folder rows follow) to those of another scan (`now`): the new-folder rows that stand
// elsewhere are moved to their places (the fewest moves: every row of a longest run that keeps
// its order stays), and `before` follows. Returns the roots whose rows read differently, to be
// rebuilt where they now stand; `hidden_changed` tells that the hidden projects are others or
// stand in another order (a short list, set anew by the caller). The caller takes `now` as
// the marks the lists follow from then on. None, with nothing changed,
// when the new-folder list would hold other folders, more than kMostMovedRows rows would move,
// or an ignored row reads differently: the lists must be rebuilt.
std::optional<std::vector<std::string>> follow_changed_records(FolderRowModel& rows, ProjectMarks& before,
                                                               const ProjectMarks& now, bool& hidden_changed) {
  using List = ProjectMarks::List;
  const List& a = before.suggestions;
  const List& b = now.suggestions;
  if (a.size() != b.size() || rows.rows().size() != a.size() || before.ignored != now.ignored) return std::nullopt;
  // Only the stretch between the rows that stand where they stood at either end can have moved.
  std::size_t first = 0;
  while (first < a.size() && a[first].first == b[first].first) ++first;
  std::size_t end = a.size();
  while (end > first && a[end - 1].first == b[end - 1].first) --end;
  std::vector<std::size_t> order;  // for each row of the stretch, its place in `now`
  if (first < end) {
    std::unordered_map<std::string_view, std::size_t> place;
    place.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) place.emplace(b[i].first, i);
    std::vector<bool> taken(a.size(), false);
    order.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) {
      const auto it = place.find(a[i].first);
      if (it == place.end() || taken[it->second]) return std::nullopt;
      taken[it->second] = true;
      order.push_back(it->second);
    }
  }
  const std::vector<bool> kept = longest_rising(order);
  std::vector<std::size_t> moving;  // the places in `now` of the rows that move
  for (std::size_t i = 0; i < order.size(); ++i)
    if (!kept[i]) moving.push_back(order[i]);
  if (moving.size() > kMostMovedRows) return std::nullopt;

  // From the first place on, each moving row goes right after the row before it in `now`,
  // which stands where it belongs by then (a row that keeps its order, or one moved already):
  // each row moves once, and once all have moved the list is `now`'s.
  std::sort(moving.begin(), moving.end());
  List& marks = before.suggestions;
  const auto find = [&](const std::string& root) {
    for (std::size_t i = first; i < end; ++i)
      if (marks[i].first == root) return i;
    return end;  // not reached: every root of the stretch is in both
  };
  for (std::size_t to_place : moving) {
    const std::size_t from = find(b[to_place].first);
    std::size_t to = first;
    if (to_place > first) {
      const std::size_t after = find(b[to_place - 1].first);
      to = from < after ? after : after + 1;
    }
    const auto at = [&](std::size_t i) { return marks.begin() + static_cast<std::ptrdiff_t>(i); };
    if (from < to)
      std::rotate(at(from), at(from + 1), at(to + 1));
    else if (to < from)
      std::rotate(at(to), at(from), at(from + 1));
    rows.move_row(from, to);
  }

  std::vector<std::string> roots;
  for (std::size_t i = 0; i < b.size(); ++i)
    if (marks[i].second != b[i].second) roots.push_back(b[i].first);
  hidden_changed = before.hidden.size() != now.hidden.size() ||
                   !std::equal(before.hidden.begin(), before.hidden.end(), now.hidden.begin(),
                               [](const auto& x, const auto& y) { return x.first == y.first; });
  if (!hidden_changed) {
    for (std::size_t i = 0; i < now.hidden.size(); ++i)
      if (before.hidden[i].second != now.hidden[i].second) roots.push_back(now.hidden[i].first);
  }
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
// moved), so their list must be set anew. False, with nothing changed, when the new-folder
// list would hold other folders, the hidden list another number of them, or an ignored row
// reads differently (the lists must be rebuilt).
bool move_changed_rows(FolderRowModel& rows, const LocalScan& scan, ProjectMarks& marks, bool& hidden_moved) {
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
  };
  std::vector<Moved> moved;
  // A project on the board is in neither list (a moved card may change hundreds of them):
  // its root is not looked for among the thousands of new folders.
  for (const std::string& root : roots_off_board(scan, scan.projects_changed)) {
    const std::size_t was = find_mark(marks.suggestions, root);
    const std::size_t now = find_repo(scan.suggestions, root);
    if ((was == kNone) != (now == kNone)) return false;
    if (now != kNone) moved.push_back({now, root});
    const std::size_t ignored_was = find_mark(marks.ignored, root);
    const std::size_t ignored_now = find_repo(scan.ignored_repos, root);
    if (ignored_was != ignored_now) return false;
    if (ignored_now != kNone && marks.ignored[ignored_now].second != record_mark(scan.ignored_repos[ignored_now]))
      return false;
  }
  hidden_moved = false;
  for (std::size_t i = 0; i < hidden.size(); ++i) hidden_moved = hidden_moved || hidden[i].first != marks.hidden[i].first;
  marks.hidden = std::move(hidden);
  // One row goes straight to its place. Several are parked at the end, then put at their
  // places from the first on: the rows that stay keep their order, so each lands where the
  // scan has it.
  const auto move = [&](std::size_t from, std::size_t to) {
    auto& list = marks.suggestions;
    const auto at = [&](std::size_t i) { return list.begin() + static_cast<std::ptrdiff_t>(i); };
    if (from < to)
      std::rotate(at(from), at(from + 1), at(to + 1));
    else if (to < from)
      std::rotate(at(to), at(from), at(from + 1));
    rows.move_row(from, to);
  };
  if (moved.size() == 1) {
    move(find_mark(marks.suggestions, moved.front().root), moved.front().to);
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
// used. Kept per row so that a rollover rebuilds the rows that are due and no others.
using LabelDues = std::unordered_map<std::string, std::int64_t>;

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
    dues.emplace(repo.root, ago.changes_at);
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

std::int64_t earliest_due(const LabelDues& dues) {
  std::int64_t at = std::numeric_limits<std::int64_t>::max();
  for (const auto& [root, due] : dues) at = std::min(at, due);
  return at;
}

// Gives every new-folder row the label it reads in the current language at `now`, where it
// stands: a row whose label reads the same is not touched, so a language switch changes the
// rows' labels and nothing else. The dues are read anew on the way. False, with nothing
// changed, when the rows are not those of `scan`'s suggestions.
bool relabel_new_folders(FolderRowModel& rows, const LocalScan& scan, std::int64_t now, LabelDues& dues) {
  const std::vector<FolderRow>& shown = rows.rows();
  if (shown.size() != scan.suggestions.size()) return false;
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (shown[i].path != scan.suggestions[i].root) return false;
  std::unordered_map<std::string_view, const LocalSession*> newest;
  for (const LocalSession& session : scan.sessions) {
    const LocalSession*& top = newest[session.root];
    if (top == nullptr || session.last_seen_at > top->last_seen_at) top = &session;
  }
  dues.clear();
  std::vector<std::string> labels(scan.suggestions.size());
  for (std::size_t i = 0; i < scan.suggestions.size(); ++i) {
    const LocalRepo& repo = scan.suggestions[i];
    const auto it = newest.find(repo.root);
    const LocalSession* session = it == newest.end() ? nullptr : it->second;
    std::int64_t changes_at = std::numeric_limits<std::int64_t>::max();
    std::string label = new_folder_label(repo, session, now, &changes_at);
    if (changes_at != std::numeric_limits<std::int64_t>::max()) dues.emplace(repo.root, changes_at);
    labels[i] = std::move(label);
  }
  rows.change_rows([&](std::size_t i, FolderRow& row) {
    if (row.ai_label == labels[i]) return false;
    row.ai_label = std::move(labels[i]);
    return true;
  });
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
  if (due.rolled)
    for (const auto& [root, at] : last.dues)
      if (at <= now) due.roots.push_back(root);
  return due;
}

// How the window's lists can follow the scan without being built anew; all false: they
// cannot.
struct InPlacePath {
  bool same_scan = false;      // the very scan the rows were built from
  bool same_projects = false;  // another scan with the same project lists
  bool patched = false;        // a scan patched from that one; its changed rows already moved
  std::optional<std::vector<std::string>> changed;  // the roots of the records that changed
  ProjectMarks new_marks;                            // the scan's, when `changed` was looked for
  bool any() const { return same_scan || same_projects || patched || changed; }
};

// Which in-place path fits `scan` against what the lists were built from, with the same
// window, missing folders and home, no clock going back, and (after a rollover) rows due or
// another language. A patched scan's changed rows are moved to their places here, and the
// hidden projects set anew when they stand in another order (a card moved).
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
  path.patched = scan->projects_base != 0 && scan->projects_base == last.projects_id &&
                 move_changed_rows(*model, *scan, last.projects, hidden_moved);
  if (!path.patched) {
    // Another project part whose lists hold the same folders, several changes on from the one
    // the rows were built from, say (a hidden board sees every change at once when it opens):
    // the rows that changed place are moved, and the rows of the records that changed rebuilt.
    path.new_marks = project_marks(*scan);
    path.changed = follow_changed_records(*model, last.projects, path.new_marks, hidden_moved);
  }
  if (hidden_moved) {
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
      last.projects = std::move(path.new_marks);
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
    LocalScan part;
    part.board_repos = scan->board_repos;
    part.ignored_repos = scan->ignored_repos;
    part.sessions = scan->sessions;
    FolderLists small = build_folder_rows(part, home, now);
    window.set_ignored_folders(std::move(small.ignored_folders));
    window.set_hidden_projects(std::move(small.hidden_projects));
    last.lists.ignored_folders_label = std::move(small.ignored_folders_label);
    last.lists.hidden_projects_label = std::move(small.hidden_projects_label);
    last.lang = lang;
    last.relabel = true;
  }
  if (shelf_open && last.relabel) {
    // Rows that are not the scan's are built anew, in the language of now.
    const bool relabelled = relabel_new_folders(model, *scan, now, last.dues);
    last.relabel = !relabelled;
    last.until = earliest_due(last.dues);
    return relabelled;
  }
  return true;
}

// Sets the lists' counts, unseen mark and labels as `last` holds them, for lists that hold the
// same folders as those the mark was taken for; the mark is taken again only when the seen
// list or the shelf changed.
void set_list_heads(BoardWindowHandle& window, FolderListsMemo& last, const std::shared_ptr<const LocalScan>& scan,
                    SeenNewView seen, bool shelf_open, const std::string& data_home, const SeenJobRunner& seen_jobs) {
  const bool same_seen = last.seen_version == seen.version;
  if (!same_seen || last.shelf_open != shelf_open) {
    if (same_seen && last.all_seen) {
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

// Builds every list from `scan` and sets it on the window, and notes in `last` what they were
// built from. Returns when a time in their labels first reads differently.
std::int64_t set_lists_anew(BoardWindowHandle& window, FolderListsMemo& last, FolderRowModel* model,
                            const std::shared_ptr<const LocalScan>& scan,
                            const std::shared_ptr<const std::unordered_set<std::string>>& missing, SeenNewView seen,
                            bool shelf_open, const std::string& home, std::int64_t now, Lang lang,
                            const std::string& data_home, const SeenJobRunner& seen_jobs) {
  FolderLists lists = build_folder_rows(*scan, home, now);
  lists.new_folders_unseen = new_folders_unseen(data_home, scan, seen, shelf_open, seen_jobs);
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
  LabelDues dues;
  note_label_dues(dues, *scan, nullptr, now);
  last = FolderListsMemo{model,        scan,       missing,  scan->projects_id, session_marks(scan->sessions),
                         project_marks(*scan), seen.version, shelf_open, all_seen, home, lang, false, now,
                         std::min(until, earliest_due(dues)), std::move(dues), std::move(lists)};
  return until;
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
                              const std::string& data_home, BoardCaches& caches) {
  VL_ASSERT_UI_THREAD();
  FolderListsMemo& last = cache_in(caches.folder_lists);
  FolderRowModel* model = window.get_new_folders();
  DueRows due = rows_due(last, shelf_open, now);
  const Lang lang = current_lang();
  InPlacePath path = in_place_path(window, last, model, scan, missing, home, now, lang, due);
  if (path.any() && patch_rows_in_place(window, last, *model, scan, std::move(path), std::move(due.roots), home, now,
                                        lang, shelf_open)) {
    set_list_heads(window, last, scan, seen, shelf_open, data_home, caches.seen_new_jobs);
    return shelf_open ? last.until : std::numeric_limits<std::int64_t>::max();
  }
  const std::int64_t until = set_lists_anew(window, last, model, scan, missing, seen, shelf_open, home, now, lang,
                                            data_home, caches.seen_new_jobs);
  return shelf_open ? until : std::numeric_limits<std::int64_t>::max();
}

// Counts the scans asked for (refresh_board_from_last_scan, and a refresh that scans the store
// itself); once one is shown, the answers asked for before it are stale.
std::uint64_t& scan_generation(BoardCaches& caches) {
  VL_ASSERT_UI_THREAD();
  return caches.scan_generation;
}

void run_scan_on_job(std::function<std::shared_ptr<const LocalScan>()> scan,
                     std::function<void(std::shared_ptr<const LocalScan>)> answer) {
  start_job([scan = std::move(scan), answer = std::move(answer)](std::stop_token) {
    std::shared_ptr<const LocalScan> result = scan();
    (void)post_to_ui([answer, result = std::move(result)]() mutable { answer(std::move(result)); });
  });
}

bool same_remote(const ProjectRemote* a, const ProjectRemote* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->kind == b->kind && a->repo_url == b->repo_url && a->homepage == b->homepage;
}

}  // namespace

std::unordered_map<std::string, std::string> match_editor_windows(const std::vector<LocalRepo>& projects,
                                                                  const std::vector<OpenFolder>& windows,
                                                                  std::string_view home) {
  std::unordered_map<std::string, std::string> by_folder;
  const std::string_view home_path = trim_trailing_separators(home);
  for (const LocalRepo& project : projects) {
    const std::string_view folder = trim_trailing_separators(project.root);
    for (const OpenFolder& window : windows) {
      const std::string_view open = trim_trailing_separators(window.folder);
      const bool matches = open == folder || (lies_inside_folder(open, folder) && folder != home_path) ||
                           lies_inside_folder(folder, open);
      if (!matches) continue;
      by_folder.emplace(project.root, editor_display_name(window.app));
      break;
    }
  }
  return by_folder;
}

std::size_t refresh_board(const BoardWindowHandle& window, const AppStateHandle& state) {
  return refresh_board(window, state, RefreshEnv{});
}

BoardCaches& refresh_caches(const RefreshEnv& env, const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  return env.caches != nullptr ? *env.caches : board_caches(state);
}

std::optional<std::int64_t> board_due_at(const AppStateHandle& state, const RefreshEnv& env) {
  VL_ASSERT_UI_THREAD();
  return refresh_caches(env, state).due_at;
}

namespace {

// refresh_board_from_last_scan; with `after_change`, a job that waits for the start's first
// scan scans again once it is over, since the change may have come after the first scan read
// its files (the second scan reads only what changed since).
std::size_t refresh_from_last_scan(const BoardWindowHandle& window, const AppStateHandle& state,
                                   const RefreshEnv& given, const ScanRunner& given_runner, bool after_change) {
  const RefreshEnv env = complete(given);
  const std::string data_home = state->borrow()->data_home;
  const std::string home = env.home();
  std::shared_ptr<const LocalScan> last = last_shared_scan(data_home, home);
  if (last && after_change) return refresh_board(window, state, given);
  // Nothing scanned yet: the board gets its cards with the job's answer. Reading a large store
  // whole here would hold up the first frame for as long.
  std::size_t running = 0;
  if (last) {
    RefreshEnv shown = env;
    shown.scan = last;
    running = refresh_board(window, state, shown);
  }

  const std::uint64_t generation = ++scan_generation(refresh_caches(env, state));
  const ScanRunner runner = given_runner ? given_runner : ScanRunner(run_scan_on_job);
  runner(
      [data_home, home, now_ms = env.now_ms, is_alive = env.is_alive, first = !last, after_change] {
        // The start's first scan may be under way: its result is as new as a scan of our own
        // would be, without reading the store twice.
        if (first) {
          std::shared_ptr<const LocalScan> started = wait_for_first_scan();
          if (started && !after_change) return started;
        }
        return scan_local_projects_shared(data_home, now_ms(), is_alive, home);
      },
      [window, state, env, generation, last = std::weak_ptr<const LocalScan>(last)](
          std::shared_ptr<const LocalScan> scan) {
        BoardCaches& caches = refresh_caches(env, state);
        if (generation <= caches.scan_shown || !scan || !window.alive()) return;
        caches.scan_shown = generation;
        if (is_same_scan(last, scan)) return;  // what the board shows already
        RefreshEnv answered = env;
        answered.scan = std::move(scan);
        (void)refresh_board(window, state, answered);
      });
  return running;
}

}  // namespace

std::size_t refresh_board_from_last_scan(const BoardWindowHandle& window, const AppStateHandle& state,
                                         const RefreshEnv& env, const ScanRunner& runner) {
  return refresh_from_last_scan(window, state, env, runner, false);
}

std::size_t refresh_board_after_store_change(const BoardWindowHandle& window, const AppStateHandle& state,
                                             const RefreshEnv& env, const ScanRunner& runner) {
  return refresh_from_last_scan(window, state, env, runner, true);
}

namespace {

// What every step of one refresh reads: the environment, the caches, the window, the state,
// the two clocks as read at its start and the two homes.
struct RefreshPass {
  const RefreshEnv& env;
  BoardCaches& caches;
  BoardWindowHandle& window;
  const AppStateHandle& state;
  std::int64_t now = 0;  // wall clock, ms
  Instant mono;          // monotonic clock
  std::string home;      // HOME
  std::string data_home;
};

// Takes out the switch marks whose time has come, and the toast with its text once its time
// has come. Returns the data home.
std::string expire_marks(BoardWindowHandle& window, const AppStateHandle& state, Instant mono) {
  std::string data_home;
  bool clear_toast = false;
  {
    auto app = state->borrow_mut();
    data_home = app->data_home;
    std::erase_if(app->switch_marks, [&](const auto& entry) { return entry.second.until <= mono; });
    if (app->toast_until && *app->toast_until <= mono) {
      app->toast_until.reset();
      clear_toast = true;
    }
  }
  if (clear_toast) window.set_toast("");
  return data_home;
}

// The scan the board shows, and what the look-ups were asked for it.
struct ShownScan {
  std::shared_ptr<const LocalScan> scan;                           // without the missing folders
  std::shared_ptr<const std::unordered_set<std::string>> missing;  // discovered folders found gone
  std::vector<std::string> wanted;  // the cards' folders, then the links editor's project
  std::unordered_map<std::string, std::string> editor_by_folder;  // match_editor_windows
};

// The scan to show: the one given, else the store's (which makes every scan answer still due
// stale). The discovered folders that no longer exist are left out as the look-up worker
// found them; checking some two thousand folders here would cost the user-interface thread a
// millisecond on every rebuild. The cards' projects are not filtered out: a card whose
// folder is gone says so instead. The look-ups are asked to check the suggestions and to
// refresh the cards' and the links editor's folders.
ShownScan scan_to_show(const RefreshPass& pass, bool arranging, const std::string& links_project) {
  const RefreshEnv& env = pass.env;
  // This scan is newer than any a job may still answer.
  if (!env.scan) pass.caches.scan_shown = ++scan_generation(pass.caches);
  const std::shared_ptr<const LocalScan> shared_scan =
      env.scan ? env.scan : scan_local_projects_shared(pass.data_home, pass.now, env.is_alive, pass.home);
  ShownScan shown;
  for (const LocalRepo* project : card_projects(*shared_scan, arranging)) shown.wanted.push_back(project->root);
  env.lookups->check_folders(std::shared_ptr<const std::vector<LocalRepo>>(shared_scan, &shared_scan->suggestions.get()),
                             shown.wanted);
  shown.missing = env.lookups->missing_folders();
  shown.scan = without_missing_folders(shared_scan, shown.missing, cache_in(pass.caches.missing_cut));
  if (!links_project.empty()) shown.wanted.push_back(links_project);
  env.lookups->refresh(shown.wanted, pass.mono);
  shown.editor_by_folder =
      match_editor_windows(shown.scan->board_repos, env.lookups->editor_windows(), home_or_profile_folder());
  return shown;
}

// The cards and what the steps after them need of the state.
struct BuiltCards {
  BoardCards board;
  bool suggest = true;               // the setting that fills empty slots with suggestions
  bool links_facts_changed = false;  // the links editor's project has other repository facts
};

// Takes the look-ups' repository facts of the wanted folders into the state's cache and
// builds the cards from the shown scan; the state's card keys follow them.
BuiltCards build_cards(const RefreshPass& pass, const ShownScan& shown, bool arranging,
                       const std::string& links_project) {
  BuiltCards built;
  auto app = pass.state->borrow_mut();
  for (const std::string& folder : shown.wanted) {
    auto fresh = pass.env.lookups->remote(folder);
    if (!fresh) continue;
    auto it = app->remote_cache.find(folder);
    const ProjectRemote* before = it == app->remote_cache.end() ? nullptr : &it->second;
    if (folder == links_project && !same_remote(before, &*fresh)) built.links_facts_changed = true;
    app->remote_cache[folder] = std::move(*fresh);
  }
  CardInputs inputs;
  inputs.editor_by_folder = &shown.editor_by_folder;
  inputs.remote_cache = &app->remote_cache;
  inputs.test_pages_by_folder = &app->test_pages_by_folder;
  inputs.switch_marks = &app->switch_marks;
  inputs.missing_folders = shown.missing.get();
  inputs.now_ms = pass.now;
  inputs.arranging = arranging;
  built.board = build_project_cards(*shown.scan, inputs);
  app->card_keys = built.board.card_keys;
  built.suggest = app->app_settings.boardSuggest;
  return built;
}

// The "Live now" rows: the live sessions whose folder is not already shown as a suggestion,
// with their summary, and the count of the projects on the board.
void set_live_rows(BoardWindowHandle& window, std::vector<LiveSessionRow> rows,
                   const std::vector<std::string>& suggested, std::size_t on_board) {
  std::vector<LiveSessionRow> extras;
  std::size_t extras_waiting = 0;
  for (LiveSessionRow& row : rows) {
    if (std::find(suggested.begin(), suggested.end(), row.project_path) != suggested.end()) continue;
    extras_waiting += row.waiting ? 1 : 0;
    extras.push_back(std::move(row));
  }
  window.set_extras_waiting(extras_waiting > 0);
  window.set_extras_summary(extras_summary_text(extras.size(), extras_waiting));
  if (extras.empty()) window.set_extras_shown(false);
  window.set_extra_rows(std::move(extras));
  window.set_extras_count(static_cast<int>(on_board));
}

// The header's marks: whether a card runs or waits (freshly), and the grid's columns.
void set_header_marks(BoardWindowHandle& window, const std::vector<ProjectCard>& cards) {
  bool any_running = false;
  bool any_waiting = false;
  for (const ProjectCard& card : cards) {
    any_running = any_running || card.status == "running";
    any_waiting = any_waiting || (card.status == "waiting" && card.waiting_recent) ||
                  (card.other_waiting && card.other_waiting_recent);
  }
  window.set_any_running(any_running);
  window.set_any_waiting(any_waiting);
  window.set_grid_columns(5);
}

// The cards themselves (a change written to the debug line), the selection kept on a card,
// and the header's working summary of the `running` sessions.
void set_cards(BoardWindowHandle& window, std::vector<ProjectCard> cards, std::size_t running, std::string& traced) {
  const std::size_t card_count = cards.size();
  trace_cards(cards, traced);
  window.set_cards(std::move(cards));
  if (window.get_selected_card() >= static_cast<int>(card_count)) {
    window.set_selected_card(std::max(static_cast<int>(card_count) - 1, 0));
  }
  window.set_any_working(running > 0);
  window.set_working_summary(working_summary_text(running));
}

// The slot suggestions and the setting they follow.
void set_slot_suggestions(BoardWindowHandle& window, SlotSuggestions suggestions, bool suggest) {
  window.set_setting_board_suggest(suggest);
  window.set_slot_suggestions(std::move(suggestions.rows));
  window.set_suggestions_more_label(suggestions.more_label);
}

// Notes when the board next reads differently with the store, the look-ups and the settings
// as they are (board_due_at): `labels_due`, the first time on the cards, the live rows and the
// labels rolling over or a waiting mark going stale, or a toast or a switch mark running out,
// all known now, or the editors' windows looked up again when no watcher follows them. Every
// other change comes as an event (a store watcher, a look-up's answer).
void note_due_time(const RefreshPass& pass, std::int64_t labels_due) {
  std::int64_t due = labels_due;
  const auto wall_of = [&](Instant at) {
    return pass.now + std::chrono::duration_cast<std::chrono::milliseconds>(at - pass.mono).count() + 1;
  };
  if (std::optional<Instant> lookup = pass.env.lookups->next_due()) due = std::min(due, wall_of(*lookup));
  {
    auto app = pass.state->borrow();
    if (app->toast_until) due = std::min(due, wall_of(*app->toast_until));
    for (const auto& [folder, mark] : app->switch_marks) due = std::min(due, wall_of(mark.until));
  }
  pass.caches.due_at = std::max(due, pass.now + 1);
}

// The empty board's title and hint, for `candidates` new folders.
void set_empty_texts(BoardWindowHandle& window, std::size_t candidates, bool suggest) {
  window.set_empty_title(empty_title_text(candidates));
  window.set_empty_hint(join_hangul_words(empty_hint_text(candidates, suggest)));
}

// The parts that follow the board through their own modules: the open work-history view, the
// shortcut row, and the links editor when its project's repository facts changed.
void refresh_followers(const RefreshPass& pass, const LocalScan& scan, bool links_facts_changed,
                       const std::string& links_project) {
  std::optional<std::string> history_root = pass.state->borrow()->selected_root;
  if (pass.window.get_view() == "timeline" && history_root)
    build_history_view(pass.window, pass.data_home, *history_root, scan);
  load_dock_icons(pass.window, pass.state);
  if (links_facts_changed && pass.window.get_links_project() == links_project) {
    detect_project_links(pass.window, pass.state, links_project);
  }
}

}  // namespace

std::size_t refresh_board(const BoardWindowHandle& window_handle, const AppStateHandle& state,
                          const RefreshEnv& given) {
  const RefreshEnv env = complete(given);
  BoardWindowHandle window = window_handle;
  RefreshPass pass{env, refresh_caches(env, state), window, state, env.now_ms(), env.mono_now(), {}, {}};
  // The banner first: it reads nothing that the steps below change.
  compose_banner(window, state, pass.now);
  const bool arranging = window.get_arrange_mode();
  const bool shelf_open = window.get_shelf_open();
  const std::string links_project = window.get_links_project();
  pass.home = env.home();
  pass.data_home = expire_marks(window, state, pass.mono);

  const ShownScan shown = scan_to_show(pass, arranging, links_project);
  BuiltCards built = build_cards(pass, shown, arranging, links_project);
  BoardCards& cards = built.board;
  SlotSuggestions suggestions = build_slot_suggestions(*shown.scan, cards.card_keys, built.suggest, pass.home, pass.now);
  set_live_rows(window, std::move(cards.live_rows), suggestions.paths, cards.registered_on_board);
  set_header_marks(window, cards.cards);
  set_cards(window, std::move(cards.cards), cards.running_sessions, pass.caches.traced_cards);
  const std::int64_t suggestions_change_at = suggestions.labels_change_at;
  set_slot_suggestions(window, std::move(suggestions), built.suggest);
  const std::int64_t folders_change_at =
      set_folder_lists(window, shown.scan, shown.missing, seen_new_view(pass.data_home), shelf_open, pass.home, pass.now,
                       pass.data_home, pass.caches);
  note_due_time(pass, std::min({folders_change_at, suggestions_change_at, cards.changes_at}));
  set_empty_texts(window, shown.scan->suggestions.size(), built.suggest);
  window.set_server_mode(!is_serverless_mode(pass.data_home));
  refresh_followers(pass, *shown.scan, built.links_facts_changed, links_project);
  return cards.running_sessions;
}

}  // namespace vl::app
