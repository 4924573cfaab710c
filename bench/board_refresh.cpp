// bench-links: vl-app
// The cost of one board refresh and of one status tick on the user-interface thread, on the
// bridge's row models of a root window that is never shown, over a user's store of 2,000,
// 20,000 and 200,000 project records (2,000 projects on the board, the others suggested, 300
// sessions, a board order, the records spread over 30 days), with every project folder on
// disk. The 2,000-record figures are the reference of the larger ones.
//
//   one_session_changed/N: a session file is rewritten before each refresh (the agents'
//                          rhythm: the refresh runs after each store change)
//   one_project_changed/N: a project record's lastSeenAt moves on before each refresh, as
//                          a tool call of a running session does it
//   unchanged/N:           a refresh with nothing changed (the 2-s status tick)
//   tick_hidden/N:         one status tick while the board is hidden, nothing changed
//
// The store watchers run as in the application, and a changed refresh starts once they have
// seen the change (the refresh timer waits for them too). The look-ups (repository facts,
// editor windows, whether the discovered folders exist) run on one-shot jobs as in the
// application; here they answer without git, so only the user-interface thread's own work is
// timed.
//
// The project folders live in the build folder, or under $VORLANE_BENCH_DIR when set: inside
// a temporary folder they would never be suggested, so the program stops with a message when
// the fixture gives no suggestions.
#include <benchmark/benchmark.h>

#include <QQmlEngine>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "app/base/flags.h"
#include "app/base/jobs.h"
#include "app/base/state.h"
#include "app/board/folders.h"
#include "app/board/lookups.h"
#include "app/board/refresh.h"
#include "app/board/status_tick.h"
#include "app/bridge/board_window_handle.h"
#include "app/shell/watchers.h"
#include "bench/board_bench.h"
#include "bench/quick_bench.h"
#include "core/local/repo.h"
#include "core/local/scan.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/store_fixture.h"

