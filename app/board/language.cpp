/*
 * Chooses the interface language and the dark or light appearance from the settings and the
 * desktop, and applies them to the process and the window. The chosen language is stored
 * process-wide first, and the functions for texts and face then read it from there, so it has to
 * be resolved before they run. Texts and face can each be applied in one go or over several turns,
 * for a switch while the window is shown. Beside this, the fonts of all languages are readied
 * ahead of a switch, and Hangul text is kept from breaking inside words.
 */
#include "app/board/language.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <unordered_set>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/ui_thread.h"
#include "app/board/labels.h"
#include "app/board/settings_view.h"
#include "app/bridge/board_window_handle.h"
#include "app/shell/desktop.h"
#include "core/shared/env.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The separators of a preferred-languages text: those of a printed list such as
// ("ko-KR", "en") and the colon of a LANGUAGE list.
bool is_language_separator(char c) {
  return c == '(' || c == ',' || c == '"' || c == ' ' || c == '\n' || c == ':';
}

// The first token of the preferred-languages text that names a language at all: at least
// two bytes, beginning with an ASCII letter.
std::optional<std::string_view> first_language_token(std::string_view text) {
  std::size_t i = 0;
  // Each round skips separators and then reads a token, so it always moves on; separators at the
  // very end give an empty token, which fails the test below.
  while (i < text.size()) {
    while (i < text.size() && is_language_separator(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_language_separator(text[i])) ++i;
    std::string_view token = text.substr(start, i - start);
    // The size test passes over a lone "C" and the closing parenthesis of a printed list, which is
    // no separator: "C:fr_FR" gives "fr_FR".
    if (token.size() >= 2 && is_ascii_letter(token[0])) return token;
  }
  return std::nullopt;
}

Lang known_or_english(std::string_view text) {
  Lang lang = parse_lang_code(text);
  return lang == Lang::Unknown ? Lang::En : lang;
}

// Only the precomposed syllables count; single jamo lie outside this range.
bool is_hangul_syllable(char32_t cp) { return cp >= 0xAC00 && cp <= 0xD7A3; }

// No joiner may stand beside one of these, as it would forbid the line break that the space
// allows.
bool is_break_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

Lang resolve_lang(const AppStateHandle& state, const LanguageSources& sources) {
  Lang lang = Lang::En;
  {
    // The borrow ends with this block, before the translator is swapped: Qt then sends
    // language-change events, and their handlers may need the state. The sources are still asked
    // while it is held.
    auto app = state->borrow();
    lang = choose_language(app->app_settings.lang, sources);
  }
  set_current_lang(lang);
  (void)install_toolkit_translations(lang);
  return lang;
}

void apply_texts(const BoardWindowHandle& window, const AppStateHandle& state, const LanguageSources& sources) {
  bool dark = false;
  {
    auto app = state->borrow();
    dark = choose_dark(app->app_settings.theme, sources);
  }
  BoardWindowHandle handle = window;
  apply_ui_texts(handle);
  handle.set_theme_dark(dark);
  apply_color_safe(handle, state);
  // The blur behind the window does not depend on the appearance: show_board asks the
  // compositor for it, so there is nothing to apply to the native window here.
}

// The appearance, then the label texts a few a turn (apply_ui_texts_in_steps).
void apply_texts_in_steps(const BoardWindowHandle& window, const AppStateHandle& state, const LanguageSources& sources,
                          std::function<void()> done) {
  bool dark = false;
  {
    auto app = state->borrow();
    dark = choose_dark(app->app_settings.theme, sources);
  }
  BoardWindowHandle handle = window;
  // The appearance goes first here, so it does not wait for the labels, and `done` has only them
  // to wait for.
  handle.set_theme_dark(dark);
  apply_color_safe(handle, state);
  apply_ui_texts_in_steps(window, std::move(done));
}

}  // namespace

LanguageSources system_language_sources() {
  LanguageSources sources;
  sources.preferred_languages = [] {
    std::string list = env_value("LANGUAGE").value_or(std::string());
    // The environment may hold any bytes; a list that is not UTF-8 is made valid instead of being
    // dropped.
    return is_valid_utf8(list) ? list : to_valid_utf8(list);
  };
  sources.env = env_value;
  sources.system_dark = [] { return system_prefers_dark(); };
  return sources;
}

