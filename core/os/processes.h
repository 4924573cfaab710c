// The process list of this machine, as the operating system gives it.
//
// Raw facts only; the rules that turn them into the agent integration's process table
// (commands, terminals, walks) sit in core/agent/procs. Implementations are safe from any
// thread and never fail loudly: what cannot be read is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vl::os {

struct RawProcess {
  std::int64_t pid = 0;
  std::int64_t ppid = 0;
  std::string short_name;            // the kernel's short name (raw bytes)
  std::optional<std::string> argv0;  // the first argument; none when it cannot be read
  bool zombie = false;
  std::optional<std::string> tty;  // the controlling terminal's device name under /dev ("pts/3", "tty2")
  std::optional<std::uint32_t> uid;  // the user the process runs as; none when unknown
};

class ProcessSource {
 public:
  virtual ~ProcessSource() = default;
  // Every process visible to us; empty when the list cannot be read.
  virtual std::vector<RawProcess> list() = 0;
  // The current folder of a process (raw bytes); none when it is gone or hidden from us.
  virtual std::optional<std::string> cwd(std::uint32_t pid) = 0;
  // Whether the process exists (a signal-0 probe that succeeds or fails only for lack of permission).
  virtual bool exists(std::uint32_t pid) = 0;
  // The second argument of a process (a program's subcommand, say), asked for only where a
  // rule needs it; none when it has none or cannot be read. Sources that do not know say none.
  virtual std::optional<std::string> second_argument(std::uint32_t pid) { return std::nullopt; }
  // A number that changes whenever a process starts or ends, read without listing the
  // processes; none when the source cannot tell (its list must then be read to know).
  virtual std::optional<std::uint64_t> change_mark() { return std::nullopt; }
  // One process, of which at least the parent, the short name and the terminal are known
  // (the first argument may be left out); none when it is gone. By default found in list().
  virtual std::optional<RawProcess> process(std::uint32_t pid) {
    for (RawProcess& p : list())
      if (p.pid == pid) return std::move(p);
    return std::nullopt;
  }
};

}  // namespace vl::os
