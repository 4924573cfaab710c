// The parts of a shown board that the board benchmarks build alike: the board window on its
// own engine, the application's state over a data folder, the store watchers that raise the
// change flag, and the look-ups and refresh settings of a machine with no remote and no open
// folder.
#pragma once

#include <QQmlEngine>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/base/jobs.h"
#include "app/base/state.h"
#include "app/board/lookups.h"
#include "app/board/refresh.h"
#include "app/bridge/board_window_handle.h"
#include "app/shell/watchers.h"
#include "core/local/repo.h"
#include "core/local/scan.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/store_fixture.h"

namespace vl::bench {

// Where a benchmark makes its stores and project folders: $VORLANE_BENCH_DIR when set (a memory
// file system, say, for the 200,000-record stores, which would otherwise fill the build disk
// with as many folders), else the build folder. Not a temporary folder: nothing there is ever
// suggested.
inline std::string bench_folder() {
  const char* elsewhere = std::getenv("VORLANE_BENCH_DIR");
  return elsewhere != nullptr && *elsewhere != '\0' ? std::string(elsewhere) : std::string(VL_BENCH_DIR);
}

// Makes the board window on `engine` and the state over `data_home`; false when the window
// could not be made.
inline bool open_board(const std::string& data_home, std::unique_ptr<QQmlEngine>& engine,
                       vl::app::BoardWindowHandle& window, vl::app::AppStateHandle& state) {
  engine = std::make_unique<QQmlEngine>();
  auto created = vl::app::BoardWindowHandle::create(*engine);
  if (!created) return false;
  window = *created;
  // As the application does; VL_BENCH_VIEWS_AT_ONCE=1 makes every view at once instead, the
  // figures to compare with.
  if (std::getenv("VL_BENCH_VIEWS_AT_ONCE") == nullptr) window.make_views_in_steps();
  vl::app::AppState initial;
  initial.data_home = data_home;
  state = vl::app::make_state(std::move(initial));
  return true;
}

// One watcher per store folder, raising the change flag as the application's do.
inline void watch_store(const std::string& data_home, std::vector<std::jthread>& watchers) {
  for (const std::string& folder :
       {vl::local_sessions_dir(data_home), vl::local_repos_dir(data_home), vl::local_store_dir(data_home)})
    watchers.emplace_back([folder](std::stop_token stop) { vl::app::watch_file_flag(folder, stop); });
}

// Look-ups that find no remote and no open folder, their answers computed on jobs.
inline std::unique_ptr<vl::app::BoardLookups> quiet_lookups() {
  return std::make_unique<vl::app::BoardLookups>(
      vl::app::LookupFetchers{[](const std::string&, std::stop_token) { return vl::app::ProjectRemote{}; },
                              [] { return std::vector<vl::OpenFolder>{}; }, {}},
      [](std::function<void(std::stop_token)> job) { vl::app::start_job(std::move(job)); }, [] {});
}

// Refresh settings over `lookups`: every process alive, the home folder /home/bench.
inline vl::app::RefreshEnv bench_refresh_env(vl::app::BoardLookups* lookups) {
  vl::app::RefreshEnv env;
  env.lookups = lookups;
  env.is_alive = [](std::uint32_t) { return true; };
  env.home = [] { return std::string("/home/bench"); };
  return env;
}

// The store of a user's board over `records` project records: 2,000 projects on the board
// (every record while there are fewer), the others suggested or ignored, 300 sessions, a
// board order, and the records spread over the 30 days that suggestions are kept (the oldest
// an hour inside them, so none expires while the benchmark runs). Written without a flush:
// 200,000 flushed files would take minutes.
inline vl::test::StoreFixtureOptions user_store_options(const std::string& projects_base, int records) {
  vl::test::StoreFixtureOptions options;
  options.projects_base = projects_base;
  options.projects = records;
  options.registered_every = std::max(1, records / 2000);
  options.sessions = 300;
  options.make_folders = true;
  options.now_ms = static_cast<std::int64_t>(vl::now_ms());
  options.spread_ms = vl::kProjectRetentionMs - 3'600'000;
  options.durable = false;
  return options;
}

// The resident memory of this process in kB (0 when /proc cannot tell).
inline long resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// The boards of a benchmark, one per record count. They live to the end of the program, with
// the application.
template <typename Board>
std::map<int, Board*>& made_boards() {
  static std::map<int, Board*> made;
  return made;
}

// The board over `records` records, made on first use.
template <typename Board>
Board& board_of(int records) {
  Board*& b = made_boards<Board>()[records];
  if (b == nullptr) b = new Board(records);
  return *b;
}

}  // namespace vl::bench
