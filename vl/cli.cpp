/*
 * The first argument picks the command, and the rest goes to its handler, which parses it fully
 * before acting. Text is appended to the caller's CliOutput and the exit code is returned, so
 * nothing here prints or exits. The two handlers treat errors differently: live reports one line
 * and still returns 0, while init adds the usage text and returns 2 for arguments it cannot
 * accept.
 */
#include "vl/cli.h"

#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "core/agent/agents.h"
#include "core/shared/i18n.h"
#include "core/shared/text.h"
#include "vl/link_init.h"
#include "vl/live.h"

namespace vl::cli {
namespace {

// Ends with a newline, as does usage(), so callers append nothing after it.
std::string synopsis() {
  return "vl live <start|running|tool|tick|ask|waiting|end> [--source " + hook_sources() +
         "] [--ingest]\n"
         "       vl init --project ID --workspace ID [--no-catchup]\n"
         "       vl --help | --version\n";
}

std::string usage() { return localize("사용법:", "usage:") + " " + synopsis(); }

// Whether `word` is a source that an agent's hooks pass.
bool is_hook_source(std::string_view word) {
  const AgentRow* row = agent_of_source(word);
  // A source that the agent table knows is still refused when its row does not take the option.
  return row != nullptr && row->source_option;
}

std::string help() {
  return "vl — " + localize("에이전트의 훅이 실행하는 Vorlane 도우미 프로그램", "Vorlane's companion program, run by the agents' hooks") +
         "\n\n" + usage() + "\n  live  " +
         localize("훅 호출 하나를 로컬 저장소에 기록합니다 (표준 입력의 JSON)",
                  "records one hook call in the local store (JSON on standard input)") +
         "\n  init  " +
         localize("이 폴더를 팀 프로젝트에 잇습니다 (.vorlane.json)", "connects this folder to a team project (.vorlane.json)") +
         "\n";
}

std::string unknown_option(std::string_view option) {
  return localize(fmt::format("알 수 없는 옵션: {}", option), fmt::format("unknown option: {}", option));
}

// Words match exactly, case included; an empty or unknown word gives nullopt, which the caller
// reports.
std::optional<LiveStep> parse_step(std::string_view word) {
  if (word == "start") return LiveStep::Start;
  if (word == "running") return LiveStep::Running;
  if (word == "tool") return LiveStep::Tool;
  if (word == "tick") return LiveStep::Tick;
  if (word == "ask") return LiveStep::Ask;
  if (word == "waiting") return LiveStep::Waiting;
  if (word == "end") return LiveStep::End;
  return std::nullopt;
}

// `vl live`: always 0, and at most one line on standard error.
int run_live_command(std::span<const std::string> args, const CliEnv& env, CliOutput& output) {
  // The agent is writing its payload; take it whatever the command line says.
  HookInput input = env.read_input ? env.read_input() : HookInput{};
  // Returns 0 even though it reports an error, so that a mistyped hook command does not fail the
  // agent's hook.
  auto refuse = [&](std::string message) {
    output.err += "vl live: " + message + "\n";
    return 0;
  };
  // Arguments can hold arbitrary bytes, so they are made valid UTF-8 before they enter a message.
  // With no arguments the word is empty and is refused as an unknown step.
  const std::string word = args.empty() ? std::string() : to_valid_utf8(args[0]);
  auto step = parse_step(word);
  if (!step) return refuse(localize(fmt::format("알 수 없는 단계: {}", word), fmt::format("unknown step: {}", word)));
  LiveOptions options;
  options.step = *step;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Accepted only with the end step; "live tool --ingest" falls through to the refusal below.
    if (args[i] == "--ingest" && options.step == LiveStep::End) {
      options.ingest = true;
    } else if (args[i] == "--source" && i + 1 < args.size() && is_hook_source(args[i + 1])) {
      // Moves past the value so that the loop does not read it as an option. When the value is
      // missing or is no hook source, the refusal names "--source" itself, not the value.
      options.source = args[++i];
    } else {
      return refuse(unknown_option(to_valid_utf8(args[i])));
    }
  }
  LiveEnv live;
  live.data_home = env.data_home;
  live.cwd = env.cwd;
  live.now_ms = env.now_ms;
  live.processes = env.processes;
  live.self_pid = env.self_pid;
  live.follow_approval = env.follow_approval;
  live.follow_cancel = env.follow_cancel;
  live.follow_turn = env.follow_turn;
  live.all_processes = env.all_processes;
  // The returned line carries no newline of its own, so one is added here.
  if (auto line = run_live(options, input, live)) output.err += *line + "\n";
  return 0;
}

int run_init_command(std::span<const std::string> args, const CliEnv& env, CliOutput& output) {
  // Usage follows the message here, unlike in live, because a person types this command and can
  // correct it.
  auto refuse = [&](std::string message) {
    output.err += "vl init: " + message + "\n" + usage();
    return 2;
  };
  // Kept optional to tell a missing option from a given one. For "--project p1 --workspace w1", i
  // = 0 stores p1 and moves to 1, then i = 2 stores w1. Order is free, and a repeated option keeps
  // its last value.
  std::optional<std::string> project, workspace;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--no-catchup") continue;  // nothing is caught up after a connect
    if (a != "--project" && a != "--workspace") return refuse(unknown_option(to_valid_utf8(a)));
    if (i + 1 >= args.size())
      return refuse(localize(fmt::format("{} 에 값이 없습니다", a), fmt::format("{} needs a value", a)));
    (a == "--project" ? project : workspace) = args[++i];
  }
  if (!project || !workspace)
    return refuse(localize("--project 와 --workspace 가 필요합니다", "--project and --workspace are required"));
  // Both ids are checked before the link file is written, so a bad one leaves the folder
  // untouched. The project comes first, and only the first bad id is reported.
  for (const std::string* id : {&*project, &*workspace}) {
    if (!is_valid_link_id(*id)) {
      std::string shown = to_valid_utf8(*id);
      return refuse(localize(fmt::format("올바르지 않은 ID: {} (영문자, 숫자, _, - 로 64자까지)", shown),
                             fmt::format("invalid id: {} (up to 64 letters, digits, _ and -)", shown)));
    }
  }
  auto written = write_folder_link(env.cwd, *project, *workspace);
  if (!written) {
    const std::string& why = written.error().message;
    output.err += "vl init: " +
                  localize(fmt::format("연결 파일을 쓰지 못했습니다: {}", why),
                           fmt::format("could not write the link file: {}", why)) +
                  "\n";
    // The command line was understood, so this is 1 and without usage, unlike the refusals above.
    return 1;
  }
  output.out += localize(fmt::format("{} 를 프로젝트 {} 에 이었습니다 ({})", written->path, *project, written->file),
                         fmt::format("linked {} to project {} ({})", written->path, *project, written->file)) +
                "\n";
  return 0;
}

}  // namespace

int run_cli(std::span<const std::string> args, const CliEnv& env, CliOutput& output) {
  // This check also makes args[0] and the subspan(1) calls below valid. A bare "vl" gets usage as
  // an error, while --help writes to standard output and returns 0.
  if (args.empty()) {
    output.err += usage();
    return 2;
  }
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    output.out += help();
    return 0;
  }
  if (command == "--version") {
    // VORLANE_VERSION must expand to a string literal, since it is joined to its neighbours at
    // compile time.
    output.out += "vl " VORLANE_VERSION "\n";
    return 0;
  }
  if (command == "live") return run_live_command(args.subspan(1), env, output);
  if (command == "init") return run_init_command(args.subspan(1), env, output);
  std::string shown = to_valid_utf8(command);
  output.err += "vl: " +
                localize(fmt::format("알 수 없는 명령: {}", shown), fmt::format("unknown command: {}", shown)) +
                "\n" + usage();
  return 2;
}

}  // namespace vl::cli
