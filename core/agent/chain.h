// Which application hosts an agent process: the host named by a command path, the host
// record that the companion program leaves for a session (<data home>/state/hosts/<id>.json,
// only read here), and the walk from the processes of an agent tool to their hosts.
//
// Stateless and reentrant, any thread. Missing, unreadable or malformed records and invalid
// session ids read as none; nothing reports an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/procs.h"

namespace vl {

// Where a session runs, as named in session and host records.
enum class OriginKind { Cli, ChatgptApp, VscodeExt, Cursor, ClaudeDesktop, None };

// "cli", "chatgpt_app", "vscode_ext", "cursor", "claude_desktop" (exact); anything else None.
OriginKind origin_kind(std::string_view name);
// The record text of an origin; empty for None.
std::string_view origin_kind_name(OriginKind kind);

struct HostApp {
  enum class Kind { Terminal, Editor, App, Unknown };
  Kind kind = Kind::Unknown;
  std::string name;  // the display name of a Terminal or an App; empty otherwise
};

// The host named by a command: the first "<name>.app/" component of the path decides when
// its name is known, then the command's base name; otherwise Unknown.
HostApp host_app_from_command(std::string_view command);

struct SessionHost {
  std::optional<std::string> app;
  std::optional<std::string> tty;
  std::optional<std::uint32_t> pid;
  OriginKind origin = OriginKind::None;
};

// The host record of a session; none for an invalid id (no file is touched), a missing or
// unreadable file, or a value that is not a JSON object.
std::optional<SessionHost> read_session_host(std::string_view data_home, std::string_view session_id);

struct AgentHost {
  std::optional<std::string> cwd;  // the process's current folder
  std::optional<std::string> app;  // the terminal or desktop app hosting it
  std::optional<std::string> tty;  // the first terminal on the chain, the process first
  std::int32_t pid = 0;            // the agent process
};

// A lazy walk over the processes of `table` whose command's base name equals `name`
// (exact, case-sensitive), one AgentHost each, in the table's order. Consumed once; the
// caller may stop early. Keeps references to `table` and `source`.
class AgentHosts {
 public:
  AgentHosts(const ProcessTable& table, std::string name, os::ProcessSource& source);
  std::optional<AgentHost> next();

 private:
  const ProcessTable& table_;
  std::string name_;
  os::ProcessSource& source_;
  ProcessTable::const_iterator it_;
};

AgentHosts find_agent_hosts(const ProcessTable& table, std::string_view name,
                            os::ProcessSource& source = *os::system_services().processes);

}  // namespace vl
