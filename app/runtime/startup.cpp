#include "app/runtime/startup.h"
#include "core/os/window_system.h"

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

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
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
#include "app/board/first_scan.h"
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
#include "app/shell/history_prune.h"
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
// Whether Qt's Wayland back end (qt6-wayland) is installed.
bool wayland_back_end_installed() {
  QStringList folders = QString::fromStdString(env_or_empty("QT_PLUGIN_PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
  folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
  for (const QString& folder : folders) {
    if (!QDir(folder + QStringLiteral("/platforms")).entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty()) {
      return true;
    }
  }
  return false;
}

bool wayland_back_end_missing() {
  if (!env_or_empty("QT_QPA_PLATFORM").empty() || !env_or_empty("DISPLAY").empty() ||
      env_or_empty("WAYLAND_DISPLAY").empty()) {
    return false;
  }
  return !wayland_back_end_installed();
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

// The toolkit's arguments: with "-platform wayland" where the compositor places a native
// window on request (run_natively_on_wayland: sharp at the output's scale), else
// "-platform xcb" where the board runs through XWayland (run_through_xwayland): natively the
// board opened wherever the compositor put it (a corner on GNOME), a pinned board went under
// other windows, and Weston's text input crashed the toolkit's Wayland back end. An argument
// rather than QT_QPA_PLATFORM, so that programs started from the board keep the session's own
// choice.
std::vector<char*> toolkit_arguments(int argc, char** argv, const os::SessionEnv& session) {
  std::vector<char*> args(argv, argv + argc);
  bool platform_argument = false;
  for (int i = 1; i < argc; ++i) platform_argument = platform_argument || std::string_view(argv[i]) == "-platform";
  static char platform_flag[] = "-platform";
  const os::WindowRoute route = os::choose_window_route(session);
  if (run_natively_on_wayland(env_or_empty("QT_QPA_PLATFORM"), env_or_empty("WAYLAND_DISPLAY"), platform_argument,
                              route == os::WindowRoute::Sway, wayland_back_end_installed())) {
    static char platform_wayland[] = "wayland";
    args.push_back(platform_flag);
    args.push_back(platform_wayland);
  } else if (run_through_xwayland(env_or_empty("QT_QPA_PLATFORM"), env_or_empty("WAYLAND_DISPLAY"),
                                  env_or_empty("DISPLAY"), platform_argument)) {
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

// ---- the start, step by step ---------------------------------------------------------------
//
// run_app calls the steps below in the order they stand here. The order is part of the
// behaviour: each step relies on what the steps before it set up, and the header comment of
// each says why it comes where it does.

// The data folder of this start, and whether this is the test build.
struct DataFolder {
  std::string data_home;
  bool test_variant = false;
};

// First of all, before anything reads the environment or the data folder: the test build
// keeps to a data folder of its own, the variables of the former name are copied to the new
// one, and the former data folder moves to the new name, so that every later step finds the
// data where it now is.
DataFolder settle_data_folder() {
  DataFolder folder;
  folder.test_variant = is_test_variant();
  if (folder.test_variant && env_or_empty("VORLANE_HOME").empty()) {
    std::string value = home_folder() + "/.vorlane-test";
    if (::setenv("VORLANE_HOME", value.c_str(), 1) != 0) {
      std::fputs("vorlane: cannot set VORLANE_HOME\n", stderr);
      std::abort();
    }
  }
  copy_legacy_env_vars();
  if (env_or_empty("VORLANE_HOME").empty()) migrate_data_home(home_folder());
  folder.data_home = choose_data_home();
  return folder;
}

// Before the toolkit is made, since without a window back end it would abort instead of
// failing: false, with the reason on standard error, when there is none to use. (The renderer
// comes from QT_QUICK_BACKEND when set; the toolkit's own default otherwise.)
bool window_back_end_ready() {
  if (!has_window_back_end()) {
    std::fputs("vorlane: no window back end: set DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM\n", stderr);
    return false;
  }
  if (wayland_back_end_missing()) {
    std::fputs("vorlane: this Wayland session offers no X11 (XWayland) and Qt's Wayland support is not installed: "
               "install xwayland or qt6-wayland\n",
               stderr);
    return false;
  }
  return true;
}

// The toolkit's application object with the arguments it was made from: it refers to the
// count and the list for as long as it lives, so they live beside it.
struct Toolkit {
  explicit Toolkit(std::vector<char*> args)
      : argv(std::move(args)), argc(static_cast<int>(argv.size()) - 1), application(argc, argv.data()) {}

  std::vector<char*> argv;
  int argc;
  QApplication application;
};

// The toolkit, once its back end is known to be there. The image atlas is limited before the
// renderer reads its size; the board lives in the tray, so closing its last window does not
// quit; and from here on work posted by other threads reaches this thread, which becomes the
// user-interface thread.
std::unique_ptr<Toolkit> open_toolkit(int argc, char** argv, const os::SessionEnv& session) {
  limit_image_atlas();
  auto toolkit = std::make_unique<Toolkit>(toolkit_arguments(argc, argv, session));
  QApplication::setQuitOnLastWindowClosed(false);
  set_post_target(&toolkit->application);
  return toolkit;
}

// The root window (not shown) into `window`, while the data folder migrates, since every
// step after the migrations talks to it. False, with the QML errors on standard error, when
// it does not load; nothing is posted to the toolkit after that.
bool load_root_window(QQmlEngine& engine, BoardWindowHandle& window) {
  auto created = BoardWindowHandle::create(engine);
  if (!created) {
    std::fprintf(stderr, "vorlane: %s\n", created.error().to_string().c_str());
    set_post_target(nullptr);
    return false;
  }
  window = *created;
  window.make_views_in_steps();
  return true;
}

// Every way out of run_app once the toolkit exists: the window (when it was made) closes
// before the engine goes away, and every thread is joined before the records and the toolkit
// go away.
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
};

// As soon as there are threads to stop: a display lost before the start is over only stops
// them (end_cleanly_on_display_loss replaces this once there is a shutdown to run).
void stop_threads_on_display_loss(ThreadSet& threads) {
  on_display_lost([&threads] {
    set_post_target(nullptr);
    stop_every_thread(threads);
  });
}

// What the steps after the toolkit hand on to each other, filled step by step.
struct Start {
  Start(const DataFolder& folder, BoardWindowHandle& root_window, ThreadSet& start_threads)
      : data_home(folder.data_home),
        test_variant(folder.test_variant),
        ui_thread(std::this_thread::get_id()),
        window(root_window),
        threads(start_threads) {}

  const std::string data_home;
  const bool test_variant;
  const std::thread::id ui_thread;
  BoardWindowHandle& window;
  ThreadSet& threads;

  bool notifications = false;  // desktop notifications can be shown
  bool pinned = false;         // quick-board.json: the board is pinned
  bool notes_shown = true;     // and shows its notes
  bool show_at_start = false;  // pinned and open: it shows again at once
  AppSettings settings;        // as read at the start
  AppStateHandle state;
  LogPath log;
  InstanceCheck instance;
  std::shared_ptr<WakeupChannel> poll_wakeup;
  ShellStateHandle shell_state;
  std::shared_ptr<vl::os::HotkeyService> hotkeys;
  UiContext context;
  std::vector<std::string> migrated_old_files;  // the records the migrations replaced
};

TimerCaptures timer_captures(const Start& start) { return {start.ui_thread, start.window, start.state, start.log}; }

// The persisted state, read before anything shows it: the quick board's file, the notices
// closed for good and those snoozed for today, the notes and the settings become the AppState
// that every later step shares.
void load_app_state(Start& start) {
  Json quick_board = read_quick_board(start.data_home);
  start.pinned = json_bool(quick_board, "pinned") == true;
  start.notes_shown = json_bool(quick_board, "notes") != false;
  start.show_at_start = start.pinned && quick_board_is_open(quick_board);
  const std::string notice_day = format_iso_ms(static_cast<std::int64_t>(now_ms())).substr(0, 10);
  std::vector<std::string> closed_notices = read_notice_ids(start.data_home, "closed");
  std::vector<std::string> snoozed_today = snoozed_on(read_notices_state(start.data_home), notice_day);
  std::vector<Note> notes = load_notes(start.data_home, static_cast<std::int64_t>(now_ms()));
  start.settings = load_app_settings(start.data_home);

  AppState initial;
  initial.data_home = start.data_home;
  initial.app_settings = start.settings;
  initial.quick_board = std::move(quick_board);
  initial.note_list = std::move(notes);
  initial.closed_notices = std::move(closed_notices);
  initial.notice_day = notice_day;
  initial.snoozed_today = std::move(snoozed_today);
  start.state = make_state(std::move(initial));
}

// The user's language with the toolkit's translations, as soon as the settings are read: the
// notices of the machine's set-up and of the migrations, and the root window from its first
// values, are in it.
void choose_language(Start& start) { (void)resolve_setting_language(start.state); }

// The window takes the loaded state before the callbacks are wired: pinned or not, the notes
// shown or not, the notes' rows, and the texts and face of the chosen language, so that
// whatever the board shows first is in the user's language.
void show_loaded_state(Start& start) {
  start.state->borrow_mut()->is_pinned = start.pinned;
  start.window.set_board_pinned(start.pinned);
  start.window.set_notes_shown(start.notes_shown);
  build_note_rows(start.window, start.state);
  apply_language_texts(start.window, start.state);
  apply_language_face(start.window);
}

// The root's callbacks reach their handlers from here on. The window-event filter goes in on
// a desktop window back end only: the offscreen and minimal ones have no desktop events.
void connect_board_callbacks(Start& start) {
  HandlerContext handler_context{start.data_home, start.state, start.ui_thread, start.window};
  register_board_callbacks(start.window, handler_context, std::make_shared<BoardActionHandlers>());
  if (is_desktop_back_end()) install_board_window_events(start.window, start.state);
}

// The application log, before the single-instance check, so that a start that hands over to
// a running instance is logged too; the missing notifications, known since the toolkit
// came, are written down now that there is a log.
void open_app_log(Start& start) {
  start.log = make_log_path(start.data_home);
  append_app_log(start.log, "시작 · Vorlane " + std::string(kAppVersion));
  if (!start.notifications) append_app_log(start.log, "알림을 쓸 수 없다 — 알림 없이 간다");
}

// One instance a user. The signal handlers come first: a later launch signals this process as
// soon as it holds the lock, and the default action of SIGUSR1 would end it (until the request
// timer runs, a signal only leaves its flag raised). When another instance runs, it gets the
// command line's addresses and the start ends here (false); otherwise this process keeps them
// and listens for the addresses later launches hand over.
bool keep_single_instance(Start& start) {
  install_signal_handlers();
  start.instance = take_instance_lock(start.data_home);
  std::vector<std::string> urls = command_line_urls();
  if (start.instance.other_running) {
    if (!urls.empty()) {
      if (auto sent = send_urls(start.data_home, urls, kHandOverWait); !sent) {
        append_app_log(start.log, "주소를 넘기지 못함: " + sent.error().to_string());
      }
    }
    hand_over_to_running(start.instance, start.log);
    return false;
  }
  for (std::string& url : urls) push_pending_url(std::move(url));
  listen_for_handed_over_urls();
  return true;
}

// The old files of the records that the migrations replaced, once they are over.
using MigrationRun = std::future<std::vector<std::string>>;

// Only the one instance sweeps, sets up the machine and migrates, so this comes after the
// check. The temporary files of killed writes are swept first: only files whose writer is
// gone are removed, so the sweep runs beside everything else, on a job thread. Then the
// machine's set-up (the companion program, its hooks in the agents' configuration, the
// desktop pieces) and the data folder's migrations with their one-time notices, on the
// "migrations" thread while this thread makes the root window: on a large store they take
// longer than the window, and nothing reads or writes the store until finish_migrations
// (the notices reach the desktop once the loop runs). On this thread when no thread can be
// started. The old files of the records they replaced are deleted later
// (tidy_after_first_scan).
MigrationRun set_up_machine_and_data(Start& start) {
  start_job([data_home = start.data_home, homes = agent_homes()](std::stop_token stop) {
    (void)sweep_temp_files_of_killed_writes(data_home, homes, stop);
  });
  auto migrate = std::make_shared<std::packaged_task<std::vector<std::string>()>>(
      [data_home = start.data_home, log = start.log, test_variant = start.test_variant] {
        prepare_machine(data_home, log, test_variant);
        return run_startup_migrations(data_home, log);
      });
  MigrationRun run = migrate->get_future();
  if (!start.threads.start("migrations", [migrate](std::stop_token) { (*migrate)(); })) (*migrate)();
  return run;
}

// Waits for the set-up and the migrations, before anything reads the store.
void finish_migrations(Start& start, MigrationRun& run) { start.migrated_old_files = run.get(); }

// The watcher of Codex's conversation files ("codex-watch-local"), after the migrations, so
// that it writes into the store as they left it.
void start_codex_watch(Start& start) {
  (void)start.threads.start("codex-watch-local", [data_home = start.data_home](std::stop_token stop) {
    watch_codex_sessions(make_codex_watch_state(data_home), stop);
  });
}

// The project folders that the auto-add setting takes in, with the settings as loaded.
void add_projects(Start& start) { auto_add_projects(start.data_home, start.settings.autoAdd); }

// The store's first scan, on a job, as soon as the migrations and the auto-added projects have
// changed the store: it runs beside the rest of the start, and the board's first showing takes
// its cards from it instead of reading the store whole on this thread.
void start_first_store_scan(Start& start) { start_first_scan(start.data_home); }

// What the first board does not need, on a job once the first scan is over, so that it
// takes no disk or processor time from that scan: the deletion of the old files the
// migrations left (nothing reads them; those left when the program quits go with the next
// start's sweep), then the history older than the retention pruned, with the settings as
// loaded. A first start over a large store has thousands of each.
void tidy_after_first_scan(Start& start) {
  start_job([data_home = start.data_home, old_files = std::move(start.migrated_old_files),
             retention = start.settings.retentionDays, log = start.log](std::stop_token stop) {
    (void)wait_for_first_scan();
    for (const std::string& path : old_files) {
      if (stop.stop_requested()) return;
      (void)::unlink(path.c_str());
    }
    if (retention > 0) prune_history(data_home, retention, log, stop);
  });
}

// The team server's link: the "poll" thread, woken through the channel the shell state shares
// with it. A process that cannot start it ends at once.
void start_server_poll(Start& start) {
  start.poll_wakeup = std::make_shared<WakeupChannel>();
  if (!start.threads.start("poll", [data_home = start.data_home, log = start.log,
                                    poll_wakeup = start.poll_wakeup](std::stop_token stop) {
        poll_server_projects(data_home, log, poll_wakeup, stop);
      })) {
    std::fputs("poll thread\n", stderr);
    std::abort();
  }
}

// The shell's state, once the poll's wake-up channel exists: the agents' homes, the log and
// whether a login is stored.
void make_shell_state(Start& start) {
  ShellState shell;
  shell.data_home = start.data_home;
  shell.agent_homes = agent_homes();
  shell.poll_wakeup = start.poll_wakeup;
  shell.log_path = start.log;
  if (auto config = read_config(start.data_home)) shell.has_login_session = config_session(*config).has_value();
  start.shell_state = make_state(std::move(shell));
}

// The global-shortcut service of `session`, before the context that carries it; a press
// toggles the board on the user-interface thread. False, with the reason on standard error,
// when it cannot be made; one that is not available here is only logged. On GNOME under
// Wayland, once: how to turn on the Shell extension that raises windows and holds the key
// there.
bool open_global_shortcut(Start& start, const os::SessionEnv& session) {
  auto hotkeys = create_hotkey_service(start.state, session, [](vl::os::HotkeyEvent event) {
    if (event == vl::os::HotkeyEvent::Pressed) (void)post_to_ui([] { toggle_board(); });
  });
  if (!hotkeys) {
    std::fprintf(stderr, "vorlane: %s\n", hotkeys.error().to_string().c_str());
    return false;
  }
  start.hotkeys = *hotkeys;
  if (!start.hotkeys->available()) append_app_log(start.log, "전역 단축키를 쓸 수 없다 — 단축키 없이 간다");
  if (!start.test_variant) notice_gnome_extension_once(start.data_home);
  return true;
}

// The user-interface context, once all its parts exist: from here on the handlers, the menu
// and the tray find the window, both states and the shortcut through ui_context(), and a poll
// result rebuilds the tray menu.
void publish_ui_context(Start& start) {
  UiContext& context = start.context;
  context.ui_thread = start.ui_thread;
  context.root_window = start.window;
  context.app_state = start.state;
  context.shell_state = start.shell_state;
  context.status_item = std::make_shared<StatusItemSlot>();
  context.hotkey_service = start.hotkeys;
  context.hotkey = std::make_shared<std::optional<std::string>>();
  context.menu_commands = std::make_shared<MenuCommandTable>();
  set_ui_context(context);
  set_poll_result_services(*start.shell_state->borrow_mut(), PollResultServices{{}, rebuild_status_menu});
}

// The log-in prompt when a team server is used without a login, through the menu command
// the context now reaches, as soon as the loop runs.
void ask_for_login_if_needed(Start& start) {
  if (is_serverless_mode(start.data_home)) return;
  auto config = read_config(start.data_home);
  if (!config || !config_session(*config)) {
    append_app_log(start.log, "서버를 쓰는데 로그인이 없다 — 로그인을 연다");
    defer(0ms, [context = start.context] {
      run_menu_command(context, MenuCommand{MenuCommand::Kind::LogIn, {}, {}});
    });
  }
}

// The quick-board shortcut (its presses reach toggle_board through the global-shortcut
// service's handler) without waiting for the desktop's answer, and the tray item once the
// loop runs.
void install_shortcut_and_tray(Start& start) {
  install_quick_board_hotkey_later(start.context, read_quick_board_key(start.data_home));
  defer(0ms, [context = start.context] { create_status_item(context); });
}

// The three store watchers, and one on the editors' state files, so that the cards' editor
// windows are looked at when they change instead of every 2 s.
void start_watchers(Start& start) {
  for (const std::string& folder : {local_sessions_dir(start.data_home), local_repos_dir(start.data_home),
                                    local_store_dir(start.data_home)}) {
    (void)ensure_dir(folder);
    (void)start.threads.start("local-watch", [folder](std::stop_token stop) { watch_file_flag(folder, stop); });
  }
  (void)start.threads.start("editor-watch", [](std::stop_token stop) {
    watch_editor_state(
        stop, [](bool watching) { board_lookups().set_windows_watched(watching); },
        [] {
          forget_editor_windows();
          board_lookups().windows_changed();
        });
  });
}

// The start's timers and the request pipe's notifier. They live until run_app returns; the
// board's timers must outlive the window's use.
struct StartTimers {
  QTimer status, request, prune, position, scan;
  std::optional<QSocketNotifier> request_notifier;

  void stop_all() {
    for (QTimer* timer : {&status, &request, &prune, &position, &scan}) timer->stop();
  }
};

// The status tick, asked for by the "status" thread when it can show something new; a board
// coming into view asks for every tick again and wakes the store's waiters. Only without the
// thread does a timer tick instead.
void start_status_tick(Start& start, StartTimers& timers) {
  const TimerCaptures captures = timer_captures(start);
  auto status_clock = std::make_shared<StatusClock>();
  auto status_tick = [captures, test_variant = start.test_variant, status_clock] {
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
  if (!start.threads.start("status", [data_home = start.data_home, status_clock, status_tick](std::stop_token stop) {
        run_status_clock(
            data_home, *status_clock,
            [status_clock, status_tick] {
              if (!post_to_ui(status_tick)) status_clock->posted.store(false);
            },
            stop, 3);
      })) {
    start_repeating(timers.status, kStatusTickInterval, status_tick);
  }
}

// The requests (flags raised by signals and other processes, and the pending addresses) wake
// the loop through the request pipe; only without one are they polled.
void start_request_pump(Start& start, StartTimers& timers) {
  auto pump = [captures = timer_captures(start)] { pump_requests(captures, [] { QCoreApplication::exit(0); }); };
  if (const int fd = request_wake_fd(); fd >= 0) {
    timers.request_notifier.emplace(fd, QSocketNotifier::Read);
    QObject::connect(&*timers.request_notifier, &QSocketNotifier::activated, pump);
  } else {
    start_repeating(timers.request, 500ms, pump);
  }
}

// The update and notices checks, each on its own thread.
void start_update_and_notices_checks(Start& start) {
  (void)start.threads.start("update", [data_home = start.data_home](std::stop_token stop) {
    run_update_loop(data_home, stop);
  });
  (void)start.threads.start("notices", [data_home = start.data_home](std::stop_token stop) {
    run_notices_loop(data_home, stop);
  });
}

// The board's timers (the tab scan only ever runs while the board is shown, so its timer
// sleeps while it is hidden) and the daily history prune.
void start_board_timers(Start& start, StartTimers& timers) {
  const TimerCaptures captures = timer_captures(start);
  run_board_timers(captures, timers.position, timers.scan);
  start_repeating(timers.prune, 86'400s, [captures] { prune_history_daily(captures); });
}

// What runs once the loop does, last of the start: a board pinned and open shows as soon as
// the loop runs (nothing on this platform needs it to wait); once the start's work is over
// (its scans and jobs, the first show, the update and notices checks 10 and 15 s in), what it
// freed goes back to the system; VORLANE_SHOW_ON_START opens the board for development; and
// the handed-over addresses are listened for once more.
void schedule_first_board(Start& start) {
  if (start.show_at_start) defer(0ms, [captures = timer_captures(start)] { show_board_first_time(captures); });
  defer(20s, [] { trim_freed_memory(); });
  std::string show_on_start = env_or_empty("VORLANE_SHOW_ON_START");
  if (show_on_start == "1" || show_on_start == "quiet") {
    defer(200ms, [context = start.context, show_on_start] { show_dev_view(context, show_on_start); });
  }
  defer(500ms, [] { listen_for_handed_over_urls(); });
}

// The shutdown steps, after the event loop or when the display went away: the notes not yet
// saved, the agent worker stopped, the lock released, and "끝" in the log.
void shut_down(Start& start) {
  (void)save_notes_if_dirty(start.state);  // a failed write is in app.log; the shutdown goes on
  std::optional<WorkerHandle> worker = std::move(start.shell_state->borrow_mut()->worker);
  start.shell_state->borrow_mut()->worker.reset();
  stop_agent_worker(worker, read_agent_lock);
  release_instance_lock(start.data_home, start.instance.lock);
  append_app_log(start.log, "끝");
}

// Once the start is over and until the loop ends, a lost display ends the process as a quit
// would: the shutdown steps first, then the threads.
void end_cleanly_on_display_loss(Start& start) {
  on_display_lost([&start] {
    append_app_log(start.log, "화면과의 연결이 끊겼다 — 끝낸다");
    shut_down(start);
    set_post_target(nullptr);
    stop_every_thread(start.threads);
  });
}

// The event loop, and after it the exit status. From its end on, a lost display only ends the
// process (the steps below run as they are); a loop that ended with an error skips the
// shutdown steps.
int run_event_loop(Start& start, StartTimers& timers) {
  const int loop_result = QApplication::exec();
  on_display_lost({});
  if (loop_result != 0) {
    timers.stop_all();
    return 1;
  }
  shut_down(start);
  timers.stop_all();
  return 0;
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
  const DataFolder folder = settle_data_folder();
  if (!window_back_end_ready()) return 1;
  // The desktop session, read once: the toolkit's back end and the global shortcut follow it.
  const os::SessionEnv session = os::session_env_from_process();
  const std::unique_ptr<Toolkit> toolkit = open_toolkit(argc, argv, session);
  QQmlEngine engine;
  BoardWindowHandle window;  // made while the data folder migrates (load_root_window)
  ThreadSet threads;
  const Teardown teardown{window, threads};
  stop_threads_on_display_loss(threads);

  Start start(folder, window, threads);
  start.notifications = notifications_available();  // logged once the log is open
  load_app_state(start);
  choose_language(start);
  open_app_log(start);
  ensure_data_dirs(start.data_home);
  if (!keep_single_instance(start)) return 0;
  MigrationRun migrations = set_up_machine_and_data(start);
  if (!load_root_window(engine, window)) {
    migrations.wait();
    return 1;
  }
  show_loaded_state(start);
  connect_board_callbacks(start);
  finish_migrations(start, migrations);
  start_codex_watch(start);
  add_projects(start);
  start_first_store_scan(start);
  tidy_after_first_scan(start);
  start_server_poll(start);
  make_shell_state(start);
  if (!open_global_shortcut(start, session)) return 1;
  publish_ui_context(start);
  ask_for_login_if_needed(start);
  install_shortcut_and_tray(start);
  start_watchers(start);

  StartTimers timers;
  start_status_tick(start, timers);
  start_request_pump(start, timers);
  start_update_and_notices_checks(start);
  start_board_timers(start, timers);
  schedule_first_board(start);
  end_cleanly_on_display_loss(start);
  return run_event_loop(start, timers);
}

}  // namespace vl::app
