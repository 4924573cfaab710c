/*
 * Builds the tray's status menu as plain data: entries to show, plus a table from entry identifier
 * to command. gather_status_menu_inputs collects the state, build_status_menu lays out the items
 * through a MenuBuilder, and the local sessions and projects form a marked span inside them. When
 * only those rows change, build_menu_activity makes the span alone and replace_menu_activity
 * splices it into the existing menu, then renumbers everything so that identifiers and commands
 * still match. The remaining functions shorten labels, word ages, resolve the web address and
 * probe the Cursor folder.
 */
#include "app/shell/status_menu.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <dirent.h>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

#include "app/base/jobs.h"
#include "app/base/state.h"
#include "app/base/version.h"
#include "core/agent/agents.h"
#include "core/agent/cursor_history.h"
#include "core/agent/hooks.h"
#include "core/agent/quick.h"
#include "core/agent/worker.h"
#include "core/local/registry.h"
#include "core/server/config.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

using Kind = MenuCommand::Kind;

// Compared as exact text with the configured shortcut, so the same keys spelled in another way
// would be listed as an extra choice.
constexpr const char* kShortcutPresets[] = {"Control+Shift+Space", "Control+Alt+W", "Alt+Space"};

// Collects entries and their commands side by side. One counter and one command table serve the
// top level and the submenus, so an identifier is unique in the whole menu. Entries made by info
// and separator get no identifier and therefore no command.
class MenuBuilder {
 public:
  // `into` may be a submenu's children, but the command still goes into the menu's one table.
  // Identifiers follow the order of the calls, so a submenu must be filled before later top-level
  // rows are added to keep the numbers in menu order.
  void command(std::vector<MenuEntry>& into, std::string text, MenuCommand command, bool check = false,
               bool checked = false) {
    MenuEntry entry;
    entry.type = check ? MenuEntry::Type::Check : MenuEntry::Type::Command;
    entry.id = fmt::format("m{}", ++counter_);
    entry.text = std::move(text);
    entry.checked = checked;
    menu_.commands.emplace_back(entry.id, std::move(command));
    into.push_back(std::move(entry));
  }
  void command(std::string text, MenuCommand c) { command(menu_.items, std::move(text), std::move(c)); }
  void check(std::string text, bool checked, MenuCommand c) {
    command(menu_.items, std::move(text), std::move(c), true, checked);
  }
  static void info(std::vector<MenuEntry>& into, std::string text) {
    MenuEntry entry;
    entry.type = MenuEntry::Type::Info;
    entry.text = std::move(text);
    entry.enabled = false;
    into.push_back(std::move(entry));
  }
  void info(std::string text) { info(menu_.items, std::move(text)); }
  static void separator(std::vector<MenuEntry>& into) {
    MenuEntry entry;
    entry.type = MenuEntry::Type::Separator;
    into.push_back(std::move(entry));
  }
  void separator() { separator(menu_.items); }
  void push(MenuEntry entry) { menu_.items.push_back(std::move(entry)); }
  // Marks the span by index, not by pointer, so it stays valid while the item vector grows.
  // end_activity reads this mark and must come after it.
  void begin_activity() { menu_.activity_at = menu_.items.size(); }
  void end_activity() { menu_.activity_size = menu_.items.size() - *menu_.activity_at; }
  // Moves the menu out, so the builder is spent afterwards.
  StatusMenu finish() { return std::move(menu_); }

 private:
  StatusMenu menu_;
  int counter_ = 0;
};

// A command without text or session. For SetShortcut the missing text is what distinguishes "Off"
// from a preset.
MenuCommand plain(Kind kind) { return MenuCommand{kind, {}, {}}; }

// A status other than the two known ones is shown as it came, so a new one still appears in the
// row.
std::string status_word(std::string_view status) {
  if (status == "running") return localize("작업 중", "working");
  if (status == "waiting") return localize("입력 대기", "waiting");
  return std::string(status);
}

std::string live_now() { return localize("지금 도는 곳", "Live now"); }
std::string projects_heading() { return localize("프로젝트", "Projects"); }

// Sorted newest first by the text of `key`, compared byte by byte; stable.
template <typename T, typename Key>
void sort_newest_first(std::vector<T>& rows, Key key) {
  // Byte order equals time order only while the times share one ISO format and zone. With equal
  // times the scan's own order stays, so rows don't swap places between two builds.
  std::stable_sort(rows.begin(), rows.end(), [&](const T& a, const T& b) { return key(a) > key(b); });
}

