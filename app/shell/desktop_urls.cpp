/*
 * Passes addresses from a later launch of the program to the instance that is already running,
 * through a Unix stream socket in the data folder. The sender, send_urls, blocks under a time
 * limit: it writes one address per line, closes its writing half and waits for the answer "ok".
 * The receiver, UrlListener, runs on the Qt event loop: it collects each connection's bytes,
 * splits them with parse_handed_urls and queues the results with push_pending_url. Both ends apply
 * acceptable_url and the same count limit. Listening starts in listen_for_handed_over_urls, which
 * goes ahead only in the process that the lock file names.
 */
#include "app/shell/desktop_urls.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "app/base/flags.h"
#include "app/base/log.h"
#include "app/shell/desktop.h"
#include "app/shell/single_instance.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/text.h"
#include "core/shared/url.h"

namespace vl::app {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kUrlListenBacklog = 8;
constexpr std::size_t kMaxPeers = 8;
// The largest payload send_urls can build: the full count of addresses at full length, each with
// its line feed. Exactly this size is still accepted, because read_from compares with a strict
// "greater than".
constexpr std::size_t kMaxReceivedBytes = kMaxHandedUrls * (kMaxHandedUrlBytes + 1);
constexpr std::string_view kTakenAnswer = "ok\n";

bool fill_address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // A path that fills sun_path is refused too, so that at least one zero byte from the memset is
  // left to end the string.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Asks the kernel who is at the other end, so the answer does not depend on anything the peer
// sends. A failed query counts as another user.
bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

std::optional<std::uint64_t> socket_inode(const std::string& path) {
  auto status = link_status(path);
  if (!status || status->kind != FileKind::Other) return std::nullopt;
  return status->inode;
}

// The listening socket and the connections it accepted, owned by the application object so
// that it goes before the toolkit does.
class UrlListener final : public QObject {
 public:
  UrlListener(int fd, std::string path, std::uint64_t inode, QObject* parent)
      : QObject(parent), fd_(fd), path_(std::move(path)), inode_(inode) {
    // The notifier keeps firing while connections wait in the queue, which is why accept_all
    // switches it off at the limit and finish() switches it on again.
    accepting_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Read, this);
    QObject::connect(accepting_, &QSocketNotifier::activated, this, [this] { accept_all(); });
  }

  ~UrlListener() override {
    for (auto& [fd, peer] : peers_) ::close(fd);
    ::close(fd_);
    // Another process may have bound a new socket at this path since; its inode differs, and its
    // file must stay.
    if (owns_socket_file()) (void)remove_file(path_);
  }

  // A missing file gives an empty optional, which never equals the stored inode, so a deleted
  // socket counts as not owned.
  bool owns_socket_file() const { return socket_inode(path_) == inode_; }

 private:
  // Both objects are children of the listener. finish() disposes of them for a connection that
  // ends, and QObject's destructor for those still open at shutdown.
  struct Peer {
    QSocketNotifier* notifier = nullptr;
    QTimer* timer = nullptr;
    std::string data;
  };

  // Accepts while fewer than kMaxPeers connections are being read; at the limit the rest
  // wait in the socket's queue until finish() makes room.
  void accept_all() {
    while (peers_.size() < kMaxPeers) {
      int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) break;
      if (!same_user(fd)) {
        ::close(fd);
        continue;
      }
      Peer peer;
      peer.notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
      // The callbacks carry the descriptor and look the peer up again, so they hold no reference
      // into the map that finish() could leave dangling.
      QObject::connect(peer.notifier, &QSocketNotifier::activated, this, [this, fd] { read_from(fd); });
      peer.timer = new QTimer(this);
      peer.timer->setSingleShot(true);
      QObject::connect(peer.timer, &QTimer::timeout, this, [this, fd] { finish(fd, false); });
      // A sender that never closes its writing half would otherwise occupy one of the few peer
      // slots for good.
      peer.timer->start(kPeerDeadline);
      peers_.emplace(fd, peer);
    }
    accepting_->setEnabled(peers_.size() < kMaxPeers);
  }

  void read_from(int fd) {
    auto found = peers_.find(fd);
    if (found == peers_.end()) return;
    char buffer[4096];
    while (true) {
      // The descriptor is non-blocking: the loop drains what has arrived, and EAGAIN hands control
      // back to the event loop until the notifier fires again.
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        found->second.data.append(buffer, static_cast<std::size_t>(n));
        // More than the most a sender may send: lines were dropped, so no "ok" for them.
        if (found->second.data.size() > kMaxReceivedBytes) return finish(fd, false);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n < 0 && errno == EINTR) continue;
      return finish(fd, n == 0);  // the end of the sender's data, or an error
    }
  }

  // Takes the complete lines of connection `fd` and closes it; `complete` (everything the
  // sender meant to send was read) also answers that they were taken.
  void finish(int fd, bool complete) {
    auto found = peers_.find(fd);
    if (found == peers_.end()) return;
    // The entry leaves the map before anything else happens, so a second call for the same
    // descriptor finds nothing and cannot close it twice.
    Peer peer = std::move(found->second);
    peers_.erase(found);
    peer.notifier->setEnabled(false);
    // deleteLater is needed because finish() may be running inside a signal of this very notifier
    // or timer.
    peer.notifier->deleteLater();
    peer.timer->stop();
    peer.timer->deleteLater();
    for (std::string& url : parse_handed_urls(peer.data)) {
      debug_log("주소를 넘겨받음: " + url_without_credentials(url));
      push_pending_url(std::move(url));
    }
    // Sent after the addresses are queued, so "ok" means they were really taken. The flags keep a
    // sender that has gone away from raising SIGPIPE and keep the user-interface thread from
    // blocking.
    if (complete) (void)::send(fd, kTakenAnswer.data(), kTakenAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
    accepting_->setEnabled(true);
  }

  int fd_;
  QSocketNotifier* accepting_ = nullptr;
  std::string path_;
  std::uint64_t inode_;
  std::map<int, Peer> peers_;
};

