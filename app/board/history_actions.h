// The work history's actions: renaming the shown folder, adding it to the board, ignoring it
// or taking it back, opening its agent's window, the confirmed removal of a project, the way
// back to the board, and opening a folder's history from a folder list.
//
// Each counts its usage key first (where it has one), then does nothing off the
// user-interface thread, without the window, or (the view's own actions) without a folder
// shown (`selected_root`). Store changes that fail show the failure as the toast.
//
// User-interface thread only; none holds a state borrow across another service.
#pragma once

#include <string>

#include "app/board/window_switch_job.h"
#include "app/bridge/callbacks.h"

namespace vl::app {

// `history_renamed(name)`: the project's display name becomes `name` as the store makes it
// (white space collapsed, at most 60 UTF-16 code units, the folder's own name when empty),
// toast "Renamed", as the card's inline rename does.
void history_renamed(const HandlerContext& context, const std::string& name);

// `history_add()`: the folder becomes a project on the board, toast "Added <name>".
void history_add(const HandlerContext& context);

// `history_remove()`: an ignored folder is taken back (it is suggested again once AI is used
// there); a suggested folder is forgotten and kept as ignored, and the view goes back to the
// board. A registered project is only removed through the typed name (remove_confirm), so
// for one this does nothing.
void history_remove(const HandlerContext& context);

// `history_open_tool()`: switches to the folder's agent session (running ones first), or to
// the folder itself, as a card click does.
void history_open_tool(const HandlerContext& context, const SwitchDeps& deps);

// `remove_confirm(name, stop_recording)`: when the typed name, JavaScript-trimmed, equals the
// shown name, trimmed the same way, the project is removed (kept as an ignored folder with
// `stop_recording`) and the window goes back to the board; otherwise the toast says the name
// doesn't match and nothing else changes.
void remove_confirm(const HandlerContext& context, const std::string& name, bool stop_recording);

// `board_back()`: no folder shown, view "board", board refreshed.
void board_back(const HandlerContext& context);

// `record_open(folder)`: opens the folder's history without the rename field or the removal
// confirmation; a folder the store does not know leaves the board as it is.
void record_open(const HandlerContext& context, const std::string& folder);

}  // namespace vl::app
