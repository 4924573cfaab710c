// What the settings view shows: refresh_settings_view fills every settings property of the
// root window from AppState, the data folder and the environment, and apply_color_safe
// decides whether the colour-blind palette is in force.
//
// The pieces that take no window (the disclosure text, the data folder's display path, the
// shortcut's display fields, the retention choices) are pure and run on any thread;
// everything that writes the window runs on the user-interface thread only and takes the
// state itself (the caller must not hold a borrow).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/state.h"

namespace vl::app {

class BoardWindowHandle;
struct UiContext;

// What the disclosure text depends on.
struct PrivacyFacts {
  bool serverless = false;    // no team server is used
  bool handoff = false;       // AI handoff is on
  bool update_check = false;  // the updateCheck setting
  bool usage_share = false;   // the usageShare setting
};

// The Data page's account of what stays on this machine, what goes to a team server, what the
// AI handoff passes on, what is exchanged with the vendor's site and what is read here:
// sections of a title and bullet lines (format_list_text) one empty line apart, in the
// current language, through join_hangul_words.
std::string privacy_text(const PrivacyFacts& facts);

// The path of the data folder's `local` folder with every occurrence of `home` written as
// "~"; unchanged when `home` is empty or not UTF-8.
std::string settings_data_text(const std::string& data_home, const std::string& home);

// The four history-retention choices in the current language ("30 days", "90 days",
// "1 year", "Forever") and their values "30", "90", "365", "0".
std::vector<std::string> retention_labels();
const std::vector<std::string>& retention_values();

// The quick-board shortcut as the settings view shows it: `key` as stored (empty while off),
// its symbols, and whether it is set and none of the presets.
struct ShortcutShown {
  std::string key;
  std::string label;
  bool custom = false;
};
ShortcutShown shortcut_shown(const std::optional<std::string>& stored);

// The preset shortcuts, in their stored form.
const std::vector<std::string>& shortcut_presets();

// The warning that another program holds `shortcut`: its symbols and " is already used by
// another app", in the current language.
std::string hotkey_taken_message(std::string_view shortcut);

// The product and version line at the end of the General page.
std::string about_text();

// Fills the settings properties of the window (setting_*, color_safe_forced, the retention
// lists, local_mode, server_url, server_address_input while it is empty, privacy_text,
// data_text, the shortcut_* properties and about_text). Idempotent.
void refresh_settings_view(const BoardWindowHandle& window, const AppStateHandle& state);

// refresh_settings_view with the context's window and state, only on the user-interface
// thread recorded in the context and while the window lives; otherwise nothing.
void request_settings_refresh(const UiContext& context);

// Theme.color_safe: the colorSafe setting, or the desktop's request to tell states apart
// without colour (which no desktop here makes, so the setting decides).
void apply_color_safe(const BoardWindowHandle& window, const AppStateHandle& state);

}  // namespace vl::app
