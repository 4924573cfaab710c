/*
 * Carries out the commands behind the status menu and rebuilds that menu from the application's
 * current state. A click's identifier is looked up in the command table, and run_menu_command
 * passes the command to a helper that changes files, state or the window before the menu is built
 * again. A rebuild gathers inputs, builds rows and commands, and publishes them through the
 * context and the board caches, where later activity updates find them. When a server-less menu
 * has no scan yet, a job obtains one and posts it back to the user-interface thread, where a
 * generation number discards outdated answers.
 */
#include "app/board/menu_actions.h"

#include <QQuickWindow>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <thread>

#include "app/base/continuation.h"
#include "app/base/flags.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/ui_thread.h"
#include "app/base/version.h"
#include "app/board/banner.h"
#include "app/board/board_caches.h"
#include "app/board/board_window.h"
#include "app/board/cards.h"
#include "app/board/first_scan.h"
#include "app/board/folders.h"
#include "app/board/hotkey_actions.h"
#include "app/board/server_actions.h"
#include "app/board/settings_view.h"
#include "app/shell/connect.h"
#include "app/shell/desktop.h"
#include "app/shell/desktop_entry.h"
#include "app/shell/login_callback.h"
#include "app/shell/server_poll.h"
#include "app/shell/status_menu.h"
#include "app/shell/update_results.h"
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "core/agent/cursor_history.h"
#include "core/agent/hooks.h"
#include "core/agent/quick.h"
#include "core/agent/worker.h"
#include "core/local/registry.h"
#include "core/local/scan.h"
#include "core/server/api.h"
#include "core/server/config.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"

