// The team-server API client: JSON over HTTP(S) under "<server>/api/v1/", authorised with a
// bearer token that `open_api_client` refreshes shortly before it expires.
//
// Request rules (api_get, api_post_json, api_put_json): leading "/" of the path removed, URL
// = base + "/api/v1/" + path (path and query are used as the caller built them; callers
// percent-encode each identifier they insert, see encode_uri_component); without a token (or
// with one holding control characters) the call fails with Login and sends nothing; header
// "authorization: Bearer <token>"; a JSON body is sent compactly with a JSON content type.
// Redirects are followed only within the server's own origin, so the token never goes to
// another scheme, host or port; a redirect elsewhere is a Network failure that says where
// the server moved (ApiError::moved).
// A POST may carry an idempotency key (header "Idempotency-Key"), by which a server knows a
// request it has already done; a key holding control characters is left out.
//
// `get_absolute_url` / `post_json_absolute_url` send to an absolute URL as given, never with
// an authorization header, follow http(s) redirects, and keep 401 and 404 as Rejected.
//
// Every request has a connect time-out (10 s) and a stall guard (under 1 byte/s for 60 s)
// and may be given a stop token (ApiOptions); a stopped or stalled request is Network.
// Failures are ApiError values; nothing throws. Tokens are never logged or put in texts.
// A server address of plain http:// to another machine than this one never gets a token:
// every token request, and open_api_client before it reads or refreshes a session, fails
// with ApiError::plain_http and sends nothing.
// A client value is used by one thread at a time; any thread may open one.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/server/config.h"
#include "core/server/error.h"
#include "core/server/http.h"
#include "core/shared/json.h"

namespace vl {

// Seconds before expiry from which open_api_client refreshes the access token.
inline constexpr std::int64_t TOKEN_REFRESH_MARGIN = 600;

// What the caller lends a client besides the address and the token.
struct ApiOptions {
  // One line per event (a failed token write); never a token.
  std::function<void(std::string_view)> log;
  // A request in flight is aborted soon after stop is requested (Network "stopped").
  std::stop_token stop;
  // The clock for the refresh margin, in milliseconds since the epoch; the system clock
  // when empty.
  std::function<std::int64_t()> now_ms;
  // Added to the wait of the command long poll to give its request time limit.
  std::chrono::milliseconds long_poll_grace{10'000};
};

struct ApiClient {
  std::string base;                  // server address without trailing "/"
  std::optional<std::string> token;  // access token; none for refresh/absolute-only clients
  ApiOptions options;
};

ApiClient new_api_client(std::string_view base, std::optional<std::string> token,
                         ApiOptions options = {});

ApiResult<Json> api_get(const ApiClient& client, std::string_view path);
ApiResult<Json> api_post_json(const ApiClient& client, std::string_view path, const Json& body);
ApiResult<Json> api_post_json(const ApiClient& client, std::string_view path, const Json& body,
                              std::string_view idempotency_key);
ApiResult<Json> api_put_json(const ApiClient& client, std::string_view path, const Json& body);
// A GET with a total time limit (the command long poll).
ApiResult<Json> api_get_with_limit(const ApiClient& client, std::string_view path,
                                   std::chrono::milliseconds limit);

ApiResult<Json> get_absolute_url(const ApiClient& client, const std::string& url);
ApiResult<Json> post_json_absolute_url(const ApiClient& client, const std::string& url,
                                       const Json& body);

// Turns one exchange into the JSON answer or an ApiError:
//  - no answer: Network with the transport's text;
//  - 2xx: the body parsed as JSON (an empty body is null); a body that is not JSON or could
//    not be read (a captive portal's page) is Network, so nothing counts as delivered;
//  - 401 (unless raw_status): Login; 404 (unless raw_status): Network "The server has no
//    such API — it needs an update"; 5xx: Network with the body's `error` text, else
//    "HTTP <status>"; a 3xx whose Location was not followed and names another origin than
//    the answer's URL (also with raw_status): Network, ApiError::moved; anything else:
//    Rejected {status, body `code`, body `error` or "HTTP <status>"}. Outside 2xx an
//    unreadable or non-JSON body counts as null.
ApiResult<Json> execute_api_request(const HttpOutcome& outcome, bool raw_status);

// The `exp` of a JWT's payload in whole seconds; none when the token is not of that form.
std::optional<std::int64_t> jwt_expiry(std::string_view token);

// The client for the logged-in user of `data_home`'s config.json. Login when there is no
// configuration, server address or session. When the access token expires in under
// TOKEN_REFRESH_MARGIN seconds, POSTs auth/refresh first (one refresh at a time per data
// folder in this process; a caller that waited re-reads config.json and uses what the first
// stored) and stores the new tokens; the store is retried once and its failure logged, the
// new client is returned either way. A failed refresh falls back to a token that another
// process stored, then to the old token while it has not expired; otherwise Network (the
// refresh could not reach the server) or Login. An address of plain http:// to another
// machine is ApiError::plain_http, before anything is sent.
ApiResult<ApiClient> open_api_client(const std::string& data_home, ApiOptions options = {});

// Percent-encodes everything but A-Z a-z 0-9 "-" "." "_" "~" (UTF-8 bytes as %XX, upper-case
// hexadecimal), for an identifier put into a path segment or a query value.
std::string encode_uri_component(std::string_view text);
// The application/x-www-form-urlencoded form of a text's UTF-8 bytes: A-Z a-z 0-9 "*" "-"
// "." "_" stay, a blank becomes "+", every other byte "%XX".
std::string form_encode(std::string_view text);
// encode_uri_component for one path segment; a segment "." or ".." is written as "%2E" or
// "%2E%2E" so that it cannot climb out of its place in the path.
std::string encode_path_segment(std::string_view text);

}  // namespace vl
