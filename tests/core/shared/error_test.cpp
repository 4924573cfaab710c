// test-label: foundation
#include "core/shared/error.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace vl {
namespace {

// Checks that io_error keeps the errno value as its code and puts path and system reason into the
// message, and that fail turns into a failed Result with its text.
TEST(Error, IoErrorNamesPathAndReason) {
  Error e = io_error("cannot open", "/tmp/x", ENOENT);
  EXPECT_EQ(e.kind, ErrorKind::Io);
  EXPECT_EQ(e.code, ENOENT);
  EXPECT_NE(e.message.find("/tmp/x"), std::string::npos);
  EXPECT_NE(e.message.find("No such file"), std::string::npos);
}

TEST(Error, ResultCarriesFailure) {
  Result<int> r = fail(ErrorKind::Invalid, "bad");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "bad");
  EXPECT_EQ(r.error().to_string(), "bad");
}

}  // namespace
}  // namespace vl