namespace vl::app {

namespace {

using Kind = MenuCommand::Kind;

// The reference points into the board caches, so it is read on the user-interface thread and not
// handed to a job.
const MenuCommandEnv& command_env(const UiContext& context) {
  VL_ASSERT_UI_THREAD();
  return board_caches(context.app_state).menu_command_env;
}

void spawn_switch(const UiContext& context, SwitchRequest request, std::string data_home) {
  menu_switch_spawner(context)(std::move(request), std::move(data_home));
}

// The context's own start_job member wins when it is set; otherwise the body goes to the
// application's start_job.
void run_job(const UiContext& context, ThreadBody body) {
  if (const MenuCommandEnv& env = command_env(context); env.start_job) return env.start_job(std::move(body));
  start_job(std::move(body));
}

// The window, when the step runs on the user-interface thread and the window lives.
std::optional<BoardWindowHandle> live_window(const UiContext& context) {
  // The thread test comes first, so on another thread the window handle is not even asked whether
  // it is alive. Callers treat an empty result as "skip the window part".
  if (std::this_thread::get_id() != context.ui_thread || !context.root_window.alive()) return std::nullopt;
  return context.root_window;
}

void notify(std::string_view body) { post_notification("Vorlane", body); }

void wake_poll(const UiContext& context) {
  // The channel is copied out of the shell state, so the borrow has ended before send runs and the
  // channel stays alive for the call. A shell without a channel makes this a no-op.
  std::shared_ptr<WakeupChannel> wake = context.shell_state->borrow()->poll_wakeup;
  if (wake) wake->send();
}

// Everything the job needs is read here and moved into it, so the job's thread does not borrow the
// shell state. The login result goes back through post_to_ui, because apply_server_logged_in has
// to run on the user-interface thread.
void start_login(const UiContext& context, const std::string& data_home, const LogPath& log) {
  LoginCallbackJob job{context.shell_state->borrow()->poll_wakeup, resolve_web_url(data_home), data_home, log};
  LoginCallbackEnv env;
  env.logged_in = [] { (void)post_to_ui([] { apply_server_logged_in(); }); };
  run_job(context, [job = std::move(job), env = std::move(env)](std::stop_token stop) {
    serve_login_callback(job, stop, env);
  });
}

void open_local_project(const UiContext& context, const std::string& data_home, const std::string& folder,
                        const std::optional<std::string>& id) {
  LocalScan scan = scan_local_projects(data_home, static_cast<std::int64_t>(now_ms()),
                                       [](std::uint32_t pid) { return is_pid_alive(static_cast<std::int32_t>(pid)); },
                                       home_folder());
  // These pointers refer to elements of scan.sessions, so `scan` has to stay alive and unchanged
  // until the switch request has been made.
  std::vector<const LocalSession*> sessions;
  for (const LocalSession& session : scan.sessions) {
    if (session.root == folder) sessions.push_back(&session);
  }
  sort_sessions_running_first(sessions);
  // An identifier that matches wins; a missing or unknown one falls back to the first session
  // after sorting. With A idle and B running in the folder, "A" selects A, while no identifier
  // selects B. A folder without sessions passes a null target.
  const LocalSession* target = id ? find_session_by_id(sessions, *id) : nullptr;
  if (!target && !sessions.empty()) target = sessions.front();
  spawn_switch(context, make_switch_request(folder, target), data_home);
}

void toggle_pin(const UiContext& context, const std::string& data_home) {
  auto window = live_window(context);
  // Visibility is sampled before anything changes, since both the saved "open" value and the
  // choice to hide depend on how the board stood at the click.
  const bool shown = window && window->is_visible();
  bool was_pinned = false;
  bool pinned = false;
  {
    // The borrow is confined to this block: show_board and hide_board below are given the same
    // state handle and must not meet a mutable borrow still in force.
    auto state = context.app_state->borrow_mut();
    was_pinned = state->is_pinned;
    pinned = !was_pinned;
    state->is_pinned = pinned;
    state->quick_board["pinned"] = pinned;
    state->quick_board["open"] = pinned && shown;
    (void)write_quick_board_state(state->quick_board, data_home);
  }
  // Without a usable window the new pin is still kept in the state and written to disk; only the
  // visible part is skipped.
  if (!window) return;
  window->set_board_pinned(pinned);
  // Pinning brings the board up. Unpinning hides it only when it is visible and not the active
  // window, so a board the user is working in stays open.
  if (!was_pinned) {
    show_board(*window, context.app_state, true);
  } else if (shown && !(window->window() && window->window()->isActive())) {
    hide_board(*window, context.app_state);
  }
}

// Forgetting "x" and "y" removes the saved position, and a visible board is then placed again at
// once. A hidden board is not moved here; only its stored position is gone.
void recenter_board(const UiContext& context, const std::string& data_home) {
  {
    auto state = context.app_state->borrow_mut();
    state->quick_board.erase("x");
    state->quick_board.erase("y");
    (void)write_quick_board_state(state->quick_board, data_home);
  }
  if (auto window = live_window(context); window && window->is_visible()) place_board_window(*window, context.app_state);
}

void disconnect_agents(const UiContext& context, const LogPath& log) {
  // show_alert answers true for anything but the first button.
  const bool confirmed = !show_alert(
      localize("Claude Code·Codex 연결을 해제할까요?", "Disconnect from Claude Code and Codex?"),
      localize("Vorlane 가 넣은 훅만 뺍니다. 다른 훅과 설정은 그대로입니다. 그 뒤로는 상황판에 새 세션이 뜨지 않습니다.",
               "Only the hooks Vorlane added are removed; other hooks and settings stay. New sessions will no longer "
               "appear on the board."),
      localize("연결 해제", "Disconnect"), localize("취소", "Cancel"));
  // The question is asked before any borrow is taken, and cancelling leaves hooks, log and state
  // as they were.
  if (!confirmed) return;
  {
    auto shell = context.shell_state->borrow_mut();
    for (const SetupChange& change : remove_agent_hooks(shell->agent_homes)) {
      // The change's own note is logged when it has one; otherwise its kind is, so an Update
      // without a note reads "update" and any other kind reads "skip".
      const std::string outcome = change.note.value_or(change.kind == SetupChangeKind::Update ? "update" : "skip");
      append_app_log(log, fmt::format("연결 해제 · {} — {}", change.path, outcome));
    }
    shell->first_session_since.reset();
  }
  notify(localize("연결을 해제했습니다.", "Disconnected."));
}

void toggle_login_item(const LogPath& log) {
  // Any status other than On leads to registration, so an undetermined status is treated as off. A
  // failure is only logged, without a notification.
  const bool on = read_login_item_status() == LoginItemStatus::On;
  if (!(on ? unregister_login_item() : register_login_item())) append_app_log(log, "로그인할 때 켜기를 바꾸지 못했다");
}

void toggle_cursor_watch(const UiContext& context, const std::string& data_home) {
  // The state before the click decides everything below: whether the marker is written or removed,
  // and whether the notice appears. Turning the watch off is silent.
  const bool was_on = is_cursor_watch_on(data_home);
  {
    auto shell = context.shell_state->borrow_mut();
    const std::string marker = join_path(data_home, "cursor-watch.on");
    if (was_on) {
      (void)remove_file(marker);
    } else {
      (void)write_file_atomic(marker, now_iso() + "\n");
    }
    // The worker reads the marker when it starts: restart a running one.
    const bool running = shell->worker.has_value();
    // Whether a worker was running is noted before this stop, so the toggle restarts a running
    // worker but does not start one that was not there. The marker has already changed by now,
    // which is what lets the new worker see the new setting.
    stop_agent_worker(shell->worker, read_agent_lock);
    if (running) start_app_agent_worker(*shell);
  }
  if (!was_on) {
    notify(localize("Cursor 연동을 켰습니다. Cursor 의 대화 기록을 이 컴퓨터에서 읽습니다.",
                    "Cursor watching is on. Vorlane reads Cursor's chat history on this computer."));
  }
}

void turn_off_old_agent(const UiContext& context) {
  // The former product's launch agent belongs to a system with launchd; here only its file
  // is removed, which is all that keeps it from starting.
  const std::string path = join_path(env_or_empty("HOME"), kOldAgentPlist);
  if (remove_file(path)) {
    notify(localize("vl agent 자동 시작을 껐습니다.", "Turned off vl agent autostart."));
  } else {
    notify(localize("이미 꺼져 있습니다.", "Already off."));
  }
  wake_poll(context);
}

void log_out(const UiContext& context, const std::string& data_home, const LogPath& log) {
  // Only the session and the AI keys are erased; the other entries of the configuration are
  // written back as they were read. If that write fails, the function logs it and returns before
  // the success notice, and the poll is woken on that path too.
  if (auto config = read_config(data_home)) {
    for (const char* key : {"session", "anthropicKey", "openaiKey", "geminiKey", "voyageKey"}) config->erase(key);
    if (auto written = write_config(*config, data_home); !written) {
      append_app_log(log, fmt::format("로그아웃 실패: {}", written.error().message));
      wake_poll(context);
      return;
    }
  }
  append_app_log(log, "로그아웃했다(이 컴퓨터의 토큰·AI 키를 지움)");
  notify(localize("로그아웃했습니다. 이 컴퓨터의 로그인 정보를 지웠습니다.", "Logged out. This computer's sign-in was removed."));
  wake_poll(context);
}

// The local calendar date `days` days before `ms`, "YYYY-MM-DD".
std::string local_day_key(std::int64_t ms, int days) {
  // Milliseconds become whole seconds, then 86,400 seconds are taken off per day:
  // 1,700,000,000,000 ms with `days` 1 gives 1,699,913,600. The conversion to a calendar date
  // happens afterwards, in the computer's local time zone.
  const std::time_t at = static_cast<std::time_t>(ms / 1000) - static_cast<std::time_t>(days) * 86'400;
  std::tm local{};
  ::localtime_r(&at, &local);
  // std::tm counts years from 1900 and months from 0, hence the two additions. The zero padding
  // makes the text match the day keys of usage.json.
  return fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// A day counts as used when "shown" and "moves" do not add up to zero. A day holding only "links"
// or "reach" does not count, and a missing counter reads as 0.
bool day_used(const Json* day) {
  if (!day || !day->is_object()) return false;
  return json_int(json_find(*day, "shown")).value_or(0) + json_int(json_find(*day, "moves")).value_or(0) != 0;
}

// The sum of several days' counters: numbers added, "reach" merged per outcome, the largest
// "projects".
// One day's (or a sum of days') counters as a line of the usage summary.
std::string usage_line(bool korean, const Json& counters) {
  const auto count = [&](const char* key) {
    // A missing or non-integer counter becomes 0, and so does a negative one: without the clamp,
    // -3 would turn into a huge unsigned number.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, json_int(json_find(counters, key)).value_or(0)));
  };
  const Json* reach = json_find(counters, "reach");
  return format_usage_report(korean ? Lang::Ko : Lang::En, count("shown"), count("moves"),
                             reach ? *reach : Json::object(), count("links"), count("projects"));
}

// Days without an entry are skipped, so the result is valid even when no key matches. For two days
// with "shown" 3 and 5 and "projects" 2 and 4, the sum holds "shown" 8 but "projects" 4, because
// the same project may appear on both days.
Json sum_days(const Json& days, const std::vector<std::string>& keys) {
  std::int64_t shown = 0, moves = 0, links = 0, projects = 0;
  Json reach = Json::object();
  for (const std::string& key : keys) {
    const Json* day = json_object(json_find(days, key));
    if (!day) continue;
    shown += json_int(json_find(*day, "shown")).value_or(0);
    moves += json_int(json_find(*day, "moves")).value_or(0);
    links += json_int(json_find(*day, "links")).value_or(0);
    projects = std::max(projects, json_int(json_find(*day, "projects")).value_or(0));
    if (const Json* counts = json_object(json_find(*day, "reach"))) {
      for (const auto& [word, n] : counts->items()) {
        // The right side is evaluated before the left subscript inserts the key, so a new word
        // starts from 0 instead of reading a null value. {"a": 1} followed by {"a": 2, "b": 1}
        // gives {"a": 3, "b": 1}.
        reach[word] = (reach.contains(word) ? reach[word].get<std::int64_t>() : 0) + json_int(&n).value_or(0);
      }
    }
  }
  return Json{{"shown", shown}, {"moves", moves}, {"reach", reach}, {"links", links}, {"projects", projects}};
}

void copy_usage_report(const std::string& data_home) {
  const std::int64_t now = static_cast<std::int64_t>(now_ms());
  // A missing, unreadable or non-object usage.json leaves this empty object in place, and the
  // report is still produced, with zero counts and "-" for the days.
  Json usage = Json::object();
  if (auto text = try_read_file(join_path(data_home, "usage.json"))) {
    if (auto parsed = parse_json(*text, DuplicateKeys::LastWins); parsed && parsed->is_object()) usage = *parsed;
  }
  const bool ko = current_lang() == Lang::Ko;
  const auto pick = [ko](std::string_view k, std::string_view e) { return std::string(ko ? k : e); };
  const Json days = json_object(json_find(usage, "days")) ? usage["days"] : Json::object();
  std::vector<std::string> week, fortnight;
  // Index 0 is today. Days 0 to 6 go to `week` and 7 to 13 to `fortnight`; the insertion below
  // then puts the week in front, so `fortnight` ends up with 14 keys, newest first.
  for (int d = 0; d < 14; ++d) (d < 7 ? week : fortnight).push_back(local_day_key(now, d));
  fortnight.insert(fortnight.begin(), week.begin(), week.end());
  const auto used = [&](const std::vector<std::string>& keys) {
    return std::count_if(keys.begin(), keys.end(), [&](const std::string& k) { return day_used(json_find(days, k)); });
  };
  // This total covers every day stored in the file, not just the last 14, so it can exceed the two
  // counts printed beside it.
  std::size_t total = 0;
  for (const auto& [key, day] : days.items()) total += day_used(&day) ? 1 : 0;
  const auto first10 = [](const std::optional<std::string>& text) -> std::optional<std::string> {
    // The first ten characters of an ISO time are its date, "YYYY-MM-DD". Shorter text counts as
    // absent, so the callers' fallbacks apply.
    if (!text || text->size() < 10) return std::nullopt;
    return text->substr(0, 10);
  };
  std::vector<std::string> lines;
  lines.push_back(fmt::format("{} · {} · v{}", pick("Vorlane 사용 기록 (이 컴퓨터)", "Vorlane usage (this computer)"),
                              local_day_key(now, 0), kAppVersion));
  lines.push_back(fmt::format("{} {} · {} {}", pick("센 날부터", "counting since"),
                              first10(json_opt_text(usage, "since")).value_or(""), pick("첫 이동", "first switch"),
                              first10(json_opt_text(usage, "firstMoveAt")).value_or(pick("아직 없음", "none yet"))));
  lines.push_back(fmt::format("{}: {} {}/7 · {} {}/14 · {}", pick("쓴 날", "days used"), pick("최근 7일", "last 7 days"),
                              used(week), pick("최근 14일", "last 14 days"), used(fortnight),
                              ko ? fmt::format("전체 {}일", total) : fmt::format("{} in all", total)));
  lines.push_back(fmt::format("{}: {}", pick("최근 7일", "last 7 days"), usage_line(ko, sum_days(days, week))));
  lines.push_back(fmt::format("{}:", pick("날마다", "by day")));
  for (const std::string& key : fortnight) {
    // Drops the year and its hyphen: "2024-03-07" becomes "03-07".
    const std::string short_date = key.size() < 5 ? key : key.substr(5);
    const Json* day = json_object(json_find(days, key));
    lines.push_back(day ? fmt::format("  {}  {}", short_date, usage_line(ko, *day))
                        : fmt::format("  {}  -", short_date));
  }
  std::string report;
  for (const std::string& line : lines) report += (report.empty() ? "" : "\n") + line;
  const bool copied = static_cast<bool>(copy_to_clipboard(report));
  post_notification(copied ? localize("사용 기록을 복사했습니다", "Usage copied")
                           : localize("사용 기록을 복사하지 못했습니다", "Could not copy usage"),
                    localize("횟수만 들어 있습니다(프로젝트 이름·경로 없음). 붙여 넣어 보내 주세요.",
                             "It holds counts only — no project names or paths. Paste it into a message."));
}

}  // namespace

// The store scan a server-less menu waits for when no part of the application has scanned
// the store yet (the first start reads every record, a second at 20,000): one job at a
// time, whose answer builds the menu again. User-interface thread only.
struct MenuScanWait {
  std::uint64_t generation = 0;  // of the job now running; an answer of another is dropped
  bool running = false;
  std::string data_home;
};

namespace {

StatusMenu rebuild_menu_with(const UiContext& context, std::shared_ptr<const LocalScan> answered);

void scan_for_menu(const UiContext& context, const std::string& data_home) {
  VL_ASSERT_UI_THREAD();
  std::shared_ptr<MenuScanWait>& slot = board_caches(context.app_state).menu_scan_wait;
  MenuScanWait& wait = cache_in(slot);
  // A second request for the same data home joins the scan under way. A request for another data
  // home goes on, and its higher generation makes the earlier answer void.
  if (wait.running && wait.data_home == data_home) return;
  wait.running = true;
  wait.data_home = data_home;
  const std::uint64_t generation = ++wait.generation;
  // The job holds its own shared pointer to the wait record, so the record outlives the job and
  // its answer even if the caches let go of it.
  start_job([data_home, generation, waiting = slot](std::stop_token) {
    // Asked for before any scan was over: the start's first scan may be under way, and its
    // result is what a scan of our own would find, without reading the store twice.
    std::shared_ptr<const LocalScan> scan = wait_for_first_scan();
    if (!scan) scan = shared_project_scan(data_home);
    (void)post_to_ui([data_home, generation, waiting, scan = std::move(scan)] {
      VL_ASSERT_UI_THREAD();
      MenuScanWait& wait = *waiting;
      // An outdated answer leaves before touching `running`, which by now belongs to the newer
      // job.
      if (wait.generation != generation) return;
      wait.running = false;
      auto context = ui_context();
      // The application may have closed or moved to another data home while the scan ran; its
      // result must not end up in a menu for a different store.
      if (!context || context->shell_state->borrow()->data_home != data_home) return;
      (void)rebuild_menu_with(*context, scan);
    });
  });
}

// `answered` is the scan a finished job brings back, and null for an ordinary rebuild. It is used
// only when the menu is server-less and the gathered inputs hold no scan of their own.
StatusMenu rebuild_menu_with(const UiContext& context, std::shared_ptr<const LocalScan> answered) {
  bool pinned = false;
  bool has_position = false;
  std::string data_home;
  {
    auto state = context.app_state->borrow();
    pinned = state->is_pinned;
    has_position = quick_board_position(state->quick_board).has_value();
    data_home = state->data_home;
  }
  StatusMenuInputs inputs = gather_status_menu_inputs(*context.shell_state->borrow(), static_cast<std::int64_t>(now_ms()));
  if (inputs.serverless && !inputs.local) {
    if (answered) {
      inputs.local = std::move(answered);
    } else if (!can_post_to_ui()) {
      // No event loop to answer to: read in place.
      inputs.local = shared_project_scan(context.shell_state->borrow()->data_home);
    } else {
      // The menu is built below without a scan for now; the job's answer calls this function again
      // with one.
      scan_for_menu(context, context.shell_state->borrow()->data_home);
    }
  }
  inputs.shortcut = read_quick_board_key(data_home);
  inputs.pinned = pinned;
  inputs.has_saved_position = has_position;
  if (context.hotkey) inputs.registered_hotkey = *context.hotkey;
  // The problem text is asked for only when a shortcut is saved, none is registered, and the state
  // does not already record it as taken.
  if (inputs.shortcut && !inputs.registered_hotkey && !context.app_state->borrow()->hotkey_taken) {
    inputs.shortcut_problem = hotkey_problem_message(context.app_state, *inputs.shortcut, false);
  }
  StatusMenu menu = build_status_menu(inputs);
  // build_status_menu has finished with the scan here. It is handed over to be released on a job,
  // so that letting go of a large store does not hold up this thread; inputs.local must not be
  // used after this.
  release_on_job(std::move(inputs.local));
  if (context.menu_commands) {
    // The new table is filled completely before it replaces the old one, so identifiers from an
    // earlier build that are not in the new menu are no longer found.
    MenuCommandTable table;
    for (auto& [id, command] : menu.commands) table.insert_or_assign(id, command);
    *context.menu_commands = std::move(table);
  }
  if (context.status_item && *context.status_item) (*context.status_item)->set_menu(menu);
  // Kept so that update_status_menu_activity can swap the activity rows later without gathering
  // everything again.
  board_caches(context.app_state).status_menu = menu;
  return menu;
}

}  // namespace

SwitchSpawner menu_switch_spawner(const UiContext& context) {
  if (const MenuCommandEnv& env = command_env(context); env.spawn_switch) return env.spawn_switch;
  return spawn_window_switch;
}

const LocalSession* find_session_by_id(const std::vector<const LocalSession*>& sessions, const std::string& id) {
  for (const LocalSession* session : sessions) {
    if (session->id == id) return session;
  }
  return nullptr;
}

void rebuild_status_menu(const UiContext& context) { (void)rebuild_menu_with(context, nullptr); }

void update_status_menu_activity(const UiContext& context, const MenuActivity& activity) {
  VL_ASSERT_UI_THREAD();
  std::optional<StatusMenu>& last = board_caches(context.app_state).status_menu;
  // `last` refers to the cached menu itself, so a successful replacement edits it in place and the
  // code below only publishes it. With no cached menu, or when the rows cannot be replaced, the
  // full rebuild publishes everything and nothing is left to do.
  if (!last || !replace_menu_activity(*last, activity)) {
    rebuild_status_menu(context);
    return;
  }
  if (context.menu_commands) *context.menu_commands = MenuCommandTable(last->commands.begin(), last->commands.end());
  if (context.status_item && *context.status_item) (*context.status_item)->set_menu(*last);
}

StatusMenu current_status_menu(const UiContext& context) { return rebuild_menu_with(context, nullptr); }

void run_menu_event(const std::string& item_id) {
  auto context = ui_context();
  if (!context || !context->menu_commands) return;
  std::optional<MenuCommand> command;
  // The command is copied out because running it rebuilds the menu and replaces this table, which
  // would leave a reference into it dangling.
  if (auto found = context->menu_commands->find(item_id); found != context->menu_commands->end()) command = found->second;
  if (command) run_menu_command(*context, *command);
}

void run_menu_command(const UiContext& context, const MenuCommand& command) {
  VL_ASSERT_UI_THREAD();
  std::string data_home;
  LogPath log;
  {
    // Copies are taken and the borrow ends here, since several commands below borrow the shell
    // state mutably.
    auto shell = context.shell_state->borrow();
    data_home = shell->data_home;
    log = shell->log_path;
  }
  switch (command.kind) {
    case Kind::ShowBoard:
      if (auto window = live_window(context)) show_board(*window, context.app_state, true);
      break;
    case Kind::OpenUrl:
    case Kind::OpenWebPage:
      open_target(command.argument);
      break;
    case Kind::LogIn:
      start_login(context, data_home, log);
      break;
    case Kind::OpenLocalProject:
      open_local_project(context, data_home, command.argument, command.detail);
      break;
    case Kind::SetShortcut: {
      // An empty argument means "no shortcut" and is stored as an absent key, not as an empty one.
      const std::optional<std::string> key =
          command.argument.empty() ? std::nullopt : std::optional<std::string>(command.argument);
      if (auto message = store_quick_board_key(context, key)) notify(*message);
      context.app_state->borrow_mut()->hotkey_message.reset();
      request_settings_refresh(context);
      break;
    }
    case Kind::ChooseShortcut:
      if (auto window = live_window(context)) {
        show_board(*window, context.app_state, true);
        refresh_settings_view(*window, context.app_state);
        window->set_settings_page("general");
        window->set_settings_shown(true);
      }
      // Recording starts even without a live window; only showing the settings page depends on the
      // window.
      start_hotkey_recording(context);
      break;
    case Kind::TogglePin:
      toggle_pin(context, data_home);
      break;
    case Kind::RecenterBoard:
      recenter_board(context, data_home);
      break;
    case Kind::ToggleServerless:
      set_serverless_mode(context.shell_state, !is_serverless_mode(data_home));
      break;
    case Kind::ConnectAgents:
      connect_agents(context.shell_state);
      break;
    case Kind::DisconnectAgents:
      disconnect_agents(context, log);
      break;
    case Kind::ToggleLoginItem:
      toggle_login_item(log);
      break;
    case Kind::ToggleCursorWatch:
      toggle_cursor_watch(context, data_home);
      break;
    case Kind::OpenCursorPermission:
      // There is no privacy pane to open on this system: reading Cursor's folder depends on
      // its file permissions only.
      notify(localize(fmt::format("이 컴퓨터에서는 권한 화면이 없습니다 — {} 폴더를 읽을 수 있게 해 주세요", cursor_user_dir()),
                      fmt::format("There is no permission pane on this computer — make {} readable for your account",
                                  cursor_user_dir())));
      break;
    case Kind::DisableOldAgentAutostart:
      turn_off_old_agent(context);
      break;
    case Kind::ShowLog:
      if (log) open_target(*log);
      break;
    case Kind::CopyUsageReport:
      copy_usage_report(data_home);
      break;
    case Kind::LogOut:
      log_out(context, data_home, log);
      break;
    case Kind::InstallUpdate:
      if (auto window = live_window(context)) show_board(*window, context.app_state, true);
      install_update(context);
      break;
    case Kind::Quit:
      if (const MenuCommandEnv& env = command_env(context); env.quit) {
        env.quit();
      } else {
        request_quit();
      }
      // Quitting returns instead of breaking, so no menu is rebuilt while the application is
      // shutting down.
      return;
  }
  // The other commands end here, so the pin, shortcut and position rows reflect what the command
  // just changed.
  rebuild_status_menu(context);
}

}  // namespace vl::app
