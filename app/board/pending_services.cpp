#include "app/board/pending_services.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/board/folders.h"
#include "app/runtime/board_window_handle.h"
#include "core/local/repo.h"

namespace vl::app {

void load_dock_icons(const BoardWindowHandle&, const AppStateHandle&) {}

void rebuild_status_menu(const UiContext&) {}

}  // namespace vl::app
