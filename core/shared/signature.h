// Base64 and Ed25519 signature checks, for documents that the vendor signs (the update
// manifest, the notices feed).
//
// Pure functions over OpenSSL's libcrypto; safe from any thread; nothing throws, nothing
// logs. A key or a signature that does not decode makes the check fail, never pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// The bytes of standard base64 text (RFC 4648 alphabet, "=" padding required to a multiple
// of four characters); none for any other character, bad padding or a wrong length.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// Standard base64 text of `bytes`, with "=" padding.
std::string encode_base64(std::string_view bytes);

// True only when `signature_base64` decodes to 64 bytes that are a valid Ed25519 signature
// (RFC 8032) of `message` under the public key that `public_key_base64` decodes to (exactly
// 32 bytes, a valid point). Every other case is false.
bool verify_ed25519(std::string_view public_key_base64, std::string_view message,
                    std::string_view signature_base64);

}  // namespace vl
