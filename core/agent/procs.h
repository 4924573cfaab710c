// The process table: a snapshot of this machine's processes with their parent, command and
// terminal, the chain of ancestors of one process, the current folder of a process, the
// terminal override variable and the computer's host name.
//
// Nothing here keeps state or reports an error: what cannot be read is left out (an empty
// table, the short name for a command, no terminal, no folder). Every function is reentrant
// and may run on any thread. The operating-system facts come from core/os/processes.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/os/processes.h"
#include "core/os/services.h"

namespace vl {

struct ProcessInfo {
  std::string command;  // argv[0] (the short name when unreadable, "<defunct>" for a zombie), trimmed
  std::optional<std::string> tty;  // terminal device name: "ttys003", "tty2", or "pts/4" on Linux
  std::int32_t pid = 0;
  std::int32_t ppid = 0;
};

// pid -> process; iteration order is unspecified.
using ProcessTable = std::unordered_map<std::int32_t, ProcessInfo>;

// A fresh snapshot. Read it once per action and pass it on.
ProcessTable read_process_table(os::ProcessSource& source = *os::system_services().processes);

// The parent of `pid` first, then its parent, at most 12 entries; the process itself is not
// in the list. The walk stops at a parent of 0 or 1 and at a parent missing from the table.
std::vector<ProcessInfo> process_ancestors(const ProcessTable& table, std::int32_t pid);

// The current folder of a process (invalid UTF-8 replaced); none when gone, hidden or empty.
std::optional<std::string> process_cwd(std::uint32_t pid,
                                       os::ProcessSource& source = *os::system_services().processes);

// Whether `command` (a path or a program name; a login shell's leading "-" allowed) names a
// command shell: sh, bash, zsh, dash, fish and the like.
bool is_shell_program(std::string_view command);

// Whether the process `pid` is an agent's own (its loopback listener, an extension server it
// runs): the process itself or a parent of it, reached before any command shell, is an
// agent, either one of `agents` or a program named as an agent runs ("claude", "codex",
// "gemini", "cursor-agent"). What an agent's command starts (a dev server) runs under that
// command's shell and is not the agent's own. Walks `source` one process at a time.
bool is_agent_own_process(std::uint32_t pid, const std::vector<std::uint32_t>& agents, os::ProcessSource& source);

// VORLANE_TERMINAL_APP, trimmed; none when unset, not UTF-8 or blank.
std::optional<std::string> terminal_app_override();

// The computer's name as the system gives it (no domain stripping); COMPUTERNAME or
// HOSTNAME when the system call fails; possibly empty.
std::string host_name();

}  // namespace vl
