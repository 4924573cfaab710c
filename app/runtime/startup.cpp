#include "app/runtime/startup.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "app/base/continuation.h"
#include "app/base/flags.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/settings.h"
#include "app/base/state.h"
#include "app/board/board_window.h"
#include "app/board/folders.h"
#include "app/board/handlers.h"
#include "app/board/hotkey_actions.h"
#include "app/board/language.h"
#include "app/board/lookups.h"
#include "app/board/menu_actions.h"
#include "app/board/notes.h"
#include "app/board/status_tick.h"
#include "app/bridge/board_window_handle.h"
#include "app/bridge/callbacks.h"
#include "app/runtime/display_loss.h"
#include "app/runtime/machine_setup.h"
#include "app/runtime/migrations.h"
#include "app/runtime/snapshot.h"
#include "app/runtime/tab_scan.h"
#include "app/runtime/timers.h"
#include "app/shell/desktop.h"
#include "app/shell/gnome_extension.h"
#include "app/shell/desktop_linux.h"
#include "app/shell/desktop_tray.h"
#include "app/shell/desktop_urls.h"
#include "app/shell/notices.h"
#include "app/shell/server_poll.h"
#include "app/shell/single_instance.h"
#include "app/shell/temp_sweep.h"
#include "app/shell/update_check.h"
#include "app/shell/watchers.h"
#include "core/agent/editor.h"
#include "core/agent/hooks.h"
#include "core/agent/quick.h"
#include "core/local/codex_watch_runner.h"
#include "core/local/store.h"
#include "core/server/config.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/paths.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

using namespace std::chrono_literals;


// Whether the toolkit can find a window back end: an explicit platform, or a display to
// connect to. Without one the toolkit would abort instead of failing.
bool has_window_back_end() {
  return !env_or_empty("QT_QPA_PLATFORM").empty() || !env_or_empty("DISPLAY").empty() ||
         !env_or_empty("WAYLAND_DISPLAY").empty();
}