Lang choose_language(std::string_view setting, const LanguageSources& sources) {
  // A setting with an unknown code falls through to the desktop's choice, just as "system" does.
  if (setting != "system") {
    Lang lang = parse_lang_code(setting);
    if (lang != Lang::Unknown) return lang;
  }
  if (sources.preferred_languages) {
    std::string preferred = sources.preferred_languages();
    // Later tokens are not tried: with a code xx that the table lacks, "xx:fr" gives English, not
    // French.
    if (auto token = first_language_token(preferred)) return known_or_english(*token);
  }
  if (sources.env)
    if (auto lang = lang_from_environment(sources.env)) return *lang == Lang::Unknown ? Lang::En : *lang;
  return Lang::En;
}

bool choose_dark(std::string_view theme, const LanguageSources& sources) {
  if (theme == "dark") return true;
  if (theme == "light") return false;
  if (!sources.system_dark) return false;
  return sources.system_dark().value_or(false);
}

std::string_view font_family_for(Lang lang) { return language_row(lang).font_family; }

std::string installed_font_family(std::string_view family) {
  // Without a GUI application there is no font database to ask; the name stands as it is.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return std::string(family);
  return QFontDatabase::hasFamily(QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size())))
             ? std::string(family)
             : std::string();
}

const std::vector<std::pair<std::string, std::string>>& language_face_samples() {
  static const std::vector<std::pair<std::string, std::string>> samples = [] {
    // The texts of the cards and lists (digits, times, separators) and the languages' names.
    std::string common = "0123456789 .,:;!?'\"()[]+-/%&#@*=<>_~|\u00b7\u2026\u2014";
    for (const LanguageRow& row : kLanguages) common += row.native_name;
    std::vector<std::pair<std::string, std::string>> faces;
    for (const LanguageRow& row : kLanguages) {
      // Languages drawn in the same family share one entry: the first creates it with the common
      // text, the others append to it.
      auto it = std::find_if(faces.begin(), faces.end(), [&](const auto& face) { return face.first == row.font_family; });
      if (it == faces.end()) it = faces.insert(faces.end(), {std::string(row.font_family), common});
      // A face that a switch puts before the texts shows the other languages' texts for a
      // turn (face_before_texts): it is readied with every language's.
      for (const LanguageRow& shown : kLanguages) {
        if (shown.font_family != row.font_family && !face_before_texts(row.lang)) continue;
        // The labels are joined here as they are for the window, so the word joiner itself is
        // among the characters readied.
        for (std::size_t i = 0; i < vl::ui::kUiLabelCount; ++i)
          it->second += join_hangul_words(ui_label_text(static_cast<vl::ui::UiLabel>(i), shown.lang));
      }
    }
    for (auto& [family, text] : faces) {
      std::string distinct;
      std::unordered_set<char32_t> seen;
      std::size_t pos = 0;
      while (pos < text.size()) {
        const Utf8Char ch = decode_utf8(text, pos);
        // Keeps the first occurrence of each character, so "abca" becomes "abc"; invalid bytes are
        // dropped.
        if (ch.valid && seen.insert(ch.cp).second) distinct.append(text, pos, ch.length);
        pos += ch.length;
      }
      text = std::move(distinct);
    }
    return faces;
  }();
  return samples;
}

void ready_language_fonts(const BoardWindowHandle& window) {
  // The samples read every label in every language from the catalogue, some milliseconds:
  // made once, on a job, unless this thread could not hear back.
  static std::atomic<bool> samples_made{false};
  // The handle is captured by value, since the lambda may run after this function has returned.
  const auto ready = [window] {
    for (const auto& [family, sample] : language_face_samples()) BoardWindowHandle(window).ready_fonts(family, sample);
  };
  if (samples_made.load() || !can_post_to_ui()) {
    // Without a way to post back, the samples are made right here, inside ready().
    samples_made.store(true);
    ready();
    return;
  }
  // A second call while this job still builds starts another job, which waits for the same static
  // and then posts its own request.
  start_job([ready](std::stop_token) {
    (void)language_face_samples();
    // Set only after the samples exist, so a caller that sees it set does not build them on its
    // own thread.
    samples_made.store(true);
    (void)post_to_ui(ready);
  });
}

