/*
 * Turns one scan of projects and agent sessions into board rows: cards for the leading projects,
 * and live rows for other folders that have a session. build_project_cards groups sessions by
 * folder, builds the cards, then appends the live rows. Meanwhile it collects the earliest time at
 * which a shown text or fresh mark changes, and the session-to-folder map through which the next
 * build recognises a moved folder. The grouping holds pointers and string views into the scan, so
 * the scan must outlive the build unchanged. Only the places of suggestions are remembered between
 * calls, per thread; the other functions are label and lookup helpers.
 */
#include "app/board/cards.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "app/board/links.h"
#include "core/agent/agents.h"
#include "core/shared/fs.h"
#include "core/shared/paths.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/text.h"
#include "core/shared/url.h"

namespace vl::app {

std::string folder_not_found_text() { return localize("폴더를 찾을 수 없습니다", "Folder not found"); }

// Only the last part of the path is shown, so "/work/new-app" gives "Moved to new-app".
std::string folder_moved_text(std::string_view folder) {
  const std::string name(base_name(folder));
  return localize(fmt::format("{} 로 옮겨졌습니다", name), fmt::format("Moved to {}", name));
}

namespace {

using SessionRefs = std::vector<const LocalSession*>;
using SessionsByRoot = std::unordered_map<std::string_view, SessionRefs>;

// A time that does not parse is never fresh, while one in the future is. The limit is exclusive:
// at exactly 600,000 ms the session stops being fresh, which is the same instant that
// build_project_cards enters into changes_at. Change both together.
bool is_fresh(std::int64_t now_ms, std::string_view iso) {
  auto seen = parse_js_date(iso);
  return seen && now_ms - *seen < kWaitingFreshMs;
}

std::string task_of(const LocalSession& session) { return session.task.value_or(std::string()); }

// The sessions of `root` (a copy of the references) in running-first order.
SessionRefs sorted_sessions(const SessionsByRoot& by_root, std::string_view root) {
  auto it = by_root.find(root);
  if (it == by_root.end()) return {};
  // Sorting works on a copy because by_root is const and shared by all lookups of one build; the
  // pointers still lead to the sessions of the scan.
  SessionRefs sessions = it->second;
  sort_sessions_running_first(sessions);
  return sessions;
}

// One row stands for a whole folder, however many sessions it has, so the caller must pass the
// first session in running-first order. Its id and the project's root are carried along with the
// texts.
LiveSessionRow live_row(const LocalRepo& project, const LocalSession& top, std::int64_t now_ms) {
  LiveSessionRow row;
  row.project_name = project.name;
  row.activity = activity_label(top);
  row.project_path = project.root;
  row.session_id = top.id;
  row.agent = agent_display_name(top.tool, AgentName::Card);
  row.ago = relative_time(now_ms, top.last_seen_at);
  row.waiting = top.status == "waiting";
  return row;
}

SessionRow session_row(const LocalSession& session, std::int64_t now_ms) {
  SessionRow row;
  row.session_id = session.id;
  row.activity = activity_label(session);
  row.task = task_of(session);
  row.agent = agent_display_name(session.tool, AgentName::Card);
  row.ago = relative_time(now_ms, session.last_seen_at);
  row.waiting = session.status == "waiting";
  return row;
}

// "+2 Working", "+1 Waiting" or "+2 · waiting 1" for the sessions after the top one.
std::string more_sessions_line(const SessionRefs& sessions) {
  // The list must not be empty, or this unsigned subtraction wraps; build_card calls here only
  // with two or more sessions. For running, waiting, running the top one is left out, others is 2
  // and waiting is 1, which gives the mixed form "+2 · waiting 1".
  const std::size_t others = sessions.size() - 1;
  std::size_t waiting = 0;
  for (std::size_t i = 1; i < sessions.size(); ++i) waiting += sessions[i]->status == "waiting" ? 1 : 0;
  if (waiting == 0) return fmt::format("+{} {}", others, localize("작업 중", "Working"));
  if (waiting == others) return fmt::format("+{} {}", others, localize("입력 대기", "Waiting"));
  return fmt::format("+{} · {} {}", others, localize("대기", "waiting"), waiting);
}

// Builds the line of a card as separate words, each with a flag that is true only for words of an
// open editor window. With the editor "Cursor" in English the words are "●", "Cursor", "window"
// and "open ·", all flagged, then "AI idle ·" and the relative time, both unflagged.
std::vector<CardWord> place_words(const LocalRepo& project, const std::string* editor, std::int64_t now_ms) {
  std::string first = editor != nullptr
                          ? localize(fmt::format("● {} 창 열림", *editor), fmt::format("● {} window open", *editor))
                          : localize("○ 열린 창 없음", "○ No window open");
  std::vector<CardWord> words;
  std::size_t pos = 0;
  while (pos < first.size()) {
    while (pos < first.size()) {
      Utf8Char ch = decode_utf8(first, pos);
      if (!ch.valid || !is_unicode_space(ch.cp)) break;
      pos += ch.length;
    }
    std::size_t start = pos;
    // A word runs to the next valid Unicode space. Bytes that do not decode count as part of the
    // word, both here and in the skipping loop above, so they are kept in the text.
    while (pos < first.size()) {
      Utf8Char ch = decode_utf8(first, pos);
      if (ch.valid && is_unicode_space(ch.cp)) break;
      pos += ch.length;
    }
    if (pos > start) words.push_back(CardWord{first.substr(start, pos - start), editor != nullptr});
  }
  // The separator is joined to the last word instead of being a word of its own, so it cannot be
  // parted from the word it follows.
  if (!words.empty()) words.back().text = fmt::format("{} ·", words.back().text);
  words.push_back(CardWord{fmt::format("{} ·", localize("AI 쉬는 중", "AI idle")), false});
  words.push_back(CardWord{relative_time(now_ms, project.last_seen_at), false});
  return words;
}

// No page gives an empty label, a single page gives its port (the scheme's default when the
// address names none), and several give only their count.
std::string tests_label(const std::vector<TestPage>& pages) {
  if (pages.empty()) return {};
  if (pages.size() == 1) {
    std::uint16_t port = 0;
    if (auto url = parse_url(pages.front().url)) port = url->port_or_default().value_or(0);
    return fmt::format("↗ localhost:{}", port);
  }
  return fmt::format("↗ {} ▴", localize(fmt::format("테스트 페이지 {}개", pages.size()),
                                        fmt::format("{} test pages", pages.size())));
}

// A missing map and a missing key both give null, so callers need not tell an input that was not
// supplied from one without an entry. The result points into the map and holds only while that
// entry stays.
template <typename Map>
const typename Map::mapped_type* find_in(const Map* map, const std::string& key) {
  if (map == nullptr) return nullptr;
  auto it = map->find(key);
  return it == map->end() ? nullptr : &it->second;
}

// Expects the sessions already in running-first order: the face of the card comes from the first
// one, and the rest only feed the other_waiting flags and the summary line. Every session, the
// first included, also gets a row in card.sessions.
ProjectCard build_card(const LocalRepo& project, const SessionRefs& sessions, const CardInputs& inputs) {
  const std::int64_t now = inputs.now_ms;
  ProjectCard card;
  card.name = project.name;
  card.folder = project.root;
  card.has_session = !sessions.empty();
  if (sessions.empty()) {
    card.status = "idle";
  } else {
    const LocalSession& top = *sessions.front();
    card.status = top.status;
    card.activity = activity_label(top);
    card.agent = agent_display_name(top.tool, AgentName::Card);
    card.task = task_of(top);
    card.ago = relative_time(now, top.last_seen_at);
    card.cursor_session = is_agent_tool(top.tool, Agent::Cursor);
    card.waiting_recent = top.status == "waiting" && is_fresh(now, top.last_seen_at);
    // Starts at 1 because the top session has its own flag, waiting_recent. The two flags set here
    // differ by age: one waiting session of any age sets other_waiting, and only a fresh one sets
    // other_waiting_recent.
    for (std::size_t i = 1; i < sessions.size(); ++i) {
      if (sessions[i]->status != "waiting") continue;
      card.other_waiting = true;
      if (is_fresh(now, sessions[i]->last_seen_at)) card.other_waiting_recent = true;
    }
    if (sessions.size() >= 2) card.more_sessions = more_sessions_line(sessions);
  }
  for (const LocalSession* session : sessions) card.sessions.push_back(session_row(*session, now));

  // The editor is looked up only when no session exists, so in_editor is never true on a card with
  // a session, even if a window is open on its folder.
  const std::string* editor = sessions.empty() ? find_in(inputs.editor_by_folder, project.root) : nullptr;
  card.in_editor = editor != nullptr;
  card.place_words = place_words(project, editor, now);

  ProjectRemote remote;
  if (const ProjectRemote* cached = find_in(inputs.remote_cache, project.root)) remote = *cached;
  card.github = remote.kind == "github";
  // The automatic repository and homepage links can each be switched off for a project by an entry
  // in hide_auto. What is left here also decides how many places remain for the project's own
  // links below.
  const bool repo_kept = !remote.repo_url.empty() && !list_contains(project.hide_auto, "repo");
  const bool home_kept = !remote.homepage.empty() && !list_contains(project.hide_auto, "home");
  if (repo_kept) {
    std::string provider(provider_name(remote.kind));
    card.repo_label = localize(fmt::format("{} 에서 보기", provider), fmt::format("Open on {}", provider));
  }
  card.has_homepage = home_kept;

  std::vector<LinkChip> links = classify_link(project.links);
  const std::size_t taken = (repo_kept ? 1 : 0) + (home_kept ? 1 : 0);
  // A card has four link places, shared with the repository and homepage links. When the links do
  // not all fit, one place is kept free for the overflow, hence 3 instead of 4. With both
  // automatic links kept and three own links, 3 > 2, so one is shown and two go to more_links. As
  // taken is at most 2, neither subtraction can wrap.
  if (links.size() <= 4 - taken) {
    card.links = std::move(links);
  } else {
    const std::size_t shown = 3 - taken;
    card.links.assign(links.begin(), links.begin() + static_cast<std::ptrdiff_t>(shown));
    card.more_links.assign(links.begin() + static_cast<std::ptrdiff_t>(shown), links.end());
  }

  if (const auto* pages = find_in(inputs.test_pages_by_folder, project.root)) {
    for (const TestPage& page : *pages) card.test_pages.push_back(TestPage{test_page_label(page.url), page.title, page.url});
    card.tests_label = tests_label(*pages);
  }
  if (const SwitchMark* mark = find_in(inputs.switch_marks, project.root)) {
    card.switch_message = mark->message;
    card.switch_warning = mark->warning;
  } else if (inputs.missing_folders != nullptr && inputs.missing_folders->contains(project.root)) {
    card.switch_message = folder_not_found_text();
    card.switch_warning = true;
  }
  card.registered = project.is_registered();
  return card;
}

// Where the discovered folders with a session stand among the scan's suggestions, in their
// order. The suggestions run to hundreds of thousands and a session's folder may stand among
// the oldest, so the places found last time (on this thread) are kept, with the folders found
// among none, and carried over to a scan with the same project lists, or patched from the
// last one with the same folders missing: there every list holds the same roots, and a
// suggestion that is not one of the changed records stands at most one place away per
// changed record. A place is taken only where it holds its root (no root stands twice among
// the suggestions). Only a folder not seen before, or a place that does not hold, has the
// whole list walked.
std::vector<std::size_t> suggestions_with_sessions(const LocalScan& scan, const SessionsByRoot& by_root,
                                                   const std::unordered_set<std::string>* missing_folders) {
  static constexpr std::size_t kAbsent = std::numeric_limits<std::size_t>::max();
  struct Places {
    std::uint64_t projects_id = 0;  // of the scan they were found in; 0 for none
    std::unordered_set<std::string> missing;
    std::unordered_map<std::string, std::size_t> place;  // root -> place, or kAbsent
  };
  thread_local Places last;
  const std::unordered_set<std::string> no_missing;
  const std::unordered_set<std::string>& missing = missing_folders ? *missing_folders : no_missing;
  const bool same = scan.projects_id != 0 && scan.projects_id == last.projects_id;
  // A patched scan must build directly on the scan whose places are remembered. With places from
  // scan 7, a scan 8 with base 7 can use them, but a scan 9 with base 8 cannot, because the
  // changes between 7 and 8 are unknown here.
  const bool patched = scan.projects_id != 0 && scan.projects_base != 0 && scan.projects_base == last.projects_id;
  const bool related = (same || patched) && last.missing == missing;
  const std::size_t reach = same ? 0 : scan.projects_changed.size();
  const std::size_t count = scan.suggestions.size();
  const auto holds = [&](std::size_t i, std::string_view root) { return i < count && scan.suggestions[i].root == root; };

  std::unordered_set<std::string_view> on_board;
  // Off-board projects are put in as well. They get their live rows from a loop of their own in
  // build_project_cards, so a suggestion with the same root must not give a second row.
  for (const LocalRepo& repo : scan.board_repos) on_board.insert(repo.root);
  std::vector<std::size_t> places;
  std::unordered_map<std::string, std::size_t> found;
  bool held = related;
  for (const auto& [root, sessions] : by_root) {
    if (!held) break;
    if (on_board.contains(root)) continue;
    const auto it = last.place.find(std::string(root));
    if (it == last.place.end()) {
      held = false;
      break;
    }
    std::size_t at = kAbsent;
    // A folder remembered as absent needs no search: related scans hold the same roots, so it is
    // still absent and is carried over without giving a place.
    if (it->second != kAbsent) {
      const bool changed = !same && std::find(scan.projects_changed.begin(), scan.projects_changed.end(), root) !=
                                        scan.projects_changed.end();
      if (changed) {
        // A changed record moves anywhere; a tool call moves it to the front.
        for (std::size_t i = 0; i < count && at == kAbsent; ++i)
          if (scan.suggestions[i].root == root) at = i;
      } else {
        const std::size_t p = it->second;
        // Searches outward from the old place, nearest first. With two changed records and an old
        // place of 50 it tries 50, 51, 49, 52, 48. The test d <= p keeps the unsigned subtraction
        // from wrapping, and holds rejects places past the end.
        for (std::size_t d = 0; d <= reach && at == kAbsent; ++d) {
          if (holds(p + d, root)) at = p + d;
          else if (d <= p && holds(p - d, root)) at = p - d;
        }
      }
      if (at == kAbsent) {
        held = false;
        break;
      }
      places.push_back(at);
    }
    found.emplace(root, at);
  }
  // One failed lookup discards everything gathered so far, since the full walk rebuilds both
  // results. The walk stops once roots_left reaches zero, but a session folder that is not among
  // the suggestions keeps the count above zero and makes it run to the end.
  if (!held) {
    places.clear();
    found.clear();
    std::size_t roots_left = 0;
    for (const auto& [root, sessions] : by_root) roots_left += on_board.contains(root) ? 0 : 1;
    for (std::size_t i = 0; i < count && roots_left > 0; ++i) {
      const std::string& root = scan.suggestions[i].root;
      if (!by_root.contains(root) || on_board.contains(root)) continue;
      // A root met twice counts once. Otherwise roots_left would fall too early and the walk could
      // stop before reaching another folder.
      if (!found.emplace(root, i).second) continue;
      places.push_back(i);
      --roots_left;
    }
    // What the walk did not find is stored as absent, so the next related scan need not walk the
    // list again for it. emplace leaves the places already found untouched.
    for (const auto& [root, sessions] : by_root)
      if (!on_board.contains(root)) found.emplace(root, kAbsent);
  }
  // The memory is replaced on every call, also after a carried-over result, so that a chain of
  // patched scans can be followed one step at a time.
  last.projects_id = scan.projects_id;
  if (last.missing != missing) last.missing = missing;
  last.place = std::move(found);
  // by_root is unordered and the fast path follows its order, so sorting is what puts the rows
  // back in suggestion order.
  std::sort(places.begin(), places.end());
  return places;
}

// Where the session of a card whose folder is missing works now: its agent's process folder
// when that is another existing folder (the folder was moved, and the agent went with it),
// else, without a session of its own, the session that the last build showed on it and that
// is filed under another existing folder now.
std::optional<MovedFolder> folder_moved_with(const LocalRepo& project, const SessionRefs& sessions,
                                             const LocalScan& scan,
                                             const std::unordered_map<std::string, std::string>& session_folders,
                                             const CardInputs& inputs) {
  for (const LocalSession* session : sessions) {
    // Without a process id or a process_folder function this session gives no answer, and the next
    // one is tried.
    if (!session->pid || !inputs.process_folder) continue;
    const std::optional<std::string> folder = inputs.process_folder(*session->pid);
    if (folder && *folder != project.root && is_directory(*folder))
      return MovedFolder{*folder, session->root, session->id};
  }
  // A card that still has sessions of its own is never matched to a session filed elsewhere; only
  // the process folders above can show that it moved.
  if (!sessions.empty()) return std::nullopt;
  for (const LocalSession& session : scan.sessions) {
    const auto was = session_folders.find(session.id);
    if (was == session_folders.end() || was->second != project.root) continue;
    if (session.root != project.root && is_directory(session.root))
      return MovedFolder{session.root, session.root, session.id};
  }
  return std::nullopt;
}

}  // namespace

std::vector<const LocalRepo*> card_projects(const LocalScan& scan, bool arranging) {
  std::vector<const LocalRepo*> projects;
  for (const LocalRepo& repo : scan.board_repos) {
    if (repo.is_off_board()) continue;
    // Projects past the limit are not lost: build_project_cards lists those with a session among
    // the live rows.
    if (!arranging && projects.size() >= kMaxCards) break;
    projects.push_back(&repo);
  }
  return projects;
}

BoardCards build_project_cards(const LocalScan& scan, const CardInputs& inputs) {
  BoardCards result;
  SessionsByRoot by_root;
  for (const LocalSession& session : scan.sessions) {
    // The keys are views of the root texts inside scan.sessions, so no path is copied, and they
    // stay valid only as long as the scan does.
    by_root[session.root].push_back(&session);
    if (session.status == "running") ++result.running_sessions;
  }

  // Every time shown on a row is a relative one, and a waiting session's mark lasts while it
  // is fresh: the rows hold until the first of those changes.
  const auto note = [&](std::string_view iso) {
    result.changes_at = std::min(result.changes_at, relative_time_until(inputs.now_ms, iso).changes_at);
  };
  const auto note_sessions = [&](const SessionRefs& sessions) {
    for (const LocalSession* session : sessions) {
      note(session->last_seen_at);
      if (session->status != "waiting") continue;
      auto seen = parse_js_date(session->last_seen_at);
      if (seen && *seen + kWaitingFreshMs > inputs.now_ms)
        result.changes_at = std::min(result.changes_at, *seen + kWaitingFreshMs);
    }
  };

  // The sessions still live that the last build showed on a card, so that one filed under
  // another folder since is known by the card it left.
  std::unordered_map<std::string_view, const LocalSession*> live_by_id;
  for (const LocalSession& session : scan.sessions) live_by_id.emplace(session.id, &session);
  if (inputs.session_folders != nullptr) {
    // Entries of sessions that are gone from the scan are dropped here, so the map does not grow
    // from build to build.
    for (const auto& [id, folder] : *inputs.session_folders)
      if (live_by_id.contains(id)) result.session_folders.emplace(id, folder);
  }

  std::vector<const LocalRepo*> cards = card_projects(scan, inputs.arranging);
  for (const LocalRepo* project : cards) {
    SessionRefs sessions = sorted_sessions(by_root, project->root);
    std::optional<MovedFolder> moved;
    if (inputs.missing_folders != nullptr && inputs.missing_folders->contains(project->root))
      moved = folder_moved_with(*project, sessions, scan, result.session_folders, inputs);
    // The session is now filed under the new folder, so this card has none and borrows it, which
    // keeps the card from turning idle. The lookup cannot fail: in this case folder_moved_with
    // took the id from scan.sessions, and live_by_id holds them all. It must come before
    // build_card, which reads the list.
    if (moved && sessions.empty()) sessions.push_back(live_by_id.at(moved->session_id));
    note(project->last_seen_at);
    note_sessions(sessions);
    result.cards.push_back(build_card(*project, sessions, inputs));
    // A borrowed session is recorded under the old folder too, so the next build can recognise the
    // move again while the card's folder is still missing.
    for (const LocalSession* session : sessions) result.session_folders[session->id] = project->root;
    if (moved) {
      // The mark of a click made meanwhile wins over it.
      if (inputs.switch_marks == nullptr || !inputs.switch_marks->contains(project->root)) {
        result.cards.back().switch_message = folder_moved_text(moved->folder);
        result.cards.back().switch_warning = true;
      }
      // Comes after the message because the move empties the folder text that the message is made
      // from.
      result.moved.emplace(project->root, std::move(*moved));
    }
    result.card_keys.push_back(project->root);
    if (project->is_registered()) ++result.registered_on_board;
  }

  // "Live now": on-board projects past the cards, then off-board projects, then discovered
  // folders; only those with a session give a row.
  auto add_live = [&](const LocalRepo& project) {
    SessionRefs sessions = sorted_sessions(by_root, project.root);
    if (sessions.empty()) return;
    note(sessions.front()->last_seen_at);
    result.live_rows.push_back(live_row(project, *sessions.front(), inputs.now_ms));
  };
  std::size_t on_board = 0;
  for (const LocalRepo& repo : scan.board_repos) {
    if (repo.is_off_board()) continue;
    // card_projects takes the first on-board projects in this same order with the same filter, so
    // skipping cards.size() of them leaves exactly those without a card. While arranging, every
    // on-board project has a card and none is added here.
    if (on_board++ >= cards.size()) add_live(repo);
  }
  for (const LocalRepo& repo : scan.board_repos) {
    if (repo.is_off_board()) add_live(repo);
  }
  for (std::size_t i : suggestions_with_sessions(scan, by_root, inputs.missing_folders)) add_live(scan.suggestions[i]);
  return result;
}

RelativeTime relative_time_until(std::int64_t now_ms, std::string_view iso) {
  auto time = parse_js_date(iso);
  // The largest time is neutral in the minimum that build_project_cards takes, so an unreadable
  // time never brings the next change nearer.
  if (!time) return {{}, std::numeric_limits<std::int64_t>::max()};
  const std::int64_t d = now_ms - *time;
  // Times in the future give a negative d and end here as well. As minutes start at 90 s, which
  // rounds to 2, "1m ago" is never shown.
  if (d < 90'000) return {localize("방금", "just now"), *time + 90'000};
  // Each count below holds while the whole seconds stay under the point where it rounds up.
  const std::int64_t s = d / 1000;
  auto rounded = [](double value) { return static_cast<long long>(std::round(value)); };
  auto until = [&](std::int64_t second) { return *time + second * 1000; };
  if (s < 3'600) {
    long long m = rounded(static_cast<double>(s) / 60.0);
    // At 150 s the count is 2.5, rounded to 3, and it holds until 3 * 60 + 30 = 210 s, where 3.5
    // rounds to 4. The cap matters near the hour: 3,570 s reads "60m ago", which lasts only to
    // 3,600 s, where the hours begin, and not to 3,630 s.
    return {localize(fmt::format("{}분 전", m), fmt::format("{}m ago", m)), until(std::min<std::int64_t>(60 * m + 30, 3'600))};
  }
  if (s < 172'800) {
    long long h = rounded(static_cast<double>(s) / 3'600.0);
    return {localize(fmt::format("{}시간 전", h), fmt::format("{}h ago", h)),
            until(std::min<std::int64_t>(3'600 * h + 1'800, 172'800))};
  }
  long long days = rounded(static_cast<double>(s) / 86'400.0);
  // No cap is needed in the last unit. At 172,800 s the text is "2d ago" until 216,000 s, which is
  // 2.5 days.
  return {localize(fmt::format("{}일 전", days), fmt::format("{}d ago", days)), until(86'400 * days + 43'200)};
}

std::string relative_time(std::int64_t now_ms, std::string_view iso) { return relative_time_until(now_ms, iso).text; }

// The waiting status goes before any recorded activity. An absent or unknown activity ends in the
// last line, so a new kind of activity reads "Writing a reply" until it gets a branch here.
std::string activity_label(const LocalSession& session) {
  if (session.status == "waiting") return localize("입력 대기", "Waiting for input");
  const std::string activity = session.activity.value_or(std::string());
  if (activity == "edit") return localize("파일 편집 중", "Editing files");
  if (activity == "test") return localize("테스트 실행 중", "Running tests");
  if (activity == "other") return localize("도구 실행 중", "Running a tool");
  if (activity == "search") return localize("코드 읽는 중", "Reading code");
  if (activity == "command") return localize("명령 실행 중", "Running command");
  return localize("답변 생성 중", "Writing a reply");
}

// Only "running" is ranked: a waiting session gets no preference over other statuses. Sessions
// equal in both keys keep their scan order, so the top session of a card does not switch between
// builds of the same data.
void sort_sessions_running_first(std::vector<const LocalSession*>& sessions) {
  std::stable_sort(sessions.begin(), sessions.end(), [](const LocalSession* a, const LocalSession* b) {
    const bool a_running = a->status == "running";
    const bool b_running = b->status == "running";
    if (a_running != b_running) return a_running;
    return a->last_seen_at > b->last_seen_at;
  });
}

// The result points into the given vector and is valid only while that vector is unchanged.
const LocalSession* top_session_in_folder(const std::vector<LocalSession>& sessions, std::string_view folder) {
  SessionRefs matching;
  for (const LocalSession& session : sessions) {
    if (session.root == folder) matching.push_back(&session);
  }
  if (matching.empty()) return nullptr;
  sort_sessions_running_first(matching);
  return matching.front();
}

// Walks in the vector's order, not running-first. The caller starts at 0 and repeats the call with
// the same position: with roots A, B, A and folder A the position goes to 1, then to 3, and the
// third call returns nothing.
std::optional<FolderSessionLine> first_session_in_folder(const std::vector<LocalSession>& sessions,
                                                         std::size_t* pos, std::string_view folder) {
  for (; *pos < sessions.size(); ++*pos) {
    const LocalSession& session = sessions[*pos];
    if (session.root != folder) continue;
    ++*pos;
    FolderSessionLine line;
    line.activity = activity_label(session);
    line.caption = session.title ? *session.title : task_of(session);
    line.agent = agent_display_name(session.tool, AgentName::Card);
    line.waiting = session.status == "waiting";
    return line;
  }
  return std::nullopt;
}

namespace {

// The step shared by the two functions below. The position is moved past the match before
// returning, or the next call would find the same session again. Statuses other than running and
// waiting are passed over.
const LocalSession* next_active(const std::vector<LocalSession>& sessions, std::size_t* pos) {
  for (; *pos < sessions.size(); ++*pos) {
    const LocalSession& session = sessions[*pos];
    if (session.status == "running" || session.status == "waiting") {
      ++*pos;
      return &session;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> active_session_agent(const std::vector<LocalSession>& sessions, std::size_t* pos) {
  const LocalSession* session = next_active(sessions, pos);
  if (session == nullptr) return std::nullopt;
  const AgentRow* agent = agent_kind_of_tool(session->tool);
  return std::string(agent != nullptr ? agent->kind : "other");
}

// Uses the same walk as active_session_agent, so two separate positions started at 0 give results
// that match session by session. Sharing one position between the two would make each skip what
// the other consumed. A missing origin counts as "other".
std::optional<std::string> active_session_app(const std::vector<LocalSession>& sessions, std::size_t* pos) {
  const LocalSession* session = next_active(sessions, pos);
  if (session == nullptr) return std::nullopt;
  const std::string origin = session->origin.value_or(std::string());
  if (origin == "cli") return "terminal";
  if (origin == "cursor") return "cursor";
  if (origin == "vscode_ext") return "vscode";
  if (origin == "chatgpt_app") return "chatgpt_app";
  if (origin == "claude_desktop") return "claude_app";
  return "other";
}

// With home "/home/me/" the trailing slash is dropped first, so "/home/me/src" becomes "~/src" and
// the home itself becomes "~". "/home/mend" stays as it is, because what follows the prefix does
// not begin with a slash. A home of "/" is refused, as it would match every absolute path.
std::string shorten_home_path(std::string_view home, std::string_view path) {
  while (home.size() > 1 && home.ends_with('/')) home.remove_suffix(1);
  if (home.empty() || home == "/" || !path.starts_with(home)) return std::string(path);
  std::string_view rest = path.substr(home.size());
  if (!rest.empty() && rest.front() != '/') return std::string(path);
  return "~" + std::string(rest);
}

std::vector<std::string> find_key_for_value(const Json& object, std::string_view text) {
  std::vector<std::string> keys;
  if (!object.is_object()) return keys;
  for (const auto& [key, value] : object.items()) {
    // The type is tested first because get_ref throws on a value that is not a string; such
    // entries are skipped. Several keys may hold the same text, so all of them are returned.
    if (value.is_string() && value.get_ref<const std::string&>() == text) keys.push_back(key);
  }
  return keys;
}

// The order of the list decides, not the status: a launched entry that stands before an active one
// is returned. An entry without a status never matches, since an empty optional equals no text.
std::optional<Json> find_active_or_launched(const std::vector<Json>& values) {
  for (const Json& value : values) {
    if (!value.is_object()) continue;
    std::optional<std::string> status = json_opt_text(value, "status");
    if (status == "active" || status == "launched") return value;
  }
  return std::nullopt;
}

std::string test_page_label(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed) return std::string(url);
  std::string label = parsed->hostname();
  if (!parsed->port().empty()) label += ":" + parsed->port();
  std::string path = parsed->pathname();
  if (path != "/") label += path;
  return label;
}

}  // namespace vl::app
