#include "core/local/record_lock.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace vl {

struct RecordLock::Entry {
  std::string key;
  std::mutex mutex;
  std::size_t users = 0;  // holders and waiters; guarded by Registry::mutex
};

namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<RecordLock::Entry>> entries;  // guarded by mutex
};

Registry& registry() {
  // Never destroyed, so that a lock released during static destruction still finds it.
  static Registry* instance = new Registry();
  return *instance;
}

std::shared_ptr<RecordLock::Entry> enter(const std::string& key) {
  Registry& reg = registry();
  std::lock_guard guard(reg.mutex);
  auto& slot = reg.entries[key];
  if (!slot) {
    slot = std::make_shared<RecordLock::Entry>();
    slot->key = key;
  }
  ++slot->users;
  return slot;
}

void leave(const std::shared_ptr<RecordLock::Entry>& entry) {
  entry->mutex.unlock();
  Registry& reg = registry();
  std::lock_guard guard(reg.mutex);
  if (--entry->users == 0) reg.entries.erase(entry->key);
}

// Opens (creating it when missing) and locks the lock file at `path`; -1 when it cannot be
// opened or locked.
int lock_file(const std::string& path) {
  for (;;) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      ::close(fd);
      return -1;
    }
    // The holder before us may have deleted the file (with its record) while we waited;
    // then a new one may already stand at the name, and only that one counts.
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      // The umask may have narrowed a new file's mode. Set only when it differs: a change of
      // mode is an inode to write back, on every lock of a record otherwise.
      if ((held.st_mode & 07777) != 0600) (void)::fchmod(fd, 0600);
      return fd;
    }
    ::close(fd);
  }
}

}  // namespace

std::string record_lock_file_path(std::string_view path) { return std::string(path) + ".lock"; }

namespace {

// Whether an absolute path has no empty, "." or ".." element: then it is its own normal
// form, and the file system library, slow to start in a short-lived process, is not needed.
bool is_plain_absolute(std::string_view path) {
  if (path.size() < 2 || path[0] != '/') return false;
  for (std::size_t start = 1; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(start, end - start);
    if (element.empty() || element == "." || element == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string record_lock_key(std::string_view path) {
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  if (is_plain_absolute(trimmed)) return std::string(trimmed);
  std::error_code ec;
  std::filesystem::path p(path);
  std::filesystem::path full = std::filesystem::absolute(p, ec);
  if (ec) full = p;  // no working folder: the path as given still names the record
  std::string key = full.lexically_normal().string();
  // "a/b/" and "a/b" name one file.
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

std::size_t record_lock_entries() {
  Registry& reg = registry();
  std::lock_guard guard(reg.mutex);
  return reg.entries.size();
}

std::size_t record_lock_users(std::string_view path) {
  const std::string key = record_lock_key(path);
  Registry& reg = registry();
  std::lock_guard guard(reg.mutex);
  auto it = reg.entries.find(key);
  return it == reg.entries.end() ? 0 : it->second->users;
}

RecordLock::RecordLock(std::string_view path) {
  auto entry = enter(record_lock_key(path));
  entry->mutex.lock();
  held_.push_back(std::move(entry));
}

RecordLock::RecordLock(std::span<const std::string> paths) {
  std::vector<std::string> keys;
  keys.reserve(paths.size());
  for (const std::string& p : paths) keys.push_back(record_lock_key(p));
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  // One global order (sorted keys) for every multi-record lock keeps two such calls from
  // waiting on each other.
  for (const std::string& key : keys) {
    auto entry = enter(key);
    entry->mutex.lock();
    held_.push_back(std::move(entry));
  }
}

RecordLock RecordLock::across_processes(std::string_view path) {
  RecordLock lock(path);
  lock.lock_path_ = record_lock_file_path(path);
  lock.lock_fd_ = lock_file(lock.lock_path_);
  return lock;
}

RecordLock::RecordLock(RecordLock&& other) noexcept
    : held_(std::exchange(other.held_, {})),
      lock_fd_(std::exchange(other.lock_fd_, -1)),
      lock_path_(std::move(other.lock_path_)) {}

RecordLock& RecordLock::operator=(RecordLock&& other) noexcept {
  if (this != &other) {
    unlock();
    held_ = std::exchange(other.held_, {});
    lock_fd_ = std::exchange(other.lock_fd_, -1);
    lock_path_ = std::move(other.lock_path_);
  }
  return *this;
}

RecordLock::~RecordLock() { unlock(); }

void RecordLock::remove_lock_file() {
  if (lock_fd_ >= 0) (void)::unlink(lock_path_.c_str());
}

void RecordLock::unlock() {
  // Release in reverse order of taking: the lock file (closing drops the flock), then the
  // records of this process.
  if (lock_fd_ >= 0) ::close(std::exchange(lock_fd_, -1));
  lock_path_.clear();
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) leave(*it);
  held_.clear();
}

}  // namespace vl
