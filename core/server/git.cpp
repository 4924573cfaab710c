/*
 * Turns the commit named in a queued record into an activity and a commit entry on the team
 * server, with git as the source of the facts. send_git_record checks the record, runs git twice
 * through run_git_checked, has parse_commit_show read the first output, posts the activity, then
 * posts the commit with the id that the activity got. The repository state is read before the
 * posts, to find an activity to join, and written after both have succeeded. run_git_checked
 * watches the pipes, the child's exit, the stop token and the time limit in one loop on the
 * calling thread.
 */
#include "core/server/git.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <set>
#include <system_error>

#include "core/server/repo_state.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/regex.h"
#include "core/shared/text.h"

extern char** environ;

namespace vl {
namespace {

using Clock = std::chrono::steady_clock;

// The two counts are digits or a lone "-"; the path takes the rest of the line, tabs included, and
// must not be empty.
const Pattern NUMSTAT_RE{R"(^([0-9]+|-)\t([0-9]+|-)\t(.+)$)"};

constexpr std::size_t kMaxGitOutput = std::size_t{16} << 20;
// Longest wait of one pass of the run loop, and so roughly how late an exit, a stop or the time
// limit is noticed.
constexpr std::chrono::milliseconds kGitPoll{10};
constexpr std::size_t kCommitTitleUnits = 80;
constexpr std::size_t kSummaryUnits = 2'000;
constexpr std::size_t kShortShaUnits = 7;

// ---- a git child that a stop request can end -----------------------------------------
// The shared child helper has no stop hook and no environment of its own for the child,
// so git gets this small spawn with both.

struct Pipe {
  // -1 marks an end that is closed or was never opened; the destructor relies on it to close each
  // descriptor once.
  int read = -1;
  int write = -1;
  ~Pipe() {
    for (int fd : {read, write})
      if (fd >= 0) ::close(fd);
  }
  bool open() {
    int fds[2];
    // Close-on-exec keeps these descriptors out of children that other threads start at the same
    // moment.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

// The environment with GIT_TERMINAL_PROMPT=0 in place of any value it had.
std::vector<std::string> git_environment() {
  // The strings own the text that envp points at in run_git_checked, so this vector must stay
  // alive until the spawn has returned.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (!std::string_view(*e).starts_with("GIT_TERMINAL_PROMPT=")) env.emplace_back(*e);
  env.emplace_back("GIT_TERMINAL_PROMPT=0");
  return env;
}

// Reads what the descriptor holds now into `into` (at most kMaxGitOutput kept); false at its end.
bool drain(int& fd, std::string& into) {
  // The descriptor must be non-blocking, or the read after the last available byte would hang. At
  // the end of the stream or on a read error it is closed and set to -1, which tells the caller to
  // stop polling it.
  std::array<char, 65536> buf;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n > 0) {
      // Once the cap is reached, room is 0 and nothing more is stored, but reading goes on: a full
      // pipe would block git and it would never exit.
      const std::size_t room = into.size() < kMaxGitOutput ? kMaxGitOutput - into.size() : 0;
      into.append(buf.data(), std::min(room, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    ::close(fd);
    fd = -1;
    return false;
  }
}

std::string first_line(std::string_view text) {
  // Without a newline, find gives npos and substr takes the whole text.
  return std::string(js_trim(text.substr(0, text.find('\n'))));
}

std::string exit_text(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status: {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return fmt::format("signal: {}", WTERMSIG(status));
  return "ended";
}

std::uint64_t count_or_zero(std::string_view digits) {
  // The whole text must be one number that fits. "12" gives 12; "-" and a number above the 64-bit
  // range both give 0.
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return ec == std::errc() && end == digits.data() + digits.size() ? n : 0;
}

// Compares before adding, because an unsigned sum would wrap round to a small number.
std::uint64_t add_capped(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

std::string git_failure(const std::string& what, const GitRun& run) {
  return fmt::format("git {}: {}", what, run.message);
}

// "files" counts list entries, so a path listed twice counts twice here, while
// commit_activity_text counts distinct paths.
Json stats_json(const CommitFacts& facts) {
  Json stats = Json::object();
  stats["files"] = facts.files.size();
  stats["insertions"] = facts.insertions;
  stats["deletions"] = facts.deletions;
  return stats;
}

}  // namespace

GitRun run_git_checked(const std::string& folder, std::span<const std::string> arguments, std::stop_token stop,
                       std::chrono::milliseconds limit) {
  GitRun run;
  std::vector<std::string> argv = {"git", "-c", "core.fsmonitor=", "-C", folder};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The pointers are taken after argv is complete, since a later insertion could move the strings.
  // Both argv and args must outlive the spawn; the null entry ends the list.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env = git_environment();
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Pipe closes whatever is still open on each return path below. A failure here leaves the status
  // at its initial NotStarted.
  Pipe out, err;
  if (!out.open() || !err.open()) {
    run.message = std::system_category().message(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // nothing else of ours reaches git
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The child starts with an empty signal mask and default handlers, so signals that this process
  // blocks or ignores still work in git.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);  // its own group, so that a kill takes its helpers too
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, "git", &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    run.message = std::system_category().message(rc);
    return run;
  }
  // The parent must give up its write ends: while one stays open, the read ends never report the
  // end of the stream.
  out.close_write();
  err.close_write();
  // drain reads until the pipe is empty, which needs reads that return instead of waiting.
  for (int fd : {out.read, err.read}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  std::string raw_out, raw_err;
  const auto deadline = Clock::now() + limit;
  int status = 0;
  bool killed = false;
  // Each pass empties the pipes before it looks for the exit, so git is not stuck on a full pipe
  // while this thread waits for it.
  for (;;) {
    std::array<pollfd, 2> fds{};
    nfds_t n = 0;
    if (out.read >= 0) fds[n++] = pollfd{out.read, POLLIN, 0};
    if (err.read >= 0) fds[n++] = pollfd{err.read, POLLIN, 0};
    // With both pipes closed there is nothing to poll, yet git may still be running; the sleep
    // keeps the loop from spinning.
    if (n > 0) {
      ::poll(fds.data(), n, static_cast<int>(kGitPoll.count()));
    } else {
      ::usleep(static_cast<useconds_t>(std::chrono::microseconds(kGitPoll).count()));
    }
    if (out.read >= 0) drain(out.read, raw_out);
    if (err.read >= 0) drain(err.read, raw_err);
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    // An exit seen here wins over a stop or a deadline reached in the same pass, so a finished run
    // keeps its result.
    if (r == pid) break;
    const bool stopping = stop.stop_requested();
    if (stopping || Clock::now() >= deadline || (r < 0 && errno != EINTR)) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      // Waits for the killed child to be reaped, so that no zombie stays behind; a signal only
      // repeats the wait.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      killed = true;
      run.status = stopping ? GitRun::Status::Stopped : GitRun::Status::TimedOut;
      run.message = stopping ? "stopped" : "timed out";
      break;
    }
  }
  // The partial output of a killed run is dropped; `out` stays empty.
  if (killed) return run;
  // git may have written between the last drain and its exit; this picks up that remainder.
  if (out.read >= 0) drain(out.read, raw_out);
  if (err.read >= 0) drain(err.read, raw_err);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.status = GitRun::Status::Ok;
    run.out = to_valid_utf8(raw_out);
    return run;
  }
  // posix_spawnp reports a missing program as exit status 127 from the child.
  run.status = WIFEXITED(status) && WEXITSTATUS(status) == 127 && raw_err.empty() ? GitRun::Status::NotStarted
                                                                                  : GitRun::Status::Failed;
  // An error text is preferred to the bare status; a silent failure gives, for example, "exit
  // status: 1".
  std::string line = first_line(to_valid_utf8(raw_err));
  run.message = line.empty() ? exit_text(status) : line;
  return run;
}

// The hexadecimal rule also keeps out options and symbolic names: "beef" passes, "abc" is too
// short and "HEAD" fails at its first letter.
bool is_commit_name(std::string_view text) {
  if (text.size() < 4 || text.size() > 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::optional<CommitFacts> parse_commit_show(std::string_view output) {
  const std::size_t header_end = output.find('\n');
  std::string_view header = output.substr(0, header_end);
  std::vector<std::string_view> fields;
  // Three NULs give four fields, and two NULs in a row give an empty one. Empty output gives a
  // single empty field and so no result.
  for (std::size_t pos = 0;;) {
    const std::size_t nul = header.find('\0', pos);
    fields.push_back(header.substr(pos, nul == std::string_view::npos ? std::string_view::npos : nul - pos));
    if (nul == std::string_view::npos) break;
    pos = nul + 1;
  }
  if (fields.size() < 4) return std::nullopt;
  CommitFacts facts;
  // Fields are copied into strings, so the result does not depend on the lifetime of `output`.
  facts.sha = fields[0];
  if (!fields[1].empty()) facts.author_email = std::string(fields[1]);
  facts.date = fields[2];
  facts.subject = fields[3];

  std::string_view rest = header_end == std::string_view::npos ? std::string_view() : output.substr(header_end + 1);
  // Lines that do not match, such as the blank one after the header, are skipped. "3\t1\ta.cpp"
  // adds 3 insertions, 1 deletion and the path; "-\t-\tlogo.png" adds 0 to both counts but still
  // lists the path.
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = js_trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    re2::StringPiece added, deleted, path;
    if (!RE2::FullMatch(re2::StringPiece(line.data(), line.size()), NUMSTAT_RE, &added, &deleted, &path)) continue;
    facts.insertions = add_capped(facts.insertions, count_or_zero({added.data(), added.size()}));
    facts.deletions = add_capped(facts.deletions, count_or_zero({deleted.data(), deleted.size()}));
    facts.files.emplace_back(path.data(), path.size());
  }
  return facts;
}

std::pair<std::string, std::string> commit_activity_text(const CommitFacts& facts) {
  std::string title(truncate_utf16(facts.subject, kCommitTitleUnits));
  // The set removes repeated paths, so a path listed twice counts as one file in the text.
  const std::size_t distinct = std::set<std::string>(facts.files.begin(), facts.files.end()).size();
  const int commits = 1;
  std::string counts = localize(fmt::format("커밋 {}개, 파일 {}개", commits, distinct),
                                fmt::format("{} commits, {} files", commits, distinct));
  std::string_view subject_line = std::string_view(facts.subject).substr(0, facts.subject.find('\n'));
  // For two files, 12 insertions and 3 deletions the English form is "1 commits, 2 files (+12
  // -3)", then "- ", seven characters of the hash and the subject. The counts come first, so the
  // cut at the end shortens a long subject and not them.
  std::string summary = fmt::format("{} (+{} -{})\n- {} {}", counts, facts.insertions, facts.deletions,
                                    truncate_utf16(facts.sha, kShortShaUnits), subject_line);
  return {std::move(title), std::string(truncate_utf16(summary, kSummaryUnits))};
}

// Returns at the first step that fails, so a later step can count on the ones before it. Both git
// runs get the context's stop token and the default time limit.
SendResult send_git_record(const SendContext& context, RecordApi& api, const Job& job) {
  if (!job.action || !job.repoRoot) return {};
  const std::string& commit = *job.action;
  const std::string& root = *job.repoRoot;
  if (!is_commit_name(commit))
    return std::unexpected(SendError::malformed_record(fmt::format("not a commit name: {}", commit)));
  if (!root.starts_with('/') || !is_directory(root))
    return std::unexpected(SendError::malformed_record(fmt::format("not a repository folder: {}", root)));

  // NUL separates the fields because a subject may hold any other separator.
  const std::vector<std::string> show = {"show", "--numstat", "--format=%H%x00%ae%x00%aI%x00%s", "--end-of-options",
                                         commit};
  GitRun shown = run_git_checked(root, show, context.stop);
  switch (shown.status) {
    case GitRun::Status::Ok:
      break;
    case GitRun::Status::Stopped:
      return std::unexpected(SendError::from_api(ApiError::network(git_failure("show " + commit, shown))));
    // Without a git that starts, the record can never be read; holding it would pile up the
    // queue of a machine that has no git.
    case GitRun::Status::NotStarted:
    case GitRun::Status::Failed:
    case GitRun::Status::TimedOut:
      return std::unexpected(SendError::malformed_record(git_failure("show " + commit, shown)));
  }
  auto parsed = parse_commit_show(shown.out);
  if (!parsed)
    return std::unexpected(SendError::malformed_record(fmt::format("git show {}: no commit header", commit)));
  CommitFacts& facts = *parsed;

  // Asks for the branch checked out at the time of sending. On a detached HEAD git prints "HEAD",
  // which is then stored as the name.
  const std::vector<std::string> head = {"rev-parse", "--abbrev-ref", "HEAD"};
  GitRun branch = run_git_checked(root, head, context.stop);
  if (branch.status == GitRun::Status::Stopped)
    return std::unexpected(SendError::from_api(ApiError::network(git_failure("rev-parse", branch))));
  // The branch is optional: a failure or a time-out here leaves it null and the commit is still
  // sent.
  if (branch.status == GitRun::Status::Ok) {
    std::string_view name = js_trim(branch.out);
    if (!name.empty()) facts.branch = std::string(name);
  }

  // A date that parse_js_date cannot read goes out as git printed it.
  const auto date_ms = parse_js_date(facts.date);
  const std::string committed_at = date_ms ? format_iso_ms(*date_ms) : facts.date;

  // The same key must serve the read here and the write at the end; the root path stands in when
  // the record has no hash.
  const std::string key = job.repoHash.value_or(root);
  RepoState state = read_repo_state(context.data_home, key);
  std::optional<std::string> append_to;
  // Joining needs both the time and the id of the last group. The window is strict: 1,799,999 ms
  // after it still joins, 1,800,000 ms starts a new activity.
  if (state.lastGroupAt && state.lastGroupActivityId) {
    if (auto at = parse_js_date(*state.lastGroupAt); at && context.now - *at < GROUP_WINDOW_MS)
      append_to = state.lastGroupActivityId;
  }

  auto [title, summary] = commit_activity_text(facts);
  Json detail = Json::object();
  detail["stats"] = stats_json(facts);
  detail["branch"] = text_or_null(facts.branch);
  Json activity = Json::object();
  activity["project_id"] = job.projectId;
  activity["related_project_ids"] = job.relatedProjectIds;
  activity["kind"] = "git";
  activity["source"] = "git";
  activity["title"] = title;
  activity["summary"] = summary;
  activity["phase_key"] = nullptr;
  activity["detail"] = std::move(detail);
  activity["files_changed"] = facts.files;
  activity["commit_shas"] = Json::array({facts.sha});
  for (const char* empty : {"decisions", "next_steps", "blockers", "completed_task_ids"})
    activity[empty] = Json::array();
  activity["session_id"] = nullptr;
  activity["occurred_at"] = committed_at;
  activity["duration_min"] = nullptr;
  activity["is_backfill"] = false;
  activity["append_to"] = text_or_null(append_to);
  // The activity goes first because the commit entry carries its id.
  auto posted = api.post_activity(activity);
  if (!posted) return std::unexpected(SendError::from_api(posted.error()));
  // An answer without an id is no error: the commit is posted without one, and the state then
  // holds no id, so the next commit starts a new activity.
  std::optional<std::string> activity_id;
  if (posted->is_object()) activity_id = json_opt_text(*posted, "activity_id");

  Json sent = Json::object();
  sent["sha"] = facts.sha;
  sent["branch"] = text_or_null(facts.branch);
  sent["message"] = facts.subject;
  sent["author_email"] = text_or_null(facts.author_email);
  sent["files"] = facts.files;
  sent["stats"] = stats_json(facts);
  sent["committed_at"] = committed_at;
  if (auto done = api.post_commit(job.projectId, sent, activity_id); !done)
    return std::unexpected(SendError::from_api(done.error()));

  // Built afresh, so a value that must survive has to be carried over by hand, as
  // backfilledSessions is.
  RepoState next;
  next.lastCommitSha = facts.sha;
  next.lastGroupActivityId = activity_id;
  // Uses the time of sending, not the commit's date, and so restarts the window with each commit:
  // sends at minutes 0, 25 and 50 can all join, as each gap is under 30 minutes.
  next.lastGroupAt = format_iso_ms(context.now);
  next.backfilledSessions = std::move(state.backfilledSessions);
  (void)write_repo_state(context.data_home, key, next);
  // A failed state write does not change the result, since both posts have gone through by now.
  return {};
}

}  // namespace vl