// Becomes null by itself when the application object deletes the listener, so a later check does
// not touch a dead object.
QPointer<UrlListener> g_listener;  // user-interface thread only

bool is_scheme_url(std::string_view text) {
  constexpr std::string_view kScheme = "vorlane:";
  // The scheme alone is not enough: "vorlane:" is refused, "VORLANE:x" passes.
  return text.size() > kScheme.size() && equals_ignore_ascii_case(text.substr(0, kScheme.size()), kScheme);
}

bool acceptable_url(std::string_view text) {
  if (text.empty() || text.size() > kMaxHandedUrlBytes || !is_valid_utf8(text)) return false;
  // The bytes are read as unsigned: with a signed char, UTF-8 bytes such as 0xC3 would be negative
  // and fall below 0x20. Refusing control characters also keeps the line feed free as the
  // separator between addresses.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::string url_socket_path(const std::string& data_home) { return join_path(data_home, "app.sock"); }

std::vector<std::string> scheme_urls_in(std::span<const std::string> arguments) {
  std::vector<std::string> urls;
  // The first instance queues these itself: they get the socket's checks, so that a line feed
  // in an argument cannot forge a line of the log that records the address.
  for (std::size_t i = 1; i < arguments.size() && urls.size() < kMaxHandedUrls; ++i) {
    if (is_scheme_url(arguments[i]) && acceptable_url(arguments[i])) urls.push_back(arguments[i]);
  }
  return urls;
}

// Only lines ended by a line feed count: "a\nb\nc" gives "a" and "b". A refused line is skipped
// without using up the count limit.
std::vector<std::string> parse_handed_urls(std::string_view received) {
  std::vector<std::string> urls;
  std::size_t pos = 0;
  while (urls.size() < kMaxHandedUrls) {
    std::size_t end = received.find('\n', pos);
    if (end == std::string_view::npos) break;  // an unfinished line was cut off
    std::string_view line = received.substr(pos, end - pos);
    pos = end + 1;
    if (acceptable_url(line)) urls.emplace_back(line);
  }
  return urls;
}

std::vector<std::string> command_line_urls() {
  if (QCoreApplication::instance() == nullptr) return {};
  std::vector<std::string> arguments;
  for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
  return scheme_urls_in(arguments);
}

// Succeeds only after the listener's answer, except that a call with no acceptable address returns
// success without connecting. Blocks the calling thread while it connects, writes and waits.
Status send_urls(const std::string& data_home, std::span<const std::string> urls, std::chrono::milliseconds limit) {
  std::string payload;
  std::size_t count = 0;
  for (const std::string& url : urls) {
    if (count == kMaxHandedUrls || !acceptable_url(url)) continue;
    payload += url;
    payload += '\n';
    ++count;
  }
  if (payload.empty()) return {};
  const std::string path = url_socket_path(data_home);
  sockaddr_un address{};
  if (!fill_address(path, address)) return fail(ErrorKind::Unavailable, "the socket path is too long", path);

  // Connection retries and the wait for the answer are measured against this one point in time, so
  // a slow connect leaves less time for the answer.
  const auto deadline = Clock::now() + limit;
  // What is left of the limit, at least a millisecond (a zero time-out would mean none).
  auto left = [&deadline] {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()), 1ms);
  };
  auto broken = [&path](int fd, std::string_view what, int err) {
    ::close(fd);
    return fail_io(what, path, err);
  };
  int fd = -1;
  while (true) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail_io("cannot make a socket for", path, errno);
    // Bounds both a connect that waits for room in a full queue and the writes below.
    const auto ms = left().count();
    // Splits milliseconds into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
    timeval send_limit{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    int err = errno;
    ::close(fd);
    // These errors can pass while the other instance is still starting: no socket file yet, a file
    // nobody listens on, a full queue, or an interrupted call. Each retry uses a new socket; other
    // errors end the attempt at once.
    bool not_yet = err == ENOENT || err == ECONNREFUSED || err == EAGAIN || err == EINTR;
    if (!not_yet || Clock::now() >= deadline) return fail_io("cannot reach the running instance at", path, err);
    std::this_thread::sleep_for(std::min(std::chrono::milliseconds(50), left()));
  }
  std::string_view rest = payload;
  while (!rest.empty()) {
    ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return broken(fd, "cannot hand the address to the running instance at", n < 0 ? errno : EPIPE);
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // The listener answers only when it reads the end of the data. Without this half-close it would
  // wait until its timer ran out and close without "ok"; the reading half stays open for the
  // answer.
  if (::shutdown(fd, SHUT_WR) != 0) return broken(fd, "cannot hand the address to the running instance at", errno);

  // The hand-over counts only once the listener says it took the addresses.
  std::string answer;
  while (answer.size() < kTakenAnswer.size()) {
    if (Clock::now() >= deadline) return broken(fd, "no answer from the running instance at", ETIMEDOUT);
    pollfd waiting{fd, POLLIN, 0};
    int ready = ::poll(&waiting, 1, static_cast<int>(left().count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return broken(fd, "no answer from the running instance at", errno);
    // A poll that timed out goes back to the deadline check at the top of the loop, which reports
    // the failure.
    if (ready == 0) continue;
    char buffer[8];
    // Asks only for the bytes still missing: after "o" has arrived, at most two more are read.
    ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, kTakenAnswer.size() - answer.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return broken(fd, "the running instance did not take the address at", n < 0 ? errno : ECONNRESET);
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (answer != kTakenAnswer) return fail(ErrorKind::Io, "the running instance did not take the address at", path);
  return {};
}

// Can be called again: a listener that still owns its socket file is kept, and one whose file was
// removed or replaced is torn down and opened anew. The caller must already hold the instance
// lock, since an existing socket at the path is replaced without asking whether anyone listens on
// it.
Status listen_for_urls(const std::string& data_home) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return fail(ErrorKind::Unavailable, "no application object");
  if (g_listener && g_listener->owns_socket_file()) return {};
  delete g_listener.data();

  const std::string path = url_socket_path(data_home);
  sockaddr_un address{};
  if (!fill_address(path, address)) return fail(ErrorKind::Unavailable, "the socket path is too long", path);
  if (auto made = ensure_dir(data_home); !made) return made;
  if (auto existing = link_status(path)) {
    // Only a socket is ours to replace; anything else at the path is left alone.
    if (existing->kind != FileKind::Other) return fail(ErrorKind::Io, "something else is at", path);
    // bind fails on an existing path, even when the socket was left behind by a process that has
    // ended.
    if (auto removed = remove_file(path); !removed) return removed;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail_io("cannot make a socket for", path, errno);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Saved before close, which may overwrite errno.
    int err = errno;
    ::close(fd);
    return fail_io("cannot bind", path, err);
  }
  // The data folder is private already; the socket itself is made private as well.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, kUrlListenBacklog) != 0) {
    int err = errno;
    ::close(fd);
    (void)remove_file(path);
    return fail_io("cannot listen on", path, err);
  }
  // Remembers which file this bind created; the listener later compares against it before it
  // deletes or reuses the path.
  auto inode = socket_inode(path);
  if (!inode) {
    ::close(fd);
    return fail(ErrorKind::Io, "the socket went away", path);
  }
  g_listener = new UrlListener(fd, path, *inode, application);
  return {};
}

void listen_for_handed_over_urls() {
  if (QCoreApplication::instance() == nullptr || !on_ui_thread()) return;
  const std::string data_home = choose_data_home();
  auto text = try_read_file(join_path(data_home, "app.lock"));
  auto holder = text ? parse_lock_pid(*text) : std::nullopt;
  // An unreadable or unparsable lock gives an empty holder, which does not equal the process id
  // either, so the socket of the instance that holds the lock is not replaced.
  if (holder != static_cast<std::uint32_t>(::getpid())) return;
  // Failure is only logged: the program goes on without receiving addresses from later launches.
  if (auto listening = listen_for_urls(data_home); !listening) {
    debug_log("주소 소켓을 열지 못함: " + listening.error().to_string());
  }
}

}  // namespace vl::app
