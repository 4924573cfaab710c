/*
 * Merges hook entries into the agents' settings files and keeps the user's choice in marker files
 * of the local store folder. set_serverless_mode switches the mode and, when turning it on, goes
 * through prompt_connect_agents, which resumes a pending connection or asks. Either way a
 * connection runs through run_connect, which finds the `vl` command, installs the hooks agent by
 * agent, and then logs and announces the results. The shell state is borrowed only in short scopes
 * that copy values out or store them, so no borrow is held during file work, a worker's stop or a
 * dialog.
 */
#include "app/shell/connect.h"

#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>

#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/ui_thread.h"
#include "app/shell/desktop.h"
#include "app/shell/desktop_entry.h"
#include "app/shell/single_instance.h"
#include "core/agent/hooks.h"
#include "core/local/registry.h"
#include "core/local/store.h"
#include "core/os/child.h"
#include "core/server/config.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

std::string connect_later_path(const std::string& data_home) {
  return join_path(local_store_dir(data_home), "connect.later");
}
// While this marker exists, prompt_connect_agents takes the resume path and never reaches its
// question.
std::string connect_pending_path(const std::string& data_home) {
  return join_path(local_store_dir(data_home), "connect.pending");
}
std::string server_chosen_path(const std::string& data_home) {
  return join_path(local_store_dir(data_home), "server.chosen");
}

// A marker of the `local` folder: the ISO time and a line feed. Errors are ignored.
void write_local_marker(const std::string& data_home, const std::string& path) {
  (void)ensure_dir(local_store_dir(data_home));
  (void)write_file_atomic(path, now_iso() + "\n");
}

// Both flags stay false, so run_connect counts the agent as not connected and keeps the pending
// marker for another try.
ConnectResult skipped(const std::string& path, std::string message) {
  return ConnectResult{to_valid_utf8(path), std::move(message), false, false};
}

}  // namespace

std::string locate_vl_command(const VlSearch& search) {
  const bool linked_usable = is_executable_file(search.linked);
  // The link is taken first only for an installed program or when the program is the link itself.
  // Any other program, say one started from a build folder, searches PATH first and falls back to
  // the link below.
  if ((search.installed || search.program == search.linked) && linked_usable) return search.linked;
  std::string folders = search.path_list;
  // The colon is added only after a non-empty list: "/usr/bin" becomes "/usr/bin:/usr/local/bin",
  // while an empty list becomes just "/usr/local/bin". A leading colon would make an empty entry,
  // which by PATH convention means the current folder.
  folders += folders.empty() ? "" : ":";
  folders += "/usr/local/bin";
  if (auto found = os::find_executable("vl", folders)) return *found;
  if (linked_usable) return search.linked;
  return "vl";
}

std::string locate_vl_command(const std::string& data_home) {
  VlSearch search;
  search.linked = join_path(join_path(data_home, "bin"), "vl");
  search.program = running_program_path();
  search.installed = installed_layout_at(search.program).has_value();
  std::string path = env_or_empty("PATH");
  // A PATH that is not valid UTF-8 is dropped whole, which leaves /usr/local/bin as the only
  // folder searched.
  search.path_list = is_valid_utf8(path) ? path : std::string();
  return locate_vl_command(search);
}

// The merge is worked out in memory and the file is written in one step at the end, so each
// earlier return leaves the file as it was.
ConnectResult install_agent_hooks(const std::string& path, HookAgent agent, std::string_view vl) {
  const std::string cannot_read = localize("설정 파일을 읽을 수 없습니다", "cannot read the settings file");
  JsonFile file = read_json_file(path);
  // A file that is there but could not be read as text (a folder, no permission, invalid
  // UTF-8) is not ours to replace.
  if (file.state == JsonFileState::Unreadable || (file.state == JsonFileState::Absent && link_status(path))) {
    return skipped(path, cannot_read);
  }
  // A file that does not exist starts as an empty object, and the write below then creates it.
  Json settings = file.state == JsonFileState::Object ? file.object : Json::object();
  const Json* current = json_find(settings, "hooks");
  // A missing "hooks" key gives a null pointer and is fine: the merge then starts from an empty
  // object. Only a value of another type stops here.
  if (current != nullptr && !current->is_object()) return skipped(path, unknown_hooks_shape_note());
  auto built = build_hook_entries(agent, vl);
  if (!built) return skipped(path, built.error().to_string());
  HookMerge merged = merge_hook_entries(current != nullptr ? *current : Json::object(), *built);
  if (!merged.understood) return skipped(path, unknown_hooks_shape_note());
  // Zero changes means the entries are already there. The file is not rewritten, and the result is
  // installed but not updated, which lets a repeated run count as complete.
  if (merged.changes == 0) {
    return ConnectResult{to_valid_utf8(path), localize("이미 설치됨", "already installed"), false, true};
  }
  // `current` points into `settings`, so it must not be used once this assignment has replaced the
  // value. Only `hooks` is moved out of `merged`; its change count is still read for the message.
  settings["hooks"] = std::move(merged.hooks);
  if (auto written = write_json_with_backup(path, settings); !written) {
    return skipped(path, written.error().to_string());
  }
  std::string message =
      agent == HookAgent::Codex
          ? localize(fmt::format("훅 {}개 추가 — Codex 에서 /hooks 로 한 번 신뢰해 주세요", merged.changes),
                     fmt::format("{} hooks added — trust them once with /hooks in Codex", merged.changes))
          : localize(fmt::format("훅 {}개 추가", merged.changes), fmt::format("{} hooks added", merged.changes));
  return ConnectResult{to_valid_utf8(path), std::move(message), true, true};
}