std::string loading() { return localize("불러오는 중…", "Loading…"); }

// A line break is not counted here: append_detail_line passes on a first line only.
bool breaks_words(char32_t c) { return c == U' ' || c == U'\t'; }

// What may not end a cut line before its "…": a space, an opening bracket, a separator.
bool dangles(char32_t c) {
  return breaks_words(c) || c == U'(' || c == U'[' || c == U'{' || c == U',' || c == U';' || c == U':' ||
         c == U'-' || c == U'\u00B7' || c == U'\u2014';
}

// A code point above U+FFFF takes a surrogate pair in UTF-16, so most emoji count as 2 units.
std::size_t units_of(char32_t c) { return c > 0xFFFF ? 2 : 1; }

}  // namespace

// With 10 units, "hello world foo" (15) first keeps the 9 units "hello wor". The cut falls inside
// "world", the break after "hello " leaves 6 of 9, and dropping the trailing space gives "hello…".
std::string elide_menu_text(std::string_view text, std::size_t max_units) {
  if (utf16_length(text) <= max_units) return std::string(text);
  // Not even the "…" fits in no room at all. With room for 1 unit, the code below keeps nothing
  // and returns just "…".
  if (max_units == 0) return {};
  // Works on code points rather than bytes, so a cut can't split a UTF-8 sequence or a surrogate
  // pair.
  const std::vector<char32_t> points = code_points(text);
  // Room for the "…": the code points that fit in one unit less.
  std::size_t kept = 0;
  // The strict "<" reserves the unit for the "…": of 40 units at most 39 are text. A two-unit
  // character that would take the last place is left out whole.
  for (std::size_t units = 0; kept < points.size() && units + units_of(points[kept]) < max_units; ++kept) {
    units += units_of(points[kept]);
  }
  // Cut at the last word break when the cut would fall inside a word (or a number) and that
  // break leaves at least half the room; a text without such a break is cut where it is.
  // A space between two digits groups a number's thousands: no break.
  const auto is_digit = [](char32_t c) { return c >= U'0' && c <= U'9'; };
  // True when a cut before index `at` follows a space or tab; `at` must be at least 1. In "12 345"
  // the space stands between digits, so cutting before the "3" is refused and the row can't show a
  // misleading "12…".
  const auto break_before = [&](std::size_t at) {
    return breaks_words(points[at - 1]) &&
           !(at >= 2 && at < points.size() && is_digit(points[at - 2]) && is_digit(points[at]));
  };
  // If the first dropped character is itself a space, the cut already ends a word and nothing
  // needs to move back.
  if (kept < points.size() && !breaks_words(points[kept])) {
    std::size_t at = kept;
    while (at > 0 && !break_before(at)) --at;
    // The half is measured in code points of the kept text. With 9 kept, a break at 5 is taken (10
    // >= 9), while one at 4 is not (8 < 9), and the word is cut instead.
    if (at > 0 && at * 2 >= kept) kept = at;
  }
  while (kept > 0 && dangles(points[kept - 1])) --kept;
  std::string out;
  for (std::size_t i = 0; i < kept; ++i) append_utf8(out, points[i]);
  return out + "…";
}

