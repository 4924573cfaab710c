// The Codex session watcher: Codex sessions on the board without any hook.
//
// Codex (its command-line tool, its editor extension and the ChatGPT desktop application)
// writes every conversation to a rollout file, JSON lines under
// `<CODEX_HOME or ~/.codex>/sessions/YYYY/MM/DD/rollout-*.jsonl`. One pass of the watcher
// looks at the rollout files of the last four local days (every folder once every 20 s),
// reads what was added to each changed file, and turns it into session events for the
// local store (core/local/events.h): `Start` when a session is first seen, `Running` on a
// prompt, `Tick` on tool calls, `Waiting` when a task completes or is aborted (a task start
// waits for its prompt); the events of one read are saved together in one write of the
// session file. Lines read after the session ended (core/local/events.h) do not bring it back.
// Each finished turn is queued and, about 1.5 s later, written to the project's
// work history (core/local/codex_turns.h). Once a minute the pass ends quiet Codex
// sessions: two hours after they turned waiting, or when the desktop application (which
// never runs on Linux) is gone.
//
// Speed. A pass opens no file whose size and modification time are unchanged; a changed
// file is read from where the last read stopped. Files that can never report anything
// while they stay as they are (a first line that is not a session header, and sessions
// that are internal, have no folder or live in a scratch folder) are remembered by their
// FileStamp (size, modification and change times, inode) and not opened again until it
// changes.
//
// Threads. A CodexWatchState belongs to one thread (the application's "codex-watch-local",
// see core/local/codex_watch_runner.h, which runs a pass when a watched folder changes or a
// duty below falls due); nothing here locks it. The store files it writes
// are shared with the rest of the process and the companion program `vl` through the
// store's own atomic writes and record locks. No function reports an error: every failure
// skips the affected file, session or step, and the next pass tries again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/shared/fs.h"
#include "core/transcripts/codex.h"

namespace vl {

// What the watcher knows of one rollout file.
struct RolloutFile {
  std::optional<std::uint64_t> offset;  // read up to here; none until the first read
  std::string session_id;
  std::string cwd;                     // empty when the file names none
  std::optional<std::string> origin;   // "chatgpt_app", "vscode_ext" or "cli"
  std::optional<std::string> skip_reason;  // "internal", "nocwd" or "scratch": never read
  bool exec = false;                   // started by `codex exec`
  std::int64_t mtime_ms = 0;           // modification time at the last read; 0 until then
  std::uint64_t size = 0;              // size at the last read
};

// A finished turn waiting to be written to the work history.
struct PendingTurn {
  std::string session_id;
  std::string path;  // the rollout file
  std::int64_t due_ms = 0;
  std::int64_t ended_at_ms = 0;
};

// The running ChatGPT desktop application.
struct DesktopAppStart {
  std::int64_t started_ms = 0;
  std::uint32_t pid = 0;

  bool operator==(const DesktopAppStart&) const = default;
};

struct DesktopStartCache {
  std::int64_t fetched_at = 0;
  std::optional<DesktopAppStart> value;
};

// Everything the watcher keeps between passes. Build it with make_codex_watch_state (or
// fill it by hand in tests) and hand it to every pass.
struct CodexWatchState {
  std::string sessions_dir;  // <CODEX_HOME or ~/.codex>/sessions
  std::string data_home;     // the data folder holding the local store
  std::string home;          // $HOME, empty when missing or not valid UTF-8
  std::unordered_map<std::string, RolloutFile> files;  // by path; never shrinks
  std::vector<PendingTurn> pending_turns;               // consumed by write_due_turns
  std::function<std::int64_t()> clock;                  // ms since the epoch
  std::function<std::optional<DesktopAppStart>()> desktop_start_source;
  std::optional<DesktopStartCache> desktop_start_cache;  // none: not yet fetched
  std::int64_t timeline_delay_ms = 1'500;
  std::int64_t last_sweep_ms = 0;
  std::int64_t last_full_scan_ms = 0;
  // Files whose last look found nothing that could change while they stay as they are, with
  // the stamp they were judged under.
  std::unordered_map<std::string, FileStamp> settled;
  // How many times a rollout file was opened (status reads and turn reads); for tests and
  // benchmarks.
  std::uint64_t files_opened = 0;
};

// The state the application runs with: sessions_dir from $CODEX_HOME (when set and not
// empty) else $HOME/.codex (".codex" when HOME is missing or not UTF-8), joined with
// "sessions"; the clock watcher_clock_ms; the desktop source desktop_app_started_ms.
// Reads the environment: call it before other threads could change it.
CodexWatchState make_codex_watch_state(std::string_view data_home);

// The system clock in ms; 0 before the epoch.
std::int64_t watcher_clock_ms();

// One pass: lists the day folders, reads changed rollout files, writes the due turns and,
// once a minute, ends quiet sessions. Blocks on the file system and, at most once every
// 30 s, on the two desktop probes (each limited to 5 s).
void scan_codex_sessions(CodexWatchState& state);

// The clock time at which a pass next has work that no file change brings: the first queued
// turn falls due, or the end sweep (once a minute).
std::int64_t next_codex_duty_ms(const CodexWatchState& state);

// Makes the next pass a full one (every day folder, not only the last four).
void request_full_pass(CodexWatchState& state);

// Whether a pass that is not full looks at the rollout file `path`: its folder is one of the
// last four day folders, or it is a known file written in the last three days.
bool codex_pass_covers(const CodexWatchState& state, const std::string& path);

// Registers a new rollout file or reads what was added to a known one, and records its
// session events. True when it recorded events.
bool ingest_codex_rollout(CodexWatchState& state, const std::string& path);

// The running ChatGPT desktop application, found with `pgrep -x ChatGPT` and its age with
// `ps -o etime= -p <pid>`; none when either finds nothing. On Linux there is no such
// application, so this is none.
std::optional<DesktopAppStart> desktop_app_started_ms();

// The cached desktop application start, refreshed through desktop_start_source when not yet
// fetched or older than 30 s by the state's clock.
std::optional<DesktopAppStart> cached_desktop_app_start(CodexWatchState& state);

// Runs `program` with `arguments` (no shell, at most 5 s) and returns its standard output
// with invalid UTF-8 replaced; none when it cannot be started or runs past the limit. Its
// exit status is not looked at; standard error is dropped.
std::optional<std::string> run_capture(const std::string& program, std::span<const std::string> arguments);

// What a tool call does, as the board shows it: "edit", "search", "command", "test" or
// "other". Patches are edits; shell commands that only read are searches; the command may
// sit inside a custom tool's raw input as "cmd": "...".
std::string_view codex_tool_category(const ToolCall& call);

// A rollout line read as a JSON object, for the status reading (Status) or the turn reading
// (Turn): none when the line is blank once JS-trimmed or is not one JSON object. Lines whose
// types show from their first bytes that they cannot matter (reasoning, tool output, token
// counts, turn context, ...) give none without being parsed: both keep response_item lines
// of payload type message, function_call and custom_tool_call, and event_msg lines of the
// task events; Turn keeps the title lines as well. A line whose types
// are written with escapes is parsed in full and may come back although it does not matter.
enum class RolloutLineUse { Status, Turn };
std::optional<Json> read_rollout_line(std::string_view line, RolloutLineUse use);

}  // namespace vl
