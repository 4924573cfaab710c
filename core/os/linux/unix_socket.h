// A Unix stream socket to a local peer (a compositor's IPC socket) with a time limit on every
// step, so that a hung peer never holds the caller for long. One value per connection; use
// it from one thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/shared/error.h"

namespace vl::os {

class UnixSocket {
 public:
  // Connects to `path`. Unavailable when nothing listens there (no such socket, refused,
  // a path too long for a socket address).
  static Result<UnixSocket> connect(const std::string& path, std::chrono::milliseconds limit);

  UnixSocket(UnixSocket&& other) noexcept;
  UnixSocket& operator=(UnixSocket&& other) noexcept;
  UnixSocket(const UnixSocket&) = delete;
  UnixSocket& operator=(const UnixSocket&) = delete;
  ~UnixSocket();

  // Io on a broken connection, Timeout when the limit given to `connect` has passed since.
  Status write_all(std::string_view bytes);
  // Exactly `n` bytes; Io when the peer closes first.
  Result<std::string> read_exact(std::size_t n);
  // Everything until the peer closes, at most `cap` bytes (Io beyond).
  Result<std::string> read_to_end(std::size_t cap);

 private:
  UnixSocket(int fd, std::chrono::steady_clock::time_point deadline) : fd_(fd), deadline_(deadline) {}
  // Waits until the socket is readable (or writable); Timeout past the deadline.
  Status wait(short events);
  int fd_ = -1;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace vl::os