namespace {

// The name of each root of `roots`: the first project of the board's, then of the suggested
// ones, with that root. The pass ends once every root is named: a live session's project
// is on the board or, being recent, near the front of the suggestions, so the thousands of
// older suggestions are seldom read. With `cache`, only the roots it does not know for these
// project lists are looked for (see MenuNameCache).
std::unordered_map<std::string_view, std::string_view> project_names(const LocalScan& local,
                                                                     const std::unordered_set<std::string_view>& roots,
                                                                     MenuNameCache* cache) {
  // The names are views into the scan and, with a cache, into its strings. They hold while the
  // scan lives and the cache is not changed; adding entries to the cache below does not move the
  // strings already in it.
  std::unordered_map<std::string_view, std::string_view> names;
  std::unordered_set<std::string_view> wanted = roots;
  if (cache != nullptr) {
    auto& known = cache->by_root;
    // An identifier of 0 never counts as a match, so such a scan empties the cache and is searched
    // in full.
    const bool same = local.projects_id != 0 && local.projects_id == cache->projects_id;
    const bool patched = local.projects_id != 0 && local.projects_base != 0 && local.projects_base == cache->projects_id;
    if (!same && !patched) known.clear();
    // A scan patched from the cached lists keeps the other names. The changed roots are forgotten,
    // including those remembered as having no project, since a change may have given them one.
    if (patched)
      for (const std::string& root : local.projects_changed) known.erase(root);
    cache->projects_id = local.projects_id;
    // Drops roots without a session now, so the cache can't outgrow the current sessions. This
    // must come before the views below are taken, as erasing would leave them dangling.
    std::erase_if(known, [&roots](const auto& entry) { return !roots.contains(entry.first); });
    for (const auto& [root, name] : known) {
      // A root known to have no project also leaves `wanted`; otherwise it would force a pass over
      // both lists on each run.
      wanted.erase(root);
      if (name) names.emplace(root, *name);
    }
  }
  // Counts the newly named roots only. When the cache knew them all, `wanted` is empty and both
  // loops stop at their first record.
  std::size_t found = 0;
  for (const auto* list : {&local.board_repos, &local.suggestions}) {
    for (const LocalRepo& repo : *list) {
      if (found == wanted.size()) break;
      // emplace refuses a root that is already named, so a duplicate in a later record neither
      // renames it nor counts twice, which would end the pass too early.
      if (wanted.contains(repo.root) && names.emplace(repo.root, repo.name).second) ++found;
    }
  }
  // Stores misses as well as hits, so a root without a project is not searched for again while the
  // lists stay the same.
  if (cache != nullptr && local.projects_id != 0) {
    for (std::string_view root : wanted) {
      const auto named = names.find(root);
      cache->by_root.emplace(std::string(root), named != names.end() ? std::optional<std::string>(std::string(named->second))
                                                                    : std::nullopt);
    }
  }
  return names;
}

// Each path through this function ends with a separator, so the rows that follow the activity part
// stay set off from it, whichever case applied. A null `scan` means loading, which is kept apart
// from a scan without records.
void add_local_activity(MenuBuilder& menu, const LocalScan* scan, std::int64_t now_ms, MenuNameCache* cache) {
  if (scan == nullptr) {
    menu.info(loading());
    menu.separator();
    return;
  }
  const LocalScan& local = *scan;
  // Pointers are sorted instead of records, because the scan is shared and const and copying its
  // sessions would be wasteful.
  std::vector<const LocalSession*> sessions;
  sessions.reserve(local.sessions.size());
  std::unordered_set<std::string_view> session_roots;
  for (const LocalSession& session : local.sessions) {
    sessions.push_back(&session);
    session_roots.insert(session.root);
  }
  sort_newest_first(sessions, [](const LocalSession* s) -> const std::string& { return s->last_seen_at; });

  if (!sessions.empty()) {
    const auto names = project_names(local, session_roots, cache);
    menu.info(live_now());
    for (const LocalSession* session : sessions) {
      const auto named = names.find(session->root);
      // A session whose project is in neither list is labelled with its root path.
      const std::string_view label = named != names.end() ? named->second : std::string_view(session->root);
      std::string row = fmt::format("{} · {} · {}", elide_menu_text(label, kMenuLabelUnits),
                                    agent_display_name(session->tool, AgentName::Menu), status_word(session->status));
      menu.command(append_detail_line(row, session->task),
                   MenuCommand{Kind::OpenLocalProject, session->root, session->id});
    }
    menu.separator();
  }
  // One count spans both lists, so the board's projects take their places first and suggestions
  // fill what is left of the 12.
  std::size_t shown = 0;
  bool heading = false;
  for (const auto* list : {&local.board_repos, &local.suggestions}) {
    for (const LocalRepo& repo : *list) {
      if (shown == kMenuProjectRows) break;
      // A project with a session already has a row under "Live now" and would otherwise appear
      // twice.
      if (session_roots.contains(repo.root)) continue;
      // The heading waits for the first row that is really shown, so it can't stand alone when
      // each project has a live session.
      if (!heading) menu.info(projects_heading());
      heading = true;
      menu.command(fmt::format("{} · {}", elide_menu_text(repo.name, kMenuLabelUnits),
                               format_menu_age(repo.last_seen_at, now_ms)),
                   MenuCommand{Kind::OpenLocalProject, repo.root, std::nullopt});
      ++shown;
    }
  }
  if (heading) menu.separator();
  if (sessions.empty() && local.board_repos.empty() && local.suggestions.empty()) {
    menu.info(localize("아직 기록된 AI 세션이 없습니다", "No AI sessions recorded yet"));
    menu.separator();
  }
}

// The activity rows of `in` at the end of `menu`, their place noted in the menu.
void add_local_activity(MenuBuilder& menu, const StatusMenuInputs& in) {
  menu.begin_activity();
  add_local_activity(menu, in.local.get(), in.now_ms, nullptr);
  menu.end_activity();
}

// The title and first lines depend on why a chosen shortcut is not registered: a known problem is
// spelled out inside, otherwise the key is reported as taken. The choices stay available in each
// case, so another one can be picked.
void add_shortcut_submenu(MenuBuilder& menu, const StatusMenuInputs& in) {
  MenuEntry sub;
  sub.type = MenuEntry::Type::Submenu;
  if (in.shortcut && !in.registered_hotkey && in.shortcut_problem) {
    // Nothing holds the key: the desktop lets no program have it, which the submenu says first.
    sub.text = localize("상황판 단축키", "Quick board shortcut");
    menu.info(sub.children, *in.shortcut_problem);
    MenuBuilder::separator(sub.children);
  } else if (in.shortcut && !in.registered_hotkey) {
    const std::string symbols = hotkey_symbols(*in.shortcut);
    sub.text = localize(fmt::format("상황판 단축키 ({} 는 다른 앱이 쓰는 중)", symbols),
                        fmt::format("Quick board shortcut ({} is taken)", symbols));
  } else {
    sub.text = localize("상황판 단축키", "Quick board shortcut");
  }
  std::vector<std::string> presets(std::begin(kShortcutPresets), std::end(kShortcutPresets));
  // The user's own shortcut joins the presets, so that a checked row exists for it. Without this,
  // neither a preset nor "Off" would be checked.
  if (in.shortcut && std::find(presets.begin(), presets.end(), *in.shortcut) == presets.end()) {
    presets.push_back(*in.shortcut);
  }
  for (const std::string& preset : presets) {
    menu.command(sub.children, hotkey_symbols(preset), MenuCommand{Kind::SetShortcut, preset, {}}, true,
                 in.shortcut == preset);
  }
  menu.command(sub.children, localize("끄기", "Off"), plain(Kind::SetShortcut), true, !in.shortcut);
  MenuBuilder::separator(sub.children);
  menu.command(sub.children, localize("직접 정하기…", "Choose your own…"), plain(Kind::ChooseShortcut));
  menu.push(std::move(sub));
}

}  // namespace

