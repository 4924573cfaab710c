/*
 * Writes one line to `calls` for each public call, then answers from a field the test has set, so
 * a test can check the order of calls as well as their arguments. Answers that depend on a key go
 * through lookup(), and both folder opens draw on one queue through next_open(). Most other
 * methods hand back a field as it stands, whatever arguments they were given.
 */
#include "tests/support/fake_platform.h"

#include <fmt/format.h>

namespace vl {
namespace {

// Logs an absent argument as "-", so that it differs from an empty one: agent_host_app(-) against
// agent_host_app().
std::string opt(std::optional<std::string_view> v) { return v ? std::string(*v) : "-"; }

template <typename Map>
std::optional<std::string> lookup(const Map& map, std::optional<std::string_view> key) {
  // An absent key and a key missing from the map both give nullopt; only the line in `calls` tells
  // them apart.
  if (!key) return std::nullopt;
  auto it = map.find(std::string(*key));
  return it == map.end() ? std::nullopt : std::optional<std::string>(it->second);
}

}  // namespace

std::optional<std::string> FakePlatform::editor_for_folder(std::string_view folder) {
  calls.push_back(fmt::format("editor_for_folder({})", folder));
  return editor_folder;
}

std::optional<std::string> FakePlatform::agent_host_app(std::optional<std::string_view> tool) {
  calls.push_back(fmt::format("agent_host_app({})", opt(tool)));
  return lookup(agent_hosts, tool);
}

std::optional<std::string> FakePlatform::origin_host_app(std::optional<std::string_view> o) {
  calls.push_back(fmt::format("origin_host_app({})", opt(o)));
  return lookup(origin_hosts, o);
}

ActionResult FakePlatform::activate_app(std::string_view app) {
  calls.push_back(fmt::format("activate_app({})", app));
  // The entry stays in the map, so repeated activations of one app give the same result, unlike
  // the queue behind the folder opens.
  if (auto it = activations.find(std::string(app)); it != activations.end()) return it->second;
  return ActionResult::success("focus", 5);
}

ActionResult FakePlatform::next_open() {
  if (folder_opens.empty()) return ActionResult::success("app", 7, "Visual Studio Code");
  // The result is copied out before pop_front() destroys the element. With two results queued, the
  // first two opens take them in order, whichever open method is called, and the third gets the
  // default success.
  ActionResult r = folder_opens.front();
  folder_opens.pop_front();
  return r;
}

ActionResult FakePlatform::open_folder(std::string_view folder) {
  calls.push_back(fmt::format("open_folder({})", folder));
  return next_open();
}

ActionResult FakePlatform::open_folder_with(std::string_view editor, std::string_view folder) {
  calls.push_back(fmt::format("open_folder_with({}, {})", editor, folder));
  return next_open();
}

std::optional<HostMatch> FakePlatform::find_session_host(std::optional<std::string_view> session_id,
                                                         std::string_view tool, std::string_view folder,
                                                         bool in_terminal) {
  calls.push_back(
      fmt::format("find_session_host({}, {}, {}, {})", opt(session_id), tool, folder, in_terminal));
  return session_host;
}

TabFocus FakePlatform::focus_terminal_tab(std::string_view app, std::string_view tty) {
  calls.push_back(fmt::format("focus_terminal_tab({}, {})", app, tty));
  return tab_focus;
}

bool FakePlatform::wait_frontmost(std::string_view app) {
  calls.push_back(fmt::format("wait_frontmost({})", app));
  // Compares whole names and answers at once, without waiting; an empty list gives false.
  for (const auto& a : frontmost_apps)
    if (a == app) return true;
  return false;
}

bool FakePlatform::open_editor_extension_link(std::string_view editor, std::string_view tool,
                                              std::string_view session_id) {
  calls.push_back(fmt::format("open_editor_extension_link({}, {}, {})", editor, tool, session_id));
  return extension_link_opens;
}

bool FakePlatform::open_codex_thread(std::string_view app, std::string_view thread_id) {
  calls.push_back(fmt::format("open_codex_thread({}, {})", app, thread_id));
  return codex_thread_opens;
}

bool FakePlatform::codex_thread_active(std::string_view thread_id) {
  calls.push_back(fmt::format("codex_thread_active({})", thread_id));
  return thread_active;
}

std::optional<std::string> FakePlatform::session_origin(std::string_view session_id) {
  calls.push_back(fmt::format("session_origin({})", session_id));
  return origin;
}

std::optional<std::string> FakePlatform::running_editor_app() {
  calls.push_back("running_editor_app()");
  return running_editor;
}

WindowFocus FakePlatform::focus_host_window(std::uint32_t pid, std::string_view folder,
                                            std::optional<std::string_view> session_id) {
  calls.push_back(fmt::format("focus_host_window({}, {}, {})", pid, folder, opt(session_id)));
  return host_window;
}

}  // namespace vl
