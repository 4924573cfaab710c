#include "app/board/pending_services.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "app/board/folders.h"
#include "app/runtime/board_window_handle.h"
#include "core/local/repo.h"
#include "app/runtime/placeholder_services.h"
#include "app/shell/desktop.h"
#include "app/shell/log.h"
#include "core/agent/quick.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"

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

void build_history_view(const BoardWindowHandle& window, const std::string&, const std::string& root,
                        const LocalScan& scan) {
  std::string name(base_name(root));
  for (const auto* list : {&scan.board_repos, &scan.suggestions, &scan.ignored_repos}) {
    for (const LocalRepo& repo : *list) {
      if (repo.root == root) {
        name = repo.name;
        break;
      }
    }
  }
  BoardWindowHandle(window).set_history_folder(name);
}

void open_history_view(const BoardWindowHandle& window_handle, const AppStateHandle& state,
                       const std::string& folder, std::string_view mode) {
  std::string data_home;
  {
    auto app = state->borrow_mut();
    app->selected_root = folder;
    data_home = app->data_home;
  }
  BoardWindowHandle window = window_handle;
  window.set_view("timeline");
  LocalScan scan = scan_project_folders(data_home);
  build_history_view(window, data_home, folder, scan);
  const bool registered = std::any_of(scan.board_repos.begin(), scan.board_repos.end(),
                                      [&](const LocalRepo& repo) { return repo.root == folder; });
  window.set_renaming(registered && mode == "rename");
  if (registered && mode == "rename") window.set_rename_input(window.get_history_folder());
  window.set_removing(registered && mode == "remove");
  if (registered && mode == "remove") window.set_remove_name_input("");
}

void load_dock_icons(const BoardWindowHandle&, const AppStateHandle&) {}

void refresh_settings_view(const BoardWindowHandle&, const AppStateHandle&) {}
void request_settings_refresh() {}

std::optional<std::string> store_quick_board_key(const UiContext& context, const std::optional<std::string>& key) {
  const std::string data_home = context.app_state->borrow()->data_home;
  if (key && !install_quick_board_hotkey(context, key)) {
    (void)install_quick_board_hotkey(context, read_quick_board_key(data_home));
    const std::string symbols = hotkey_symbols(*key);
    return localize(fmt::format("{} 는 다른 앱이 이미 쓰고 있어 잡지 못했습니다", symbols),
                    fmt::format("{} is already used by another app", symbols));
  }
  if (!key && context.hotkey_service) {
    context.hotkey_service->unregister_hotkey();
    if (context.hotkey) *context.hotkey = std::nullopt;
  }
  (void)write_file_atomic(quick_board_key_path(data_home), (key ? *key : std::string("off")) + "\n");
  return std::nullopt;
}

void start_hotkey_recording(const UiContext&) {}

std::string format_usage_report(bool korean, const Json& counters) {
  const auto count = [&](const char* key) { return json_int(json_find(counters, key)).value_or(0); };
  return korean ? fmt::format("띄움 {} · 이동 {}", count("shown"), count("moves"))
                : fmt::format("shown {} · switches {}", count("shown"), count("moves"));
}

void install_update(const UiContext& context) {
  std::optional<std::string> url;
  if (const auto offer = context.shell_state->borrow()->available_update) url = offer->url;
  if (url) open_target(*url);
}

void connect_folder_to_project(const std::string& data_home, const std::string& folder, const std::string& name,
                               const std::string& project_id, const std::string&) {
  append_app_log(resolve_app_log_path(data_home), fmt::format("폴더 잇기 못함 {} → {}: 이 판에는 아직 없다", folder, project_id));
  post_notification(name, localize("폴더를 잇지 못했습니다.", "Couldn't connect the folder."));
}

}  // namespace vl::app
