/*
 * Turns questions about where a coding agent runs, and requests to bring it forward, into process
 * scans, window lists and deep links. The services, editors and host cache arrive through
 * PlatformDeps, while the data home locates session records, transcripts and tasks. Cheap sources
 * such as a stored record or an override are tried before the process table is read, and an
 * agent's host is found by walking up its ancestors. Window focusing lists the windows first and
 * falls back to activating by process only where listing is unavailable. The calls are
 * independent, though a pid from find_session_host fits focus_host_window.
 */
#include "core/agent/platform.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/agent/agents.h"
#include "core/agent/chain.h"
#include "core/agent/codex_app.h"
#include "core/agent/procs.h"
#include "core/local/session.h"
#include "core/os/app_control.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/paths.h"
#include "core/shared/text.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

constexpr auto kHostCacheAge = 2s;
// Shared by wait_frontmost and the polling in focus_host_window, where it counts from before the
// activation request.
constexpr auto kFrontWait = 1200ms;
constexpr auto kLinkDelay = 300ms;
constexpr auto kFrontPoll = 50ms;

struct EditorScheme {
  std::string_view app;
  std::string_view scheme;
};
// The app text must equal the editor name passed to open_editor_extension_link byte for byte; an
// editor that is not listed gets no link.
constexpr EditorScheme kEditorSchemes[] = {
    {"Visual Studio Code", "vscode"},
    {"Visual Studio Code - Insiders", "vscode-insiders"},
    {"Cursor", "cursor"},
    {"Windsurf", "windsurf"},
    {"VSCodium", "vscodium"},
};

struct EditorBundle {
  std::string_view bundle_id;
  std::string_view app;
};
// Order matters: running_editor_app returns the first entry that is running, so with several
// editors open the earlier row wins.
constexpr EditorBundle kRunningEditors[] = {
    {"com.microsoft.VSCode", "Visual Studio Code"},
    {"com.microsoft.VSCodeInsiders", "Visual Studio Code - Insiders"},
    {"com.todesktop.230313mzl4w4u92", "Cursor"},
    {"com.exafunction.windsurf", "Windsurf"},
    {"com.vscodium", "VSCodium"},
};

// Only hexadecimal digits and "-" may reach a deep link.
bool is_link_id(std::string_view id) {
  // all_of is true for an empty range, so without this test an empty id would pass.
  if (id.empty()) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
  });
}

// Rounds down, so 1,999,999 ns gives 1. A negative duration gives 0, because the cast to unsigned
// would turn it into a huge number.
std::uint64_t whole_ms(std::chrono::nanoseconds d) {
  return d.count() < 0 ? 0 : static_cast<std::uint64_t>(d.count() / 1'000'000);
}

// The function-local static is built once, even under concurrent first calls, and is shared by the
// platforms built on the default dependencies.
HostAppCache& process_host_cache() {
  static HostAppCache cache;
  return cache;
}

}  // namespace

// None both for a tool without an agent row and for a row whose hook_agent is unset. Callers then
// skip the process scan.
std::optional<std::string_view> agent_process_name(std::string_view tool) {
  const AgentRow* row = agent_of_tool(tool);
  if (row == nullptr || !row->hook_agent) return std::nullopt;
  return row->process;
}

PlatformDeps system_platform_deps() {
  return PlatformDeps{os::system_services(), &process_editors(), &process_host_cache()};
}

MacPlatform::MacPlatform(std::string data_home) : MacPlatform(std::move(data_home), system_platform_deps()) {}

// The editors and host_cache pointers are borrowed: they must outlive this object, and be set
// before a method that uses them is called, since those methods dereference them directly.
MacPlatform::MacPlatform(std::string data_home, PlatformDeps deps)
    : data_home_(std::move(data_home)), deps_(std::move(deps)) {}

