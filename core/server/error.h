// Failure records of the server link.
//
// `CoreError` is what a core operation shows a person: a translated message, an optional
// translated hint and a short machine-readable code ("IO", "NOT_LOGGED_IN", "REJECTED",
// "NETWORK"). `ApiError` is the failure of one team-server call, in three kinds:
//   Network  - the server was unreachable or failed; the call may succeed later (`detail`)
//   Rejected - the server refused the request (`status`, `code`, `message` from its answer)
//   Login    - there is no usable login (no token, or the server answered 401)
// A Network failure may say that the server moved: it answered with a redirect to another
// address, which is not followed so that the login token stays with the server's own address.
// `api_error_text` renders an ApiError in the current language. Texts never hold tokens.
// Everything here is a plain value; any thread may use it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/server/http.h"
#include "core/shared/error.h"

namespace vl {

struct CoreError {
  std::string message;
  std::optional<std::string> hint;
  std::string code;

  bool operator==(const CoreError&) const = default;
};

// message = the I/O error's own text, no hint, code "IO".
CoreError io_error_to_core_error(const Error& io);

enum class ApiErrorKind { Network, Rejected, Login };

struct ApiError {
  ApiErrorKind kind = ApiErrorKind::Network;
  std::string detail;       // Network
  std::uint16_t status = 0; // Rejected
  std::string code;         // Rejected
  std::string message;      // Rejected
  // Network: the server redirected to another address; the origin ("scheme://host:port") it
  // named, "" when it named no http(s) address.
  std::optional<std::string> moved_to;
  // Network: the token was not sent, because the server's address is plain http:// to
  // another machine; the origin it named.
  std::optional<std::string> refused_plain_http;
  // Network: the exchange got no answer, for this reason; `detail` is then the transport's
  // own (English) words.
  HttpFailure transport = HttpFailure::None;

  static ApiError network(std::string detail);
  // Network for an exchange without an answer.
  static ApiError unanswered(HttpFailure why, std::string detail);
  // Network with a translated detail naming where the server moved.
  static ApiError moved(std::string origin);
  // Network with plain_http_refusal_text(), for a login that would cross the network in
  // clear text to `origin`.
  static ApiError plain_http(std::string origin);
  static ApiError rejected(std::uint16_t status, std::string code, std::string message);
  static ApiError login();

  bool operator==(const ApiError&) const = default;
};

template <typename T>
using ApiResult = std::expected<T, ApiError>;

// "Use an https address — plain http only works for a server on this computer" (translated):
// why a server address of plain http:// to another machine gets no login token.
std::string plain_http_refusal_text();

// Network: "Could not reach the server — <detail>", but for a plain-http refusal its text
// and the origin in brackets; Login: "Not logged in"; Rejected: the
// message, followed by " (<status>)" unless the status is 0 or the message begins "HTTP ".
std::string api_error_text(const ApiError& error);

// api_error_text for a person to read: an exchange without an answer is told by its kind
// ("Could not reach the server — the connection was refused"), in the current language,
// instead of in the transport's words; every other failure as api_error_text.
std::string api_error_user_text(const ApiError& error);

// The same failure as a vl::Error (kind Network, Rejected or Login; message the display
// text; code the HTTP status of a Rejected answer), for callers that carry vl::Error.
Error to_error(const ApiError& error);

}  // namespace vl