// An untouched file whose message is "already installed" gives a line ending in "skip (already
// installed)"; without a message the parentheses are left out.
std::string connect_log_line(const ConnectResult& result) {
  std::string line = "연결 · " + result.path + " — " + (result.updated ? "update" : "skip");
  if (result.message) line += " (" + *result.message + ")";
  return line;
}

std::string connected_notification_text(const std::vector<ConnectResult>& results) {
  bool codex = false;
  for (const ConnectResult& result : results) {
    // Only an updated file counts: when Codex already had its hooks, the request to trust them is
    // not repeated.
    if (result.updated && result.path.find(".codex") != std::string::npos) codex = true;
  }
  if (codex) {
    return localize(
        "연결했습니다. 열려 있는 Claude Code·Codex 는 다시 시작해 주세요 — 첫 세션이 들어오면 알려 드립니다. Codex 에서는 /hooks 로 한 번 신뢰해 주세요.",
        "Connected. Restart any open Claude Code or Codex sessions — you'll be told when the first one arrives. "
        "In Codex, trust the hooks once with /hooks.");
  }
  return localize("연결했습니다. 열려 있는 Claude Code 는 다시 시작해 주세요 — 첫 세션이 들어오면 알려 드립니다.",
                  "Connected. Restart any open Claude Code sessions — you'll be told when the first one arrives.");
}

namespace {

// Whether the agent is there, by its row's installed_mark.
bool agent_installed(const AgentRow& row, const vl::AgentHomes& homes) {
  // Three cases: no mark means the agent is taken as present, an empty mark asks for the agent's
  // home itself, and any other mark asks for that entry inside the home.
  if (!row.installed_mark) return true;
  const std::string& home = agent_home(row, homes);
  if (row.installed_mark->empty()) return file_status(home).has_value();
  return link_status(join_path(home, *row.installed_mark)).has_value();
}

// Installs the hooks of every agent that is there: Claude Code always, Codex when its home
// exists, Gemini CLI when <gemini home>/.gemini exists.
std::vector<ConnectResult> install_all_agents(const vl::AgentHomes& homes, std::string_view vl) {
  std::vector<ConnectResult> results;
  for (const AgentRow& row : kAgents) {
    if (!row.hook_agent || !agent_installed(row, homes)) continue;
    results.push_back(install_agent_hooks(hook_file_path(*row.hook_agent, homes), *row.hook_agent, vl));
  }
  return results;
}

// A Chosen run writes the pending marker, logs every result and always notifies. A Resume run
// finds the marker already there, logs only agents that changed or still fail, and stays quiet
// when it added nothing.
enum class ConnectRun {
  Chosen,  // the user chose to connect just now
  Resume,  // a start finishes a connection that did not reach every agent
};

void run_connect(const ShellStateHandle& shell, ConnectRun run) {
  VL_ASSERT_UI_THREAD();
  std::string data_home;
  vl::AgentHomes homes;
  LogPath log;
  {
    // Copied out in a scope of its own so that the borrow ends before the settings files are read
    // and written.
    auto state = shell->borrow();
    data_home = state->data_home;
    homes = state->agent_homes;
    log = state->log_path;
  }
  // Written before the first file is touched, so that a connection cut short by a kill is
  // finished by the next start.
  const std::string pending = connect_pending_path(data_home);
  if (run == ConnectRun::Chosen) write_local_marker(data_home, pending);
  const std::vector<ConnectResult> results = install_all_agents(homes, locate_vl_command(data_home));

  bool complete = true;
  bool added = false;
  for (const ConnectResult& result : results) {
    // `installed` decides completeness and `updated` decides whether there is news. With Claude
    // Code already connected and Codex skipped, complete and added are both false: the pending
    // marker stays and a resumed run ends without a notification.
    complete = complete && result.installed;
    added = added || result.updated;
    // A resumed run reports only what still had to be done.
    if (run == ConnectRun::Chosen || !result.installed || result.updated) {
      append_app_log(log, connect_log_line(result));
    }
  }
  if (complete) (void)remove_file(pending);
  // This comes after the marker's removal, so a resumed run that finds everything in place still
  // clears it. Returning here also keeps a failing agent from resetting first_session_since and
  // notifying again at each resume.
  if (run == ConnectRun::Resume && !added) return;

  (void)remove_file(connect_later_path(data_home));
  shell->borrow_mut()->first_session_since = static_cast<std::int64_t>(now_ms());
  post_notification("Vorlane", connected_notification_text(results));
}

}  // namespace