std::optional<std::string> MacPlatform::editor_for_folder(std::string_view folder) {
  auto windows = deps_.editors->list_windows();
  if (windows.empty()) return std::nullopt;
  std::string_view target = trim_trailing_separators(folder);
  std::string home = home_or_profile_folder();
  std::string_view home_trimmed = trim_trailing_separators(home);
  // At the home folder, or with an empty target, windows below the target no longer count;
  // otherwise any project under home would match a request for home itself.
  const bool at_home = target.empty() || (!home.empty() && target == home_trimmed);

  const OpenFolder* best = nullptr;
  std::size_t best_len = 0;
  for (const auto& w : windows) {
    std::string_view wf = trim_trailing_separators(w.folder);
    bool match = wf == target || (!at_home && lies_inside_folder(wf, target)) || lies_inside_folder(target, wf);
    if (!match) continue;
    std::size_t len = utf16_length(w.folder);
    // The longest folder wins: for target /a/b/c, a window on /a/b (4) beats one on /a (2). The
    // strict comparison keeps the earlier window on a tie.
    if (!best || len > best_len) {
      best = &w;
      best_len = len;
    }
  }
  if (!best) return std::nullopt;
  return best->folder;
}

std::optional<std::string> MacPlatform::agent_host_app(std::optional<std::string_view> tool) {
  if (!tool) return std::nullopt;
  if (*tool == agent_row(Agent::Claude).app_tool) return "Claude";
  auto name = agent_process_name(*tool);
  if (!name) return std::nullopt;
  // The override is asked before the cache and is not stored in it, so a change to it shows at
  // once.
  if (auto terminal = terminal_app_override()) return terminal;

  HostAppCache& cache = *deps_.host_cache;
  std::lock_guard lock(cache.mutex);  // held for the scan, so concurrent callers share one
  const auto now = deps_.os.clock->mono();
  if (auto it = cache.entries.find(*name); it != cache.entries.end()) {
    auto [at, answer] = it->second;
    // A time stamped later than now counts as fresh, which keeps the subtraction from going
    // negative.
    if (now < at || now - at < kHostCacheAge) return answer;
  }

  ProcessTable table = read_process_table(*deps_.os.processes);
  std::vector<std::int32_t> pids;
  for (const auto& [pid, info] : table)
    if (base_name(info.command) == *name) pids.push_back(pid);
  // Sorted so that the lowest pid is tried first, whatever order the table yields.
  std::sort(pids.begin(), pids.end());
  std::optional<std::string> answer;
  for (auto pid : pids) {
    for (const auto& ancestor : process_ancestors(table, pid)) {
      HostApp host = host_app_from_command(ancestor.command);
      // Unrecognised ancestors are stepped over, and the first recognised one decides for this
      // pid. If it is an editor, no answer is set and the next pid gets its turn.
      if (host.kind == HostApp::Kind::Unknown) continue;
      if (host.kind != HostApp::Kind::Editor) answer = host.name;
      break;
    }
    if (answer) break;
  }
  // A none is stored too, so a scan that found nothing is not repeated until the entry ages. The
  // age counts from before the scan.
  cache.entries[std::string(*name)] = {now, answer};
  return answer;
}

std::optional<std::string> MacPlatform::origin_host_app(std::optional<std::string_view> origin) {
  if (!origin) return std::nullopt;
  if (*origin == "cursor") return "Cursor";
  if (*origin == "chatgpt_app") return "ChatGPT";
  if (*origin == "claude_desktop") return "Claude";
  if (*origin == "cli") return terminal_app_override();
  return std::nullopt;
}

ActionResult MacPlatform::activate_app(std::string_view app) {
  auto done = os::activate_app_by_name(app, deps_.os);
  if (!done) return ActionResult::failure(done.error().message);
  return ActionResult::success("focus", whole_ms(*done));
}

ActionResult MacPlatform::open_folder(std::string_view folder) {
  return deps_.editors->open_folder(folder, std::nullopt);
}

ActionResult MacPlatform::open_folder_with(std::string_view editor, std::string_view folder) {
  return deps_.editors->open_folder(folder, editor);
}

