// Languages, the process-wide current language, and the message catalogue.
//
// Every user-facing text is written in the code in Korean and English. Japanese, German and
// French come from the message catalogue, keyed by the Korean wording. A text with values
// (counts, names, times) is found by matching the finished Korean text against the
// catalogue's Korean templates, whose placeholders are "{0}", "{1}", ...; the values are
// carried over into the translated template, in whatever order it uses them.
//
// Catalogue files: core/shared/catalogue/<area>.json, one per area of the code, all embedded
// into the binary at build time and merged at first use. Each is a UTF-8 JSON array of
//   {"ko": "…", "en": "…", "dynamic": false, "at": "core/…/x.cpp", "ja": "…", "de": "…", "fr": "…"}
// Read: "ko" (required, non-empty), "dynamic" (true for a template with placeholders; false
// when absent), "ja", "de", "fr". "en" (the code carries the English itself) and "at" (where
// the text is used) are there for the people who edit the files and are not read.
// Template syntax, in "ko" and in the translations of dynamic entries: "{N}" with N one or
// more decimal digits is a placeholder, "{{" stands for "{" and "}}" for "}", every other
// character for itself. A static entry is found by its "ko" with "{{" and "}}" made single,
// i.e. by the very text the code produces. A Korean key (or a template that matches exactly
// what another one matches) may be defined only once across all files; the catalogue tests
// fail on that, on a file that is not such an array, and on a missing translation.
//
// Code passes its Korean wording as a literal to `localize` or as the second argument of
// `translate`; a text with values is passed as `fmt::format("…{}…", …)`, whose "{}" or "{N}"
// fields stand for the catalogue's "{0}", "{1}", ... in order. The catalogue tests find those
// literals in core/, app/ and vl/ and check that each one containing Hangul has an entry.
//
// Nothing here reports an error: a text without a translation gives none, and callers use
// their English wording. The catalogue's patterns are namespace-scope constants, so nothing
// here may be called from another file's static initialiser.
//
// Adding a language: one value in `Lang` (before `Unknown`), one row in `kLanguages` (same
// order) and a column named by its code in every catalogue file. The row carries everything
// else that differs by language: codes, settings' choices, native names, the interface face,
// the toolkit's translation file, day and month words, and whether the legal documents are
// written in it (a language without them shows the English ones).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace re2 {
class RE2;
}

