// bench-links: vl-app
// The longest task of the user-interface thread in the actions that meet the whole store, at
// 1, 20,000 and 200,000 project records (every 40th registered, 300 sessions, every folder on
// disk, some with a git repository; VORLANE_BENCH_UI_RECORDS="1 20000" chooses others):
// opening the board after a project changed while it was hidden, and after folders came into
// the new-folder list and left it, opening a folder's work history for the first time (one
// with commits, and ones whose timeline holds 300 and 3,000 turns), going back from it to the
// board, moving a card, showing the shelf of new folders, a tab scan, opening the settings
// view and a project's links editor, switching the language (the shelf closed, and open) and
// the theme, and the start's board up to its built folder lists. Each runs through the real
// handlers with this process's look-ups, jobs and answers; a task is one event the thread
// handles (the action itself, a job's answer, a timer, a step of making a view; not drawing),
// timed by the application object, and the events are taken for 1.5 s.
//
// Counters per action and record count: action_ms (the call itself), max_task_ms (the
// longest task from the call to 1.5 s after it, the call included), max_task_cpu_ms (the most
// processor time the thread spent in one of those tasks: on a loaded machine a task's span
// also holds its wait for a processor) and max_frame_ms (the longest frame drawn in that
// time, for reference: drawing is not a task), the largest of the rounds; for an action whose
// view is made in steps, shown_ms: from the call until the view is complete in its place. The
// goal is no task over 16 ms at 20,000 records and none over 33 ms at 200,000.
//
// The store folders are watched as the application watches them, so a scan reads the files
// the watchers reported instead of checking every file's status.
//
// VORLANE_BENCH_TRACE=<ms> prints every task longer than that (its event type and receiver's
// class) to standard error, to tell which one a figure comes from.
//
// HOME points at a folder of the benchmark, so nothing of the user's own is read. The windows
// are drawn offscreen in software; with VORLANE_BENCH_DISPLAY=1 on $DISPLAY (an Xvfb display
// with its GL, say) as a desktop draws them: run by hand,
//   VORLANE_BENCH_DISPLAY=1 DISPLAY=:N build/bench/bench_ui_tasks
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/base/continuation.h"
#include "app/base/flags.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/state.h"
#include "app/board/board_window.h"
#include "app/board/folder_lists.h"
#include "app/board/handlers.h"
#include "app/board/language.h"
#include "app/board/link_actions.h"
#include "app/board/refresh.h"
#include "app/bridge/board_window_handle.h"
#include "app/runtime/tab_scan.h"
#include "app/runtime/timers.h"
#include "bench/board_bench.h"
#include "core/local/registry.h"
#include "core/local/repo.h"
#include "core/local/scan.h"
#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/store_fixture.h"
#include "tests/vl/piped_child.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "bench_ui_tasks: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Times every event the user-interface thread handles (the outermost delivery only).
class TimingApp : public QGuiApplication {
 public:
  using QGuiApplication::QGuiApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    // Threads with event loops of their own (the QML type loader's) come here too.
    if (QThread::currentThread() != thread()) return QGuiApplication::notify(receiver, event);
    const QEvent::Type type = event->type();
    if (depth_++ > 0) {
      // A window's update timer hands its frame over as a nested update request.
      const auto start = Clock::now();
      const auto cpu_start = thread_cpu();
      const bool handled = QGuiApplication::notify(receiver, event);
      if (type == QEvent::UpdateRequest) {
        nested_drawing_ += Clock::now() - start;
        nested_drawing_cpu_ += thread_cpu() - cpu_start;
      }
      --depth_;
      return handled;
    }
    nested_drawing_ = {};
    nested_drawing_cpu_ = {};
    // Named before the delivery, which may delete the receiver (a deferred delete).
    const char* receiver_class = trace_ms_ > 0 ? receiver->metaObject()->className() : "";
    const char* parent_class =
        trace_ms_ > 0 && receiver->parent() != nullptr ? receiver->parent()->metaObject()->className() : "none";
    const auto start = Clock::now();
    const auto cpu_start = thread_cpu();
    const bool handled = QGuiApplication::notify(receiver, event);
    --depth_;
    const auto spent = Clock::now() - start;
    const auto cpu_spent = thread_cpu() - cpu_start;
    // Drawing is the scene graph's own work, measured by the frame benchmarks: it is kept
    // apart (the frame's polish makes the list's rows), not counted as a task.
    if (type != QEvent::UpdateRequest && type != QEvent::Expose && type != QEvent::Paint) {
      if (trace_ms_ > 0 && ms(spent - nested_drawing_) > trace_ms_)
        std::fprintf(stderr, "task %.1f ms (%.1f ms of CPU): event %d to %s (of %s)\n", ms(spent - nested_drawing_),
                     ms(cpu_spent - nested_drawing_cpu_), static_cast<int>(type), receiver_class, parent_class);
      longest_ = std::max(longest_, spent - nested_drawing_);
      longest_cpu_ = std::max(longest_cpu_, cpu_spent - nested_drawing_cpu_);
      longest_frame_ = std::max(longest_frame_, nested_drawing_);
    } else {
      longest_frame_ = std::max(longest_frame_, spent);
    }
    return handled;
  }
  Clock::duration take_longest() { return std::exchange(longest_, Clock::duration::zero()); }
  // The most processor time the thread spent in one task: on a loaded machine a task's span
  // also holds the time it waited for a processor, which this leaves out.
  Clock::duration take_longest_cpu() { return std::exchange(longest_cpu_, Clock::duration::zero()); }
  Clock::duration take_longest_frame() { return std::exchange(longest_frame_, Clock::duration::zero()); }

  // The processor time this thread has spent.
  static Clock::duration thread_cpu() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(now.tv_sec) +
                                                       std::chrono::nanoseconds(now.tv_nsec));
  }

 private:
  const double trace_ms_ = qEnvironmentVariableIntValue("VORLANE_BENCH_TRACE");
  int depth_ = 0;
  Clock::duration longest_{};
  Clock::duration longest_cpu_{};
  Clock::duration nested_drawing_cpu_{};
  Clock::duration longest_frame_{};
  Clock::duration nested_drawing_{};
};

