// The global hot key: one system-wide key combination whose presses reach a handler from
// any application. The accelerator text names modifiers and one key joined by "+"
// ("Control+Shift+Space", "Alt+Command+K", "F5"); parse_accelerator reads it the same way
// for every implementation. The Linux service grabs the key on the X11 root window
// (core/os/linux/x11_hotkeys.h); a fake records registrations for tests (core/os/fake/).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/shared/error.h"

namespace vl::os {

enum class HotkeyEvent { Pressed, Released };
// Called on the service's own thread; it posts to the user-interface thread itself.
using HotkeyHandler = std::function<void(HotkeyEvent)>;

// Registers at most one hot key at a time. Calls come from the user-interface thread.
class HotkeyService {
 public:
  virtual ~HotkeyService() = default;
  // False when this desktop offers no global shortcuts (every registration then fails).
  virtual bool available() const = 0;
  // Registers `accelerator` in place of the current one (which is released first).
  // Invalid: the text is no combination; Rejected: another program holds it;
  // Unavailable: no global shortcuts here.
  virtual Status register_hotkey(std::string_view accelerator) = 0;
  // register_hotkey without waiting for a desktop service that answers slowly or never: the
  // outcome reaches `done` later, on the calling thread's event loop, or never when another
  // registration or an unregistration comes first. The default registers at once.
  virtual void register_hotkey_async(std::string_view accelerator, std::function<void(Status)> done) {
    done(register_hotkey(accelerator));
  }
  virtual void unregister_hotkey() = 0;
};

// A combination: modifier flags and the key as an X11 key symbol (the lower-case symbol for
// letters, so Shift is a modifier and never part of the key).
struct Accelerator {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool command = false;  // the logo key ("Super")
  std::uint32_t keysym = 0;

  bool operator==(const Accelerator&) const = default;
};

// Modifier names: Control (Ctrl), Alt (Option), Shift, Command (Cmd, Super, Meta);
// CommandOrControl means Control here. Key names: a letter or digit, F1 to F24, Space,
// Enter (Return), Tab, Escape (Esc), Backspace, Delete, Insert, Home, End, PageUp, PageDown,
// ArrowUp/Down/Left/Right (Up, Down, Left, Right), NumpadEnter, and the punctuation keys by
// name (Minus, Equal, BracketLeft, BracketRight, Semicolon, Quote, Backquote, Backslash,
// Comma, Period, Slash). Names are matched ignoring case; exactly one key, last.
// None when the text is not such a combination.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// A service for a desktop without global shortcuts: available() false, every registration
// Unavailable with `reason`.
std::shared_ptr<HotkeyService> make_unavailable_hotkeys(std::string reason);

}  // namespace vl::os
