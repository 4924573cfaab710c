// The application's own preferences: app-settings.json in the data folder.
//
// load_app_settings reads the file into AppSettings, taking each known key only when its
// value is one the application accepts (anything else reads as the default) and keeping the
// whole object as `raw`. save_app_settings writes the known keys back over a copy of `raw`,
// so keys this application does not know survive every save in their place. The file is
// replaced atomically (temporary sibling, fsync, rename; mode 0600): the "update" and
// "notices" threads read it without a lock and must never see half a file.
//
// Every function may be called from any thread; none keeps state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/shared/error.h"
#include "core/shared/i18n.h"
#include "core/shared/json.h"

namespace vl::app {

// The values the "theme" and "lang" settings take; anything else reads as "system".
inline constexpr std::array<std::string_view, 3> kThemeSettings = {"system", "light", "dark"};
inline constexpr auto kLanguageSettings = [] {
  std::array<std::string_view, kLanguageCount + 1> values{};
  values[0] = "system";
  for (std::size_t i = 0; i < kLanguageCount; ++i) values[i + 1] = kLanguages[i].code;
  return values;
}();

struct AppSettings {
  std::string theme = "system";  // "system", "light" or "dark"
  std::string lang = "system";   // "system" or a code of kLanguages
  bool autoAdd = false;
  std::int64_t retentionDays = 90;  // 0 (keep everything), 30, 90 or 365
  bool updateCheck = true;
  bool boardSuggest = true;
  std::optional<bool> browserTabs;  // none: the user has not been asked yet
  bool dockShow = true;
  bool usageShare = true;
  bool colorSafe = false;
  std::optional<std::vector<std::string>> dock;  // none: the default shortcut row
  Json raw = Json::object();  // the whole object as read, known keys included

  bool operator==(const AppSettings&) const = default;
};

// The path of app-settings.json in `data_home`.
std::string app_settings_path(const std::string& data_home);

// The settings of `data_home`. A missing, unreadable, non-UTF-8 or unparsable file, or one
// whose top level is not an object, gives every default and an empty `raw`. Never fails.
AppSettings load_app_settings(const std::string& data_home);

// The settings read from a file's text (as load_app_settings does).
AppSettings parse_app_settings(std::string_view text);

// The text save_app_settings writes: `raw` with theme, lang, autoAdd, retentionDays,
// updateCheck, boardSuggest, browserTabs, dockShow, usageShare, colorSafe and dock set in
// that order (a key already present keeps its place; an unset browserTabs and an absent dock
// are removed), two-space indented, with a final line feed.
std::string app_settings_text(const AppSettings& settings);

// Writes app_settings_text atomically into `data_home` (which must exist). Returns the I/O
// error of the step that failed; the old file then stays whole. Takes its place in the order
// of settings writes at the call (next_settings_write).
Status save_app_settings(const AppSettings& settings, const std::string& data_home);

// Settings writes may run on jobs, so that the flush to disk never holds up the interface,
// and still reach the disk in the order they were asked for. Each write carries the whole
// settings as they were when it was asked for; one that comes to the disk after a later one
// of the same data folder was written is dropped, as that later one holds everything it
// held. next_settings_write gives the order number of a write asked for now, and
// last_settings_write the newest given; any thread.
std::uint64_t next_settings_write();
std::uint64_t last_settings_write();

// save_app_settings with the order number `order`: success without writing when a later
// write of `data_home` already reached the disk. Any thread.
Status save_app_settings_in_order(const AppSettings& settings, const std::string& data_home, std::uint64_t order);

// What the default shortcut row is chosen from on this machine.
struct DockDefaults {
  std::string file_manager;                    // always offered first
  std::optional<std::string> default_browser;  // offered second when known
  std::vector<std::string> known_browsers;     // then these, in order
  std::function<bool(const std::string&)> exists;  // an application is installed at the path
};

// Up to six shortcut-row applications: `dock` when the settings hold one (unchecked, an
// empty list stays empty); otherwise the defaults, each offered with add_dock_candidate.
std::vector<std::string> resolve_dock_apps(const AppSettings& settings, const DockDefaults& defaults);

// Appends `path` when it exists, no entry has the same last path component and the list
// holds fewer than six entries.
void add_dock_candidate(std::vector<std::string>& list, const std::string& path,
                        const std::function<bool(const std::string&)>& exists);

// The AI handoff switch: off is the marker local/handoff.off (the current ISO time and a
// line feed), on is its absence. Hands back the error of the write or removal that failed.
Status set_handoff_enabled(const std::string& data_home, bool enabled);
// The AI handoff is on: nothing exists at local/handoff.off (a dangling link counts).
bool handoff_enabled(const std::string& data_home);

// `title`, a line feed, then one line "•  <item>" per item joined by line feeds (none after
// the last); with no items, the title and a line feed.
std::string format_list_text(std::string_view title, const std::vector<std::string>& items);

}  // namespace vl::app
