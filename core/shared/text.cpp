/*
 * Decodes, checks, repairs, trims, measures and lower-cases UTF-8 text. decode_utf8 is the centre:
 * the walking functions take one step at a byte position and advance by the returned length, which
 * is at least 1 even for broken input, so their loops end. Trimming from the back uses
 * decode_utf8_before, which finds a candidate start and lets decode_utf8 confirm it. Trims and
 * cuts return views into the caller's text, which must outlive them; functions that may change the
 * content return new strings.
 */
#include "core/shared/text.h"

#include "core/shared/unicode_library.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vl {
namespace {

// Continuation bytes have the form 10xxxxxx, so the top two bits decide.
constexpr bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

Utf8Char invalid(std::size_t length) { return Utf8Char{kReplacementChar, length, false}; }

// The white-space test is a template argument so that the JavaScript and the Unicode trims share
// one loop.
template <bool (*IsSpace)(char32_t)>
std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Utf8Char c = decode_utf8(text, pos);
    if (!c.valid || !IsSpace(c.cp)) break;
    pos += c.length;
  }
  return text.substr(pos);
}

template <bool (*IsSpace)(char32_t)>
std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const Utf8Char c = decode_utf8_before(text, end);
    if (!c.valid || !IsSpace(c.cp)) break;
    end -= c.length;
  }
  return text.substr(0, end);
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool list_contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The lead byte fixes how many bytes follow and supplies the first payload bits; each further byte
// adds six. For E2 82 AC, cp goes 0x2, 0x82, 0x20AC and the length is 3.
Utf8Char decode_utf8(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return Utf8Char{b0, 1, true};
  std::size_t need = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the next byte
  // C0 and C1 could start only overlong forms, so they end in the last branch, together with stray
  // continuation bytes and F5 to FF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return invalid(1);
  }
  std::size_t i = 1;
  for (std::size_t k = 0; k < need; ++k, ++i) {
    if (pos + i >= text.size()) return invalid(i);
    const auto b = static_cast<unsigned char>(text[pos + i]);
    // The offending byte is not counted, since it may start a character of its own: E2 82 41 gives
    // an invalid step of 2, and the next step reads "A".
    if (b < lo || b > hi) return invalid(i);
    cp = (cp << 6) | (b & 0x3F);
    // Only the byte right after the lead byte can have a narrowed range.
    lo = 0x80;
    hi = 0xBF;
  }
  return Utf8Char{cp, i, true};
}

Utf8Char decode_utf8_before(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  // At most three steps back, as a character has no more than three continuation bytes.
  while (start > 0 && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start])))
    --start;
  const Utf8Char c = decode_utf8(text, start);
  // The character must reach exactly to `end`. For "a" followed by a stray 0x80 the search stops
  // at "a", whose length of 1 falls short, so the stray byte alone is reported.
  if (c.valid && start + c.length == end) return c;
  return invalid(1);
}

std::size_t find_invalid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Eight ASCII bytes at a time: the common text is mostly ASCII.
    if (std::uint64_t word; text.size() - pos >= sizeof word) {
      // memcpy reads the word without any demand on alignment. ASCII bytes have a clear top bit,
      // so one mask tests all eight whatever the byte order.
      std::memcpy(&word, text.data() + pos, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        pos += sizeof word;
        continue;
      }
    }
    // A word with a non-ASCII byte in it is walked character by character, and the word test is
    // tried again from each new position.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Utf8Char c = decode_utf8(text, pos);
    if (!c.valid) return pos;
    pos += c.length;
  }
  return std::string_view::npos;
}

bool is_valid_utf8(std::string_view text) {
  return find_invalid_utf8(text) == std::string_view::npos;
}

std::size_t append_valid_utf8_char(std::string& out, std::string_view text, std::size_t pos) {
  const Utf8Char c = decode_utf8(text, pos);
  if (c.valid)
    out.append(text.substr(pos, c.length));
  else
    append_utf8(out, kReplacementChar);
  return c.length;
}

std::string to_valid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t pos = 0; pos < text.size();) pos += append_valid_utf8_char(out, text, pos);
  return out;
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  // A code point takes at least one byte, so the byte count is an upper bound.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    out.push_back(c.cp);
    pos += c.length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode_utf8(char32_t cp) {
  std::string out;
  append_utf8(out, cp);
  return out;
}

namespace {
// The characters shared by both white-space sets.
constexpr bool is_common_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}
}  // namespace

bool is_js_space(char32_t cp) { return is_common_space(cp) || cp == 0xFEFF; }

bool is_unicode_space(char32_t cp) { return is_common_space(cp) || cp == 0x85; }

std::string_view js_trim_start(std::string_view text) { return trim_start<is_js_space>(text); }
std::string_view js_trim_end(std::string_view text) { return trim_end<is_js_space>(text); }
std::string_view js_trim(std::string_view text) { return js_trim_end(js_trim_start(text)); }

std::string_view unicode_trim_start(std::string_view text) {
  return trim_start<is_unicode_space>(text);
}
std::string_view unicode_trim_end(std::string_view text) {
  return trim_end<is_unicode_space>(text);
}
std::string_view unicode_trim(std::string_view text) {
  return unicode_trim_end(unicode_trim_start(text));
}

bool contains_unicode_space(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    if (c.valid && is_unicode_space(c.cp)) return true;
    pos += c.length;
  }
  return false;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    // An ill-formed sequence counts as one unit, because its cp is U+FFFD.
    units += c.cp >= 0x10000 ? 2 : 1;
    pos += c.length;
  }
  return units;
}

std::string_view truncate_utf16(std::string_view text, std::size_t max_units) {
  // Every character takes at least as many bytes as code units, so a text of at most
  // max_units bytes always fits.
  if (text.size() <= max_units) return text;
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Utf8Char c = decode_utf8(text, pos);
    units += c.cp >= 0x10000 ? 2 : 1;
    // Tested before pos moves, so a pair that does not fit stays out: "a😀b" with max_units 2
    // counts 1, then 3, and yields "a".
    if (units > max_units) break;
    pos += c.length;
  }
  return text.substr(0, pos);
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  // Working byte by byte is enough: the bytes of a non-ASCII character are all 0x80 or above and
  // cannot look like a letter.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string to_lower_unicode(std::string_view text) {
  // Settling plain ASCII first spares the process from loading the Unicode library.
  if (is_ascii(text)) return to_lower_ascii(text);
  // Without the Unicode library only the ASCII letters can be lowered.
  if (auto lower = unicode_lower_root(text)) return *std::move(lower);
  // Also reached when unicode_lower_root turns down a text as too long.
  return to_lower_ascii(text);
}

}  // namespace vl
