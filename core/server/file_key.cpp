/*
 * Turns text into a key of ASCII letters, digits, "-", "." and "_", with underscores for
 * everything else; different texts can share a key, as "a/b" and "a b" both give "a_b".
 */
#include "core/server/file_key.h"

#include "core/shared/text.h"

namespace vl {

std::string sanitize_file_key(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_';
    if (keep) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    Utf8Char ch = decode_utf8(text, i);
    out.append(ch.cp > 0xFFFF ? 2 : 1, '_');  // one "_" per UTF-16 code unit
    i += ch.length;
  }
  return out;
}

}  // namespace vl
