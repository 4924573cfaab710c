// The update check: the signed update manifest of the vendor (and, when a team server is
// used, the unsigned one of that server, which can require a newer version), the offer it
// yields, and the "update" thread that checks once 10 s after start and then daily (or at
// once when CHECK_UPDATE_NOW is raised) and sends the daily usage report.
//
// check_for_update runs on the "update" thread and touches no user-interface state; its
// result reaches the user-interface thread as a posted closure (update_results.h).
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/base/update_offer.h"
#include "app/shell/vendor.h"
#include "core/shared/json.h"

namespace vl::app {

// What one check hands to the user-interface thread.
struct UpdateCheckResult {
  std::optional<UpdateOffer> notify;  // the offer, when this version was never notified
  std::optional<UpdateOffer> offer;   // none when the running version is current
};

// Raised by request_update_check_now when the settings switch the update check on; the
// "update" thread, woken by the request, takes it and checks at once.
extern std::atomic<bool> CHECK_UPDATE_NOW;
// Raises CHECK_UPDATE_NOW and wakes the "update" thread. Any thread.
void request_update_check_now();

// The lower-cased host of an address; none when it does not parse or has none.
std::optional<std::string> url_host(std::string_view text);

// `candidate` when an offer may carry it: https on the manifest's own host, the vendor's
// host or a subdomain of it; plain http only on the manifest's own loopback host
// ("127.0.0.1" or "localhost"). None otherwise.
std::optional<std::string> is_trusted_update_url(const std::optional<std::string>& candidate,
                                                 const std::string& manifest_address, const VendorSettings& vendor);

// The five lines the vendor signs: "vorlane-update-v1", version, url, notes, minimum (each
// the member's text as received, empty when it is not a text), joined with "\n".
std::string update_manifest_signed_text(const Json& manifest);

// The primary manifest address: VORLANE_UPDATE_URL, else the base address + "/api/version".
std::string primary_manifest_address(const VendorSettings& vendor);

// One check. `logged` holds the failure messages already written to the log in this run;
// `log` writes one line. Any thread but the user-interface thread.
UpdateCheckResult check_for_update(const std::string& data_home, const VendorSettings& vendor,
                                   std::set<std::string>& logged, const std::function<void(std::string_view)>& log,
                                   std::stop_token stop);

// Body of the "update" thread; ends on the stop token.
void run_update_loop(const std::string& data_home, std::stop_token stop);

}  // namespace vl::app