namespace vl {

// A language code of one byte. `Unknown` only comes from `parse_lang_code`.
enum class Lang : std::uint8_t { Ko = 0, En = 1, Ja = 2, De = 3, Fr = 4, Unknown = 5 };

// One language the application speaks: its code (settings, file names, the catalogue's
// column), its name in itself (the settings' choices) and the font family its interface uses;
// the toolkit's own translation file ("qtbase_de"; empty for the toolkit's English); whether a
// switch to it puts the face before the texts (a face that holds the other languages' letters
// too); whether the legal documents are written in it; and a day's label: the weekday words
// (Sunday first), the month words, and the form, a format text over {weekday}, {day},
// {month} (the word) and {month_number}.
struct LanguageRow {
  Lang lang;
  std::string_view code;
  std::string_view native_name;
  std::string_view font_family;
  std::string_view toolkit_translation;
  bool face_before_texts;
  bool legal_documents;
  std::array<std::string_view, 7> weekdays;
  std::array<std::string_view, 12> months;
  std::string_view day_label;
};

// Every language, in `Lang` order. Korean and English are written in the code; the ones from
// `kFirstTranslated` on come from the catalogue.
inline constexpr LanguageRow kLanguages[] = {
    {Lang::Ko, "ko", "한국어", "Noto Sans CJK KR", "qtbase_ko", true, true,
     {"일", "월", "화", "수", "목", "금", "토"}, {}, "{month_number}월 {day}일 ({weekday})"},
    {Lang::En, "en", "English", "Inter", "", false, true,
     {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
     {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
      "November", "December"},
     "{weekday}, {month} {day}"},
    {Lang::Ja, "ja", "日本語", "Noto Sans CJK JP", "qtbase_ja", true, false,
     {"日", "月", "火", "水", "木", "金", "土"}, {}, "{month_number}月{day}日 ({weekday})"},
    {Lang::De, "de", "Deutsch", "Inter", "qtbase_de", false, false,
     {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."},
     {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November",
      "Dezember"},
     "{weekday}, {day}. {month}"},
    {Lang::Fr, "fr", "Français", "Inter", "qtbase_fr", false, true,
     {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."},
     {"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre", "novembre",
      "décembre"},
     "{weekday} {day} {month}"},
};
inline constexpr std::size_t kLanguageCount = std::size(kLanguages);
inline constexpr std::size_t kFirstTranslated = 2;
inline constexpr std::size_t kTranslatedCount = kLanguageCount - kFirstTranslated;

constexpr bool languages_in_order() {
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    if (static_cast<std::size_t>(kLanguages[i].lang) != i) return false;
  }
  return static_cast<std::size_t>(Lang::Unknown) == kLanguageCount;
}
static_assert(languages_in_order(), "kLanguages must list every Lang once, in order");

// The row of `lang`; English's for `Unknown`.
constexpr const LanguageRow& language_row(Lang lang) {
  auto index = static_cast<std::size_t>(lang);
  return kLanguages[index < kLanguageCount ? index : static_cast<std::size_t>(Lang::En)];
}

// The two-letter code of `lang` ("en" for `Unknown`).
constexpr std::string_view lang_code(Lang lang) { return language_row(lang).code; }

// The language of a setting or locale value: white space (Unicode) trimmed, ASCII letters
// lower-cased, then the first two bytes decide ("ko_KR.UTF-8", "EN-us", " ja " and "de" are
// all recognised). Empty, one byte long, or any other language gives `Unknown`.
Lang parse_lang_code(std::string_view text);

// The environment variables that name a language, in the order they count.
inline constexpr const char* kLanguageVariables[] = {"VORLANE_LANG", "LC_ALL", "LC_MESSAGES", "LANG"};

// Reads an environment variable: its value, none when it is unset.
using EnvReader = std::function<std::optional<std::string>(const char* name)>;

// The language the environment names: the first of kLanguageVariables whose value is set,
// valid UTF-8 and not empty decides, read by parse_lang_code (Unknown when it names no
// language of the table); none when no variable has such a value. With `skip_unknown` a value
// that names no language is passed over as an unset one is. `env` reads the variables (the
// process's own when empty).
std::optional<Lang> lang_from_environment(const EnvReader& env = {}, bool skip_unknown = false);

// The current language: Korean until the application sets it. Any thread may read it;
// only the application's user-interface thread writes it. `set_current_lang` ignores
// `Unknown` (and anything else that is not in `kLanguages`), keeping the old value.
Lang current_lang();
void set_current_lang(Lang lang);

// One message of the catalogue, keyed by its Korean text, with one translation per language
// from `kFirstTranslated` on (an empty one when the file has none).
struct Entry {
  std::string ko;
  bool dynamic = false;
  std::array<std::string, kTranslatedCount> translations;
};

// One catalogue file: its name (for messages) and its JSON text.
struct CatalogueSource {
  std::string_view name;
  std::string_view text;
};

// Something wrong in a catalogue file. The catalogue still works without the offending
// entry (or without its translation); the catalogue tests treat any problem as a failure.
struct CatalogueProblem {
  std::string file;
  std::size_t index = 0;  // position of the entry in its file's array
  std::string ko;         // the entry's Korean text, when it has one
  std::string what;
};

// A built catalogue: the static table, the dynamic list (longest literal part first) and
// the memo of texts that dynamic entries produced. Built once, then read by any thread.
class MessageCatalogue {
 public:
  // Merges the files in the given order. A file that is not a JSON array adds nothing; an
  // element without a Korean text is skipped; of two entries with one key, the first counts.
  explicit MessageCatalogue(std::span<const CatalogueSource> files);
  ~MessageCatalogue();
  MessageCatalogue(const MessageCatalogue&) = delete;
  MessageCatalogue& operator=(const MessageCatalogue&) = delete;

  // The wording of the finished Korean text `ko` in `lang`, or none: only the translated
  // languages name a translation, and an empty translation counts as none. The text lives as long as
  // this catalogue (a catalogue string or a memo entry). Safe from any thread.
  std::optional<std::string_view> translate(Lang lang, std::string_view ko) const;

  // `ko` for Korean, `en` for English, otherwise the translation of `ko` or else `en`.
  std::string localize(Lang lang, std::string_view ko, std::string_view en) const;

  // The entries, merged (static and dynamic, in file order, duplicates left out).
  const std::vector<Entry>& entries() const { return entries_; }
  const std::vector<CatalogueProblem>& problems() const { return problems_; }

 private:
  struct Dynamic;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Table = std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>>;
  using Memo = std::unordered_map<std::string, std::string, Hash, std::equal_to<>>;

  void add_file(const CatalogueSource& file);

  std::vector<Entry> entries_;
  Table static_table_;                // key -> index into entries_
  std::vector<Dynamic> dynamic_;      // longest literal part first
  std::vector<CatalogueProblem> problems_;
  mutable std::mutex memo_mutex_;
  mutable Memo memo_[kTranslatedCount];  // per translated language; values never move or go away
};

// The catalogue embedded in the program, built on the first call (exactly once, also when
// several threads call at the same time) and kept for the life of the process.
const MessageCatalogue& load_message_catalogue();

// The embedded catalogue's wording of `ko` in `lang` (see MessageCatalogue::translate).
std::optional<std::string_view> translate(Lang lang, std::string_view ko);

// The wording for the current language (see MessageCatalogue::localize).
std::string localize(std::string_view ko, std::string_view en);

}  // namespace vl
