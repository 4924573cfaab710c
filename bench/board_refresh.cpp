// bench-links: vl-app
// The cost of one board refresh on the user-interface thread, on the bridge's row models of
// a root window that is never shown, over a data folder of 2,000 project records (50 of them
// registered), 300 sessions and a board order, with every project folder on disk.
//
//   one_session_changed: a session file is rewritten before each refresh (the agents'
//                        rhythm: the refresh timer runs after each store change)
//   unchanged:           a refresh with nothing changed (the 2-s status tick)
//
// The look-ups (repository facts, editor windows, whether the discovered folders exist) run
// on one-shot jobs as in the application; here they answer without git or files, so only
// the user-interface thread's own work is timed.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlEngine>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "app/board/folders.h"
#include "app/board/lookups.h"
#include "app/board/refresh.h"
#include "app/runtime/board_window_handle.h"
#include "app/runtime/state.h"
#include "app/shell/jobs.h"
#include "core/local/scan.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/store_fixture.h"

namespace {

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

  Board() {
    parent = std::string(VL_BENCH_DIR) + fmt::format("/vl-board-bench-{}", ::getpid());
    data_home = parent + "/data";
    options.projects_base = parent + "/work";
    options.projects = 2000;
    options.registered_every = 40;  // 50 registered projects
    options.sessions = 300;
    options.make_folders = true;
    options.now_ms = static_cast<std::int64_t>(vl::now_ms());
    (void)vl::ensure_dir(options.projects_base);
    fixture = vl::test::build_store_fixture(data_home, options);

    engine = std::make_unique<QQmlEngine>();
    auto created = vl::app::BoardWindowHandle::create(*engine);
    if (!created) std::abort();
    window = *created;
    vl::app::AppState initial;
    initial.data_home = data_home;
    state = vl::app::make_state(std::move(initial));
    lookups = std::make_unique<vl::app::BoardLookups>(
        vl::app::LookupFetchers{[](const std::string&, std::stop_token) { return vl::app::ProjectRemote{}; },
                                [] { return std::vector<vl::OpenFolder>{}; }},
        [](std::function<void(std::stop_token)> job) { vl::app::start_job(std::move(job)); }, [] {});
    env.lookups = lookups.get();
    env.is_alive = [](std::uint32_t) { return true; };
    env.home = [] { return std::string("/home/bench"); };
    std::this_thread::sleep_for(std::chrono::milliseconds(2'100));  // let the fixture's files settle
    (void)vl::app::refresh_board(window, state, env);
  }
  ~Board() {
    window.destroy();
    std::error_code ec;
    std::filesystem::remove_all(parent, ec);
  }
};

Board& board() {
  static Board* b = new Board();  // lives to the end of the program with the application
  return *b;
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
  Board& b = board();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rewrite_session(b, round++);
    state.ResumeTiming();
    benchmark::DoNotOptimize(vl::app::refresh_board(b.window, b.state, b.env));
  }
  state.counters["cards"] = b.window.get_cards()->rowCount();
  state.counters["new_folders"] = b.window.get_new_folders()->rowCount();
}
BENCHMARK(BM_RefreshOneSessionChanged)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_RefreshUnchanged(benchmark::State& state) {
  Board& b = board();
  std::this_thread::sleep_for(std::chrono::milliseconds(2'100));
  for (auto _ : state) benchmark::DoNotOptimize(vl::app::refresh_board(b.window, b.state, b.env));
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The parts: the store scan alone, and with the discovered folders checked on disk.
void BM_StoreScanAlone(benchmark::State& state) {
  Board& b = board();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vl::scan_local_projects(b.data_home, static_cast<std::int64_t>(vl::now_ms()),
                                                     b.env.is_alive, "/home/bench"));
  }
}
BENCHMARK(BM_StoreScanAlone)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ScanWithFolderCheck(benchmark::State& state) {
  Board& b = board();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vl::app::scan_project_folders(b.data_home, static_cast<std::int64_t>(vl::now_ms()),
                                                           b.env.is_alive, "/home/bench"));
  }
}
BENCHMARK(BM_ScanWithFolderCheck)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_FolderListsAlone(benchmark::State& state) {
  Board& b = board();
  vl::LocalScan scan = vl::app::scan_project_folders(b.data_home, static_cast<std::int64_t>(vl::now_ms()),
                                                     b.env.is_alive, "/home/bench");
  const std::int64_t now = static_cast<std::int64_t>(vl::now_ms());
  for (auto _ : state) {
    vl::app::FolderLists lists = vl::app::build_folder_lists(scan, {}, false, "/home/bench", now);
    b.window.set_new_folders(std::move(lists.new_folders));
  }
}
BENCHMARK(BM_FolderListsAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  static int qt_argc = 1;
  static char name[] = "board_refresh_bench";
  static char* qt_argv[] = {name, nullptr};
  QGuiApplication application(qt_argc, qt_argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