std::string append_detail_line(std::string_view row, const std::optional<std::string>& detail) {
  if (!detail) return std::string(row);
  // Trimming comes before the line is taken, so a text that starts with empty lines still gives
  // its first real line: "\n fix menu\nmore" adds " — fix menu".
  std::string_view trimmed = js_trim(*detail);
  if (trimmed.empty()) return std::string(row);
  std::string_view first = trimmed.substr(0, trimmed.find('\n'));
  return fmt::format("{} — {}", row, elide_menu_text(first, kMenuDetailUnits));
}

// Each unit is rounded from the already rounded smaller one. An age of 90 minutes gives round(1.5)
// = "2h ago", and 2850 minutes gives 48 hours, hence "2d ago".
std::string format_menu_age(std::string_view iso_time, std::int64_t now) {
  const auto at = parse_js_date(iso_time);
  if (!at) return {};
  const std::int64_t age = now - *at;
  // A time in the future has a negative age and also lands here. At 90 seconds the minutes round
  // from 1.5 to 2, so "1m ago" does not occur.
  if (age < 90'000) return localize("방금", "just now");
  const auto round = [](double v) { return static_cast<long long>(std::round(v)); };  // halves away from zero
  const long long minutes = round(static_cast<double>(age / 1000) / 60.0);
  if (minutes < 60) return localize(fmt::format("{}분 전", minutes), fmt::format("{}m ago", minutes));
  const long long hours = round(static_cast<double>(minutes) / 60.0);
  if (hours < 48) return localize(fmt::format("{}시간 전", hours), fmt::format("{}h ago", hours));
  const long long days = round(static_cast<double>(hours) / 24.0);
  return localize(fmt::format("{}일 전", days), fmt::format("{}d ago", days));
}

// An empty webUrl counts as unset and falls through to the environment. Slashes are stripped
// whichever source won, because build_status_menu appends its own "/".
std::string resolve_web_url(const std::string& data_home) {
  std::string url;
  if (auto config = read_config(data_home)) url = config_web_url(*config).value_or("");
  if (url.empty()) url = env_nonempty_text("VORLANE_WEB_URL").value_or("http://localhost:3000");
  while (url.ends_with('/')) url.pop_back();
  return url;
}

bool cursor_permission_needed(const std::string& user_dir) {
  struct stat info {};
  // Without a Cursor user folder there is nothing to ask permission for.
  if (::stat(user_dir.c_str(), &info) != 0) return false;
  const std::string storage = join_path(user_dir, "workspaceStorage");
  DIR* dir = ::opendir(storage.c_str());
  if (!dir) return errno != ENOENT;
  std::vector<std::string> entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") entries.push_back(name);
  }
  ::closedir(dir);
  // An empty listing proves the folder is readable, so no permission is missing.
  if (entries.empty()) return false;
  // Opening the file proves it can be read: nothing of it is read (a limit of 0 refuses any
  // content before reading it).
  for (std::size_t i = 0; i < entries.size() && i < 5; ++i) {
    // EFBIG means the file was opened and then refused for its size, which is proof enough; an
    // empty file succeeds outright. One readable file among the five settles the answer.
    auto opened = read_file_limited(join_path(join_path(storage, entries[i]), "workspace.json"), 0);
    if (opened || opened.error().code == EFBIG) return false;
  }
  return true;
}

