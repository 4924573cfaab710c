// test-label: server
#include "core/server/api.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/shared/i18n.h"
#include "tests/support/fake_team_server.h"

namespace vl {
namespace {

using test::FakeReply;
using test::FakeTeamServer;

// Each test gets its own fake server, so replies and recorded requests never carry over. The
// language is pinned to English because several expected results contain translated detail text;
// TearDown sets Korean again because the language setting outlives the fixture.
class ApiClientTest : public ::testing::Test {
 protected:
  void SetUp() override { set_current_lang(Lang::En); }
  void TearDown() override { set_current_lang(Lang::Ko); }
  FakeTeamServer server;
};

TEST_F(ApiClientTest, MapsEveryKindOfAnswer) {
  // The whole ApiResult is compared, so a case states either the parsed JSON or the exact error,
  // never just success or failure.
  struct Case {
    const char* name;
    FakeReply reply;
    ApiResult<Json> want;
  };
  // The expected value equals the uncompressed JSON, so the client has to undo the gzip encoding
  // before it parses.
  FakeReply gz = FakeReply::json(R"({"z":[1,2]})");
  gz.gzip = true;
  // The byte 0xff cannot occur in UTF-8. The hex escape ends at the following backslash, so
  // exactly one bad byte goes into the string.
  FakeReply bad_utf8 = FakeReply::json("{\"a\":\"\xff\"}");
  const std::string not_json = "The server's answer is not JSON";
  // An empty success becomes JSON null. A 401 is a login error whatever its text says, while 404
  // and 503 count as network failures. Other 4xx answers are rejections that carry status, code
  // and text; "error" and "code" are used only when they are strings, so 5 and 7 give an empty
  // code and "HTTP 400". A redirect to another origin reports that origin without its path, or an
  // empty string when the target is not http or https.
  std::vector<Case> cases = {
      {"ok", FakeReply::json(R"({"a":1})"), Json::parse(R"({"a":1})")},
      {"no content", FakeReply::empty(204), Json(nullptr)},
      {"empty 200", FakeReply::empty(200), Json(nullptr)},
      {"gzip", gz, Json::parse(R"({"z":[1,2]})")},
      {"portal page", FakeReply::text("<html>Sign in to the Wi-Fi</html>"),
       std::unexpected(ApiError::network(not_json))},
      {"bad utf-8", bad_utf8, std::unexpected(ApiError::network(not_json))},
      {"401", FakeReply::error(401, "expired"), std::unexpected(ApiError::login())},
      {"404", FakeReply::empty(404),
       std::unexpected(ApiError::network("The server has no such API — it needs an update"))},
      {"503 error text", FakeReply::error(503, "maintenance"),
       std::unexpected(ApiError::network("maintenance"))},
      {"503 page", FakeReply::text("<h1>Bad gateway</h1>", 503),
       std::unexpected(ApiError::network("HTTP 503"))},
      {"409 with code", FakeReply::error(409, "already done", "DUP"),
       std::unexpected(ApiError::rejected(409, "DUP", "already done"))},
      {"409 empty", FakeReply::empty(409), std::unexpected(ApiError::rejected(409, "", "HTTP 409"))},
      {"400 odd members", FakeReply::json(R"({"error":5,"code":7})", 400),
       std::unexpected(ApiError::rejected(400, "", "HTTP 400"))},
      {"302 elsewhere", FakeReply::redirect(302, "http://localhost:1/api/v1/x"),
       std::unexpected(ApiError::moved("http://localhost:1"))},
      {"302 to another scheme", FakeReply::redirect(302, "ftp://files.example/x"), std::unexpected(ApiError::moved(""))},
  };
  ApiClient client = new_api_client(server.base_url(), "tok");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // One path per case keeps the replies apart. Case 3 is registered as /api/v1/case3 but
    // requested as "case3", because the client adds the /api/v1/ prefix itself.
    std::string path = "/api/v1/case" + std::to_string(i);
    server.on("GET", path, cases[i].reply);
    EXPECT_EQ(api_get(client, "case" + std::to_string(i)), cases[i].want) << cases[i].name;
  }
}

TEST_F(ApiClientTest, ErrorTextsInKoreanAndEnglish) {
  // Only the client's own wording changes with the language; text from a server passes through as
  // it is. A status is appended to such text, as in "already done (409)", but "HTTP 409" does not
  // get it twice and status 0 adds nothing.
  struct Case {
    ApiError error;
    const char* en;
    const char* ko;
  } cases[] = {
      {ApiError::network("timeout"), "Could not reach the server — timeout", "서버에 닿지 못했습니다 — timeout"},
      {ApiError::login(), "Not logged in", "로그인이 필요합니다"},
      {ApiError::rejected(409, "C", "already done"), "already done (409)", "already done (409)"},
      {ApiError::rejected(409, "", "HTTP 409"), "HTTP 409", "HTTP 409"},
      {ApiError::rejected(0, "", "refused"), "refused", "refused"},
  };
  for (const auto& c : cases) {
    // The errors were built before the loop, so switching here shows that the sentence around the
    // detail is chosen when api_error_text runs.
    set_current_lang(Lang::En);
    EXPECT_EQ(api_error_text(c.error), c.en);
    set_current_lang(Lang::Ko);
    EXPECT_EQ(api_error_text(c.error), c.ko);
  }
  // The missing-API detail is written in the language of the moment.
  server.on("GET", "/api/v1/gone", FakeReply::empty(404));
  // The language has to be set before the request: the detail for a 404 is stored in the error at
  // that point, and api_error_text later only puts its prefix in front.
  set_current_lang(Lang::Ko);
  auto ko = api_get(new_api_client(server.base_url(), "t"), "gone");
  ASSERT_FALSE(ko);
  EXPECT_EQ(api_error_text(ko.error()),
            "서버에 닿지 못했습니다 — 서버에 이 API 가 없습니다 — 서버를 업데이트해야 합니다");
  set_current_lang(Lang::En);
  auto en = api_get(new_api_client(server.base_url(), "t"), "gone");
  ASSERT_FALSE(en);
  EXPECT_EQ(api_error_text(en.error()),
            "Could not reach the server — The server has no such API — it needs an update");
  // As a vl::Error for callers that carry those.
  Error as_error = to_error(ApiError::rejected(409, "C", "m"));
  EXPECT_EQ(as_error.kind, ErrorKind::Rejected);
  // The numeric code of the general Error is the HTTP status, not the server's own code string
  // "C".
  EXPECT_EQ(as_error.code, 409);
}

TEST_F(ApiClientTest, BuildsUrlHeadersAndBodies) {
  server.on("GET", "/api/v1/projects/p1", FakeReply::json("{}"));
  server.on("POST", "/api/v1/live", FakeReply::json("{}"));
  server.on("PUT", "/api/v1/machines/m1", FakeReply::empty(204));
  // Extra slashes are dropped on both sides of the join: two at the end of the base here, two at
  // the start of the path below. The server must still see /api/v1/projects/p1.
  ApiClient client = new_api_client(server.base_url() + "//", "tok-1");
  EXPECT_EQ(client.base, server.base_url());
  ASSERT_TRUE(api_get(client, "//projects/p1"));
  Json body = Json::parse(R"({"payload":{"text":"한글 \"q\""},"end":false})");
  ASSERT_TRUE(api_post_json(client, "live", body));
  ASSERT_TRUE(api_put_json(client, "/machines/m1", Json::parse(R"({"label":"box"})")));

  auto requests = server.requests();
  // An ASSERT, because the indexing below would run past the end of the vector if a request were
  // absent.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/api/v1/projects/p1");
  for (const auto& r : requests) EXPECT_EQ(r.authorization, "Bearer tok-1") << r.path;
  EXPECT_EQ(requests[1].method, "POST");
  // The body is compared as text, which fixes the compact form, the unescaped Korean and the
  // member order: "payload" stays ahead of "end", where sorting by key would swap them.
  EXPECT_EQ(requests[1].body, R"({"payload":{"text":"한글 \"q\""},"end":false})");
  EXPECT_EQ(requests[1].content_type, "application/json");
  EXPECT_EQ(requests[2].method, "PUT");
  EXPECT_EQ(requests[2].body, R"({"label":"box"})");
}

