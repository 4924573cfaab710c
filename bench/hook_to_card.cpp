// bench-links: vl-app
// Hook to card: how long after `vl live running` starts and returns the board's card model
// shows the session running, over a user's store of 2,000, 20,000 and 200,000 project
// records (2,000 projects on the board, the others suggested, 300 sessions, the records
// spread over 30 days), with the real `vl` program run as a hook runs it.
//
// The board is rebuilt as the application does it while shown: the store watchers raise
// their flag and wake the request pipe, and the status tick runs as soon as the pipe is
// readable (the event loop waits on it): the refresh of the shown board, the store scan
// shared with it, and the status menu's rows of the sessions and projects changed in place
// in the menu of a menu-bar item (one that keeps the menu as the tray item does, without
// drawing it). Each round first turns the session to waiting (`vl live
// waiting`, untimed, until the card shows it), then runs `vl live running` on a thread and
// notes when it returned and when the first refresh after that (or before, when the watchers
// were quicker) left the card model with the session running.
//
// Counters per record count: median_ms, p90_ms and max_ms from the return of `vl` (0 when
// the card showed it first), the same from the start of `vl` (start_*), refreshes, the
// board rebuilds of a round, menu_changes, how often the menu-bar item's menu changed,
// vl_median_ms / vl_p90_ms, how long `vl` itself ran, and rss_kb_per_1k, the resident
// memory the board and its store added per 1,000 records. At the
// end a table gives each figure beside its reference, the 2,000-record one, and a second
// one the stages of the rounds: from the start of `vl` until the session's file is in place
// (seen by an inotify watch of the benchmark's own), from then until the event loop woke for
// the tick that showed the card (the store watcher's notice and the wake of the loop,
// with any tick still running then), that tick's scan and the rest of it (cards,
// suggestions, folder lists, the status menu), as medians and for the slowest tenth of the
// rounds.
//
// The project folders live in the build folder, as in the board refresh benchmark, or under
// $VORLANE_BENCH_DIR when set (a memory file system for the 200,000-record store, say).
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QQmlEngine>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/base/flags.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/menu_command.h"
#include "app/base/state.h"
#include "app/board/lookups.h"
#include "app/board/refresh.h"
#include "app/board/status_tick.h"
#include "app/bridge/board_window_handle.h"
#include "app/shell/watchers.h"
#include "bench/board_bench.h"
#include "bench/quick_bench.h"
#include "core/local/scan.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/store_fixture.h"
#include "tests/vl/piped_child.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 40;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "bench_hook_to_card: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// A menu-bar item that keeps the menu it is given, as the tray item does (an unchanged menu
// is left as it is), without a menu to draw it in.
class KeptStatusItem final : public vl::app::StatusItem {
 public:
  void set_menu(const vl::app::StatusMenu& menu) override {
    if (shown_ && *shown_ == menu.items) return;
    shown_ = menu.items;
    ++changes;
  }
  int changes = 0;

 private:
  std::optional<std::vector<vl::app::MenuEntry>> shown_;
};

struct Board {
  std::string parent;
  std::string home;
  std::string data_home;
  std::string folder;  // the project of the first card
  std::string session = "bench-hook-session";
  std::unique_ptr<QQmlEngine> engine;
  vl::app::BoardWindowHandle window;
  vl::app::AppStateHandle state;
  std::unique_ptr<vl::app::BoardLookups> lookups;
  vl::app::RefreshEnv env;
  vl::app::StatusTickState tick;
  vl::app::StatusTickEnv tick_env;
  KeptStatusItem* menu_item = nullptr;  // the context's
  std::vector<std::jthread> watchers;
  // When the session's file was last moved into place, as the benchmark's own watch saw it.
  std::atomic<std::int64_t> session_placed_ns{0};
  std::jthread placed_watch;