StatusMenuInputs gather_status_menu_inputs(const ShellState& shell, std::int64_t now) {
  StatusMenuInputs in;
  in.now_ms = now;
  in.serverless = is_serverless_mode(shell.data_home);
  in.claude_hooks_installed = claude_hooks_installed(shell.agent_homes.home);
  in.first_session_wait = shell.first_session_since.has_value();
  in.logged_in = shell.has_login_session;
  in.poll_error = shell.poll_error;
  in.team_data = shell.server_snapshot;
  in.update_offer = shell.available_update;
  // Reading the store here would cost the user-interface thread a second at 20,000 records.
  in.local = last_shared_scan(shell.data_home, home_folder());
  in.login_item = read_login_item_status();
  in.cursor_watch_on = is_cursor_watch_on(shell.data_home);
  // The probe touches the disk, so it runs only when the menu could show its item. It depends on
  // the two fields set above.
  if (!in.serverless && in.cursor_watch_on) in.cursor_permission_item = cursor_permission_needed(cursor_user_dir());
  in.old_agent_autostart = path_exists(join_path(env_or_empty("HOME"), kOldAgentPlist));
  in.worker_runs_agent_threads = shell.worker && shell.worker->running && shell.worker->running->runs_agent_threads();
  // The lock's holder matters only when this process does not run the agent itself; the status
  // line names it in that case.
  if (!in.worker_runs_agent_threads) in.foreign_agent_pid = read_agent_lock(shell.data_home);
  in.web_url = resolve_web_url(shell.data_home);
  return in;
}

