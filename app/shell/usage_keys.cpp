/*
 * Maps board actions to fixed usage keys and instants to the local dates that name the days of the
 * log. usage_event_key chooses a table or the link tests by kind and falls back to "other", so raw
 * action text never becomes a key. The day keys have a fixed width, which lets
 * next_day_key_between pick a range of days by comparing text. Nothing here keeps state.
 */
#include "app/shell/usage_keys.h"
#include "app/ui/globals/action_words.h"

#include <fmt/format.h>

#include <array>
#include <ctime>
#include <utility>

namespace vl::app {

namespace words = vl::ui::words;

std::string usage_event_key(std::string_view kind, std::string_view action) {
  using Pair = std::pair<std::string_view, std::string_view>;
  static constexpr std::array<Pair, 5> kCard = {{
      {words::card_hide, "card.hide"}, {words::card_links, "card.links"}, {words::card_rename, "card.rename"},
      {words::card_timeline, "card.history"}, {words::card_registered, "card.registered"},
  }};
  static constexpr std::array<Pair, 3> kShelf = {{{words::shelf_show, "shelf.show"}, {words::shelf_ignore, "shelf.ignore"}, {words::shelf_add, "shelf.add"}}};
  static constexpr std::array<Pair, 11> kSetting = {{
      {words::setting_lang, "setting.lang"}, {words::setting_theme, "setting.theme"}, {words::setting_auto_add, "setting.auto_add"},
      {words::setting_handoff, "setting.handoff"}, {words::setting_dock_show, "setting.dock_show"}, {words::setting_color_safe, "setting.color_safe"},
      {words::setting_usage_share, "setting.usage_share"}, {words::setting_update_check, "setting.update_check"},
      {words::setting_browser_tabs, "setting.browser_tabs"}, {words::setting_board_suggest, "setting.board_suggest"},
      {words::setting_retention_days, "setting.retention"},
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
    // Only the start is compared, and whatever follows the prefix is dropped from the key.
    if (action.starts_with(words::link_custom_prefix)) return "link.custom";
    if (action.starts_with(words::link_test_prefix)) return "link.test";
    if (action == words::link_repo) return "link.repo";
    if (action == words::link_home) return "link.home";
  }
  return "other";
}

std::vector<std::string> next_day_key_between(const Json& object, std::string_view low, std::string_view high) {
  std::vector<std::string> keys;
  if (!object.is_object()) return keys;
  for (const auto& [key, value] : object.items()) {
    // Both ends are excluded: between "2031-03-01" and "2031-03-04" lie the 2nd and the 3rd.
    if (std::string_view(key) > low && std::string_view(key) < high) keys.push_back(key);
  }
  return keys;
}

std::string local_day_key(std::int64_t ms) {
  // Rounds down before 1970 too: -1 ms gives (-1 - 999) / 1000 = -1, where plain division would
  // give second 0.
  std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return "0000-00-00";
  return fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::vector<std::string> recent_day_keys(std::int64_t now_ms, int first, int last) {
  std::vector<std::string> keys;
  // The product is taken in 64 bits, since 25 days of milliseconds already exceed a 32-bit int.
  // With `first` 1 and `last` 4 the keys run from yesterday back three days.
  for (int i = first; i < last; ++i) keys.push_back(local_day_key(now_ms - std::int64_t{i} * 86'400'000));
  return keys;
}

}  // namespace vl::app
