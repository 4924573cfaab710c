// test-label: server
// test-links: vl-app
// The vendor's signed documents against loopback servers: the notices feed, the update
// manifests (vendor and team server), the transport rules, and the daily usage report.
#include "app/shell/notices.h"
#include "app/shell/update_check.h"
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "app/shell/vendor.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/env_guard.h"
#include "tests/support/fake_team_server.h"
#include "tests/support/signing_key.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vl::app {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;
using test::FakeTeamServer;

// Each test has its own loopback server, temporary directory and two key pairs. `key_` plays the
// vendor, and `stranger_` signs what must be refused. `logged_` lives as long as the test, so it
// carries over from one check() to the next.
class VendorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value left in the developer's environment could otherwise send the requests somewhere
    // other than the loopback server.
    for (const char* name : {"VORLANE_UPDATE_URL", "VORLANE_WEB_URL", "VORLANE_NOTICES_FEED", "VORLANE_ACCOUNT_URL"})
      env_.unset(name);
    vendor_ = VendorSettings{server_.base_url(), key_.public_base64(), "desktop"};
    (void)ensure_dir(dir_.at("local"));
    dir_.write("local/enabled", "");  // server-less: no team-server manifest unless a test says so
  }

  // A feed reply whose body is signed by `key`.
  std::string feed(const std::string& body, const test::SigningKey& key) {
    // The body travels as a JSON string inside the reply, so the signature covers its exact text,
    // not a parsed form that could be written out differently.
    Json reply = Json::object();
    reply["body"] = body;
    reply["signature"] = key.sign(notices_signed_message(body));
    return reply.dump();
  }
  std::string manifest(Json m, const test::SigningKey* key) {
    // The signed text is taken while the manifest still lacks its "signature" member. A null key
    // leaves the manifest unsigned.
    if (key) m["signature"] = key->sign(update_manifest_signed_text(m));
    return m.dump();
  }
  UpdateCheckResult check() {
    return check_for_update(dir_.path(), vendor_, logged_, [this](std::string_view line) { log_.emplace_back(line); },
                            {});
  }

  test::EnvGuard env_;
  test::TempDir dir_;
  FakeTeamServer server_;
  test::SigningKey key_;
  test::SigningKey stranger_;
  VendorSettings vendor_;
  std::set<std::string> logged_;
  std::vector<std::string> log_;
};

