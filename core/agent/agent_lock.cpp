/*
 * Decides, through a flock and a small JSON record in one file, whether this process may run the
 * agent worker. take_agent_lock creates the file or opens the existing one, asks for the flock,
 * and then checks that the path still leads to the file it locked. An existing record is judged
 * only after that, and then replaced. The AgentLockHold it returns owns the descriptor, and with
 * it the flock, until release() closes it. Losing a race to another starter or a stopping holder
 * restarts the loop.
 */
#include "core/agent/agent_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <thread>
#include <utility>

#include "core/agent/procs.h"
#include "core/local/registry.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/json.h"
#include "core/shared/paths.h"

namespace vl {
namespace {

constexpr int kAttempts = 8;
// How long a starter that found the lock held waits for the holder's text to appear (the
// holder writes it right after it took the flock).
constexpr int kHolderReadTries = 20;
// With 20 tries this adds up to about 200 ms of waiting before the holder is reported without a
// record.
constexpr auto kHolderReadPause = std::chrono::milliseconds(10);

std::uint32_t own_pid() { return static_cast<std::uint32_t>(::getpid()); }

// Device and inode together identify a file. lstat looks at a link itself rather than its target,
// and a missing path counts as a different file.
bool same_file(int fd, const std::string& path) {
  struct stat a {}, b {};
  if (::fstat(fd, &a) != 0 || ::lstat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Truncating first leaves no tail of a longer old record. Until the write ends a reader can see
// empty or partial text, which is why wait_for_holder_text tries again.
bool write_in_place(int fd, std::string_view text) {
  (void)::fchmod(fd, 0600);
  if (::ftruncate(fd, 0) != 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void close_fd(int fd) {
  if (fd >= 0) (void)::close(fd);
}

std::optional<std::string> read_program_link(const std::string& path) {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  if (n <= 0) return std::nullopt;
  std::string target(buffer, static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";  // the program was replaced on disk
  // "vl (deleted)" becomes "vl", so a holder whose program was replaced while it ran is still
  // recognized by name.
  if (target.size() > kDeleted.size() && target.ends_with(kDeleted))
    target.resize(target.size() - kDeleted.size());
  return target;
}

std::optional<std::string> program_name(std::uint32_t pid) {
  std::string proc = "/proc/" + std::to_string(pid);
  if (auto exe = read_program_link(proc + "/exe")) return std::string(base_name(*exe));
  if (auto cmdline = try_read_file(proc + "/cmdline")) {
    std::string argv0 = cmdline->substr(0, cmdline->find('\0'));
    if (!argv0.empty()) return std::string(base_name(argv0));
  }
  return std::nullopt;
}

std::optional<AgentLock> wait_for_holder_text(const std::string& path) {
  for (int i = 0; i < kHolderReadTries; ++i) {
    if (auto lock = read_agent_lock(path)) return lock;
    std::this_thread::sleep_for(kHolderReadPause);
  }
  return std::nullopt;
}

}  // namespace

std::string agent_lock_path(std::string_view data_home) { return join_path(data_home, "agent.lock"); }

std::optional<AgentLock> read_agent_lock(const std::string& path) {
  auto text = try_read_file(path);
  if (!text) return std::nullopt;
  auto parsed = parse_json(*text, DuplicateKeys::LastWins);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& object = *parsed;

  auto pid = json_uint(json_find(object, "pid"), UINT32_MAX);
  auto kind = json_opt_text(object, "kind");
  if (!pid || !kind || (*kind != "desktop" && *kind != "cli")) return std::nullopt;

  AgentLock lock;
  lock.pid = static_cast<std::uint32_t>(*pid);
  lock.kind = *kind;
  if (const Json* at = json_find(object, "at"); at && !at->is_null())
    lock.at = at->is_string() ? at->get<std::string>() : stringify(*at);
  if (const Json* proxy = json_object(json_find(object, "proxy"))) {
    auto port = json_uint(json_find(*proxy, "port"), 65'535);
    auto token = json_opt_text(*proxy, "token");
    if (port && token) lock.proxy = AgentLockProxy{static_cast<std::uint16_t>(*port), *token};
  }
  lock.relay = json_bool(object, "relay") == true;
  return lock;
}

std::string agent_lock_text(std::uint32_t pid, std::int64_t now_ms) {
  Json object = Json::object();
  object["pid"] = pid;
  object["kind"] = "desktop";
  object["at"] = format_iso_ms(now_ms < 0 ? 0 : now_ms);
  object["relay"] = true;
  return stringify(object);
}

bool process_runs_our_program(std::uint32_t pid) {
  // Worked out once per process; when the link cannot be read it stays empty and only the two
  // fixed names match.
  static const std::string own = [] {
    auto exe = read_program_link("/proc/self/exe");
    return exe ? std::string(base_name(*exe)) : std::string();
  }();
  auto name = program_name(pid);
  if (!name) return true;
  return *name == "vorlane" || *name == "vl" || (!own.empty() && *name == own);
}

// The source is left with -1, so its destructor neither deletes the file nor closes the descriptor
// now owned here.
AgentLockHold::AgentLockHold(AgentLockHold&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

AgentLockHold& AgentLockHold::operator=(AgentLockHold&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

AgentLockHold::~AgentLockHold() { release(); }

void AgentLockHold::release() {
  if (fd_ < 0) return;
  // Still holding the flock, so no other starter can be between its check and its write.
  auto lock = read_agent_lock(path_);
  // The unlink comes before the close: a starter that opened this file meanwhile gets the flock on
  // a file no longer at the path, fails same_file and tries again.
  if (lock && lock->pid == own_pid() && same_file(fd_, path_)) (void)::unlink(path_.c_str());
  close_fd(fd_);
  fd_ = -1;
}

std::variant<AgentLockHold, AgentLockBusy> take_agent_lock(const std::string& data_home,
                                                           std::int64_t now_ms) {
  (void)ensure_dir(data_home);
  const std::string path = agent_lock_path(data_home);
  const std::string text = agent_lock_text(own_pid(), now_ms);

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // O_EXCL lets just one starter create the file, and O_CLOEXEC keeps the descriptor, and so the
    // flock, from passing to programs executed later.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Another starter may have opened the new file and locked it before us.
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !same_file(fd, path)) {
        close_fd(fd);
        continue;
      }
      (void)write_in_place(fd, text);
      return AgentLockHold(fd, path);
    }
    if (errno != EEXIST) return AgentLockHold();

    fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) continue;  // its holder just removed it
      return AgentLockHold();         // a folder, a link or an unwritable file: run without it
    }
    // A flock belongs to the open file, not the process, so a second open in this same process is
    // refused too and another worker here gets Busy.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      close_fd(fd);
      return AgentLockBusy{wait_for_holder_text(path)};
    }
    // The file we locked must still be the one at the path (a stopping holder deletes it).
    if (!same_file(fd, path)) {
      close_fd(fd);
      continue;
    }
    auto lock = read_agent_lock(path);
    // With the flock in hand, a record with our own pid is a leftover. The INT32_MAX test comes
    // before the cast: 4294967295 would turn into -1.
    if (lock && lock->pid != own_pid() && lock->pid <= INT32_MAX &&
        is_pid_alive(static_cast<std::int32_t>(lock->pid)) && process_runs_our_program(lock->pid)) {
      close_fd(fd);
      return AgentLockBusy{lock};
    }
    if (!write_in_place(fd, text)) {
      close_fd(fd);
      return AgentLockHold();
    }
    return AgentLockHold(fd, path);
  }
  // Reached when every pass was lost to a race; the record is read once, without waiting, and may
  // be none.
  return AgentLockBusy{read_agent_lock(path)};
}

}  // namespace vl
