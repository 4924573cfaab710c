// `vl live tick`, as a PostToolUse hook runs it, against a data folder of 2,000 project
// records and 300 sessions: the whole program (start, read, record, exit) and the command
// alone in-process. The hook is on the agent's path after every tool call; the target is
// well under 10 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/nodepath.h"
#include "tests/support/store_fixture.h"
#include "tests/vl/piped_child.h"
#include "vl/agent_process.h"
#include "vl/cli.h"

namespace {

struct World {
  vl::test::BenchDataHome dir;
  std::string home;
  std::string data_home;
  std::string payload;
  std::string new_session_payload;

  World() {
    home = vl::join_path(dir.path(), "home");
    data_home = vl::join_path(home, ".vorlane");
    (void)vl::ensure_dir(home);
    auto fixture = vl::test::build_store_fixture(data_home);
    // A session of a registered project (the fixture's first session lies in p0000).
    const std::string& id = fixture.session_ids[0];
    const std::string cwd = fixture.roots[0] + "/src";
    payload = R"({"session_id":")" + id + R"(","transcript_path":"/h/t.jsonl","cwd":")" + cwd +
              R"(","hook_event_name":"PostToolUse","tool_name":"Edit","tool_input":{"file_path":")" + cwd +
              R"(/a.ts","old_string":"a","new_string":"b"},"tool_response":{"filePath":")" + cwd + R"(/a.ts"}})";
    new_session_payload = R"({"session_id":"fresh","cwd":"/w/p1999/src","tool_name":"Grep","tool_input":{}})";
  }
};

World& world() {
  static World w;
  return w;
}

void BM_VlLiveTickProgram(benchmark::State& state) {
  World& w = world();
  const std::vector<std::string> argv = {vl::test::built_vl_program(), "live", "tick"};
  const std::vector<std::string> env = {"HOME=" + w.home, "PATH=/usr/bin:/bin"};
  for (auto _ : state) {
    auto run = vl::test::run_piped(argv, env, w.payload, w.home);
    if (!run.started || run.exit_code != 0 || !run.err.empty()) {
      state.SkipWithError(("vl failed: " + run.err).c_str());
      break;
    }
  }
}
BENCHMARK(BM_VlLiveTickProgram)->Unit(benchmark::kMillisecond);

void run_in_process(benchmark::State& state, const std::string& payload, bool remove_first) {
  World& w = world();
  ::setenv("HOME", w.home.c_str(), 1);
  auto processes = vl::cli::make_ancestor_processes(static_cast<std::uint32_t>(::getpid()));
  const std::vector<std::string> args = {"live", "tick"};
  for (auto _ : state) {
    if (remove_first) {
      state.PauseTiming();
      (void)vl::remove_file(w.data_home + "/local/sessions/fresh.json");
      state.ResumeTiming();
    }
    vl::cli::CliEnv env;
    env.data_home = w.data_home;
    env.cwd = w.home;
    env.now_ms = static_cast<std::int64_t>(vl::now_ms());
    env.processes = processes.get();
    env.self_pid = static_cast<std::int32_t>(::getpid());
    env.read_input = [&payload] { return vl::cli::HookInput{payload, false, std::nullopt}; };
    vl::cli::CliOutput out;
    vl::cli::run_cli(args, env, out);
    if (!out.err.empty()) {
      state.SkipWithError(out.err.c_str());
      break;
    }
  }
}

// A known session: its root is taken from its record.
void BM_VlLiveTickKnownSession(benchmark::State& state) { run_in_process(state, world().payload, false); }
BENCHMARK(BM_VlLiveTickKnownSession)->Unit(benchmark::kMillisecond);

// A session seen for the first time: its project is looked up among the 2,000 records.
void BM_VlLiveTickFirstEvent(benchmark::State& state) { run_in_process(state, world().new_session_payload, true); }
BENCHMARK(BM_VlLiveTickFirstEvent)->Unit(benchmark::kMillisecond);

}  // namespace
