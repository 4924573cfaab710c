// The vendor's notices: the state file notices.json (closed, notified and put-off notices),
// one fetch of the signed feed, the "notices" thread and the user-interface thread's answer
// to its result.
//
// notices.json is read and written on the user-interface thread only (the thread never
// writes it); its reads never fail (a missing or damaged file is an empty state) and write
// errors are not reported: the caller keeps its own copy in AppState for the run.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/notices.h"
#include "app/shell/vendor.h"
#include "core/shared/json.h"

namespace vl::app {

inline constexpr std::size_t kNoticeIdLimit = 200;  // ids kept per list of notices.json

// The object of notices.json; empty when missing or malformed. Any thread.
Json read_notices_state(const std::string& data_home);
// The text items of the array under `key` ("closed" or "notified"); empty when missing.
std::vector<std::string> read_notice_ids(const std::string& data_home, std::string_view key);
// Adds `id` to the list `key` once and keeps its newest kNoticeIdLimit ids.
void mark_notice(const std::string& data_home, std::string_view key, const std::string& id);
// Puts `id` off for the UTC day `today`; entries of other days are dropped.
void snooze_notice(const std::string& data_home, const std::string& id, const std::string& today);

// The feed's address: VORLANE_NOTICES_FEED when set, else the base address + "/api/notices".
std::string notices_feed_address(const VendorSettings& vendor);

// The signed message of a feed body: "vorlane-notices-v1", a line feed, the body.
std::string notices_signed_message(std::string_view body);

// One fetch: the notices of the feed at `address` when its reply is an object whose "body"
// and "signature" are texts, the signature verifies under the vendor's key and the body is
// a JSON array; none for anything else. Any thread.
std::optional<std::vector<Notice>> fetch_notices(const VendorSettings& vendor, const std::string& address,
                                                 std::stop_token stop);

// Body of the "notices" thread: 15 s after start and then every six hours, while the
// setting updateCheck is on, one fetch whose result goes to handle_notices_result. Ends on
// the stop token or the quit flag (looked at every 5 s).
void run_notices_loop(const std::string& data_home, std::stop_token stop);

// User-interface thread: the new notices replace the old ones; each important notice that
// applies, was never notified and is not closed raises one notification and is recorded as
// notified; then the menu and the board are rebuilt. `now_ms` gives the UTC day.
void handle_notices_result(std::vector<Notice> notices, std::int64_t now_ms);

}  // namespace vl::app
