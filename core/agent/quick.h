// The quick board's small state files in the data home: `quick-board.json` (open or not,
// position, and the application's own keys such as "pinned" and "notes") and
// `quick-board.key` (the global shortcut), and the symbols that menus show for a shortcut.
//
// The application owns the state in memory as an order-preserving JSON map and writes it
// back whole; keys this module does not know are written back unchanged. Nothing here keeps
// state; every function runs on the caller's thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/shared/error.h"
#include "core/shared/json.h"

namespace vl {

inline constexpr std::string_view kDefaultQuickBoardKey = "Control+Shift+Space";

std::string quick_board_state_path(std::string_view data_home);  // <data home>/quick-board.json
std::string quick_board_key_path(std::string_view data_home);    // <data home>/quick-board.key

// True exactly when the map holds "open": true (the string "true" is not open).
bool quick_board_is_open(const Json& state);
// (x, y) when both are JSON numbers (integers converted); none otherwise.
std::optional<std::pair<double, double>> quick_board_position(const Json& state);
// Writes the compact JSON of the whole map and a line feed to quick-board.json, atomically
// (temporary sibling, rename; mode 0600), so a crash never leaves half a file. Returns the
// I/O error; the old file then stays.
Status write_quick_board_state(const Json& state, std::string_view data_home);
// The shortcut of quick-board.key with Unicode white space trimmed; none for exactly "off";
// the default "Control+Shift+Space" when the file is missing, unreadable, not UTF-8 or blank.
std::optional<std::string> read_quick_board_key(std::string_view data_home);
// The shortcut as Linux desktops write it: the pieces between "+" kept in their order and
// joined with "+", the modifier names (matched ignoring case) shortened to "Ctrl" (Control,
// Ctrl, and CommandOrControl, which means Control here), "Alt" (Alt, Option), "Shift" and
// "Super" (Command, Cmd, Super); other pieces as written. "Control+Shift+Space" reads
// "Ctrl+Shift+Space".
std::string hotkey_symbols(std::string_view text);

}  // namespace vl
