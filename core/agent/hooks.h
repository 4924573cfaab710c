// The agents' hook entries and tool-server entries that run the companion program `vl`.
//
// Claude Code, Codex and Gemini CLI run shell commands at fixed points of a session; each
// of our hooks runs `vl live <step>`, which records the step in the local store. This
// module builds those entries, merges them into an agent's settings file without touching
// the user's own hooks, tells whether Claude Code's hooks are there, removes them, and at
// every start re-points existing entries that name a bare `vl` to its full path. It never
// creates a tool-server entry.
//
// The files belong to other programs: keys keep their order, every key, value and hook of
// the user's stays, and the file is written back as two-space indented JSON. Only hooks in
// the exact forms that build_hook_entries writes (whatever path to `vl` they name) count as
// ours. A rewrite goes through a temporary sibling and a rename onto the file itself (onto
// the target of a symbolic link, which stays a link), keeping the file's mode, after a copy
// of the old content to "<name>.bak" whose mode is the old file's. A file that the owner
// cannot write, or whose numbers would not be written back as the same text, is left alone.
//
// Paths of `vl` are written into shell commands in the quoting of core/agent/shell_path.h:
// the plain path, the path in double quotes when it holds blanks, or an escaped
// single-quoted word for any other character; a path with a control character is refused.
// Detection and re-pointing recognise all three forms.
//
// Plain functions on the caller's thread; the shared state is the compiled patterns and the
// record of what this process last wrote to each file (guarded by a lock).
// Reading an agent's file never fails loudly (absent or unreadable); writers return the
// I/O error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/agents.h"
#include "core/shared/error.h"
#include "core/shared/json.h"

