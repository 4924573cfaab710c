#include "core/local/record_lock.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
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

}  // namespace

std::string record_lock_key(std::string_view path) {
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

RecordLock::RecordLock(RecordLock&& other) noexcept : held_(std::exchange(other.held_, {})) {}

RecordLock& RecordLock::operator=(RecordLock&& other) noexcept {
  if (this != &other) {
    unlock();
    held_ = std::exchange(other.held_, {});
  }
  return *this;
}

RecordLock::~RecordLock() { unlock(); }

void RecordLock::unlock() {
  // Release in reverse order of taking.
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) leave(*it);
  held_.clear();
}

}  // namespace vl
