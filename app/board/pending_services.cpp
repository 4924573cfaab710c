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

void load_dock_icons(const BoardWindowHandle&, const AppStateHandle&) {}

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

}  // namespace vl::app
