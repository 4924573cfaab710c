/*
 * Works out which application an agent process runs under, from the process table or from a
 * session's record file. AgentHosts walks the table and, for each command with the wanted base
 * name, hands the process and then its ancestors to host_app_from_command, which matches names
 * against one fixed list. read_session_host is a separate route that reads a JSON record and looks
 * at no process. The walk holds a reference to the table and an iterator into it, so the table
 * must outlive it.
 */
#include "core/agent/chain.h"

#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "core/shared/paths.h"

namespace vl {
namespace {

struct HostName {
  std::string_view name;
  HostApp::Kind kind;
  std::string_view display;
};

using K = HostApp::Kind;

// Application and program names of known hosts. The lower-case Linux program names of the
// editors and terminals sit beside the macOS bundle names.
constexpr HostName kHosts[] = {
    {"Code", K::Editor, ""},
    {"Code - Insiders", K::Editor, ""},
    {"Visual Studio Code", K::Editor, ""},
    {"Visual Studio Code - Insiders", K::Editor, ""},
    {"VSCodium", K::Editor, ""},
    {"Windsurf", K::Editor, ""},
    {"Cursor", K::Editor, ""},
    {"code", K::Editor, ""},
    {"code-insiders", K::Editor, ""},
    {"codium", K::Editor, ""},
    {"cursor", K::Editor, ""},
    {"windsurf", K::Editor, ""},
    {"Claude", K::App, "Claude"},
    {"ChatGPT", K::App, "ChatGPT"},
    {"Terminal", K::Terminal, "Terminal"},
    {"iTerm", K::Terminal, "iTerm"},
    {"iTerm2", K::Terminal, "iTerm"},
    {"Warp", K::Terminal, "Warp"},
    {"kitty", K::Terminal, "kitty"},
    {"WezTerm", K::Terminal, "WezTerm"},
    {"wezterm-gui", K::Terminal, "WezTerm"},
    {"Ghostty", K::Terminal, "Ghostty"},
    {"ghostty", K::Terminal, "ghostty"},
    {"Alacritty", K::Terminal, "Alacritty"},
    {"alacritty", K::Terminal, "alacritty"},
    {"gnome-terminal-server", K::Terminal, "GNOME Terminal"},
    {"konsole", K::Terminal, "Konsole"},
    {"xterm", K::Terminal, "XTerm"},
    {"tilix", K::Terminal, "Tilix"},
    {"xfce4-terminal", K::Terminal, "Xfce Terminal"},
};

std::optional<HostApp> lookup(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const auto& h : kHosts)
    if (h.name == name) return HostApp{h.kind, std::string(h.display)};
  // A prefix match, so whatever follows iTermServer is accepted: iTermServer-3 gives a Terminal
  // shown as iTerm.
  if (name.size() >= 11 && name.starts_with("iTermServer")) return HostApp{K::Terminal, "iTerm"};
  return std::nullopt;
}

// The name of the first path component that ends in ".app" and is followed by "/".
std::optional<std::string_view> bundle_name(std::string_view command) {
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = command.find('/', start);
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view comp = command.substr(start, slash - start);
    // A component that is just ".app" has no name and is passed over.
    // /Applications/iTerm.app/Contents/MacOS/iTerm2 gives iTerm, and an outer bundle wins over one
    // nested in it.
    if (comp.size() > 4 && comp.ends_with(".app")) return comp.substr(0, comp.size() - 4);
    start = slash + 1;
  }
}

}  // namespace

OriginKind origin_kind(std::string_view name) {
  if (name == "cli") return OriginKind::Cli;
  if (name == "chatgpt_app") return OriginKind::ChatgptApp;
  if (name == "vscode_ext") return OriginKind::VscodeExt;
  if (name == "cursor") return OriginKind::Cursor;
  if (name == "claude_desktop") return OriginKind::ClaudeDesktop;
  return OriginKind::None;
}

std::string_view origin_kind_name(OriginKind kind) {
  switch (kind) {
    case OriginKind::Cli:
      return "cli";
    case OriginKind::ChatgptApp:
      return "chatgpt_app";
    case OriginKind::VscodeExt:
      return "vscode_ext";
    case OriginKind::Cursor:
      return "cursor";
    case OriginKind::ClaudeDesktop:
      return "claude_desktop";
    case OriginKind::None:
      break;
  }
  return {};
}

HostApp host_app_from_command(std::string_view command) {
  // An unknown bundle name does not end the search: the base name is tried next, which also
  // settles paths without a bundle, such as /usr/bin/konsole.
  if (auto bundle = bundle_name(command))
    if (auto h = lookup(*bundle)) return *h;
  if (auto h = lookup(base_name(command))) return *h;
  return HostApp{};
}

std::optional<SessionHost> read_session_host(std::string_view data_home, std::string_view session_id) {
  // The id becomes part of a file name below, so it is checked before the path is built.
  if (!is_valid_session_id(session_id)) return std::nullopt;
  std::string path =
      join_path(join_path(join_path(data_home, "state"), "hosts"), std::string(session_id) + ".json");
  auto record = read_json_object_file(path);
  if (!record) return std::nullopt;
  SessionHost host;
  host.app = json_opt_text(*record, "app");
  host.tty = json_opt_text(*record, "tty");
  if (auto origin = json_opt_text(*record, "origin"); origin && !origin->empty())
    host.origin = origin_kind(*origin);
  if (auto pid = json_uint(json_find(*record, "pid"), UINT32_MAX))
    host.pid = static_cast<std::uint32_t>(*pid);
  return host;
}

AgentHosts::AgentHosts(const ProcessTable& table, std::string name, os::ProcessSource& source)
    : table_(table), name_(std::move(name)), source_(source), it_(table.begin()) {}

std::optional<AgentHost> AgentHosts::next() {
  for (; it_ != table_.end(); ++it_) {
    const ProcessInfo& p = it_->second;
    if (base_name(p.command) != name_) continue;
    // Step past this process before returning, or the next call would find it again and the walk
    // would never end. p stays usable, as it refers to the table's element and not to the
    // iterator.
    ++it_;
    AgentHost host;
    host.pid = p.pid;
    host.cwd = process_cwd(static_cast<std::uint32_t>(p.pid), source_);
    std::vector<ProcessInfo> chain{p};
    for (auto& a : process_ancestors(table_, p.pid)) chain.push_back(std::move(a));
    // The nearest recognised host decides. An editor ends the loop too but leaves app unset, so a
    // terminal further up the chain is not reported for an agent inside an editor.
    for (const auto& entry : chain) {
      HostApp h = host_app_from_command(entry.command);
      if (h.kind == HostApp::Kind::Unknown) continue;
      if (h.kind != HostApp::Kind::Editor) host.app = h.name;
      break;
    }
    // A second pass, because the terminal may sit on another entry than the host, or exist where
    // no host was recognised.
    for (const auto& entry : chain) {
      if (entry.tty) {
        host.tty = entry.tty;
        break;
      }
    }
    return host;
  }
  return std::nullopt;
}

AgentHosts find_agent_hosts(const ProcessTable& table, std::string_view name, os::ProcessSource& source) {
  return AgentHosts(table, std::string(name), source);
}

}  // namespace vl
