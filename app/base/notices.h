// The notices of the vendor's signed feed as the board uses them: the record, how one feed
// entry becomes a notice, whether a notice concerns this installation, and which text of a
// notice the user's language shows. Pure functions; any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared/i18n.h"
#include "core/shared/json.h"

namespace vl::app {

// One entry of the notices feed.
struct Notice {
  std::string id;
  std::map<std::string, std::string> title;  // language code -> non-empty text
  std::map<std::string, std::string> body;
  std::optional<std::string> url;  // only an address under the vendor's base address
  std::optional<std::string> from;
  std::optional<std::string> until;
  std::string audience = "all";
  std::optional<std::string> minVersion;
  std::optional<std::string> maxVersion;
  bool important = false;

  bool operator==(const Notice&) const = default;
};

// The notice of one feed entry: none unless it is an object with a string "id". Texts are
// read under the language table's codes only, non-empty strings only; a "url" is kept
// only when it is `vendor_base` itself or begins with `vendor_base` + "/". String fields
// holding another JSON type count as absent; "important" only for the boolean true.
std::optional<Notice> parse_notice(const Json& item, std::string_view vendor_base);

// parse_notice over the entries of a feed's array, in order, skipping what does not qualify.
std::vector<Notice> collect_notices(const Json& items, std::string_view vendor_base);

// True when the notice concerns an installation of `audience` running `version` on the UTC
// day `today` (year-month-day): audience "all" or equal; today within from..until (text
// comparison, both ends included); minVersion not newer than version; version not newer than
// maxVersion.
bool notice_applies(const Notice& notice, std::string_view audience, std::string_view today,
                    std::string_view version);

// The notices that apply, in list order.
std::vector<const Notice*> filter_applicable_notices(const std::vector<Notice>& notices, std::string_view audience,
                                                     std::string_view today, std::string_view version);

// The text for `lang` (a code of the language table), else the "en" text, else the "ko" text,
// else empty.
std::string pick_notice_text(const std::map<std::string, std::string>& texts, std::string_view lang);

// The code (vl::lang_code) of the current user-interface language.
std::string_view current_lang_code();

// The UTC day of `now_ms`, as the first 10 characters of its ISO-8601 text.
std::string utc_day(std::int64_t now_ms);

}  // namespace vl::app