// A missing token is settled on the client side for all three verbs, with the same login error a
// 401 would give.
TEST_F(ApiClientTest, WithoutTokenNothingIsSent) {
  ApiClient client = new_api_client(server.base_url(), std::nullopt);
  EXPECT_EQ(api_get(client, "x"), std::unexpected(ApiError::login()));
  EXPECT_EQ(api_post_json(client, "x", Json::object()), std::unexpected(ApiError::login()));
  EXPECT_EQ(api_put_json(client, "x", Json::object()), std::unexpected(ApiError::login()));
  // A token that would break its header line is no token.
  ApiClient broken = new_api_client(server.base_url(), "tok\r\nx-injected: 1");
  // The CR LF would end the Authorization line and turn the rest of the token into a header of its
  // own.
  EXPECT_EQ(api_get(broken, "x"), std::unexpected(ApiError::login()));
  // A login error alone could also come from a server's answer; the empty request list is what
  // proves that none of the four calls reached the network.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ApiClientTest, AbsoluteUrlsCarryNoTokenAndKeepStatuses) {
  server.on("GET", "/feed", FakeReply::json(R"({"ok":true})"));
  server.on("GET", "/private", FakeReply::empty(401));
  server.on("GET", "/missing", FakeReply::empty(404));
  server.on("POST", "/usage", FakeReply::json("[]"));
  // Names under .invalid never resolve, so the calls below can succeed only by using the absolute
  // address and ignoring the client's base.
  ApiClient client = new_api_client("http://placeholder.invalid", "secret");
  EXPECT_EQ(get_absolute_url(client, server.url("/feed")), Json::parse(R"({"ok":true})"));
  // Unlike api_get, the absolute calls do not turn 401 into a login error or 404 into the
  // missing-API text. Both stay rejections with their status, since the address need not belong to
  // the team server.
  EXPECT_EQ(get_absolute_url(client, server.url("/private")),
            std::unexpected(ApiError::rejected(401, "", "HTTP 401")));
  EXPECT_EQ(get_absolute_url(client, server.url("/missing")),
            std::unexpected(ApiError::rejected(404, "", "HTTP 404")));
  EXPECT_EQ(post_json_absolute_url(client, server.url("/usage"), Json::parse(R"({"n":1})")),
            Json::array());
  // The client does hold a token, so an empty header here means it was held back on purpose for
  // absolute addresses.
  for (const auto& r : server.requests()) EXPECT_EQ(r.authorization, "") << r.path;
  EXPECT_EQ(server.requests_to("/usage").at(0).body, R"({"n":1})");
}