// Works in two stages: the session's stored record, then, for terminal sessions only, a scan for
// agents whose working directory lies in the folder. Only the second marks its answer as guessed.
std::optional<HostMatch> MacPlatform::find_session_host(std::optional<std::string_view> session_id,
                                                        std::string_view tool, std::string_view folder,
                                                        bool in_terminal) {
  // A record without an application still names the agent's process, whose window can be
  // found; it answers when the scan below finds nothing.
  std::optional<HostMatch> process_only;
  if (session_id) {
    if (auto record = read_session_host(data_home_, *session_id)) {
      const bool alive = record->pid && deps_.os.processes->exists(*record->pid);
      // A recorded application counts if no pid was recorded or that process still exists. With a
      // dead pid the record is passed over and the scan decides.
      if (record->app && (!record->pid || alive))
        return HostMatch{record->app, record->tty, false, false, alive ? record->pid : std::nullopt};
      if (!record->app && alive) process_only = HostMatch{std::nullopt, record->tty, false, false, record->pid};
    }
  }
  auto name = agent_process_name(tool);
  if (!in_terminal || !name) return process_only;

  std::string_view wanted = folder;
  while (!wanted.empty() && wanted.back() == '/') wanted.remove_suffix(1);
  ProcessTable table = read_process_table(*deps_.os.processes);
  auto hosts = find_agent_hosts(table, *name, *deps_.os.processes);
  std::vector<AgentHost> matches;
  while (auto host = hosts.next()) {
    if (!host->app || !host->cwd) continue;
    std::string_view cwd = *host->cwd;
    // The character after the prefix must be a slash: /w/app accepts /w/app/src but refuses
    // /w/app2, whose next character is 2.
    if (cwd == wanted || (cwd.size() > wanted.size() && cwd.starts_with(wanted) && cwd[wanted.size()] == '/'))
      matches.push_back(std::move(*host));
  }
  if (matches.empty()) return process_only;
  // Matches must agree on the application; if they differ, there is no telling which one holds the
  // session.
  for (const auto& m : matches)
    if (*m.app != *matches.front().app) return process_only;
  HostMatch match;
  match.app = matches.front().app;
  // The tty and pid are filled in only for a single match. Two agents under iTerm in one folder
  // give app iTerm, no tty, no pid, and ambiguous set.
  if (matches.size() == 1) {
    match.tty = matches.front().tty;
    if (matches.front().pid > 0) match.pid = static_cast<std::uint32_t>(matches.front().pid);
  }
  match.ambiguous = matches.size() > 1;
  match.guessed = true;
  return match;
}

TabFocus MacPlatform::focus_terminal_tab(std::string_view app, std::string_view tty) {
  // No terminal here lets another program select one of its tabs by the tab's device: the
  // switch brings the terminal's window forward instead.
  (void)app, (void)tty;
  return TabFocus{};
}

bool MacPlatform::wait_frontmost(std::string_view app) {
  return os::wait_until_frontmost(app, kFrontWait, deps_.os);
}

bool MacPlatform::open_editor_extension_link(std::string_view editor, std::string_view tool,
                                             std::string_view session_id) {
  const EditorScheme* scheme = nullptr;
  for (const auto& s : kEditorSchemes)
    if (s.app == editor) scheme = &s;
  // The id is pasted into the link unescaped, so it is checked before any link is built.
  if (!scheme || !is_link_id(session_id)) return false;
  std::string link;
  if (is_agent_tool(tool, Agent::Codex)) {
    link = std::string(scheme->scheme) + "://openai.chatgpt/local/" + std::string(session_id);
  } else if (is_agent_tool(tool, Agent::Claude)) {
    // A Claude link is opened only when the session's transcript exists on disk; the Codex branch
    // has no such condition.
    auto transcript = session_transcript(data_home_, session_id);
    if (!transcript || !path_exists(*transcript)) return false;
    link = std::string(scheme->scheme) + "://anthropic.claude-code/open?session=" + std::string(session_id);
  } else {
    return false;
  }
  // Blocks the caller for 300 ms before the link is sent. The result then tells whether the open
  // request succeeded, not whether the editor showed the session.
  deps_.os.clock->sleep_for(kLinkDelay);
  return os::open_url_string(editor, link, deps_.os).has_value();
}

bool MacPlatform::open_codex_thread(std::string_view app, std::string_view thread_id) {
  if (!is_link_id(thread_id)) return false;
  return os::open_url_string(app, "codex://threads/" + std::string(thread_id), deps_.os).has_value();
}