  explicit Board(int records) {
    parent = vl::bench::bench_folder() + fmt::format("/vl-hook-bench-{}-{}", ::getpid(), records);
    if (vl::is_temp_folder(parent, "")) fail(parent + " lies in a temporary folder: no folder would be suggested");
    home = parent + "/home";
    data_home = parent + "/data";
    (void)vl::ensure_dir(home);
    const vl::test::StoreFixtureOptions options = vl::bench::user_store_options(parent + "/work", records);
    (void)vl::ensure_dir(options.projects_base);
    (void)vl::test::build_store_fixture(data_home, options);
    vl::bench::watch_store(data_home, watchers);

    if (!vl::bench::open_board(data_home, engine, window, state)) fail("the board window could not be made");
    lookups = vl::bench::quiet_lookups();
    env = vl::bench::bench_refresh_env(lookups.get());
    (void)vl::app::refresh_board(window, state, env);
    if (window.get_cards()->rowCount() == 0) fail("the fixture gave no card");
    // Shown, as the tick refreshes only a shown board; with the menu-bar item's menu.
    window.show();
    vl::app::ShellState shell;
    shell.data_home = data_home;
    shell.log_path = vl::app::make_log_path(data_home);
    shell.agent_homes = vl::AgentHomes{home, home + "/.codex", home};
    vl::app::UiContext context;
    context.ui_thread = std::this_thread::get_id();
    context.root_window = window;
    context.app_state = state;
    context.shell_state = vl::app::make_state(std::move(shell));
    context.menu_commands = std::make_shared<vl::app::MenuCommandTable>();
    auto item = std::make_unique<KeptStatusItem>();
    menu_item = item.get();
    context.status_item = std::make_shared<vl::app::StatusItemSlot>(std::move(item));
    context.hotkey = std::make_shared<std::optional<std::string>>();
    vl::app::set_ui_context(context);
    tick_env.refresh = env;
    tick_env.shell = context.shell_state;
    tick_env.notify = [](std::string_view, std::string_view) {};
    tick_env.status_text = [](const std::string&, const std::string&) {};
    (void)vl::app::run_status_tick(tick, window, state, false, tick_env);
    folder = window.get_cards()->rows().front().folder;
    watch_session_file();
    // The session starts in the first card's project, as an agent's first hook does it.
    if (!run_hook("start", false)) fail("vl live start failed");
  }
  ~Board() {
    placed_watch.request_stop();
    for (std::jthread& w : watchers) w.request_stop();
    watchers.clear();
    window.destroy();
    std::error_code ec;
    std::filesystem::remove_all(parent, ec);
  }

  void watch_session_file() {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch(fd, vl::local_sessions_dir(data_home).c_str(), IN_MOVED_TO) < 0)
      fail("no watch of the sessions folder");
    const std::string name = session + ".json";
    placed_watch = std::jthread([this, fd, name](std::stop_token stop) {
      alignas(inotify_event) char buffer[8192];
      while (!stop.stop_requested()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        const std::int64_t at = Clock::now().time_since_epoch().count();
        for (ssize_t off = 0; off < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + off);
          if (event->len > 0 && name == event->name) session_placed_ns.store(at);
          off += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
      ::close(fd);
    });
  }

  // Runs `vl live <step>` with the payload of a Claude Code hook in the project's folder.
  bool run_hook(const std::string& step, bool with_prompt) const {
    std::string payload = R"({"session_id":")" + session + R"(","cwd":")" + folder + R"(/src","hook_event_name":")";
    payload += step == "start" ? "SessionStart" : step == "running" ? "UserPromptSubmit" : "Stop";
    payload += with_prompt ? R"(","prompt":"Make the board quick"})" : R"("})";
    const std::vector<std::string> argv = {vl::test::built_vl_program(), "live", step};
    const std::vector<std::string> child_env = {"HOME=" + home, "VORLANE_HOME=" + data_home, "PATH=/usr/bin:/bin"};
    auto run = vl::test::run_piped(argv, child_env, payload, home);
    return run.started && run.exit_code == 0;
  }

  // Whether the card model shows the session, running (or waiting).
  bool card_shows(bool running) const {
    for (const vl::app::ProjectCard& card : window.get_cards()->rows()) {
      if (card.folder != folder) continue;
      for (const vl::app::SessionRow& row : card.sessions)
        if (row.session_id == session) return row.waiting != running;
    }
    return false;
  }
};

// Their folders are removed at the end of the program.
Board& board(int records) { return vl::bench::board_of<Board>(records); }

// One refresh of a round: when the loop woke for it, and when its scan began and ended and
// the refresh itself ended.
struct Refresh {
  Clock::time_point woke, scan_started, scan_ended, ended;
};

struct Round {
  std::optional<Clock::time_point> hook_started;
  std::optional<Clock::time_point> hook_returned;
  std::optional<Clock::time_point> card_shown;
  int refreshes = 0;
  std::vector<Refresh> runs;
  std::optional<std::size_t> shown_by;  // the refresh of `runs` after which the card showed it
};

