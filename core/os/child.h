// Child processes: the one way the core starts another program.
//
// Every child gets a fixed argument list (never a shell), its standard input on the null
// device, its own process group, signal dispositions reset, and no descriptors of ours beyond
// 0, 1 and 2. `run_process` drains the child's output while it runs (so a large output cannot
// block it), enforces a time limit, and always reaps the child before it returns.
// `spawn_reaped_child` starts a program without waiting; a process-wide reaper thread
// ("child-reaper", owned and joined at exit) collects it when it ends, so no zombie is left.
//
// All functions are safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared/error.h"

namespace vl::os {

struct ChildOptions {
  std::chrono::milliseconds limit{10'000};         // the child's run time before it is stopped
  std::chrono::milliseconds poll{10};              // how often a quiet child is looked at
  bool capture = true;                             // false: standard output and error go to the null device
  std::size_t max_output = std::size_t{16} << 20;  // kept per stream; the rest is read and dropped
  // Past the limit, leave the child running and let the reaper collect it, instead of killing
  // it and its process group. For launchers whose child may stay as the launched program.
  bool release_on_timeout = false;
  // The child's working folder; empty: ours. A folder it cannot enter is a start failure.
  std::string cwd{};
};

struct ChildResult {
  bool timed_out = false;  // the limit passed: the child was killed (or released)
  int exit_code = -1;      // the exit code when the child exited normally, else -1
  int signal = 0;          // the signal that ended the child, else 0
  std::string out;         // standard output (raw bytes), when captured
  std::string err;         // standard error (raw bytes), when captured
  bool core_dumped = false;

  bool success() const { return !timed_out && signal == 0 && exit_code == 0; }
  // "exit status: 1", "signal: 9 (SIGKILL)" or "signal: 6 (SIGABRT) (core dumped)";
  // "timed out" for a child stopped at its limit.
  std::string status_text() const;
};

// Runs argv[0] with the arguments argv[1..] and waits for it, at most options.limit. A name
// without "/" is looked up on PATH. Fails (ErrorKind::Io, message = the system's error text,
// detail = the program, code = errno) when the program cannot be started or when watching it
// fails (the child is then killed and reaped); an empty argv is ErrorKind::Invalid. A child
// that ran past its limit is not a failure: the result says `timed_out`.
Result<ChildResult> run_process(std::span<const std::string> argv, const ChildOptions& options = {});

// Starts argv without waiting, all three standard streams on the null device. Returns the
// start error unchanged; otherwise returns at once.
Status spawn_reaped_child(std::span<const std::string> argv);

// The first `<folder>/<name>` over the folders of `path_list` (a PATH value, split at ":")
// that is a regular file with an execute bit. Empty and relative folders are skipped, so a
// PATH entry can never make a program from the current folder run.
std::optional<std::string> find_executable(std::string_view name, std::string_view path_list);

}  // namespace vl::os
