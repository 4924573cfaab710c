// The cost of one local project scan against stores of 200, 2,000 and 20,000 project
// records, 300 sessions and a board order (every fourth project registered).
//
//   unchanged/N:           a repeated scan whose files did not change (the board's refresh)
//   one_session_changed/N: a scan after one session was rewritten (as a session event does)
//   changed/K:             2,000 records; a scan after K project records and K sessions were
//                          rewritten
//   cold/N:                a scan with an empty cache, every file read and parsed (the
//                          folders' pictures removed before each)
//   restart/N:             a new process's first scan: an empty cache, the folders'
//                          pictures that an earlier scan left in place (20,000, 200,000 and
//                          1,000,000 records; cold/20000 is its reference); restored/scan
//                          counts the records taken from them, reads/scan the files opened;
//                          a folder of 10,000 records or more is taken from its picture
//                          unchecked
//   restart_checked/N:     the scan after it, which lists such a folder and checks every file
//
// The records are spread over the 30 days that suggestions are kept; above 20,000 they are
// written without a flush (a million flushed files would take an hour).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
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

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "bench_local_scan: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

struct Store {
  vl::test::BenchDataHome home;
  vl::test::StoreFixtureOptions options;
  vl::test::StoreFixture fixture;
  explicit Store(int records) {
    options.projects = records;
    options.spread_ms = vl::kProjectRetentionMs - 3'600'000;
    options.durable = records <= 20000;
    fixture = vl::test::build_store_fixture(home.path(), options);
    std::this_thread::sleep_for(kSettle);
  }
};

Store& store(int records) {
  static std::map<int, std::unique_ptr<Store>> stores;
  auto& s = stores[records];
  if (!s) s = std::make_unique<Store>(records);
  return *s;
}

bool always_alive(std::uint32_t) { return true; }

vl::LocalScan scan(const Store& s, vl::ScanCache& cache) {
  return vl::scan_local_projects(s.home.path(), s.options.now_ms, always_alive, "/Users/bench", cache);
}

void report(benchmark::State& state, const vl::LocalScan& last, std::uint64_t reads_before,
            const vl::ScanCache& cache) {
  if (last.suggestions.empty()) fail("the fixture gave no suggested folders");
  state.counters["board"] = static_cast<double>(last.board_repos.size());
  state.counters["suggested"] = static_cast<double>(last.suggestions.size());
  state.counters["sessions"] = static_cast<double>(last.sessions.size() + last.open_sessions.size());
  state.counters["reads/scan"] =
      benchmark::Counter(static_cast<double>(cache.files_read() - reads_before), benchmark::Counter::kAvgIterations);
}

void rewrite_session(const Store& s, std::uint64_t round) {
  const std::string& id = s.fixture.session_ids[round % s.fixture.session_ids.size()];
  const auto path = *vl::session_file_path(s.home.path(), id);
  if (auto text = vl::try_read_file(path)) (void)vl::write_store_file(path, *text);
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
BENCHMARK(BM_ScanUnchanged)->Name("scan/unchanged")->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Times one scan after each call of `change(round)`, starting from a filled cache.
template <typename Change>
void time_scans_after(benchmark::State& state, Store& s, Change&& change) {
  vl::ScanCache cache;
  vl::LocalScan last = scan(s, cache);
  const std::uint64_t reads = cache.files_read();
  std::uint64_t round = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(kRound);
    change(++round);
    const auto start = std::chrono::steady_clock::now();
    last = scan(s, cache);
    benchmark::DoNotOptimize(last);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  report(state, last, reads, cache);
}

void BM_ScanOneSessionChanged(benchmark::State& state) {
  Store& s = store(static_cast<int>(state.range(0)));
  time_scans_after(state, s, [&](std::uint64_t round) { rewrite_session(s, round); });
}
BENCHMARK(BM_ScanOneSessionChanged)
    ->Name("scan/one_session_changed")
    ->Arg(200)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ScanAfterChanges(benchmark::State& state) {
  Store& s = store(2000);
  const auto changes = static_cast<std::size_t>(state.range(0));
  time_scans_after(state, s, [&](std::uint64_t round) {
    // Touch K records and rewrite K sessions as the session events do (new files by rename).
    const std::string seen = vl::format_iso_ms(s.options.now_ms + static_cast<std::int64_t>(round));
    for (std::size_t i = 0; i < changes; ++i) {
      const std::string& root = s.fixture.roots[(round * 37 + i * 11) % s.fixture.roots.size()];
      (void)vl::touch_repo(s.home.path(), root, seen);
      rewrite_session(s, round + i);
    }
  });
}
BENCHMARK(BM_ScanAfterChanges)
    ->Name("scan/changed")
    ->Arg(10)
    ->Arg(100)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void remove_pictures(const Store& s) {
  for (const char* folder : {"repos", "sessions"})
    (void)vl::remove_file(vl::join_path(vl::join_path(vl::local_store_dir(s.home.path()), "scan-cache"), folder));
}

void BM_ScanCold(benchmark::State& state) {
  const Store& s = store(static_cast<int>(state.range(0)));
  vl::LocalScan last;
  for (auto _ : state) {
    state.PauseTiming();
    remove_pictures(s);
    state.ResumeTiming();
    vl::ScanCache cache;
    last = scan(s, cache);
    benchmark::DoNotOptimize(last);
  }
  state.counters["board"] = static_cast<double>(last.board_repos.size());
}
BENCHMARK(BM_ScanCold)->Name("scan/cold")->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ScanRestart(benchmark::State& state) {
  const Store& s = store(static_cast<int>(state.range(0)));
  {
    vl::ScanCache first;  // leaves the pictures
    (void)scan(s, first);
  }
  vl::LocalScan last;
  std::uint64_t reads = 0;
  std::uint64_t restored = 0;
  for (auto _ : state) {
    vl::ScanCache cache;
    last = scan(s, cache);
    benchmark::DoNotOptimize(last);
    reads += cache.files_read();
    restored += cache.records_restored();
  }
  state.counters["board"] = static_cast<double>(last.board_repos.size());
  state.counters["suggested"] = static_cast<double>(last.suggestions.size());
  state.counters["reads/scan"] = benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kAvgIterations);
  state.counters["restored/scan"] = benchmark::Counter(static_cast<double>(restored), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScanRestart)
    ->Name("scan/restart")
    ->Arg(20000)
    ->Arg(200000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// The scan after a restart's first one, which checks every file of a folder that the first
// took from its picture unchecked (the start runs it on a job once the first board has its
// records).
void BM_ScanRestartChecked(benchmark::State& state) {
  const Store& s = store(static_cast<int>(state.range(0)));
  {
    vl::ScanCache first;
    (void)scan(s, first);
  }
  vl::LocalScan last;
  std::uint64_t reads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = std::make_unique<vl::ScanCache>();
    last = scan(s, *cache);
    const std::uint64_t before = cache->files_read();
    state.ResumeTiming();
    last = scan(s, *cache);
    benchmark::DoNotOptimize(last);
    reads += cache->files_read() - before;
    state.PauseTiming();
    cache.reset();
    state.ResumeTiming();
  }
  state.counters["reads/scan"] = benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScanRestartChecked)
    ->Name("scan/restart_checked")
    ->Arg(20000)
    ->Arg(200000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
