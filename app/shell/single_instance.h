// One running instance per data folder, and the build variant.
//
// app.lock in the data folder holds the running instance's process number as decimal text
// (nothing else, no line break), and the running instance holds an exclusive flock on it for
// its whole life. A later start that finds the lock held by a live process asks that process
// to show its board (SIGUSR1) and ends; a lock that nobody holds is stale, whatever number it
// names (a crash, SIGKILL, or a number reused by another program), and is taken over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/base/log.h"

namespace vl::app {

// The number in an app.lock text: white space trimmed, an optional leading "+", then decimal
// digits that fit 32 bits unsigned. None for a lone sign, other characters or overflow.
std::optional<std::uint32_t> parse_lock_pid(std::string_view text);

// True when VORLANE_VARIANT is exactly "test".
bool is_test_variant();

// The held lock: an open descriptor of app.lock with its flock. Closing releases it.
class InstanceLock {
 public:
  InstanceLock() = default;
  explicit InstanceLock(int fd) : fd_(fd) {}
  InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct InstanceCheck {
  // Another live instance holds the lock: its number (none when app.lock does not name a
  // live process other than this one).
  bool other_running = false;
  std::optional<std::uint32_t> other_pid;
  // This process's lock; not held when app.lock could not be opened or locked (start-up
  // carries on without it).
  InstanceLock lock;
};

// Reads app.lock and tries its flock. When another process holds it, reports that instance.
// Otherwise creates the data folder (0700, errors ignored) and writes this process's number
// into app.lock (mode 0600, errors ignored), keeping the flock.
InstanceCheck take_instance_lock(const std::string& data_home);

// Hands over to the running instance: sends SIGUSR1 to `pid` (when known) and logs
// "이미 떠 있음(pid <pid>) — 그 판을 띄우고 끝낸다".
void hand_over_to_running(const InstanceCheck& check, const LogPath& log);

// At a normal quit: deletes app.lock when its text names this process, then releases the
// flock. A lock taken over by a later instance is left alone.
void release_instance_lock(const std::string& data_home, InstanceLock& lock);

}  // namespace vl::app
