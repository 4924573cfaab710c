// test-label: foundation
#include "core/shared/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl {
namespace {

// Every character of both white-space sets, with the set it belongs to.
struct SpaceCase {
  char32_t cp;
  bool js;
  bool unicode;
};

const std::vector<SpaceCase> kSpaceCases = {
    {0x09, true, true},    {0x0A, true, true},    {0x0B, true, true},   {0x0C, true, true},
    {0x0D, true, true},    {0x20, true, true},    {0x85, false, true},  {0xA0, true, true},
    {0x1680, true, true},  {0x2000, true, true},  {0x2005, true, true}, {0x200A, true, true},
    {0x2028, true, true},  {0x2029, true, true},  {0x202F, true, true}, {0x205F, true, true},
    {0x3000, true, true},  {0xFEFF, true, false}, {0x08, false, false}, {0x0E, false, false},
    {0x1F, false, false},  {0x84, false, false},  {0x86, false, false}, {0x9F, false, false},
    {0x167F, false, false}, {0x1FFF, false, false}, {0x200B, false, false},
    {0x2027, false, false}, {0x202A, false, false}, {0x205E, false, false},
    {0x2060, false, false}, {0x2FFF, false, false}, {0x3001, false, false},
    {0xFEFE, false, false}, {'a', false, false},
};

TEST(TextTest, WhiteSpaceSetsAtEveryBoundary) {
  for (const auto& c : kSpaceCases) {
    const bool js = c.js;
    const bool uni = c.unicode;
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.cp));
    EXPECT_EQ(is_js_space(c.cp), js);
    EXPECT_EQ(is_unicode_space(c.cp), uni);
    const std::string ch = encode_utf8(c.cp);
    const std::string text = ch + "x" + ch + "y" + ch;
    EXPECT_EQ(js_trim(text), js ? "x" + ch + "y" : text);
    EXPECT_EQ(unicode_trim(text), uni ? "x" + ch + "y" : text);
    EXPECT_EQ(js_trim_start(text), js ? "x" + ch + "y" + ch : text);
    EXPECT_EQ(js_trim_end(text), js ? ch + "x" + ch + "y" : text);
    EXPECT_EQ(unicode_trim_start(text), uni ? "x" + ch + "y" + ch : text);
    EXPECT_EQ(unicode_trim_end(text), uni ? ch + "x" + ch + "y" : text);
    EXPECT_EQ(contains_unicode_space("a" + ch + "b"), uni);
  }
}

TEST(TextTest, TrimsRunsAndStopsAtInvalidBytes) {
  EXPECT_EQ(js_trim(" \t\u3000\uFEFF a b \n\u00A0"), "a b");
  EXPECT_EQ(js_trim(" \t\n"), "");
  EXPECT_EQ(js_trim(""), "");
  EXPECT_EQ(unicode_trim("\u0085\u2028x\u0085"), "x");
  // An ill-formed byte is never white space, also at the end where decoding runs backwards.
  EXPECT_EQ(js_trim(" \xA0 "), "\xA0");
  EXPECT_EQ(js_trim(" \xC2 "), "\xC2");
  EXPECT_EQ(js_trim(" a\xE3\x80"), "a\xE3\x80");  // U+3000 cut short
  EXPECT_EQ(js_trim("\xE3\x80\x80\x80"), "\x80");
  EXPECT_FALSE(contains_unicode_space("\xC2"));
}

