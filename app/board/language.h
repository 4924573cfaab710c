// The user-interface language and appearance, and the small text rules that the board model
// shares.
//
// resolve_language decides the language (the `lang` setting, then the desktop's preferred
// languages, then VORLANE_LANG, LC_ALL, LC_MESSAGES and LANG, else English) and the
// appearance (the `theme` setting, else the desktop's colour scheme), and applies them: the
// process-wide language (core/shared/i18n.h), the window's font family, every UiText label
// (labels.h), Theme.dark and the colour-safe palette. On Linux the preferred languages are
// the LANGUAGE list ("fr_FR:en"); the desktop's colour scheme comes from the desktop layer
// (app/shell/desktop.h), and a desktop that cannot tell reads as light.
//
// User-interface thread only for resolve_language; the pure helpers may run anywhere.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/state.h"
#include "core/shared/i18n.h"
#include "core/shared/json.h"

namespace vl::app {

class BoardWindowHandle;

// What the language and the appearance are chosen from besides the settings.
struct LanguageSources {
  // The desktop's preferred languages as one text (the LANGUAGE list); empty when none.
  std::function<std::string()> preferred_languages;
  // An environment variable's value; none when unset.
  std::function<std::optional<std::string>(const char* name)> env;
  // Whether the desktop asks for a dark appearance; none when it cannot tell.
  std::function<std::optional<bool>()> system_dark;
};

// The sources of this process: LANGUAGE, the real environment and the desktop layer's
// colour scheme.
LanguageSources system_language_sources();

// The language for a `lang` setting: a known code other than "system" decides; otherwise the
// first usable token of the preferred languages decides alone (a language outside the table
// gives English); only without one the first set, valid and non-empty variable of
// VORLANE_LANG, LC_ALL, LC_MESSAGES, LANG decides (again English for an unknown one); else
// English. Never Lang::Unknown.
Lang choose_language(std::string_view setting, const LanguageSources& sources);

// Dark for "dark", light for "light", otherwise what the desktop says (light when it cannot
// tell).
bool choose_dark(std::string_view theme, const LanguageSources& sources);

// The interface's face for the language: Noto Sans CJK (JP or KR) for Japanese and Korean,
// Inter for the Latin languages. Their widths are close to those the layout was drawn for.
std::string_view font_family_for(Lang lang);

// `family` when the font database has it, else empty (the window then falls back to the
// desktop's own sans).
std::string installed_font_family(std::string_view family);

// The faces of the languages, each with what it is readied with: every character of the label
// texts (labels.h) of the languages drawn in it, each once, with the languages' own names (the
// language selector shows them in every language) and the digits and punctuation that the
// other texts add.
const std::vector<std::pair<std::string, std::string>>& language_face_samples();

// Readies the faces of every language (their fonts at every size the window's texts use,
// BoardWindowHandle::ready_fonts) in steps, so that a switch finds them open: the one being
// left too, which every text asks again as it compares its new face with the old. The
// settings view, where the language is chosen, asks for it as it opens. The samples are made
// once on a job (where this thread can hear back).
void ready_language_fonts(const BoardWindowHandle& window);

// The toolkit's own translation file for the language ("qtbase_de"; empty for English).
std::string_view toolkit_translation_name(Lang lang);

// Puts the toolkit's own translations for `lang` in place of those installed before (the
// file dialogs' and standard buttons' texts), from the toolkit's translations folder (Debian
// qt6-translations-l10n). False when there is nothing to load (English, no application, a
// missing file: the toolkit then speaks English). User-interface thread.
bool install_toolkit_translations(Lang lang);

// Chooses and applies language, font, label texts, the toolkit's translations and appearance
// (see the top). Takes the state itself: the caller must not hold a borrow.
void resolve_language(const BoardWindowHandle& window, const AppStateHandle& state);
void resolve_language(const BoardWindowHandle& window, const AppStateHandle& state,
                      const LanguageSources& sources);

// resolve_language in parts, for a switch made over turns of the loop (behind a hold of the
// window's frames): the language and the toolkit's translations (returned); the label texts
// and the appearance, as the settings are; the face of the language now current.
Lang resolve_setting_language(const AppStateHandle& state);
void apply_language_texts(const BoardWindowHandle& window, const AppStateHandle& state);
// The same with the label texts a few a turn (apply_ui_texts_in_steps); `done` runs after them.
void apply_language_texts_in_steps(const BoardWindowHandle& window, const AppStateHandle& state,
                                   std::function<void()> done);
void apply_language_face(const BoardWindowHandle& window);
// The same a few texts a turn (BoardWindowHandle::set_font_family_in_steps); `done` runs once
// every text shows the face.
void apply_language_face_in_steps(const BoardWindowHandle& window, std::function<void()> done);

// Whether a switch to `lang` puts the face before the texts: the texts on the screen then stay
// in a face that has their letters in between (the Noto CJK faces hold the Latin letters, and
// Korean and Japanese both; Inter has no Hangul nor kana), so that no face the toolkit must
// go looking for is asked for.
bool face_before_texts(Lang lang);

// `text` with the word joiner U+2060 between every two neighbouring characters of which at
// least one is a Hangul syllable and neither is white space, so Korean lines break only at
// spaces. Texts without Hangul come back unchanged.
std::string join_hangul_words(std::string_view text);

// The (code, text) pairs of `object[field]` for the language table's codes in its order,
// where that member is an object and the code's member a non-empty string.
std::vector<std::pair<std::string, std::string>> language_texts(const Json& object, std::string_view field);

}  // namespace vl::app