TEST_F(ApiClientTest, RedirectsStayWithinTheServersOrigin) {
  // A second server on the same host differs only in its port, which is enough to make it another
  // origin.
  FakeTeamServer other;
  other.on("POST", "/api/v1/live", FakeReply::json("{}"));
  other.on("GET", "/feed", FakeReply::json("[1]"));
  // Same origin: followed, token and body kept for 307.
  server.on("POST", "/api/v1/old", FakeReply::redirect(307, "/api/v1/new"));
  server.on("POST", "/api/v1/new", FakeReply::json(R"({"moved":true})"));
  // Another host (localhost is not 127.0.0.1) and another port: never followed.
  server.on("POST", "/api/v1/away", FakeReply::redirect(307, "http://localhost:" + std::to_string(other.port()) + "/api/v1/live"));
  server.on("GET", "/api/v1/port", FakeReply::redirect(302, other.url("/api/v1/live")));

  ApiClient client = new_api_client(server.base_url(), "tok");
  // A 307 requires the method and body to be repeated, so the new path must receive the same POST;
  // the checks on the recorded request confirm it.
  EXPECT_EQ(api_post_json(client, "old", Json::parse(R"({"x":1})")), Json::parse(R"({"moved":true})"));
  auto moved = server.requests_to("/api/v1/new");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].method, "POST");
  EXPECT_EQ(moved[0].authorization, "Bearer tok");
  EXPECT_EQ(moved[0].body, R"({"x":1})");

  // The server moved: a Network failure that names where to, so that callers keep what they
  // were sending and can say so.
  EXPECT_EQ(api_post_json(client, "away", Json::object()),
            std::unexpected(ApiError::moved("http://localhost:" + std::to_string(other.port()))));
  auto port = api_get(client, "port");
  EXPECT_EQ(port, std::unexpected(ApiError::moved(other.base_url())));
  EXPECT_EQ(api_error_text(port.error()), "Could not reach the server — The server moved to " + other.base_url() +
                                              " — change the server address (the login token is not sent to "
                                              "another address)");
  // This is the real proof that neither token nor body left for the other origin. It has to run
  // before the /feed redirect below, which does reach that server.
  EXPECT_TRUE(other.requests().empty());

  // Absolute addresses carry no token and may be redirected anywhere.
  server.on("GET", "/feed", FakeReply::redirect(302, other.url("/feed")));
  // The JSON comes from the second server, so the cross-origin redirect refused for API calls is
  // followed here.
  EXPECT_EQ(get_absolute_url(client, server.url("/feed")), Json::parse("[1]"));
  EXPECT_EQ(other.requests_to("/feed").size(), 1u);
}