std::string_view toolkit_translation_name(Lang lang) {
  return lang == Lang::Unknown ? std::string_view() : language_row(lang).toolkit_translation;
}

bool install_toolkit_translations(Lang lang) {
  VL_ASSERT_UI_THREAD();
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  // One translator for the process, owned by the application object and swapped in place.
  static QPointer<QTranslator> installed;
  static Lang installed_lang = Lang::Unknown;
  if (installed && installed_lang == lang) return true;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  installed_lang = Lang::Unknown;
  const std::string_view name = toolkit_translation_name(lang);
  // The former translator is already gone here, so a switch to English ends with the toolkit's
  // built-in texts and false.
  if (name.empty()) return false;
  auto* translator = new QTranslator(app);
  if (!translator->load(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    debug_log("no translation of the toolkit's own texts: " + std::string(name));
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
  installed_lang = lang;
  return true;
}

void resolve_language(const BoardWindowHandle& window, const AppStateHandle& state) {
  resolve_language(window, state, system_language_sources());
}

void resolve_language(const BoardWindowHandle& window, const AppStateHandle& state,
                      const LanguageSources& sources) {
  VL_ASSERT_UI_THREAD();
  (void)resolve_lang(state, sources);
  // Has to follow resolve_lang: the label texts and the face below are chosen by current_lang().
  apply_texts(window, state, sources);
  apply_language_face(window);
}

Lang resolve_setting_language(const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  return resolve_lang(state, system_language_sources());
}

void apply_language_texts(const BoardWindowHandle& window, const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  apply_texts(window, state, system_language_sources());
}

void apply_language_texts_in_steps(const BoardWindowHandle& window, const AppStateHandle& state,
                                   std::function<void()> done) {
  VL_ASSERT_UI_THREAD();
  apply_texts_in_steps(window, state, system_language_sources(), std::move(done));
}

void apply_language_face(const BoardWindowHandle& window) {
  VL_ASSERT_UI_THREAD();
  BoardWindowHandle(window).set_font_family(installed_font_family(font_family_for(current_lang())));
}

void apply_language_face_in_steps(const BoardWindowHandle& window, std::function<void()> done) {
  VL_ASSERT_UI_THREAD();
  BoardWindowHandle(window).set_font_family_in_steps(installed_font_family(font_family_for(current_lang())),
                                                     std::move(done));
}

bool face_before_texts(Lang lang) { return lang != Lang::Unknown && language_row(lang).face_before_texts; }

std::string join_hangul_words(std::string_view text) {
  std::string out;
  // A joiner takes three bytes, like a Hangul syllable: two syllables grow from 6 to 9 bytes, just
  // what is reserved. Longer runs approach double and let the string grow.
  out.reserve(text.size() + text.size() / 2);
  std::size_t pos = 0;
  bool have_previous = false;
  char32_t previous = 0;
  while (pos < text.size()) {
    Utf8Char ch = decode_utf8(text, pos);
    // In "가나 ab" one joiner goes between the two syllables, none beside the space and none between
    // the Latin letters. The joiner is not white space itself, so a second pass over the result
    // would add more; each text goes through once.
    if (have_previous && (is_hangul_syllable(previous) || is_hangul_syllable(ch.cp)) &&
        !is_break_space(previous) && !is_break_space(ch.cp)) {
      out += "\u2060";
    }
    out.append(text.substr(pos, ch.length));
    // An invalid sequence is copied byte for byte but counts as the replacement character when the
    // next character is compared with it.
    previous = ch.valid ? ch.cp : kReplacementChar;
    have_previous = true;
    pos += ch.length;
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> language_texts(const Json& object, std::string_view field) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // A missing field and one that is no object both end as null, so the caller gets an empty list
  // in either case.
  const Json* texts = json_object(json_find(object, field));
  if (texts == nullptr) return pairs;
  // Walks the table, not the object, so the order of the pairs does not depend on the JSON, and
  // codes unknown to the table are left out.
  for (const LanguageRow& row : kLanguages) {
    const Json* value = json_find(*texts, row.code);
    if (value != nullptr && value->is_string() && !value->get_ref<const std::string&>().empty()) {
      pairs.emplace_back(row.code, value->get<std::string>());
    }
  }
  return pairs;
}

}  // namespace vl::app
