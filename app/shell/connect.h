// Connecting the agents and server-less mode.
//
// The board learns about sessions only through hooks that run `vl` inside Claude Code,
// Codex and Gemini CLI. connect_agents merges the hook entries into each agent's settings
// file (the user's own entries stay, the old file is kept as "<file>.bak") and tells the
// user; prompt_connect_agents offers that once to a server-less user who has not connected;
// set_serverless_mode switches between this machine alone and a team server. Nothing else
// in the application writes hook entries: start-up only re-points existing ones and
// finishes, through the prompt, a connection the user chose that did not reach every agent.
//
// Files in the `local` folder: `connect.later` (the prompt was answered "Later"; only its
// presence counts; removed by every connect_agents), `connect.pending` (the user chose to
// connect and some agent is not connected yet: written before the first agent file is
// touched, removed once a run leaves every agent that is there connected) and
// `server.chosen` (the user switched server-less mode off; removed when it is switched on),
// each holding the ISO time and a line feed. Marker errors are ignored.
//
// User-interface thread: the question and the notification need it; file work is inline.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/state.h"
#include "core/agent/hooks.h"

namespace vl::app {

// The outcome of one agent settings file.
struct ConnectResult {
  std::string path;                    // the file, invalid UTF-8 replaced
  std::optional<std::string> message;  // what happened, in the user's language
  bool updated = false;                // "update": entries were added and the file written; else "skip"
  bool installed = false;              // the hooks are in place afterwards: added now or already there

  bool operator==(const ConnectResult&) const = default;
};

// What decides which `vl` the hooks run.
struct VlSearch {
  std::string linked;       // <data home>/bin/vl
  std::string program;      // the running program's path
  bool installed = false;   // the running program is an installed one
  std::string path_list;    // PATH (empty when unset or not valid UTF-8)
};

// The `vl` command for the hooks: the data folder's link when the running program is
// installed (or is that link) and the link is an executable file; else the first `vl` of
// PATH or /usr/local/bin; else the link when it is executable; else the
// bare word "vl" (the agents must then find it on their own PATH).
std::string locate_vl_command(const VlSearch& search);
// The same for this process.
std::string locate_vl_command(const std::string& data_home);

// Merges the hook entries of `agent` (running `vl`) into the settings file at `path`. A file
// that exists but is not one readable JSON object is left alone ("cannot read the settings
// file"), and so is one whose "hooks", or one of our events under it, is of another kind
// than we know (unknown_hooks_shape_note) or that write_json_with_backup refuses
// (read-only, numbers that would change: the error's text); a missing file is created.
ConnectResult install_agent_hooks(const std::string& path, HookAgent agent, std::string_view vl);

// The app.log line of one result: "연결 · <path> — update|skip[ (<message>)]".
std::string connect_log_line(const ConnectResult& result);

// The notification text after connecting: it names Codex when some result of a Codex file
// (a path holding ".codex") was updated.
std::string connected_notification_text(const std::vector<ConnectResult>& results);

// Writes `connect.pending`, installs the hooks for Claude Code (always), Codex (when its
// home exists) and Gemini CLI (when <gemini home>/.gemini exists), logs every result,
// removes `connect.pending` when every result is installed, removes `connect.later`, sets
// `first_session_since` to now and posts the notification. Never fails as a whole.
void connect_agents(const ShellStateHandle& shell);

// With server-less mode on and not in the test variant: when `connect.pending` exists, runs
// the connection again without asking, logging only the agents that were still missing
// (with why they failed, if they did) and, when hooks were added, setting
// `first_session_since` and posting the notification. Otherwise asks whether to connect,
// when Claude Code's hooks are missing; unless `force`, also not when `connect.later` exists.
// VORLANE_CONNECT_ANSWER answers without a dialog ("connect" connects, anything else is
// "Later"). "Later" writes `connect.later`. No borrow of ShellState is held while asking.
void prompt_connect_agents(const ShellStateHandle& shell, bool force);

// On: writes the server-less flag, removes `server.chosen`, logs "서버 없이 쓰기 켬", stops
// the agent worker, drops the team data and the poll error, and offers to connect (forced).
// Off: removes the flag, writes `server.chosen`, logs "서버 없이 쓰기 끔". Both wake the poll.
void set_serverless_mode(const ShellStateHandle& shell, bool on);

}  // namespace vl::app
