#include "core/shared/text_checks.h"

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

}  // namespace vl
