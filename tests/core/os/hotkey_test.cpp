// test-label: platform
// test-links: PkgConfig::XCB PkgConfig::XCB_XTEST
// The global hot key: reading accelerator texts, and the X11 key grab against a real X server
// (Xvfb), whose keys this test types with the XTEST extension from a connection of its own.
// The grab part is skipped with a message where Xvfb cannot start.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/os/hotkey.h"
#include "core/os/linux/x11_hotkeys.h"
#include "tests/support/xvfb.h"

namespace vl::os {
namespace {

using vl::test::eventually;

TEST(Accelerator, ReadsModifiersAndOneKey) {
  struct Case {
    const char* text;
    std::optional<Accelerator> want;
  };
  const Case cases[] = {
      {"Control+Shift+Space", Accelerator{true, false, true, false, 0x20}},
      {"Control+Alt+W", Accelerator{true, true, false, false, 'w'}},
      {"Alt+Command+K", Accelerator{false, true, false, true, 'k'}},
      {"ctrl+option+cmd+7", Accelerator{true, true, false, true, '7'}},
      {"CommandOrControl+Super+q", Accelerator{true, false, false, true, 'q'}},
      {"Control+CommandOrControl+A", std::nullopt},  // Control named twice
      {"F5", Accelerator{false, false, false, false, 0xffc2}},
      {"Shift+F24", Accelerator{false, false, true, false, 0xffd5}},
      {"Meta+ArrowUp", Accelerator{false, false, false, true, 0xff52}},
      {"Alt+Enter", Accelerator{false, true, false, false, 0xff0d}},
      {"Control+Slash", Accelerator{true, false, false, false, '/'}},
      {"Control+NumpadEnter", Accelerator{true, false, false, false, 0xff8d}},
      {"", std::nullopt},
      {"Control+", std::nullopt},
      {"Control", std::nullopt},           // a modifier is no key
      {"Control+Control+A", std::nullopt}, // named twice
      {"Hyper+A", std::nullopt},
      {"Control+A+B", std::nullopt},
      {"F0", std::nullopt},
      {"F25", std::nullopt},
      {"F05", std::nullopt},
      {"Control+é", std::nullopt},
      {"Control+Banana", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_accelerator(c.text), c.want) << c.text;
}

TEST(Accelerator, WithoutADesktopEveryRegistrationSaysWhy) {
  auto none = make_unavailable_hotkeys("no X11 display");
  EXPECT_FALSE(none->available());
  auto r = none->register_hotkey("Control+Shift+Space");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Unavailable);
  EXPECT_EQ(r.error().message, "no X11 display");

  auto x11 = open_x11_hotkeys(":" + std::to_string(7000 + ::getpid() % 1000), {});
  ASSERT_FALSE(x11);
  EXPECT_EQ(x11.error().kind, ErrorKind::Unavailable);
}

// The test's own X11 client: types keys through XTEST and holds grabs of its own.
class TestClient {
 public:
  explicit TestClient(const std::string& display) : conn_(xcb_connect(display.c_str(), nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    symbols_ = xcb_key_symbols_alloc(conn_);
  }
  ~TestClient() {
    xcb_key_symbols_free(symbols_);
    xcb_disconnect(conn_);
  }
  xcb_keycode_t code(std::uint32_t keysym) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    const xcb_keycode_t first = codes ? codes[0] : 0;
    std::free(codes);
    return first;
  }
  void key(std::uint8_t type, std::uint32_t keysym) {
    xcb_test_fake_input(conn_, type, code(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  // Presses the modifiers, taps the key, releases the modifiers.
  void chord(const std::vector<std::uint32_t>& modifiers, std::uint32_t keysym) {
    for (std::uint32_t m : modifiers) key(XCB_KEY_PRESS, m);
    key(XCB_KEY_PRESS, keysym);
    key(XCB_KEY_RELEASE, keysym);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) key(XCB_KEY_RELEASE, *m);
    xcb_flush(conn_);
  }
  void tap(std::uint32_t keysym) { chord({}, keysym); }
  // Types `modifier`+`keycode` by the key's code, whatever this client's table says.
  void chord_code(std::uint32_t modifier, xcb_keycode_t keycode) {
    key(XCB_KEY_PRESS, modifier);
    xcb_test_fake_input(conn_, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(conn_, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    key(XCB_KEY_RELEASE, modifier);
    xcb_flush(conn_);
  }
  // Gives `keycode` the one symbol `keysym` (NoSymbol: none), which every client hears of as a
  // keyboard mapping notice.
  void remap(xcb_keycode_t keycode, std::uint32_t keysym) {
    xcb_keysym_t syms[2] = {keysym, keysym};
    xcb_change_keyboard_mapping(conn_, 1, keycode, 2, syms);
    xcb_flush(conn_);
  }
  // A key code that gives no symbol at all, free for a test to map.
  xcb_keycode_t spare_keycode() {
    const xcb_setup_t* setup = xcb_get_setup(conn_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(
        conn_, xcb_get_keyboard_mapping(conn_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
    if (!reply) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    xcb_keycode_t found = 0;
    for (int k = count - 1; k >= 0 && found == 0; --k) {
      bool empty = true;
      for (int c = 0; c < reply->keysyms_per_keycode; ++c) empty = empty && syms[k * reply->keysyms_per_keycode + c] == 0;
      if (empty) found = static_cast<xcb_keycode_t>(setup->min_keycode + k);
    }
    std::free(reply);
    return found;
  }
  // Grabs the combination on the root window; false when the server refuses it.
  bool grab(std::uint16_t modifiers, std::uint32_t keysym) { return grab_code(modifiers, code(keysym)); }
  bool grab_code(std::uint16_t modifiers, xcb_keycode_t keycode) {
    auto cookie =
        xcb_grab_key_checked(conn_, 1, root_, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(conn_, cookie);
    std::free(error);
    return error == nullptr;
  }
  void ungrab(std::uint16_t modifiers, std::uint32_t keysym) {
    xcb_ungrab_key(conn_, code(keysym), root_, modifiers);
    xcb_flush(conn_);
  }

 private:
  xcb_connection_t* conn_;
  xcb_window_t root_ = 0;
  xcb_key_symbols_t* symbols_ = nullptr;
};

constexpr std::uint32_t kControlL = 0xffe3, kShiftL = 0xffe1, kAltL = 0xffe9, kCapsLock = 0xffe5;
constexpr std::uint32_t kSpace = 0x20, kF5 = 0xffc2;

TEST(X11Hotkeys, GrabsReachTheHandlerAndAreReleased) {
  vl::test::XvfbDisplay xvfb;
  if (!xvfb.ok()) GTEST_SKIP() << xvfb.why << "; skipping the key-grab test";

  std::atomic<int> presses{0}, releases{0};
  auto opened = open_x11_hotkeys(xvfb.name(), [&](HotkeyEvent e) { ++(e == HotkeyEvent::Pressed ? presses : releases); });
  ASSERT_TRUE(opened) << opened.error().to_string();
  std::shared_ptr<HotkeyService> service = *opened;
  EXPECT_TRUE(service->available());
  TestClient keys(xvfb.name());

  ASSERT_TRUE(service->register_hotkey("Control+Shift+Space"));
  // Control+Space is another combination; it reaches nobody here. The registered one follows.
  keys.chord({kControlL}, kSpace);
  keys.chord({kControlL, kShiftL}, kSpace);
  ASSERT_TRUE(eventually([&] { return releases.load() == 1; }, std::chrono::seconds(20)));
  EXPECT_EQ(presses.load(), 1);

  // With Caps Lock on the grab still holds (its lock variant was grabbed too).
  keys.tap(kCapsLock);
  keys.chord({kControlL, kShiftL}, kSpace);
  keys.tap(kCapsLock);
  ASSERT_TRUE(eventually([&] { return releases.load() == 2; }, std::chrono::seconds(20)));
  EXPECT_EQ(presses.load(), 2);

  // Registering another combination releases the first: the test's client can now take it.
  ASSERT_TRUE(service->register_hotkey("Alt+F5"));
  EXPECT_TRUE(keys.grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, kSpace));
  keys.ungrab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, kSpace);
  keys.chord({kAltL}, kF5);
  ASSERT_TRUE(eventually([&] { return releases.load() == 3; }, std::chrono::seconds(20)));
  EXPECT_EQ(presses.load(), 3);

  // A combination another program holds is refused as taken; the service goes on working.
  ASSERT_TRUE(keys.grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, 'w'));
  auto taken = service->register_hotkey("Control+Alt+W");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().kind, ErrorKind::Rejected);
  EXPECT_NE(taken.error().message.find("another program"), std::string::npos) << taken.error().message;
  // The refused registration left no half grab behind (its Caps Lock variant either).
  keys.ungrab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, 'w');
  EXPECT_TRUE(keys.grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK, 'w'));
  EXPECT_TRUE(service->register_hotkey("Alt+F5"));
  EXPECT_EQ(service->register_hotkey("Control+Banana").error().kind, ErrorKind::Invalid);

  // Unregistering, and the service going, release the grab.
  ASSERT_TRUE(service->register_hotkey("Alt+F5"));
  service.reset();
  opened = {};
  EXPECT_TRUE(keys.grab(XCB_MOD_MASK_1, kF5));
}

// A keymap change arrives on the service's own thread as a mapping notice (a lazily started
// X server sends several at start) while registrations look keys up on the caller's thread.
// The two once shared the key symbol table unguarded and crashed; now the grab also follows
// the combination to the key that gives it after the change.
TEST(X11Hotkeys, KeymapChangesWhileRegisteringKeepTheGrabRight) {
  vl::test::XvfbDisplay xvfb;
  if (!xvfb.ok()) GTEST_SKIP() << xvfb.why << "; skipping the key-grab test";

  std::atomic<int> presses{0}, releases{0};
  auto opened = open_x11_hotkeys(xvfb.name(), [&](HotkeyEvent e) { ++(e == HotkeyEvent::Pressed ? presses : releases); });
  ASSERT_TRUE(opened) << opened.error().to_string();
  std::shared_ptr<HotkeyService> service = *opened;
  TestClient keys(xvfb.name());
  const xcb_keycode_t spare = keys.spare_keycode();
  ASSERT_NE(spare, 0);
  const xcb_keycode_t f5 = keys.code(kF5);
  ASSERT_NE(f5, 0);

  {
    TestClient mapper(xvfb.name());
    std::atomic<bool> done{false};
    std::thread notices([&] {
      for (int i = 0; !done.load(); ++i) mapper.remap(spare, i % 2 ? 0xffc8 /* F11 */ : 0);
    });
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(service->register_hotkey(i % 2 ? "Control+Shift+Space" : "Alt+F5")) << i;
    }
    done = true;
    notices.join();
    mapper.remap(spare, 0);
  }
  ASSERT_TRUE(service->register_hotkey("Control+Shift+Space"));
  keys.chord({kControlL, kShiftL}, kSpace);
  ASSERT_TRUE(eventually([&] { return releases.load() == 1; }, std::chrono::seconds(20)));
  EXPECT_EQ(presses.load(), 1);

  // F5 moves to the spare key: the grab moves with it, and the old key is let go.
  ASSERT_TRUE(service->register_hotkey("Alt+F5"));
  keys.remap(spare, kF5);
  keys.remap(f5, 0);
  ASSERT_TRUE(eventually([&] {
    keys.chord_code(kAltL, spare);
    return presses.load() >= 2;
  }, std::chrono::seconds(20)));
  EXPECT_TRUE(eventually([&] { return keys.grab_code(XCB_MOD_MASK_1, f5); }, std::chrono::seconds(20)));
}

}  // namespace
}  // namespace vl::os
