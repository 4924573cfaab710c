#include "app/board/pending_services.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/board/folders.h"
#include "app/runtime/board_window_handle.h"
#include "core/local/repo.h"

namespace vl::app {

void apply_color_safe(const BoardWindowHandle& window, const AppStateHandle& state) {
  const bool color_safe = state->borrow()->app_settings.colorSafe;
  BoardWindowHandle(window).set_theme_color_safe(color_safe);
}

void build_history_view(const BoardWindowHandle& window, const std::string&, const std::string& root,
                        const LocalScan& scan) {
  std::string name = base_name(root);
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

void rebuild_status_menu(const UiContext&) {}

}  // namespace vl::app
