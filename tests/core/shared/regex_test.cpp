// test-label: foundation
#include "core/shared/regex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/shared/text.h"

namespace vl {
namespace {

// The spliced white-space classes hold exactly the characters of the text helpers' sets.
TEST(RegexTest, WhiteSpaceClassesMatchTheTextSets) {
  const RE2 js{std::string(kReJsSpace)};
  const RE2 uni{std::string(kReUnicodeSpace)};
  const RE2 js_not(VL_RE_JS_NOT_SPACE);
  const RE2 uni_not(VL_RE_UNICODE_NOT_SPACE);
  ASSERT_TRUE(js.ok() && uni.ok() && js_not.ok() && uni_not.ok());
  for (char32_t cp = 0; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string ch = encode_utf8(cp);
    ASSERT_EQ(RE2::FullMatch(ch, js), is_js_space(cp)) << std::hex << static_cast<unsigned>(cp);
    ASSERT_EQ(RE2::FullMatch(ch, uni), is_unicode_space(cp)) << std::hex << static_cast<unsigned>(cp);
    ASSERT_NE(RE2::FullMatch(ch, js_not), is_js_space(cp)) << std::hex << static_cast<unsigned>(cp);
    ASSERT_NE(RE2::FullMatch(ch, uni_not), is_unicode_space(cp)) << std::hex << static_cast<unsigned>(cp);
  }
  // RE2's own \s is ASCII only, which is why the classes exist.
  EXPECT_FALSE(RE2::FullMatch("\u3000", R"(\s)"));
}

TEST(RegexTest, UnicodeWordClass) {
  const RE2 word{std::string(kReUnicodeWord)};
  ASSERT_TRUE(word.ok()) << word.error();
  for (const char* w : {"a", "Z", "_", "٣", "é", "ǅ", "Ⅻ", "\u0301", "Ⓐ", "\u200D", "‿", "한", "ß"})
    EXPECT_TRUE(RE2::FullMatch(w, word)) << w;
  for (const char* n : {"-", " ", "!", "€", "😀", "\u2060", "\u3000", "。"})
    EXPECT_FALSE(RE2::FullMatch(n, word)) << n;
  EXPECT_TRUE(RE2::FullMatch("x", VL_RE_JS_DOT));
  for (const char* end : {"\n", "\r", "\u2028", "\u2029"}) EXPECT_FALSE(RE2::FullMatch(end, VL_RE_JS_DOT));
}

TEST(RegexTest, AsciiCaseInsensitiveRewrite) {
  struct Case {
    const char* in;
    const char* out;
  };
  const std::vector<Case> cases = {
      {"My request", "[Mm][yY] [rR][eE][qQ][uU][eE][sS][tT]"},
      {"[a-z][a-z0-9_-]*", "[a-zA-Z][a-z0-9_A-Z-]*"},
      {"[^A-Fx]", "[^A-Fxa-fX]"},
      {"[Z-a]", "[Z-aAz]"},  // a range across the letters folds only its letters
      {R"(\d+\s\x{2028}\x41\pL\p{Hangul})", R"(\d+\s\x{2028}\x41\pL\p{Hangul})"},
      {"(?P<tag>ab)(?:c)(?s:d)", "(?P<tag>[aA][bB])(?:[cC])(?s:[dD])"},
      {"[[:alpha:]q]", "[[:alpha:]qQ]"},
      {"[]a]", "[]aA]"},
      {"[-a]", "[-aA]"},
      {"[a-]", "[aA-]"},
      {R"([a\-])", R"([a\-A])"},
      {R"(\Qa.b\E+)", R"([aA]\.[bB]+)"},
      {"한a", "한[aA]"},
  };
  for (const auto& c : cases) EXPECT_EQ(ascii_case_insensitive(c.in), c.out) << c.in;
}

// Over ASCII text the rewrite matches what (?i) matches; beyond it, only exact characters.
TEST(RegexTest, AsciiCaseInsensitiveBehavesLikeAsciiFolding) {
  const std::vector<std::string> patterns = {
      "<(ide_opened_file|system-reminder|local-command-[a-z-]+)>",
      R"(^\[(system notification|request interrupted|image:))",
      "[a-z][a-z0-9_-]*",
      "[^k]+",
      "Kelvin sk",
  };
  const std::vector<std::string> texts = {
      "<IDE_OPENED_FILE>", "<System-Reminder>", "<local-command-STDOUT>", "[System Notification]",
      "[IMAGE: x]",        "Ab_9-",             "KKK",                    "xyz",
      "kelvin SK",         "<ide_opened_filex>", "[systemnotification]",  "",
  };
  for (const auto& p : patterns) {
    const RE2 folded(ascii_case_insensitive(p));
    const RE2 reference("(?i)" + p);
    ASSERT_TRUE(folded.ok()) << p << ": " << folded.error();
    for (const auto& t : texts) {
      EXPECT_EQ(RE2::PartialMatch(t, folded), RE2::PartialMatch(t, reference)) << p << " / " << t;
      EXPECT_EQ(RE2::FullMatch(t, folded), RE2::FullMatch(t, reference)) << p << " / " << t;
    }
  }
  // The two characters that Unicode folding adds to ASCII letters.
  EXPECT_TRUE(RE2::FullMatch("\u017F", "(?i)s"));
  EXPECT_TRUE(RE2::FullMatch("\u212A", "(?i)k"));
  EXPECT_FALSE(RE2::FullMatch("\u017F", ascii_case_insensitive("s")));
  EXPECT_FALSE(RE2::FullMatch("\u212A", ascii_case_insensitive("k")));
  EXPECT_FALSE(RE2::FullMatch("\u212A", ascii_case_insensitive("[a-z]")));
  EXPECT_TRUE(RE2::FullMatch("\u212A", ascii_case_insensitive("[^a-z]")));
}

TEST(RegexTest, PatternRegistersAndReportsWhereItIs) {
  const auto before = registered_patterns();
  {
    const Pattern good{"^#{1,6}" VL_RE_JS_SPACE "+"};
    const Pattern bad{"x(?=y)"};  // a lookahead, which RE2 cannot run
    const auto during = registered_patterns();
    EXPECT_EQ(during.size(), before.size() + 2);
    EXPECT_NE(std::find(during.begin(), during.end(), &good), during.end());
    EXPECT_TRUE(good.ok());
    EXPECT_TRUE(RE2::PartialMatch("##\u3000Title", good));
    std::string captured;
    const Pattern group{"(?P<word>[a-z]+)"};
    EXPECT_TRUE(RE2::PartialMatch("12 abc", group, &captured));
    EXPECT_EQ(captured, "abc");
    EXPECT_EQ(group->NumberOfCapturingGroups(), 1);
    EXPECT_FALSE(bad.ok());
    EXPECT_FALSE(bad.error().empty());
    EXPECT_FALSE(RE2::PartialMatch("x", bad));
    EXPECT_TRUE(std::string(bad.where().file_name()).ends_with("regex_test.cpp"));
    EXPECT_GT(bad.where().line(), 0u);
  }
  EXPECT_EQ(registered_patterns(), before);
}

}  // namespace
}  // namespace vl
