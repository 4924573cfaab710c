/*
 * Turns accelerator text into modifier flags plus one X11 key symbol, and supplies a hot-key
 * service for desktops where registration cannot work. parse_accelerator cuts the text at each
 * "+", reads the pieces before the last as modifiers and hands the last one to key_symbol. The
 * pieces are lower-cased first, so the table and the comparisons need lower-case names.
 */
#include "core/os/hotkey.h"

#include <array>
#include <utility>

#include "core/shared/text.h"

namespace vl::os {
namespace {

struct NamedKey {
  std::string_view name;  // lower case
  std::uint32_t keysym;
};

// X11 key symbols of the named keys (X11/keysymdef.h).
constexpr std::array kNamedKeys{
    NamedKey{"space", 0x0020},        NamedKey{"enter", 0xff0d},       NamedKey{"return", 0xff0d},
    NamedKey{"tab", 0xff09},          NamedKey{"escape", 0xff1b},      NamedKey{"esc", 0xff1b},
    NamedKey{"backspace", 0xff08},    NamedKey{"delete", 0xffff},      NamedKey{"insert", 0xff63},
    NamedKey{"home", 0xff50},         NamedKey{"end", 0xff57},         NamedKey{"pageup", 0xff55},
    NamedKey{"pagedown", 0xff56},     NamedKey{"arrowleft", 0xff51},   NamedKey{"left", 0xff51},
    NamedKey{"arrowup", 0xff52},      NamedKey{"up", 0xff52},          NamedKey{"arrowright", 0xff53},
    NamedKey{"right", 0xff53},        NamedKey{"arrowdown", 0xff54},   NamedKey{"down", 0xff54},
    NamedKey{"numpadenter", 0xff8d},  NamedKey{"minus", 0x002d},       NamedKey{"equal", 0x003d},
    NamedKey{"bracketleft", 0x005b},  NamedKey{"bracketright", 0x005d}, NamedKey{"semicolon", 0x003b},
    NamedKey{"quote", 0x0027},        NamedKey{"backquote", 0x0060},   NamedKey{"backslash", 0x005c},
    NamedKey{"comma", 0x002c},        NamedKey{"period", 0x002e},      NamedKey{"slash", 0x002f},
};

// Expects a name already in lower case. A letter or digit is its own key symbol, being the same as
// its ASCII code: "k" gives 0x6b.
std::optional<std::uint32_t> key_symbol(const std::string& name) {
  if (name.size() == 1) {
    const char c = name[0];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return static_cast<std::uint32_t>(c);
    return std::nullopt;
  }
  // A lone "f" was handled above as a letter. An empty name is harmless here: name[0] then reads
  // as NUL, and the table holds no empty name.
  if (name.size() <= 3 && name[0] == 'f') {
    int n = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return std::nullopt;
      n = n * 10 + (name[i] - '0');
    }
    // The function keys have consecutive symbols, so "f12" gives 0xffbe + 11 = 0xffc9. Testing
    // name[1] refuses padded numbers such as "f05".
    if (n >= 1 && n <= 24 && name[1] != '0') return 0xffbe + static_cast<std::uint32_t>(n - 1);
    return std::nullopt;
  }
  for (const NamedKey& key : kNamedKeys) {
    if (key.name == name) return key.keysym;
  }
  return std::nullopt;
}

class UnavailableHotkeys final : public HotkeyService {
 public:
  explicit UnavailableHotkeys(std::string reason) : reason_(std::move(reason)) {}
  bool available() const override { return false; }
  Status register_hotkey(std::string_view) override { return fail(ErrorKind::Unavailable, reason_); }
  void unregister_hotkey() override {}

 private:
  std::string reason_;
};

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator out;
  for (;;) {
    const std::size_t plus = text.find('+');
    const std::string piece = to_lower_ascii(text.substr(0, plus));
    // No "+" is left, so this piece must be the key. "Shift+" ends with an empty piece and fails,
    // as does "Control" alone.
    if (plus == std::string_view::npos) {
      auto keysym = key_symbol(piece);
      if (!keysym) return std::nullopt;
      out.keysym = *keysym;
      return out;
    }
    bool* flag = nullptr;
    if (piece == "control" || piece == "ctrl" || piece == "commandorcontrol") {
      flag = &out.control;
    } else if (piece == "alt" || piece == "option") {
      flag = &out.alt;
    } else if (piece == "shift") {
      flag = &out.shift;
    } else if (piece == "command" || piece == "cmd" || piece == "super" || piece == "meta") {
      flag = &out.command;
    }
    // Repeats are found by flag, not by word, so "Ctrl+Control+K" fails too.
    if (flag == nullptr || *flag) return std::nullopt;  // unknown or repeated modifier
    *flag = true;
    text.remove_prefix(plus + 1);
  }
}

std::shared_ptr<HotkeyService> make_unavailable_hotkeys(std::string reason) {
  return std::make_shared<UnavailableHotkeys>(std::move(reason));
}

}  // namespace vl::os