TEST_F(VendorTest, NoticesFeedIsUsedOnlyWhenSignedAndWellFormed) {
  // The middle entry's id is a number, so it alone is dropped: the accepted feed has two notices,
  // and n2 moves up to index 1.
  const std::string body =
      R"([{"id":"n1","title":{"en":"Hello"},"url":")" + server_.base_url() + R"(/news"},{"id":2},{"id":"n2"}])";
  struct Case {
    const char* name;
    FakeReply reply;
    bool accepted;
  };
  std::string truncated = feed(body, key_);
  truncated.resize(truncated.size() / 2);
  Json unsigned_reply = Json::object();
  unsigned_reply["body"] = body;
  const Case cases[] = {
      {"signed", FakeReply::json(feed(body, key_)), true},
      {"signed by another key", FakeReply::json(feed(body, stranger_)), false},
      {"body changed by one space", FakeReply::json([&] {
         // A trailing space leaves the body the same JSON value, so only a signature over the
         // exact text can tell the two apart.
         Json r = parse_json(feed(body, key_), DuplicateKeys::LastWins).value();
         r["body"] = body + " ";
         return r.dump();
       }()), false},
      {"no signature", FakeReply::json(unsigned_reply.dump()), false},
      {"truncated", FakeReply::json(truncated), false},
      {"wrong content type", FakeReply::text(feed(body, key_)), false},
      {"error status", FakeReply::error(500, "down"), false},
      {"body not an array", FakeReply::json(feed(R"({"id":"n1"})", key_)), false},
  };
  for (const Case& c : cases) {
    // The same path gets a new reply each round, so the cases differ in nothing but what the
    // server answers.
    server_.on("GET", "/api/notices", c.reply);
    auto notices = fetch_notices(vendor_, notices_feed_address(vendor_), {});
    EXPECT_EQ(notices.has_value(), c.accepted) << c.name;
    if (notices && c.accepted) {
      ASSERT_EQ(notices->size(), 2u);
      EXPECT_EQ((*notices)[0].url, server_.base_url() + "/news");
      EXPECT_EQ((*notices)[1].id, "n2");
    }
  }
  // With no key built in, nothing verifies.
  server_.on("GET", "/api/notices", FakeReply::json(feed(body, key_)));
  // The address still comes from `vendor_` and the reply is correctly signed, so the empty key is
  // the only thing that can cause the refusal.
  EXPECT_FALSE(fetch_notices(VendorSettings{server_.base_url(), "", "desktop"}, notices_feed_address(vendor_), {}));
  // The feed address can be pointed elsewhere, used as given.
  env_.set("VORLANE_NOTICES_FEED", server_.url("/elsewhere"));
  server_.on("GET", "/elsewhere", FakeReply::json(feed("[]", key_)));
  // A signed empty list is a success with nothing in it, which callers can tell apart from a
  // failed fetch.
  auto empty = fetch_notices(vendor_, notices_feed_address(vendor_), {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST_F(VendorTest, TransportRefusesPlainHttpRedirectsAndHangingServers) {
  EXPECT_TRUE(is_allowed_vendor_address("https://vorlane.app/api"));
  EXPECT_TRUE(is_allowed_vendor_address(server_.url("/x")));
  // Plain http passes for the loopback server above but not for a public host.
  EXPECT_FALSE(is_allowed_vendor_address("http://vorlane.app/api"));
  EXPECT_FALSE(is_allowed_vendor_address("https://user:pw@vorlane.app/api"));
  EXPECT_FALSE(is_allowed_vendor_address("file:///etc/passwd"));

  // A redirect to plain http is not followed.
  server_.on("GET", "/moved", FakeReply::redirect(302, server_.url("/api/notices")));
  // The redirect's target would answer with a well signed feed, and its address is one that may be
  // asked directly. The failure thus comes from the redirect itself, and the empty request list
  // shows that the target was never contacted.
  server_.on("GET", "/api/notices", FakeReply::json(feed("[]", key_)));
  EXPECT_FALSE(vendor_get_json(server_.url("/moved")));
  EXPECT_TRUE(server_.requests_to("/api/notices").empty());

  // A server that never answers ends at the time limit...
  FakeReply held;
  held.hang = true;
  server_.on("GET", "/hang", held);
  EXPECT_FALSE(vendor_get_json(server_.url("/hang"), {}, 1s));
  // ... and at once when the thread is asked to stop.
  std::stop_source stop;
  // The count is taken before the fetch, so the stopper waits for exactly one more request. The
  // stop then arrives while the fetch is waiting for its answer, not before it has begun.
  const std::size_t asked = server_.requests().size();
  std::thread stopper([&] {
    if (server_.wait_for_requests(asked + 1)) stop.request_stop();
  });
  EXPECT_FALSE(fetch_notices(vendor_, server_.url("/hang"), stop.get_token()));
  // The thread uses `stop` and `asked` by reference and has to end before they do; destroying a
  // thread that is still joinable would also terminate the program.
  stopper.join();
  server_.release();
}

TEST_F(VendorTest, UpdateOfferNeedsTheVendorsSignature) {
  const std::string primary = "/api/version";
  Json offer = Json::object();
  // The spaces around the version are trimmed before it is offered and before it is written to
  // update-notified.
  offer["version"] = " 2.0.0 ";
  offer["url"] = server_.url("/download/vorlane-2.0.0.tar.gz");
  offer["notes"] = "https://elsewhere.example/notes";
  // An empty minimum requires nothing, so the offer is not forced.
  offer["minimum"] = "";

  server_.on("GET", primary, FakeReply::json(manifest(offer, &key_)));
  UpdateCheckResult r = check();
  ASSERT_TRUE(r.offer);
  EXPECT_EQ(r.offer->version, "2.0.0");
  EXPECT_EQ(r.offer->url, server_.url("/download/vorlane-2.0.0.tar.gz"));  // same loopback host
  EXPECT_EQ(r.offer->notes, std::nullopt);                                  // another host
  EXPECT_FALSE(r.offer->forced);
  ASSERT_TRUE(r.notify);  // first time for this version
  EXPECT_EQ(*try_read_file(dir_.at("update-notified")), "2.0.0\n");
  // This relies on the check above having written update-notified; the offer itself still comes
  // back, only the notification is missing.
  EXPECT_FALSE(check().notify);  // notified once per version

  // Four bad replies leave only two log lines. The wrong key and the missing signature share one
  // message, while the wrong content type and the cut-off text count as not reached and share the
  // other.
  for (const auto& [name, reply] : std::vector<std::pair<const char*, FakeReply>>{
           {"wrong key", FakeReply::json(manifest(offer, &stranger_))},
           {"unsigned", FakeReply::json(manifest(offer, nullptr))},
           {"wrong content type", FakeReply::text(manifest(offer, &key_))},
           {"truncated", FakeReply::json(manifest(offer, &key_).substr(0, 20))}}) {
    server_.on("GET", primary, reply);
    EXPECT_FALSE(check().offer) << name;
  }
  // Each failure is logged once per run, whatever the cause.
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "새 판 확인: " + server_.url(primary) + " 의 답에 서명이 없거나 맞지 않음 — 조용히 넘어간다",
                      "새 판 확인: " + server_.url(primary) + " 에 닿지 않음 — 조용히 넘어간다"}));

  // Without "version" the primary reply needs no signature and can only require an update.
  Json minimum_only = Json::object();
  // 9.0.0 is above the running 1.0.6 and would force an update, but without a version there is no
  // offer to carry the flag.
  minimum_only["minimum"] = "9.0.0";
  server_.on("GET", primary, FakeReply::json(minimum_only.dump()));
  EXPECT_FALSE(check().offer);  // forced has nothing to attach to
}

