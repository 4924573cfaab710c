// Entry points of parts of the application that are still to be built and that the board
// model calls: the usage counters, the usage keys, the colour-safe palette, the banner, the
// work-history view, the shortcut row and the status menu.
//
// Each keeps its final name and arguments and does the least that keeps the board correct
// without the feature (said per function). The part that builds one moves it to its own
// module and deletes it here.
//
// User-interface thread unless the comment says otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/runtime/state.h"
#include "core/local/scan.h"
#include "core/shared/error.h"
#include "core/shared/json.h"

namespace vl::app {

class BoardWindowHandle;

// One count for usage.json.
struct UsageEvent {
  enum class Kind { Feature, Move };
  Kind kind = Kind::Feature;
  std::string key;  // the feature key ("card.open", "move.claude"), or the outcome word of a Move

  static UsageEvent feature(std::string key) { return {Kind::Feature, std::move(key)}; }
  static UsageEvent move(std::string word) { return {Kind::Move, std::move(word)}; }
};

// Adds the event to today's counters. Least: counts nothing and succeeds. Any thread.
Status record_usage_event(const std::string& data_home, const UsageEvent& event);

// The usage key of a menu, shelf, link or setting action ("card.hide", "shelf.add",
// "link.repo", "setting.theme", ...); "other" for any pair it does not know. Any thread.
std::string usage_event_key(std::string_view kind, std::string_view action);

// Theme.color_safe. Least: the colorSafe setting alone.
void apply_color_safe(const BoardWindowHandle& window, const AppStateHandle& state);

// Chooses the board's banner. Least: no banner is ever chosen.
void compose_banner(const BoardWindowHandle& window, const AppStateHandle& state, std::int64_t now_ms);

// Fills the work-history view of `root`. Least: its heading (history_folder) is the
// project's name, or the folder's own name when the scan does not know it.
void build_history_view(const BoardWindowHandle& window, const std::string& data_home,
                        const std::string& root, const LocalScan& scan);

// Opens the work-history view of `folder`: selected_root, view "timeline", the view's
// contents; "rename" and "remove" also open the rename field or the removal confirmation,
// for a registered project only. Least: that, with build_history_view's least contents.
void open_history_view(const BoardWindowHandle& window, const AppStateHandle& state,
                       const std::string& folder, std::string_view mode);

// The shortcut row. Least: the row stays as it is.
void load_dock_icons(const BoardWindowHandle& window, const AppStateHandle& state);

// Fills the settings view from AppState. Least: the view keeps what it shows.
void refresh_settings_view(const BoardWindowHandle& window, const AppStateHandle& state);
// Asks for refresh_settings_view after the current step. Least: nothing.
void request_settings_refresh();

// Stores the quick-board shortcut (none: "off") in quick-board.key and registers it;
// returns the message to show when it could not be registered. Least: writes the file and
// registers through install_quick_board_hotkey, "{} is already used by another app" when
// that fails.
std::optional<std::string> store_quick_board_key(const UiContext& context, const std::optional<std::string>& key);
// Starts recording a new shortcut in the settings view. Least: nothing.
void start_hotkey_recording(const UiContext& context);

// The summary of usage counters (an object with "shown", "moves", "reach" (counts per
// switch outcome), "links" and "projects") for the usage report, in Korean or English.
// Least: the numbers of openings and switches.
std::string format_usage_report(bool korean, const Json& counters);

// Starts installing the offered update. Least: opens its download address when it has one.
void install_update(const UiContext& context);

// Connects `folder` to a team project with the companion program. Least: logs that it was
// not connected and tells the user. Job thread.
void connect_folder_to_project(const std::string& data_home, const std::string& folder, const std::string& name,
                               const std::string& project_id, const std::string& workspace_id);

}  // namespace vl::app
