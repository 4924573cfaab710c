// A fake CODEX_HOME for tests and benchmarks: rollout files in Codex's own format under
// `sessions/YYYY/MM/DD`, with fixed modification times, and the lines that go into them
// (session_meta, turn_context, response_item and event_msg).
//
// The line builders and CodexTree are header-only, because benchmark programs link only
// vl-core; FakeTools and CodexWatchHarness (codex_tree.cpp) are for tests.
#pragma once

#include <sys/stat.h>
#include <fcntl.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/local/codex_watch.h"
#include "core/local/session.h"
#include "core/local/timeline.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/json.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"

namespace vl::test {

// One rollout line: {"timestamp":ts,"type":type,"payload":payload}.
inline std::string rollout_line(std::int64_t ts_ms, std::string_view type, Json payload) {
  Json line = Json::object();
  line["timestamp"] = format_iso_ms(ts_ms);
  line["type"] = type;
  line["payload"] = std::move(payload);
  return stringify(line);
}

struct CodexSessionMeta {
  std::string id;
  std::string cwd;
  std::string originator = "codex_cli_rs";
  std::int64_t ts_ms = 0;
  Json extra = Json::object();  // more payload keys (source, thread_source, ...)
};

inline std::string session_meta_line(const CodexSessionMeta& meta) {
  Json payload = Json::object();
  payload["id"] = meta.id;
  payload["timestamp"] = format_iso_ms(meta.ts_ms);
  payload["cwd"] = meta.cwd;
  payload["originator"] = meta.originator;
  payload["cli_version"] = "0.40.0";
  payload["instructions"] = nullptr;
  for (const auto& [key, value] : meta.extra.items()) payload[key] = value;
  return rollout_line(meta.ts_ms, "session_meta", std::move(payload));
}

inline std::string turn_context_line(std::int64_t ts_ms, std::string_view cwd) {
  return rollout_line(ts_ms, "turn_context",
                      Json{{"cwd", cwd}, {"approval_policy", "on-request"},
                           {"sandbox_policy", Json{{"mode", "workspace-write"}}}, {"model", "gpt-5"},
                           {"summary", "auto"}});
}

// An event_msg line: task_started, task_complete, turn_aborted, token_count, ...
inline std::string event_line(std::int64_t ts_ms, std::string_view kind) {
  Json payload = Json{{"type", kind}};
  if (kind == "token_count") payload["info"] = Json{{"total_token_usage", Json{{"input_tokens", 1200}}}};
  return rollout_line(ts_ms, "event_msg", std::move(payload));
}

inline std::string message_line(std::int64_t ts_ms, std::string_view role, std::string_view text) {
  const char* part = role == "assistant" ? "output_text" : "input_text";
  return rollout_line(ts_ms, "response_item",
                      Json{{"type", "message"}, {"role", role},
                           {"content", Json::array({Json{{"type", part}, {"text", text}}})}});
}
inline std::string user_message_line(std::int64_t ts_ms, std::string_view text) {
  return message_line(ts_ms, "user", text);
}
inline std::string assistant_message_line(std::int64_t ts_ms, std::string_view text) {
  return message_line(ts_ms, "assistant", text);
}

// A function_call whose `arguments` are the JSON text of `arguments`.
inline std::string function_call_line(std::int64_t ts_ms, std::string_view name, const Json& arguments) {
  return rollout_line(ts_ms, "response_item",
                      Json{{"type", "function_call"}, {"name", name}, {"arguments", stringify(arguments)},
                           {"call_id", "call_1"}});
}

inline std::string function_call_output_line(std::int64_t ts_ms, std::string_view output) {
  return rollout_line(ts_ms, "response_item",
                      Json{{"type", "function_call_output"}, {"call_id", "call_1"},
                           {"output", stringify(Json{{"output", output}, {"metadata", Json{{"exit_code", 0}}}})}});
}

inline std::string custom_tool_call_line(std::int64_t ts_ms, std::string_view name, std::string_view input) {
  return rollout_line(ts_ms, "response_item",
                      Json{{"type", "custom_tool_call"}, {"status", "completed"}, {"call_id", "call_2"},
                           {"name", name}, {"input", input}});
}

inline std::string reasoning_line(std::int64_t ts_ms, std::size_t encrypted_bytes) {
  return rollout_line(ts_ms, "response_item",
                      Json{{"type", "reasoning"},
                           {"summary", Json::array({Json{{"type", "summary_text"}, {"text", "**Planning**"}}})},
                           {"content", nullptr}, {"encrypted_content", std::string(encrypted_bytes, 'Q')}});
}

// An apply_patch input that updates `files`.
inline std::string patch_input(const std::vector<std::string>& files) {
  std::string out = "*** Begin Patch\n";
  for (const std::string& file : files) out += fmt::format("*** Update File: {}\n@@\n-old\n+new\n", file);
  out += "*** End Patch\n";
  return out;
}

// Sets a file's modification (and access) time.
inline void set_mtime(const std::string& path, std::int64_t ms) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ms / 1000;
  times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1'000'000;
  (void)::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

// A CODEX_HOME folder (which need not exist yet).
class CodexTree {
 public:
  explicit CodexTree(std::string codex_home) : home_(std::move(codex_home)) {}

