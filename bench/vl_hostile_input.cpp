// `vl live` on the largest inputs an agent can hand a hook: a payload cut at the 16 MiB
// limit after 200,000 small members, and an apply_patch call that touches 120,000 files.
// Each is timed in its parts (the salvaging parse, the patch's file list), as a whole
// command in-process, and as the whole program fed through a pipe; beside them the whole
// command on the longest prompt and the longest shell command an input can hold. A hook is
// on the agent's path: every run must stay under one second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/json.h"
#include "core/shared/nodepath.h"
#include "tests/support/store_fixture.h"
#include "tests/vl/piped_child.h"
#include "vl/agent_process.h"
#include "vl/cli.h"
#include "vl/hook_input.h"
#include "vl/turn.h"

namespace {

using vl::Json;

constexpr std::size_t kMembers = 200'000;
constexpr std::size_t kPatchFiles = 120'000;

struct World {
  vl::test::BenchDataHome dir;
  std::string home;
  std::string data_home;
  std::shared_ptr<vl::os::ProcessSource> processes;
  std::string app;
  std::string cut_text;    // more than the limit: what the agent writes
  std::string kept_text;   // the first kHookInputLimit bytes of it: what vl keeps
  std::string patch_text;  // the payload of the patch call
  std::string running_text;
  std::string long_prompt_text;
  std::string long_command_text;

  World() {
    home = vl::join_path(dir.path(), "home");
    data_home = vl::join_path(home, ".vorlane");
    app = vl::join_path(dir.path(), "work/app");
    (void)vl::ensure_dir(home);
    (void)vl::ensure_dir(app);
    ::setenv("HOME", home.c_str(), 1);
    processes = vl::cli::make_ancestor_processes(static_cast<std::uint32_t>(::getpid()));
    vl::test::put_repo(data_home, app, "2024-01-01T00:00:00.000Z", "2024-01-01T00:00:00.000Z", true);

    Json head = Json::object();
    head["session_id"] = "s1";
    head["cwd"] = app;
    head["hook_event_name"] = "PostToolUse";
    head["tool_name"] = "Read";
    head["tool_input"] = Json::object({{"file_path", app + "/big.log"}});
    cut_text = vl::stringify(head);
    cut_text.pop_back();
    for (std::size_t i = 0; i < kMembers; ++i) cut_text += fmt_member(i);
    cut_text += R"(,"tool_response":{"content":")";
    cut_text.append(vl::cli::kHookInputLimit + 4096 - std::min(cut_text.size(), vl::cli::kHookInputLimit), 'x');
    cut_text += "\"}}";
    kept_text = cut_text.substr(0, vl::cli::kHookInputLimit);

    std::string patch = "*** Begin Patch\n";
    for (std::size_t i = 0; i < kPatchFiles; ++i)
      patch += "*** Add File: src/gen/f" + std::to_string(i) + ".txt\n+x\n";
    patch += "*** End Patch\n";
    Json call = head;
    call["tool_name"] = "apply_patch";
    call["tool_input"] = Json::object({{"patch", patch}});
    patch_text = vl::stringify(call);

    Json running = Json::object({{"session_id", "s1"}, {"cwd", app}, {"prompt", "Generate the files"}});
    running_text = vl::stringify(running);

    // The longest prompt and the longest shell command a whole input can hold.
    const std::size_t room = vl::cli::kHookInputLimit - 4096;
    std::string prompt = "<system-reminder>context</system-reminder>\n## Fix **it**\n";
    for (std::size_t i = 0; prompt.size() < room; ++i) prompt += "line " + std::to_string(i) + " of `the` request\n";
    running["prompt"] = prompt;
    long_prompt_text = vl::stringify(running);
    std::string command = "git add -A && git commit -m 'x' ";
    for (std::size_t i = 0; command.size() < room; ++i) command += "&& echo " + std::to_string(i) + " | tee -a out.log ";
    Json bash = head;
    bash["tool_name"] = "Bash";
    bash["tool_input"] = Json::object({{"command", command}});
    long_command_text = vl::stringify(bash);
  }

  static std::string fmt_member(std::size_t i) {
    return ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
  }

