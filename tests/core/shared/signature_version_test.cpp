// test-label: foundation
// Base64, Ed25519 checks of signed documents, and the ordering of version texts.
#include "core/shared/signature.h"
#include "core/shared/version.h"
#include "tests/support/signing_key.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(Base64, DecodesOnlyStrictStandardText) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {"+/+/", std::string("\xfb\xff\xbf", 3)},
      {"Zg=", std::nullopt},     // not a multiple of four
      {"Z===", std::nullopt},    // three padding characters
      {"Zg==Zg==", std::nullopt},  // padding inside
      {"Zm9v\n", std::nullopt},
      {"-_8=", std::nullopt},    // the URL alphabet is another alphabet
  };
  for (const Case& c : cases) {
    auto decoded = decode_base64(c.text);
    if (!c.bytes) {
      EXPECT_FALSE(decoded) << c.text;
      continue;
    }
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes) << c.text;
    EXPECT_EQ(encode_base64(*c.bytes), c.text);
  }
}

TEST(Ed25519, AcceptsOnlyTheSignatureOfTheKeyOverTheMessage) {
  test::SigningKey key;
  test::SigningKey other;
  const std::string message = "vorlane-notices-v1\n[]";
  const std::string signature = key.sign(message);
  ASSERT_EQ(signature.size(), 88u);
  EXPECT_TRUE(verify_ed25519(key.public_base64(), message, signature));
  EXPECT_FALSE(verify_ed25519(key.public_base64(), message + " ", signature));
  EXPECT_FALSE(verify_ed25519(other.public_base64(), message, signature));
  EXPECT_FALSE(verify_ed25519(key.public_base64(), message, other.sign(message)));
  EXPECT_FALSE(verify_ed25519(key.public_base64(), message, signature.substr(0, 84)));  // 61 bytes
  EXPECT_FALSE(verify_ed25519("", message, signature));                                 // no key built in
  EXPECT_FALSE(verify_ed25519(key.public_base64().substr(0, 40), message, signature));
  EXPECT_FALSE(verify_ed25519(key.public_base64(), message, "not base64!"));
}

TEST(Versions, ValidTexts) {
  for (const char* ok : {"1.0.6", "v2.1", "3", "1.2.0-beta.2", "123456.0.0"}) EXPECT_TRUE(is_valid_version(ok)) << ok;
  for (const char* bad : {"1.2.3.4", "1..2", "1.0.0-", "1.0.0-rc_1", "V1.0", "1234567.0", "", "v", "1.0 "})
    EXPECT_FALSE(is_valid_version(bad)) << bad;
}

TEST(Versions, Ordering) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  };
  const Case cases[] = {
      {"v1.10", "1.9", true},
      {"1.0", "1.0.0", false},
      {"1.0.0", "1.0", false},
      {"2.0.0", "2.0.0-beta", true},
      {"2.0.0-beta", "2.0.0", false},
      {"2.0.0-beta.9", "2.0.0-beta.10", true},  // labels compare as bytes
      {"2.0.0-beta", "2.0.0-beta.1", false},    // a prefix is older
      {" 1.0.7 ", "1.0.6", true},
      {"v1.0.6-beta", "1.0.6", false},
      {"1.0.6", "1.0.6", false},
      {"99999999999999999999.0", "1.0", false},  // does not fit: 0
  };
  for (const Case& c : cases) EXPECT_EQ(is_newer_version(c.a, c.b), c.newer) << c.a << " vs " << c.b;
  EXPECT_EQ(parse_version_number("12abc"), 12u);
  EXPECT_EQ(parse_version_number("x1"), 0u);
  EXPECT_EQ(parse_version_number("  7"), 7u);
}

}  // namespace
}  // namespace vl