  const std::string& codex_home() const { return home_; }
  std::string sessions_dir() const { return join_path(home_, "sessions"); }
  std::string day_dir(int year, int month, int day) const {
    return join_path(sessions_dir(), fmt::format("{:04}/{:02}/{:02}", year, month, day));
  }

  // Writes sessions/YYYY/MM/DD/rollout-<YYYY-MM-DD>T10-00-00-<id>.jsonl with the lines (each
  // followed by a line feed) and gives it the modification time `mtime_ms`.
  std::string write_rollout(int year, int month, int day, std::string_view id, const std::vector<std::string>& lines,
                            std::int64_t mtime_ms) const {
    const std::string folder = day_dir(year, month, day);
    (void)ensure_dir(folder);
    const std::string path =
        join_path(folder, fmt::format("rollout-{:04}-{:02}-{:02}T10-00-00-{}.jsonl", year, month, day, id));
    (void)write_file_atomic(path, joined_lines(lines));
    set_mtime(path, mtime_ms);
    return path;
  }

  // Appends the lines to a rollout file and gives it the modification time `mtime_ms`.
  static void append(const std::string& path, const std::vector<std::string>& lines, std::int64_t mtime_ms) {
    (void)append_file(path, joined_lines(lines));
    set_mtime(path, mtime_ms);
  }

 private:
  std::string home_;
};

// A session recorded from the real Codex CLI (tests/core/local/codex_fixtures): the hook
// calls as Codex made them, each with the number of rollout lines written when it ran, and the
// rollout file, with `project` for the recorded working folder.
struct CodexRecording {
  struct Hook {
    std::string event;
    std::int64_t at_ms = 0;
    std::size_t rollout_lines = 0;  // lines the rollout file held when the hook ran
    Json payload;                   // its transcript_path reads "@ROLLOUT@"
  };
  std::vector<Hook> hooks;
  std::vector<std::string> rollout;
};
CodexRecording load_codex_recording(std::string_view name, const std::string& project);

// Small shell scripts standing in for system tools (pgrep, ps) on PATH: the folder is put
// in front of PATH for the object's life, and the old PATH comes back afterwards. Each
// script appends its arguments as one line to `<folder>/<name>.calls`.
class FakeTools {
 public:
  explicit FakeTools(std::string folder);
  FakeTools(const FakeTools&) = delete;
  FakeTools& operator=(const FakeTools&) = delete;

  // Writes the tool `name`: it records its arguments, then runs the shell text `body`.
  void script(std::string_view name, std::string_view body) const;
  // The argument lines recorded by the tool so far.
  std::vector<std::string> calls(std::string_view name) const;

 private:
  std::string folder_;
  EnvGuard env_;
};

// A watcher set up for a test: one temporary folder holding HOME, the data home, CODEX_HOME
// and a project folder that is a git repository; the time zone fixed at UTC+9 ("XYZ-9")
// and HOME pointed at the temporary home for the harness's life; a clock that only moves
// when the test moves `now`; a desktop source that finds nothing.
class CodexWatchHarness {
 public:
  static constexpr std::int64_t kStart = 1'710'100'800'000;  // 2024-03-10T20:00:00.000Z, 05:00 on the 11th at UTC+9

  CodexWatchHarness();
  CodexWatchHarness(const CodexWatchHarness&) = delete;
  CodexWatchHarness& operator=(const CodexWatchHarness&) = delete;

  // Writes the project's registry record (registered, and ignored when asked).
  void register_project(bool ignored = false) const;
  std::optional<LocalSession> session(std::string_view id) const;
  // Every line of the project's work history, in file order.
  std::vector<TimelineEntry> history() const;
  // A rollout file in the day folder of `now` in local time (2024/03/11 at kStart), with the
  // modification time now.
  std::string write_today(std::string_view id, const std::vector<std::string>& lines) const;
  // Appends to a rollout file and gives it the modification time now.
  void append_now(const std::string& path, const std::vector<std::string>& lines) const;
  void pass() { scan_codex_sessions(state); }

 private:
  // Destroyed after `env` has put TZ back, so that the C library reads it again.
  struct TimeZoneReload {
    ~TimeZoneReload() { ::tzset(); }
  } reload_;

 public:
  EnvGuard env;
  TempDir tmp;
  std::string home;
  std::string data_home;
  std::string project;  // <tmp>/work/app, with .git/HEAD
  CodexTree tree;
  std::int64_t now = kStart;
  CodexWatchState state;
};

}  // namespace vl::test