// A Wayland session without X11 needs the toolkit's Wayland back end (qt6-wayland), which is
// not among the packages installed for the application; without it the toolkit would abort.
bool wayland_back_end_missing() {
  if (!env_or_empty("QT_QPA_PLATFORM").empty() || !env_or_empty("DISPLAY").empty() ||
      env_or_empty("WAYLAND_DISPLAY").empty()) {
    return false;
  }
  QStringList folders = QString::fromStdString(env_or_empty("QT_PLUGIN_PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
  folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
  for (const QString& folder : folders) {
    if (!QDir(folder + QStringLiteral("/platforms")).entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty()) {
      return false;
    }
  }
  return true;
}

// Desktop notifications exist when the session bus offers the freedesktop service. The bus
// is asked only when its address is known, so that no bus is started for the question.
bool notifications_available() {
  if (env_or_empty("DBUS_SESSION_BUS_ADDRESS").empty()) return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  const QString service = QStringLiteral("org.freedesktop.Notifications");
  if (bus.interface()->isServiceRegistered(service).value()) return true;
  return bus.interface()->activatableServiceNames().value().contains(service);
}

// The window back ends on which the window-event filter has desktop events to watch.
bool is_desktop_back_end() {
  const QString name = QGuiApplication::platformName();
  return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

// The renderer puts small images (our icons, 14 to 64 px) into one shared texture of
// 1024 × 1024 by default, which the software renderer keeps resident whole: 4 MB for a few
// dozen icons. One of 512 × 512 holds them many times over; an image that no longer fits
// gets a texture of its own. A value set by hand wins.
void limit_image_atlas() {
  for (const char* name : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"}) {
    if (env_or_empty(name).empty()) (void)::setenv(name, "512", 0);
  }
}

// The toolkit's arguments: with "-platform xcb" added where the board runs through XWayland
// (run_through_xwayland): on Wayland the board opened wherever the compositor put it (a
// corner on GNOME), a pinned board went under other windows, and Weston's text input crashed
// the toolkit's Wayland back end. An argument rather than QT_QPA_PLATFORM, so that programs
// started from the board keep the session's own choice.
std::vector<char*> toolkit_arguments(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  bool platform_argument = false;
  for (int i = 1; i < argc; ++i) platform_argument = platform_argument || std::string_view(argv[i]) == "-platform";
  if (run_through_xwayland(env_or_empty("QT_QPA_PLATFORM"), env_or_empty("WAYLAND_DISPLAY"), env_or_empty("DISPLAY"),
                           platform_argument)) {
    static char platform_flag[] = "-platform";
    static char platform_xcb[] = "xcb";
    args.push_back(platform_flag);
    args.push_back(platform_xcb);
  }
  args.push_back(nullptr);
  return args;
}

// A quit waits at most this long for the threads to end; one that has not is let go, and the
// process then ends without its static destructors (main).
constexpr auto kThreadStopLimit = 1500ms;

void stop_every_thread(ThreadSet& threads) {
  const auto deadline = std::chrono::steady_clock::now() + kThreadStopLimit;
  std::vector<std::string> left = threads.stop_and_join_by(deadline);
  for (std::string& name : one_shot_jobs().stop_and_join_by(deadline)) left.push_back(std::move(name));
  std::string names;
  for (const std::string& name : left) names += (names.empty() ? "" : ", ") + name;
  if (!left.empty()) std::fprintf(stderr, "vorlane: threads that did not stop in time: %s\n", names.c_str());
}

void start_repeating(QTimer& timer, std::chrono::milliseconds interval, std::function<void()> body) {
  QObject::connect(&timer, &QTimer::timeout, std::move(body));
  timer.start(interval);
}

}  // namespace

Json read_quick_board(const std::string& data_home) {
  auto text = try_read_file(join_path(data_home, "quick-board.json"));
  if (!text) return Json::object();
  auto parsed = parse_json(*text, DuplicateKeys::LastWins);
  return parsed && parsed->is_object() ? *parsed : Json::object();
}

std::vector<std::string> snoozed_on(const Json& notices_state, std::string_view day) {
  std::vector<std::string> ids;
  if (const Json* snoozed = json_object(json_find(notices_state, "snoozed"))) {
    for (const auto& [id, value] : snoozed->items()) {
      if (value.is_string() && value.get_ref<const std::string&>() == day) ids.push_back(id);
    }
  }
  return ids;
}

int run_app(int argc, char** argv) {
  // Build variant: the test build keeps to its own data folder.
  const bool test_variant = is_test_variant();
  if (test_variant && env_or_empty("VORLANE_HOME").empty()) {
    std::string value = home_folder() + "/.vorlane-test";
    if (::setenv("VORLANE_HOME", value.c_str(), 1) != 0) {
      std::fputs("vorlane: cannot set VORLANE_HOME\n", stderr);
      std::abort();
    }
  }
  // Variables of the former name.
  copy_legacy_env_vars();
  // The former data folder moves to the new name.
  if (env_or_empty("VORLANE_HOME").empty()) migrate_data_home(home_folder());
  // The data folder.
  const std::string data_home = choose_data_home();

  // Toolkit and window back end. The renderer comes from QT_QUICK_BACKEND when set; the
  // toolkit's own default otherwise.
  if (!has_window_back_end()) {
    std::fputs("vorlane: no window back end: set DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM\n", stderr);
    return 1;
  }
  if (wayland_back_end_missing()) {
    std::fputs("vorlane: this Wayland session offers no X11 (XWayland) and Qt's Wayland support is not installed: "
               "install xwayland or qt6-wayland\n",
               stderr);
    return 1;
  }
  limit_image_atlas();
  std::vector<char*> toolkit_argv = toolkit_arguments(argc, argv);
  int toolkit_argc = static_cast<int>(toolkit_argv.size()) - 1;
  QApplication application(toolkit_argc, toolkit_argv.data());
  QApplication::setQuitOnLastWindowClosed(false);
  set_post_target(&application);
  const std::thread::id ui_thread = std::this_thread::get_id();

  // Root window (not shown).
  QQmlEngine engine;
  auto created = BoardWindowHandle::create(engine);
  if (!created) {
    std::fprintf(stderr, "vorlane: %s\n", created.error().to_string().c_str());
    set_post_target(nullptr);
    return 1;
  }
  BoardWindowHandle window = *created;
  window.make_views_in_steps();
  // Every way out of run_app from here on closes the window before the engine goes away and
  // joins every thread before the records and the toolkit go away.
  ThreadSet threads;
  struct Teardown {
    BoardWindowHandle& window;
    ThreadSet& threads;
    ~Teardown() {
      on_display_lost({});
      set_post_target(nullptr);
      set_ui_context(std::nullopt);
      stop_every_thread(threads);
      window.destroy();
    }
  } teardown{window, threads};
  on_display_lost([&threads] {
    set_post_target(nullptr);
    stop_every_thread(threads);
  });

  // Desktop events: the addresses on the command line wait for the single-instance check
  // below, which decides whether this process keeps them or hands them over.
  // Notifications: known now, logged once the log is open.
  const bool notifications = notifications_available();

  // Quick-board state.
  Json quick_board = read_quick_board(data_home);
  const bool pinned = json_bool(quick_board, "pinned") == true;
  const bool show_at_start = pinned && quick_board_is_open(quick_board);
  // Notice state.
  const std::string notice_day = format_iso_ms(static_cast<std::int64_t>(now_ms())).substr(0, 10);
  std::vector<std::string> closed_notices = read_notice_ids(data_home, "closed");
  std::vector<std::string> snoozed_today = snoozed_on(read_notices_state(data_home), notice_day);
  // Notes and settings.
  std::vector<Note> notes = load_notes(data_home, static_cast<std::int64_t>(now_ms()));
  AppSettings settings = load_app_settings(data_home);

  // AppState.
  AppState initial;
  initial.data_home = data_home;
  initial.app_settings = settings;
  initial.quick_board = quick_board;
  initial.note_list = std::move(notes);
  initial.closed_notices = std::move(closed_notices);
  initial.notice_day = notice_day;
  initial.snoozed_today = std::move(snoozed_today);
  AppStateHandle state = make_state(std::move(initial));

  // Initial window state, language and texts.
  state->borrow_mut()->is_pinned = pinned;
  window.set_board_pinned(pinned);
  window.set_notes_shown(json_bool(quick_board, "notes") != false);
  build_note_rows(window, state);
  resolve_language(window, state);

  // Callbacks.
  HandlerContext handler_context{data_home, state, ui_thread, window};
  register_board_callbacks(window, handler_context, std::make_shared<BoardActionHandlers>());
  // Window events, on a desktop window back end only.
  if (is_desktop_back_end()) install_board_window_events(window, state);

  // Application log.
  const LogPath log = make_log_path(data_home);
  append_app_log(log, "\n시작 · Vorlane " + std::string(kAppVersion));
  if (!notifications) append_app_log(log, "알림을 쓸 수 없다 — 알림 없이 간다");
  // Data folder layout.
  ensure_data_dirs(data_home);
  // Single instance. The signal handlers come first: a later launch signals this process
  // as soon as it holds the lock, and the default action of SIGUSR1 would end it. Until the
  // request timer runs, a signal only leaves its flag raised.
  install_signal_handlers();
  InstanceCheck instance = take_instance_lock(data_home);
  std::vector<std::string> urls = command_line_urls();
  if (instance.other_running) {
    if (!urls.empty()) {
      if (auto sent = send_urls(data_home, urls, kHandOverWait); !sent) {
        append_app_log(log, "주소를 넘기지 못함: " + sent.error().to_string());
      }
    }
    hand_over_to_running(instance, log);
    return 0;
  }
  for (std::string& url : urls) push_pending_url(std::move(url));
  listen_for_handed_over_urls();
  // Temporary files of writes that were killed. Only files whose writer is gone are removed,
  // so the sweep may run beside everything else, off the user-interface thread.
  start_job([data_home, homes = agent_homes()](std::stop_token) {
    (void)remove_stale_temp_files_at_start(data_home, homes);
  });
  // Machine set-up, migrations and one-time notices.
  prepare_machine(data_home, log, test_variant);
  run_startup_migrations(data_home, log);
  // "codex-watch-local".
  (void)threads.start("codex-watch-local",
                      [data_home](std::stop_token stop) {
                        watch_codex_sessions(make_codex_watch_state(data_home), stop);
                      });
  // Folder discovery and history pruning.
  auto_add_projects(data_home, settings.autoAdd);
  start_history_prune(data_home, settings.retentionDays, log);
  // "poll".
  auto poll_wakeup = std::make_shared<WakeupChannel>();
  if (!threads.start("poll", [data_home, log, poll_wakeup](std::stop_token stop) {
        poll_server_projects(data_home, log, poll_wakeup, stop);
      })) {
    std::fputs("poll thread\n", stderr);
    std::abort();
  }
  // ShellState.
  ShellState shell;
  shell.data_home = data_home;
  shell.agent_homes = agent_homes();
  shell.poll_wakeup = poll_wakeup;
  shell.log_path = log;
  if (auto config = read_config(data_home)) shell.has_login_session = config_session(*config).has_value();
  ShellStateHandle shell_state = make_state(std::move(shell));

  // Global-shortcut service; a press toggles the board on the user-interface thread.
  auto hotkeys = create_hotkey_service([](vl::os::HotkeyEvent event) {
    if (event == vl::os::HotkeyEvent::Pressed) (void)post_to_ui([] { toggle_board(); });
  });
  if (!hotkeys) {
    std::fprintf(stderr, "vorlane: %s\n", hotkeys.error().to_string().c_str());
    return 1;
  }
  if (!(*hotkeys)->available()) append_app_log(log, "전역 단축키를 쓸 수 없다 — 단축키 없이 간다");
  // On GNOME under Wayland, once: how to turn on the Shell extension that raises windows and
  // holds the key there.
  if (!test_variant) notice_gnome_extension_once(data_home);

  // UiContext.
  UiContext context;
  context.ui_thread = ui_thread;
  context.root_window = window;
  context.app_state = state;
  context.shell_state = shell_state;
  context.status_item = std::make_shared<StatusItemSlot>();
  context.hotkey_service = *hotkeys;
  context.hotkey = std::make_shared<std::optional<std::string>>();
  context.menu_commands = std::make_shared<MenuCommandTable>();
  set_ui_context(context);
  set_poll_result_services(*shell_state->borrow_mut(), PollResultServices{{}, rebuild_status_menu});

  // Log-in prompt when a team server is used without a login.
  if (!is_serverless_mode(data_home)) {
    auto config = read_config(data_home);
    if (!config || !config_session(*config)) {
      append_app_log(log, "서버를 쓰는데 로그인이 없다 — 로그인을 연다");
      defer(0ms, [context] { run_menu_command(context, MenuCommand{MenuCommand::Kind::LogIn, {}, {}, {}}); });
    }
  }
  // Quick-board shortcut (its presses reach toggle_board through the global-shortcut handler above).
  (void)install_quick_board_hotkey(context, read_quick_board_key(data_home));
  // Menu-bar item once the loop runs.
  defer(0ms, [context] { create_status_item(context); });
  // The three store watchers.
  for (const std::string& folder :
       {local_sessions_dir(data_home), local_repos_dir(data_home), local_store_dir(data_home)}) {
    (void)ensure_dir(folder);
    (void)threads.start("local-watch", [folder](std::stop_token stop) { watch_file_flag(folder, stop); });
  }
  // The editors' state files, so that the cards' editor windows are looked at when they change
  // instead of every 2 s.
  (void)threads.start("editor-watch", [](std::stop_token stop) {
    watch_editor_state(
        stop, [](bool watching) { board_lookups().set_windows_watched(watching); },
        [] {
          forget_editor_windows();
          board_lookups().windows_changed();
        });
  });

  // Timers and the remaining threads (the signal handlers came before the lock).
  const TimerCaptures captures{ui_thread, window, state, log};
  QTimer status_timer, request_timer, prune_timer, position_timer, scan_timer;
  // The status tick, asked for by the "status" thread when it can show something new.
  auto status_clock = std::make_shared<StatusClock>();
  auto status_tick = [captures, test_variant, status_clock] {
    status_clock->posted.store(false);
    std::optional<std::int64_t> due_at;
    const bool every_tick = refresh_status(captures.window, captures.state, test_variant, &due_at);
    answer_status_tick(*status_clock, every_tick, due_at);
  };
  if (QQuickWindow* board = captures.window.window()) {
    QObject::connect(board, &QWindow::visibleChanged, board, [status_clock](bool visible) {
      if (!visible) return;
      status_clock->every_tick.store(true);
      wake_store_waiters();
    });
  }
  if (!threads.start("status", [data_home, status_clock, status_tick](std::stop_token stop) {
        run_status_clock(
            data_home, *status_clock,
            [status_clock, status_tick] {
              if (!post_to_ui(status_tick)) status_clock->posted.store(false);
            },
            stop, 3);
      })) {
    start_repeating(status_timer, kStatusTickInterval, status_tick);
  }
  // Requests wake the loop through the request pipe; only without one are they polled.
  auto pump = [captures] { pump_requests(captures, [] { QCoreApplication::exit(0); }); };
  std::optional<QSocketNotifier> request_notifier;
  if (const int fd = request_wake_fd(); fd >= 0) {
    request_notifier.emplace(fd, QSocketNotifier::Read);
    QObject::connect(&*request_notifier, &QSocketNotifier::activated, pump);
  } else {
    start_repeating(request_timer, 500ms, pump);
  }
  (void)threads.start("update", [data_home](std::stop_token stop) { run_update_loop(data_home, stop); });
  (void)threads.start("notices", [data_home](std::stop_token stop) { run_notices_loop(data_home, stop); });
  // The tab scan only ever runs while the board is shown, so its timer sleeps while it is hidden.
  run_board_timers(captures, position_timer, scan_timer);
  start_repeating(prune_timer, 86'400s, [captures] { prune_history_daily(captures); });
  // As soon as the loop runs: nothing on this platform needs the board to wait.
  if (show_at_start) defer(0ms, [captures] { show_board_first_time(captures); });
  // Once the start's work is over (its scans and jobs, the first show, the update and notices
  // checks 10 and 15 s in), what it freed goes back to the system.
  defer(20s, [] { trim_freed_memory(); });
  std::string show_on_start = env_or_empty("VORLANE_SHOW_ON_START");
  if (show_on_start == "1" || show_on_start == "quiet") {
    defer(200ms, [context, show_on_start] { show_dev_view(context, show_on_start); });
  }
  defer(500ms, [] { listen_for_handed_over_urls(); });

  // The shutdown steps, after the event loop or when the display went away.
  const auto shut_down = [&] {
    save_notes_if_dirty(state);
    std::optional<WorkerHandle> worker = std::move(shell_state->borrow_mut()->worker);
    shell_state->borrow_mut()->worker.reset();
    stop_agent_worker(worker, read_agent_lock);
    release_instance_lock(data_home, instance.lock);
    append_app_log(log, "끝");
  };
  on_display_lost([&] {
    append_app_log(log, "화면과의 연결이 끊겼다 — 끝낸다");
    shut_down();
    set_post_target(nullptr);
    stop_every_thread(threads);
  });

  // The event loop.
  const int loop_result = QApplication::exec();
  // From here on a lost display only ends the process (the steps below run as they are).
  on_display_lost({});
  QTimer* repeated[] = {&status_timer, &request_timer, &prune_timer, &position_timer, &scan_timer};
  if (loop_result != 0) {
    for (QTimer* timer : repeated) timer->stop();
    return 1;
  }

  shut_down();
  for (QTimer* timer : repeated) timer->stop();
  return 0;
}

}  // namespace vl::app
