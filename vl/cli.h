// The command line of `vl`: `live`, `init`, `--help`, `--version`.
//
// run_cli parses the arguments, runs the command and collects what it prints, so that the
// program's main stays a few lines and tests run the whole program in-process. Exit codes:
// 0 on success and always for `vl live` (a hook must never break its agent), 1 when `init`
// fails, 2 for a command line that cannot be understood (with a usage line).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/os/processes.h"
#include "vl/approval_watch.h"
#include "vl/gemini_chat.h"
#include "vl/hook_input.h"
#include "vl/turn_watch.h"

namespace vl::cli {

struct CliEnv {
  std::string data_home;
  std::string cwd;
  std::int64_t now_ms = 0;
  os::ProcessSource* processes = nullptr;
  std::int32_t self_pid = 0;
  std::function<HookInput()> read_input;  // standard input, read only by `live`
  // Every process of the machine; read only when a hook's agent is a shared server.
  os::ProcessSource* all_processes = nullptr;
  // Starts the watch for the user's answer to a permission question (`live ask`); none: no watch.
  std::function<void(const ApprovalWatch&)> follow_approval;
  // Starts the watch for Gemini CLI's record of a stopped turn (`live running`); none: no watch.
  std::function<void(const CancelWatch&)> follow_cancel;
  // Starts the watch for a Claude Code turn's interrupt (`live running`); none: no watch.
  std::function<void(const TurnWatch&)> follow_turn;
};

struct CliOutput {
  std::string out;  // for standard output
  std::string err;  // for standard error
};

int run_cli(std::span<const std::string> args, const CliEnv& env, CliOutput& output);

}  // namespace vl::cli
