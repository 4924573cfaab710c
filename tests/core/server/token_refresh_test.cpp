// test-label: server
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "core/server/api.h"
#include "core/shared/i18n.h"
#include "tests/core/server/server_fixture.h"
#include "tests/support/fake_team_server.h"

namespace vl {
namespace {

using test::FakeReply;
using test::FakeTeamServer;
using test::TempDataHome;

// Opens clients with open_api_client against a fake server on this machine and checks when a
// stored login is refreshed, what comes back when the refresh fails, and what is left in
// config.json. A fixture test typically writes a login whose expiry is an offset from this
// constant, programs the fake server's answer, opens a client, then looks at the client's token,
// the requests received and the stored session. The clock is frozen at this second through the
// client options, so the offsets give the same result on each run. The JwtExpiry test needs
// neither server nor folder and calls jwt_expiry directly.
constexpr std::int64_t kRefreshNow = 1'700'000'000;

// base64url without padding.
std::string b64url(const std::string& bytes) {
  // The last two characters are '-' and '_', where plain base64 has '+' and '/'.
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Old bits drift off the top of acc, which is harmless for an unsigned type: only the low `bits`
  // bits are still to be written, and there are never more than 12 of them.
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    acc = (acc << 8) | c;
    bits += 8;
    // For the single byte '{' (0x7B, 01111011) the loop writes 011110 = 30, 'e', and leaves two
    // bits, 11. The line after the loop pads them with zeros to 110000 = 48, 'w', giving "ew".
    while (bits >= 6) {
      bits -= 6;
      out.push_back(abc[(acc >> bits) & 63]);
    }
  }
  if (bits > 0) out.push_back(abc[(acc << (6 - bits)) & 63]);
  return out;
}

// The third segment is fixed text, not a real signature. That is enough here, because only the
// payload is read for its expiry.
std::string jwt(const std::string& payload) { return b64url(R"({"alg":"none"})") + "." + b64url(payload) + ".sig"; }

// GoogleTest builds a new fixture object for each test, so the request counts, the data folder and
// the log start empty every time.
class TokenRefreshTest : public ::testing::Test {
 protected:
  // The language is process-wide state. The tests compare English error texts, so it is switched
  // here and set to Korean again afterwards for tests that run later in the same process.
  void SetUp() override { set_current_lang(Lang::En); }
  void TearDown() override { set_current_lang(Lang::Ko); }

  // The log callback holds a pointer to the fixture, so a client opened with these options must
  // not outlive the test.
  ApiOptions options() {
    ApiOptions o;
    // The clock stands at the last millisecond of its second. An expiry 600 seconds ahead must
    // still count as 600 seconds, so this catches a conversion that rounds up, or compares
    // milliseconds, and sees less than 600.
    o.now_ms = [] { return kRefreshNow * 1000 + 999; };
    o.log = [this](std::string_view line) {
      std::lock_guard guard(log_mutex);
      log.emplace_back(line);
    };
    return o;
  }

  FakeTeamServer server;
  TempDataHome home;
  // Guards `log`, since the callback may run on several threads at once when clients are opened in
  // parallel. Tests that read the log take it too.
  std::mutex log_mutex;
  std::vector<std::string> log;
};

TEST_F(TokenRefreshTest, RefreshesAt599SecondsButNotAt600) {
  server.rotate_tokens("r0", kRefreshNow + 3600);
  // The slash at the end of the address is deliberate: the client's base is expected without it.
  home.write_login(server.base_url() + "/", "a0", "r0", kRefreshNow + 600);
  auto kept = open_api_client(home.path(), options());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->token, "a0");
  EXPECT_EQ(kept->base, server.base_url());
  EXPECT_EQ(server.refresh_count(), 0);

