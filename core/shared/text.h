// Text helpers over UTF-8 held in std::string / std::string_view.
//
// Texts from outside (files, child processes, agents) may hold invalid UTF-8. Every helper
// here accepts such input: an ill-formed sequence counts as one U+FFFD per maximal subpart
// (the same rule as Unicode's recommended replacement and WHATWG's decoder), is never white
// space, and is never split. None of these functions fails, throws or keeps state; all may
// be called from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// One step of UTF-8 decoding: the code point at a position and how many bytes it took.
// An ill-formed sequence gives valid == false, cp == U+FFFD and the length of its maximal
// subpart (at least 1), so that walking by `length` always moves on.
struct Utf8Char {
  char32_t cp = 0;
  std::size_t length = 0;
  bool valid = false;
};

// Decodes the character that starts at byte `pos` of `text` (pos < text.size()).
Utf8Char decode_utf8(std::string_view text, std::size_t pos);

// Decodes the character that ends just before byte `end` (0 < end <= text.size()). A byte
// that does not end a well-formed sequence decodes as one invalid byte.
Utf8Char decode_utf8_before(std::string_view text, std::size_t end);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The byte position of the first ill-formed sequence, or std::string_view::npos.
std::size_t find_invalid_utf8(std::string_view text);

// Appends the character that starts at byte `pos` (U+FFFD for an ill-formed subpart) and
// returns the number of bytes it took.
std::size_t append_valid_utf8_char(std::string& out, std::string_view text, std::size_t pos);

// `text` with each ill-formed subpart replaced by U+FFFD; valid text comes back unchanged.
std::string to_valid_utf8(std::string_view text);

// The code points of `text` (ill-formed subparts as U+FFFD).
std::vector<char32_t> code_points(std::string_view text);

// Appends the UTF-8 form of `cp`; surrogates and values above U+10FFFF append U+FFFD.
void append_utf8(std::string& out, char32_t cp);
std::string encode_utf8(char32_t cp);

// The JavaScript white-space set: U+0009..U+000D, U+0020, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF. U+0085 is not in it.
bool is_js_space(char32_t cp);

// Unicode's White_Space set: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000. U+FEFF is not in it.
bool is_unicode_space(char32_t cp);

// Removal of JavaScript white space at both ends / at the start / at the end. The result
// is a view into `text`.
std::string_view js_trim(std::string_view text);
std::string_view js_trim_start(std::string_view text);
std::string_view js_trim_end(std::string_view text);

// The same with Unicode white space (the set with U+0085 and without U+FEFF).
std::string_view unicode_trim(std::string_view text);
std::string_view unicode_trim_start(std::string_view text);
std::string_view unicode_trim_end(std::string_view text);

// True when any character of `text` is Unicode white space.
bool contains_unicode_space(std::string_view text);

// True when `list` holds `item`.
bool list_contains(const std::vector<std::string>& list, std::string_view item);

// The length of `text` in UTF-16 code units (the length of a JavaScript string): 1 per
// character below U+10000, 2 per character above.
std::size_t utf16_length(std::string_view text);

// The longest prefix of `text` that needs at most `max_units` UTF-16 code units, as a view
// into `text`. A character that needs two units is dropped whole when one unit is left;
// a text within the limit comes back unchanged; 0 gives the empty text. Allocates nothing.
std::string_view truncate_utf16(std::string_view text, std::size_t max_units);

// Full Unicode lower-casing, independent of the process locale (for example "İ" becomes
// "i̇" and a final capital sigma becomes "ς").
std::string to_lower_unicode(std::string_view text);

// Lower-casing of the ASCII letters A-Z only; every other byte stays as it is.
std::string to_lower_ascii(std::string_view text);

// Byte comparison in which ASCII letters compare without regard to case.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

}  // namespace vl
