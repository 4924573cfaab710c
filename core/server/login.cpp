/*
 * Turns the JSON posted back by a login page into tokens, stores them in the configuration, and
 * answers over an open connection. parse_login_tokens builds the LoginTokens that
 * store_login_result writes inside one update_config call, so address, user and session change
 * together. callback_response assembles a whole answer in memory and write_callback_response sends
 * it. No state is kept between calls.
 */
#include "core/server/login.h"

#include <cerrno>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

#include "core/shared/env.h"
#include "core/shared/i18n.h"
#include "core/shared/text.h"

namespace vl {
namespace {

std::string summary_lang_from_environment() {
  return std::string(lang_code(lang_from_environment() == Lang::Ko ? Lang::Ko : Lang::En));
}

}  // namespace

std::optional<LoginTokens> parse_login_tokens(const Json& posted) {
  auto access = json_opt_text(posted, "access_token");
  if (!posted.is_object() || !access) return std::nullopt;
  LoginTokens tokens;
  tokens.access_token = std::move(*access);
  tokens.refresh_token = json_text(posted, "refresh_token");
  if (const Json* exp = json_find(posted, "expires_at")) tokens.expires_at = json_whole_seconds(*exp);
  tokens.user_id = json_opt_text(posted, "user_id");
  auto origin = json_opt_text(posted, "session_origin");
  // An unknown origin does not fail the login: it stays unset here, and store_login_result then
  // writes "browser".
  if (origin && (*origin == "own" || *origin == "browser")) tokens.session_origin = std::move(origin);
  return tokens;
}

Result<CoreConfig> store_login_result(const std::string& data_home, std::string_view server_address,
                                      const LoginTokens& tokens) {
  std::string address(server_address);
  while (!address.empty() && address.back() == '/') address.pop_back();
  return update_config(data_home, [&](CoreConfig& config) {
    config["webUrl"] = address;
    // Erasing the key keeps the id of an earlier user from standing beside the new session.
    if (tokens.user_id) config["userId"] = *tokens.user_id;
    else config.erase("userId");
    set_config_session(config, tokens.session());
    config["sessionOrigin"] = tokens.session_origin.value_or("browser");
    if (!config.contains("summaryLang")) config["summaryLang"] = summary_lang_from_environment();
    return true;
  });
}

std::string callback_response(std::string_view extra_headers, std::string_view status,
                              std::string_view body) {
  std::string out = "HTTP/1.1 ";
  out += status;
  out += "\r\n";
  out += extra_headers;
  out += "content-type: text/plain; charset=utf-8\r\n";
  // Counts bytes, not characters, as HTTP requires: a body holding just "é" in UTF-8 has length 2.
  out += "content-length: " + std::to_string(body.size()) + "\r\n";
  out += "connection: close\r\n\r\n";
  out += body;
  return out;
}

void write_callback_response(std::string_view extra_headers, int connection,
                             std::string_view status, std::string_view body) {
  const std::string bytes = callback_response(extra_headers, status, body);
  std::size_t sent = 0;
  // send works on sockets only, so the first ENOTSOCK switches the rest of the loop to write,
  // which also serves pipes.
  bool plain_write = false;
  while (sent < bytes.size()) {
    ssize_t n = plain_write ? ::write(connection, bytes.data() + sent, bytes.size() - sent)
                            : ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK && !plain_write) {
      plain_write = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // A call may take only part of the bytes; the next round goes on from `sent`.
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace vl
