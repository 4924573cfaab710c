// The handlers of the board's own controls: adding a project folder through the folder
// chooser, the compact toggle, the shelf of new folders, the slot suggestions and the
// settings' hidden and ignored lists (add, ignore, show, take back), the dashboard and update
// buttons, and the answer to whether the browsers' tabs may be read.
//
// They run in the common frame of the board's handlers (handlers.h): the usage key first,
// then nothing further off the user-interface thread or without the window. A folder or an
// action word that the current models do not offer does nothing.
//
// User-interface thread only.
#pragma once

#include <string>

#include "app/bridge/callbacks.h"

namespace vl::app {

// The chooser ("Add a project folder" / "Add"); the board is shown again either way; a chosen
// folder's repository root (else the folder itself) is registered via "user".
void add_folder(const HandlerContext& context);
// Sizes the window for `compact` and the paddings.
void apply_compact(const HandlerContext& context);
// `action` on `folder`: "add" and "ignore" for a folder of the shelf or the slot
// suggestions, "show" for a hidden project, "unignore" for an ignored folder.
void act_on_shelf_folder(const HandlerContext& context, const std::string& folder, const std::string& action);
// Hides an unpinned board and opens the team server's web page (config.json's webUrl, else
// the local default http://localhost:3000).
void open_dashboard(const HandlerContext& context);
// Hides an unpinned board and starts the update's install in a posted step.
void open_update(const HandlerContext& context);
// Stores the answer as the browserTabs setting, hides the question, and with "allow" asks
// for a tab scan at the next tick.
void answer_browser_tabs(const HandlerContext& context, bool allow);

// The board's note that the tabs of the browsers in `unread_browsers` cannot be read, so the
// test pages open there cannot show, in the current language; empty (no note) without them.
void show_browser_tabs_note(const BoardWindowHandle& window, const AppStateHandle& state);

// The default address of the team server's web interface.
inline constexpr std::string_view kDefaultWebUrl = "http://localhost:3000";

}  // namespace vl::app
