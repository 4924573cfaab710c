// bench-links: vl-app
// The status menu's rebuild in server-less mode at 200, 2,000 and 20,000 project records
// (every 4th registered, 300 sessions): reading its inputs (gather_status_menu_inputs) and
// building the menu, as every rebuild on the user-interface thread does, after the board
// scanned the store once (its scan is in the process's cache), with no record changed since.
//
// HOME points at a folder of the benchmark, so nothing of the user's own is read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app/base/state.h"
#include "app/board/folders.h"
#include "app/shell/status_menu.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/store_fixture.h"

namespace {

// Files written shortly before a scan are read again by the next one (the file system's
// clock might hide a rewrite): the rebuilds run once the fixture has settled.
constexpr auto kSettle = std::chrono::milliseconds(2'100);

struct Store {
  vl::test::BenchDataHome home;
  vl::test::StoreFixtureOptions options;
  std::string data_home;
  explicit Store(int records) {
    data_home = vl::join_path(home.path(), ".vorlane");
    options.projects = records;
    options.now_ms = static_cast<std::int64_t>(vl::now_ms());
    vl::test::build_store_fixture(data_home, options);
    (void)vl::write_store_file(vl::join_path(data_home, "local/enabled"), "");
    std::this_thread::sleep_for(kSettle);
  }
};

Store& store(int records) {
  static std::map<int, std::unique_ptr<Store>> stores;
  auto& s = stores[records];
  if (!s) s = std::make_unique<Store>(records);
  return *s;
}

void BM_StatusMenuRebuild(benchmark::State& state) {
  const Store& s = store(static_cast<int>(state.range(0)));
  ::setenv("HOME", s.home.path().c_str(), 1);
  vl::app::ShellState shell;
  shell.data_home = s.data_home;
  shell.agent_homes = vl::AgentHomes{s.home.path(), s.home.path() + "/.codex", s.home.path()};
  (void)vl::app::shared_project_scan(s.data_home);  // the board's scan
  std::size_t items = 0;
  for (auto _ : state) {
    vl::app::StatusMenuInputs inputs = vl::app::gather_status_menu_inputs(shell, static_cast<std::int64_t>(vl::now_ms()));
    vl::app::StatusMenu menu = vl::app::build_status_menu(inputs);
    items = menu.items.size();
    benchmark::DoNotOptimize(menu);
  }
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_StatusMenuRebuild)
    ->Name("status_menu/rebuild")
    ->Arg(200)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
