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


void load_dock_icons(const BoardWindowHandle&, const AppStateHandle&) {}

void rebuild_status_menu(const UiContext&) {}

void start_update_install(const UiContext&) {}

void refresh_settings_view(const BoardWindowHandle&, const AppStateHandle&) {}

}  // namespace vl::app
