/*
 * Translates what the desktop services report into the fixed failure kinds and texts that callers
 * compare. Desktop calls and time readings go through the `Services` passed in, and nothing is
 * kept between calls. Matching reduces both names with one normaliser, and the wait for a front
 * application polls on top of it. URL text is parsed first, then takes the same opening path as a
 * ready target.
 */
#include "core/os/app_control.h"

#include <fmt/format.h>

#include "core/shared/text.h"
#include "core/shared/url.h"

namespace vl::os {
namespace {

using namespace std::chrono_literals;

constexpr auto kScriptLimit = 5s;
constexpr auto kFrontPoll = 25ms;

// Clamped so that a clock reading earlier than `start` gives zero, not a negative duration.
std::chrono::nanoseconds since(Clock& clock, Clock::Mono start) {
  auto d = clock.mono() - start;
  return d.count() < 0 ? std::chrono::nanoseconds(0) : std::chrono::nanoseconds(d);
}

}  // namespace

// A failed query and a desktop with nothing in front both come back as none.
std::optional<FrontApp> frontmost_window_app(const Services& os) {
  auto front = os.apps->frontmost();
  if (!front) return std::nullopt;
  return *front;
}

std::string normalize_app_name(std::string_view name) {
  std::string lower = to_lower_unicode(name);
  // Must precede the filter below, which removes the dot: "Notes.app" would otherwise end as
  // "notesapp" and not match "Notes".
  if (lower.ends_with(".app")) lower.resize(lower.size() - 4);
  std::string out;
  for (char c : lower)
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

bool app_matches(std::string_view wanted, const FrontApp& front) {
  std::string n = normalize_app_name(wanted);
  // Names without ASCII letters or digits all reduce to the empty string, so without this check
  // any two of them would match.
  if (n.empty()) return false;
  if (n == normalize_app_name(front.name)) return true;
  std::string_view path = front.path;
  auto slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return n == normalize_app_name(last);
}

bool wait_until_frontmost(std::string_view name, std::chrono::milliseconds limit, const Services& os) {
  const auto deadline = os.clock->mono() + limit;
  for (;;) {
    auto front = os.apps->frontmost();
    // Other errors are retried until the deadline.
    if (!front && front.error().kind == ErrorKind::Unavailable) return false;  // it will not change
    if (front && *front && app_matches(name, **front)) return true;
    if (os.clock->mono() >= deadline) return false;
    os.clock->sleep_for(kFrontPoll);
  }
}

bool is_app_running(std::string_view bundle_id, const Services& os) { return os.apps->is_running(bundle_id); }

ScriptResult run_osascript(std::span<const std::string> args, const Services& os) {
  auto run = os.scripts->run(args, kScriptLimit);
  if (!run) {
    if (run.error().kind == ErrorKind::Unavailable) return fail(ErrorKind::Unavailable, std::string(kNotSupportedOS));
    return std::unexpected(run.error());
  }
  if (run->timed_out) return fail(ErrorKind::Timeout, "timeout");
  // Output that is not valid UTF-8 counts as empty, so a script that exits cleanly still succeeds,
  // with an empty string.
  std::string_view out = is_valid_utf8(run->out) ? std::string_view(run->out) : std::string_view();
  std::string_view err = is_valid_utf8(run->err) ? std::string_view(run->err) : std::string_view();
  if (run->signal == 0 && run->exit_code == 0) return std::string(unicode_trim(out));
  // Tested before the general failure so that callers get the fixed text, not the script's own
  // wording.
  if (err.find("-1743") != std::string_view::npos || err.find("Not authorized") != std::string_view::npos)
    return fail(ErrorKind::Rejected, "needsPermission");
  return fail(ErrorKind::Rejected, truncate_chars(unicode_trim(err), 200));
}

std::string truncate_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  // Steps by whole characters, so the cut does not split one: "가나다" with n = 2 stops at byte 6.
  for (std::size_t count = 0; pos < text.size() && count < n; ++count) pos += decode_utf8(text, pos).length;
  return std::string(text.substr(0, pos));
}

OpenResult open_url_string(std::optional<std::string_view> app, std::string_view url, const Services& os) {
  auto parsed = parse_url(url);
  if (!parsed) return fail(ErrorKind::Invalid, fmt::format("주소가 아니다: {}", url));
  // The parsed form is opened, while messages quote the text as given.
  return open_urls_with_app(app, OpenTarget{parsed->href(), std::nullopt}, url, os);
}

OpenResult open_urls_with_app(std::optional<std::string_view> app, const OpenTarget& target,
                              std::string_view url_text, const Services& os) {
  const auto start = os.clock->mono();
  auto opened = os.opener->open(app, target);
  if (!opened) {
    const Error& e = opened.error();
    // Without a named application, NotFound falls through to the Io failure below.
    if (e.kind == ErrorKind::NotFound && app)
      return fail(ErrorKind::NotFound, fmt::format("앱을 찾지 못했다: {}", *app));
    if (e.kind == ErrorKind::Unavailable) return fail(ErrorKind::Unavailable, std::string(kNotSupportedOS));
    return fail(ErrorKind::Io, fmt::format("열지 못했다({}): {}", e.code, url_text), {}, e.code);
  }
  return since(*os.clock, start);
}

OpenResult activate_app_by_name(std::string_view name, const Services& os) {
  const auto start = os.clock->mono();
  auto done = os.apps->activate(name);
  if (!done) {
    if (done.error().kind == ErrorKind::Unavailable) return fail(ErrorKind::Unavailable, std::string(kNotSupportedOS));
    // Every failure except Unavailable is reported as NotFound.
    return fail(ErrorKind::NotFound, fmt::format("앱을 찾지 못했다: {}", name));
  }
  return since(*os.clock, start);
}

}  // namespace vl::os
