/*
 * Keeps one running instance per data folder with an exclusive file lock, and records the holder's
 * process number in the locked file. A start either takes the lock or learns that another instance
 * holds it, and can then signal that one. The lock lasts as long as the returned object keeps its
 * descriptor open, so the caller must hold on to it.
 */
#include "app/shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "core/os/services.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

std::string lock_path(const std::string& data_home) { return join_path(data_home, "app.lock"); }

std::uint32_t own_pid() { return static_cast<std::uint32_t>(::getpid()); }

std::optional<std::uint32_t> read_lock_pid(const std::string& data_home) {
  auto text = try_read_file(lock_path(data_home));
  if (!text) return std::nullopt;
  return parse_lock_pid(*text);
}

}  // namespace

// "+12" gives 12, and "4294967296" gives nothing. Checking the range after each digit keeps the
// sum far below the 64-bit limit.
std::optional<std::uint32_t> parse_lock_pid(std::string_view text) {
  text = unicode_trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFULL) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool is_test_variant() {
  return env_value("VORLANE_VARIANT") == "test";
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

InstanceCheck take_instance_lock(const std::string& data_home) {
  InstanceCheck check;
  (void)ensure_dir(data_home);
  std::string path = lock_path(data_home);
  // O_CLOEXEC keeps programs started from here from inheriting the descriptor, which would hold
  // the lock after this process ends.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return check;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    check.other_running = true;
    auto pid = read_lock_pid(data_home);
    // The number 0 is excluded because kill would signal the caller's whole process group with it.
    if (pid && *pid != own_pid() && *pid != 0 && os::system_services().processes->exists(*pid)) {
      check.other_pid = pid;
    }
    return check;
  }
  // Any other flock failure (a file system without locks) still writes the number, so that
  // the file says who runs; only the exclusion is lost.
  (void)::fchmod(fd, 0600);
  std::string text = std::to_string(own_pid());
  // Emptied only once the lock attempt is settled; without this, 99 written over 12345 would read
  // 99345.
  if (::ftruncate(fd, 0) == 0) {
    (void)::pwrite(fd, text.data(), text.size(), 0);
  }
  check.lock = InstanceLock(fd);
  return check;
}

void hand_over_to_running(const InstanceCheck& check, const LogPath& log) {
  std::string pid = check.other_pid ? std::to_string(*check.other_pid) : std::string("?");
  if (check.other_pid) (void)::kill(static_cast<pid_t>(*check.other_pid), SIGUSR1);
  append_app_log(log, "이미 떠 있음(pid " + pid + ") — 그 판을 띄우고 끝낸다");
}

void release_instance_lock(const std::string& data_home, InstanceLock& lock) {
  // A file with another process's number is left in place.
  if (read_lock_pid(data_home) == own_pid()) (void)remove_file(lock_path(data_home));
  lock = InstanceLock();
}

}  // namespace vl::app
