// Application control over the desktop services of core/os: which application is in front,
// waiting for one to come to the front, activating by name, opening URLs and folders, and
// running AppleScript with a fixed time limit and fixed failure texts.
//
// These rules are the same on every implementation of the layer; every function takes the
// services to use (the machine's by default). Nothing throws or logs; a failure is an Error
// whose message is one of the fixed texts below (callers compare some of them exactly).
// Any thread; `wait_until_frontmost` blocks up to its limit, `run_osascript` up to about 5 s.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/os/services.h"
#include "core/shared/error.h"

namespace vl::os {

// The failure text of an operation this machine does not offer; callers compare it exactly.
inline constexpr std::string_view kNotSupportedOS = "notSupportedOS";

// Success with the elapsed time since the call started, or the failure.
using OpenResult = Result<std::chrono::nanoseconds>;
// Success with the trimmed standard output, or the failure: "needsPermission" (Rejected),
// "timeout" (Timeout), "notSupportedOS" (Unavailable), the start of the script's standard
// error (Rejected), or the error of a script that could not start.
using ScriptResult = Result<std::string>;

// The application in front; none when there is none or this desktop cannot tell.
std::optional<FrontApp> frontmost_window_app(const Services& os = system_services());

// Lower-case (full Unicode), drop a final ".app", keep only ASCII letters and digits.
std::string normalize_app_name(std::string_view name);

// True when `wanted` names `front`: by its name, or by the last component of its path.
// A wanted name that normalises to nothing never matches.
bool app_matches(std::string_view wanted, const FrontApp& front);

// True as soon as the application in front matches `name`; false once `limit` has passed
// (checked at least once), and false at once when this desktop cannot tell what is in front.
bool wait_until_frontmost(std::string_view name, std::chrono::milliseconds limit,
                          const Services& os = system_services());

bool is_app_running(std::string_view bundle_id, const Services& os = system_services());

// Runs `osascript` with `args` for at most 5 s.
ScriptResult run_osascript(std::span<const std::string> args, const Services& os = system_services());

// The first `n` Unicode scalar values of `text` (all of it when shorter).
std::string truncate_chars(std::string_view text, std::size_t n);

// Opens a URL text with the named application (or the default handler). Fails with
// "주소가 아니다: <url>" (Invalid) when the text is not a URL; otherwise as `open_urls_with_app`.
OpenResult open_url_string(std::optional<std::string_view> app, std::string_view url,
                           const Services& os = system_services());

// Opens `target`; `url_text` is used only in messages. Failures: "앱을 찾지 못했다: <app>"
// (NotFound), "열지 못했다(<code>): <url_text>" (Io, with the code), or "notSupportedOS"
// (Unavailable).
OpenResult open_urls_with_app(std::optional<std::string_view> app, const OpenTarget& target,
                              std::string_view url_text, const Services& os = system_services());

// Brings the named application forward. Failures: "앱을 찾지 못했다: <name>" (NotFound),
// "notSupportedOS" (Unavailable).
OpenResult activate_app_by_name(std::string_view name, const Services& os = system_services());

}  // namespace vl::os
