/*
 * Keeps one global shortcut registered with the desktop, and lets the user record, pick or switch
 * off its combination. create_hotkey_service opens the backend that fits the session; the install
 * functions then release the held combination, ask that backend for the next one and copy the
 * outcome into the application and shell state, from which messages and later steps are made.
 * Recording releases the shortcut first, validate_hotkey judges each pressed combination, and
 * store_quick_board_key tries a key before writing it to disk. The entry points called from
 * elsewhere post their work to the user-interface thread, because the install and store functions
 * assert that they run there.
 */
#include "app/board/hotkey_actions.h"

#include <fmt/format.h>

#include <Qt>

#include <algorithm>
#include <utility>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/ui_thread.h"
#include "app/board/board_caches.h"
#include "app/board/board_usage.h"
#include "app/board/menu_actions.h"
#include "app/board/settings_view.h"
#include "app/shell/desktop_entry.h"
#include "app/shell/gnome_extension.h"
#include "app/shell/usage.h"
#include "app/shell/wayland_hotkeys.h"
#include "core/agent/quick.h"
#include "core/os/linux/x11_hotkeys.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"

namespace vl::app {
namespace {

// The path is copied out so that the borrow of the shell state ends before the file is written.
// Without a shell state or a path the line is dropped.
void log_line(const UiContext& context, std::string_view line) {
  LogPath log;
  if (context.shell_state) log = context.shell_state->borrow()->log_path;
  if (log) append_app_log(log, line);
}

std::string data_home_of(const UiContext& context) { return context.app_state->borrow()->data_home; }

// Takes the hot key out of the slot and releases it.
void release_hotkey(const UiContext& context) {
  // An empty slot means nothing is held, so a repeated release does not reach the service.
  // take_registration fills the slot on success, which is what makes a later release work.
  if (!context.hotkey || !context.hotkey->has_value()) return;
  context.hotkey->reset();
  if (context.hotkey_service) context.hotkey_service->unregister_hotkey();
}

// Both states carry the shortcut and must change together. `taken` defaults to false, so a call
// that does not pass it also clears an earlier refusal.
void set_registered(const UiContext& context, const std::optional<std::string>& shortcut, bool taken = false) {
  {
    auto app = context.app_state->borrow_mut();
    app->registered_shortcut = shortcut;
    app->hotkey_taken = taken;
  }
  if (context.shell_state) context.shell_state->borrow_mut()->registered_shortcut = shortcut;
}

void refresh_if_shown(const UiContext& context) { request_settings_refresh(context); }

// The digits are required: "F5" and "F12" pass, while "F" alone is the letter key and fails on its
// length.
bool is_function_key(std::string_view key) {
  if (key.size() < 2 || key[0] != 'F') return false;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// One character exactly, so names such as "Minus" or "F1" fail even though they consist of letters
// and digits.
bool is_ascii_alnum(std::string_view key) {
  if (key.size() != 1) return false;
  const char c = key[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// `key` is an XKB key code in the first table and a Qt key value in the second; the two number
// spaces must not be mixed in a lookup. Modifier keys have no entry (37 and 50, the left Control
// and Shift, are gaps), so pressing one alone yields no name.
struct KeyName {
  int key;
  const char* name;
};

// Physical keys by their XKB key code (evdev code + 8), named as the W3C key codes name them.
constexpr KeyName kScanCodeNames[] = {
    {9, "Escape"},  {10, "1"},  {11, "2"},  {12, "3"},  {13, "4"},  {14, "5"},  {15, "6"},  {16, "7"},
    {17, "8"},  {18, "9"},  {19, "0"},  {20, "Minus"},  {21, "Equal"},  {22, "Backspace"},  {23, "Tab"},
    {24, "Q"},  {25, "W"},  {26, "E"},  {27, "R"},  {28, "T"},  {29, "Y"},  {30, "U"},  {31, "I"},  {32, "O"},
    {33, "P"},  {34, "BracketLeft"},  {35, "BracketRight"},  {36, "Enter"},  {38, "A"},  {39, "S"},  {40, "D"},
    {41, "F"},  {42, "G"},  {43, "H"},  {44, "J"},  {45, "K"},  {46, "L"},  {47, "Semicolon"},  {48, "Quote"},
    {49, "Backquote"},  {51, "Backslash"},  {52, "Z"},  {53, "X"},  {54, "C"},  {55, "V"},  {56, "B"},
    {57, "N"},  {58, "M"},  {59, "Comma"},  {60, "Period"},  {61, "Slash"},  {65, "Space"},  {67, "F1"},
    {68, "F2"},  {69, "F3"},  {70, "F4"},  {71, "F5"},  {72, "F6"},  {73, "F7"},  {74, "F8"},  {75, "F9"},
    {76, "F10"},  {95, "F11"},  {96, "F12"},  {104, "NumpadEnter"},  {110, "Home"},  {111, "ArrowUp"},
    {112, "PageUp"},  {113, "ArrowLeft"},  {114, "ArrowRight"},  {115, "End"},  {116, "ArrowDown"},
    {117, "PageDown"},  {118, "Insert"},  {119, "Delete"},
};

// The same keys by Qt's key value, for platforms that give no physical code.
constexpr KeyName kQtKeyNames[] = {
    {Qt::Key_Escape, "Escape"},  {Qt::Key_Tab, "Tab"},  {Qt::Key_Backspace, "Backspace"},
    {Qt::Key_Return, "Enter"},  {Qt::Key_Enter, "NumpadEnter"},  {Qt::Key_Insert, "Insert"},
    {Qt::Key_Delete, "Delete"},  {Qt::Key_Home, "Home"},  {Qt::Key_End, "End"},  {Qt::Key_Left, "ArrowLeft"},
    {Qt::Key_Up, "ArrowUp"},  {Qt::Key_Right, "ArrowRight"},  {Qt::Key_Down, "ArrowDown"},
    {Qt::Key_PageUp, "PageUp"},  {Qt::Key_PageDown, "PageDown"},  {Qt::Key_Space, "Space"},
    {Qt::Key_Minus, "Minus"},  {Qt::Key_Equal, "Equal"},  {Qt::Key_BracketLeft, "BracketLeft"},
    {Qt::Key_BracketRight, "BracketRight"},  {Qt::Key_Semicolon, "Semicolon"},  {Qt::Key_Apostrophe, "Quote"},
    {Qt::Key_QuoteLeft, "Backquote"},  {Qt::Key_Backslash, "Backslash"},  {Qt::Key_Comma, "Comma"},
    {Qt::Key_Period, "Period"},  {Qt::Key_Slash, "Slash"},
};

// The GNOME Shell extension came or went while the application runs: the stored key is taken
// through it (or let go), and the menu and the settings say what holds now.
void gnome_extension_changed(bool running) {
  auto context = ui_context();
  if (!context) return;
  log_line(*context, running ? "GNOME Shell 확장이 버스에 나타났다" : "GNOME Shell 확장이 버스에서 사라졌다");
  std::string data_home;
  bool recording = false;
  {
    // The values are copied under a short borrow, because the install below borrows the same state
    // for writing. While a recording runs the key stays released; reregister_hotkey takes the
    // stored one back when the recording ends.
    auto app = context->app_state->borrow();
    data_home = app->data_home;
    recording = app->hotkey_recording;
  }
  // Asked without waiting, as at start; the answer rebuilds the menu and the settings again.
  if (!recording) install_quick_board_hotkey_later(*context, read_quick_board_key(data_home));
  rebuild_status_menu(*context);
  refresh_if_shown(*context);
  // Gone again: the hint says what the user's settings now hold, read anew off this thread.
  if (!running) {
    start_job([](std::stop_token) {
      (void)read_gnome_shell_settings();
      (void)post_to_ui([] {
        // The context is fetched anew when the posted task runs, since it may be gone by the time
        // the read has finished.
        if (auto shown = ui_context()) {
          rebuild_status_menu(*shown);
          refresh_if_shown(*shown);
        }
      });
    });
  }
}

// Takes the service's answer for `combination`: true when it holds the key. `taken` tells a
// refusal because another program holds it from a desktop that lets no program have one,
// which the log says as such.
bool take_registration(const UiContext& context, const std::string& combination, const Status& done, bool& taken) {
  taken = false;
  if (!done) {
    // Rejected alone counts as held by another program; any other error kind is reported as the
    // desktop not offering the shortcut.
    taken = done.error().kind == ErrorKind::Rejected;
    log_line(context, hotkey_symbols(combination) +
                          (taken ? " 를 못 잡았다 — 다른 앱이 쓰고 있다: " : " 를 못 잡았다 — 이 데스크톱에서 쓸 수 없다: ") +
                          done.error().message);
    return false;
  }
  if (context.hotkey) *context.hotkey = combination;
  return true;
}

}  // namespace

// A backend that cannot be opened is not returned as an error: the caller gets a service made from
// the reason instead. The handler is moved into at most one backend, as a single case of the
// switch runs.
Result<std::shared_ptr<vl::os::HotkeyService>> create_hotkey_service(const AppStateHandle& state,
                                                                      const vl::os::SessionEnv& session,
                                                                      vl::os::HotkeyHandler handler) {
  const HotkeyRoute route = choose_hotkey_route(session);
  {
    // Route and compositor are stored before the backend is opened, so hotkey_unavailable_message
    // can pick the right hint even when the opening fails.
    BoardCaches& caches = board_caches(state);
    caches.hotkey_route = route;
    caches.hotkey_compositor = key_binding_compositor(session);
  }
  Result<std::shared_ptr<vl::os::HotkeyService>> opened = fail(ErrorKind::Unavailable, "");
  switch (route) {
    case HotkeyRoute::X11:
      opened = vl::os::open_x11_hotkeys(session.display, std::move(handler));
      break;
    case HotkeyRoute::KGlobalAccel:
      opened = open_kglobalaccel_hotkeys("", std::move(handler));
      break;
    case HotkeyRoute::GnomeShell:
      // The extension's coming and going is passed on by a post, because gnome_extension_changed
      // leads to an install that asserts the user-interface thread.
      opened = open_gnome_shell_hotkeys("", std::move(handler), [](bool running) {
        (void)post_to_ui([running] { gnome_extension_changed(running); });
      });
      break;
    case HotkeyRoute::Compositor:
      opened = fail(ErrorKind::Unavailable, "this Wayland compositor keeps global keys to its own configuration");
      break;
  }
  if (opened) return *opened;
  return vl::os::make_unavailable_hotkeys("global shortcuts are unavailable here: " + opened.error().message);
}

std::string hotkey_unavailable_message(const AppStateHandle& state, std::string_view shortcut) {
  const BoardCaches& caches = board_caches(state);
  switch (caches.hotkey_route) {
    case HotkeyRoute::GnomeShell:
      return gnome_extension_hint();
    case HotkeyRoute::Compositor: {
      // The hint needs a command the user can bind in the compositor; when the running program's
      // path is unknown, its bare name stands in.
      const std::string program = running_program_path();
      return compositor_binding_hint(caches.hotkey_compositor, program.empty() ? std::string("vorlane") : program,
                                     shortcut);
    }
    case HotkeyRoute::X11:
    case HotkeyRoute::KGlobalAccel:
      break;
  }
  return localize("이 데스크톱에서는 전역 단축키를 쓸 수 없습니다", "Global shortcuts are unavailable on this desktop");
}

std::string hotkey_problem_message(const AppStateHandle& state, std::string_view shortcut, bool taken) {
  return taken ? hotkey_taken_message(shortcut) : hotkey_unavailable_message(state, shortcut);
}

// Waits for the service's answer. The old combination is released before the new one is tried and
// is not restored here on failure; store_quick_board_key does that by installing the previous key.
// An empty `combination` just releases.
bool install_quick_board_hotkey(const UiContext& context, const std::optional<std::string>& combination) {
  VL_ASSERT_UI_THREAD();
  release_hotkey(context);
  bool registered = false;
  bool taken = false;
  if (combination && context.hotkey_service) {
    // Text that does not parse is not sent to the service and leaves `taken` false, so it is not
    // reported as another program's key.
    if (!vl::os::parse_accelerator(*combination)) {
      log_line(context, "단축키 " + *combination + " 를 읽지 못했다");
    } else {
      registered =
          take_registration(context, *combination, context.hotkey_service->register_hotkey(*combination), taken);
    }
  }
  // Runs on every outcome, so after a failure or an empty combination the states no longer show
  // the released key.
  set_registered(context, registered ? combination : std::nullopt, taken);
  return registered;
}

// Same steps as install_quick_board_hotkey, but the answer comes through a callback; until then
// the states say that no shortcut is registered.
void install_quick_board_hotkey_later(const UiContext& context, const std::optional<std::string>& combination) {
  VL_ASSERT_UI_THREAD();
  release_hotkey(context);
  set_registered(context, std::nullopt);
  if (!combination || !context.hotkey_service) return;
  if (!vl::os::parse_accelerator(*combination)) {
    log_line(context, "단축키 " + *combination + " 를 읽지 못했다");
    return;
  }
  // Context and combination are captured by value because the callback can run after this function
  // has returned. The menu and settings are refreshed there, since what the caller drew before the
  // answer showed no shortcut.
  context.hotkey_service->register_hotkey_async(*combination, [context, combination = *combination](Status done) {
    bool taken = false;
    const bool registered = take_registration(context, combination, done, taken);
    set_registered(context, registered ? std::optional<std::string>(combination) : std::nullopt, taken);
    rebuild_status_menu(context);
    refresh_if_shown(context);
  });
}

// Returns nothing on success, otherwise the message to show. A refused key leaves the file
// untouched and puts the previous one back in force; an empty `key` switches the shortcut off and
// is stored as "off".
std::optional<std::string> store_quick_board_key(const UiContext& context, const std::optional<std::string>& key) {
  VL_ASSERT_UI_THREAD();
  const std::string data_home = data_home_of(context);
  // Must be read before the file is written, as it is the key to return to after a refusal.
  const std::optional<std::string> previous = read_quick_board_key(data_home);
  if (!key) {
    (void)install_quick_board_hotkey(context, std::nullopt);
  } else if (!install_quick_board_hotkey(context, key)) {
    // Read before the previous key is installed again, because that install overwrites
    // hotkey_taken with its own outcome and the message would then give the wrong reason.
    const bool taken = context.app_state->borrow()->hotkey_taken;
    (void)install_quick_board_hotkey(context, previous);
    return hotkey_problem_message(context.app_state, *key, taken);
  }
  // The key is in force either way; one the disk did not take is gone at the next start.
  if (Status saved = write_file_atomic(quick_board_key_path(data_home), (key ? *key : std::string("off")) + "\n"); !saved) {
    log_line(context, "상황판 단축키를 적지 못했다: " + saved.error().message);
  }
  rebuild_status_menu(context);
  return std::nullopt;
}

void start_hotkey_recording(const UiContext& context) {
  VL_ASSERT_UI_THREAD();
  // The present combination has to be let go first, or pressing it during the recording would
  // trigger the shortcut.
  release_hotkey(context);
  {
    auto app = context.app_state->borrow_mut();
    app->hotkey_recording = true;
    app->hotkey_message.reset();
  }
  refresh_if_shown(context);
}

// The modifiers come out in this fixed order however they were pressed: Control and Shift with "K"
// give "Control+Shift+K", and no flags with "F5" give "F5".
std::string format_hotkey_text(std::uint32_t flags, std::string_view key) {
  std::string text;
  for (auto [bit, name] : {std::pair{kHotkeyControl, "Control"}, std::pair{kHotkeyAlt, "Alt"},
                           std::pair{kHotkeyShift, "Shift"}, std::pair{kHotkeyCommand, "Command"}}) {
    if ((flags & bit) != 0) {
      text += name;
      text += '+';
    }
  }
  return text + std::string(key);
}

std::optional<std::string> recorded_key_text(int qt_key, std::uint32_t scan_code) {
  // A physical code decides alone, so the name does not depend on the keyboard layout: code 24 is
  // "Q" even where that key types an A. A code missing from the table gives nothing and does not
  // fall back to the Qt key.
  if (scan_code != 0) {
    for (const KeyName& entry : kScanCodeNames) {
      if (entry.key == static_cast<int>(scan_code)) return std::string(entry.name);
    }
    return std::nullopt;
  }
  // Qt's values for A to Z and 0 to 9 equal their ASCII codes, so the cast yields the character
  // itself.
  if ((qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) || (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9)) {
    return std::string(1, static_cast<char>(qt_key));
  }
  // The function keys are numbered consecutively: Key_F1 + 4 gives "F5".
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return "F" + std::to_string(qt_key - Qt::Key_F1 + 1);
  for (const KeyName& entry : kQtKeyNames) {
    if (entry.key == qt_key) return std::string(entry.name);
  }
  return std::nullopt;
}

// Returns the reason a combination is turned down, or nothing when it may be tried. It does not
// ask the service, which can still refuse the key.
std::optional<std::string> recorded_hotkey_problem(const AppStateHandle& state, std::string_view key,
                                                   std::uint32_t flags) {
  const bool control = (flags & kHotkeyControl) != 0, alt = (flags & kHotkeyAlt) != 0;
  const bool shift = (flags & kHotkeyShift) != 0, command = (flags & kHotkeyCommand) != 0;
  const bool bare_allowed = is_function_key(key) && board_caches(state).hotkey_route != HotkeyRoute::GnomeShell;
  // Shift alone does not count as a modifier: Shift+A is turned down. F5 by itself passes, except
  // on the GNOME Shell route.
  if (!bare_allowed && !control && !alt && !command) {
    return localize("Ctrl·Alt·Super 중 하나와 함께 누르세요", "Press it together with Ctrl, Alt or Super");
  }
  if (key == "Space") {
    // Only the plain pair is turned down; Super+Ctrl+Space gets through.
    if (command && !control && !alt && !shift) {
      return localize("Super+Space 는 데스크톱이 입력 전환에 씁니다",
                      "Super+Space switches the input source on the desktop");
    }
    // Alt is not tested, so Ctrl+Space and Ctrl+Alt+Space are both turned down, while
    // Ctrl+Shift+Space passes.
    if (control && !shift && !command) {
      return localize("이 조합은 입력 소스(한/영) 바꾸기가 씁니다", "This combination switches the input source");
    }
  }
  // Digits are covered as well as letters, and adding Shift does not help: Super+Shift+K is turned
  // down, Super+Ctrl+K passes.
  if (is_ascii_alnum(key) && command && !control && !alt) {
    return localize("Super 와 글자 조합은 데스크톱 단축키와 겹칩니다 — Ctrl 이나 Alt 를 더하세요",
                    "Super with a letter clashes with desktop shortcuts — add Ctrl or Alt");
  }
  return std::nullopt;
}

// Ends a recording and takes the key from disk, so an abandoned recording brings the stored
// shortcut back.
void reregister_hotkey() {
  auto context = ui_context();
  if (!context) return;
  std::string data_home;
  {
    auto app = context->app_state->borrow_mut();
    app->hotkey_recording = false;
    data_home = app->data_home;
  }
  (void)install_quick_board_hotkey(*context, read_quick_board_key(data_home));
  refresh_if_shown(*context);
}

// Key presses outside a recording are ignored. A combination with a problem keeps the recording
// running, so the user can press another; an acceptable one ends it, whether or not the service
// then grants the key.
void validate_hotkey(const std::string& key, std::uint32_t flags) {
  auto context = ui_context();
  if (!context || !context->app_state->borrow()->hotkey_recording) return;
  if (auto problem = recorded_hotkey_problem(context->app_state, key, flags)) {
    auto app = context->app_state->borrow_mut();
    app->hotkey_message = std::move(problem);
    app->hotkey_message_warn = true;
  } else {
    const std::string text = format_hotkey_text(flags, key);
    // This borrow ends with the statement, before store_quick_board_key borrows the state again.
    context->app_state->borrow_mut()->hotkey_recording = false;
    std::optional<std::string> message = store_quick_board_key(*context, text);
    if (!message) log_line(*context, "상황판 단축키 → " + hotkey_symbols(text));
    auto app = context->app_state->borrow_mut();
    // An empty message, the result of success, clears the text left by an earlier attempt.
    app->hotkey_message = std::move(message);
    app->hotkey_message_warn = true;
  }
  refresh_if_shown(*context);
}

void change_quick_board_key(const std::optional<std::string>& key) {
  auto context = ui_context();
  if (!context) return;
  // Counted before the key is tried, so refused changes are included.
  count_usage_later(data_home_of(*context), UsageEvent::feature("shortcut.change"));
  std::optional<std::string> message = store_quick_board_key(*context, key);
  {
    auto app = context->app_state->borrow_mut();
    app->hotkey_message = std::move(message);
    app->hotkey_message_warn = true;
  }
  refresh_if_shown(*context);
}

void shortcut_record_start(const HandlerContext&) {
  (void)post_to_ui([] {
    // The context is looked up inside the posted task, and nothing happens if there is none by
    // then.
    if (auto context = ui_context()) start_hotkey_recording(*context);
  });
}

void shortcut_record_end(const HandlerContext&) { (void)post_to_ui([] { reregister_hotkey(); }); }

void shortcut_change(const HandlerContext&, const std::string& key) {
  // The row sends a preset or "off"; any other text changes nothing.
  const auto& presets = shortcut_presets();
  if (key != "off" && std::find(presets.begin(), presets.end(), key) == presets.end()) return;
  // Stays empty for "off", which store_quick_board_key takes as the wish to have no shortcut; a
  // preset is passed on as its text.
  std::optional<std::string> chosen;
  if (key != "off") chosen = key;
  (void)post_to_ui([chosen] { change_quick_board_key(chosen); });
}

}  // namespace vl::app
