// The cost of one local project scan against a store of 2,000 project records, 300
// sessions and a board order (every fourth project registered).
//
//   unchanged:        a repeated scan whose files did not change (the board's refresh)
//   changed/N:        a scan after N project records and N sessions were rewritten (each
//                     changed file is read by this scan and once more by the next)
//   history/N:        the unchanged scan with N more project records last seen 60 days ago
//                     (unregistered: left out of the result), to show what the history
//                     costs per record: one status check and a date test
//   cold:             a scan with an empty cache, every file read and parsed
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "core/local/repo.h"
#include "core/local/scan.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/store_fixture.h"

namespace {

// Files written shortly before a scan are read again by the next one (the file system's
// clock might hide a rewrite), so the repeated scans run once the fixture has settled,
// and the changed scans leave the previous round's files time to settle, as the board's
// refresh rhythm (at most every 120 ms) does.
constexpr auto kSettle = std::chrono::milliseconds(2'100);
constexpr auto kRound = std::chrono::milliseconds(150);

struct Store {
  vl::test::BenchDataHome home;
  vl::test::StoreFixtureOptions options;
  vl::test::StoreFixture fixture;
  explicit Store(int history) {
    fixture = vl::test::build_store_fixture(home.path(), options);
    const std::string old = vl::format_iso_ms(options.now_ms - 60 * 86'400'000LL);
    for (int i = 0; i < history; ++i)
      vl::test::put_repo(home.path(), fmt::format("/old/h{:05}", i), old, old, false);
    std::this_thread::sleep_for(kSettle);
  }
};

Store& store(int history) {
  static std::map<int, std::unique_ptr<Store>> stores;
  auto& s = stores[history];
  if (!s) s = std::make_unique<Store>(history);
  return *s;
}

bool always_alive(std::uint32_t) { return true; }

vl::LocalScan scan(const Store& s, vl::ScanCache& cache) {
  return vl::scan_local_projects(s.home.path(), s.options.now_ms, always_alive, "/Users/bench", cache);
}

void report(benchmark::State& state, const vl::LocalScan& last, std::uint64_t reads_before,
            const vl::ScanCache& cache) {
  state.counters["board"] = static_cast<double>(last.board_repos.size());
  state.counters["suggested"] = static_cast<double>(last.suggestions.size());
  state.counters["sessions"] = static_cast<double>(last.sessions.size() + last.open_sessions.size());
  state.counters["reads/scan"] =
      benchmark::Counter(static_cast<double>(cache.files_read() - reads_before), benchmark::Counter::kAvgIterations);
}

void BM_ScanUnchanged(benchmark::State& state) {
  const Store& s = store(static_cast<int>(state.range(0)));
  vl::ScanCache cache;
  vl::LocalScan last = scan(s, cache);  // fills the cache
  const std::uint64_t reads = cache.files_read();
  for (auto _ : state) {
    last = scan(s, cache);
    benchmark::DoNotOptimize(last);
  }
  report(state, last, reads, cache);
}
BENCHMARK(BM_ScanUnchanged)->Name("scan/unchanged")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanUnchanged)->Name("scan/history")->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_ScanAfterChanges(benchmark::State& state) {
  Store& s = store(0);
  const auto changes = static_cast<std::size_t>(state.range(0));
  vl::ScanCache cache;
  vl::LocalScan last = scan(s, cache);
  const std::uint64_t reads = cache.files_read();
  std::uint64_t round = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(kRound);
    // Touch N records and rewrite N sessions as the session events do (new files by rename).
    ++round;
    const std::string seen = vl::format_iso_ms(s.options.now_ms + static_cast<std::int64_t>(round));
    for (std::size_t i = 0; i < changes; ++i) {
      const std::string& root = s.fixture.roots[(round * 37 + i * 11) % s.fixture.roots.size()];
      (void)vl::touch_repo(s.home.path(), root, seen);
      const std::string& id = s.fixture.session_ids[(round + i) % s.fixture.session_ids.size()];
      const auto path = *vl::session_file_path(s.home.path(), id);
      if (auto text = vl::try_read_file(path)) (void)vl::write_store_file(path, *text);
    }
    const auto start = std::chrono::steady_clock::now();
    last = scan(s, cache);
    benchmark::DoNotOptimize(last);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  report(state, last, reads, cache);
}
BENCHMARK(BM_ScanAfterChanges)
    ->Name("scan/changed")
    ->Arg(0)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ScanCold(benchmark::State& state) {
  const Store& s = store(0);
  vl::LocalScan last;
  for (auto _ : state) {
    vl::ScanCache cache;
    last = scan(s, cache);
    benchmark::DoNotOptimize(last);
  }
  state.counters["board"] = static_cast<double>(last.board_repos.size());
}
BENCHMARK(BM_ScanCold)->Name("scan/cold")->Unit(benchmark::kMillisecond);

}  // namespace
