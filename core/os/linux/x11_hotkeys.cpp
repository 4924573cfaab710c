#include "core/os/linux/x11_hotkeys.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/os/linux/xcb_library.h"
#include "core/shared/env.h"
#include "core/shared/library_symbols.h"
#include "core/shared/thread_name.h"

namespace vl::os {
namespace {

constexpr std::uint32_t kNumLockSym = 0xff7f;
constexpr std::uint8_t kBadAccess = 10;

// The libxcb entry points of this layer and the libxcb-keysyms ones used here, resolved once.
struct XcbKeys : XcbLibrary {
  decltype(&xcb_key_symbols_alloc) symbols_alloc = nullptr;
  decltype(&xcb_key_symbols_free) symbols_free = nullptr;
  decltype(&xcb_key_symbols_get_keycode) symbol_keycodes = nullptr;
  decltype(&xcb_key_symbols_get_keysym) symbol_keysym = nullptr;
  decltype(&xcb_refresh_keyboard_mapping) refresh_mapping = nullptr;
};

const XcbKeys& xcb() {
  static XcbKeys lib;
  static std::once_flag once;
  std::call_once(once, [] {
    static_cast<XcbLibrary&>(lib) = xcb_library();
    lib.ok = false;
    if (!xcb_library().ok) return;
    void* keys = ::dlopen("libxcb-keysyms.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!keys) return;
    auto get = [keys](auto& fn, const char* name) { return resolve_symbol(keys, name, fn); };
    lib.ok = get(lib.symbols_alloc, "xcb_key_symbols_alloc") && get(lib.symbols_free, "xcb_key_symbols_free") &&
             get(lib.symbol_keycodes, "xcb_key_symbols_get_keycode") &&
             get(lib.symbol_keysym, "xcb_key_symbols_get_keysym") &&
             get(lib.refresh_mapping, "xcb_refresh_keyboard_mapping");
    // The handle stays open for the life of the process: the pointers above live in it.
  });
  return lib;
}

std::uint16_t modifier_mask(const Accelerator& a) {
  std::uint16_t mask = 0;
  if (a.control) mask |= XCB_MOD_MASK_CONTROL;
  if (a.alt) mask |= XCB_MOD_MASK_1;
  if (a.shift) mask |= XCB_MOD_MASK_SHIFT;
  if (a.command) mask |= XCB_MOD_MASK_4;
  return mask;
}

class X11Hotkeys final : public HotkeyService {
 public:
  X11Hotkeys(xcb_connection_t* conn, xcb_window_t root, HotkeyHandler handler)
      : conn_(conn), root_(root), handler_(std::move(handler)), symbols_(xcb().symbols_alloc(conn)),
        wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::jthread([this](std::stop_token stop) { read_events(stop); });
  }

  ~X11Hotkeys() override {
    thread_.request_stop();
    const std::uint64_t one = 1;
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
    thread_.join();
    unregister_hotkey();
    if (symbols_) xcb().symbols_free(symbols_);
    xcb().disconnect(conn_);
    if (wake_ >= 0) ::close(wake_);
  }

  bool available() const override { return true; }

  Status register_hotkey(std::string_view accelerator) override {
    std::lock_guard change(change_mutex_);
    drop_grab();
    const auto parsed = parse_accelerator(accelerator);
    if (!parsed) return fail(ErrorKind::Invalid, "not a key combination: " + std::string(accelerator));
    Grab grab = grab_for(*parsed);
    if (grab.keycodes.empty()) {
      return fail(ErrorKind::Invalid, "no key of this keyboard gives " + std::string(accelerator));
    }
    switch (take(grab)) {
      case Taken::Yes:
        break;
      case Taken::HeldElsewhere:
        return fail(ErrorKind::Rejected, "another program holds " + std::string(accelerator));
      case Taken::Refused:
        return fail(ErrorKind::Rejected, "the X server refused the grab of " + std::string(accelerator));
    }
    std::lock_guard lock(mutex_);
    grab_ = std::move(grab);
    return {};
  }

  void unregister_hotkey() override {
    std::lock_guard change(change_mutex_);
    drop_grab();
  }

 private:
  struct Grab {
    Accelerator accelerator;
    std::uint16_t modifiers = 0;
    std::vector<xcb_keycode_t> keycodes;
    std::vector<std::uint16_t> lock_variants;
  };
  enum class Taken { Yes, HeldElsewhere, Refused };

  // The keys and lock states that give `a` under the current keymap.
  Grab grab_for(const Accelerator& a) {
    Grab grab;
    grab.accelerator = a;
    grab.modifiers = modifier_mask(a);
    std::lock_guard keys(keys_mutex_);
    if (xcb_keycode_t* codes = symbols_ ? xcb().symbol_keycodes(symbols_, a.keysym) : nullptr) {
      for (xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c) grab.keycodes.push_back(*c);
      std::free(codes);
    }
    grab.lock_variants = lock_variants();
    return grab;
  }

  // Grabs every key and lock state of `grab`, all or none.
  Taken take(const Grab& grab) {
    const XcbKeys& x = xcb();
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t code : grab.keycodes) {
      for (std::uint16_t lock : grab.lock_variants) {
        cookies.push_back(x.grab_key(conn_, 1, root_, static_cast<std::uint16_t>(grab.modifiers | lock), code,
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
      }
    }
    bool taken = false, failed = false;
    for (xcb_void_cookie_t cookie : cookies) {
      if (xcb_generic_error_t* error = x.request_check(conn_, cookie)) {
        failed = true;
        taken = taken || error->error_code == kBadAccess;
        std::free(error);
      }
    }
    if (!failed) return Taken::Yes;
    // Ungrabbing releases only this connection's own grabs, never another program's.
    release(grab);
    return taken ? Taken::HeldElsewhere : Taken::Refused;
  }

  // Releases the grab held now. The caller holds change_mutex_.
  void drop_grab() {
    std::optional<Grab> grab;
    {
      std::lock_guard lock(mutex_);
      grab.swap(grab_);
    }
    if (grab) release(*grab);
  }

  void release(const Grab& grab) {
    for (xcb_keycode_t code : grab.keycodes) {
      for (std::uint16_t lock : grab.lock_variants) {
        xcb().ungrab_key(conn_, code, root_, static_cast<std::uint16_t>(grab.modifiers | lock));
      }
    }
    xcb().flush(conn_);
  }

  // The modifier states that Caps Lock and Num Lock add: none, each, both. Num Lock's bit is
  // the modifier its key is mapped to (usually Mod2). The caller holds keys_mutex_.
  std::vector<std::uint16_t> lock_variants() {
    std::uint16_t num_lock = 0;
    const XcbKeys& x = xcb();
    xcb_keycode_t* num_codes = symbols_ ? x.symbol_keycodes(symbols_, kNumLockSym) : nullptr;
    if (auto* reply = x.modifier_mapping_reply(conn_, x.modifier_mapping(conn_), nullptr)) {
      const xcb_keycode_t* map = x.modifier_keycodes(reply);
      for (int mod = 0; mod < 8 && num_codes; ++mod) {
        for (int i = 0; i < reply->keycodes_per_modifier; ++i) {
          const xcb_keycode_t code = map[mod * reply->keycodes_per_modifier + i];
          for (xcb_keycode_t* c = num_codes; code != 0 && *c != XCB_NO_SYMBOL; ++c) {
            if (*c == code) num_lock = static_cast<std::uint16_t>(1u << mod);
          }
        }
      }
      std::free(reply);
    }
    std::free(num_codes);
    std::vector<std::uint16_t> out{0, XCB_MOD_MASK_LOCK};
    if (num_lock != 0 && num_lock != XCB_MOD_MASK_LOCK) {
      out.push_back(num_lock);
      out.push_back(static_cast<std::uint16_t>(num_lock | XCB_MOD_MASK_LOCK));
    }
    return out;
  }

  // After a keymap notice: the key symbol table is fetched again. The table of libxcb-keysyms asks
  // for the keymap lazily and marks itself as answered before the answer is in; a refresh at
  // that moment freed the pending request's number as if it were the answer (the crash at
  // start on an X server that sets its keymap just after the connection, as a lazily started
  // Xwayland does). So every use of the table holds keys_mutex_, and a table whose first
  // answer is still pending is settled before the refresh, which would otherwise keep the
  // answer from before the change.
  void refresh_keymap() {
    std::lock_guard keys(keys_mutex_);
    if (!symbols_) return;
    (void)xcb().symbol_keysym(symbols_, xcb().get_setup(conn_)->min_keycode, 0);
    xcb_mapping_notify_event_t notice{};
    notice.response_type = XCB_MAPPING_NOTIFY;
    notice.request = XCB_MAPPING_KEYBOARD;
    xcb().refresh_mapping(symbols_, &notice);
  }

  // After a keymap change the combination may sit on other keys, or Num Lock on another
  // modifier: the grab moves with it. Should the new keys be held by another program, the
  // hot key is gone until it is registered again.
  void follow_keymap() {
    std::lock_guard change(change_mutex_);
    std::optional<Grab> current;
    {
      std::lock_guard lock(mutex_);
      current = grab_;
    }
    if (!current) return;
    Grab moved = grab_for(current->accelerator);
    if (moved.keycodes == current->keycodes && moved.lock_variants == current->lock_variants) return;
    drop_grab();
    if (moved.keycodes.empty() || take(moved) != Taken::Yes) return;
    std::lock_guard lock(mutex_);
    grab_ = std::move(moved);
  }

  // A key event of the grab: one of its key codes with exactly its modifiers, whatever the
  // lock keys (and other level keys) add.
  bool matches(std::uint8_t keycode, std::uint16_t state) {
    constexpr std::uint16_t kChord = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;
    std::lock_guard lock(mutex_);
    if (!grab_ || (state & kChord) != grab_->modifiers) return false;
    for (xcb_keycode_t code : grab_->keycodes) {
      if (code == keycode) return true;
    }
    return false;
  }

  void read_events(std::stop_token stop) {
    name_this_thread("hotkey");
    const XcbKeys& x = xcb();
    pollfd fds[2] = {{x.file_descriptor(conn_), POLLIN, 0}, {wake_, POLLIN, 0}};
    xcb_generic_event_t* pending = nullptr;
    // Keymap notices come in bursts (a keymap being set sends one per part): the table and the
    // grab follow once the events read so far are handled.
    bool keyboard_changed = false, mapping_changed = false;
    while (!stop.stop_requested()) {
      xcb_generic_event_t* event = pending ? pending : x.poll_for_event(conn_);
      pending = nullptr;
      if (!event) {
        if (x.has_error(conn_)) return;  // the display went away
        if (mapping_changed) {
          if (keyboard_changed) refresh_keymap();
          follow_keymap();
          keyboard_changed = mapping_changed = false;
          continue;  // events may have come meanwhile
        }
        (void)::poll(fds, 2, -1);
        continue;
      }
      const std::uint8_t type = event->response_type & 0x7f;
      if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (matches(key->detail, key->state)) {
          if (type == XCB_KEY_RELEASE) {
            // A held key repeats as a release and a press with the same time: not a new press.
            pending = x.poll_for_event(conn_);
            if (pending && (pending->response_type & 0x7f) == XCB_KEY_PRESS) {
              auto* next = reinterpret_cast<xcb_key_press_event_t*>(pending);
              if (next->detail == key->detail && next->time == key->time) {
                std::free(pending);
                pending = nullptr;
                std::free(event);
                continue;
              }
            }
            if (handler_) handler_(HotkeyEvent::Released);
          } else if (handler_) {
            handler_(HotkeyEvent::Pressed);
          }
        }
      } else if (type == XCB_MAPPING_NOTIFY) {
        const auto* notice = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        keyboard_changed = keyboard_changed || notice->request == XCB_MAPPING_KEYBOARD;
        mapping_changed = mapping_changed || notice->request != XCB_MAPPING_POINTER;
      }
      std::free(event);
    }
    std::free(pending);
  }

  xcb_connection_t* conn_;
  xcb_window_t root_;
  HotkeyHandler handler_;
  // Order of locking: change_mutex_, keys_mutex_, mutex_.
  std::mutex change_mutex_;  // one change of the grab at a time (caller's thread or a keymap notice)
  std::mutex keys_mutex_;    // symbols_
  xcb_key_symbols_t* symbols_;
  int wake_;
  std::mutex mutex_;  // grab_, read by the event thread for every key event
  std::optional<Grab> grab_;
  std::jthread thread_;
};

}  // namespace

Result<std::shared_ptr<HotkeyService>> open_x11_hotkeys(const std::string& display, HotkeyHandler handler) {
  const XcbKeys& x = xcb();
  if (!x.ok) return fail(ErrorKind::Unavailable, "the X11 libraries (libxcb, libxcb-keysyms) are not installed");
  const std::string name = display.empty() ? env_or_empty("DISPLAY") : display;
  if (name.empty()) return fail(ErrorKind::Unavailable, "no X11 display (DISPLAY is not set)");
  xcb_connection_t* conn = x.connect(name.c_str(), nullptr);
  if (!conn || x.has_error(conn)) {
    if (conn) x.disconnect(conn);
    return fail(ErrorKind::Unavailable, "the X11 display " + std::string(name) + " cannot be reached");
  }
  xcb_screen_t* screen = x.roots(x.get_setup(conn)).data;
  if (!screen) {
    x.disconnect(conn);
    return fail(ErrorKind::Unavailable, "the X11 display " + std::string(name) + " has no screen");
  }
  return std::shared_ptr<HotkeyService>(std::make_shared<X11Hotkeys>(conn, screen->root, std::move(handler)));
}

}  // namespace vl::os
