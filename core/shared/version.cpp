/*
 * Turns version text into three numbers and a label, and orders two versions by them. Comparison
 * parses both sides afresh and never rejects input: unreadable parts simply count as 0. The
 * validity check is separate and stricter, so callers that must refuse malformed text have to run
 * it themselves.
 */
#include "core/shared/version.h"

#include <limits>

#include "core/shared/text.h"

namespace vl {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::uint64_t parse_version_number(std::string_view piece) {
  std::size_t i = 0;
  while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t' || piece[i] == '\n' || piece[i] == '\r' ||
                              piece[i] == '\f' || piece[i] == '\v'))
    ++i;
  std::uint64_t value = 0;
  bool any = false;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (; i < piece.size() && is_ascii_digit(piece[i]); ++i) {
    const std::uint64_t digit = static_cast<std::uint64_t>(piece[i] - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap silently. With value
    // 1844674407370955161, digit 5 still fits exactly, while digit 6 lowers the limit to
    // 1844674407370955160 and returns 0.
    if (value > (kMax - digit) / 10) return 0;
    value = value * 10 + digit;
    any = true;
  }
  return any ? value : 0;
}

ParsedVersion parse_version(std::string_view text) {
  std::string_view t = unicode_trim(text);
  if (t.starts_with('v')) t.remove_prefix(1);
  const std::size_t dash = t.find('-');
  // Without a dash the count is npos, so the whole text becomes the core.
  std::string_view core = t.substr(0, dash);
  ParsedVersion out;
  if (dash != std::string_view::npos) {
    std::string_view rest = t.substr(dash + 1);
    out.label = std::string(rest.substr(0, rest.find('-')));
  }
  std::uint64_t* parts[] = {&out.major, &out.minor, &out.patch};
  for (std::uint64_t* part : parts) {
    const std::size_t dot = core.find('.');
    *part = parse_version_number(core.substr(0, dot));
    if (dot == std::string_view::npos) break;
    core = core.substr(dot + 1);
  }
  return out;
}

bool is_valid_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  const std::size_t dash = text.find('-');
  std::string_view core = text.substr(0, dash);
  int parts = 0;
  while (true) {
    const std::size_t dot = core.find('.');
    std::string_view part = core.substr(0, dot);
    // The empty test rejects "", "1." and "1..2".
    if (part.empty() || part.size() > 6) return false;
    for (char c : part) {
      if (!is_ascii_digit(c)) return false;
    }
    if (++parts > 3) return false;
    if (dot == std::string_view::npos) break;
    core = core.substr(dot + 1);
  }
  if (dash == std::string_view::npos) return true;
  std::string_view label = text.substr(dash + 1);
  if (label.empty() || label.size() > 32) return false;
  for (char c : label) {
    // A second "-" fails here, although parse_version would cut the label there.
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '.') return false;
  }
  return true;
}

bool is_newer_version(std::string_view a, std::string_view b) {
  const ParsedVersion x = parse_version(a);
  const ParsedVersion y = parse_version(b);
  if (x.major != y.major) return x.major > y.major;
  if (x.minor != y.minor) return x.minor > y.minor;
  if (x.patch != y.patch) return x.patch > y.patch;
  if (x.label.empty() != y.label.empty()) return x.label.empty();
  // Equal labels give false, so a version is never newer than itself.
  return x.label > y.label;
}

}  // namespace vl
