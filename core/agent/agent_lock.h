// agent.lock in the data folder: which process runs the background agent worker for it,
// this application ("desktop") or the companion program's own agent ("cli").
//
// Taking the lock is race-free between processes and threads: the file is created with
// O_EXCL, and whoever runs the worker holds an exclusive flock on it for as long as it runs.
// A lock file that nobody holds is stale and is taken over in place (rewritten under the
// flock, never unlinked and re-created, so two starters cannot both win). A holder that does
// not flock (an older companion program) counts as alive only while its process exists and
// runs one of our programs; a pid that was reused by some other program is stale.
//
// The file is rewritten in place rather than by rename, because the flock belongs to the
// file itself. It holds compact JSON: {"pid":…,"kind":"desktop","at":"<ISO time>","relay":true}.
// Its `proxy.token` (written by the companion program) is a secret: nothing here logs it, and
// callers must not either.
//
// Any thread may call these; an AgentLockHold is used by one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vl {

struct AgentLockProxy {
  std::uint16_t port = 0;
  std::string token;  // secret: never log

  bool operator==(const AgentLockProxy&) const = default;
};

struct AgentLock {
  std::string kind;  // "desktop" or "cli"
  std::string at;    // when it was taken, as written
  std::optional<AgentLockProxy> proxy;
  std::uint32_t pid = 0;
  bool relay = false;

  bool operator==(const AgentLock&) const = default;
};

// <data home>/agent.lock
std::string agent_lock_path(std::string_view data_home);

// The lock file's record; none when the file is missing or unreadable, is no JSON object, or
// lacks an integral `pid` in 0..4,294,967,295 or a `kind` of exactly "desktop" or "cli".
// Lenient per field otherwise: `at` null or missing reads as "", another value as its compact
// JSON text; a `proxy` that is not an object with a port below 65,536 and a text token is
// absent; `relay` is true only for the JSON value true.
std::optional<AgentLock> read_agent_lock(const std::string& path);

// The compact JSON text this application writes.
std::string agent_lock_text(std::uint32_t pid, std::int64_t now_ms);

// True when the live process `pid` runs one of our programs: the base name of its executable
// (or of its first argument when the executable cannot be read) is this program's own,
// "vorlane" or "vl". A process whose program cannot be read at all counts as ours.
bool process_runs_our_program(std::uint32_t pid);

// A taken lock. Moving it moves the flock; release() (and the destructor) deletes agent.lock
// when it still names this process and is still the file that was locked, then lets go of
// the flock. A hold without a file (the lock could not be written) releases nothing.
class AgentLockHold {
 public:
  AgentLockHold() = default;
  AgentLockHold(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  AgentLockHold(AgentLockHold&& other) noexcept;
  AgentLockHold& operator=(AgentLockHold&& other) noexcept;
  AgentLockHold(const AgentLockHold&) = delete;
  AgentLockHold& operator=(const AgentLockHold&) = delete;
  ~AgentLockHold();

  bool holds_file() const { return fd_ >= 0; }
  void release();

 private:
  int fd_ = -1;
  std::string path_;
};

// Another live process (or another worker of this one) holds the lock. `holder` is what the
// file says, when it could be read.
struct AgentLockBusy {
  std::optional<AgentLock> holder;
};

// Takes agent.lock in `data_home` for this process (creating the data folder when missing),
// writing agent_lock_text with `now_ms`. A lock naming this process that nobody holds (left by
// an earlier start), a dead or foreign holder, and an unreadable or invalid file are taken
// over. When the file cannot be created or written the worker may still run: the result is a
// hold without a file.
std::variant<AgentLockHold, AgentLockBusy> take_agent_lock(const std::string& data_home,
                                                           std::int64_t now_ms);

}  // namespace vl
