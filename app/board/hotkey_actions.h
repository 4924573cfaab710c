// The quick-board hot key: the global-shortcut service, registering the stored shortcut,
// storing a new one (a preset, "off" or a recorded combination), recording and the texts of
// a recorded combination, and the three callbacks of the General page's shortcut row.
//
// Whatever registers first releases the hot key held now, so at most one is registered.
// While a combination is recorded the hot key is released (the keys must reach the settings
// view, not toggle the board); every end of a recording (a combination that passes the
// checks, Escape, the record button, the settings view or the board going) registers the
// stored shortcut again. A combination the service refuses leaves the previous shortcut
// registered and in quick-board.key, and the settings view shows why.
//
// The callbacks only post a step (continuation.h), so the hot key changes after the key or
// click that asked for it has been handled. The steps and the functions taking a UiContext
// or a state run on the user-interface thread; a step that finds no UiContext does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/base/state.h"
#include "app/bridge/callbacks.h"
#include "core/os/window_system.h"

namespace vl::app {

// The global-shortcut service of the desktop `session` describes: on an X11 session key
// grabs on its display; on Wayland KDE's kglobalaccel or GNOME through Vorlane's Shell
// extension (app/shell/wayland_hotkeys.h), since an X11 grab through XWayland hears nothing
// while a Wayland window has the focus. Where none of these answers (another compositor,
// GNOME without the extension, no display) a service that is not available and refuses every
// registration, saying why. The way it was sought is kept in the board caches of `state`,
// for the messages below. Never fails.
Result<std::shared_ptr<vl::os::HotkeyService>> create_hotkey_service(const AppStateHandle& state,
                                                                      const vl::os::SessionEnv& session,
                                                                      vl::os::HotkeyHandler handler);

// Makes `combination` the registered quick-board hot key; true when it is registered. With
// none it only releases the current one. Sets registered_shortcut of AppState and ShellState
// (and hotkey_taken: refused because another program holds it) and logs a text that cannot be
// read or a refused registration with its reason. On GNOME the key follows the Shell
// extension: taken when it comes on the bus, let go when it goes.
[[nodiscard]] bool install_quick_board_hotkey(const UiContext& context, const std::optional<std::string>& combination);

// install_quick_board_hotkey without waiting for the desktop's service (which may answer late
// or never): for the start, so that a slow kglobalaccel or Shell extension holds nothing up.
// The registered shortcut is none until the service's answer, which updates the state, the
// status menu and the settings when it comes.
void install_quick_board_hotkey_later(const UiContext& context, const std::optional<std::string>& combination);

// Why this desktop takes no global shortcut, in the current language: how to turn on the
// GNOME Shell extension, how to bind the program in a compositor that keeps keys to itself,
// else "Global shortcuts are unavailable on this desktop", as the way the service of `state`
// was sought (create_hotkey_service) decides. `shortcut` is the combination the compositor's
// line binds.
std::string hotkey_unavailable_message(const AppStateHandle& state, std::string_view shortcut = {});

// Why `shortcut` is not registered, the one text the settings, the status menu and the
// welcome notice give: "already used by another app" when another program holds it (`taken`),
// else hotkey_unavailable_message.
std::string hotkey_problem_message(const AppStateHandle& state, std::string_view shortcut, bool taken);

// Stores the quick-board shortcut (none: "off") in quick-board.key and registers it; returns
// the message to show when it could not be registered (taken, or no global shortcuts here),
// in which case the previous shortcut is registered again and the file keeps it.
std::optional<std::string> store_quick_board_key(const UiContext& context, const std::optional<std::string>& key);

// Begins a recording: releases the hot key, sets hotkey_recording, clears the message and
// refreshes the settings view.
void start_hotkey_recording(const UiContext& context);

// Modifier flags of a recorded shortcut, one byte each.
inline constexpr std::uint32_t kHotkeyControl = 1u << 0;
inline constexpr std::uint32_t kHotkeyAlt = 1u << 8;
inline constexpr std::uint32_t kHotkeyShift = 1u << 16;
inline constexpr std::uint32_t kHotkeyCommand = 1u << 24;

// "Control", "Alt", "Shift", "Command" for the flags that are set, in this order, then the
// key, joined with "+". Other bits are ignored.
std::string format_hotkey_text(std::uint32_t flags, std::string_view key);

// The text of a physical key as the W3C key codes name it, without "Key" and "Digit": "A",
// "1", "F5", "ArrowUp", "Enter", "Escape", "Space". `scan_code` is the XKB key code (evdev
// code + 8) when the platform gives one (then the layout does not matter: Shift+1 is "1"),
// else 0 and the Qt::Key value decides. None for a key without such a name and for the
// modifier keys themselves.
std::optional<std::string> recorded_key_text(int qt_key, std::uint32_t scan_code);

// The checks of a recorded combination (key name and the kHotkey* flags above):
// none when it may be used, else the message that says why not, in the current language.
// A function key (F and digits) needs no modifier, except where GNOME Shell holds the key
// (the route create_hotkey_service kept in `state`; its extension grants only combinations
// with Control, Alt or Super); every other key needs Control, Alt or Command; Command+Space
// and Control+Space (without Shift and Command) are the desktop's; Command with a letter or
// digit needs Control or Alt.
std::optional<std::string> recorded_hotkey_problem(const AppStateHandle& state, std::string_view key,
                                                   std::uint32_t flags);

// The steps, run on the user-interface thread.
// The end of a recording without a change: the stored shortcut is registered again.
void reregister_hotkey();
// A combination pressed while recording; ignored unless a recording runs. One that fails the
// checks keeps the recording going with the reason shown; one that passes is stored.
void validate_hotkey(const std::string& key, std::uint32_t flags);
// A preset or "off" (none) chosen on the General page: counted and stored.
void change_quick_board_key(const std::optional<std::string>& key);

// The callbacks: each posts its step. shortcut_change takes a preset (shortcut_presets) or
// "off" (none) and ignores any other text.
void shortcut_record_start(const HandlerContext& context);
void shortcut_record_end(const HandlerContext& context);
void shortcut_change(const HandlerContext& context, const std::string& key);

}  // namespace vl::app
