// The small client of the vendor's web service: its address, the key that checks what it
// signs, and one JSON GET or POST under the transport rules every vendor exchange keeps.
//
// Transport rules (vendor_get_json, post_vendor_json): the address must be https, or plain
// http to a loopback host; a redirect is followed only to an https address (five at most);
// each exchange has a total time limit and ends soon after the stop token is raised; the
// answer must be a 2xx with a JSON content type and a JSON body. No authorisation header is
// ever sent. Failures are ApiError values (Network for everything above); nothing throws,
// nothing logs. Any thread.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/server/error.h"
#include "core/shared/json.h"

namespace vl::app {

// The vendor's web service as this build knows it. Tests make their own.
struct VendorSettings {
  std::string base_url;    // the https base address, no path and no trailing "/"
  std::string verify_key;  // standard base64 of the Ed25519 public key; empty: nothing verifies
  std::string audience;    // this installation's audience text for notices
};

// The build's settings (CMake cache variables VORLANE_VENDOR_URL, VORLANE_VERIFY_KEY).
const VendorSettings& built_in_vendor();

// VORLANE_ACCOUNT_URL when set and not empty, else the base address; every trailing "/"
// removed.
std::string resolve_vendor_url(const VendorSettings& vendor);

// `text` without any "/" at its end.
std::string strip_trailing_slashes(std::string text);

// True only for a valid Ed25519 signature of `message` under the vendor's key.
bool verify_feed_signature(const VendorSettings& vendor, std::string_view message,
                           std::string_view signature_base64);

// https, or http to a loopback host (127.0.0.0/8, localhost, [::1]).
bool is_allowed_vendor_address(const std::string& url);

inline constexpr std::chrono::seconds kVendorTimeLimit{30};

ApiResult<Json> vendor_get_json(const std::string& url, std::stop_token stop = {},
                                std::chrono::milliseconds time_limit = kVendorTimeLimit);

// POSTs `body` to resolve_vendor_url + `path`. The reply object when its "ok" is true;
// otherwise the failure text: the reply's "code" when that is a text, else "unknown"; for a
// transport failure the error's message.
std::expected<Json, std::string> post_vendor_json(const VendorSettings& vendor, std::string_view path,
                                                  const Json& body, std::stop_token stop = {});

}  // namespace vl::app
