#include "app/board/refresh.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <unordered_set>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/ui_thread.h"
#include "app/board/banner.h"
#include "app/board/board_caches.h"
#include "app/board/dock.h"
#include "app/board/first_scan.h"
#include "app/board/folder_lists.h"
#include "app/board/folders.h"
#include "app/board/history_view.h"
#include "app/board/language.h"
#include "app/board/links.h"
#include "app/bridge/board_window_handle.h"
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "core/agent/procs.h"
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

// refresh_board_from_last_scan; with `after_change`, a job that waits for the start's first
// scan scans again once it is over, since the change may have come after the first scan read
// its files (the second scan reads only what changed since).
// With `show_last` false the board is left as it is until the answer.
std::size_t refresh_from_last_scan(const BoardWindowHandle& window, const AppStateHandle& state,
                                   const RefreshEnv& given, const ScanRunner& given_runner, bool after_change,
                                   bool show_last = true) {
  const RefreshEnv env = complete(given);
  const std::string data_home = state->borrow()->data_home;
  const std::string home = env.home();
  std::shared_ptr<const LocalScan> last = last_shared_scan(data_home, home);
  if (last && after_change) return refresh_board(window, state, given);
  // Nothing scanned yet: the board gets its cards with the job's answer. Reading a large store
  // whole here would hold up the first frame for as long.
  std::size_t running = 0;
  if (last && show_last) {
    RefreshEnv shown = env;
    shown.scan = last;
    shown.lists_in_step = true;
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
        answered.lists_in_step = true;
        (void)refresh_board(window, state, answered);
        release_on_job(std::move(answered.scan));
      });
  return running;
}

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
                             shown.wanted, FolderListId{shared_scan->projects_id, shared_scan->projects_base});
  shown.missing = env.lookups->missing_folders();
  shown.scan = without_missing_folders(shared_scan, shown.missing, pass.caches);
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
  inputs.session_folders = &app->session_folders;
  inputs.process_folder = [](std::uint32_t pid) { return process_cwd(pid); };
  inputs.now_ms = pass.now;
  inputs.arranging = arranging;
  built.board = build_project_cards(*shown.scan, inputs);
  app->card_keys = built.board.card_keys;
  app->session_folders = std::move(built.board.session_folders);
  app->moved_folders = std::move(built.board.moved);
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
    build_history_view(pass.window, pass.state, pass.data_home, *history_root, scan);
  load_dock_icons(pass.window, pass.state);
  if (links_facts_changed && pass.window.get_links_project() == links_project) {
    detect_project_links(pass.window, pass.state, links_project);
  }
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

std::size_t refresh_board_from_last_scan(const BoardWindowHandle& window, const AppStateHandle& state,
                                         const RefreshEnv& env, const ScanRunner& runner) {
  return refresh_from_last_scan(window, state, env, runner, false);
}

std::size_t refresh_board_after_store_change(const BoardWindowHandle& window, const AppStateHandle& state,
                                             const RefreshEnv& env, const ScanRunner& runner) {
  return refresh_from_last_scan(window, state, env, runner, true);
}

void refresh_board_from_job_scan(const BoardWindowHandle& window, const AppStateHandle& state, const RefreshEnv& env,
                                 const ScanRunner& runner) {
  (void)refresh_from_last_scan(window, state, env, runner, false, false);
}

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
      set_folder_lists_or_step(window, shown.scan, shown.missing, seen_new_view(pass.data_home), shelf_open, pass.home,
                               pass.now, pass.data_home, pass.caches, env.lists_in_step);
  note_due_time(pass, std::min({folders_change_at, suggestions_change_at, cards.changes_at}));
  set_empty_texts(window, shown.scan->suggestions.size(), built.suggest);
  window.set_server_mode(!is_serverless_mode(pass.data_home));
  refresh_followers(pass, *shown.scan, built.links_facts_changed, links_project);
  return cards.running_sessions;
}

}  // namespace vl::app
