/*
 * Exchanges bytes with a local peer over a non-blocking Unix stream socket. Connecting fixes one
 * deadline for the whole life of the connection; later calls do not renew it. Reads and writes try
 * the system call first, and when it would block they go through wait(), where the deadline is
 * checked, and then try again. The object owns its descriptor, and -1 marks one that has been
 * moved from.
 */
#include "core/os/linux/unix_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vl::os {

Result<UnixSocket> UnixSocket::connect(const std::string& path, std::chrono::milliseconds limit) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path must leave room for a closing NUL, which the zeroed address supplies.
  if (path.empty() || path.size() >= sizeof addr.sun_path)
    return fail(ErrorKind::Unavailable, "not a usable socket path", path);
  std::memcpy(addr.sun_path, path.data(), path.size());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(ErrorKind::Io, "cannot make a socket", path, errno);
  // From here on `s` owns the descriptor, so each early return below closes it.
  UnixSocket s(fd, std::chrono::steady_clock::now() + limit);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN)
      return fail(ErrorKind::Unavailable, "nothing listens on the socket", path, errno);
    if (auto ok = s.wait(POLLOUT); !ok) return std::unexpected(ok.error());
    // A pending connect that fails also makes the socket writable, so the outcome has to be read
    // from SO_ERROR.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
      return fail(ErrorKind::Unavailable, "nothing listens on the socket", path, err);
  }
  return s;
}

UnixSocket::UnixSocket(UnixSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), deadline_(other.deadline_) {}

UnixSocket& UnixSocket::operator=(UnixSocket&& other) noexcept {
  // Without this test, moving a value onto itself would close the descriptor it goes on holding.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    deadline_ = other.deadline_;
  }
  return *this;
}

UnixSocket::~UnixSocket() {
  if (fd_ >= 0) ::close(fd_);
}

Status UnixSocket::wait(short events) {
  for (;;) {
    // Worked out anew on each turn, so interruptions do not stretch the limit. Less than a whole
    // millisecond rounds to 0 and counts as timed out; a negative value must not reach poll, which
    // would wait without end.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return fail(ErrorKind::Timeout, "the peer did not answer in time");
    pollfd p{fd_, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(ErrorKind::Io, "cannot wait for the peer", "", errno);
    if (n == 0) return fail(ErrorKind::Timeout, "the peer did not answer in time");
    // A hang-up or socket error also ends the wait as a success; the caller's next send or recv
    // then reports it.
    return {};
  }
}

Status UnixSocket::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error; a SIGPIPE would by default end the
    // process. A send may take just part of the bytes, and the loop goes on with the rest.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (auto ok = wait(POLLOUT); !ok) return ok;
      continue;
    }
    if (n < 0) return fail(ErrorKind::Io, "the peer closed the connection", "", errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<std::string> UnixSocket::read_exact(std::size_t n) {
  // The full size is allocated before anything arrives, so `n` should be bounded by the caller.
  // Zero returns an empty string without touching the socket.
  std::string out(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (auto ok = wait(POLLIN); !ok) return std::unexpected(ok.error());
      continue;
    }
    if (r < 0) return fail(ErrorKind::Io, "cannot read from the peer", "", errno);
    if (r == 0) return fail(ErrorKind::Io, "the peer closed the connection early");
    got += static_cast<std::size_t>(r);
  }
  return out;
}

Result<std::string> UnixSocket::read_to_end(std::size_t cap) {
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (auto ok = wait(POLLIN); !ok) return std::unexpected(ok.error());
      continue;
    }
    if (r < 0) return fail(ErrorKind::Io, "cannot read from the peer", "", errno);
    if (r == 0) return out;
    out.append(buf, static_cast<std::size_t>(r));
    // Tested after appending, so exactly `cap` bytes still pass and the string can overshoot by up
    // to one buffer before the call fails.
    if (out.size() > cap) return fail(ErrorKind::Io, "the peer's answer is too long");
  }
}

}  // namespace vl::os
