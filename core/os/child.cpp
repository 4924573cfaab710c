/*
 * Runs other programs through `posix_spawn` and sees that they are collected. `start` prepares
 * descriptors, signals, process group and optional pipes for both public ways of starting a child.
 * `run_process` then alternates a non-blocking `waitpid` with a short `poll` that drains the
 * pipes, until the child exits or its deadline passes. Children nobody waits for go to the one
 * `Reaper`, which from then on is the only place that may wait for that pid.
 */
#include "core/os/child.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>

#include "core/shared/thread_name.h"

extern char** environ;

namespace vl::os {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::string system_error_text(int err) { return std::system_category().message(err); }

// `err` is passed in rather than read from errno here, since cleanup calls may have overwritten
// errno by then.
std::unexpected<Error> start_error(std::string_view program, int err) {
  return fail(ErrorKind::Io, system_error_text(err), std::string(program), err);
}

// Collects children that nobody waits for. The thread runs only while there are children
// to collect and is joined when the process ends.
class Reaper {
 public:
  // `pids_` and `running_` change under one lock, so a new pid is either seen by the live loop or
  // starts a new thread; none falls between.
  void adopt(pid_t pid) {
    std::lock_guard lock(mutex_);
    pids_.push_back(pid);
    if (!running_) {
      if (thread_.joinable()) thread_.join();  // it has left its loop; joining is immediate
      running_ = true;
      thread_ = std::jthread([this](std::stop_token stop) { loop(stop); });
    }
    wake_.notify_all();
  }

 private:
  void loop(std::stop_token stop) {
    name_this_thread("child-reaper");
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
      std::erase_if(pids_, [](pid_t pid) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        // `waitpid` gives 0 while the child still runs, which keeps the pid listed. ECHILD means
        // there is nothing left to collect; keeping such a pid would stop the list from ever
        // emptying.
        return r == pid || (r < 0 && errno == ECHILD);
      });
      if (pids_.empty()) break;
      // The predicate is constantly false, so the wait ends by the 50 ms timeout or a stop
      // request. The mutex is free meanwhile, which lets `adopt` in.
      wake_.wait_for(lock, stop, std::chrono::milliseconds(50), [] { return false; });
    }
    // Still under the lock held since the emptiness check, so `adopt` cannot add a pid in between
    // and take this thread for a live one.
    running_ = false;
  }

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::vector<pid_t> pids_;  // guarded by mutex_
  bool running_ = false;     // guarded by mutex_
  std::jthread thread_;      // declared last: stopped and joined before the rest goes
};

Reaper& reaper() {
  static Reaper instance;
  return instance;
}

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&fa_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa_); }
  posix_spawn_file_actions_t* get() { return &fa_; }

 private:
  posix_spawn_file_actions_t fa_;
};

class SpawnAttr {
 public:
  SpawnAttr() { posix_spawnattr_init(&attr_); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr_); }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// Sole owner of a descriptor, with -1 for none. Moving empties the source, so each descriptor is
// closed once.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd = o.fd;
      o.fd = -1;
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Started {
  pid_t pid = -1;
  Fd out;
  Fd err;
};

