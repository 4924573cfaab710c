// Commits: a "git" record names a commit of a repository; its header and per-file line
// counts come from git, then one activity describing it and the commit itself go to the
// team server, and the repository's progress state remembers it. Commits sent less than 30
// minutes after the previous one of the same repository join that one's activity.
//
// git runs with a fixed argument list (never a shell), a 30-s time limit, standard input on
// the null device, GIT_TERMINAL_PROMPT=0 and `-c core.fsmonitor=` (a repository's own
// configuration cannot make it start a helper program); a stop request kills it at once.
// The commit named in a record must be 4 to 64 hexadecimal digits and is given after
// `--end-of-options`, and the repository root must be an existing absolute folder.
//
// Functions block the calling thread while git runs; any thread may call them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/server/send.h"

namespace vl {

inline constexpr std::chrono::milliseconds kGitTimeLimit{30'000};
inline constexpr std::int64_t GROUP_WINDOW_MS = 1'800'000;

// One run of git.
struct GitRun {
  enum class Status {
    Ok,          // exit status 0; `out` holds standard output
    Failed,      // git ran and failed (not a repository, no such commit, ...)
    NotStarted,  // the program could not be started (missing, not executable)
    TimedOut,    // killed at its time limit
    Stopped,     // killed because stop was requested
  };
  Status status = Status::NotStarted;
  std::string out;      // standard output, invalid UTF-8 replaced by U+FFFD
  std::string message;  // what went wrong: git's first error line, the exit status or the start error
};

// Runs `git -c core.fsmonitor= -C <folder> <arguments...>` as described above.
GitRun run_git_checked(const std::string& folder, std::span<const std::string> arguments,
                       std::stop_token stop = {}, std::chrono::milliseconds limit = kGitTimeLimit);

// What git says about one commit.
struct CommitFacts {
  std::string sha;
  std::optional<std::string> author_email;  // absent when git printed none
  std::string date;                         // strict ISO-8601 author date
  std::string subject;
  std::vector<std::string> files;  // every counted path as git prints it, in order
  std::uint64_t insertions = 0;
  std::uint64_t deletions = 0;
  std::optional<std::string> branch;
};

// Reads the output of `git show --numstat --format=%H%x00%ae%x00%aI%x00%s`: the header line
// split at NUL (none when it has fewer than four fields), then every line matching
// "<added>\t<deleted>\t<path>" ("-" for a file git cannot count by lines adds 0).
std::optional<CommitFacts> parse_commit_show(std::string_view output);

// True for 4 to 64 hexadecimal digits.
bool is_commit_name(std::string_view text);

// Title (the subject cut to 80 UTF-16 code units) and summary ("<n> commits, <m> files
// (+<ins> -<del>)\n- <sha7> <first subject line>", cut to 2,000 units) of a commit activity.
std::pair<std::string, std::string> commit_activity_text(const CommitFacts& facts);

// Sends a "git" record. No commit or repository named: sent, nothing done. A commit or root
// of the wrong form, one that git cannot answer, or a git that cannot be started: Malformed
// (the processor logs and drops it). A stop: Network (the record is held).
SendResult send_git_record(const SendContext& context, RecordApi& api, const Job& job);

}  // namespace vl