// Runs the event loop, rebuilding the board whenever the request pipe wakes it for a store
// change, until `done` says so (or 20 s passed, which fails the program).
template <typename Done>
void pump_until(Board& b, Round& round, bool running, Done&& done) {
  const int fd = vl::app::request_wake_fd();
  if (fd < 0) fail("no request pipe");
  QEventLoop loop;
  QSocketNotifier notifier(fd, QSocketNotifier::Read);
  const auto look = [&] {
    if (!round.card_shown && b.card_shows(running)) {
      round.card_shown = Clock::now();
      if (!round.runs.empty()) round.shown_by = round.runs.size() - 1;
    }
    if (done()) loop.quit();
  };
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    const Clock::time_point woke = Clock::now();
    (void)vl::app::take_requests();
    if (vl::app::STORE_CHANGED.exchange(false)) {
      // The scan the tick's refresh would make itself, made here to be timed on its own.
      Refresh run{woke, Clock::now(), {}, {}};
      vl::app::StatusTickEnv env = b.tick_env;
      env.refresh.scan = vl::scan_local_projects_shared(b.data_home, static_cast<std::int64_t>(vl::now_ms()),
                                                        env.refresh.is_alive, env.refresh.home());
      run.scan_ended = Clock::now();
      (void)vl::app::run_status_tick(b.tick, b.window, b.state, false, env);
      run.ended = Clock::now();
      round.runs.push_back(run);
      ++round.refreshes;
    }
    look();
  });
  // The hook's thread wakes the loop when it returns.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, look);
  poll.start(1);
  QTimer limit;  // ends with this call
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [&b] {
    std::string sessions;
    for (const vl::app::ProjectCard& card : b.window.get_cards()->rows())
      if (card.folder == b.folder)
        for (const vl::app::SessionRow& row : card.sessions) sessions += " " + row.session_id + (row.waiting ? "(waiting)" : "");
    fail("the card of " + b.folder + " never showed the hook's change; its sessions:" + sessions);
  });
  limit.start(20'000);
  look();
  if (!done()) loop.exec();
}

// The stages of one timed round, in ms (see the top).
struct Stages {
  double total = 0, to_placed = 0, to_wake = 0, scan = 0, rest = 0;
  int refreshes = 0;
};

// The stages of `round`, whose session file was put in place at `placed`; none when the card
// showed it before any refresh of the round.
std::optional<Stages> stages_of(const Round& round, Clock::time_point placed) {
  if (!round.shown_by) return std::nullopt;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  const Refresh& run = round.runs[*round.shown_by];
  Stages s;
  s.total = ms(*round.card_shown - *round.hook_started);
  s.to_placed = ms(placed - *round.hook_started);
  s.to_wake = ms(run.woke - placed);
  s.scan = ms(run.scan_ended - run.scan_started);
  s.rest = ms(run.ended - run.scan_ended);
  s.refreshes = static_cast<int>(*round.shown_by) + 1;
  return s;
}

std::map<int, std::vector<Stages>>& stages() {
  static std::map<int, std::vector<Stages>> made;
  return made;
}

// The figures of each record count, for the table at the end.
struct Figures {
  double median = 0, p90 = 0, start_median = 0, start_p90 = 0, vl_median = 0, rss_per_1k = 0;
};
std::map<int, Figures>& figures() {
  static std::map<int, Figures> made;
  return made;
}

