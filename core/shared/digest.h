// Message digests and their hexadecimal text, secret random bytes and the comparison of
// secrets.
//
// Pure functions, safe from any thread. SHA-1 is used only to derive stable names (for
// example the key of a project folder), never for security.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

using Sha1 = std::array<std::uint8_t, 20>;

// The SHA-1 digest of `bytes`.
Sha1 sha1_digest(std::span<const std::uint8_t> bytes);
// The SHA-1 digest of the bytes of `text` (taken as they are, normally UTF-8).
Sha1 sha1_digest(std::string_view text);

// Each byte as two lower-case hexadecimal digits ("05", not "5").
std::string hex_lower(std::span<const std::uint8_t> bytes);

// The whole SHA-1 digest of `text` as 40 lower-case hexadecimal digits.
std::string sha1_hex(std::string_view text);

// `count` bytes from the cryptographic generator, for secrets (login state texts); none
// when the generator cannot deliver them.
std::optional<std::vector<std::uint8_t>> secure_random_bytes(std::size_t count);

// Whether two secrets are equal, in a time that depends on their lengths only, so that the
// time of a refusal does not tell how much of a guess was right.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace vl
