/*
 * Reads and writes the quick board's two files under a given data home and interprets their
 * contents. The state travels as a Json map that the caller holds: the query functions look at
 * single keys, and the write function saves the whole map. The shortcut is plain text, which
 * read_quick_board_key resolves to a key or to none, and hotkey_symbols turns such text into its
 * menu form.
 */
#include "core/agent/quick.h"

#include "core/shared/fs.h"
#include "core/shared/text.h"

namespace vl {

std::string quick_board_state_path(std::string_view data_home) { return join_path(data_home, "quick-board.json"); }
std::string quick_board_key_path(std::string_view data_home) { return join_path(data_home, "quick-board.key"); }

bool quick_board_is_open(const Json& state) { return json_bool(json_find(state, "open")) == true; }

std::optional<std::pair<double, double>> quick_board_position(const Json& state) {
  const Json* x = json_find(state, "x");
  const Json* y = json_find(state, "y");
  // One usable coordinate is not enough: an x without a numeric y gives no position.
  if (!x || !y || !x->is_number() || !y->is_number()) return std::nullopt;
  return std::pair{x->get<double>(), y->get<double>()};
}

Status write_quick_board_state(const Json& state, std::string_view data_home) {
  return write_file_atomic(quick_board_state_path(data_home), stringify(state) + "\n");
}

std::optional<std::string> read_quick_board_key(std::string_view data_home) {
  auto text = try_read_file(quick_board_key_path(data_home));
  if (!text || !is_valid_utf8(*text)) return std::string(kDefaultQuickBoardKey);
  std::string_view key = unicode_trim(*text);
  if (key.empty()) return std::string(kDefaultQuickBoardKey);
  // The comparison follows the trim and respects case: "off" with a line feed gives none, while
  // "OFF" is returned as a shortcut.
  if (key == "off") return std::nullopt;
  return std::string(key);
}

std::string hotkey_symbols(std::string_view text) {
  std::string out;
  for (;;) {
    std::size_t plus = text.find('+');
    // For the last piece `plus` is npos, and substr then takes all that remains.
    std::string_view piece = text.substr(0, plus);
    const std::string name = to_lower_ascii(piece);
    if (name == "control" || name == "ctrl" || name == "commandorcontrol") {
      out += "Ctrl";
    } else if (name == "shift") {
      out += "Shift";
    } else if (name == "alt" || name == "option") {
      out += "Alt";
    } else if (name == "command" || name == "cmd" || name == "super") {
      out += "Super";
    } else {
      // The original piece is appended, not its lowercased copy, so "Space" keeps its capital.
      out += piece;
    }
    if (plus == std::string_view::npos) break;
    out += '+';
    text.remove_prefix(plus + 1);
  }
  return out;
}

}  // namespace vl
