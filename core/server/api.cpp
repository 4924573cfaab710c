/*
 * Sends JSON requests to the team server and turns each exchange into a JSON value or an ApiError.
 * Opening a client reads the stored session, refreshes it under a lock when it is near expiry, and
 * hands back a base address with an access token. Calls on that client go through one function
 * that checks token and address before building the request, while absolute-URL calls and the
 * refresh itself carry no authorization header. Every outcome ends in the same classifier, whose
 * raw_status flag decides whether 401 and 404 get their special meaning.
 */
#include "core/server/api.h"


#include "core/local/record_lock.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"

namespace vl {
namespace {

std::string api_url(const ApiClient& client, std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return client.base + "/api/v1/" + std::string(path);
}

std::string serialise(const Json& body) { return stringify(body); }

// Holds what all requests share. It adds no authorization header and leaves the redirect policy
// alone, so each caller must set a policy that fits what it sends.
HttpRequest base_request(const ApiClient& client, std::string method, std::string url) {
  HttpRequest r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.stop = client.options.stop;
  r.headers.push_back("accept: application/json");
  return r;
}

void add_json_body(HttpRequest& r, const Json& body) {
  r.headers.push_back("content-type: application/json");
  r.body = serialise(body);
}

// A token with control characters would end its header line and start others.
bool header_safe(std::string_view value) {
  for (char ch : value) {
    // Where char is signed, UTF-8 bytes are negative and would count as control characters without
    // this conversion.
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// A login token over plain http to another machine could be read on the way (and the server
// would then accept it from anyone): such an address gets no token at all.
std::optional<ApiError> plain_http_refusal(const std::string& base) {
  if (!is_plain_http_to_another_machine(base)) return std::nullopt;
  return ApiError::plain_http(http_origin(base).value_or(base));
}

ApiResult<Json> token_request(const ApiClient& client, std::string method, std::string_view path,
                              const Json* body, std::chrono::milliseconds limit,
                              std::string_view idempotency_key = {}) {
  // All refusals come before the request is built, so nothing is sent and the token is not yet in
  // any header.
  if (!client.token || !header_safe(*client.token)) return std::unexpected(ApiError::login());
  if (auto refused = plain_http_refusal(client.base)) return std::unexpected(*refused);
  HttpRequest r = base_request(client, std::move(method), api_url(client, path));
  r.headers.push_back("authorization: Bearer " + *client.token);
  // Unlike a bad token, a bad key does not fail the call; the request goes out without it.
  if (!idempotency_key.empty() && header_safe(idempotency_key))
    r.headers.push_back("idempotency-key: " + std::string(idempotency_key));
  if (body) add_json_body(r, *body);
  r.redirects = RedirectPolicy::SameOrigin;
  r.time_limit = limit;
  return execute_api_request(http_exchange(r), false);
}

// Every byte but ASCII letters, digits and `keep` as "%XX"; a blank as "+" when asked.
std::string percent_encode(std::string_view text, std::string_view keep, bool space_as_plus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // The unsigned value keeps both table indexes within 0 to 15: byte 0xEA gives 14 and 10,
    // written "%EA".
    auto c = static_cast<unsigned char>(ch);
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum || (c < 0x80 && keep.find(ch) != std::string_view::npos)) {
      out.push_back(ch);
    } else if (c == ' ' && space_as_plus) {
      // A literal "+" is in neither caller's `keep` and becomes "%2B", so it stays distinct from a
      // blank.
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool blank(std::string_view text) {
  // An empty text counts as blank too, since the search finds nothing.
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::int64_t now_seconds(const ApiOptions& options) {
  std::int64_t ms = options.now_ms ? options.now_ms() : static_cast<std::int64_t>(vl::now_ms());
  return ms < 0 ? 0 : ms / 1000;
}

// The expiry stored with the session wins; the token's own claim is read only when there is none.
std::optional<std::int64_t> session_expiry(const LoginSession& s) {
  return s.expires_at ? s.expires_at : jwt_expiry(s.access_token);
}

bool needs_refresh(const std::optional<std::int64_t>& exp, std::int64_t now) {
  // An unknown expiry never asks for a refresh, so true also means that `exp` holds a value, which
  // open_api_client relies on. At now = 1000, an expiry of 1599 is refreshed and one of 1600 is
  // not.
  return exp && *exp < now + TOKEN_REFRESH_MARGIN;
}

void log_line(const ApiOptions& options, std::string_view line) {
  if (options.log) options.log(line);
}

// A failed refresh, classified with the codes of CoreError.
struct RefreshFailure {
  std::string code;    // NOT_LOGGED_IN, REJECTED, NETWORK
  std::string detail;  // rejection text
  ApiError network;    // NETWORK: the failure as it came (a server move stays one)
};

// Trades the refresh token for a new session without storing it. The failure code tells the caller
// whether the server could not be reached, which may pass, or the login is over.
std::expected<LoginSession, RefreshFailure> refresh_session(const std::string& base,
                                                            const std::string& refresh_token,
                                                            const ApiOptions& options) {
  ApiClient plain = new_api_client(base, std::nullopt, options);
  HttpRequest r = base_request(plain, "POST", api_url(plain, "auth/refresh"));
  Json body = Json::object();
  body["refresh_token"] = refresh_token;
  add_json_body(r, body);
  r.redirects = RedirectPolicy::Never;  // the refresh token is posted to this address only
  // With raw_status a 401 arrives as Rejected with its status and a 404 is not taken for an
  // outdated server; the codes below are derived from that.
  auto answer = execute_api_request(http_exchange(r), true);
  if (!answer) {
    const ApiError& e = answer.error();
    if (e.kind == ApiErrorKind::Network) return std::unexpected(RefreshFailure{"NETWORK", {}, e});
    if (e.kind == ApiErrorKind::Login || e.status == 401)
      return std::unexpected(RefreshFailure{"NOT_LOGGED_IN", {}, {}});
    return std::unexpected(RefreshFailure{"REJECTED", api_error_text(e), {}});
  }
  auto access = json_opt_text(*answer, "access_token");
  auto refresh = json_opt_text(*answer, "refresh_token");
  // Both tokens must come back, or a session that could not be refreshed again would replace the
  // stored one.
  if (!answer->is_object() || !access || !refresh)
    return std::unexpected(RefreshFailure{"NOT_LOGGED_IN", {}, {}});
  LoginSession session{std::move(*access), std::move(*refresh), std::nullopt};
  if (const Json* exp = json_find(*answer, "expires_at")) session.expires_at = json_whole_seconds(*exp);
  return session;
}

Status store_refreshed_session(const std::string& data_home, const CoreConfig& fallback,
                               const LoginSession& session) {
  auto written = update_config(
      data_home,
      [&](CoreConfig& config) {
        // Only the session is replaced in the config handed in here; the function makes no other
        // change to it.
        set_config_session(config, session);
        return true;
      },
      fallback);
  if (!written) return std::unexpected(written.error());
  return {};
}

}  // namespace

ApiClient new_api_client(std::string_view base, std::optional<std::string> token,
                         ApiOptions options) {
  std::string b(base);
  while (!b.empty() && b.back() == '/') b.pop_back();
  return ApiClient{std::move(b), std::move(token), std::move(options)};
}

ApiResult<Json> api_get(const ApiClient& client, std::string_view path) {
  return token_request(client, "GET", path, nullptr, {});
}

ApiResult<Json> api_get_with_limit(const ApiClient& client, std::string_view path,
                                   std::chrono::milliseconds limit) {
  return token_request(client, "GET", path, nullptr, limit);
}

ApiResult<Json> api_post_json(const ApiClient& client, std::string_view path, const Json& body) {
  return token_request(client, "POST", path, &body, {});
}

ApiResult<Json> api_post_json(const ApiClient& client, std::string_view path, const Json& body,
                              std::string_view idempotency_key) {
  return token_request(client, "POST", path, &body, {}, idempotency_key);
}

ApiResult<Json> api_put_json(const ApiClient& client, std::string_view path, const Json& body) {
  return token_request(client, "PUT", path, &body, {});
}

// Uses only the options of the client, not its base or token. As no token travels along, redirects
// to other origins can be followed.
ApiResult<Json> get_absolute_url(const ApiClient& client, const std::string& url) {
  HttpRequest r = base_request(client, "GET", url);
  r.redirects = RedirectPolicy::Any;
  return execute_api_request(http_exchange(r), true);
}

ApiResult<Json> post_json_absolute_url(const ApiClient& client, const std::string& url,
                                       const Json& body) {
  HttpRequest r = base_request(client, "POST", url);
  add_json_body(r, body);
  r.redirects = RedirectPolicy::Any;
  return execute_api_request(http_exchange(r), true);
}

ApiResult<Json> execute_api_request(const HttpOutcome& outcome, bool raw_status) {
  if (!outcome.completed) {
    if (outcome.stopped)
      return std::unexpected(
          ApiError::network(localize("요청이 중단되었습니다", "The request was stopped")));
    return std::unexpected(ApiError::unanswered(outcome.failure_kind, outcome.failure));
  }
  const int s = outcome.status;
  Json value = nullptr;
  bool is_json = false;
  // Three cases are kept apart from here on: no body at all, a blank body, and a body with text
  // that may or may not parse.
  bool empty = outcome.body && blank(*outcome.body);
  if (outcome.body && !empty) {
    if (auto parsed = parse_json(*outcome.body, DuplicateKeys::LastWins)) {
      value = std::move(*parsed);
      is_json = true;
    }
  }
  if (s >= 200 && s <= 299) {
    if (!outcome.body)
      return std::unexpected(ApiError::network(
          localize("서버의 응답이 너무 큽니다", "The server's answer is too large")));
    if (!empty && !is_json)
      return std::unexpected(ApiError::network(
          localize("서버의 응답이 JSON 이 아닙니다", "The server's answer is not JSON")));
    // Still null when the body was blank, so a success without content, such as a 204, is not an
    // error.
    return value;
  }
  if (s >= 300 && s <= 399 && !outcome.redirect_url.empty()) {
    // A redirect that was not followed to another address: the server moved. Whoever asked
    // may try again later (or once the address is changed); nothing was delivered.
    auto to = http_origin(outcome.redirect_url);
    // A target without a readable origin also counts as moved, with an empty address. A redirect
    // within the same origin falls through and ends as Rejected with its 3xx status.
    if (!to || to != http_origin(outcome.final_url)) return std::unexpected(ApiError::moved(to.value_or("")));
  }
  const std::string http_text = "HTTP " + std::to_string(s);
  if (s == 401 && !raw_status) return std::unexpected(ApiError::login());
  if (s == 404 && !raw_status)
    return std::unexpected(ApiError::network(
        localize("서버에 이 API 가 없습니다 — 서버를 업데이트해야 합니다",
                 "The server has no such API — it needs an update")));
  // Checked before the general case so that a server-side failure becomes Network, not Rejected,
  // and is not mistaken for the server's verdict on the request.
  if (s >= 500) {
    auto error = json_opt_text(value, "error");
    return std::unexpected(ApiError::network(error ? *error : http_text));
  }
  auto code = json_opt_text(value, "code");
  auto message = json_opt_text(value, "error");
  // A status that does not fit 16 bits becomes 0 instead of wrapping round to some other code.
  std::uint16_t status = s < 0 || s > 65535 ? 0 : static_cast<std::uint16_t>(s);
  return std::unexpected(
      ApiError::rejected(status, code.value_or(std::string()), message.value_or(http_text)));
}

std::optional<std::int64_t> jwt_expiry(std::string_view token) {
  auto dot = token.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view segment = token.substr(dot + 1);
  // Without a second dot, find gives npos and the whole rest is taken as the payload.
  segment = segment.substr(0, segment.find('.'));
  while (!segment.empty() && segment.back() == '=') segment.remove_suffix(1);
  // Four characters carry three bytes. A remainder of one holds just 6 bits, too few for a byte,
  // so the text cannot be valid base64url.
  if (segment.size() % 4 == 1) return std::nullopt;
  std::string bytes;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : segment) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '-') v = 62;
    else if (c == '_') v = 63;
    else return std::nullopt;
    // At most 13 bits are pending here, so older ones may fall off the top of `acc` unharmed. For
    // "ey", 30 and 50 make 1970 in 12 bits; shifted right by 4 that is 123, the "{" that opens the
    // payload.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  auto payload = parse_json(bytes, DuplicateKeys::LastWins);
  if (!payload || !payload->is_object()) return std::nullopt;
  const Json* exp = json_find(*payload, "exp");
  if (!exp || !exp->is_number()) return std::nullopt;
  return json_whole_seconds(*exp);
}

// Tries the stored token first, then a refresh, then a token stored by someone else, then the old
// token. Only the refresh path takes the lock.
ApiResult<ApiClient> open_api_client(const std::string& data_home, ApiOptions options) {
  auto config = read_config(data_home);
  if (!config) return std::unexpected(ApiError::login());
  auto base = config_web_url(*config);
  auto session = config_session(*config);
  if (!base || !session) return std::unexpected(ApiError::login());
  if (auto refused = plain_http_refusal(*base)) return std::unexpected(*refused);
  if (!needs_refresh(session_expiry(*session), now_seconds(options)))
    return new_api_client(*base, session->access_token, std::move(options));

  // One refresh at a time: a caller that waited here finds the tokens the first one stored.
  // Keyed apart from config.json's own lock, which the store below takes inside this one.
  RecordLock refreshing(config_path(data_home) + ".refresh");
  // The config is read again under the lock because the earlier copy may hold a refresh token that
  // was already traded in. If this read fails, the earlier copy stays in use.
  if (auto current = read_config(data_home)) {
    auto current_base = config_web_url(*current);
    auto current_session = config_session(*current);
    if (!current_base || !current_session) return std::unexpected(ApiError::login());
    if (auto refused = plain_http_refusal(*current_base)) return std::unexpected(*refused);
    config = std::move(current);
    base = std::move(current_base);
    session = std::move(current_session);
  }
  // The clock is read again, as waiting for the lock may have taken a while.
  const std::int64_t now = now_seconds(options);
  const auto exp = session_expiry(*session);
  if (!needs_refresh(exp, now)) return new_api_client(*base, session->access_token, std::move(options));

  auto refreshed = refresh_session(*base, session->refresh_token, options);
  if (refreshed) {
    auto stored = store_refreshed_session(data_home, *config, *refreshed);
    // The server may already have retired the old refresh token, so losing the new one could cost
    // the login; hence the second try.
    if (!stored) stored = store_refreshed_session(data_home, *config, *refreshed);
    if (!stored)
      log_line(options, "새 로그인 토큰을 config.json 에 저장하지 못했다: " + stored.error().message);
    return new_api_client(*base, refreshed->access_token, std::move(options));
  }

  // Another process may have refreshed while this one failed.
  if (auto again = read_config(data_home)) {
    // A changed access token is the sign that someone else stored a session since ours was read.
    if (auto other = config_session(*again); other && other->access_token != session->access_token) {
      auto other_exp = session_expiry(*other);
      // Not being expired is enough here, without the margin, because a refresh has just failed.
      if (!other_exp || *other_exp > now) {
        std::string other_base = config_web_url(*again).value_or(*base);
        if (auto refused = plain_http_refusal(other_base)) return std::unexpected(*refused);
        return new_api_client(other_base, other->access_token, std::move(options));
      }
    }
  }
  // `exp` has a value here, since needs_refresh was true for it above. With now = 1000, an expiry
  // of 1300 falls inside the margin but still passes, and the old token is used below.
  if (*exp <= now) {
    if (refreshed.error().code == "NETWORK") return std::unexpected(refreshed.error().network);
    return std::unexpected(ApiError::login());
  }
  return new_api_client(*base, session->access_token, std::move(options));
}

std::string encode_path_segment(std::string_view text) {
  std::string out = encode_uri_component(text);
  // "." and ".." would be removed as dot segments on the way and move the request.
  if (out == "." || out == "..") {
    std::string dots;
    for (std::size_t i = 0; i < out.size(); ++i) dots += "%2E";
    return dots;
  }
  return out;
}

std::string encode_uri_component(std::string_view text) { return percent_encode(text, "-._~", false); }

// Differs from encode_uri_component in more than the blank: "*" stays as it is, while "~" becomes
// "%7E".
std::string form_encode(std::string_view text) { return percent_encode(text, "*-._", true); }

}  // namespace vl