TimingApp* timing_app = nullptr;

// Takes events as they come until `done` holds or `limit` has passed, sleeping while there
// are none (a millisecond's timer wakes the loop to look again): a loop that polled would
// keep a core busy and compete with the render threads of a software GL.
template <typename Done>
void take_events_until(Clock::time_point limit, Done&& done) {
  QTimer wake;
  wake.start(1);
  while (!done() && Clock::now() < limit) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Takes events for 1.5 s: the jobs an action starts (git, the folder check, the tab scan)
// answer well within that.
void run_until_idle() {
  take_events_until(Clock::now() + std::chrono::milliseconds(1'500), [] { return false; });
}

void git(const std::string& folder, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/git", "-C", folder};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + folder, "GIT_AUTHOR_NAME=Bench",
                                        "GIT_AUTHOR_EMAIL=bench@example.com", "GIT_COMMITTER_NAME=Bench",
                                        "GIT_COMMITTER_EMAIL=bench@example.com"};
  auto run = vl::test::run_piped(argv, env, "", folder);
  if (run.exit_code != 0) fail("git " + args.front() + " failed in " + folder + ": " + run.err);
}

// The turn counts of the work histories opened: the most the view shows, and ten times as many
// in the file.
constexpr int kFewTurns = 300;
constexpr int kManyTurns = 3'000;

struct Board {
  std::string parent;
  std::string data_home;
  vl::test::StoreFixture fixture;
  std::unique_ptr<QQmlEngine> engine;
  vl::app::BoardWindowHandle window;
  vl::app::AppStateHandle state;
  vl::app::BoardActionHandlers handlers;
  vl::app::HandlerContext context;
  std::vector<std::string> history_folders;  // registered folders with commits, one per round
  std::size_t next_history = 0;
  // Folders with as many finished turns in their timeline, by count: one per round.
  std::map<int, std::vector<std::string>> turn_folders;
  std::map<int, std::size_t> next_turns;
  std::vector<std::jthread> watchers;  // the application's store watchers

  void write_timeline(const std::string& root, int turns, std::int64_t now) const {
    std::string text;
    for (int i = 0; i < turns; ++i) {
      vl::TimelineEntry entry;
      // A turn every ten minutes back from now, the oldest first.
      const std::int64_t done = now - static_cast<std::int64_t>(turns - i) * 600'000;
      entry.at = vl::format_iso_ms(done - 60'000);
      entry.done_at = vl::format_iso_ms(done);
      entry.session_id = fmt::format("bench-session-{}", i % 7);
      entry.tool = i % 3 == 0 ? "codex" : "claude";
      entry.title = fmt::format("Turn {} of the bench", i);
      entry.prompt = fmt::format("Change the part {} so that its tests pass again", i);
      entry.result = fmt::format("Changed {} files and ran the tests", i % 9 + 1);
      entry.files = {"src/a.cpp", "src/b.h"};
      entry.file_count = static_cast<std::uint64_t>(i % 9 + 1);
      text += vl::timeline_entry_line(entry);
    }
    const std::string path = vl::timeline_file_path(data_home, root);
    (void)vl::ensure_dir(std::filesystem::path(path).parent_path().string());
    if (!vl::write_file_atomic(path, text)) fail("the timeline could not be written: " + path);
  }

  explicit Board(int records) {
    parent = vl::bench::bench_folder() + fmt::format("/vl-ui-bench-{}-{}", ::getpid(), records);
    if (vl::is_temp_folder(parent, "")) fail(parent + " lies in a temporary folder: no folder would be suggested");
    data_home = parent + "/data";
    vl::test::StoreFixtureOptions options;
    options.projects_base = parent + "/work";
    options.projects = records;
    options.registered_every = 40;
    options.sessions = std::min(records, 300);
    options.make_folders = true;
    options.now_ms = static_cast<std::int64_t>(vl::now_ms());
    (void)vl::ensure_dir(options.projects_base);
    fixture = vl::test::build_store_fixture(data_home, options);
    // Real repositories for the work histories: a few commits each.
    for (std::size_t i = 0; i < fixture.roots.size() && history_folders.size() < 8; i += 40) {
      const std::string& root = fixture.roots[i];
      std::error_code ec;
      std::filesystem::remove_all(root + "/.git", ec);
      git(root, {"init", "-q"});
      for (int c = 0; c < 5; ++c) git(root, {"commit", "-q", "--allow-empty", "-m", fmt::format("commit {}", c)});
      history_folders.push_back(root);
    }
    // Timelines of 300 and 3,000 turns over the last days, newest last as they are appended,
    // in other registered folders (every 40th: a history is kept of projects only), three of
    // each.
    std::size_t at = 8 * 40;
    for (int turns : {kFewTurns, kManyTurns}) {
      for (int n = 0; n < 3; ++n, at += 40) {
        const std::string& root = fixture.roots[at % fixture.roots.size()];
        write_timeline(root, turns, options.now_ms);
        turn_folders[turns].push_back(root);
      }
    }

    vl::bench::watch_store(data_home, watchers);
    if (!vl::bench::open_board(data_home, engine, window, state)) fail("the board window could not be made");
    context = vl::app::HandlerContext{data_home, state, std::this_thread::get_id(), window};
    // The language, the face and the labels, as the application applies them at start.
    vl::app::resolve_language(window, state);
    vl::app::show_board(window, state, true);
    // The rounds start from a board that shows the store: the first scan's answer came, and
    // the folder lists' rows that it left to a step of their own were built (20,000 rows
    // built the first time are start-up work, not a round's).
    const auto limit = Clock::now() + std::chrono::seconds(300);
    const auto settled = [&] {
      vl::app::ProjectCardModel* cards = window.get_cards();
      return cards != nullptr && cards->rowCount() > 0 && !vl::app::folder_lists_pending(state);
    };
    while (!settled() && Clock::now() < limit) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!settled()) fail("the board did not show the store 300 s after it was opened");
    run_until_idle();
  }
};

// Their folders are removed at the end of the program.
Board& board(int records) { return vl::bench::board_of<Board>(records); }

// A condition on the root window, read in its own scope. It is asked after every event while
// a view is made: compiled once per window, not on each ask.
bool slot_filled(Board& b, const char* condition) {
  QQuickWindow* root = b.window.window();
  if (root == nullptr) return false;
  static std::map<std::pair<QQuickWindow*, std::string>, std::unique_ptr<QQmlExpression>> compiled;
  std::unique_ptr<QQmlExpression>& expression = compiled[{root, condition}];
  if (!expression) expression = std::make_unique<QQmlExpression>(qmlContext(root), root, QString::fromUtf8(condition));
  return expression->evaluate().toBool();
}

QQuickItem* find_item(QQuickItem* item, const QString& name) {
  if (item == nullptr || item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = find_item(child, name)) return found;
  return nullptr;
}

// The shelf's panel is complete in its place on the board.
bool shelf_shown(Board& b) {
  QQuickWindow* root = b.window.window();
  QQuickItem* place = root == nullptr ? nullptr : find_item(root->contentItem(), QStringLiteral("shelf_place"));
  return place != nullptr && place->property("item").value<QObject*>() != nullptr;
}

using Shown = bool (*)(Board&);

// `shown`, when given, tells that the action's view is complete: its time is reported, and a
// view that is not complete at the end fails the benchmark.
template <typename Prepare, typename Act>
void measure(benchmark::State& state, Prepare&& prepare, Act&& act, Shown shown = nullptr) {
  Board& b = board(static_cast<int>(state.range(0)));
  double action = 0;
  double longest = 0;
  double longest_cpu = 0;
  double frame = 0;
  double shown_after = 0;
  for (auto _ : state) {
    prepare(b);
    run_until_idle();
    (void)timing_app->take_longest();
    (void)timing_app->take_longest_cpu();
    (void)timing_app->take_longest_frame();
    const auto start = Clock::now();
    const auto cpu_start = TimingApp::thread_cpu();
    act(b);
    const auto call_cpu = TimingApp::thread_cpu() - cpu_start;
    const auto call = Clock::now() - start;
    if (shown != nullptr) {
      const auto limit = start + std::chrono::seconds(60);
      take_events_until(limit, [&] { return shown(b); });
      if (!shown(b)) fail("the view was not complete 60 s after the action");
      shown_after = std::max(shown_after, ms(Clock::now() - start));
    }
    run_until_idle();
    action = std::max(action, ms(call));
    longest = std::max({longest, ms(call), ms(timing_app->take_longest())});
    longest_cpu = std::max({longest_cpu, ms(call_cpu), ms(timing_app->take_longest_cpu())});
    frame = std::max(frame, ms(timing_app->take_longest_frame()));
  }
  state.counters["action_ms"] = action;
  state.counters["max_task_ms"] = longest;
  state.counters["max_task_cpu_ms"] = longest_cpu;
  state.counters["max_frame_ms"] = frame;
  if (shown != nullptr) state.counters["shown_ms"] = shown_after;
}

void touch_a_project(Board& b, int round) {
  const std::string& root = b.fixture.roots[static_cast<std::size_t>(round * 13 + 1) % b.fixture.roots.size()];
  (void)vl::touch_repo(b.data_home, root, vl::now_iso());
}

void BM_BoardOpen(benchmark::State& state) {
  int round = 0;
  measure(
      state,
      [&](Board& b) {
        vl::app::hide_board(b.window, b.state);
        touch_a_project(b, round++);
      },
      [](Board& b) { vl::app::show_board(b.window, b.state, true); });
}

// Opening the board after folders came into the new-folder list and left it while it was
// hidden: one used by an agent for the first time, one ignored.
void BM_BoardOpenFoldersCame(benchmark::State& state) {
  int round = 0;
  measure(
      state,
      [&](Board& b) {
        vl::app::hide_board(b.window, b.state);
        const std::string fresh = b.parent + fmt::format("/work/first-used-{}", round);
        if (!vl::ensure_dir(fresh) || !vl::touch_repo(b.data_home, fresh, vl::now_iso()))
          fail("a folder could not be recorded in " + fresh);
        // Past the registered ones (every 40th) and the first rows.
        const std::string& gone = b.fixture.roots[static_cast<std::size_t>(round * 40 + 21) % b.fixture.roots.size()];
        (void)vl::upsert_repo(b.data_home, gone, [](vl::LocalRepo& repo) { repo.ignored = true; });
        ++round;
      },
      [](Board& b) { vl::app::show_board(b.window, b.state, true); });
}

void BM_HistoryOpen(benchmark::State& state) {
  measure(
      state, [](Board& b) { b.handlers.on_board_back(b.context); },
      [](Board& b) {
        const std::string& folder = b.history_folders[b.next_history++ % b.history_folders.size()];
        b.handlers.on_record_open(b.context, folder);
      },
      [](Board& b) { return slot_filled(b, "timeline_view_slot.status === Loader.Ready && board_view_slot.item === null"); });
}

// The same on a folder whose timeline holds state.range(1) finished turns, each round a folder
// not opened before.
void BM_HistoryOpenTurns(benchmark::State& state) {
  const int turns = static_cast<int>(state.range(1));
  measure(
      state, [](Board& b) { b.handlers.on_board_back(b.context); },
      [turns](Board& b) {
        const std::vector<std::string>& folders = b.turn_folders.at(turns);
        b.handlers.on_record_open(b.context, folders[b.next_turns[turns]++ % folders.size()]);
      },
      [](Board& b) { return slot_filled(b, "timeline_view_slot.status === Loader.Ready && board_view_slot.item === null"); });
}

void BM_BoardBack(benchmark::State& state) {
  measure(
      state,
      [](Board& b) {
        const std::string& folder = b.history_folders[b.next_history++ % b.history_folders.size()];
        b.handlers.on_record_open(b.context, folder);
      },
      [](Board& b) {
        b.handlers.on_board_back(b.context);
      },
      [](Board& b) { return slot_filled(b, "board_view_slot.status === Loader.Ready && timeline_view_slot.item === null"); });
}

void BM_CardMove(benchmark::State& state) {
  measure(
      state, [](Board& b) { b.handlers.on_board_back(b.context); },
      [](Board& b) { b.handlers.on_card_move(b.context, 0, 1); });
}

void BM_ShelfShow(benchmark::State& state) {
  int round = 0;
  measure(
      state,
      [&](Board& b) {
        b.window.set_shelf_open(false);
        b.handlers.on_refresh_board(b.context);
        touch_a_project(b, round++);
      },
      [](Board& b) {
        // What the shelf's button does: open it, then ask for a refresh.
        b.window.set_shelf_open(true);
        b.handlers.on_refresh_board(b.context);
      },
      [](Board& b) { return shelf_shown(b); });
}

void BM_TabScan(benchmark::State& state) {
  measure(
      state, [](Board&) {},
      [](Board& b) {
        vl::app::TimerCaptures captures;
        captures.ui_thread = std::this_thread::get_id();
        captures.window = b.window;
        captures.state = b.state;
        captures.log = vl::app::make_log_path(b.data_home);
        vl::app::SCAN_TABS_NOW.store(true);
        (void)vl::app::schedule_tab_scan(captures);
      });
}

// The settings view opened from the board; the first round makes the view.
void BM_SettingsOpen(benchmark::State& state) {
  measure(
      state, [](Board& b) { b.window.set_settings_shown(false); },
      [](Board& b) { b.handlers.on_settings_open(b.context); },
      [](Board& b) { return slot_filled(b, "settings_view_slot.status === Loader.Ready"); });
}

// The links editor opened on a registered project, closed again before each round.
void BM_LinksEditor(benchmark::State& state) {
  measure(
      state, [](Board& b) { b.window.set_links_project(""); },
      [](Board& b) {
        const std::string& folder = b.history_folders[b.next_history++ % b.history_folders.size()];
        vl::app::open_links_editor(b.context, folder);
      },
      [](Board& b) { return slot_filled(b, "links_editor_slot.status === Loader.Ready"); });
}

// The languages of the switches in turn, from English (where the board starts): the first
// rounds are the first switches to Korean and to Japanese in the process.
constexpr const char* kSwitchLanguages[] = {"ko", "ja", "en"};

// A language switch from the settings view (opened before the first round, as a user opens
// it to pick the language), the shelf closed. Each round starts from a board refreshed in
// this window: the folder lists kept for the refresh belong to one window, and the
// benchmark's other board would have left its own.
void BM_LanguageSwitch(benchmark::State& state) {
  int round = 0;
  measure(
      state,
      [](Board& b) {
        b.window.set_shelf_open(false);
        b.handlers.on_refresh_board(b.context);
        if (!b.window.get_settings_shown()) b.handlers.on_settings_open(b.context);
      },
      [&](Board& b) { b.handlers.on_setting_change(b.context, "lang", kSwitchLanguages[round++ % 3]); });
}

// The same with the shelf open: its rows are relabelled where they stand.
void BM_LanguageSwitchShelf(benchmark::State& state) {
  int round = 0;
  measure(
      state,
      [](Board& b) {
        b.window.set_shelf_open(true);
        b.handlers.on_refresh_board(b.context);
        if (!b.window.get_settings_shown()) b.handlers.on_settings_open(b.context);
      },
      [&](Board& b) { b.handlers.on_setting_change(b.context, "lang", kSwitchLanguages[round++ % 3]); });
}

// A theme switch from the settings view, light and dark in turn, from a board refreshed in
// this window.
void BM_ThemeSwitch(benchmark::State& state) {
  int round = 0;
  measure(
      state,
      [](Board& b) {
        b.handlers.on_refresh_board(b.context);
        if (!b.window.get_settings_shown()) b.handlers.on_settings_open(b.context);
      },
      [&](Board& b) { b.handlers.on_setting_change(b.context, "theme", round++ % 2 == 0 ? "light" : "dark"); });
}

// The start's board up to its folder lists: a board window made anew over the store (the
// store already scanned in this process, as the start's first scan has it by the time the
// board opens), opened, until its cards are shown and the rows of its shelf and the settings'
// lists are built. The board of the round before is closed first; making the window and
// readying its faces come before the call and are not counted. Counters: action_ms (the
// opening itself, which makes the board's view and its first cards), max_task_after_ms (the
// longest task after it, up to 1.5 s after the rows were built: what building them costs
// the thread), shown_ms (from the call until the rows are built) and max_frame_ms.
struct StartBoard {
  std::unique_ptr<QQmlEngine> engine;
  vl::app::BoardWindowHandle window;
  vl::app::AppStateHandle state;
};

bool start_lists_built(StartBoard& s) {
  vl::app::ProjectCardModel* cards = s.window.get_cards();
  vl::app::FolderRowModel* rows = s.window.get_new_folders();
  return cards != nullptr && cards->rowCount() > 0 && rows != nullptr && !vl::app::folder_lists_pending(s.state) &&
         rows->rowCount() == s.window.get_new_folder_count();
}

void BM_StartLists(benchmark::State& state) {
  Board& b = board(static_cast<int>(state.range(0)));
  std::unique_ptr<StartBoard> start;
  double action = 0;
  double after = 0;
  double frame = 0;
  double shown_after = 0;
  for (auto _ : state) {
    start.reset();
    run_until_idle();
    start = std::make_unique<StartBoard>();
    if (!vl::bench::open_board(b.data_home, start->engine, start->window, start->state))
      fail("the board window could not be made");
    vl::app::resolve_language(start->window, start->state);
    take_events_until(Clock::now() + std::chrono::seconds(30), [&] { return !start->window.fonts_readying(); });
    run_until_idle();
    (void)timing_app->take_longest();
    (void)timing_app->take_longest_frame();
    const auto begin = Clock::now();
    vl::app::show_board(start->window, start->state, true);
    const auto call = Clock::now() - begin;
    (void)timing_app->take_longest();
    take_events_until(begin + std::chrono::seconds(10), [&] { return start_lists_built(*start); });
    if (!start_lists_built(*start)) fail("the start's folder lists were not built 10 s after the board opened");
    shown_after = std::max(shown_after, ms(Clock::now() - begin));
    run_until_idle();
    action = std::max(action, ms(call));
    after = std::max(after, ms(timing_app->take_longest()));
    frame = std::max(frame, ms(timing_app->take_longest_frame()));
  }
  start.reset();
  state.counters["action_ms"] = action;
  state.counters["max_task_after_ms"] = after;
  state.counters["max_frame_ms"] = frame;
  state.counters["shown_ms"] = shown_after;
}

// VORLANE_BENCH_UI_RECORDS="1 20000 200000" (the default) chooses the record counts.
std::vector<std::int64_t> record_counts() {
  std::vector<std::int64_t> counts;
  const char* chosen = std::getenv("VORLANE_BENCH_UI_RECORDS");
  const std::string text = chosen != nullptr && *chosen != '\0' ? chosen : "1 20000 200000";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = std::min(text.find(' ', pos), text.size());
    if (end > pos) counts.push_back(std::stoll(text.substr(pos, end - pos)));
    pos = end + 1;
  }
  return counts;
}

benchmark::internal::Benchmark* ui_task(benchmark::internal::Benchmark* bench) {
  for (std::int64_t records : record_counts()) bench->Arg(records);
  return bench->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
}

#define VL_UI_TASK(fn, name) BENCHMARK(fn)->Name(name)->Apply([](benchmark::internal::Benchmark* b) { (void)ui_task(b); })
VL_UI_TASK(BM_BoardOpen, "board_open");
VL_UI_TASK(BM_BoardOpenFoldersCame, "board_open_folders_came");
VL_UI_TASK(BM_HistoryOpen, "history_open_cold");
BENCHMARK(BM_HistoryOpenTurns)->Name("history_open_turns")->Apply([](benchmark::internal::Benchmark* b) {
  for (std::int64_t records : record_counts())
    for (int turns : {kFewTurns, kManyTurns}) b->Args({records, turns});
  b->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
});
VL_UI_TASK(BM_BoardBack, "board_back");
VL_UI_TASK(BM_CardMove, "card_move");
VL_UI_TASK(BM_ShelfShow, "shelf_show");
VL_UI_TASK(BM_TabScan, "tab_scan");
VL_UI_TASK(BM_SettingsOpen, "settings_open");
VL_UI_TASK(BM_LinksEditor, "links_editor");
VL_UI_TASK(BM_LanguageSwitch, "language_switch");
VL_UI_TASK(BM_LanguageSwitchShelf, "language_switch_shelf_open");
VL_UI_TASK(BM_ThemeSwitch, "theme_switch");
VL_UI_TASK(BM_StartLists, "start_lists");

}  // namespace

int main(int argc, char** argv) {
  const std::string home = vl::bench::bench_folder() + fmt::format("/vl-ui-bench-{}-home", ::getpid());
  (void)vl::ensure_dir(home);
  ::setenv("HOME", home.c_str(), 1);
  // VORLANE_BENCH_DISPLAY=1 keeps $DISPLAY and the toolkit's own scene graph (an Xvfb display
  // with its GL, as a user's desktop draws), otherwise the offscreen platform and software.
  if (qgetenv("VORLANE_BENCH_DISPLAY") != "1" || qgetenv("DISPLAY").isEmpty()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
  }
  static int qt_argc = 1;
  static char* qt_argv[] = {const_cast<char*>("ui_tasks_bench"), nullptr};
  TimingApp application(qt_argc, qt_argv);
  timing_app = &application;
  QObject target;
  vl::app::set_post_target(&target);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vl::app::set_post_target(nullptr);
  vl::app::one_shot_jobs().stop_and_join();
  std::error_code ec;
  for (const auto& [records, b] : vl::bench::made_boards<Board>()) std::filesystem::remove_all(b->parent, ec);
  std::filesystem::remove_all(home, ec);
  std::fflush(stdout);
  std::_Exit(0);  // the windows and statics are not torn down one by one
}
