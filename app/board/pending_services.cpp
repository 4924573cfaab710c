/*
 * Answers two of the board's calls without carrying them out: one changes nothing, the other only
 * reports that no connection was made.
 */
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

// refresh_followers calls this on every board rebuild, so anything done here adds to each refresh
// on the user-interface thread.
void load_dock_icons(const BoardWindowHandle&, const AppStateHandle&) {}

void connect_folder_to_project(const std::string& data_home, const std::string& folder, const std::string& name,
                               const std::string& project_id, const std::string&) {
  // Keeps the folder and project id, which the notification leaves out.
  append_app_log(resolve_app_log_path(data_home), fmt::format("폴더 잇기 못함 {} → {}: 이 판에는 아직 없다", folder, project_id));
  post_notification(name, localize("폴더를 잇지 못했습니다.", "Couldn't connect the folder."));
}

}  // namespace vl::app
