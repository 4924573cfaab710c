/*
 * Turns interface actions into a fixed set of usage keys and handles local calendar days as text.
 * An action found in no table becomes "other", so unknown text is not carried into a key.
 * recent_day_keys builds its list through local_day_key, whose zero-padded year-month-day form
 * lets next_day_key_between compare days as plain strings.
 */
#include "app/board/usage_keys.h"

#include <fmt/format.h>

#include <array>
#include <ctime>
#include <utility>

namespace vl::app {

std::string usage_event_key(std::string_view kind, std::string_view action) {
  using Pair = std::pair<std::string_view, std::string_view>;
  static constexpr std::array<Pair, 5> kCard = {{
      {"hide", "card.hide"}, {"links", "card.links"}, {"rename", "card.rename"},
      {"timeline", "card.history"}, {"registered", "card.registered"},
  }};
  static constexpr std::array<Pair, 3> kShelf = {{{"show", "shelf.show"}, {"ignore", "shelf.ignore"}, {"add", "shelf.add"}}};
  static constexpr std::array<Pair, 11> kSetting = {{
      {"lang", "setting.lang"}, {"theme", "setting.theme"}, {"autoAdd", "setting.auto_add"},
      {"handoff", "setting.handoff"}, {"dockShow", "setting.dock_show"}, {"colorSafe", "setting.color_safe"},
      {"usageShare", "setting.usage_share"}, {"updateCheck", "setting.update_check"},
      {"browserTabs", "setting.browser_tabs"}, {"boardSuggest", "setting.board_suggest"},
      {"retentionDays", "setting.retention"},
  }};
  auto find = [&](const auto& table) -> std::string {
    for (const auto& [from, to] : table) {
      if (from == action) return std::string(to);
    }
    return "other";
  };
  if (kind == "card") return find(kCard);
  if (kind == "shelf") return find(kShelf);
  if (kind == "setting") return find(kSetting);
  if (kind == "link") {
    // Only the prefix decides: "link:abc" gives "link.custom" and the rest is dropped. An action
    // matching none of the four leaves the block and ends as "other".
    if (action.starts_with("link:")) return "link.custom";
    if (action.starts_with("test:")) return "link.test";
    if (action == "repo") return "link.repo";
    if (action == "home") return "link.home";
  }
  return "other";
}

std::vector<std::string> next_day_key_between(const Json& object, std::string_view low, std::string_view high) {
  std::vector<std::string> keys;
  if (!object.is_object()) return keys;
  for (const auto& [key, value] : object.items()) {
    // Both bounds are excluded, so a key equal to `low` or `high` is not returned.
    if (std::string_view(key) > low && std::string_view(key) < high) keys.push_back(key);
  }
  return keys;
}

std::string local_day_key(std::int64_t ms) {
  // Rounds down for times before 1970 too: -1 ms gives second -1, where plain division would give
  // 0.
  std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return "0000-00-00";
  return fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::vector<std::string> recent_day_keys(std::int64_t now_ms, int first, int last) {
  std::vector<std::string> keys;
  // `last` is excluded: 0 and 7 give seven keys, starting with today. The 64-bit factor matters
  // because 25 days in milliseconds already overflow a 32-bit int.
  for (int i = first; i < last; ++i) keys.push_back(local_day_key(now_ms - std::int64_t{i} * 86'400'000));
  return keys;
}

}  // namespace vl::app