  // One second less than the kept case: 599 seconds left is under the limit of 600, so the token
  // is replaced although it has not expired.
  home.write_login(server.base_url(), "a0", "r0", kRefreshNow + 599);
  auto fresh = open_api_client(home.path(), options());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->token, "access-1");
  ASSERT_EQ(server.refresh_count(), 1);
  auto sent = server.requests_to("/api/v1/auth/refresh").at(0);
  // The refresh token travels in the body alone, and the old access token is not sent along.
  EXPECT_EQ(sent.authorization, "");
  EXPECT_EQ(sent.body, R"({"refresh_token":"r0"})");
  // All three session fields must be replaced together, while webUrl survives the rewrite of the
  // file.
  EXPECT_EQ(config_session(home.config()), (LoginSession{"access-1", "refresh-1", kRefreshNow + 3600}));
  EXPECT_EQ(home.config()["webUrl"], server.base_url());
}

TEST_F(TokenRefreshTest, ExpiryComesFromTheTokenWhenNotStored) {
  server.rotate_tokens("r0", kRefreshNow + 3600);
  // With no stored expiry and a token that is not a JWT there is nothing to judge by, so the token
  // is used as it is.
  home.write_login(server.base_url(), "opaque-token", "r0", std::nullopt);
  EXPECT_EQ(open_api_client(home.path(), options())->token, "opaque-token");  // never refreshed
  // Here the payload's exp lies 10.7 seconds ahead, well under 600, so a refresh is due. The count
  // of 1 below covers both opens, which shows that the first one sent nothing.
  home.write_login(server.base_url(), jwt(R"({"sub":"u","exp":)" + std::to_string(kRefreshNow + 10) + ".7}"), "r0",
                   std::nullopt);
  EXPECT_EQ(open_api_client(home.path(), options())->token, "access-1");
  EXPECT_EQ(server.refresh_count(), 1);
}

TEST(JwtExpiry, ReadsExpOfThePayload) {
  EXPECT_EQ(jwt_expiry(jwt(R"({"exp":1700000000})")), 1700000000);
  // The fraction is cut off, not rounded: 1700000000.9 gives 1700000000.
  EXPECT_EQ(jwt_expiry(jwt(R"({"exp":1700000000.9})")), 1700000000);
  // A quoted number is not taken as an expiry, and neither is a payload that is valid JSON but no
  // object.
  EXPECT_EQ(jwt_expiry(jwt(R"({"exp":"1700000000"})")), std::nullopt);
  EXPECT_EQ(jwt_expiry(jwt(R"([1])")), std::nullopt);
  EXPECT_EQ(jwt_expiry("no-dot"), std::nullopt);
  EXPECT_EQ(jwt_expiry("a.!!!.c"), std::nullopt);
  // The nine payload bytes encode to exactly twelve characters, so the "==" is surplus padding.
  // The token also has no third segment, and the expiry is still read.
  EXPECT_EQ(jwt_expiry("a." + b64url(R"({"exp":5})") + "=="), 5);  // padding tolerated
}

// The outcome depends on two things. While the old token is still valid, a failed refresh falls
// back to it; once it has expired, the failure is returned, as a network error for a 500 or an
// answer that is not JSON, and as a lost login for a 401, a 409 or an answer without both tokens.
TEST_F(TokenRefreshTest, FailedRefreshFallsBack) {
  struct Case {
    const char* name;
    FakeReply refresh_reply;
    // Seconds from kRefreshNow. 100 is under the refresh limit but still valid, and 0 already
    // counts as expired.
    std::int64_t expires_in;
    ApiResult<std::string> want;  // the client's token, or the failure
  } cases[] = {
      {"500, expired", FakeReply::error(500, "db down"), -10, std::unexpected(ApiError::network("db down"))},
      {"500, still valid", FakeReply::error(500, "db down"), 100, "a0"},
      {"401, expired", FakeReply::error(401, "revoked"), -10, std::unexpected(ApiError::login())},
      {"409, expired", FakeReply::error(409, "odd"), -10, std::unexpected(ApiError::login())},
      {"no tokens, expired", FakeReply::json(R"({"access_token":"x"})"), 0, std::unexpected(ApiError::login())},
      {"portal page, expired", FakeReply::text("<html/>"), -1,
       std::unexpected(ApiError::network("The server's answer is not JSON"))},
      {"redirect is not re-posted", FakeReply::redirect(307, "/api/v1/auth/refresh-again"), -10,
       std::unexpected(ApiError::login())},
      // A server that moved elsewhere is out of reach, not a lost login: records wait for it.
      {"moved, expired", FakeReply::redirect(308, "https://moved.example.invalid/api/v1/auth/refresh"), -10,
       std::unexpected(ApiError::moved("https://moved.example.invalid:443"))},
  };
  for (const auto& c : cases) {
    server.on("POST", "/api/v1/auth/refresh", c.refresh_reply);
    home.write_login(server.base_url(), "a0", "r0", kRefreshNow + c.expires_in);
    auto client = open_api_client(home.path(), options());
    // Success and failure are folded into one type so that a single comparison covers both; a
    // client without a token would show up as "".
    ApiResult<std::string> got = client ? ApiResult<std::string>(client->token.value_or(""))
                                        : std::unexpected(client.error());
    EXPECT_EQ(got, c.want) << c.name;
    // A failed refresh must leave the stored login alone.
    EXPECT_EQ(config_session(home.config())->access_token, "a0") << c.name;
  }
  // The 307 points at this same server, so a followed redirect would have been recorded here.
  EXPECT_TRUE(server.requests_to("/api/v1/auth/refresh-again").empty());
}

