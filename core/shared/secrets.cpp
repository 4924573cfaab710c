// The secret half of digest.h, in a file of its own: it is the only part that needs the
// crypto library, and the hook program, which uses the digests for record names, must not
// load that library at every start.
#include "core/shared/digest.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace vl {

std::optional<std::vector<std::uint8_t>> secure_random_bytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) return std::nullopt;
  return bytes;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vl
