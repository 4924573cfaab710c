// test-label: foundation
#include "core/shared/paths.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(FileKey, ReplacesEveryUtf16UnitOutsideTheSafeSet) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"/Users/me/My Project/app", "_Users_me_My_Project_app"},
      {"abc-DEF_0.9", "abc-DEF_0.9"},
      {"", ""},
      {"caf\xC3\xA9", "caf_"},                  // é: one unit
      {"\xED\x95\x9C\xEA\xB8\x80", "__"},       // 한글: two units
      {"a\xF0\x9F\x98\x80z", "a__z"},          // emoji above U+FFFF: two units
      {"a\xFF\xFE" "b", "a__b"},                // ill-formed bytes: one each
      {"x:y\\z*?", "x_y_z__"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_key(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace vl