TEST_F(VendorTest, TeamServerManifestIsAskedUnsignedAndCanForce) {
  FakeTeamServer team;
  // SetUp wrote this marker, which keeps the team server from being asked.
  std::filesystem::remove(dir_.at("local/enabled"));
  // The trailing slash must not double up in the request path; the single request to
  // "/api/version" below shows that it doesn't.
  env_.set("VORLANE_WEB_URL", team.base_url() + "/");
  Json vendor_offer = Json::object();
  // A pre-release ranks below its release, so the team server's 2.0.0 wins over the vendor's
  // 2.0.0-beta.
  vendor_offer["version"] = "2.0.0-beta";
  server_.on("GET", "/api/version", FakeReply::json(manifest(vendor_offer, &key_)));
  Json team_offer = Json::object();
  team_offer["version"] = "2.0.0";
  // The two-part 1.5 is above the running 1.0.6, which makes the offer forced.
  team_offer["minimum"] = "1.5";
  // This host merely begins with the vendor's name and belongs to another domain. The address is
  // dropped, and the offer stays without one.
  team_offer["url"] = "https://vorlane.app.evil.example/x";
  team.on("GET", "/api/version", FakeReply::json(team_offer.dump()));

  UpdateCheckResult r = check();
  ASSERT_TRUE(r.offer);
  EXPECT_EQ(r.offer->version, "2.0.0");
  EXPECT_TRUE(r.offer->forced);
  EXPECT_EQ(r.offer->url, std::nullopt);
  EXPECT_EQ(team.requests_to("/api/version").size(), 1u);

  // With the update check off only the team server is asked.
  dir_.write("app-settings.json", R"({"updateCheck": false})");
  // The vendor's server could still answer, so an unchanged count proves that it was not asked.
  const std::size_t asked = server_.requests_to("/api/version").size();
  r = check();
  EXPECT_EQ(server_.requests_to("/api/version").size(), asked);
  ASSERT_TRUE(r.offer);
  EXPECT_EQ(r.offer->version, "2.0.0");
}

TEST_F(VendorTest, ALoggedAddressHasNoUserNameOrPassword) {
  std::filesystem::remove(dir_.at("local/enabled"));
  // With the vendor check off, the team server is the only one asked, so exactly one line can be
  // logged.
  dir_.write("app-settings.json", R"({"updateCheck": false})");
  FakeTeamServer team;  // answers nothing: 404
  const std::string address = "127.0.0.1:" + std::to_string(team.port()) + "/api/version";
  for (const char* login : {"ann:secret@", "ann@", ":secret@"}) {
    SCOPED_TRACE(login);
    log_.clear();
    // All three logins shorten to the same logged address. Without this reset the second round's
    // line would be held back as already logged.
    logged_.clear();
    dir_.write("config.json", std::string(R"({"webUrl": "http://)") + login + "127.0.0.1:" +
                                  std::to_string(team.port()) + R"("})");
    EXPECT_FALSE(check().offer);
    EXPECT_EQ(log_, (std::vector<std::string>{"새 판 확인: http://" + address + " 에 닿지 않음 — 조용히 넘어간다"}));
  }
}

TEST_F(VendorTest, TrustedDownloadAddresses) {
  const VendorSettings v{"https://vorlane.app", "", "desktop"};
  struct Case {
    const char* url;
    const char* manifest;
    bool trusted;
  };
  const Case cases[] = {
      {"https://vorlane.app/d.dmg", "https://vorlane.app/api/version", true},
      {"https://dl.vorlane.app/d.dmg", "https://vorlane.app/api/version", true},
      {"https://evilvorlane.app/d.dmg", "https://vorlane.app/api/version", false},
      {"https://other.example/d.dmg", "https://vorlane.app/api/version", false},
      {"https://team.example/d.dmg", "https://team.example/api/version", true},
      {"http://vorlane.app/d.dmg", "https://vorlane.app/api/version", false},
      {"http://127.0.0.1:8/d", "http://127.0.0.1:9/api/version", true},
      {"http://localhost/d", "http://127.0.0.1/api/version", false},
      {"http://team.example/d", "http://team.example/api/version", false},
      {"not a url", "https://vorlane.app/api/version", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_trusted_update_url(std::string(c.url), c.manifest, v).has_value(), c.trusted) << c.url;
  }
}