TEST_F(TokenRefreshTest, AdoptsTheTokenAnotherProcessStored) {
  home.write_login(server.base_url(), "a0", "r0", kRefreshNow - 5);
  // The handler stores the other login before it answers 401, so the new file is in place when the
  // client sees the failure. The client has to read config.json again instead of reporting a lost
  // login.
  server.on_handler("POST", "/api/v1/auth/refresh", [&](const test::RecordedRequest&) {
    // The companion program refreshed first and rotated the refresh token away.
    home.write_login(server.base_url(), "theirs", "r1", kRefreshNow + 3000);
    return FakeReply::error(401, "refresh token already used");
  });
  auto client = open_api_client(home.path(), options());
  ASSERT_TRUE(client);
  EXPECT_EQ(client->token, "theirs");
}

TEST_F(TokenRefreshTest, ConcurrentOpensSendOneRefresh) {
  // The delay keeps the first refresh open long enough for the other threads to arrive while it is
  // under way.
  server.rotate_tokens("r0", kRefreshNow + 3600, std::chrono::milliseconds(200));
  // 30 seconds left means due but still valid, so a thread that fell back to the old token would
  // return "a0" and fail the comparison below.
  home.write_login(server.base_url(), "a0", "r0", kRefreshNow + 30);
  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock.
  std::vector<std::string> tokens(6);
  {
    // The inner block ends the life of these threads: jthread joins in its destructor, so the
    // checks below see finished results.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < tokens.size(); ++i)
      threads.emplace_back([&, i] {
        auto client = open_api_client(home.path(), options());
        tokens[i] = client ? client->token.value_or("") : api_error_text(client.error());
      });
  }
  EXPECT_EQ(server.refresh_count(), 1);
  for (const auto& t : tokens) EXPECT_EQ(t, "access-1");
  EXPECT_EQ(config_session(home.config())->refresh_token, "refresh-1");
}

TEST_F(TokenRefreshTest, UnwritableConfigKeepsTheNewClientAndLogs) {
  home.write_login(server.base_url(), "a0", "r0", kRefreshNow - 5);
  // While the refresh is under way, config.json turns into a folder that cannot be replaced.
  server.rotate_tokens("r0", kRefreshNow + 3600, std::chrono::milliseconds(300));
  // Waits until the refresh request has arrived, then uses the server's delay to swap the file for
  // a folder. The folder gets a child because an empty one might still be replaced by a rename.
  std::jthread breaker([&] {
    ASSERT_TRUE(server.wait_for_requests(1));
    // The file has to go first, since a folder cannot be created under the name of an existing
    // file.
    std::filesystem::remove(home.file("config.json"));
    std::filesystem::create_directories(home.file("config.json/inside"));
  });
  auto client = open_api_client(home.path(), options());
  breaker.join();
  ASSERT_TRUE(client);
  EXPECT_EQ(client->token, "access-1");
  std::lock_guard guard(log_mutex);
  // The failed write costs one log line that names the file but must not contain either of the new
  // tokens.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("config.json"), std::string::npos);
  EXPECT_EQ(log[0].find("access-1"), std::string::npos);
  EXPECT_EQ(log[0].find("refresh-1"), std::string::npos);
}

