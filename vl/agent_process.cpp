#include "vl/agent_process.h"

#include <algorithm>
#include <array>
#include <functional>
#include <climits>

#include <unistd.h>

#include "core/agent/agents.h"
#include "core/agent/chain.h"
#include "core/local/store.h"
#include "core/os/linux/proc_processes.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "core/shared/nodepath.h"
#include "core/shared/paths.h"

namespace vl::cli {
namespace {

constexpr std::array<std::string_view, 9> kWrappers = {"env",    "timeout", "nice", "nohup", "stdbuf",
                                                       "setsid", "time",    "flock", "ionice"};

// The processes from `self_pid` up to the first one whose parent is 0 or 1. Only the chain
// of parents counts, and of each only its command and terminal (process_ancestors): whose a
// process is goes unread, and of this process itself, whose own command nothing looks at,
// only its parent.
class AncestorProcesses final : public os::ProcessSource {
 public:
  explicit AncestorProcesses(std::uint32_t self_pid) : self_(self_pid) {}

  std::vector<os::RawProcess> list() override {
    std::vector<os::RawProcess> out;
    std::uint32_t pid = self_;
    for (int steps = 0; steps < 32 && pid > 1; ++steps) {
      std::optional<os::RawProcess> p = read(pid, os::ProcessFields::NoOwner);
      if (!p) break;
      std::int64_t parent = p->ppid;
      out.push_back(std::move(*p));
      if (parent <= 1 || parent > INT32_MAX) break;
      pid = static_cast<std::uint32_t>(parent);
    }
    return out;
  }

  std::optional<std::string> cwd(std::uint32_t pid) override { return system_->cwd(pid); }
  bool exists(std::uint32_t pid) override { return system_->exists(pid); }
  std::optional<std::string> second_argument(std::uint32_t pid) override { return system_->second_argument(pid); }
  std::optional<os::RawProcess> process(std::uint32_t pid) override { return read(pid, os::ProcessFields::Status); }

 private:
  // Of this process only its parent.
  std::optional<os::RawProcess> read(std::uint32_t pid, os::ProcessFields fields) const {
    if (pid != me_) return os::read_proc_process("/proc", pid, fields);
    os::RawProcess p;
    p.pid = pid;
    p.ppid = ::getppid();
    return p;
  }

