// bench-links: vl-app
// The first start's registry migrations over a data folder that an older version left: N
// project records, none migrated yet, in groups of twenty (K counts the groups):
//   <top>/w/gK            not registered, "added"       (a top folder)
//   <top>/w/gK/s1 .. s9   not registered, nothing set   (inside it)
//   <top>/w/gK/hid        not registered, "hidden"      (inside it)
//   <top>/w/gK-1 .. -7    not registered, nothing set   (top folders)
//   <top>/r/gK            registered                    (an outer project)
//   <top>/r/gK/sub        registered, with a timeline and a place in the board order
//                         (folded into the outer project)
// A store of one record holds the first of a group alone. With a server 3 records in 20
// change, in server-less mode 10 in 20 (the top folders are registered). Each round gets a
// fresh copy of the store, flushed to disk before the clock starts, as an old store is. A
// round times what the start does before its event loop (run_registry_migrations); the
// deletion of the replaced records' old files, which the start leaves to a job thread, is
// timed apart as "old files" (the clock stopped for the migrations themselves).
//
//   migrations/serverless/N   server-less mode was on (top folders are registered)
//   migrations/server/N       with a team server (only the flags are cleared)
//   old files/serverless/N    the deletion of what the server-less round replaced
//
// VORLANE_BENCH_STORE=<folder> puts the store there instead of the build folder.
//
// bench/first_start.sh times the whole start to the event loop on the same stores; it makes
// them with `bench_startup_migrations --make-store <data folder> <N> serverless|server`, and
// with `... <N> year` a year's store instead: N project records spread over the 30 days that
// suggestions are kept, 2,000 projects on the board (10,000 from a million records on), the
// others suggested or ignored, 300 sessions, written without a flush (the script flushes the
// store whole), their folders beside the data folder in "w" left unmade.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/runtime/migrations.h"
#include "core/local/registry.h"
#include "core/local/scan.h"
#include "core/local/store.h"
#include "core/server/config.h"
#include "core/shared/file_batch.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/store_fixture.h"

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "bench_startup_migrations: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// A plain write: the fixture is flushed once as a whole.
void put(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
    fail("cannot write " + path);
  }
  (void)::chmod(path.c_str(), 0600);
}

void flush_to_disk(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::syncfs(fd) != 0) fail("cannot flush " + path);
  ::close(fd);
}

// An unmigrated data folder of `records` project records (see the top of the file).
void make_unmigrated_store(const std::string& data, int records, bool serverless) {
  std::error_code ignored;
  std::filesystem::remove_all(data, ignored);
  if (!vl::ensure_dir(vl::local_repos_dir(data)) || !vl::ensure_dir(vl::local_timeline_dir(data))) {
    fail("cannot make " + data);
  }
  const std::string top = "/home/dev/src";
  const std::string seen = R"(,"firstSeenAt":"2025-03-01T10:00:00.000Z","lastSeenAt":"2025-06-01T10:00:00.000Z")";
  std::string order = "[";
  for (int i = 0; i < records; ++i) {
    const std::string group = "g" + std::to_string(i / 20);
    const int k = i % 20;
    std::string root = top + "/w/" + group;
    std::string rest;
    if (k == 0) {
      rest = R"(,"added":true)";
    } else if (k < 10) {
      root += "/s" + std::to_string(k);
    } else if (k == 10) {
      root += "/hid", rest = R"(,"hidden":true)";
    } else if (k < 18) {
      root += "-" + std::to_string(k - 10);
    } else {
      root = top + "/r/" + group + (k == 19 ? "/sub" : "");
      rest = R"(,"registered":true)";
    }
    put(vl::repo_file_path(data, root),
        R"({"root":")" + root + R"(","name":")" + group + "\"" + seen + rest + "}\n");
    if (k >= 18) order += std::string(order.size() > 1 ? "," : "") + "\"" + root + "\"";
    if (k == 19) {
      put(vl::timeline_file_path(data, root),
          R"({"at":"2025-06-01T10:00:00.000Z","tool":"claude","text":"one"})" "\n"
          R"({"at":"2025-06-01T10:05:00.000Z","tool":"claude","text":"two"})" "\n");
    }
  }
  put(vl::join_path(vl::local_store_dir(data), "order.json"), order + "]\n");
  // Server-less mode as the older version left it, or the user's choice of a server.
  put(vl::join_path(vl::local_store_dir(data), serverless ? "enabled" : "server.chosen"), "2025-01-01T00:00:00.000Z\n");
  flush_to_disk(data);
}

// VORLANE_BENCH_STORE puts the store elsewhere (on a memory file system, say, to see the
// work apart from the disk's).
std::string bench_data_folder() {
  const char* elsewhere = std::getenv("VORLANE_BENCH_STORE");
  return elsewhere != nullptr && *elsewhere != '\0' ? std::string(elsewhere) : std::string(VL_BENCH_DIR) + "/startup-migrations-store";
}

// `old_files`: time the deletion of the replaced records' old files instead of the migrations.
void run_migrations(benchmark::State& state, bool serverless, bool old_files) {
  const std::string data = bench_data_folder();
  const vl::app::LogPath log = vl::app::make_log_path(data);
  const int records = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    make_unmigrated_store(data, records, serverless);
    if (!old_files) state.ResumeTiming();
    // As run_startup_migrations after its notices.
    const std::vector<std::string> replaced = vl::app::run_registry_migrations(data, log);
    if (old_files) {
      state.ResumeTiming();
    } else {
      state.PauseTiming();
    }
    vl::remove_files(replaced);
    if (!old_files) state.ResumeTiming();
  }
  std::error_code ignored;
  std::filesystem::remove_all(data, ignored);
}

void BM_MigrationsServerless(benchmark::State& state) { run_migrations(state, true, false); }
void BM_MigrationsServer(benchmark::State& state) { run_migrations(state, false, false); }
void BM_OldFilesServerless(benchmark::State& state) { run_migrations(state, true, true); }

// A round of 20,000 records takes long enough to be measured once.
BENCHMARK(BM_MigrationsServerless)->Name("migrations/serverless")->Arg(1)->Arg(2000)->Iterations(3)
    ->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MigrationsServerless)->Name("migrations/serverless")->Arg(20000)->Iterations(1)
    ->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MigrationsServer)->Name("migrations/server")->Arg(1)->Arg(2000)->Iterations(3)
    ->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MigrationsServer)->Name("migrations/server")->Arg(20000)->Iterations(1)
    ->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OldFilesServerless)->Name("old files/serverless")->Arg(20000)->Iterations(1)
    ->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--make-store") == 0) {
    const std::string mode = argv[4];
    if (mode == "year") {
      const int records = std::stoi(argv[3]);
      vl::test::StoreFixtureOptions options;
      options.projects_base = vl::join_path(std::filesystem::path(argv[2]).parent_path().string(), "w");
      options.projects = records;
      options.registered_every = std::max(1, records / (records >= 1'000'000 ? 10'000 : 2'000));
      options.now_ms = static_cast<std::int64_t>(vl::now_ms());
      options.spread_ms = vl::kProjectRetentionMs - 3'600'000;
      options.durable = false;
      (void)vl::test::build_store_fixture(argv[2], options);
      return 0;
    }
    if (mode != "serverless" && mode != "server") fail("the mode is serverless, server or year");
    make_unmigrated_store(argv[2], std::stoi(argv[3]), mode == "serverless");
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