// Each call builds a new client, so the connection cannot belong to the client object; it has to
// be kept for the thread. The fake server must be told to keep connections open for this to be
// visible.
TEST(ApiConnections, ClientsOfOneThreadReuseTheConnection) {
  FakeTeamServer server(/*keep_alive=*/true);
  server.on("GET", "/api/v1/a", FakeReply::json("{}"));
  ASSERT_TRUE(api_get(new_api_client(server.base_url(), "t"), "a"));
  ASSERT_TRUE(api_get(new_api_client(server.base_url(), "t"), "a"));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The client's port as the server saw it identifies the TCP connection, so equal ports mean that
  // the second request travelled over the first one.
  EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
}

TEST_F(ApiClientTest, StopAbortsARequestInFlightAndBeforeItStarts) {
  FakeReply held = FakeReply::json("{}");
  held.hang = true;
  server.on("GET", "/api/v1/held", held);
  std::stop_source stop;
  ApiOptions options;
  options.stop = stop.get_token();
  ApiClient client = new_api_client(server.base_url(), "t", options);
  // The stop is requested only after the server has recorded the request, so the first call is
  // certain to be interrupted in flight and not refused beforehand.
  std::jthread stopper([&] {
    server.wait_for_requests(1);
    stop.request_stop();
  });
  auto started = std::chrono::steady_clock::now();
  auto result = api_get(client, "held");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));  // held for ever
  EXPECT_EQ(result, std::unexpected(ApiError::network("The request was stopped")));
  stopper.join();
  // The stop token stays triggered, so this call fails at once with the same text. The request
  // count of 1 below shows that it was never sent.
  EXPECT_EQ(api_get(client, "held"), std::unexpected(ApiError::network("The request was stopped")));
  EXPECT_EQ(server.requests().size(), 1u);
  // Lets go of the reply that is still hanging before the fixture destroys the server.
  server.release();
}