  std::uint32_t self_;
  const std::uint32_t me_ = static_cast<std::uint32_t>(::getpid());
  std::shared_ptr<os::ProcessSource> system_ = os::make_proc_processes();
};

// The subcommand of a Codex program (empty for none); none for another program.
std::optional<std::string> codex_subcommand(const ProcessInfo& p, os::ProcessSource& source) {
  if (base_name(p.command) != agent_row(Agent::Codex).process || p.pid <= 0) return std::nullopt;
  return source.second_argument(static_cast<std::uint32_t>(p.pid)).value_or(std::string());
}

// Codex's shared background server: `codex app-server`.
bool is_codex_server(const ProcessInfo& p, os::ProcessSource& source) {
  return codex_subcommand(p, source) == "app-server";
}

// A Codex program a user runs in a terminal: the interactive one, not a server, `exec` or
// `review`, which run their hooks themselves.
bool is_codex_client(const ProcessInfo& p, os::ProcessSource& source) {
  const auto sub = codex_subcommand(p, source);
  if (!sub) return false;
  constexpr std::array<std::string_view, 6> kOthers = {"app-server", "exec-server", "mcp-server",
                                                       "exec",       "e",           "review"};
  return std::find(kOthers.begin(), kOthers.end(), *sub) == kOthers.end();
}

// The pids that the host records of sessions other than `session_id` name.
std::vector<std::uint32_t> claimed_pids(std::string_view data_home, std::string_view session_id) {
  std::vector<std::uint32_t> out;
  const std::string folder = join_path(join_path(data_home, "state"), "hosts");
  for (const std::string& name : list_file_names(folder)) {
    if (!name.ends_with(".json")) continue;
    const std::string id = name.substr(0, name.size() - 5);
    if (id == session_id) continue;
    if (auto host = read_session_host(data_home, id); host && host->pid) out.push_back(*host->pid);
  }
  return out;
}

bool is_cursor(std::string_view command) {
  std::string_view base = base_name(command);
  return base == "Cursor" || base == "cursor" || command.find("/Cursor.app/") != std::string_view::npos;
}

// The agent `chain[first]` (an agent's own process first, then its ancestors) and its host.
AgentProcess describe_agent(const std::vector<ProcessInfo>& chain, std::size_t first) {
  AgentProcess out;
  if (first < chain.size() && chain[first].pid > 0) out.pid = static_cast<std::uint32_t>(chain[first].pid);
  if (first == chain.size()) first = 0;  // only runners: look at the whole chain for the host

  for (std::size_t i = first; i < chain.size(); ++i) {
    if (chain[i].tty) {
      out.tty = chain[i].tty;
      break;
    }
  }
  for (std::size_t i = first; i < chain.size(); ++i) {
    HostApp host = host_app_from_command(chain[i].command);
    switch (host.kind) {
      case HostApp::Kind::Unknown:
        continue;
      case HostApp::Kind::Terminal:
        out.app = host.name;
        out.origin = "cli";
        break;
      case HostApp::Kind::App:
        out.app = host.name;
        out.origin = host.name == "Claude" ? "claude_desktop" : "chatgpt_app";
        break;
      case HostApp::Kind::Editor:
        out.origin = is_cursor(chain[i].command) ? "cursor" : out.tty ? "cli" : "vscode_ext";
        break;
    }
    break;
  }
  if (!out.origin && out.tty) out.origin = "cli";
  return out;
}

// The host record's content for `agent`.
std::string host_record_text(const AgentProcess& agent) {
  auto text_or_null = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  Json record = Json::object();
  record["app"] = text_or_null(agent.app);
  record["origin"] = text_or_null(agent.origin);
  record["tty"] = text_or_null(agent.tty);
  record["pid"] = agent.pid ? Json(*agent.pid) : Json(nullptr);
  return stringify(record) + "\n";
}

}  // namespace

std::shared_ptr<os::ProcessSource> make_ancestor_processes(std::uint32_t self_pid) {
  return std::make_shared<AncestorProcesses>(self_pid);
}

bool is_hook_runner(std::string_view command) {
  if (is_shell_program(command)) return true;
  const std::string_view base = base_name(command);
  for (auto name : kWrappers)
    if (base == name) return true;
  return false;
}

AgentProcess find_agent_process(const ProcessTable& table, std::int32_t self_pid, os::ProcessSource* source) {
  std::vector<ProcessInfo> chain = process_ancestors(table, self_pid);
  std::size_t first = 0;
  while (first < chain.size() && is_hook_runner(chain[first].command)) ++first;
  if (source && first < chain.size() && is_codex_server(chain[first], *source)) {
    AgentProcess server;
    server.codex_server = true;
    return server;
  }
  return describe_agent(chain, first);
}

AgentProcess find_codex_client(const ProcessTable& table, os::ProcessSource& source, std::string_view cwd,
                               std::string_view data_home, std::string_view session_id) {
  std::vector<std::int32_t> candidates;
  for (const auto& [pid, p] : table) {
    if (!p.tty || !is_codex_client(p, source)) continue;
    if (source.cwd(static_cast<std::uint32_t>(pid)) != cwd) continue;
    candidates.push_back(pid);
  }
  if (candidates.empty()) return {};
  std::sort(candidates.begin(), candidates.end(), std::greater<>());
  const auto own = read_session_host(data_home, session_id);
  std::optional<std::int32_t> chosen;
  if (own && own->pid) {
    for (std::int32_t pid : candidates)
      if (static_cast<std::uint32_t>(pid) == *own->pid) chosen = pid;
    // The session's own Codex is gone (its terminal closed while the server finished the
    // turn): no other Codex is this session's.
    if (!chosen) return {};
  } else {
    const std::vector<std::uint32_t> claimed = claimed_pids(data_home, session_id);
    for (std::int32_t pid : candidates) {
      if (std::find(claimed.begin(), claimed.end(), static_cast<std::uint32_t>(pid)) == claimed.end()) {
        chosen = pid;
        break;
      }
    }
  }
  // Every Codex there is another session's.
  if (!chosen) return {};
  std::vector<ProcessInfo> chain{table.at(*chosen)};
  for (ProcessInfo& p : process_ancestors(table, *chosen)) chain.push_back(std::move(p));
  return describe_agent(chain, 0);
}

std::optional<AgentProcess> recorded_agent_process(std::string_view data_home, std::string_view session_id,
                                                  std::int32_t self_pid, os::ProcessSource& source) {
  const auto path = host_record_path(data_home, session_id);
  if (!path || self_pid <= 0) return std::nullopt;
  const std::optional<std::string> text = try_read_file(*path);
  if (!text) return std::nullopt;
  const auto record = parse_json(*text);
  if (!record || !record->is_object()) return std::nullopt;
  AgentProcess agent;
  agent.app = json_opt_text(*record, "app");
  agent.origin = json_opt_text(*record, "origin");
  agent.tty = json_opt_text(*record, "tty");
  if (auto pid = json_uint(json_find(*record, "pid"), INT32_MAX); pid && *pid > 1)
    agent.pid = static_cast<std::uint32_t>(*pid);
  // Only a record as this program writes it, of an agent that is one of this process's
  // ancestors (find_codex_client's is not).
  if (!agent.pid || host_record_text(agent) != *text) return std::nullopt;
  std::optional<os::RawProcess> step = source.process(static_cast<std::uint32_t>(self_pid));
  for (int steps = 0; steps < 32 && step && step->ppid > 1 && step->ppid <= INT32_MAX; ++steps) {
    if (static_cast<std::uint32_t>(step->ppid) == *agent.pid) return agent;
    step = source.process(static_cast<std::uint32_t>(step->ppid));
    if (!step || step->zombie || !is_hook_runner(step->short_name)) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<AgentProcess> likely_agent_process(std::int32_t self_pid, os::ProcessSource& source) {
  if (self_pid <= 0) return std::nullopt;
  std::optional<os::RawProcess> step = source.process(static_cast<std::uint32_t>(self_pid));
  for (int steps = 0; steps < 32 && step && step->ppid > 1 && step->ppid <= INT32_MAX; ++steps) {
    step = source.process(static_cast<std::uint32_t>(step->ppid));
    if (!step || step->zombie) return std::nullopt;
    if (is_hook_runner(step->short_name)) continue;
    if (step->pid <= 1 || step->pid > INT32_MAX) return std::nullopt;
    AgentProcess agent;
    agent.pid = static_cast<std::uint32_t>(step->pid);
    agent.tty = step->tty;
    if (agent.tty) agent.origin = "cli";
    return agent;
  }
  return std::nullopt;
}

std::optional<std::string> host_record_path(std::string_view data_home, std::string_view session_id) {
  if (!is_valid_session_id(session_id)) return std::nullopt;
  return join_path(join_path(join_path(data_home, "state"), "hosts"), std::string(session_id) + ".json");
}

std::optional<FileWrite> host_record_write(std::string_view data_home, std::string_view session_id,
                                           const AgentProcess& agent) {
  auto path = host_record_path(data_home, session_id);
  if (!path) return std::nullopt;
  std::string text = host_record_text(agent);
  if (try_read_file(*path) == text) return std::nullopt;
  // A folder that cannot be made fails the write, which tells why.
  (void)ensure_dir(dirname(*path));
  // It names processes of this boot only: after a crash its content means nothing anyway, and
  // its flush would only keep the agent waiting.
  return FileWrite{std::move(*path), std::move(text), false};
}

Status write_host_record(std::string_view data_home, std::string_view session_id, const AgentProcess& agent) {
  if (!host_record_path(data_home, session_id))
    return fail(ErrorKind::Invalid, "invalid session id", std::string(session_id));
  auto write = host_record_write(data_home, session_id, agent);
  if (!write) return {};
  return write_file_atomic(write->path, write->bytes);
}

}  // namespace vl::cli
