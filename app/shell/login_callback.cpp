#include "app/shell/login_callback.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/desktop.h"
#include "core/server/error.h"
#include "core/server/login.h"
#include "core/shared/digest.h"
#include "core/shared/i18n.h"
#include "core/shared/json.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kCorsHeaders =
    "access-control-allow-origin: *\r\n"
    "access-control-allow-headers: content-type\r\n"
    "access-control-allow-private-network: true\r\n";

// How often a quiet wait looks at the stop token.
constexpr std::chrono::milliseconds kStopCheck{200};
// Connections read at once, and the kernel's queue of those not yet accepted.
constexpr std::size_t kMaxConnections = 64;
constexpr int kLoginListenBacklog = 64;

class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  ~Socket() { reset(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Request {
  std::string method;
  std::string path;
  std::size_t content_length = 0;
  std::string body;  // the bytes after the headers read so far
};

enum class Read { Got, Nothing, Ended };

// Takes what is there now into `into` (at most `room` bytes) without waiting: Ended at the
// end of the data or on an error.
Read read_now(int fd, std::string& into, std::size_t room) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, std::min(room, sizeof buffer), MSG_DONTWAIT);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      return Read::Got;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Read::Nothing;
    return Read::Ended;
  }
}

std::size_t parse_length(std::string_view value) {
  value = js_trim(value);
  if (value.empty() || value.size() > 18) return value.empty() ? 0 : SIZE_MAX;
  std::size_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

// The request line and headers, once `data` holds them up to the empty line; the bytes after
// it are the start of the body.
std::optional<Request> parse_head(const std::string& data) {
  std::size_t end = std::string::npos;
  std::size_t skip = 0;
  if (auto crlf = data.find("\r\n\r\n"); crlf != std::string::npos) {
    end = crlf;
    skip = 4;
  }
  if (auto lf = data.find("\n\n"); lf != std::string::npos && (end == std::string::npos || lf < end)) {
    end = lf;
    skip = 2;
  }
  if (end == std::string::npos) return std::nullopt;
  Request request;
  std::string_view head(data.data(), end);
  std::size_t line_end = head.find('\n');
  std::string_view line = head.substr(0, line_end);
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::size_t space = line.find_first_of(" \t");
  request.method = std::string(line.substr(0, space));
  if (space != std::string_view::npos) {
    std::string_view rest = line.substr(space);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    request.path = std::string(rest.substr(0, rest.find_first_of(" \t")));
  }
  while (line_end != std::string_view::npos) {
    head.remove_prefix(line_end + 1);
    line_end = head.find('\n');
    std::string_view header = head.substr(0, line_end);
    if (header.ends_with('\r')) header.remove_suffix(1);
    const std::size_t colon = header.find(':');
    if (colon != std::string_view::npos && equals_ignore_ascii_case(js_trim(header.substr(0, colon)), "content-length")) {
      request.content_length = parse_length(header.substr(colon + 1));
    }
  }
  request.body = data.substr(end + skip);
  return request;
}

bool is_callback(const Request& request) {
  return request.method == "POST" && request.path.starts_with("/cb") && request.content_length <= kLoginBodyBytes;
}

// One accepted connection, read as its bytes come, until its deadline.
struct Connection {
  Socket socket;
  Clock::time_point deadline;
  std::string head;               // until the request line and headers are complete
  std::optional<Request> request;  // then the request, its body filling in
};

CoreError timeout_error() {
  return CoreError{localize("로그인 대기 시간이 지났습니다", "Timed out waiting for login"),
                   localize("vl login 을 다시 실행하세요.", "Run vl login again."), "LOGIN_TIMEOUT"};
}

CoreError socket_error(const char* what) {
  return io_error_to_core_error(Error{ErrorKind::Io, std::string(what) + ": " + std::strerror(errno), {}, errno});
}

}  // namespace

std::string login_page_address(std::string_view server, int port, std::string_view state) {
  while (server.ends_with('/')) server.remove_suffix(1);
  return std::string(server) + "/cli/login?port=" + std::to_string(port) + "&state=" + std::string(state);
}

void serve_login_callback(const LoginCallbackJob& job, std::stop_token stop) {
  serve_login_callback(job, stop, LoginCallbackEnv{});
}

