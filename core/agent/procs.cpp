/*
 * Raw records from an os::ProcessSource are used in two ways: read_process_table copies a whole
 * listing into a table, which process_ancestors climbs without touching the source again, while
 * is_agent_own_process climbs the source itself, one pid at a time. Both climbs have a step limit,
 * so parent links that form a loop cannot hang a caller. The other functions keep no link to the
 * table and answer single questions about a program name, a process's folder, the environment or
 * the machine.
 */
#include "core/agent/agents.h"
#include "core/agent/procs.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "core/shared/env.h"
#include "core/shared/paths.h"
#include "core/shared/text.h"

namespace vl {
namespace {

constexpr std::size_t kMaxAncestors = 12;

// A bare "tty" passes, but "pts/" needs at least one character after the slash: "pts/4" passes,
// "pts/" does not.
bool is_terminal_name(std::string_view tty) {
  return (tty.size() >= 3 && tty.starts_with("tty")) || (tty.size() > 4 && tty.starts_with("pts/"));
}

constexpr std::array<std::string_view, 13> kShells = {"sh",  "bash", "zsh",  "dash", "ksh",  "mksh",   "ash",
                                                      "fish", "tcsh", "csh", "yash", "busybox", "pwsh"};

// Either name is enough, so a process whose short name differs from the agent's is still found
// through the last component of argv[0].
bool is_agent_program(const os::RawProcess& p) {
  const auto named = [&](std::string_view name) {
    return std::ranges::any_of(kAgents, [&](const AgentRow& row) { return row.process == name; });
  };
  return named(p.short_name) || (p.argv0 && named(base_name(*p.argv0)));
}

}  // namespace

bool is_agent_own_process(std::uint32_t pid, const std::vector<std::uint32_t>& agents, os::ProcessSource& source) {
  // Pids 0 and 1 end the walk before the list is consulted, so they give false even when `agents`
  // holds them.
  for (int steps = 0; steps < 32 && pid > 1; ++steps) {
    // The list is checked before the source is asked, so a listed pid counts even if its process
    // can no longer be read.
    if (std::find(agents.begin(), agents.end(), pid) != agents.end()) return true;
    const std::optional<os::RawProcess> p = source.process(pid);
    if (!p) return false;
    if (is_agent_program(*p)) return true;
    // A shell ends the walk with false, even if an agent stands further up. The agent test must
    // stay ahead of this one.
    if (is_shell_program(p->short_name) || (p->argv0 && is_shell_program(*p->argv0))) return false;
    // The raw parent id can exceed 32 bits; without this bound the cast below could wrap it to the
    // pid of another process.
    if (p->ppid <= 1 || p->ppid > UINT32_MAX) return false;
    pid = static_cast<std::uint32_t>(p->ppid);
  }
  return false;
}

bool is_shell_program(std::string_view command) {
  std::string_view base = base_name(command);
  // One dash is dropped after the path is cut off, so "-zsh" is looked up as "zsh".
  if (base.starts_with('-')) base.remove_prefix(1);
  return std::find(kShells.begin(), kShells.end(), base) != kShells.end();
}

ProcessTable read_process_table(os::ProcessSource& source) {
  ProcessTable table;
  for (const auto& raw : source.list()) {
    // Records outside the int32 range are skipped whole, which keeps the two casts below lossless.
    if (raw.pid < 0 || raw.ppid < 0 || raw.pid > INT32_MAX || raw.ppid > INT32_MAX) continue;
    std::string short_name = to_valid_utf8(raw.short_name);
    std::string command;
    if (raw.zombie) {
      command = "<defunct>";
    } else if (raw.argv0 && !raw.argv0->empty()) {
      command = to_valid_utf8(*raw.argv0);
    } else {
      command = short_name;
    }
    ProcessInfo info;
    info.command = std::string(js_trim(command));
    if (raw.tty && is_terminal_name(*raw.tty)) info.tty = raw.tty;
    info.pid = static_cast<std::int32_t>(raw.pid);
    info.ppid = static_cast<std::int32_t>(raw.ppid);
    // std::move is only a cast here, so info.pid is still intact when it serves as the key. A
    // repeated pid keeps the later record.
    table[info.pid] = std::move(info);
  }
  return table;
}

std::vector<ProcessInfo> process_ancestors(const ProcessTable& table, std::int32_t pid) {
  std::vector<ProcessInfo> chain;
  std::int32_t current = pid;
  // With 50 a child of 40 and 40 a child of 1, asking for 50 gives just 40: the second round sees
  // parent 1 and stops.
  while (chain.size() < kMaxAncestors) {
    auto it = table.find(current);
    if (it == table.end()) break;
    std::int32_t ppid = it->second.ppid;
    if (ppid == 0 || ppid == 1) break;
    auto parent = table.find(ppid);
    if (parent == table.end()) break;
    chain.push_back(parent->second);
    current = ppid;
  }
  return chain;
}

std::optional<std::string> process_cwd(std::uint32_t pid, os::ProcessSource& source) {
  auto cwd = source.cwd(pid);
  if (!cwd || cwd->empty()) return std::nullopt;
  return to_valid_utf8(*cwd);
}

std::optional<std::string> terminal_app_override() {
  auto v = env_text("VORLANE_TERMINAL_APP");
  if (!v) return std::nullopt;
  std::string_view t = js_trim(*v);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::string host_name() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf) == 0) {
    // gethostname may leave a cut-off name without a terminator, so the scan is bounded by the
    // buffer size.
    std::size_t n = 0;
    while (n < sizeof buf && buf[n] != '\0') ++n;
    return to_valid_utf8(std::string_view(buf, n));
  }
  if (auto v = env_text("COMPUTERNAME")) return *v;
  if (auto v = env_text("HOSTNAME")) return *v;
  return {};
}

}  // namespace vl
