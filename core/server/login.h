// The core's side of the browser login: the tokens posted back by the team server's login
// page, storing them in config.json, and the plain-text answers of the local listener.
// Any thread may call these; store_login_result serialises its read-modify-write with the
// other config.json writers of this process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/server/config.h"

namespace vl {

struct LoginTokens {
  std::string access_token;                  // required
  std::string refresh_token;                 // "" when the page sent none
  std::optional<std::int64_t> expires_at;    // any JSON number, whole seconds
  std::optional<std::string> user_id;
  std::optional<std::string> session_origin; // only "own" or "browser"

  LoginSession session() const { return {access_token, refresh_token, expires_at}; }
  bool operator==(const LoginTokens&) const = default;
};

// None unless `posted` is an object with a string `access_token`.
std::optional<LoginTokens> parse_login_tokens(const Json& posted);

// Stores a login in config.json: `webUrl` (trailing "/" removed), `userId` (removed when the
// tokens carry none), `session`, `sessionOrigin` ("browser" by default) and, only when the
// file has none yet, `summaryLang` ("ko" when the first non-empty, valid UTF-8 value of
// VORLANE_LANG, LC_ALL, LC_MESSAGES, LANG reads as Korean, else "en"). Existing keys keep
// their place; a malformed file is replaced by a fresh object. Returns the configuration as
// written, or the I/O error of the write (nothing is retried).
Result<CoreConfig> store_login_result(const std::string& data_home, std::string_view server_address,
                                      const LoginTokens& tokens);

// The bytes of one listener answer: "HTTP/1.1 <status>" CRLF, `extra_headers` unchanged
// (each line ending in CRLF; may be empty), the content type "text/plain; charset=utf-8",
// the content length, "connection: close", an empty line and the body.
std::string callback_response(std::string_view extra_headers, std::string_view status,
                              std::string_view body);

// Writes callback_response(...) to the connected socket (or pipe) `connection`. Write
// failures are ignored (no SIGPIPE); the caller closes the connection afterwards.
void write_callback_response(std::string_view extra_headers, int connection,
                             std::string_view status, std::string_view body);

}  // namespace vl