bool MacPlatform::codex_thread_active(std::string_view thread_id) {
  // The vl:: qualifier is needed: inside the class the plain name finds this member, which hides
  // the free function.
  return vl::codex_thread_active(data_home_, thread_id, home_folder(), deps_.os);
}

std::optional<std::string> MacPlatform::session_origin(std::string_view session_id) {
  auto record = read_session_host(data_home_, session_id);
  // A missing record and a record without an origin look the same to the caller.
  if (!record || record->origin == OriginKind::None) return std::nullopt;
  return std::string(origin_kind_name(record->origin));
}

std::optional<std::string> MacPlatform::running_editor_app() {
  for (const auto& e : kRunningEditors)
    if (os::is_app_running(e.bundle_id, deps_.os)) return std::string(e.app);
  return std::nullopt;
}

WindowFocus MacPlatform::focus_host_window(std::uint32_t pid, std::string_view folder,
                                           std::optional<std::string_view> session_id) {
  auto windows = deps_.os.apps->client_windows();
  if (!windows) {
    // Only Unavailable, meaning windows cannot be listed here, leads to activation by process.
    if (windows.error().kind == ErrorKind::Unavailable) return focus_process_window(pid, folder);
    return {};  // a peer that did not answer this time: the road goes on by the application's name
  }
  if (windows->empty()) return {};
  ProcessTable table = read_process_table(*deps_.os.processes);
  auto self = table.find(static_cast<std::int32_t>(pid));
  if (self == table.end()) return {};
  // The chain starts with the agent itself, followed by its ancestors, and the first process in it
  // that owns a window is the only one tried.
  std::vector<ProcessInfo> chain{self->second};
  for (auto& a : process_ancestors(table, self->second.pid)) chain.push_back(std::move(a));

  for (const auto& owner : chain) {
    std::vector<const os::ClientWindow*> owned;
    for (const auto& w : *windows)
      if (w.pid == static_cast<std::uint32_t>(owner.pid)) owned.push_back(&w);
    if (owned.empty()) continue;

    // A terminal server or an editor keeps many windows in one process: the title tells
    // which one is the project's; the list runs top first, so the topmost wins a tie.
    const os::ClientWindow* chosen = nullptr;
    if (owned.size() > 1) {
      const std::string home = home_folder();
      for (const auto* w : owned)
        if (!chosen && title_names_folder(w->title, folder, home)) chosen = w;
      // The session's task is consulted only when no title named the folder.
      if (!chosen && session_id) {
        if (auto session = load_session(data_home_, *session_id); session && session->task) {
          std::string_view task = js_trim(*session->task);
          // The minimum of 3 bytes matters because an empty text is found in every title and a
          // very short one in many.
          for (const auto* w : owned)
            if (!chosen && task.size() >= 3 && w->title.find(task) != std::string::npos) chosen = w;
        }
      }
    }
    if (!chosen) chosen = owned.front();

    const auto start = deps_.os.clock->mono();
    // A refused activation ends the search as Failed; processes further up are not tried.
    if (auto done = deps_.os.apps->activate_window(chosen->id); !done)
      return WindowFocus{WindowFocus::Kind::Failed, {}, false, false, false, 0, done.error().to_string()};
    WindowFocus out;
    out.kind = WindowFocus::Kind::Focused;
    const HostApp host = host_app_from_command(owner.command);
    if (!chosen->app.empty())
      out.app = chosen->app;
    else if (!host.name.empty())
      out.app = host.name;
    out.only_window = owned.size() == 1;
    out.editor = host.kind == HostApp::Kind::Editor;
    const auto deadline = start + kFrontWait;
    for (;;) {
      // The active window is read before the deadline is checked, so it is looked at at least
      // once. On a timeout or a failed read the result is still Focused, with in_front left false.
      auto active = deps_.os.apps->active_window();
      if (!active) break;
      if (*active == chosen->id) {
        out.in_front = true;
        break;
      }
      if (deps_.os.clock->mono() >= deadline) break;
      deps_.os.clock->sleep_for(kFrontPoll);
    }
    out.ms = whole_ms(std::chrono::duration_cast<std::chrono::nanoseconds>(deps_.os.clock->mono() - start));
    return out;
  }
  return {};
}