namespace vl {

// The agents' home folders from the environment: $HOME, and for each agent whose row names a
// variable its value when set and not empty, else its row's home_default below $HOME.
AgentHomes agent_homes();

// The agents' files: a hook file below the agent's home folder, a tool-server file below
// $HOME (core/agent/agents.h names them).
std::string hook_file_path(HookAgent agent, const AgentHomes& homes);
std::string servers_file_path(Agent agent, const AgentHomes& homes);
std::string claude_settings_path(const AgentHomes& homes);   // <home>/.claude/settings.json
std::string codex_hooks_path(const AgentHomes& homes);       // <codex_home>/hooks.json
std::string gemini_settings_path(const AgentHomes& homes);   // <gemini_home>/.gemini/settings.json
std::string claude_servers_path(const AgentHomes& homes);    // <home>/.claude.json
std::string cursor_servers_path(const AgentHomes& homes);    // <home>/.cursor/mcp.json

// ---- recognising `vl` commands ----------------------------------------------------------

// `text` as a shell word: unchanged when plain, in double quotes when it holds blanks, an
// escaped single-quoted word otherwise. Invalid for a control character or invalid UTF-8.
Result<std::string> quote_if_spaced(std::string_view text);
// The end of the bare program word `vl` (optionally quoted, ".cmd" or ".exe") at the start
// of `command`, when it is followed by the end or by white space; none otherwise. The text
// is not trimmed here.
std::optional<std::size_t> match_vl_command(std::string_view command);
// The command trimmed, with a path to `vl` at its start (in any of the quoting forms)
// replaced by the bare word "vl": `"/My Tools/vl" live start` gives "vl live start".
std::string normalize_vl_command(std::string_view command);
// True when the trimmed command is one of ours: `vl` (bare or by a path, in any quoting
// form) followed by exactly "live <step>", optionally " --source codex|gemini", and for the
// step "end" optionally " --ingest" (white-space runs between the words). A command that
// merely mentions `vl live` ("echo /x/vl live", "/x/vl live tick; notify") is the user's.
bool is_vl_hook_command(std::string_view command);

// ---- hook entries ------------------------------------------------------------------------

// {"hooks": [{"type": "command", "command": command}]}
Json hook_group_json(std::string_view command);
// The events of `agent` (its row's hook_events: the kEveryAgentsEvents that every agent has,
// then its own), each with one group running `vl` (the command text for the program: its
// full path, or the bare "vl"), with `--source` for an agent whose row passes one. Invalid
// when `vl` cannot be written as a shell word (quote_if_spaced). Codex's hooks also carry
// the name Codex lists them by ("statusMessage") and a time limit in seconds ("timeout": 10, SessionEnd 3).
Result<Json> build_hook_entries(HookAgent agent, std::string_view vl);

struct HookMerge {
  Json hooks = Json::object();  // the merged entries; `current` is not modified
  unsigned changes = 0;         // 0: already installed (or not understood)
  bool understood = true;       // false: a built event's value in `current` is not an array;
                                // nothing is merged and `hooks` is `current`
};
// Merges `built` into `current` (the agent file's "hooks" object; anything else counts as
// empty): per built event, our hooks that are not one of the new hooks (the same command,
// holding every member of the new hook but "type"; members a user added do not matter) are
// taken out of their groups, a group left without hooks is dropped (1 change per event), and each
// new group whose command no hook of the event has yet is appended (1 change each). The
// user's hooks and groups stay where they were, in front.
HookMerge merge_hook_entries(const Json& current, const Json& built);
// True when every command of build_hook_entries(Claude, "vl") is the command of some hook
// under its event, whatever path to `vl` it names.
bool has_vl_hooks(const Json& hooks);
// has_vl_hooks of <home>/.claude/settings.json; false when it is absent or unreadable.
bool claude_hooks_installed(std::string_view home);

// ---- removal and re-pointing ------------------------------------------------------------

enum class SetupChangeKind { Create, Update, Skip };

// One report line.
struct SetupChange {
  std::string path;                 // the file, invalid UTF-8 replaced
  std::optional<std::string> note;  // in the user's language
  SetupChangeKind kind = SetupChangeKind::Update;
  bool operator==(const SetupChange&) const = default;
};

// The note of a file whose "hooks", or an event under it, is not of the kind we know.
std::string unknown_hooks_shape_note();

// Removes every hook of ours from the hook file of every agent with hooks (in the order of
// kAgents: Claude Code, Codex, Gemini CLI), with each group and event that only this leaves
// empty, and "hooks" itself when nothing is left in it. A file that was rewritten is reported as `update` ("{n} hooks
// removed"); as `skip`: a file that is not one JSON object ("cannot read"), one whose
// "hooks" is not an object (unknown_hooks_shape_note) and a failed write (the error's text).
// Absent files and files without hooks of ours are not reported.
std::vector<SetupChange> remove_agent_hooks(const AgentHomes& homes);
// Re-points to `vl_path` every hook command of ours (all hooks of every group) that runs the
// bare word `vl`, and the "vorlane" (or former "trevalon") tool-server entry of Claude Code
// and Cursor whose command is the bare word; Codex hooks of ours that lack a name or a time
// limit get them. Nothing is done for an empty or relative path.
// Files written are reported as `update`, a failed write as `skip` with the error's text;
// nothing is ever created. Invalid when `vl_path` cannot be written as a shell word (nothing
// is then changed).
Result<std::vector<SetupChange>> pin_vl_path(std::string_view vl_path, const AgentHomes& homes);

// Completes the installations made by an earlier version: in each hook file that holds, for
// each of the kEveryAgentsEvents every agent has (start, running, tick, waiting, end), a hook of
// ours running that step, every other event of build_hook_entries(agent, vl_path) under
// which no hook of ours runs its step gets the built group, after the groups there. Hooks of
// ours that are there stay as they are (whatever path they name), and so does everything of
// the user's; any other file, and an event that is not an array, is not touched. Files written are reported as `update`, a failed write as `skip`
// with the error's text. Nothing is done for an empty or relative path; invalid when
// `vl_path` cannot be written as a shell word.
Result<std::vector<SetupChange>> complete_vl_hooks(std::string_view vl_path, const AgentHomes& homes);

// ---- the agents' JSON files ------------------------------------------------------------

enum class JsonFileState { Absent, Unreadable, Object };
struct JsonFile {
  JsonFileState state = JsonFileState::Absent;
  Json object = Json::object();  // the file's object (keys in file order) when state is Object
};
// Absent when the file cannot be read as UTF-8 text (missing, a folder, no permission,
// invalid UTF-8); Unreadable when it is not one JSON object; otherwise the object (a key
// given twice keeps its first place and its last value).
JsonFile read_json_file(const std::string& path);
// Creates the folder, copies what is at `path` to "<path>.bak" (same mode), then replaces
// the file (the target of a link at `path`) with the object as two-space indented JSON and
// a line feed, through a temporary sibling and a rename, keeping its mode (0600 for a new
// file). The copy is not made when the file still holds what this process last wrote to
// it, so the ".bak" keeps the user's bytes from before our first change. Invalid, and
// nothing written, when the owner has no write bit on the file or when a number in it would
// be written back differently ("1.0", "1e3", an integer beyond 64 bits): re-reading and
// re-writing every number of the old text must give its very characters. Returns the
// first error; after a failed copy the file is untouched.
Status write_json_with_backup(const std::string& path, const Json& object);

}  // namespace vl
