#include "vl/agent_process.h"

#include <array>
#include <climits>

#include "core/agent/chain.h"
#include "core/local/store.h"
#include "core/os/linux/proc_processes.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "core/shared/nodepath.h"
#include "core/shared/paths.h"

namespace vl::cli {
namespace {

constexpr std::array<std::string_view, 13> kShells = {"sh",  "bash", "zsh",  "dash", "ksh",  "mksh",   "ash",
                                                      "fish", "tcsh", "csh", "yash", "busybox", "pwsh"};
constexpr std::array<std::string_view, 9> kWrappers = {"env",    "timeout", "nice", "nohup", "stdbuf",
                                                       "setsid", "time",    "flock", "ionice"};

// The processes from `self_pid` up to the first one whose parent is 0 or 1.
class AncestorProcesses final : public os::ProcessSource {
 public:
  explicit AncestorProcesses(std::uint32_t self_pid) : self_(self_pid) {}

  std::vector<os::RawProcess> list() override {
    std::vector<os::RawProcess> out;
    std::uint32_t pid = self_;
    for (int steps = 0; steps < 32 && pid > 1; ++steps) {
      auto p = os::read_proc_process("/proc", pid);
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

 private:
  std::uint32_t self_;
  std::shared_ptr<os::ProcessSource> system_ = os::make_proc_processes();
};

bool is_cursor(std::string_view command) {
  std::string_view base = base_name(command);
  return base == "Cursor" || base == "cursor" || command.find("/Cursor.app/") != std::string_view::npos;
}

}  // namespace

std::shared_ptr<os::ProcessSource> make_ancestor_processes(std::uint32_t self_pid) {
  return std::make_shared<AncestorProcesses>(self_pid);
}

bool is_hook_runner(std::string_view command) {
  std::string_view base = base_name(command);
  if (base.starts_with('-')) base.remove_prefix(1);
  for (auto name : kShells)
    if (base == name) return true;
  for (auto name : kWrappers)
    if (base == name) return true;
  return false;
}

AgentProcess find_agent_process(const ProcessTable& table, std::int32_t self_pid) {
  AgentProcess out;
  std::vector<ProcessInfo> chain = process_ancestors(table, self_pid);
  std::size_t first = 0;
  while (first < chain.size() && is_hook_runner(chain[first].command)) ++first;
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

std::optional<std::string> host_record_path(std::string_view data_home, std::string_view session_id) {
  if (!is_valid_session_id(session_id)) return std::nullopt;
  return join_path(join_path(join_path(data_home, "state"), "hosts"), std::string(session_id) + ".json");
}

Status write_host_record(std::string_view data_home, std::string_view session_id, const AgentProcess& agent) {
  auto path = host_record_path(data_home, session_id);
  if (!path) return fail(ErrorKind::Invalid, "invalid session id", std::string(session_id));
  auto text_or_null = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  Json record = Json::object();
  record["app"] = text_or_null(agent.app);
  record["origin"] = text_or_null(agent.origin);
  record["tty"] = text_or_null(agent.tty);
  record["pid"] = agent.pid ? Json(*agent.pid) : Json(nullptr);
  std::string text = stringify(record) + "\n";
  if (try_read_file(*path) == text) return {};
  if (auto made = ensure_dir(dirname(*path)); !made) return made;
  return write_file_atomic(*path, text);
}

}  // namespace vl::cli