WindowFocus MacPlatform::focus_process_window(std::uint32_t pid, std::string_view folder) {
  // A desktop that lists no windows may still bring forward the window of a process (GNOME
  // Shell through our extension): it walks up from the agent itself and prefers the title
  // that holds the folder's name.
  std::string_view trimmed = trim_trailing_separators(folder);
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is used. For
  // /w/app the word is app.
  std::string_view word = trimmed.substr(trimmed.rfind('/') + 1);
  const auto start = deps_.os.clock->mono();
  auto done = deps_.os.apps->activate_process_window(pid, word);
  if (!done) {
    const ErrorKind kind = done.error().kind;
    if (kind == ErrorKind::Unavailable) {
      WindowFocus none;
      none.kind = WindowFocus::Kind::Unsupported;
      return none;
    }
    // NotFound becomes the default NoWindow result, while errors other than these two are reported
    // as Failed with their message.
    if (kind == ErrorKind::NotFound) return {};
    return WindowFocus{WindowFocus::Kind::Failed, {}, false, false, false, 0, done.error().to_string()};
  }
  WindowFocus out;
  out.kind = WindowFocus::Kind::Focused;
  // Read after the activation and only to describe the host. If the agent has left the table, the
  // result stays Focused, without an application name.
  ProcessTable table = read_process_table(*deps_.os.processes);
  if (auto self = table.find(static_cast<std::int32_t>(pid)); self != table.end()) {
    for (const auto& a : process_ancestors(table, self->second.pid)) {
      const HostApp host = host_app_from_command(a.command);
      if (host.kind == HostApp::Kind::Unknown) continue;
      if (!host.name.empty()) out.app = host.name;
      out.editor = host.kind == HostApp::Kind::Editor;
      break;
    }
  }
  // The shell says it activated a window of that process, not which of its windows.
  out.in_front = true;
  out.only_window = false;
  out.ms = whole_ms(std::chrono::duration_cast<std::chrono::nanoseconds>(deps_.os.clock->mono() - start));
  return out;
}

bool title_names_folder(std::string_view title, std::string_view folder, std::string_view home) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  // The root is refused because a slash alone would be found in any title that shows a path.
  if (folder.empty() || folder == "/") return false;
  if (title.find(folder) != std::string_view::npos) return true;
  std::string_view h = trim_trailing_separators(home);
  if (!h.empty() && lies_inside_folder(folder, h)) {
    // With home /home/u, the folder /home/u/app is also looked for as ~/app.
    std::string tilde = "~" + std::string(folder.substr(h.size()));
    if (title.find(tilde) != std::string_view::npos) return true;
  }
  std::string_view name = folder.substr(folder.rfind('/') + 1);
  if (name.empty()) return false;
  auto is_name_char = [](char c) {
    auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up belong to UTF-8 characters beyond ASCII and count as part of a name. The
    // unsigned cast is required, since isalnum is undefined for negative values.
    return u >= 0x80 || std::isalnum(u) || c == '_' || c == '-' || c == '.';
  };
  // A rejected hit does not end the search: for app in "app2 app", position 0 fails on the 2 and
  // position 5 matches.
  for (std::size_t at = title.find(name); at != std::string_view::npos; at = title.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    // A trailing "." ends a sentence rather than continuing the name.
    const bool before_ok = at == 0 || !is_name_char(title[at - 1]);
    // For the name app, a title ending in "app." matches, but "app.js" does not, because a name
    // character follows the dot.
    const bool after_ok = end == title.size() || !is_name_char(title[end]) ||
                          (title[end] == '.' && (end + 1 == title.size() || !is_name_char(title[end + 1])));
    if (before_ok && after_ok) return true;
  }
  return false;
}

PlatformFactory open_platform(std::string data_home) {
  // The captured string is const inside the lambda, so each call copies it and the factory can be
  // called again.
  return [data_home = std::move(data_home)]() -> std::unique_ptr<Platform> {
    return std::make_unique<MacPlatform>(data_home);
  };
}

std::vector<OpenFolder> list_open_folders() { return list_editor_windows(); }

}  // namespace vl
