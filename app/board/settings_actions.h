// The settings view's actions: opening the view, changing one setting, opening a legal
// document and opening the data folder.
//
// A setting change is taken only as the view sends it: "theme" with "system", "light" or
// "dark"; "lang" with "system" or a language code; "autoAdd", "boardSuggest", "browserTabs",
// "dockShow", "colorSafe", "updateCheck", "usageShare" and "handoff" with "true" or "false";
// "retentionDays" with one of the retention values. Anything else is ignored: not counted,
// not stored. A taken change is counted, stored in app-settings.json (the handoff switch in
// its marker instead), applied at once (appearance, colour-blind palette and texts; a shorter
// history pruned on a job; new project folders added; the browser-tab scan or the update
// check asked for), and the settings view, the board and the status menu follow.
//
// The legal documents are the application's own (written into the data folder's `legal`
// folder, each 0600, and opened from there) or a team server's (its address, else the
// vendor's site, with "/legal/" and the document name); names come from fixed lists only,
// and any other document or scope opens nothing and writes nothing.
//
// User-interface thread only (the handlers check it and the window, as every handler does).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/base/settings.h"
#include "app/bridge/callbacks.h"

namespace vl::app {

// Changes `settings` for a setting the view sends; false (and no change) for any other key
// or value. "handoff" is taken but lives outside the settings (set_handoff_enabled).
[[nodiscard]] bool change_app_setting(AppSettings& settings, std::string_view key, std::string_view value);

// The file name of the application's own document for `doc` in the current language:
// "privacy.<code>.html" for "privacy", "terms.<code>.html" for "terms" and "refund" (the
// application takes no payment, which its terms say), the code being the current language's
// where the documents are written in it (LanguageRow::legal_documents: "ko", "en", "fr") and
// "en" in every other; none for any other name.
std::optional<std::string> app_legal_file(std::string_view doc);

// The address of a team server's document: `base` (trailing "/" removed), "/legal/" and
// `doc`, for "terms", "privacy" and "refund" only; none for any other name.
std::optional<std::string> server_legal_address(std::string_view base, std::string_view doc);

// The vendor's site, where a team server's documents are read when no server is configured.
inline constexpr std::string_view kVendorSite = "https://vorlane.app";

void on_settings_open(const HandlerContext& context);
// A change takes effect at once and is written on a job (the handoff marker is written
// first); the appearance and the fixed texts follow in the call, the views built from the
// settings (the settings view, the board, the notes' times, the status menu) at the next turn
// of the event loop. When the write fails the settings are read again from disk, shown as
// they are there, and the toast says why.
void on_setting_change(const HandlerContext& context, const std::string& key, const std::string& value);
// The changes of on_setting_change whose writes have not answered or whose views have not
// followed yet.
std::size_t setting_changes_in_flight();
void on_legal_open(const HandlerContext& context, const std::string& doc, const std::string& scope);
void on_data_folder_open(const HandlerContext& context);

}  // namespace vl::app