TEST_F(ApiClientTest, TransportFailuresAreNetwork) {
  int closed_port;
  {
    // The inner scope destroys the server, which leaves a port number that was valid a moment ago
    // but no longer has a listener.
    FakeTeamServer gone;
    closed_port = gone.port();
  }
  auto result = api_get(new_api_client("http://127.0.0.1:" + std::to_string(closed_port), "t"), "x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ApiErrorKind::Network);
  // The wording comes from the transport and may vary, so the test asks only for some text, and
  // for none of the Authorization header in it.
  EXPECT_FALSE(result.error().detail.empty());
  EXPECT_EQ(result.error().detail.find("Bearer"), std::string::npos);

  // An answer beyond 10 MiB is not taken as delivered.
  server.on("GET", "/api/v1/huge", FakeReply::json(std::string(kMaxAnswerBytes + 1, ' ')));
  // The body is one byte over the limit and consists of spaces, which would not parse as JSON
  // either. Getting the size error shows that the limit is applied before parsing.
  EXPECT_EQ(api_get(new_api_client(server.base_url(), "t"), "huge"),
            std::unexpected(ApiError::network("The server's answer is too large")));
}

TEST_F(ApiClientTest, StalledAnswerIsAbandoned) {
  FakeReply held = FakeReply::json("{}");
  held.hang = true;
  server.on("GET", "/slow", held);
  HttpRequest request;
  request.url = server.url("/slow");
  // The test calls http_exchange directly so that it can shorten the stall window. The server
  // accepts the request and sends nothing, so the exchange should end after about one second; 30
  // seconds leaves room for a slow machine.
  request.stall_window = std::chrono::seconds(1);
  auto started = std::chrono::steady_clock::now();
  HttpOutcome outcome = http_exchange(request);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));  // held for ever
  EXPECT_FALSE(outcome.completed);
  EXPECT_FALSE(outcome.failure.empty());
  server.release();
}

TEST(ApiEncoding, EncodesIdentifiersAndFormValues) {
  EXPECT_EQ(encode_uri_component("a b/c?d&e=f#g%"), "a%20b%2Fc%3Fd%26e%3Df%23g%25");
  EXPECT_EQ(encode_uri_component("Az09-._~"), "Az09-._~");
  // Escaping works on UTF-8 bytes, not characters: é is the two bytes C3 A9 and becomes two
  // escapes.
  EXPECT_EQ(encode_uri_component("é"), "%C3%A9");
  // A segment made only of one or two dots would mean the current or parent folder, so its dots
  // are escaped. Dots inside a longer name, as in "a..b", have no such meaning and stay.
  EXPECT_EQ(encode_path_segment(".."), "%2E%2E");
  EXPECT_EQ(encode_path_segment("."), "%2E");
  EXPECT_EQ(encode_path_segment("a..b"), "a..b");
  // Form encoding differs from the URI form above: a space becomes a plus sign, * stays, and ~ is
  // escaped although encode_uri_component keeps it.
  EXPECT_EQ(form_encode("Fix the bug & ship*-._ é"), "Fix+the+bug+%26+ship*-._+%C3%A9");
  EXPECT_EQ(form_encode("~!"), "%7E%21");
}

TEST(ApiEncoding, OriginsAndLoopback) {
  // The scheme's default port is written out, the host is lowercased and path and query are
  // dropped, so different spellings of one origin compare equal as strings.
  EXPECT_EQ(http_origin("https://Team.Example/a/b?q"), "https://team.example:443");
  EXPECT_EQ(http_origin("http://team.example:8080"), "http://team.example:8080");
  EXPECT_EQ(http_origin("ftp://x"), std::nullopt);
  EXPECT_EQ(http_origin("not a url"), std::nullopt);
  EXPECT_TRUE(is_loopback_url("http://127.0.0.1:9"));
  EXPECT_TRUE(is_loopback_url("http://localhost"));
  EXPECT_TRUE(is_loopback_url("http://[::1]:80"));
  EXPECT_FALSE(is_loopback_url("http://192.168.1.2"));
  EXPECT_FALSE(is_loopback_url("http://127.0.0.1.example.com"));
}

}  // namespace
}  // namespace vl
