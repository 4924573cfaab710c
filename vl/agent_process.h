// The agent behind a hook call: its long-lived process, where it runs, and the host record
// `state/hosts/<session id>.json` ("app", "origin", "tty", "pid") that the platform layer
// reads to bring the session's window to the front.
//
// A hook runs as a child of a shell (and maybe of a wrapper such as `env` or `timeout`)
// that the agent started for this one call, so the agent is the nearest ancestor that is
// neither. Its host is the first process, from the agent upwards, that names a known
// terminal, editor or desktop application (core/agent/chain.h).
//
// Functions run on the caller's thread and keep no state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/procs.h"
#include "core/os/processes.h"
#include "core/shared/error.h"
#include "core/shared/fs.h"

namespace vl::cli {

// A process source that lists only `self_pid` and its ancestors (read from the process file
// system one by one), so that a hook call never reads the whole process list. cwd() and
// exists() and second_argument() ask the system.
std::shared_ptr<os::ProcessSource> make_ancestor_processes(std::uint32_t self_pid);

struct AgentProcess {
  std::optional<std::uint32_t> pid;    // the agent's own process
  std::optional<std::string> origin;   // "cli", "vscode_ext", "cursor", "claude_desktop", "chatgpt_app"
  std::optional<std::string> app;      // the terminal or desktop application hosting it
  std::optional<std::string> tty;      // the first terminal from the agent upwards
  // The hook runs under Codex's shared background server (`codex app-server`), which runs
  // the turns of every interactive Codex: neither it nor the terminal of whichever Codex
  // started it is the session's. The fields above are then empty.
  bool codex_server = false;
  bool operator==(const AgentProcess&) const = default;
};

// True for the programs a hook command runs through: shells (also as login shells, "-bash")
// and wrappers such as env, timeout, nice, nohup.
bool is_hook_runner(std::string_view command);

// The agent and its host for the process `self_pid` of `table`. The origin is "cli" for a
// terminal, and for an editor whose terminal runs the agent (a terminal device on the
// chain); "cursor" for Cursor; "vscode_ext" for another editor without a terminal (its
// extension runs the agent); "claude_desktop" and "chatgpt_app" for those applications;
// "cli" when no host is known but a terminal is; none otherwise.
// With `source`, an agent that is Codex's background server is recognised (its subcommand
// read from the source) and reported as such.
AgentProcess find_agent_process(const ProcessTable& table, std::int32_t self_pid,
                                os::ProcessSource* source = nullptr);

// The interactive Codex whose session `session_id` in `cwd` a hook under Codex's background
// server reports, described as find_agent_process describes an agent: among the Codex
// programs of `table` (every process) that run in a terminal in `cwd`, the one this session's
// host record already names while it runs (nothing once it is gone), else, for a session
// whose record names none, one that no other session's host record names; the latest started
// (highest pid) of several. Nothing when none runs there or every one is another session's.
AgentProcess find_codex_client(const ProcessTable& table, os::ProcessSource& source, std::string_view cwd,
                               std::string_view data_home, std::string_view session_id);

// The agent that the session's host record names, while it is still the agent behind
// `self_pid`: the first process above it that is not a hook runner. Reads the record and the
// status of each process from `self_pid`'s parent up to the agent, where find_agent_process
// reads every ancestor's status and command; none when the record is missing or not as
// host_record_write makes it, or names another process (the agent was restarted, or the hook
// runs under Codex's background server), and find_agent_process is then to be asked.
std::optional<AgentProcess> recorded_agent_process(std::string_view data_home, std::string_view session_id,
                                                  std::int32_t self_pid, os::ProcessSource& source);

// A quick guess at the agent behind `self_pid`, for a session that names none yet, made
// before find_agent_process decides: the first process above it that is not a hook runner,
// by the kernel's short names alone, with its terminal, and the origin "cli" where it has one.
// Reads the status of each process up to the agent and of the agent; none when one of them is
// gone.
std::optional<AgentProcess> likely_agent_process(std::int32_t self_pid, os::ProcessSource& source);

// <data home>/state/hosts/<id>.json; none for an invalid session id.
std::optional<std::string> host_record_path(std::string_view data_home, std::string_view session_id);
// The host record's file and content when they differ from the file, its folder made; none
// when they are the same or the id is invalid. Written without a flush (FileWrite::flush).
std::optional<FileWrite> host_record_write(std::string_view data_home, std::string_view session_id,
                                           const AgentProcess& agent);
// Writes the host record when it differs from the file (atomically, 0600).
Status write_host_record(std::string_view data_home, std::string_view session_id, const AgentProcess& agent);

}  // namespace vl::cli