TEST_F(VendorTest, UsageReportSendsFinishedDaysAndKeepsThemOnFailure) {
  const std::int64_t now = static_cast<std::int64_t>(now_ms());
  const std::string path = dir_.at("usage.json");
  // 40 days of counts, the last report 40 days back.
  Json log = Json::object();
  log["v"] = 1;
  log["since"] = format_iso_ms(now - 50 * 86'400'000LL);
  Json days = Json::object();
  // `i` is the age in days and also the "shown" count, so a day can be recognised in the report:
  // yesterday has 1 and today 0.
  for (int i = 40; i >= 0; --i) {
    Json day = Json::object();
    day["shown"] = i;
    day["moves"] = -1;  // not a count: left out
    // Only "exact" reaches the report; the capitalised name and the one of 41 characters are left
    // out.
    day["reach"] = Json::object({{"exact", 2}, {"Exact", 1}, {std::string(41, 'a'), 1}});
    day["f"] = Json::object({{"banner.update.open", 1}});
    days[local_day_key(now - i * 86'400'000LL)] = day;
  }
  log["days"] = days;
  // With the last report 40 days back, 39 finished days are waiting, more than the 31 that one
  // report holds.
  log["sent"] = local_day_key(now - 40 * 86'400'000LL);
  log["extra"] = "kept";
  ASSERT_TRUE(write_file_atomic(path, log.dump()));

  // The replies are used in order, one for each send below: a refusal, an "ok" that is text, and a
  // real success.
  server_.on_sequence("POST", "/api/app/usage",
                      {FakeReply::json(R"({"ok": false, "code": "rate"})"), FakeReply::json(R"({"ok": "true"})"),
                       FakeReply::json(R"({"ok": true})")});
  const UsageReportEnv env{now, "12", Lang::De, {}};
  send_usage_report(dir_.path(), vendor_, env);  // refused: "sent" stays, the id is kept
  Json after = read_usage_since(path, now);
  EXPECT_EQ(after["sent"], log["sent"]);
  ASSERT_TRUE(after["id"].is_string());
  const std::string id = after["id"];
  EXPECT_EQ(id.size(), 16u);
  send_usage_report(dir_.path(), vendor_, env);  // "ok" as a text is no success
  EXPECT_EQ(read_usage_since(path, now)["sent"], log["sent"]);
  send_usage_report(dir_.path(), vendor_, env);
  after = read_usage_since(path, now);
  // The mark moves to yesterday, not today, because today is still being counted and has to go
  // into a later report.
  EXPECT_EQ(after["sent"], local_day_key(now - 86'400'000LL));
  EXPECT_EQ(after["extra"], "kept");
  EXPECT_EQ(after["id"], id);

  const auto posts = server_.requests_to("/api/app/usage");
  ASSERT_EQ(posts.size(), 3u);
  const Json body = posts[2].json();
  EXPECT_EQ(body["v"], 1);
  EXPECT_EQ(body["id"], id);
  EXPECT_EQ(body["app"], "1.0.6");
  EXPECT_EQ(body["os"], "12");
  EXPECT_EQ(body["lang"], "de");
  EXPECT_EQ(posts[2].authorization, "");
  ASSERT_EQ(body["days"].size(), 31u);  // the newest 31 before today
  // Yesterday's entry shows the filtering: the negative "moves" is missing altogether, not sent as
  // 0.
  const Json& last = body["days"][local_day_key(now - 86'400'000LL)];
  EXPECT_EQ(last, Json::parse(R"({"shown":1,"reach":{"exact":2},"f":{"banner.update.open":1}})"));
  EXPECT_FALSE(body["days"].contains(local_day_key(now)));

  // Nothing finished since: nothing sent, nothing written.
  const std::string before = *try_read_file(path);
  send_usage_report(dir_.path(), vendor_, env);
  EXPECT_EQ(server_.requests_to("/api/app/usage").size(), 3u);
  EXPECT_EQ(*try_read_file(path), before);
}

TEST_F(VendorTest, FirstUsageCycleOnlyMarksYesterday) {
  const std::int64_t now = static_cast<std::int64_t>(now_ms());
  // An event is recorded first, so that a log exists but has no "sent" mark yet. The first send
  // then makes no request and just sets that mark.
  ASSERT_TRUE(record_usage_event(dir_.path(), UsageEvent::shown(3), now));
  send_usage_report(dir_.path(), vendor_, UsageReportEnv{now, "", Lang::En, {}});
  // This covers every path on the server, not only the usage address.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(read_usage_since(dir_.at("usage.json"), now)["sent"], local_day_key(now - 86'400'000LL));
}

}  // namespace
}  // namespace vl::app
