/*
 * Screens text for characters that could mislead a reader, and rewrites text to fit a log line or
 * a displayed name. All three public functions walk the text with decode_utf8. The two that
 * rewrite remember the last output length at which the "…" still fits, so a later overflow is
 * settled by shrinking to that point.
 */
#include "core/shared/text_checks.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/shared/text.h"

namespace vl {

bool has_control_or_bidi(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    if (!c.valid) return true;
    const char32_t cp = c.cp;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
    if (cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
        (cp >= 0x2066 && cp <= 0x2069))
      return true;
    pos += c.length;
  }
  return false;
}

namespace {

// Three bytes in UTF-8 but one UTF-16 unit, hence the different room the two functions below keep
// for it.
constexpr std::string_view kEllipsis = "\u2026";

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::string log_line_text(std::string_view text, std::size_t max_bytes) {
  std::string out;
  out.reserve(std::min(text.size(), max_bytes));
  const std::size_t room = max_bytes > kEllipsis.size() ? max_bytes - kEllipsis.size() : 0;
  std::size_t fits = 0;  // the bytes that leave room for the "…"
  std::string piece;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    piece.clear();
    if (!c.valid) {
      for (std::size_t i = 0; i < c.length; ++i)
        piece += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[pos + i]));
    } else if (c.cp == '\n') {
      piece = "\\n";
    } else if (c.cp == '\r') {
      piece = "\\r";
    } else if (c.cp == '\t') {
      piece = "\\t";
    } else if (c.cp < 0x80 && is_control(c.cp)) {
      piece = fmt::format("\\x{:02x}", static_cast<unsigned>(c.cp));
    } else if (is_control(c.cp)) {
      piece = fmt::format("\\u{:04x}", static_cast<unsigned>(c.cp));
    } else {
      piece.assign(text.substr(pos, c.length));
    }
    // A piece goes in whole or not at all, so no escape is split. With max_bytes 8, "abcdefghi"
    // fills 8 bytes while fits stays at 5; the "i" overflows and the result is "abcde…".
    if (out.size() + piece.size() > max_bytes) {
      out.resize(fits);
      // Below three bytes the mark has no room and fits is still 0, so a cut text comes back
      // empty.
      if (max_bytes >= kEllipsis.size()) out += kEllipsis;
      return out;
    }
    out += piece;
    if (out.size() <= room) fits = out.size();
    pos += c.length;
  }
  return out;
}

std::string shown_name_text(std::string_view text, std::size_t max_units) {
  // Keeps max_units - 1 below from wrapping around.
  if (max_units == 0) return {};
  std::string out;
  out.reserve(std::min(text.size(), max_units * 3));
  std::size_t units = 0;
  std::size_t cut_at = std::string::npos;  // the bytes that leave room for the "…"
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    const std::size_t start = pos;
    pos += c.length;
    if (c.valid && is_control(c.cp)) continue;
    const std::size_t need = c.cp >= 0x10000 ? 2 : 1;
    // With max_units 4, "abcde" sets cut_at to 3 at the "d", overflows at the "e" and becomes
    // "abc…".
    if (cut_at == std::string::npos && units + need > max_units - 1) cut_at = out.size();
    if (units + need > max_units) {
      out.resize(cut_at);
      out += kEllipsis;
      return out;
    }
    if (c.valid)
      out.append(text.substr(start, c.length));
    else
      append_utf8(out, kReplacementChar);
    units += need;
  }
  return out;
}

}  // namespace vl