Result<Started> start(std::span<const std::string> argv, bool capture, const std::string& cwd) {
  if (argv.empty() || argv[0].empty()) return fail(ErrorKind::Invalid, "no program to run");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  Started s;
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (capture) {
    // Close-on-exec keeps these ends out of programs that other threads start meanwhile; the
    // copies `dup2` makes in the child do not carry the flag.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return start_error(argv[0], errno);
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
      int e = errno;
      ::close(out_pipe[0]);
      ::close(out_pipe[1]);
      return start_error(argv[0], e);
    }
  }
  // Our write ends close when `start` returns. If they stayed open, the read ends would never
  // report end of stream.
  Fd out_w(out_pipe[1]), err_w(err_pipe[1]);
  s.out = Fd(out_pipe[0]);
  s.err = Fd(err_pipe[0]);

  // The child performs these actions in the order added: the pipe ends must be copied to 1 and 2
  // before everything from 3 up is closed.
  FileActions fa;
  posix_spawn_file_actions_addopen(fa.get(), 0, "/dev/null", O_RDONLY, 0);
  if (capture) {
    posix_spawn_file_actions_adddup2(fa.get(), out_w.fd, 1);
    posix_spawn_file_actions_adddup2(fa.get(), err_w.fd, 2);
  } else {
    posix_spawn_file_actions_addopen(fa.get(), 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(fa.get(), 2, "/dev/null", O_WRONLY, 0);
  }
  // Descriptors that other threads open without close-on-exec must not leak into the child.
  posix_spawn_file_actions_addclosefrom_np(fa.get(), 3);
  // Changing folder inside the child leaves our own, which all threads share, alone. A relative
  // argv[0] with a slash is resolved from the new folder.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(fa.get(), cwd.c_str());

  SpawnAttr attr;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals both survive exec, so the child would otherwise inherit those of
  // the calling thread and process.
  posix_spawnattr_setsigmask(attr.get(), &none);
  posix_spawnattr_setsigdefault(attr.get(), &all);
  // Group 0 makes the child leader of a new group numbered like its pid, which is what lets
  // `kill_and_reap` signal `-pid`.
  posix_spawnattr_setpgroup(attr.get(), 0);
  posix_spawnattr_setflags(attr.get(),
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  bool search = argv[0].find('/') == std::string::npos;
  int rc = search ? ::posix_spawnp(&s.pid, args[0], fa.get(), attr.get(), args.data(), environ)
                  : ::posix_spawn(&s.pid, args[0], fa.get(), attr.get(), args.data(), environ);
  // `posix_spawn` returns the error number itself; errno is not the place to look.
  if (rc != 0) return start_error(argv[0], rc);
  // Only our read ends become non-blocking, so the child still sees ordinary blocking output.
  // `read_available` relies on EAGAIN to return when a pipe is empty.
  if (capture) {
    ::fcntl(s.out.fd, F_SETFL, ::fcntl(s.out.fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(s.err.fd, F_SETFL, ::fcntl(s.err.fd, F_GETFL) | O_NONBLOCK);
  }
  return s;
}

// Reads what `fd` holds now; closes it at its end. Keeps at most `cap` bytes in `into`.
void read_available(Fd& fd, std::string& into, std::size_t cap) {
  std::array<char, 65536> buf;
  while (fd.fd >= 0) {
    ssize_t n = ::read(fd.fd, buf.data(), buf.size());
    if (n > 0) {
      // With a cap of 100, 90 bytes kept and 30 read, room is 10 and 20 bytes are dropped. Reading
      // goes on at room 0, so a full pipe cannot block the child.
      std::size_t room = into.size() < cap ? cap - into.size() : 0;
      into.append(buf.data(), std::min<std::size_t>(room, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    fd.reset();  // end of the stream, or an error that ends it
  }
}

void wait_blocking(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Signals go out before the wait because a pid cannot be reused until its child is reaped.
void kill_and_reap(pid_t pid, int& status) {
  ::kill(-pid, SIGKILL);  // its process group: helpers it started go too
  ::kill(pid, SIGKILL);
  wait_blocking(pid, status);
}

void fill_status(ChildResult& r, int status) {
  if (WIFEXITED(status)) {
    r.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
    r.core_dumped = WCOREDUMP(status);
  }
}

}  // namespace

std::string ChildResult::status_text() const {
  // Tested first because a child killed at its limit also carries signal 9.
  if (timed_out) return "timed out";
  if (signal != 0) {
    const char* abbrev = ::sigabbrev_np(signal);
    std::string text =
        abbrev ? fmt::format("signal: {} (SIG{})", signal, abbrev) : fmt::format("signal: {}", signal);
    if (core_dumped) text += " (core dumped)";
    return text;
  }
  return fmt::format("exit status: {}", exit_code);
}

Result<ChildResult> run_process(std::span<const std::string> argv, const ChildOptions& options) {
  auto started = start(argv, options.capture, options.cwd);
  if (!started) return std::unexpected(started.error());
  Started& s = *started;

  ChildResult result;
  const auto deadline = SteadyClock::now() + options.limit;
  int status = 0;
  for (;;) {
    // Looking for an exit before checking the deadline means a child that has already ended counts
    // as finished, even with a limit of zero.
    pid_t r = ::waitpid(s.pid, &status, WNOHANG);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      int e = errno;
      kill_and_reap(s.pid, status);
      return start_error(argv[0], e);
    }
    if (r == s.pid) {
      // Exited: take what is left in the pipes without waiting for their end, which a
      // helper the child left behind could hold open.
      read_available(s.out, result.out, options.max_output);
      read_available(s.err, result.err, options.max_output);
      fill_status(result, status);
      return result;
    }
    auto now = SteadyClock::now();
    if (now >= deadline) break;
    // With 3 ms left and a poll of 10, this waits 3 ms. With 0.4 ms left the cast gives 0, raised
    // to 1 so the loop does not spin.
    auto wait = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now), options.poll);
    int timeout_ms = static_cast<int>(std::max<long long>(wait.count(), 1));
    std::array<pollfd, 2> fds{};
    nfds_t n = 0;
    // A stream that reached its end is left out. With both gone, `poll` is a plain sleep between
    // looks at the child.
    if (s.out.fd >= 0) fds[n++] = pollfd{s.out.fd, POLLIN, 0};
    if (s.err.fd >= 0) fds[n++] = pollfd{s.err.fd, POLLIN, 0};
    int pr = ::poll(n ? fds.data() : nullptr, n, timeout_ms);
    // A hang-up also counts as ready; the read then finds the end and closes the descriptor, so it
    // does not wake `poll` again.
    if (pr > 0) {
      read_available(s.out, result.out, options.max_output);
      read_available(s.err, result.err, options.max_output);
    }
  }

  result.timed_out = true;
  if (options.release_on_timeout) {
    // The result keeps the output read so far and an exit code of -1. Returning closes our read
    // ends, so later writes by a captured child find no reader.
    reaper().adopt(s.pid);
    return result;
  }
  kill_and_reap(s.pid, status);
  read_available(s.out, result.out, options.max_output);
  read_available(s.err, result.err, options.max_output);
  fill_status(result, status);
  return result;
}

Status spawn_reaped_child(std::span<const std::string> argv) {
  auto started = start(argv, false, {});
  if (!started) return std::unexpected(started.error());
  reaper().adopt(started->pid);
  return {};
}

std::optional<std::string> find_executable(std::string_view name, std::string_view path_list) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::size_t pos = 0;
  // For "/usr/bin:/bin" (size 13) the pieces start at 0 and 9; then `pos` becomes 14 and the loop
  // ends.
  while (pos <= path_list.size()) {
    std::size_t end = path_list.find(':', pos);
    if (end == std::string_view::npos) end = path_list.size();
    std::string_view dir = path_list.substr(pos, end - pos);
    pos = end + 1;
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate(dir);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    struct stat st {};
    // `stat` follows symbolic links, so a link to a program counts. One execute bit, whether
    // owner, group or other, is enough.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0)
      return candidate;
  }
  return std::nullopt;
}

}  // namespace vl::os