// The order of the calls is the order of the menu and of the command numbers. The activity part is
// added exactly once in either mode, which gives replace_menu_activity a span to work on.
StatusMenu build_status_menu(const StatusMenuInputs& in) {
  MenuBuilder menu;
  // The update on offer.
  if (in.update_offer) {
    const std::string& version = in.update_offer->version;
    menu.command(in.update_offer->forced
                     ? localize(fmt::format("{} 로 업데이트해야 합니다…", version), fmt::format("Update to {} required…", version))
                     : localize(fmt::format("업데이트 {} 받기…", version), fmt::format("Get version {}…", version)),
                 plain(Kind::InstallUpdate));
    if (in.update_offer->notes) {
      menu.command(localize("무엇이 바뀌었나…", "What changed…"), MenuCommand{Kind::OpenUrl, *in.update_offer->notes, {}});
    }
    menu.separator();
  }
  // Connection and activity.
  if (in.serverless) {
    if (!in.claude_hooks_installed) {
      menu.info(localize("○ Claude Code·Codex 에 아직 연결되지 않았습니다", "○ Not connected to Claude Code or Codex yet"));
      menu.command(localize("연결…", "Connect…"), plain(Kind::ConnectAgents));
      menu.separator();
    } else if (in.first_session_wait) {
      menu.info(localize("○ 첫 세션을 기다리는 중 — 열려 있는 Claude Code 를 다시 시작하세요",
                         "○ Waiting for the first session — restart any open Claude Code"));
      menu.separator();
    }
    add_local_activity(menu, in);
  } else {
    // With a team server the sessions and projects are still the ones the board shows: the
    // team's dashboard only names the workspace (the status line) and may fail on its own.
    if (!in.logged_in) {
      menu.command(localize("로그인…", "Log in…"), plain(Kind::LogIn));
      menu.separator();
    } else if (in.poll_error) {
      menu.info(*in.poll_error);
      menu.separator();
    }
    add_local_activity(menu, in);
  }
  // The team's dashboard in the browser; the board itself is the one entry below.
  if (!in.serverless) {
    menu.command(localize("대시보드 열기", "Open dashboard"), MenuCommand{Kind::OpenWebPage, in.web_url + "/", {}});
  }
  // The board.
  std::string show = localize("상황판 띄우기", "Show quick board");
  // Shows the key that is registered now, not the chosen one, so the row does not advertise a
  // shortcut that fails to work.
  if (in.registered_hotkey) show += "  " + hotkey_symbols(*in.registered_hotkey);
  menu.command(show, plain(Kind::ShowBoard));
  add_shortcut_submenu(menu, in);
  menu.check(localize("상황판 고정 (계속 띄워 두기)", "Pin the board (keep it on screen)"), in.pinned, plain(Kind::TogglePin));
  if (in.has_saved_position) {
    menu.command(localize("상황판 자리를 가운데로", "Move the board back to the center"), plain(Kind::RecenterBoard));
  }
  // Server-less mode and the way out.
  menu.check(localize("서버 없이 쓰기 (이 컴퓨터만)", "Use without a server (this computer only)"), in.serverless,
             plain(Kind::ToggleServerless));
  if (in.serverless && in.claude_hooks_installed) {
    menu.command(localize("Claude Code·Codex 연결 해제…", "Disconnect from Claude Code and Codex…"), plain(Kind::DisconnectAgents));
  } else if (!in.serverless && in.logged_in) {
    menu.command(localize("로그아웃", "Log out"), plain(Kind::LogOut));
  }
  menu.separator();
  // Login item, Cursor, the old agent, the log and the report.
  if (in.login_item == LoginItemStatus::Unknown) {
    MenuEntry entry;
    entry.type = MenuEntry::Type::Check;
    entry.text = localize("로그인할 때 자동 시작 (앱으로 설치하면)", "Start at login (once installed as an app)");
    entry.enabled = false;
    menu.push(std::move(entry));
  } else {
    menu.check(localize("로그인할 때 자동 시작", "Start at login"), in.login_item == LoginItemStatus::On,
               plain(Kind::ToggleLoginItem));
  }
  if (!in.serverless) {
    menu.check(localize("Cursor 연동", "Watch Cursor"), in.cursor_watch_on, plain(Kind::ToggleCursorWatch));
    if (in.cursor_watch_on && in.cursor_permission_item) {
      menu.command(localize("Cursor 권한 열기…", "Open Cursor permission…"), plain(Kind::OpenCursorPermission));
    }
  }
  if (in.old_agent_autostart) {
    menu.command(localize("vl agent 자동 시작 끄기 (앱과 겹칩니다)", "Turn off vl agent autostart (overlaps this app)"),
                 plain(Kind::DisableOldAgentAutostart));
  }
  menu.command(localize("로그 보기", "Show log"), plain(Kind::ShowLog));
  menu.command(localize("사용 기록 복사 (파일럿 보고용)", "Copy usage report (for the pilot)"), plain(Kind::CopyUsageReport));
  menu.separator();
  // The status line.
  std::string status = fmt::format("Vorlane {}", kAppVersion);
  if (in.team_data) {
    // The server's data may lack a workspace or a name; the status line then simply goes without
    // it.
    if (const Json* workspace = json_object(json_find(*in.team_data, "workspace"))) {
      if (auto name = json_opt_text(*workspace, "name")) status += " · " + *name;
    }
  }
  // Without a server, a stopped agent is not mentioned, but another process that holds the agent
  // lock is named in either mode.
  if (!in.worker_runs_agent_threads) {
    if (in.foreign_agent_pid) {
      status += localize(fmt::format(" · 에이전트는 vl agent(pid {})", *in.foreign_agent_pid),
                         fmt::format(" · agent: vl agent (pid {})", *in.foreign_agent_pid));
    } else if (!in.serverless) {
      status += localize(" · 에이전트 꺼짐", " · agent off");
    }
  }
  menu.info(status);
  menu.command(localize("종료", "Quit"), plain(Kind::Quit));
  return menu.finish();
}

