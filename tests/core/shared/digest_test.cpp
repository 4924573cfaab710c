// test-label: foundation
#include "core/shared/digest.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <string>

namespace {

// Checks SHA-1 and lower-case hex output against fixed vectors, against OpenSSL's SHA1 for each
// input length from 0 to 200, and against the first 16 hex digits of two path hashes. Input counts
// as bytes with a length, so a NUL inside it is hashed like any other byte.
TEST(Digest, Sha1KnownVectors) {
  struct Case {
    std::string input;
    const char* hex;
  };
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {std::string("a\0b", 3), "4a3dec2d1f8245280855c42db0ee4239f917fdb8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vl::sha1_hex(c.input), c.hex) << c.input.size();
  }
}

// Every length around the block and padding boundaries, against the crypto library.
TEST(Digest, Sha1MatchesTheCryptoLibraryAtEveryPaddingBoundary) {
  std::string input;
  for (std::size_t n = 0; n <= 200; ++n) {
    vl::Sha1 expected{};
    SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), expected.data());
    EXPECT_EQ(vl::sha1_digest(input), expected) << n;
    // The appended byte is taken modulo 256, and 37 is odd, so no value repeats within these 201
    // steps; a byte read from the wrong place changes the digest.
    input.push_back(static_cast<char>(n * 37 + 11));
  }
}

TEST(Digest, RepoKeyPrefixesAndTrailingSlashMatters) {
  EXPECT_EQ(vl::sha1_hex("/Users/a/project").substr(0, 16), "848c38d92e82c905");
  EXPECT_EQ(vl::sha1_hex("/Users/a/project/").substr(0, 16), "d322c503b33080c7");
}

TEST(Digest, HexKeepsLeadingZeros) {
  const std::uint8_t bytes[] = {0x00, 0x05, 0x0a, 0xf0, 0xff};
  EXPECT_EQ(vl::hex_lower(bytes), "00050af0ff");
  EXPECT_EQ(vl::hex_lower({}), "");
}

}  // namespace
