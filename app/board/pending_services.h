// Entry points of parts of the application that are still to be built and that the board
// model calls: the shortcut row and the status menu. The usage counters, usage keys and the
// banner are built; their headers come along so that the callers of this header find them.
//
// Each keeps its final name and arguments and does the least that keeps the board correct
// without the feature (said per function). The part that builds one moves it to its own
// module and deletes it here.
//
// User-interface thread unless the comment says otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/board/banner.h"
#include "app/board/usage_keys.h"
#include "app/runtime/state.h"
#include "app/shell/usage.h"
#include "core/local/scan.h"
#include "core/shared/error.h"
#include "core/shared/json.h"

namespace vl::app {

class BoardWindowHandle;

// The shortcut row. Least: the row stays as it is.
void load_dock_icons(const BoardWindowHandle& window, const AppStateHandle& state);


// Stores the quick-board shortcut (none: "off") in quick-board.key and registers it;
// returns the message to show when it could not be registered. Least: writes the file and
// registers through install_quick_board_hotkey, "{} is already used by another app" when
// that fails.
std::optional<std::string> store_quick_board_key(const UiContext& context, const std::optional<std::string>& key);
// Starts recording a new shortcut in the settings view. Least: nothing.
void start_hotkey_recording(const UiContext& context);


}  // namespace vl::app
