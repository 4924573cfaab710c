/*
 * Turns entries of a JSON feed into Notice records, then decides which of them apply and which
 * wording to show. collect_notices runs parse_notice over the array, filter_applicable_notices
 * narrows the list with notice_applies, and pick_notice_text chooses a text from a title or body
 * map. The filter returns pointers into the caller's list, so that list must outlive the result
 * and must not be resized meanwhile.
 */
#include "app/base/notices.h"

#include <array>

#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/version.h"

namespace vl::app {

namespace {

// Walks the language table, not the object's members, so a code outside the table is never copied.
// A null or non-object value gives an empty map.
std::map<std::string, std::string> texts_by_lang(const Json* value) {
  std::map<std::string, std::string> out;
  if (!value || !value->is_object()) return out;
  for (const LanguageRow& row : kLanguages) {
    const Json* text = json_find(*value, row.code);
    if (text && text->is_string() && !text->get_ref<const std::string&>().empty()) {
      out.emplace(std::string(row.code), text->get<std::string>());
    }
  }
  return out;
}

bool is_vendor_link(std::string_view url, std::string_view base) {
  // Without this check an empty base would match every url that starts with a slash.
  if (base.empty()) return false;
  // The slash test stops look-alike prefixes: base "x/a" accepts "x/a" and "x/a/b" but not "x/ab".
  return url == base || (url.starts_with(base) && url.substr(base.size()).starts_with('/'));
}

}  // namespace

std::optional<Notice> parse_notice(const Json& item, std::string_view vendor_base) {
  if (!item.is_object()) return std::nullopt;
  auto id = json_opt_text(item, "id");
  if (!id) return std::nullopt;
  Notice notice;
  notice.id = *id;
  notice.title = texts_by_lang(json_find(item, "title"));
  notice.body = texts_by_lang(json_find(item, "body"));
  // A url outside the base costs the notice only its link; the notice itself is kept.
  if (auto url = json_opt_text(item, "url"); url && is_vendor_link(*url, vendor_base)) notice.url = *url;
  notice.from = json_opt_text(item, "from");
  notice.until = json_opt_text(item, "until");
  notice.audience = json_opt_text(item, "audience").value_or("all");
  notice.minVersion = json_opt_text(item, "minVersion");
  notice.maxVersion = json_opt_text(item, "maxVersion");
  notice.important = json_bool(item, "important") == true;
  return notice;
}

std::vector<Notice> collect_notices(const Json& items, std::string_view vendor_base) {
  std::vector<Notice> out;
  if (!items.is_array()) return out;
  for (const Json& item : items) {
    if (auto notice = parse_notice(item, vendor_base)) out.push_back(std::move(*notice));
  }
  return out;
}

bool notice_applies(const Notice& notice, std::string_view audience, std::string_view today,
                    std::string_view version) {
  if (notice.audience != "all" && notice.audience != audience) return false;
  // Text order equals date order only because year, month and day have fixed widths, with "09"
  // before "10".
  if (notice.from && today < std::string_view(*notice.from)) return false;
  if (notice.until && today > std::string_view(*notice.until)) return false;
  if (notice.minVersion && is_newer_version(*notice.minVersion, version)) return false;
  if (notice.maxVersion && is_newer_version(version, *notice.maxVersion)) return false;
  return true;
}

std::vector<const Notice*> filter_applicable_notices(const std::vector<Notice>& notices, std::string_view audience,
                                                     std::string_view today, std::string_view version) {
  std::vector<const Notice*> out;
  for (const Notice& notice : notices) {
    if (notice_applies(notice, audience, today, version)) out.push_back(&notice);
  }
  return out;
}

std::string pick_notice_text(const std::map<std::string, std::string>& texts, std::string_view lang) {
  for (std::string_view code : {lang, std::string_view("en"), std::string_view("ko")}) {
    // An empty text counts as missing, so the next language is tried.
    if (auto it = texts.find(std::string(code)); it != texts.end() && !it->second.empty()) return it->second;
  }
  return {};
}

std::string_view current_lang_code() { return lang_code(current_lang()); }

std::string utc_day(std::int64_t now_ms) { return format_iso_ms(now_ms).substr(0, 10); }

}  // namespace vl::app
