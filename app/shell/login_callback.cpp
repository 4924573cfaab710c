#include "app/shell/login_callback.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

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

class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  ~Socket() { reset(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }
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

// Waits until `fd` is readable, the deadline passes or a stop is requested.
bool wait_readable(int fd, Clock::time_point deadline, const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min(left, kStopCheck).count()));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
  return false;
}

// Reads what is there into `into` (at most `room` bytes); false at the end or on an error.
bool read_some(int fd, std::string& into, std::size_t room) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, std::min(room, sizeof buffer), 0);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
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

// The request line and headers; none when the connection ends, stalls or sends too much
// before the empty line.
std::optional<Request> read_head(int fd, Clock::time_point deadline, const std::stop_token& stop) {
  std::string data;
  std::size_t end = std::string::npos;
  std::size_t skip = 0;
  while (true) {
    if (auto crlf = data.find("\r\n\r\n"); crlf != std::string::npos) {
      end = crlf;
      skip = 4;
    }
    if (auto lf = data.find("\n\n"); lf != std::string::npos && (end == std::string::npos || lf < end)) {
      end = lf;
      skip = 2;
    }
    if (end != std::string::npos) break;
    if (data.size() >= kLoginHeaderBytes) return std::nullopt;
    if (!wait_readable(fd, deadline, stop) || !read_some(fd, data, kLoginHeaderBytes - data.size())) return std::nullopt;
  }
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
  Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) return failed(socket_error("socket"));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return failed(socket_error("bind"));
  if (::listen(listener.get(), 8) != 0) return failed(socket_error("listen"));
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) return failed(socket_error("getsockname"));
  const int port = ntohs(address.sin_port);

  // The login page.
  const std::string page = login_page_address(job.server, port, state);
  if (env.open_page) {
    env.open_page(page);
  } else {
    open_target(page);
  }

  // Wait for the callback.
  const auto give_up_at = Clock::now() + env.give_up;
  std::optional<LoginTokens> tokens;
  while (!tokens) {
    if (stop.stop_requested()) return;
    if (Clock::now() >= give_up_at) {
      listener.reset();
      return failed(timeout_error());
    }
    if (!wait_readable(listener.get(), give_up_at, stop)) continue;
    Socket connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.get() < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
      return failed(socket_error("accept"));
    }
    const auto read_until = std::min(Clock::now() + env.read_limit, give_up_at);
    std::optional<Request> request = read_head(connection.get(), read_until, stop);
    if (!request) continue;  // closed without an answer
    const auto answer = [&](std::string_view status, std::string_view body = {}) {
      write_callback_response(kCorsHeaders, connection.get(), status, body);
    };
    if (request->method == "POST" && request->path.starts_with("/cb") && request->content_length <= kLoginBodyBytes) {
      std::string& body = request->body;
      bool complete = true;
      while (body.size() < request->content_length) {
        if (!wait_readable(connection.get(), read_until, stop) ||
            !read_some(connection.get(), body, request->content_length - body.size())) {
          complete = false;
          break;
        }
      }
      if (!complete) continue;
      body.resize(request->content_length);
      auto posted = parse_json(body, DuplicateKeys::LastWins);
      if (!posted) {
        answer("400 Bad Request");
        continue;
      }
      const std::optional<std::string> sent_state = posted->is_object() ? json_opt_text(*posted, "state") : std::nullopt;
      if (!sent_state || !constant_time_equal(*sent_state, state)) {
        answer("403 Forbidden");
        continue;
      }
      tokens = parse_login_tokens(*posted);
      if (!tokens) {
        answer("400 Bad Request");
        continue;
      }
      answer("200 OK", localize("로그인 완료. 터미널로 돌아가세요.", "Logged in. Go back to the terminal."));
    } else if (request->method == "OPTIONS") {
      answer("204 No Content");
    } else {
      answer("404 Not Found");
    }
  }
  listener.reset();

  // Store the login and tell.
  auto stored = store_login_result(job.data_home, job.server, *tokens);
  if (!stored) return failed(io_error_to_core_error(stored.error()));
  append_app_log(job.log, "로그인했다");
  notify(localize("로그인했습니다.", "Logged in."));
  if (job.wake) job.wake->send();
}

}  // namespace vl::app