void serve_login_callback(const LoginCallbackJob& job, std::stop_token stop, const LoginCallbackEnv& env) {
  const auto notify = [&](std::string_view body) {
    if (env.notify) {
      env.notify("Vorlane", body);
    } else {
      post_notification("Vorlane", body);
    }
  };
  const auto failed = [&](const CoreError& error) {
    append_app_log(job.log, "로그인 실패: " + error.message);
    notify(error.message);
  };

  // The state and the listener.
  auto random = secure_random_bytes(16);
  if (!random) return failed(io_error_to_core_error(Error{ErrorKind::Io, "no random source", {}, 0}));
  const std::string state = hex_lower(*random);
  Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener.get() < 0) return failed(socket_error("socket"));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return failed(socket_error("bind"));
  if (::listen(listener.get(), kLoginListenBacklog) != 0) return failed(socket_error("listen"));
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) return failed(socket_error("getsockname"));
  const int port = ntohs(address.sin_port);

  // The login page.
  const std::string page = login_page_address(job.server, port, state);
  if (env.open_page) {
    env.open_page(page);
  } else {
    open_target(page);
  }

  // Wait for the callback. Every connection is read at once and in turn, each until its own
  // deadline, so that clients that are slow or wrong hold up nobody: the right callback is
  // answered as soon as its bytes are in, however many others are connected.
  const auto give_up_at = Clock::now() + env.give_up;
  std::optional<LoginTokens> tokens;
  std::vector<std::unique_ptr<Connection>> connections;
  // Answers a connection whose request is complete.
  const auto serve = [&](Connection& c) {
    Request& request = *c.request;
    const auto answer = [&](std::string_view status, std::string_view body = {}) {
      write_callback_response(kCorsHeaders, c.socket.get(), status, body);
    };
    if (!is_callback(request)) {
      answer(request.method == "OPTIONS" ? "204 No Content" : "404 Not Found");
      return;
    }
    std::string& body = request.body;
    body.resize(request.content_length);
    auto posted = parse_json(body, DuplicateKeys::LastWins);
    if (!posted) return answer("400 Bad Request");
    const std::optional<std::string> sent_state = posted->is_object() ? json_opt_text(*posted, "state") : std::nullopt;
    if (!sent_state || !constant_time_equal(*sent_state, state)) return answer("403 Forbidden");
    tokens = parse_login_tokens(*posted);
    if (!tokens) return answer("400 Bad Request");
    // The application opened this page itself, from its settings or its menu: no terminal is
    // waiting for the user.
    answer("200 OK", localize("로그인 완료. 이 페이지를 닫고 Vorlane 로 돌아가세요.",
                              "Logged in. You can close this page and go back to Vorlane."));
  };
  // Takes the bytes a connection has for us; true when it is done with (answered, ended,
  // or sent too much).
  const auto take = [&](Connection& c) {
    for (;;) {
      if (!c.request) {
        if (c.head.size() >= kLoginHeaderBytes) return true;
        const Read got = read_now(c.socket.get(), c.head, kLoginHeaderBytes - c.head.size());
        if (got == Read::Ended) return true;
        c.request = parse_head(c.head);
        if (!c.request) {
          if (got == Read::Nothing) return false;
          continue;
        }
        c.head.clear();
      }
      if (is_callback(*c.request) && c.request->body.size() < c.request->content_length) {
        const Read got = read_now(c.socket.get(), c.request->body, c.request->content_length - c.request->body.size());
        if (got == Read::Ended) return true;  // closed before its body was in: no answer
        if (got == Read::Nothing) return false;
        continue;
      }
      serve(c);
      return true;
    }
  };
  while (!tokens) {
    if (stop.stop_requested()) return;
    auto now = Clock::now();
    if (now >= give_up_at) {
      listener.reset();
      return failed(timeout_error());
    }
    std::erase_if(connections, [&](const auto& c) { return c->deadline <= now; });  // closed unanswered
    auto wake_at = std::min(give_up_at, now + kStopCheck);
    std::vector<pollfd> watched{{listener.get(), POLLIN, 0}};
    for (const auto& c : connections) {
      watched.push_back({c->socket.get(), POLLIN, 0});
      wake_at = std::min(wake_at, c->deadline);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake_at - now) + std::chrono::milliseconds(1);
    const int n = ::poll(watched.data(), watched.size(), static_cast<int>(wait.count()));
    if (n < 0 && errno != EINTR) return failed(socket_error("poll"));
    if (n <= 0) continue;
    now = Clock::now();
    // Ready connections first: the listener's new ones are read on the next turn.
    for (std::size_t i = watched.size(); i-- > 1 && !tokens;) {
      if (watched[i].revents == 0) continue;
      if (take(*connections[i - 1])) connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i - 1));
    }
    if (tokens || (watched[0].revents & POLLIN) == 0) continue;
    for (;;) {
      Socket accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (accepted.get() < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EMFILE || errno == ENFILE) break;
        return failed(socket_error("accept"));
      }
      // At the limit the connection nearest its deadline makes room: many idle clients can
      // delay nobody for longer than one read limit.
      if (connections.size() >= kMaxConnections) {
        auto oldest = std::min_element(connections.begin(), connections.end(),
                                       [](const auto& a, const auto& b) { return a->deadline < b->deadline; });
        connections.erase(oldest);
      }
      auto c = std::make_unique<Connection>();
      c->socket = Socket(accepted.release());
      c->deadline = std::min(now + env.read_limit, give_up_at);
      connections.push_back(std::move(c));
    }
  }
  connections.clear();
  listener.reset();

  // Store the login and tell.
  auto stored = store_login_result(job.data_home, job.server, *tokens);
  if (!stored) return failed(io_error_to_core_error(stored.error()));
  append_app_log(job.log, "로그인했다");
  notify(localize("로그인했습니다.", "Logged in."));
  if (env.logged_in) env.logged_in();
  if (job.wake) job.wake->send();
}

}  // namespace vl::app