TEST(TextTest, Utf8ValidityAndReplacement) {
  struct Case {
    std::string in;
    bool valid;
    std::string replaced;
  };
  const std::vector<Case> cases = {
      {"", true, ""},
      {"abc 한국어 😀", true, "abc 한국어 😀"},
      {"a\xFFz", false, "a\uFFFDz"},
      {"\xC0\xAF", false, "\uFFFD\uFFFD"},               // overlong "/"
      {"\xE0\x80\xAF", false, "\uFFFD\uFFFD\uFFFD"},     // overlong, three bytes
      {"\xED\xA0\x80", false, "\uFFFD\uFFFD\uFFFD"},     // surrogate U+D800
      {"\xF4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82" "A", false, "\uFFFDA"},                // cut-short sequence: one U+FFFD
      {"\xF0\x9F\x98", false, "\uFFFD"},
      {"\x80\x80", false, "\uFFFD\uFFFD"},
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(is_valid_utf8(c.in), c.valid);
    EXPECT_EQ(to_valid_utf8(c.in), c.replaced);
  }
  EXPECT_EQ(code_points("a\xFF😀"), (std::vector<char32_t>{U'a', 0xFFFD, 0x1F600}));
  EXPECT_EQ(find_invalid_utf8("한a\xE2\x82"), 4u);
  EXPECT_EQ(find_invalid_utf8("한a"), std::string_view::npos);
  EXPECT_EQ(encode_utf8(0xD800), "\uFFFD");
  EXPECT_EQ(encode_utf8(0x110000), "\uFFFD");
  EXPECT_EQ(encode_utf8(0x10FFFF), "\xF4\x8F\xBF\xBF");
}

TEST(TextTest, Utf16Length) {
  struct Case {
    std::string in;
    std::size_t units;
  };
  const std::vector<Case> cases = {
      {"", 0},        {"abc", 3},           {"é", 1},        {"한국어", 3},
      {"😀", 2},      {"a😀b", 4},          {"𝄞𝄞", 4},      {"\xFF\xFE", 2},
      {"\xF0\x9F\x98", 1},  // a cut-short astral character is one replacement character
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_length(c.in), c.units) << c.in;
}

TEST(TextTest, TruncateUtf16NeverSplitsACharacter) {
  struct Case {
    std::string in;
    std::size_t max;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"a😀", 2, "a"},          {"a😀", 3, "a😀"},        {"a😀", 1, "a"},
      {"a😀", 0, ""},           {"한국어", 2, "한국"},     {"한국어", 3, "한국어"},
      {"😀😀", 3, "😀"},        {"😀😀", 1, ""},          {"abc", 10, "abc"},
      {"é😀x", 3, "é😀"},       {"é😀x", 2, "é"},         {"\xFF\xFF\xFF", 2, "\xFF\xFF"},
      {"a\xF0\x9F\x98" "b", 2, "a\xF0\x9F\x98"},  // an ill-formed subpart is kept whole
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in + " / " + std::to_string(c.max));
    const std::string_view cut = truncate_utf16(c.in, c.max);
    EXPECT_EQ(cut, c.out);
    EXPECT_EQ(cut.data(), c.in.data());  // a view into the input
    EXPECT_LE(utf16_length(cut), c.max);
  }
}

TEST(TextTest, UnicodeLowerCasing) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"ABC def", "abc def"},
      {"İ", "i\u0307"},          // full mapping, not locale-specific
      {"I", "i"},                // never the Turkish dotless i
      {"ΣΑΣ", "σας"},            // final sigma
      {"ΣΑΣ ΟΔΟΣ", "σας οδος"},
      {"ÀÉÎ Straße ẞ", "àéî straße ß"},
      {"ＡＢＣ", "ａｂｃ"},
      {"Ǆ", "ǆ"},
      {"한국어 😀", "한국어 😀"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower_unicode(c.in), c.out) << c.in;
  EXPECT_EQ(to_lower_unicode("A\xFF"), "a\uFFFD");
}

TEST(TextTest, AsciiCase) {
  EXPECT_EQ(to_lower_ascii("DaRK Ä"), "dark Ä");
  EXPECT_TRUE(equals_ignore_ascii_case("Dark", "dARK"));
  EXPECT_FALSE(equals_ignore_ascii_case("dark", "dar"));
  EXPECT_FALSE(equals_ignore_ascii_case("[", "{"));  // no folding outside the letters
  EXPECT_FALSE(equals_ignore_ascii_case("é", "É"));
}

}  // namespace
}  // namespace vl
