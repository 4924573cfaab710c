/*
 * Performs JSON exchanges with the vendor's service and checks signatures against its key.
 * vendor_get_json and post_vendor_json build a request and hand it to vendor_exchange, which
 * checks the address, follows redirects hop by hop, tests the content type and leaves the rest of
 * the answer to execute_api_request. The POST side then also reads the reply's own "ok" and
 * "code". Apart from the built-in settings, made once, no state is shared between calls.
 */
#include "app/shell/vendor.h"

#include "core/server/api.h"
#include "core/server/http.h"
#include "core/shared/env.h"
#include "core/shared/i18n.h"
#include "core/shared/signature.h"
#include "core/shared/text.h"
#include "core/shared/url.h"

#ifndef VORLANE_VENDOR_URL
#define VORLANE_VENDOR_URL "https://vorlane.app"
#endif
#ifndef VORLANE_VERIFY_KEY
#define VORLANE_VERIFY_KEY ""
#endif

namespace vl::app {

namespace {

constexpr int kMaxVendorRedirects = 5;

bool is_json_content_type(std::string_view type) {
  // Parameters after ";" are cut off, so "Application/JSON; charset=utf-8" passes; without a ";"
  // find gives npos and the whole text is kept.
  std::string lower = to_lower_ascii(type.substr(0, type.find(';')));
  std::string_view bare = js_trim(lower);
  return bare == "application/json" || bare.ends_with("+json");
}

// Follows redirects itself so that each target's scheme is checked before anything is sent there.
// A redirect it won't follow is returned as it came, still a 3xx, and vendor_exchange turns that
// into an error.
HttpOutcome exchange_following_https(HttpRequest request) {
  for (int hop = 0;; ++hop) {
    HttpOutcome out = http_exchange(request);
    const bool redirect = out.completed && out.status >= 300 && out.status <= 399 && !out.redirect_url.empty();
    // Hops 0 to 4 may each lead to another, so at most six exchanges take place.
    if (!redirect || hop >= kMaxVendorRedirects) return out;
    auto target = parse_url(out.redirect_url);
    if (!target || target->scheme() != "https") return out;
    // These cases go on as a GET without a body; a 307 or 308 repeats the same method and body at
    // the new address.
    if (out.status == 303 || ((out.status == 301 || out.status == 302) && request.method == "POST")) {
      request.method = "GET";
      request.body.reset();
    }
    request.url = out.redirect_url;
  }
}

ApiResult<Json> vendor_exchange(HttpRequest request) {
  if (!is_allowed_vendor_address(request.url)) {
    return std::unexpected(ApiError::network(
        localize("https 주소가 아닙니다", "Not an https address") + ": " + request.url));
  }
  // The HTTP layer must not follow redirects on its own, or the https check on each hop would be
  // bypassed.
  request.redirects = RedirectPolicy::Never;
  HttpOutcome out = exchange_following_https(std::move(request));
  if (out.completed && out.status >= 300 && out.status <= 399) {
    return std::unexpected(ApiError::network(localize("https 가 아닌 곳으로 넘기려 했습니다",
                                                      "The answer redirected to an address that is not https")));
  }
  // Only a 2xx is held to the JSON type; an error status goes on to execute_api_request whatever
  // its type.
  if (out.completed && out.status >= 200 && out.status <= 299 && !is_json_content_type(out.content_type)) {
    return std::unexpected(ApiError::network(localize("답이 JSON 이 아닙니다", "The answer is not JSON") + " (" +
                                             out.content_type + ")"));
  }
  return execute_api_request(out, true);
}

}  // namespace

std::string strip_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

const VendorSettings& built_in_vendor() {
  static const VendorSettings vendor{strip_trailing_slashes(VORLANE_VENDOR_URL), VORLANE_VERIFY_KEY, "desktop"};
  return vendor;
}

std::string resolve_vendor_url(const VendorSettings& vendor) {
  // The environment is read on every call. The result isn't checked here; vendor_exchange does
  // that before sending.
  return strip_trailing_slashes(env_nonempty_text("VORLANE_ACCOUNT_URL").value_or(vendor.base_url));
}

bool verify_feed_signature(const VendorSettings& vendor, std::string_view message,
                           std::string_view signature_base64) {
  return verify_ed25519(vendor.verify_key, message, signature_base64);
}

bool is_allowed_vendor_address(const std::string& url) {
  auto parsed = parse_url(url);
  // An address carrying a user name or password is refused, even over https.
  if (!parsed || !parsed->has_host() || !parsed->username().empty() || !parsed->password().empty()) return false;
  if (parsed->scheme() == "https") return true;
  return parsed->scheme() == "http" && is_loopback_url(url);
}

ApiResult<Json> vendor_get_json(const std::string& url, std::stop_token stop, std::chrono::milliseconds time_limit) {
  HttpRequest request;
  request.method = "GET";
  request.url = url;
  request.headers = {"accept: application/json"};
  request.time_limit = time_limit;
  request.stop = std::move(stop);
  return vendor_exchange(std::move(request));
}

std::expected<Json, std::string> post_vendor_json(const VendorSettings& vendor, std::string_view path,
                                                  const Json& body, std::stop_token stop) {
  HttpRequest request;
  request.method = "POST";
  // The base has lost its trailing slashes, so `path` must bring its own leading "/".
  request.url = resolve_vendor_url(vendor) + std::string(path);
  request.headers = {"content-type: application/json", "accept: application/json"};
  request.body = body.dump();
  request.time_limit = kVendorTimeLimit;
  request.stop = std::move(stop);
  auto reply = vendor_exchange(std::move(request));
  if (!reply) return std::unexpected(api_error_text(reply.error()));
  if (reply->is_object()) {
    const Json* ok = json_find(*reply, "ok");
    // Only a boolean true counts as success: {"ok": 1} fails as "unknown", and {"ok": false,
    // "code": "busy"} fails as "busy".
    if (ok && ok->is_boolean() && ok->get<bool>()) return *reply;
    if (const Json* code = json_find(*reply, "code"); code && code->is_string()) {
      return std::unexpected(code->get<std::string>());
    }
  }
  return std::unexpected(std::string("unknown"));
}

}  // namespace vl::app
