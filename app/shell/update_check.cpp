/*
 * Fetches version manifests, turns them into at most one update offer, and repeats that daily on a
 * background thread. check_for_update first collects the addresses, then fetches and vets the
 * replies, then picks the highest version, and last writes the log lines and the marker file
 * behind the once-per-version notification. run_update_loop calls it, posts the result to the
 * user-interface thread and sleeps. The wake mutex, the condition variable and CHECK_UPDATE_NOW
 * link that sleep to request_update_check_now.
 */
#include "app/shell/update_check.h"

#include <condition_variable>
#include <mutex>
#include <vector>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/settings.h"
#include "app/base/version.h"
#include "app/shell/update_results.h"
#include "app/shell/usage.h"
#include "core/server/config.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/text.h"
#include "core/shared/url.h"
#include "core/shared/version.h"

namespace vl::app {

// Stored, tested and cleared here under update_wake_mutex. A request raised while a check is
// running stays set, so the next wait returns at once.
std::atomic<bool> CHECK_UPDATE_NOW{false};

namespace {

// Both never destroyed: the "update" thread sleeps on them until the process ends, which may
// come through exit() while it waits.
std::mutex& update_wake_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::condition_variable_any& update_wake() {
  static auto* wake = new std::condition_variable_any;
  return *wake;
}

}  // namespace

void request_update_check_now() {
  {
    // Under the wait's mutex, so that the "update" thread cannot miss it between its test
    // and its sleep.
    std::lock_guard lock(update_wake_mutex());
    CHECK_UPDATE_NOW.store(true);
  }
  update_wake().notify_all();
}

namespace {

using namespace std::chrono_literals;

std::optional<std::string> trimmed_text(const Json& manifest, const char* key) {
  auto text = json_opt_text(manifest, key);
  if (!text) return std::nullopt;
  std::string value(unicode_trim(*text));
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> team_manifest_address(const std::string& data_home) {
  if (is_serverless_mode(data_home)) return std::nullopt;
  std::optional<std::string> web;
  if (auto config = read_config(data_home)) web = config_web_url(*config);
  if (!web) web = env_nonempty_text("VORLANE_WEB_URL");
  if (!web) return std::nullopt;
  return strip_trailing_slashes(*web) + "/api/version";
}

}  // namespace

std::optional<std::string> url_host(std::string_view text) {
  auto url = parse_url(text);
  if (!url || !url->has_host() || url->hostname().empty()) return std::nullopt;
  return to_lower_ascii(url->hostname());
}

std::optional<std::string> is_trusted_update_url(const std::optional<std::string>& candidate,
                                                 const std::string& manifest_address, const VendorSettings& vendor) {
  if (!candidate) return std::nullopt;
  auto url = parse_url(*candidate);
  auto host = url_host(*candidate);
  if (!url || !host) return std::nullopt;
  const std::string vendor_host = url_host(vendor.base_url).value_or("");
  const std::optional<std::string> manifest_host = url_host(manifest_address);
  const bool same_host = manifest_host && *host == *manifest_host;
  if (url->scheme() == "https") {
    // With an empty vendor host the suffix would be a bare dot and match a host written with a
    // trailing dot, hence the empty test. The dot in front keeps the match to whole labels: for
    // vendor.test, get.vendor.test passes and myvendor.test does not.
    if (same_host || (!vendor_host.empty() && (*host == vendor_host || host->ends_with("." + vendor_host))))
      return candidate;
    return std::nullopt;
  }
  if (url->scheme() == "http" && same_host && (*host == "127.0.0.1" || *host == "localhost")) return candidate;
  return std::nullopt;
}

std::string update_manifest_signed_text(const Json& manifest) {
  std::string text = "vorlane-update-v1";
  for (const char* key : {"version", "url", "notes", "minimum"}) {
    text += '\n';
    // The text goes in untrimmed, unlike what the offer later uses, because the signature covers
    // it as received. A missing member still adds its line break, so the later ones keep their
    // place.
    text += json_text(manifest, key);
  }
  return text;
}

std::string primary_manifest_address(const VendorSettings& vendor) {
  return env_nonempty_text("VORLANE_UPDATE_URL").value_or(vendor.base_url + "/api/version");
}

UpdateCheckResult check_for_update(const std::string& data_home, const VendorSettings& vendor,
                                   std::set<std::string>& logged, const std::function<void(std::string_view)>& log,
                                   std::stop_token stop) {
  const AppSettings settings = load_app_settings(data_home);
  const std::string primary = primary_manifest_address(vendor);
  std::vector<std::string> addresses;
  if (settings.updateCheck) addresses.push_back(primary);
  // The team server is asked even with the update check switched off, and is left out only when
  // its address is already listed as the primary one.
  if (auto team = team_manifest_address(data_home); team && !(settings.updateCheck && *team == primary)) {
    addresses.push_back(*team);
  }

  std::vector<std::string> failures;
  std::vector<std::pair<std::string, Json>> accepted;
  for (const std::string& address : addresses) {
    auto reply = vendor_get_json(address, stop);
    if (!reply) {
      failures.push_back(url_without_credentials(address) + " 에 닿지 않음");
      continue;
    }
    // Matched by address, so a team address equal to the primary one needs a matching signature
    // too. A reply without a version skips the test and cannot yield an offer below.
    if (address == primary && reply->is_object()) {
      const Json* version = json_find(*reply, "version");
      if (version && !version->is_null()) {
        const auto signature = json_opt_text(*reply, "signature");
        if (!signature || !verify_feed_signature(vendor, update_manifest_signed_text(*reply), *signature)) {
          failures.push_back(url_without_credentials(address) + " 의 답에 서명이 없거나 맞지 않음");
          continue;
        }
      }
    }
    accepted.emplace_back(address, std::move(*reply));
  }

  // Any accepted manifest can force the update, not just the one whose version wins. Running 1.2.0
  // with a team minimum of 1.3.0 and a vendor version of 1.4.0 gives an offer of 1.4.0 that is
  // forced; without an offer the flag has no effect.
  bool forced = false;
  std::optional<UpdateOffer> offer;
  for (const auto& [address, manifest] : accepted) {
    if (!manifest.is_object()) continue;
    if (auto minimum = trimmed_text(manifest, "minimum");
        minimum && is_valid_version(*minimum) && is_newer_version(*minimum, kAppVersion))
      forced = true;
    auto version = trimmed_text(manifest, "version");
    if (!version || !is_valid_version(*version) || !is_newer_version(*version, kAppVersion)) continue;
    // Equal versions keep the earlier offer, so the primary manifest, listed first, wins a tie.
    if (offer && !is_newer_version(*version, offer->version)) continue;
    // Links are judged against the address of the manifest that named them; a refused one is left
    // empty and the offer stands.
    offer = UpdateOffer{*version, is_trusted_update_url(trimmed_text(manifest, "url"), address, vendor),
                        is_trusted_update_url(trimmed_text(manifest, "notes"), address, vendor), false};
  }
  if (offer) offer->forced = forced;

  for (const std::string& message : failures) {
    if (logged.insert(message).second) log("새 판 확인: " + message + " — 조용히 넘어간다");
  }

  UpdateCheckResult result;
  result.offer = offer;
  if (offer) {
    // The marker holds the last version notified. If it cannot be written, the next check finds no
    // match and notifies again.
    const std::string marker = join_path(data_home, "update-notified");
    auto seen = try_read_file(marker);
    if (!seen || unicode_trim(*seen) != offer->version) {
      (void)write_file_atomic(marker, offer->version + "\n");
      result.notify = offer;
    }
  }
  return result;
}

void run_update_loop(const std::string& data_home, std::stop_token stop) {
  if (!sleep_for_or_stop(stop, 10s)) return;
  const LogPath log = make_log_path(data_home);
  std::set<std::string> logged;
  while (!stop.stop_requested()) {
    const VendorSettings& vendor = built_in_vendor();
    UpdateCheckResult result = check_for_update(
        data_home, vendor, logged, [&](std::string_view line) { append_app_log(log, line); }, stop);
    (void)post_to_ui([result = std::move(result)] { apply_update_check(result); });
    // Settings are read anew in each round, so a switch flipped while the thread slept counts
    // without a restart.
    if (load_app_settings(data_home).usageShare) {
      send_usage_report(data_home, vendor,
                        UsageReportEnv{static_cast<std::int64_t>(now_ms()), os_version_text(), current_lang(), stop});
    }
    // Asleep until the next daily check, a stop, or a request to check now.
    const auto next = std::chrono::steady_clock::now() + 86'400s;
    std::unique_lock lock(update_wake_mutex());
    const bool asked = update_wake().wait_until(lock, stop, next, [] { return CHECK_UPDATE_NOW.load(); });
    if (stop.stop_requested()) return;
    if (asked) CHECK_UPDATE_NOW.store(false);
  }
}

}  // namespace vl::app