  // `vl live <step>` in-process; what it would write on standard error.
  std::string live(const std::string& step, const std::string& text, bool truncated) {
    vl::cli::CliEnv env;
    env.data_home = data_home;
    env.cwd = home;
    env.now_ms = static_cast<std::int64_t>(vl::now_ms());
    env.processes = processes.get();
    env.self_pid = static_cast<std::int32_t>(::getpid());
    env.read_input = [&] { return vl::cli::HookInput{text, truncated, std::nullopt}; };
    const std::vector<std::string> args = {"live", step};
    vl::cli::CliOutput out;
    vl::cli::run_cli(args, env, out);
    return out.err;
  }

  // A fresh turn of session s1, so that the patch's files are all new to it.
  void start_turn() { (void)live("running", running_text, false); }

  std::vector<std::string> program_env() const { return {"HOME=" + home, "PATH=/usr/bin:/bin"}; }
};

World& world() {
  static World w;
  return w;
}

void BM_SalvageCutInput(benchmark::State& state) {
  const std::string& text = world().kept_text;
  for (auto _ : state) {
    auto parsed = vl::cli::parse_hook_input(text, true);
    if (!parsed.salvaged) state.SkipWithError("the cut input was not salvaged");
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_SalvageCutInput)->Unit(benchmark::kMillisecond);

void BM_PatchFileList(benchmark::State& state) {
  auto parsed = vl::cli::parse_hook_input(world().patch_text, false);
  const Json* input = vl::json_find(parsed.object, "tool_input");
  for (auto _ : state) {
    auto files = vl::cli::edited_files("apply_patch", input);
    if (files.size() != kPatchFiles) state.SkipWithError("wrong file count");
    benchmark::DoNotOptimize(files);
  }
}
BENCHMARK(BM_PatchFileList)->Unit(benchmark::kMillisecond);

// The whole command in-process, on a fresh turn when asked (set up outside the timing).
void run_command(benchmark::State& state, const std::string& step, const std::string& payload, bool truncated,
                 bool fresh_turn) {
  World& w = world();
  for (auto _ : state) {
    if (fresh_turn) {
      state.PauseTiming();
      w.start_turn();
      state.ResumeTiming();
    }
    auto err = w.live(step, payload, truncated);
    if (!err.empty()) state.SkipWithError(err.c_str());
  }
}

void BM_LiveTickCutInput(benchmark::State& state) { run_command(state, "tick", world().kept_text, true, false); }
BENCHMARK(BM_LiveTickCutInput)->Unit(benchmark::kMillisecond);

void BM_LiveTickPatch(benchmark::State& state) { run_command(state, "tick", world().patch_text, false, true); }
BENCHMARK(BM_LiveTickPatch)->Unit(benchmark::kMillisecond);

void BM_LiveRunningLongPrompt(benchmark::State& state) {
  run_command(state, "running", world().long_prompt_text, false, false);
}
BENCHMARK(BM_LiveRunningLongPrompt)->Unit(benchmark::kMillisecond);

void BM_LiveTickLongCommand(benchmark::State& state) {
  run_command(state, "tick", world().long_command_text, false, false);
}
BENCHMARK(BM_LiveTickLongCommand)->Unit(benchmark::kMillisecond);

void run_program(benchmark::State& state, const std::string& payload, bool fresh_turn) {
  World& w = world();
  const std::vector<std::string> argv = {vl::test::built_vl_program(), "live", "tick"};
  for (auto _ : state) {
    if (fresh_turn) {
      state.PauseTiming();
      w.start_turn();
      state.ResumeTiming();
    }
    auto run = vl::test::run_piped(argv, w.program_env(), payload, w.home, std::chrono::minutes(5));
    if (!run.started || run.exit_code != 0 || !run.err.empty()) {
      state.SkipWithError(("vl failed: " + run.err).c_str());
      break;
    }
  }
}

// The whole program, fed the text beyond the limit through a pipe as the agent would.
void BM_VlProgramCutInput(benchmark::State& state) { run_program(state, world().cut_text, false); }
BENCHMARK(BM_VlProgramCutInput)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VlProgramPatch(benchmark::State& state) { run_program(state, world().patch_text, true); }
BENCHMARK(BM_VlProgramPatch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
