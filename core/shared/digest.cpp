#include "core/shared/digest.h"

#include <openssl/sha.h>

namespace vl {

Sha1 sha1_digest(std::span<const std::uint8_t> bytes) {
  Sha1 out{};
  // SHA1() cannot fail for in-memory input; a null data pointer is fine for zero length.
  SHA1(bytes.data(), bytes.size(), out.data());
  return out;
}

Sha1 sha1_digest(std::string_view text) {
  return sha1_digest(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

std::string sha1_hex(std::string_view text) { return hex_lower(sha1_digest(text)); }

}  // namespace vl