// Numbering starts at m1 on each call, so two runs with the same rows and commands compare equal.
MenuActivity build_menu_activity(const LocalScan* local, std::int64_t now_ms, MenuNameCache* names) {
  MenuBuilder menu;
  add_local_activity(menu, local, now_ms, names);
  StatusMenu built = menu.finish();
  MenuActivity activity;
  activity.items = std::move(built.items);
  // The identifiers are dropped here: the commands are matched to their rows by order when the
  // span is spliced in.
  for (auto& [id, command] : built.commands) activity.commands.push_back(std::move(command));
  return activity;
}

namespace {

// Numbers `entry` and its children, where they carry a command, on from `counter` in menu
// order, each with its command from `next`.
template <typename Next>
void renumber(MenuEntry& entry, int& counter, std::vector<std::pair<std::string, MenuCommand>>& commands,
              Next& next) {
  // The command is looked up under the old identifier, so this must happen before the new number
  // overwrites it. Information rows and separators have none and use up no number.
  if (!entry.id.empty()) {
    std::optional<MenuCommand> command = next(entry.id);
    entry.id = fmt::format("m{}", ++counter);
    if (command) commands.emplace_back(entry.id, std::move(*command));
  }
  for (MenuEntry& child : entry.children) renumber(child, counter, commands, next);
}

}  // namespace

// If rows m2 and m3 give way to four new ones, these become m2 to m5 and the old m4 becomes m6.
// Identifiers taken from the menu before the call are therefore no longer valid.
bool replace_menu_activity(StatusMenu& menu, const MenuActivity& activity) {
  // Checked before anything is moved, so a refusal leaves the menu intact. The size test also
  // keeps the erase below within the items.
  if (!menu.activity_at || *menu.activity_at + menu.activity_size > menu.items.size()) return false;
  const std::size_t at = *menu.activity_at;
  std::map<std::string, MenuCommand> before(std::make_move_iterator(menu.commands.begin()),
                                            std::make_move_iterator(menu.commands.end()));
  menu.items.erase(menu.items.begin() + static_cast<std::ptrdiff_t>(at),
                   menu.items.begin() + static_cast<std::ptrdiff_t>(at + menu.activity_size));
  menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(at), activity.items.begin(), activity.items.end());
  // The start of the span does not move, as nothing before it changes; the new size is what the
  // next replacement will erase.
  menu.activity_size = activity.items.size();
  // The old entries were moved into `before` and are hollow now; the table is filled afresh in
  // menu order.
  menu.commands.clear();
  int counter = 0;
  std::size_t taken = 0;  // of the activity's commands
  bool in_activity = false;
  // Inside the span the identifier is ignored: the activity has its own numbering from m1, which
  // would collide with the menu's old numbers and fetch the wrong command. Its commands are taken
  // in turn instead, so they must be in row order.
  const auto next = [&](const std::string& id) -> std::optional<MenuCommand> {
    if (in_activity) return taken < activity.commands.size() ? std::optional(activity.commands[taken++]) : std::nullopt;
    auto found = before.find(id);
    return found != before.end() ? std::optional(std::move(found->second)) : std::nullopt;
  };
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    // Set before renumber runs, because `next` reads it to choose between the activity's commands
    // and the old table.
    in_activity = i >= at && i < at + activity.items.size();
    renumber(menu.items[i], counter, menu.commands, next);
  }
  return true;
}

}  // namespace vl::app
