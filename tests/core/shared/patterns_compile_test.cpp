// test-label: foundation
// test-links: -Wl,--whole-archive vl-core -Wl,--no-whole-archive
//
// Links every object of the core library (whole archive), so that each namespace-scope
// vl::Pattern of the project is constructed and registered before main, and checks that all
// of them compile with RE2.
#include <gtest/gtest.h>

#include <string>

#include "core/shared/regex.h"

namespace vl {
namespace {

TEST(PatternsCompileTest, EveryPatternOfTheProjectCompiles) {
  for (const Pattern* p : registered_patterns()) {
    EXPECT_TRUE(p->ok()) << p->where().file_name() << ":" << p->where().line() << ": pattern \""
                         << p->pattern() << "\" does not compile: " << p->error();
  }
}

}  // namespace
}  // namespace vl
