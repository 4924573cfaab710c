#include "core/local/board_order.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "core/local/store.h"
#include "core/shared/json.h"
#include "core/shared/text.h"

namespace vl {
namespace {

// The last board order text parsed or set here, with its roots: a moved card sets the order
// that the next scans read, and parsing some hundred roots again on each of them would cost
// the thread that moved it more than sorting the board anew.
struct ParsedOrder {
  std::mutex mutex;
  std::string text;
  OrderRoots roots;  // null: none yet
};

ParsedOrder& parsed_order() {
  static ParsedOrder parsed;
  return parsed;
}

void remember_order(std::string text, OrderRoots roots) {
  ParsedOrder& parsed = parsed_order();
  std::lock_guard lock(parsed.mutex);
  parsed.text = std::move(text);
  parsed.roots = std::move(roots);
}

// The pending board orders of this process, by order file.
struct PendingOrders {
  std::mutex mutex;
  std::uint64_t tickets = 0;
  std::map<std::string, std::pair<std::uint64_t, std::string>, std::less<>> by_path;  // ticket, file text
};

PendingOrders& pending_orders() {
  static PendingOrders pending;
  return pending;
}

}  // namespace

OrderRoots board_order_roots(const std::optional<std::string>& text) {
  static const OrderRoots kNone = std::make_shared<const std::vector<std::string>>();
  if (!text) return kNone;
  {
    ParsedOrder& parsed = parsed_order();
    std::lock_guard lock(parsed.mutex);
    if (parsed.roots && parsed.text == *text) return parsed.roots;
  }
  std::vector<std::string> roots;
  const auto value = parse_json(*text, DuplicateKeys::LastWins);
  if (value && value->is_array()) {
    for (const Json& element : *value)
      if (element.is_string()) roots.push_back(element.get<std::string>());
  }
  auto shared = std::make_shared<const std::vector<std::string>>(std::move(roots));
  remember_order(*text, shared);
  return shared;
}

std::optional<std::string> board_order_text(std::string_view data_home) {
  const std::string path = board_order_path(data_home);
  {
    PendingOrders& pending = pending_orders();
    std::lock_guard lock(pending.mutex);
    if (auto it = pending.by_path.find(path); it != pending.by_path.end()) return it->second.second;
  }
  return read_store_text(path);
}

std::vector<std::string> read_board_order(std::string_view data_home) {
  return *board_order_roots(board_order_text(data_home));
}

std::string board_order_file_text(std::span<const std::string> roots) {
  // What stringify makes of the array, without building it first; a root of printable ASCII
  // without a quote or backslash (nearly every one) goes in as it is.
  std::size_t size = 3;
  for (const std::string& root : roots) size += root.size() + 3;
  std::string text;
  text.reserve(size);
  text.push_back('[');
  for (const std::string& root : roots) {
    if (text.size() > 1) text.push_back(',');
    const bool plain = std::all_of(root.begin(), root.end(), [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return b >= 0x20 && b < 0x80 && b != '"' && b != '\\';
    });
    if (plain) {
      text.push_back('"');
      text.append(root);
      text.push_back('"');
    } else {
      append_json_string(text, root);
    }
  }
  text.append("]\n");
  return text;
}

std::uint64_t set_pending_board_order(std::string_view data_home, std::span<const std::string> roots) {
  std::string text = board_order_file_text(roots);
  // The text reads back as these roots unless one had to be mended to be written.
  if (std::all_of(roots.begin(), roots.end(), [](const std::string& root) { return is_valid_utf8(root); }))
    remember_order(text, std::make_shared<const std::vector<std::string>>(roots.begin(), roots.end()));
  PendingOrders& pending = pending_orders();
  std::lock_guard lock(pending.mutex);
  const std::uint64_t ticket = ++pending.tickets;
  pending.by_path[board_order_path(data_home)] = {ticket, std::move(text)};
  return ticket;
}

std::optional<std::pair<std::uint64_t, std::vector<std::string>>> pending_board_order(std::string_view data_home) {
  std::pair<std::uint64_t, std::string> found;
  {
    PendingOrders& pending = pending_orders();
    std::lock_guard lock(pending.mutex);
    auto it = pending.by_path.find(board_order_path(data_home));
    if (it == pending.by_path.end()) return std::nullopt;
    found = it->second;
  }
  return std::pair{found.first, *board_order_roots(found.second)};
}

void drop_pending_board_order(std::string_view data_home, std::uint64_t ticket) {
  PendingOrders& pending = pending_orders();
  std::lock_guard lock(pending.mutex);
  auto it = pending.by_path.find(board_order_path(data_home));
  if (it != pending.by_path.end() && it->second.first == ticket) pending.by_path.erase(it);
}

void drop_pending_board_order(std::string_view data_home) {
  PendingOrders& pending = pending_orders();
  std::lock_guard lock(pending.mutex);
  pending.by_path.erase(board_order_path(data_home));
}

}  // namespace vl
