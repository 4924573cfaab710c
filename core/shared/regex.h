// Regular expressions: RE2 conventions in one place.
//
// Every pattern of the project is a namespace-scope constant of this form:
//
//     static const vl::Pattern kHeadingMark{"^#{1,6}" VL_RE_JS_SPACE "+"};
//
// A Pattern enters a process-wide registry at static initialisation and compiles once, on
// its first use, so that a short-lived process (a hook) pays only for the patterns it
// matches with; tests/core/shared/patterns_compile_test.cpp links the whole core library and
// checks that every registered pattern compiles, so a bad translation fails loudly. A
// Pattern declared inside a function (a function-local static) registers only on first use
// and escapes that check: do not declare them there. Patterns and their RE2 objects are safe
// to use from any thread.
//
// Many patterns we need were first written for a Perl-like engine with Unicode-aware classes
// (`\s`, `\w`, `\d` and `\b` over all of Unicode, `(?-u)` to switch that off). RE2 reads
// UTF-8 but its `\s`, `\w`, `\d` and `\b` are ASCII only, and it lacks some syntax. Translate
// as follows:
//
//   written                         in RE2
//   \u{2028}                        \x{2028}
//   (?-u:\b)  ASCII word boundary   \b  (RE2's \b is the ASCII boundary)
//   (?i-u)... or (?i-u:...)         vl::ascii_case_insensitive("...") — explicit ASCII classes
//                                   ([Aa]...). RE2's (?i) folds by Unicode rules, so "s" would
//                                   also match "ſ" (U+017F) and "k" the Kelvin sign (U+212A).
//   the JavaScript white-space class spliced where JavaScript's \s stood
//                                   VL_RE_JS_SPACE (with U+FEFF, without U+0085)
//   \s meant as Unicode white space VL_RE_UNICODE_SPACE (with U+0085, without U+FEFF);
//   \S                              VL_RE_UNICODE_NOT_SPACE
//   \d meant as Unicode digits      \p{Nd}
//   \w meant as Unicode word chars  VL_RE_UNICODE_WORD
//   [\s\S]                          [\s\S] works as "any character" in RE2 as well
//   (?<name>...)                    (?P<name>...)
//   (?m) (?s) (?U) \p{Hangul} +? *? work unchanged.
//
// RE2 has no lookahead or lookbehind, no back-references and no possessive quantifiers; a
// Unicode-aware \b has no RE2 form. Where a pattern needs one, test that part in code after
// the match. `.` and `$` behave as in the Perl-like engines with a line feed as the only line
// end (JavaScript's `.` also stops at \r, U+2028 and U+2029: write VL_RE_JS_DOT for it).
#pragma once

#include <re2/re2.h>

#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

// The JavaScript white-space set, as the inside of a character class.
#define VL_RE_JS_SPACE_SET \
  R"(\t\n\x0B\x0C\r \x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000}\x{feff})"
// Unicode's White_Space set (the meaning of a Unicode-aware \s), as the inside of a class.
#define VL_RE_UNICODE_SPACE_SET \
  R"(\t\n\x0B\x0C\r \x{85}\x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000})"
// A Unicode-aware \w: letters, marks, decimal digits, connector punctuation, letter numbers,
// the joiners U+200C/U+200D and the other alphabetic symbols (circled and squared letters).
#define VL_RE_UNICODE_WORD_SET                                                      \
  R"(\p{L}\p{M}\p{Nd}\p{Pc}\p{Nl}\x{200c}\x{200d}\x{24b6}-\x{24e9}\x{1f130}-\x{1f149})" \
  R"(\x{1f150}-\x{1f169}\x{1f170}-\x{1f189})"

#define VL_RE_JS_SPACE "[" VL_RE_JS_SPACE_SET "]"
#define VL_RE_JS_NOT_SPACE "[^" VL_RE_JS_SPACE_SET "]"
#define VL_RE_UNICODE_SPACE "[" VL_RE_UNICODE_SPACE_SET "]"
#define VL_RE_UNICODE_NOT_SPACE "[^" VL_RE_UNICODE_SPACE_SET "]"
#define VL_RE_UNICODE_WORD "[" VL_RE_UNICODE_WORD_SET "]"
#define VL_RE_JS_DOT R"([^\n\r\x{2028}\x{2029}])"

namespace vl {

inline constexpr std::string_view kReJsSpace = VL_RE_JS_SPACE;
inline constexpr std::string_view kReUnicodeSpace = VL_RE_UNICODE_SPACE;
inline constexpr std::string_view kReUnicodeWord = VL_RE_UNICODE_WORD;

// Rewrites a pattern (or a fragment of one) so that it matches ASCII letters without regard to
// case and every other character exactly: each letter outside a class becomes a class of
// both cases ("a" -> "[aA]"), each letter or letter range inside a class gains the other
// case ("[a-z_]" -> "[a-z_A-Z]"). Escapes (\x{..}, \p{..}, \d ...), POSIX classes
// ([:alpha:]), group flags and group names are copied unchanged; the literal text of
// \Q...\E is folded and quoted. Call it while building a Pattern.
std::string ascii_case_insensitive(std::string_view pattern);

// A compiled RE2 that registers itself for the compile check. Construct only at namespace
// scope (see above). A pattern that fails to compile does not abort: ok() is false, the
// RE2 matches nothing, and the compile test names it with its file and line.
class Pattern {
 public:
  explicit Pattern(std::string_view pattern,
                   std::source_location where = std::source_location::current());
  Pattern(std::string_view pattern, const RE2::Options& options,
          std::source_location where = std::source_location::current());
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // The compiled expression; the first call compiles it.
  const RE2& re() const;
  operator const RE2&() const { return re(); }  // NOLINT: use as an RE2 directly
  const RE2* operator->() const { return &re(); }

  bool ok() const { return re().ok(); }
  const std::string& pattern() const noexcept { return text_; }
  const std::string& error() const { return re().error(); }
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::string text_;
  RE2::Options options_;
  std::source_location where_;
  mutable std::once_flag compiled_;
  mutable std::unique_ptr<RE2> re_;  // set once, under compiled_
};

// Every Pattern alive at the time of the call, in order of construction. Thread-safe.
std::vector<const Pattern*> registered_patterns();

}  // namespace vl
