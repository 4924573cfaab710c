// test-label: server
#include "core/server/login.h"
#include "core/server/error.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/core/server/server_fixture.h"

namespace vl {
namespace {

using test::TempDataHome;

// Leaves every other field at its default, which stands for a login that posted no refresh token,
// expiry, user or origin.
LoginTokens access_only(std::string access) {
  LoginTokens tokens;
  tokens.access_token = std::move(access);
  return tokens;
}

TEST(LoginTokens, ParsesThePostedObject) {
  auto full = parse_login_tokens(Json::parse(
      R"({"access_token":"a","refresh_token":"r","expires_at":1700000000.5,"user_id":"u1","session_origin":"own","state":"s"})"));
  // The fraction of the expiry is cut off, and the extra "state" member is ignored.
  EXPECT_EQ(full, (LoginTokens{"a", "r", 1700000000, "u1", "own"}));
  // Optional members of the wrong type do not spoil the login: a numeric refresh token becomes an
  // empty string and a textual expiry becomes none.
  auto minimal = parse_login_tokens(Json::parse(R"({"access_token":"a","refresh_token":3,"expires_at":"soon"})"));
  EXPECT_EQ(minimal, (LoginTokens{"a", "", std::nullopt, std::nullopt, std::nullopt}));
  // The origin is matched exactly, so a different case or an unknown word counts as not given.
  for (const char* origin : {"Own", "cli"})
    EXPECT_EQ(parse_login_tokens(Json::parse(std::string(R"({"access_token":"a","session_origin":")") + origin + "\"}"))
                  ->session_origin,
              std::nullopt);
  // The access token is the one hard requirement: without a string there, or without an object
  // around it, nothing is returned.
  EXPECT_FALSE(parse_login_tokens(Json::parse(R"({"access_token":1})")));
  EXPECT_FALSE(parse_login_tokens(Json::parse(R"(["access_token"])")));
}

// Storing a login reads the language variables, so the fixture clears them to make results
// independent of the machine. Tests then set just what they need.
class StoreLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVars) {
      // The value is copied into saved_ before the variable is removed, since the pointer from
      // getenv need not stay valid after that.
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    // Clearing everything first also removes variables that a test set but that did not exist
    // before; restoring the saved ones alone would leave those behind.
    for (const char* name : kVars) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  // A language variable that a test sets must be listed here, or its value leaks into later tests.
  static constexpr const char* kVars[] = {"VORLANE_LANG", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<std::string, std::string>> saved_;
  TempDataHome home;
};

TEST_F(StoreLoginTest, StoresOnlyAccessTokenAsBrowserSession) {
  ASSERT_TRUE(write_file_atomic(home.file("config.json"),
                                R"({"machineId":"mac_1","userId":"old","webUrl":"x","extra":[1]})"));
  // The old userId is removed because the new tokens name no user, so it cannot be mistaken for
  // theirs. webUrl is updated in place without its slashes, unrelated members stay, and a login
  // without an origin is stored as "browser".
  auto stored = store_login_result(home.path(), "https://team.example//", access_only("a"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(try_read_file(home.file("config.json")).value_or(""),
            "{\n"
            "  \"machineId\": \"mac_1\",\n"
            "  \"webUrl\": \"https://team.example\",\n"
            "  \"extra\": [\n"
            "    1\n"
            "  ],\n"
            "  \"session\": {\n"
            "    \"access_token\": \"a\",\n"
            "    \"refresh_token\": \"\"\n"
            "  },\n"
            "  \"sessionOrigin\": \"browser\",\n"
            "  \"summaryLang\": \"en\"\n"
            "}");
  // The caller gets the same config that was written, so it has no need to read the file again.
  EXPECT_EQ(*stored, home.config());
}

TEST_F(StoreLoginTest, SummaryLanguageComesFromTheFirstUsableVariable) {
  // An empty value and one that is not valid UTF-8 are skipped and the next variable decides. A
  // readable value that is not Korean, such as ja_JP, ends the search with "en", which is also the
  // result when nothing is set.
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    const char* want;
  } cases[] = {
      {{{"LANG", "ko_KR.UTF-8"}}, "ko"},
      {{{"VORLANE_LANG", "en"}, {"LANG", "ko_KR.UTF-8"}}, "en"},
      {{{"LANG", "ja_JP.UTF-8"}}, "en"},
      {{{"LC_ALL", ""}, {"LANG", "ko_KR.UTF-8"}}, "ko"},
      {{{"LC_MESSAGES", "\xff\xfe"}, {"LANG", "ko"}}, "ko"},
      {{}, "en"},
  };
  for (const auto& c : cases) {
    // Removes what the previous case set; otherwise its VORLANE_LANG would still decide the next
    // one.
    for (const char* name : kVars) ::unsetenv(name);
    for (const auto& [name, value] : c.env) ::setenv(name, value, 1);
    ASSERT_TRUE(write_file_atomic(home.file("config.json"), "not json"));  // replaced by a fresh object
    auto stored = store_login_result(home.path(), "https://t.example", LoginTokens{"a", "r", 5, "u", "own"});
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["summaryLang"], c.want) << c.env.size();
    // Starting from a fresh object, this also fixes the order in which the members are added.
    EXPECT_EQ(stringify(*stored),
              std::string(R"({"webUrl":"https://t.example","userId":"u","session":{"access_token":"a","refresh_token":"r","expires_at":5},"sessionOrigin":"own","summaryLang":")") +
                  c.want + "\"}");
  }
  // An existing choice stays whatever the environment says.
  ::setenv("LANG", "en_US.UTF-8", 1);
  ASSERT_TRUE(write_file_atomic(home.file("config.json"), R"({"summaryLang":"ko"})"));
  EXPECT_EQ((*store_login_result(home.path(), "https://t.example", access_only("a")))["summaryLang"], "ko");
}

TEST_F(StoreLoginTest, WriteFailureIsReturned) {
  ASSERT_TRUE(write_file_atomic(home.file("file"), "x"));
  // The data folder given here is a regular file, so config.json cannot be created below it.
  auto stored = store_login_result(home.file("file"), "https://t.example", access_only("a"));
  ASSERT_FALSE(stored);
  EXPECT_EQ(io_error_to_core_error(stored.error()).code, "IO");
}

TEST(CallbackResponse, WritesHeadersInOrder) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // Both answers are short enough for the socket buffer, so they can be written before anyone
  // reads and no second thread is needed.
  write_callback_response("access-control-allow-origin: *\r\n", fds[0], "200 OK", "Logged in.");
  write_callback_response("", fds[0], "204 No Content", "");
  ::close(fds[0]);
  std::string got;
  char buf[512];
  // The loop ends when read returns 0, which happens only because the writing end was closed
  // first; otherwise it would block.
  for (ssize_t n; (n = ::read(fds[1], buf, sizeof buf)) > 0;) got.append(buf, n);
  ::close(fds[1]);
  // Extra headers come directly after the status line. The content length counts the body's bytes,
  // 10 for "Logged in.", and is sent as 0 for an empty body.
  EXPECT_EQ(got,
            "HTTP/1.1 200 OK\r\naccess-control-allow-origin: *\r\n"
            "content-type: text/plain; charset=utf-8\r\ncontent-length: 10\r\nconnection: close\r\n\r\n"
            "Logged in."
            "HTTP/1.1 204 No Content\r\n"
            "content-type: text/plain; charset=utf-8\r\ncontent-length: 0\r\nconnection: close\r\n\r\n");
  // A peer that went away costs nothing (no SIGPIPE).
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ::close(fds[1]);
  // Writing to a socket whose peer is closed raises SIGPIPE by default, which would end the whole
  // test program; reaching the next line is the check.
  write_callback_response("", fds[0], "404 Not Found", "");
  ::close(fds[0]);
}

}  // namespace
}  // namespace vl
