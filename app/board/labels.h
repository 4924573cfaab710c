// The label texts of the user interface: every property of the UiText global, in the current
// language.
//
// Each label has an English and a Korean wording (app/ui/globals/ui_labels.h). Korean shows
// the Korean, English the English, Japanese, German and French the message catalogue's text
// for the Korean wording (core/shared/catalogue/ui.json), else the English. A wording with a
// value holds "{0}": the vendor site's host name, or the legal documents' date in
// `last_updated_format`; both wordings are filled in first and the filled-in Korean text is
// what the catalogue is asked for. Every chosen text goes through join_hangul_words.
//
// User-interface thread only for apply_ui_texts; ui_label_text may run anywhere.
#pragma once

#include <functional>

#include <string>
#include <string_view>

#include "app/ui/globals/ui_labels.h"
#include "core/shared/i18n.h"

namespace vl::app {

class BoardWindowHandle;

// The host name of the vendor's web service, shown in the update and usage labels.
inline constexpr std::string_view kVendorHostName = "vorlane.app";

// The date on which the legal documents last changed, as the build keeps it (trimmed before
// use).
inline constexpr std::string_view kLegalDocumentsDate = "2026-10-28\n";

// The text of `label` in `lang`, before join_hangul_words.
std::string ui_label_text(vl::ui::UiLabel label, Lang lang);

// The idle card's tip in `lang`: it promises the editor only when a click would reach one
// (editor_installed), else the file manager, which is what the click then opens.
std::string no_editor_window_text(Lang lang, bool editor_found);

// Writes every UiText label for current_lang(), in the order of the label list; the idle
// card's tip as no_editor_window_text says, for this machine or for `editor_found`.
void apply_ui_texts(BoardWindowHandle& window);
void apply_ui_texts(BoardWindowHandle& window, bool editor_found);
// The same a few labels a turn of the loop, a share of a frame each (every text that shows a
// label is laid out again); each turn writes them for current_lang() as it is then. `done`
// runs after the last, also when the window went meanwhile.
void apply_ui_texts_in_steps(const BoardWindowHandle& window, std::function<void()> done);

}  // namespace vl::app
