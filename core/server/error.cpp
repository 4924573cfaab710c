/*
 * Builds the failure values of server calls and turns them into text. The factory functions set
 * the kind and the fields that belong to it; unanswered, plain_http and moved all start from
 * network and add one field that tells them apart. The two text functions choose their wording
 * from these fields, and to_error carries the result over into the shared Error type.
 */
#include "core/server/error.h"

#include <fmt/format.h>

#include "core/shared/i18n.h"

namespace vl {

CoreError io_error_to_core_error(const Error& io) {
  return CoreError{io.message, std::nullopt, "IO"};
}

ApiError ApiError::network(std::string detail) {
  ApiError e;
  e.kind = ApiErrorKind::Network;
  e.detail = std::move(detail);
  return e;
}

ApiError ApiError::unanswered(HttpFailure why, std::string detail) {
  ApiError e = network(std::move(detail));
  // None means that no transport reason is known, and api_error_user_text tests for it. Storing
  // Other instead keeps the failure recognizable as an exchange without an answer.
  e.transport = why == HttpFailure::None ? HttpFailure::Other : why;
  return e;
}

std::string plain_http_refusal_text() {
  return localize("https 주소를 쓰세요 — http 는 이 컴퓨터의 서버에만 됩니다",
                  "Use an https address — plain http only works for a server on this computer");
}

ApiError ApiError::plain_http(std::string origin) {
  ApiError e = network(plain_http_refusal_text());
  e.refused_plain_http = std::move(origin);
  return e;
}

ApiError ApiError::moved(std::string origin) {
  // The text is made while origin still holds its value; only afterwards is it moved into
  // moved_to. An empty origin gets wording that names no address.
  ApiError e = network(
      origin.empty()
          ? localize("서버가 다른 주소로 옮겨 갔습니다 — 서버 주소를 바꿔 주세요 (로그인 토큰은 다른 주소로 보내지 않습니다)",
                     "The server moved to another address — change the server address (the login token is not "
                     "sent to another address)")
          : localize(fmt::format("서버가 {} 로 옮겨 갔습니다 — 서버 주소를 바꿔 주세요 (로그인 토큰은 다른 주소로 "
                                 "보내지 않습니다)",
                                 origin),
                     fmt::format("The server moved to {} — change the server address (the login token is not "
                                 "sent to another address)",
                                 origin)));
  e.moved_to = std::move(origin);
  return e;
}

ApiError ApiError::rejected(std::uint16_t status, std::string code, std::string message) {
  ApiError e;
  e.kind = ApiErrorKind::Rejected;
  e.status = status;
  e.code = std::move(code);
  e.message = std::move(message);
  return e;
}

ApiError ApiError::login() {
  ApiError e;
  e.kind = ApiErrorKind::Login;
  return e;
}

std::string api_error_text(const ApiError& error) {
  switch (error.kind) {
    case ApiErrorKind::Network:
      // The refusal text is a full sentence of its own, so it gets the address added but not the
      // "Could not reach the server" opening.
      if (error.refused_plain_http) return fmt::format("{} ({})", error.detail, *error.refused_plain_http);
      return localize("서버에 닿지 못했습니다", "Could not reach the server") + " — " + error.detail;
    case ApiErrorKind::Login:
      return localize("로그인이 필요합니다", "Not logged in");
    case ApiErrorKind::Rejected:
      // A message such as "HTTP 502" already names its status. Otherwise "Not allowed" with status
      // 403 becomes "Not allowed (403)".
      if (error.status == 0 || error.message.starts_with("HTTP ")) return error.message;
      return error.message + " (" + std::to_string(error.status) + ")";
  }
  return error.message;
}

std::string api_error_user_text(const ApiError& error) {
  // Moved and plain-http failures have transport None, so they keep their own advice here; only
  // failures with a transport reason are reworded below.
  if (error.kind != ApiErrorKind::Network || error.transport == HttpFailure::None) return api_error_text(error);
  switch (error.transport) {
    case HttpFailure::Name:
      return localize("서버에 닿지 못했습니다 — 서버 이름을 찾지 못했습니다",
                      "Could not reach the server — its name was not found");
    case HttpFailure::Connect:
      return localize("서버에 닿지 못했습니다 — 연결이 되지 않았습니다 (서버가 꺼져 있을 수 있습니다)",
                      "Could not reach the server — no connection (the server may be down)");
    case HttpFailure::Timeout:
      return localize("서버에 닿지 못했습니다 — 응답이 너무 늦습니다",
                      "Could not reach the server — it took too long to answer");
    case HttpFailure::Secure:
      return localize("서버에 닿지 못했습니다 — 보안 연결(TLS)이 되지 않았습니다",
                      "Could not reach the server — the secure connection (TLS) failed");
    case HttpFailure::Broken:
      return localize("서버에 닿지 못했습니다 — 연결이 중간에 끊겼습니다",
                      "Could not reach the server — the connection broke off");
    // Other has no wording of its own and falls through to the general sentence after the switch.
    case HttpFailure::None:
    case HttpFailure::Other:
      break;
  }
  return localize("서버에 닿지 못했습니다", "Could not reach the server");
}

// A Rejected failure with status 409, code "conflict" and message "Exists" becomes code 409,
// detail "conflict" and message "Exists (409)". Other kinds leave detail empty and code 0.
Error to_error(const ApiError& error) {
  Error e;
  switch (error.kind) {
    case ApiErrorKind::Network: e.kind = ErrorKind::Network; break;
    case ApiErrorKind::Rejected: e.kind = ErrorKind::Rejected; break;
    case ApiErrorKind::Login: e.kind = ErrorKind::Login; break;
  }
  e.message = api_error_text(error);
  e.detail = error.kind == ApiErrorKind::Rejected ? error.code : std::string();
  e.code = error.kind == ApiErrorKind::Rejected ? error.status : 0;
  return e;
}

}  // namespace vl
