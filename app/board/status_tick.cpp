#include "app/board/status_tick.h"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/state.h"
#include "app/base/ui_thread.h"
#include "app/board/banner.h"
#include "app/board/board_caches.h"
#include "app/board/folders.h"
#include "app/board/hotkey_actions.h"
#include "app/board/menu_actions.h"
#include "app/bridge/board_window_handle.h"
#include "app/shell/desktop.h"
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "app/shell/watchers.h"
#include "core/agent/quick.h"
#include "core/local/registry.h"
#include "core/server/config.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"

namespace vl::app {

namespace {

std::size_t running_count(const LocalScan& scan) {
  std::size_t running = 0;
  for (const LocalSession& session : scan.sessions) running += session.status == "running" ? 1 : 0;
  return running;
}

// The first session of the scan last seen at or after `since`.
bool first_session_arrived(const LocalScan& scan, std::int64_t since) {
  for (const auto* list : {&scan.sessions, &scan.open_sessions}) {
    for (const LocalSession& session : *list) {
      auto seen = parse_js_date(session.last_seen_at);
      if (seen && *seen >= since) return true;
    }
  }
  return false;
}

// Both texts are compared: a language switch changes the tooltip under the same count.
void tell_status_texts(StatusTickState& tick, std::size_t running, const StatusTextSink& sink) {
  VL_ASSERT_UI_THREAD();
  tick.last_running = running;
  std::string title = status_title(running, tick.test_variant);
  std::string tooltip = status_tooltip(running);
  if (title == tick.last_title && tooltip == tick.last_tooltip) return;
  if (sink) sink(title, tooltip);
  tick.last_title = std::move(title);
  tick.last_tooltip = std::move(tooltip);
}

}  // namespace

void retell_status_texts(const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  BoardCaches& caches = board_caches(state);
  tell_status_texts(caches.status_tick, caches.status_tick.last_running, caches.status_text_sink);
}

void set_status_text_sink(const AppStateHandle& state, StatusTextSink sink) {
  VL_ASSERT_UI_THREAD();
  board_caches(state).status_text_sink = std::move(sink);
}

std::string status_title(std::size_t running, bool test_variant) {
  if (test_variant) {
    std::string base = localize("검사", "TEST");
    return running == 0 ? base : fmt::format("{} {}", base, running);
  }
  return running == 0 ? std::string() : std::to_string(running);
}

std::string status_tooltip(std::size_t running) {
  if (running == 0) return "Vorlane";
  return localize(fmt::format("{} · {}개 도는 중", "Vorlane", running), fmt::format("{} · {} live", "Vorlane", running));
}

bool refresh_status(const BoardWindowHandle& window, const AppStateHandle& state, bool test_variant,
                    std::optional<std::int64_t>* due_at) {
  VL_ASSERT_UI_THREAD();
  StatusTickState& tick = board_caches(state).status_tick;
  const bool more = run_status_tick(tick, window, state, test_variant, StatusTickEnv{});
  if (due_at != nullptr) *due_at = tick.due_at;
  return more;
}

void answer_status_tick(StatusClock& clock, bool every_tick, std::optional<std::int64_t> due_at) {
  clock.every_tick.store(every_tick);
  clock.due_at.store(due_at.value_or(std::numeric_limits<std::int64_t>::max()));
  {
    std::lock_guard lock(clock.mutex);
    ++clock.answers;
  }
  clock.answered.notify_all();
}

void run_status_clock(const std::string& data_home, StatusClock& clock, const std::function<void()>& post_tick,
                      std::stop_token stop, int store_watchers, std::chrono::milliseconds interval) {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  const auto is_alive = [](std::uint32_t pid) { return is_pid_alive(static_cast<std::int32_t>(pid)); };
  // Not held between ticks, so that the next scan may change the lists nobody else holds in
  // place instead of copying them (at 200,000 records, a copy per store change).
  std::weak_ptr<const LocalScan> last_scan;
  bool last_serverless = false;
  Lang last_lang = current_lang();
  // Ticks keep to one grid of `interval` steps; a quiet spell skips grid points.
  auto due = steady_clock::now() + interval;
  while (true) {
    const auto left = std::chrono::duration_cast<milliseconds>(due - steady_clock::now());
    if (!sleep_for_or_stop(stop, std::max(left, milliseconds(0)))) return;
    due += interval;
    clock.looks.fetch_add(1);
    // A tick that ran long does not bring a burst of catching up.
    while (due < steady_clock::now()) due += interval;

    const std::uint64_t changes = store_change_count();
    const std::string home = home_folder();
    std::shared_ptr<const LocalScan> scan =
        scan_local_projects_shared(data_home, static_cast<std::int64_t>(vl::now_ms()), is_alive, home);
    const bool serverless = is_serverless_mode(data_home);
    const Lang lang = current_lang();
    const bool changed = !is_same_scan(last_scan, scan) || serverless != last_serverless || lang != last_lang;
    last_scan = scan;
    scan.reset();
    last_serverless = serverless;
    last_lang = lang;
    const bool board_due = static_cast<std::int64_t>(vl::now_ms()) >= clock.due_at.load();
    if ((changed || board_due || clock.every_tick.load()) && !clock.posted.exchange(true)) {
      std::uint64_t answers = 0;
      {
        std::lock_guard lock(clock.mutex);
        answers = clock.answers;
      }
      post_tick();
      // The tick's answer says whether the next one has work and when the board is due: with
      // it in, the thread can go quiet now. A tick that does not answer by the next grid
      // point is looked at again there.
      std::unique_lock lock(clock.mutex);
      clock.answered.wait_until(lock, stop, due, [&] { return clock.answers != answers; });
      if (stop.stop_requested()) return;
    }

    // Quiet: no tick waiting or wanting the next one, every store folder watched, and a
    // result that only a store write or its own time rules can change. Then the thread sleeps
    // until one of those, and ticks at the next grid point after it.
    if (clock.posted.load() || clock.every_tick.load() || store_watchers_watching() < store_watchers) continue;
    const std::optional<std::int64_t> quiet_until = shared_scan_quiet_until(data_home, home);
    if (!quiet_until) continue;
    const std::int64_t now = static_cast<std::int64_t>(vl::now_ms());
    // Looked at again at least once a minute, so that a clock set forward is noticed.
    const std::int64_t until = std::min(*quiet_until, clock.due_at.load());
    const std::int64_t wait_ms = std::clamp<std::int64_t>(until - now + 1, 0, kStatusQuietLongest.count());
    clock.quiet.store(true);
    wait_for_store_change(changes, milliseconds(wait_ms), stop);
    clock.quiet.store(false);
    if (stop.stop_requested()) return;
    while (due < steady_clock::now()) due += interval;
  }
}

bool run_status_tick(StatusTickState& tick, const BoardWindowHandle& window, const AppStateHandle& state,
                     bool test_variant, const StatusTickEnv& env) {
  VL_ASSERT_UI_THREAD();
  if (!window.alive()) return true;
  std::optional<UiContext> context = ui_context();
  ShellStateHandle shell = env.shell ? env.shell : (context ? context->shell_state : nullptr);
  const auto now_ms_of = [&] {
    return env.refresh.now_ms ? env.refresh.now_ms() : static_cast<std::int64_t>(vl::now_ms());
  };
  const auto is_alive = env.refresh.is_alive
                            ? env.refresh.is_alive
                            : std::function<bool(std::uint32_t)>([](std::uint32_t pid) {
                                return is_pid_alive(static_cast<std::int32_t>(pid));
                              });
  const std::string home = env.refresh.home ? env.refresh.home() : home_folder();

  std::string data_home;
  bool auto_add = false;
  {
    auto app = state->borrow();
    data_home = app->data_home;
    auto_add = app->app_settings.autoAdd;
  }

  // The running count and the menu-bar item. The scan's result is shared with the refresh
  // and the previous tick: when nothing changed, no file is read and nothing rebuilt.
  // A hidden board's count comes from the tick's own scan, which also serves the rest.
  std::shared_ptr<const LocalScan> shared_scan;
  std::size_t running = 0;
  const bool shown = window.is_visible();
  tick.due_at.reset();
  bool board_polls = false;
  if (shown) {
    running = refresh_board(window, state, env.refresh);
    tick.due_at = board_due_at(state, env.refresh);
    board_polls = !tick.due_at;
  } else {
    shared_scan = scan_local_projects_shared(data_home, now_ms_of(), is_alive, home);
    running = running_count(*shared_scan);
  }
  tick.test_variant = test_variant;
  tell_status_texts(tick, running,
                    env.status_text ? env.status_text : refresh_caches(env.refresh, state).status_text_sink);

  // The store scan, which also retires dead and expired sessions (a shown board's refresh
  // made it: this one is handed the same result).
  if (!shared_scan) shared_scan = scan_local_projects_shared(data_home, now_ms_of(), is_alive, home);
  const LocalScan& scan = *shared_scan;

  bool awaiting_first_session = false;
  if (shell) {
    std::optional<std::int64_t> since = shell->borrow()->first_session_since;
    awaiting_first_session = since.has_value();
    if (since && first_session_arrived(scan, *since)) {
      LogPath log;
      std::optional<std::string> registered;
      {
        auto shell_state = shell->borrow_mut();
        shell_state->first_session_since.reset();
        log = shell_state->log_path;
        registered = shell_state->registered_shortcut;
      }
      // Only a key this desktop let us take is named; elsewhere a second start shows the board.
      std::string text;
      if (registered) {
        std::string keys = hotkey_symbols(*registered);
        text = localize(
            fmt::format("연결됐습니다. {} 로 상황판을 열고, \"새 폴더\" 에서 프로젝트를 추가하세요.", keys),
            fmt::format("Connected. Press {} to open the board and add projects from \"New folders\".", keys));
      } else {
        text = localize("연결됐습니다. Vorlane 를 다시 실행하면 상황판이 뜹니다 — \"새 폴더\" 에서 프로젝트를 추가하세요.",
                        "Connected. Start Vorlane again to open the board, and add projects from \"New folders\".");
        // A key that is set but not held: why, as the settings say it.
        if (auto stored = read_quick_board_key(data_home)) {
          text += "\n" + hotkey_problem_message(state, *stored, state->borrow()->hotkey_taken);
        }
      }
      if (env.notify) {
        env.notify("Vorlane", text);
      } else {
        post_notification("Vorlane", text);
      }
      append_app_log(log, "연결 확인 — 첫 세션이 들어왔다");
      awaiting_first_session = false;
    }
  }

  // Automatic adding: the look-up job checks which discovered folders exist and registers
  // those; the store change it makes brings the board up to date.
  // Whether a folder exists is not a store change: each tick looks again.
  const bool adding = auto_add && !scan.suggestions.empty();
  if (adding) {
    std::vector<std::string> folders;
    folders.reserve(scan.suggestions.size());
    for (const LocalRepo& repo : scan.suggestions) folders.push_back(repo.root);
    BoardLookups& lookups = env.refresh.lookups != nullptr ? *env.refresh.lookups : board_lookups();
    lookups.add_existing_folders(std::move(folders), [data_home](const std::string& folder) {
      (void)register_repo(folder, data_home, "auto");
    });
  }

  // The menu's rows of the sessions and projects are made again when the scan changed (a
  // scan handed out again changes nothing) and only where the menu can show them; of the
  // menu only those rows are changed, in place, when they read differently.
  const bool menu_shown = env.menu_activity || (context && context->status_item && *context->status_item);
  if (menu_shown && !is_same_scan(tick.menu_scan, shared_scan)) {
    tick.menu_scan = shared_scan;
    MenuActivity activity = build_menu_activity(shared_scan.get(), now_ms_of(), &tick.menu_names);
    if (activity != tick.menu_activity) {
      tick.menu_activity = std::move(activity);
      if (env.menu_activity) {
        env.menu_activity(tick.menu_activity);
      } else {
        update_status_menu_activity(*context, tick.menu_activity);
      }
    }
  }
  // A scan that the cache replaced meanwhile may be held by this tick alone.
  release_on_job(std::move(shared_scan));
  return board_polls || adding || awaiting_first_session;
}

}  // namespace vl::app