namespace {

constexpr auto kSettle = std::chrono::milliseconds(2'100);

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "bench_board_refresh: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

struct Board {
  std::string parent;
  std::string data_home;
  vl::test::StoreFixtureOptions options;
  vl::test::StoreFixture fixture;
  std::unique_ptr<QQmlEngine> engine;
  vl::app::BoardWindowHandle window;
  vl::app::AppStateHandle state;
  std::unique_ptr<vl::app::BoardLookups> lookups;
  vl::app::RefreshEnv env;
  std::vector<std::jthread> watchers;

  explicit Board(int records) {
    parent = vl::bench::bench_folder() + fmt::format("/vl-board-bench-{}-{}", ::getpid(), records);
    if (vl::is_temp_folder(parent, "")) fail(parent + " lies in a temporary folder: no folder would be suggested");
    data_home = parent + "/data";
    options = vl::bench::user_store_options(parent + "/work", records);
    (void)vl::ensure_dir(options.projects_base);
    fixture = vl::test::build_store_fixture(data_home, options);
    vl::bench::watch_store(data_home, watchers);

    if (!vl::bench::open_board(data_home, engine, window, state)) fail("the board window could not be made");
    lookups = vl::bench::quiet_lookups();
    env = vl::bench::bench_refresh_env(lookups.get());
    std::this_thread::sleep_for(kSettle);  // let the fixture's files settle
    (void)vl::app::refresh_board(window, state, env);
    // Up to 2,000 records every record is a project on the board, none is suggested.
    if (records > 2000 && window.get_new_folders()->rowCount() == 0) fail("the fixture gave no suggested folders");
  }
  ~Board() {
    for (std::jthread& w : watchers) w.request_stop();
    watchers.clear();
    window.destroy();
    std::error_code ec;
    std::filesystem::remove_all(parent, ec);
  }
};

Board& board(int records) { return vl::bench::board_of<Board>(records); }

// Waits (without a limit the bench could hit) until the watchers have seen a change.
void wait_for_watchers() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!vl::app::STORE_CHANGED.exchange(false)) {
    if (std::chrono::steady_clock::now() > deadline) fail("the store watchers saw no change");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void rewrite_session(Board& b, int round) {
  const std::string& id = b.fixture.session_ids[static_cast<std::size_t>(round) % b.fixture.session_ids.size()];
  const std::string path = vl::join_path(vl::local_sessions_dir(b.data_home), id + ".json");
  auto text = vl::try_read_file(path);
  if (!text) return;
  auto parsed = vl::parse_json(*text);
  if (!parsed) return;
  (*parsed)["status"] = round % 2 ? "running" : "waiting";
  (*parsed)["task"] = fmt::format("task of round {}", round);
  (*parsed)["lastSeenAt"] = vl::now_iso();
  (void)vl::write_store_file(path, vl::stringify(*parsed) + "\n");
}

void BM_RefreshOneSessionChanged(benchmark::State& state) {
  Board& b = board(static_cast<int>(state.range(0)));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vl::app::STORE_CHANGED.store(false);
    rewrite_session(b, round++);
    wait_for_watchers();
    state.ResumeTiming();
    benchmark::DoNotOptimize(vl::app::refresh_board(b.window, b.state, b.env));
  }
  state.counters["cards"] = b.window.get_cards()->rowCount();
  state.counters["new_folders"] = b.window.get_new_folders()->rowCount();
}
BENCHMARK(BM_RefreshOneSessionChanged)
    ->Name("refresh/one_session_changed")
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// What a tool call does to the project of its session (core/local/events.cpp): the record's
// lastSeenAt moves on.
void touch_project(Board& b, int round) {
  const std::string& root = b.fixture.roots[static_cast<std::size_t>(round * 7) % b.fixture.roots.size()];
  (void)vl::touch_repo(b.data_home, root, vl::now_iso());
}

void BM_RefreshOneProjectChanged(benchmark::State& state) {
  Board& b = board(static_cast<int>(state.range(0)));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vl::app::STORE_CHANGED.store(false);
    touch_project(b, round++);
    wait_for_watchers();
    state.ResumeTiming();
    benchmark::DoNotOptimize(vl::app::refresh_board(b.window, b.state, b.env));
  }
  state.counters["new_folders"] = b.window.get_new_folders()->rowCount();
}
BENCHMARK(BM_RefreshOneProjectChanged)
    ->Name("refresh/one_project_changed")
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_RefreshUnchanged(benchmark::State& state) {
  Board& b = board(static_cast<int>(state.range(0)));
  std::this_thread::sleep_for(kSettle);
  (void)vl::app::refresh_board(b.window, b.state, b.env);
  for (auto _ : state) benchmark::DoNotOptimize(vl::app::refresh_board(b.window, b.state, b.env));
  state.counters["new_folders"] = b.window.get_new_folders()->rowCount();
}
BENCHMARK(BM_RefreshUnchanged)
    ->Name("refresh/unchanged")
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_StatusTickHidden(benchmark::State& state) {
  Board& b = board(static_cast<int>(state.range(0)));
  vl::app::StatusTickEnv env;
  env.refresh = b.env;
  env.notify = [](std::string_view, std::string_view) {};
  env.menu_activity = [](const vl::app::MenuActivity&) {};
  env.status_text = [](const std::string&, const std::string&) {};
  vl::app::StatusTickState tick;
  std::this_thread::sleep_for(kSettle);
  vl::app::run_status_tick(tick, b.window, b.state, false, env);
  for (auto _ : state) vl::app::run_status_tick(tick, b.window, b.state, false, env);
}
BENCHMARK(BM_StatusTickHidden)
    ->Name("tick_hidden")
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The parts: the store scan alone, and with the discovered folders checked on disk.
void BM_StoreScanAlone(benchmark::State& state) {
  Board& b = board(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vl::scan_local_projects(b.data_home, static_cast<std::int64_t>(vl::now_ms()),
                                                     b.env.is_alive, "/home/bench"));
  }
}
BENCHMARK(BM_StoreScanAlone)->Name("parts/scan")->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_FolderListsAlone(benchmark::State& state) {
  Board& b = board(static_cast<int>(state.range(0)));
  vl::LocalScan scan = vl::app::scan_project_folders(b.data_home, static_cast<std::int64_t>(vl::now_ms()),
                                                     b.env.is_alive, "/home/bench");
  const std::int64_t now = static_cast<std::int64_t>(vl::now_ms());
  for (auto _ : state) {
    vl::app::FolderLists lists = vl::app::build_folder_lists(scan, {}, false, "/home/bench", now);
    b.window.set_new_folders(std::move(lists.new_folders));
  }
}
BENCHMARK(BM_FolderListsAlone)->Name("parts/folder_lists")->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  vl::bench::ReferenceTableReporter table;  // each figure beside the 2,000-record one
  const int result = vl::bench::run_quick_benchmarks(argc, argv, "board_refresh_bench", &table);
  // The boards are never torn down, so their stores and folders are removed here.
  std::error_code ec;
  for (const auto& [records, b] : vl::bench::made_boards<Board>()) std::filesystem::remove_all(b->parent, ec);
  std::_Exit(result);
}
