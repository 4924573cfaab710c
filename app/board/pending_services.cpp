#include "app/board/pending_services.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/board/folders.h"
#include "app/runtime/board_window_handle.h"
#include "core/local/repo.h"

namespace vl::app {

Status record_usage_event(const std::string&, const UsageEvent&) { return {}; }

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
    if (action.starts_with("link:")) return "link.custom";
    if (action.starts_with("test:")) return "link.test";
    if (action == "repo") return "link.repo";
    if (action == "home") return "link.home";
  }
  return "other";
}

void apply_color_safe(const BoardWindowHandle& window, const AppStateHandle& state) {
  const bool color_safe = state->borrow()->app_settings.colorSafe;
  BoardWindowHandle(window).set_theme_color_safe(color_safe);
}

void compose_banner(const BoardWindowHandle&, const AppStateHandle&, std::int64_t) {}

void load_dock_icons(const BoardWindowHandle&, const AppStateHandle&) {}

void rebuild_status_menu(const UiContext&) {}

void start_update_install(const UiContext&) {}

void refresh_settings_view(const BoardWindowHandle&, const AppStateHandle&) {}

}  // namespace vl::app
