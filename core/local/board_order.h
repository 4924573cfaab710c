// The board order: local/order.json, the roots of the cards in the order the user put them,
// and an order decided on in this process whose write is still to come. The scan sorts the
// board by it (board_repo_order, core/local/scan.h); card moves write it
// (write_board_order, core/local/registry.h).
//
// Any thread: the parsed order and the pending orders are kept under their own locks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl {

// Parsed roots, shared: parsing some hundred roots again on each scan would cost more than
// sorting the board anew.
using OrderRoots = std::shared_ptr<const std::vector<std::string>>;

// The roots of an order file's text (string elements in order, others skipped; none for no
// text or a text that is not one JSON array); the last text parsed is kept with its roots.
OrderRoots board_order_roots(const std::optional<std::string>& text);
// The order file's text as this process reads it: a pending order's in its place; none when
// the file is missing or unreadable.
std::optional<std::string> board_order_text(std::string_view data_home);

// The roots listed in local/order.json (string elements in order, others skipped); empty
// when the file is missing, unreadable or not one JSON array.
std::vector<std::string> read_board_order(std::string_view data_home);

// A board order decided on in this process whose write is still to come (a card move has it
// written on a job, as a write waits for the disk): from now until it is written or given up
// (write_pending_board_order, core/local/registry.h), scans and read_board_order read it in
// place of local/order.json. A newer one replaces it. Returns its ticket.
std::uint64_t set_pending_board_order(std::string_view data_home, std::span<const std::string> roots);
// The pending board order of `data_home` with its ticket; none when there is none.
std::optional<std::pair<std::uint64_t, std::vector<std::string>>> pending_board_order(std::string_view data_home);
// Stops reading the pending order of `ticket` in place of the file; nothing when a newer one
// took its place.
void drop_pending_board_order(std::string_view data_home, std::uint64_t ticket);
// Stops reading any pending order of `data_home` in place of the file, so that its job writes
// nothing (write_board_order calls it: the order it writes is the newer).
void drop_pending_board_order(std::string_view data_home);

// The text of local/order.json for `roots` (one compact JSON array and a line feed).
std::string board_order_file_text(std::span<const std::string> roots);

}  // namespace vl
