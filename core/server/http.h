// One blocking HTTP exchange over libcurl, the transport of the team-server client.
//
// Every exchange shares one process-wide CURLSH (TLS sessions and DNS answers, guarded by
// its own locks), and each thread keeps its open connections between exchanges, so a client
// opened per call neither reconnects nor repeats the full TLS handshake.
// Each exchange has a connect time-out of 10 s and is aborted when fewer than 1 byte per
// second arrives for 60 s; a caller may add a total time limit and a stop token (checked
// from the transfer loop, which wakes at once when stop is requested). Answers with error
// statuses are returned like any other answer. Compressed bodies are decoded; proxy
// variables of the environment apply; only http and https are spoken.
//
// `http_exchange` is safe from any thread; it never throws and never logs. Headers given by
// the caller (bearer tokens) are never part of a failure text.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vl {

inline constexpr std::size_t kMaxAnswerBytes = std::size_t{10} << 20;  // 10 MiB
inline constexpr std::chrono::seconds kConnectTimeout{10};
inline constexpr std::chrono::seconds kLowSpeedWindow{60};  // under 1 byte/s this long aborts

enum class RedirectPolicy {
  Never,       // a 3xx answer comes back as it is
  SameOrigin,  // follow only to the scheme, host and port of the request's first URL
  Any,         // follow any http or https redirect
};

struct HttpRequest {
  std::string method = "GET";             // GET, POST or PUT
  std::string url;
  std::vector<std::string> headers;       // "name: value"
  std::optional<std::string> body;        // sent as is
  std::chrono::milliseconds time_limit{0};  // whole exchange; 0 = none
  RedirectPolicy redirects = RedirectPolicy::Never;
  std::stop_token stop;
  // The exchange is aborted when under 1 byte per second arrives for this long.
  std::chrono::seconds stall_window = kLowSpeedWindow;
};

// Why an exchange got no answer, in the kinds a person is told about.
enum class HttpFailure {
  None,       // completed
  Name,       // the server's (or the proxy's) name could not be resolved
  Connect,    // no connection could be made (refused, unreachable)
  Timeout,    // the connection or the answer took too long
  Secure,     // the TLS handshake or the certificate check failed
  Broken,     // the connection broke off or the answer was cut short
  Other,      // anything else (stop included)
};

struct HttpOutcome {
  bool completed = false;   // false: no answer (name, connection, TLS, time limit, stop)
  bool stopped = false;     // not completed because stop was requested
  std::string failure;      // the transport's text of the failure when not completed (English)
  HttpFailure failure_kind = HttpFailure::None;
  int status = 0;
  std::optional<std::string> body;  // none when the body could not be read or was too large
  std::string final_url;            // the URL that gave the answer (after redirects)
  std::string content_type;         // the answer's Content-Type header, "" when it sent none
  // Where a 3xx answer pointed (its Location made absolute) when the redirect was not
  // followed; "" otherwise.
  std::string redirect_url;
};

HttpOutcome http_exchange(const HttpRequest& request);

// The origin of an absolute http(s) URL as "scheme://host:port" (scheme and host lower
// case, the port always written), as the transport itself understands the URL; none when
// the text is not such a URL.
std::optional<std::string> http_origin(const std::string& url);

// True when the URL's host is a loopback name or address ("localhost", 127.0.0.0/8, ::1).
bool is_loopback_url(const std::string& url);

// True for a plain http:// URL whose host is not a loopback one: whatever goes there crosses
// the network in clear text.
bool is_plain_http_to_another_machine(const std::string& url);

}  // namespace vl