TEST_F(TokenRefreshTest, NoUsableLoginIsLogin) {
  // Nothing has written config.json yet, so this is the case of a missing file. The texts below
  // lack webUrl, leave it empty, lack the refresh token, or are no object at all.
  EXPECT_EQ(open_api_client(home.path(), options()), std::unexpected(ApiError::login()));
  for (const char* text : {R"({"session":{"access_token":"a","refresh_token":"r"}})",
                           R"({"webUrl":"","session":{"access_token":"a","refresh_token":"r"}})",
                           R"({"webUrl":"https://t.example","session":{"access_token":"a"}})", "[]"}) {
    ASSERT_TRUE(write_file_atomic(home.file("config.json"), text));
    EXPECT_EQ(open_api_client(home.path(), options()), std::unexpected(ApiError::login())) << text;
  }
  EXPECT_TRUE(server.requests().empty());
}

// Plain http to another machine gets no token and no refresh; "0.0.0.0" is not a loopback
// name, yet Linux connects it to this machine, where the fake server would see the token.
TEST_F(TokenRefreshTest, PlainHttpOffThisMachineGetsNoToken) {
  // Both routes answer with success, so a request that slipped out would look like a working login
  // and not be hidden by an error.
  server.on("GET", "/api/v1/me", FakeReply::json(R"({"ok":true})"));
  server.on("POST", "/api/v1/auth/refresh", FakeReply::json(R"({"access_token":"new","refresh_token":"r2"})"));
  const std::string port = std::to_string(server.port());
  const std::string wildcard = "http://0.0.0.0:" + port;
  struct Case {
    const char* name;
    std::string web_url;
    std::optional<std::int64_t> expires_at;  // kRefreshNow: a refresh is due
    std::optional<std::string> refused;      // the origin named, or none when the token goes
  };
  // The refused origin is a normalised form of the address: user name, password and closing slash
  // are dropped, and port 80 is spelled out when none is given.
  const std::vector<Case> cases = {
      {"wildcard address", wildcard, std::nullopt, "http://0.0.0.0:" + port},
      {"wildcard, refresh due", wildcard, kRefreshNow, "http://0.0.0.0:" + port},
      {"credentials in the address", "http://ann:pw@0.0.0.0:" + port + "/", std::nullopt, "http://0.0.0.0:" + port},
      {"a name off this machine", "http://team.example.invalid", kRefreshNow, "http://team.example.invalid:80"},
      {"loopback address", server.base_url(), std::nullopt, std::nullopt},
      {"localhost", "http://localhost:" + port, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests pile up over the cases, so each case compares with the count at its own start.
    const std::size_t before = server.requests().size();
    home.write_login(c.web_url, "secret-token", "secret-refresh", c.expires_at);
    auto client = open_api_client(home.path(), options());
    // A client made by hand with the address gets no further.
    auto by_hand = api_get(new_api_client(c.web_url, "secret-token", options()), "me");
    if (c.refused) {
      const ApiError want = ApiError::plain_http(*c.refused);
      EXPECT_EQ(client, std::unexpected(want));
      EXPECT_EQ(by_hand, std::unexpected(want));
      EXPECT_EQ(api_error_text(want),
                "Use an https address — plain http only works for a server on this computer (" + *c.refused + ")");
      EXPECT_EQ(server.requests().size(), before);
    } else {
      ASSERT_TRUE(client);
      EXPECT_TRUE(api_get(*client, "me"));
      EXPECT_TRUE(by_hand);
      // One request from the opened client and one from the client made by hand. Opening sent
      // none, since these cases have no stored expiry and the token is not a JWT.
      EXPECT_EQ(server.requests().size(), before + 2);
    }
  }
  std::lock_guard guard(log_mutex);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace vl
