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
#include "app/board/hotkey_actions.h"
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


// Connects `folder` to a team project with the companion program. Least: logs that it was
// not connected and tells the user. Job thread.
void connect_folder_to_project(const std::string& data_home, const std::string& folder, const std::string& name,
                               const std::string& project_id, const std::string& workspace_id);


}  // namespace vl::app