void connect_agents(const ShellStateHandle& shell) { run_connect(shell, ConnectRun::Chosen); }

// The order of the checks matters: a pending connection is resumed before Claude Code's hooks are
// looked at, because those may be in place while another agent still lacks its own.
void prompt_connect_agents(const ShellStateHandle& shell, bool force) {
  VL_ASSERT_UI_THREAD();
  std::string data_home;
  std::string home;
  {
    auto state = shell->borrow();
    data_home = state->data_home;
    home = state->agent_homes.home;
  }
  if (!is_serverless_mode(data_home) || is_test_variant()) return;
  // The user already chose to connect: finish it without asking again.
  if (link_status(connect_pending_path(data_home))) return run_connect(shell, ConnectRun::Resume);
  if (claude_hooks_installed(home)) return;
  // `force` overrides only an earlier "Later"; the mode, the test variant and hooks already
  // installed still end the call above.
  if (!force && link_status(connect_later_path(data_home))) return;

  bool connect = false;
  if (const auto answer = env_text("VORLANE_CONNECT_ANSWER")) {
    connect = *answer == "connect";
  } else {
    std::string text = localize(
        "AI 세션이 지금 무엇을 하는지 알 수 있게, Claude Code(~/.claude/settings.json)와 Codex(~/.codex/hooks.json)에 훅을 넣습니다. "
        "Gemini CLI 가 깔려 있으면 ~/.gemini/settings.json 에도 넣습니다. 기존 설정은 그대로 두고 .bak 으로 백업합니다. "
        "메뉴에서 언제든 해제할 수 있습니다.\n\n이미 열려 있는 Claude Code·Codex 는 다시 시작해야 연결됩니다.",
        "So Vorlane can see what your AI sessions are doing, it adds hooks to Claude Code (~/.claude/settings.json) "
        "and Codex (~/.codex/hooks.json) — and to ~/.gemini/settings.json if Gemini CLI is installed. Your existing "
        "settings stay as they are and are backed up as .bak. You can disconnect any time from the menu.\n\n"
        "Restart any Claude Code or Codex sessions that are already open.");
    // show_alert returns true for anything but the first button, hence the negation. A dismissed
    // or unavailable dialog therefore counts as "Later" and writes the marker below.
    connect = !show_alert(localize("Claude Code·Codex 에 연결할까요?", "Connect to Claude Code and Codex?"), text,
                          localize("연결", "Connect"), localize("나중에", "Later"));
  }
  if (connect) {
    connect_agents(shell);
  } else {
    write_local_marker(data_home, connect_later_path(data_home));
  }
}

void set_serverless_mode(const ShellStateHandle& shell, bool on) {
  VL_ASSERT_UI_THREAD();
  std::string data_home;
  LogPath log;
  std::shared_ptr<WakeupChannel> wakeup;
  {
    auto state = shell->borrow();
    data_home = state->data_home;
    log = state->log_path;
    // The shared pointer is copied so that the channel stays alive until the send at the end,
    // whatever happens to the state meanwhile.
    wakeup = state->poll_wakeup;
  }
  // The flag has to be written before the prompt below, which checks the mode itself and returns
  // at once when it is off. A failed write is logged and the switch carries on.
  if (Status written = write_serverless_flag(on, data_home); !written) {
    append_app_log(log, "서버 없이 쓰기 표시를 못 바꿨다: " + written.error().message);
  }
  if (on) {
    (void)remove_file(server_chosen_path(data_home));
    append_app_log(log, "서버 없이 쓰기 켬");
    std::optional<WorkerHandle> worker;
    {
      auto state = shell->borrow_mut();
      // The handle is taken out under the borrow and stopped after it ends. The explicit reset is
      // needed because a moved-from optional still holds a value.
      worker = std::move(state->worker);
      state->worker.reset();
      state->server_snapshot.reset();
      state->poll_error.reset();
    }
    stop_agent_worker(worker, read_agent_lock);
    // Called with no borrow held, since the question runs a nested event loop in which other code
    // may need the state.
    prompt_connect_agents(shell, true);
  } else {
    write_local_marker(data_home, server_chosen_path(data_home));
    append_app_log(log, "서버 없이 쓰기 끔");
  }
  // Sent last, so that the poll wakes to the changed flag and the cleared state. When switching
  // on, that is after any question has been answered.
  if (wakeup) wakeup->send();
}

}  // namespace vl::app