void BM_HookToCard(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const long rss_before = vl::bench::resident_kb();
  Board& b = board(records);
  vl::app::BOARD_SHOWN.store(true);
  std::vector<double> from_return;
  std::vector<double> from_start;
  std::vector<double> refreshes;
  std::vector<double> hook_runs;
  const int menu_changes = b.menu_item->changes;
  for (auto _ : state) {
    for (int i = 0; i < kRounds; ++i) {
      // Back to waiting, untimed.
      {
        Round reset;
        std::atomic<bool> returned{false};
        std::jthread hook([&] {
          if (!b.run_hook("waiting", false)) fail("vl live waiting failed");
          returned.store(true);
        });
        pump_until(b, reset, false, [&] { return returned.load() && reset.card_shown.has_value(); });
      }
      Round round;
      b.session_placed_ns.store(0);
      std::atomic<bool> returned{false};
      std::jthread hook([&] {
        round.hook_started = Clock::now();
        if (!b.run_hook("running", true)) fail("vl live running failed");
        round.hook_returned = Clock::now();
        returned.store(true);
      });
      pump_until(b, round, true, [&] { return returned.load() && round.card_shown.has_value(); });
      hook.join();
      const auto ms = [](Clock::duration d) {
        return std::max(0.0, std::chrono::duration<double, std::milli>(d).count());
      };
      from_return.push_back(ms(*round.card_shown - *round.hook_returned));
      from_start.push_back(ms(*round.card_shown - *round.hook_started));
      refreshes.push_back(round.refreshes);
      hook_runs.push_back(ms(*round.hook_returned - *round.hook_started));
      // The watch's thread may note the move a moment after the card showed it.
      const auto placed = [&] { return Clock::time_point(Clock::duration(b.session_placed_ns.load())); };
      for (int wait = 0; wait < 2000 && placed() < *round.hook_started; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (placed() >= *round.hook_started)
        if (auto s = stages_of(round, placed())) stages()[records].push_back(*s);
    }
  }
  vl::app::BOARD_SHOWN.store(false);
  const auto quantile = [](std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
  };
  state.counters["median_ms"] = quantile(from_return, 0.5);
  state.counters["p90_ms"] = quantile(from_return, 0.9);
  state.counters["max_ms"] = quantile(from_return, 1.0);
  state.counters["start_median_ms"] = quantile(from_start, 0.5);
  state.counters["start_p90_ms"] = quantile(from_start, 0.9);
  state.counters["refreshes"] = quantile(refreshes, 0.5);
  // Twice a round when every hook changes the menu's rows (waiting, then running).
  state.counters["menu_changes"] = b.menu_item->changes - menu_changes;
  state.counters["vl_median_ms"] = quantile(hook_runs, 0.5);
  state.counters["vl_p90_ms"] = quantile(hook_runs, 0.9);
  const double rss_per_1k = static_cast<double>(vl::bench::resident_kb() - rss_before) * 1000.0 / records;
  state.counters["rss_kb_per_1k"] = rss_per_1k;
  figures()[records] = Figures{quantile(from_return, 0.5), quantile(from_return, 0.9), quantile(from_start, 0.5),
                               quantile(from_start, 0.9), quantile(hook_runs, 0.5), rss_per_1k};
}

// Each figure beside the 2,000-record one and their ratio.
void print_table() {
  const auto& all = figures();
  const auto ref = all.find(2000);
  if (ref == all.end()) return;
  const Figures& r = ref->second;
  std::printf("\n%-8s %-22s %-22s %-22s %-22s %-26s\n", "records", "from start median ms", "from start p90 ms",
              "from return median ms", "vl median ms", "RSS kB per 1k records");
  const auto cell = [](double v, double reference) {
    return fmt::format("{:.1f} ({:.1f}, {:.2f}x)", v, reference, reference > 0 ? v / reference : 0.0);
  };
  for (const auto& [records, f] : all)
    std::printf("%-8d %-22s %-22s %-22s %-22s %-26s\n", records, cell(f.start_median, r.start_median).c_str(),
                cell(f.start_p90, r.start_p90).c_str(), cell(f.median, r.median).c_str(),
                cell(f.vl_median, r.vl_median).c_str(), cell(f.rss_per_1k, r.rss_per_1k).c_str());
  std::printf("(each cell: figure (2,000-record reference, ratio))\n");

  // The stages: medians of all rounds, then each round of the slowest tenth.
  std::printf("\n%-8s %-10s %8s %10s %10s %8s %8s %6s\n", "records", "rounds", "total", "vl placed", "to wake",
              "scan", "rest", "runs");
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  for (auto& [records, list] : stages()) {
    std::vector<double> total, placed, wake, scan, rest, runs;
    for (const Stages& s : list) {
      total.push_back(s.total);
      placed.push_back(s.to_placed);
      wake.push_back(s.to_wake);
      scan.push_back(s.scan);
      rest.push_back(s.rest);
      runs.push_back(s.refreshes);
    }
    std::printf("%-8d %-10s %8.2f %10.2f %10.2f %8.2f %8.2f %6.0f\n", records, "median", median(total),
                median(placed), median(wake), median(scan), median(rest), median(runs));
    std::sort(list.begin(), list.end(), [](const Stages& a, const Stages& b) { return a.total > b.total; });
    for (std::size_t i = 0; i < (list.size() + 9) / 10; ++i)
      std::printf("%-8d %-10s %8.2f %10.2f %10.2f %8.2f %8.2f %6d\n", records, "slowest", list[i].total,
                  list[i].to_placed, list[i].to_wake, list[i].scan, list[i].rest, list[i].refreshes);
  }
  std::printf("(ms; rounds whose card showed the session before any refresh are left out)\n");
  std::fflush(stdout);
}
BENCHMARK(BM_HookToCard)->Name("hook_to_card")->Arg(2000)->Arg(20000)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = vl::bench::run_quick_benchmarks(argc, argv, "hook_to_card_bench");
  print_table();
  std::error_code ec;
  for (const auto& [records, b] : vl::bench::made_boards<Board>()) std::filesystem::remove_all(b->parent, ec);
  std::_Exit(result);  // the windows, watchers and statics are not torn down one by one
}
