// test-label: server
#include <gtest/gtest.h>

#include "core/server/machine_api.h"
#include "core/server/record_api.h"
#include "core/shared/i18n.h"
#include "tests/core/server/server_fixture.h"
#include "tests/support/fake_team_server.h"

namespace vl {
namespace {

using test::FakeReply;
using test::FakeTeamServer;

// Checks the requests that the record and machine APIs send and how they read the replies, against
// a fake team server. A test registers replies by method and path, makes its calls through an API
// built on client(), and then reads back the requests the server recorded. Replies have to be
// registered before the call that needs them. The language is shared state outside the fixture, so
// it is set to English before a test and put to Korean after it.
class RecordMachineApiTest : public ::testing::Test {
 protected:
  void SetUp() override { set_current_lang(Lang::En); }
  void TearDown() override { set_current_lang(Lang::Ko); }
  // Builds a new client on every call, aimed at this fixture's server. Tests that need other
  // options or no token call new_api_client themselves.
  ApiClient client(ApiOptions options = {}) { return new_api_client(server.base_url(), "tok", options); }
  FakeTeamServer server;
};

TEST_F(RecordMachineApiTest, RecordBodiesKeepTheirMemberOrder) {
  for (const char* path : {"/api/v1/live", "/api/v1/commits"}) server.on("POST", path, FakeReply::empty(204));
  server.on("POST", "/api/v1/activities", FakeReply::json(R"({"id":"act1"})"));
  server.on("POST", "/api/v1/tasks/capture", FakeReply::json(R"({"created":2})"));
  auto api = record_api_for(client());
  // "z" stands before "a" on purpose: a writer that sorted its keys would change the text and fail
  // the comparisons below.
  Json payload = Json::parse(R"({"session_id":"s","z":1,"a":2})");
  ASSERT_TRUE(api->post_live(payload, true));
  EXPECT_EQ(api->post_activity(payload), Json::parse(R"({"id":"act1"})"));
  // Without an activity the body still carries "activity_id" as null; the member is not left out.
  // The second call shows the same place filled.
  ASSERT_TRUE(api->post_commit("p1", Json::parse(R"({"sha":"abc"})"), std::nullopt));
  ASSERT_TRUE(api->post_commit("p1", Json::parse(R"({"sha":"def"})"), "act1"));
  EXPECT_EQ(api->capture_tasks("p1", Json::parse(R"([{"title":"t"}])"), "claude-code", std::nullopt),
            Json::parse(R"({"created":2})"));

  // Returns the raw body texts for one path. Comparing text instead of parsed Json is what makes
  // member order part of the check.
  auto bodies = [&](const std::string& path) {
    std::vector<std::string> out;
    for (const auto& r : server.requests_to(path)) out.push_back(r.body);
    return out;
  };
  EXPECT_EQ(bodies("/api/v1/live"), std::vector<std::string>{R"({"payload":{"session_id":"s","z":1,"a":2},"end":true})"});
  EXPECT_EQ(bodies("/api/v1/activities"), std::vector<std::string>{R"({"payload":{"session_id":"s","z":1,"a":2}})"});
  EXPECT_EQ(bodies("/api/v1/commits"),
            (std::vector<std::string>{R"({"project_id":"p1","commit":{"sha":"abc"},"activity_id":null})",
                                      R"({"project_id":"p1","commit":{"sha":"def"},"activity_id":"act1"})"}));
  EXPECT_EQ(bodies("/api/v1/tasks/capture"),
            std::vector<std::string>{
                R"({"project_id":"p1","items":[{"title":"t"}],"source":"claude-code","session_id":null})"});
}

TEST_F(RecordMachineApiTest, TaskAnswersOfTheWrongShapeAreEmpty) {
  // The replies are used up one per call, in this order: a null task, an object with no "task"
  // member, and a proper task.
  server.on_sequence("POST", "/api/v1/tasks/complete",
                     {FakeReply::json(R"({"task":null})"), FakeReply::json(R"({"ok":1})"),
                      FakeReply::json(R"({"task":{"id":"t1","done":true}})")});
  auto api = record_api_for(client());
  // value() unwraps a successful call, so the empty optional inside means "answered, but no task",
  // which is different from an error.
  EXPECT_EQ(api->complete_task("t1").value(), std::optional<Json>());
  EXPECT_EQ(api->complete_task("t1").value(), std::optional<Json>());
  EXPECT_EQ(api->complete_task("t1").value(), std::optional<Json>(Json::parse(R"({"id":"t1","done":true})")));
  EXPECT_EQ(server.requests_to("/api/v1/tasks/complete").at(0).body, R"({"task_id":"t1"})");

  // From the first reply the entry with a numeric id and the bare string are dropped, while
  // {"id":"b"} is kept with an empty title. The second reply wraps its list in an object; that is
  // not the expected shape and reads as no tasks, not as an error.
  server.on_sequence("GET", "/api/v1/projects/p1/tasks",
                     {FakeReply::json(R"([{"id":"a","title":"First"},{"id":7,"title":"x"},"str",{"id":"b"}])"),
                      FakeReply::json(R"({"tasks":[]})")});
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(api->list_tasks("p1"), (Pairs{{"a", "First"}, {"b", ""}}));
  EXPECT_EQ(api->list_tasks("p1"), Pairs{});
}

TEST_F(RecordMachineApiTest, IdentifiersAreEncodedOnceAndTitlesFormEncoded) {
  // The paths are registered in their encoded form, so a reply is found only if the identifier was
  // encoded exactly once. A slash becomes %2F and keeps "p/../admin" in one segment, whose inner
  // dots may then stay; a segment that is nothing but ".." has its dots encoded too.
  server.on("GET", "/api/v1/projects/p%2F..%2Fadmin/tasks", FakeReply::json(R"({"id":"t9"})"));
  server.on("GET", "/api/v1/projects/%2E%2E/tasks", FakeReply::json("[]"));
  server.on("PUT", "/api/v1/machines/mac_1%3Fx%3D1", FakeReply::empty(204));
  server.on("POST", "/api/v1/commands/c%201/finish", FakeReply::empty(204));
  server.on("GET", "/api/v1/projects/p%231/repo-path", FakeReply::json(R"({"path":"/src/app"})"));
  auto records = record_api_for(client());
  auto machines = machine_api_for(client());

  // The title is form encoded: a blank becomes "+", "&" becomes %26, "é" becomes its two UTF-8
  // bytes %C3%A9, and "*-._" pass unchanged.
  EXPECT_EQ(records->find_task_id("p/../admin", "Fix the bug & ship é*-._").value(), std::optional<std::string>("t9"));
  EXPECT_EQ(records->list_tasks(".."), (std::vector<std::pair<std::string, std::string>>{}));
  // Encoding "?" and "=" keeps the whole identifier in the path; left as they are, they would
  // start a query.
  ASSERT_TRUE(machines->put_machine("mac_1?x=1", Json::object()));
  ASSERT_TRUE(machines->finish_command("c 1", "done", Json::parse(R"({"app":"Vorlane"})")));
  EXPECT_EQ(machines->repo_path("p#1", "mac_&1").value(), std::optional<std::string>("/src/app"));

  auto all = server.requests();
  // The indexes below follow the order of the five calls above, and the assertion stops the test
  // before one could run past the end.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].query, "title=Fix+the+bug+%26+ship+%C3%A9*-._");
  EXPECT_EQ(all[2].body, "{}");
  EXPECT_EQ(all[3].body, R"({"state":"done","result":{"app":"Vorlane"}})");
  EXPECT_EQ(all[4].query, "machine=mac_%261");
}

// A dot segment in a request's path would be folded on the way (libcurl 8 does so with
// "%2E%2E") and take a project's request to another endpoint of the server.
TEST_F(RecordMachineApiTest, DotIdentifiersNeverReachAnotherEndpoint) {
  // Both decoys answer with a task. Folding ".." in /api/v1/projects/../tasks leads to the first
  // and folding "." leads to the second, so a request that strayed would show up as a list that is
  // not empty.
  server.on("GET", "/api/v1/tasks", FakeReply::json(R"([{"id":"elsewhere","title":"Wrong endpoint"}])"));
  server.on("GET", "/api/v1/projects/tasks", FakeReply::json(R"([{"id":"elsewhere","title":"Wrong endpoint"}])"));
  auto api = record_api_for(client());
  // An identifier that already looks encoded has its percent sign encoded, "%2E" to "%252E", so it
  // stays distinct from "..". In "../.." the encoded slash makes one segment that is no longer a
  // dot segment, so its dots are left alone.
  const struct {
    const char* id;
    const char* path;
  } cases[] = {
      {"..", "/api/v1/projects/%2E%2E/tasks"},
      {".", "/api/v1/projects/%2E/tasks"},
      {"%2E%2E", "/api/v1/projects/%252E%252E/tasks"},
      {"../..", "/api/v1/projects/..%2F../tasks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    server.on("GET", c.path, FakeReply::json("[]"));
    // Counting first proves that the round sent exactly one request, which makes back() the
    // request of this case.
    const std::size_t before = server.requests().size();
    EXPECT_EQ(api->list_tasks(c.id), (std::vector<std::pair<std::string, std::string>>{}));
    auto all = server.requests();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(all.back().path, c.path);
  }
  EXPECT_TRUE(server.requests_to("/api/v1/tasks").empty());
  EXPECT_TRUE(server.requests_to("/api/v1/projects/tasks").empty());
}

TEST_F(RecordMachineApiTest, LiveSessionQueryHasOnlyTheGivenParts) {
  // "liveOrigin" is a number here, and the expected result has an empty string in its place while
  // the other two fields are still read.
  server.on("GET", "/api/v1/projects/p1/live-session",
            FakeReply::json(R"({"liveTool":"codex","liveOrigin":7,"liveSessionId":"s1"})"));
  auto api = machine_api_for(client());
  // A blank in this query becomes %20, unlike the "+" of the task title query, so the two
  // encodings are not interchangeable in these comparisons.
  EXPECT_EQ(api->get_live_session("p1", "claude code", "iTerm&2"), (LiveSessionInfo{"codex", "", "s1"}));
  // A part that is not given is left out together with its "&"; with neither part the query is
  // empty.
  ASSERT_TRUE(api->get_live_session("p1", std::nullopt, "term"));
  ASSERT_TRUE(api->get_live_session("p1", std::nullopt, std::nullopt));
  auto sent = server.requests_to("/api/v1/projects/p1/live-session");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].query, "tool=claude%20code&origin=iTerm%262");
  EXPECT_EQ(sent[1].query, "origin=term");
  EXPECT_EQ(sent[2].query, "");
}

TEST_F(RecordMachineApiTest, RepoPathAndCommandsOfTheWrongShapeAreEmpty) {
  // A null path gives a successful but empty answer, and a command that is not an object is
  // dropped from the list.
  server.on("GET", "/api/v1/projects/p1/repo-path", FakeReply::json(R"({"path":null})"));
  server.on("GET", "/api/v1/machines/m1/commands", FakeReply::json(R"({"commands":[1]})"));
  auto api = machine_api_for(client());
  EXPECT_EQ(api->repo_path("p1", "m1").value(), std::optional<std::string>());
  // The free function takes a client directly and must agree with the method on the same reply.
  EXPECT_EQ(fetch_repo_path(client(), "p1", "m1").value(), std::optional<std::string>());
  EXPECT_EQ(api->poll_commands("m1", 0), std::vector<Json>{});
  // A wait of zero is still sent, not treated as absent.
  EXPECT_EQ(server.requests_to("/api/v1/machines/m1/commands").at(0).query, "wait=0");
}

TEST_F(RecordMachineApiTest, LongPollAnswersHeldCommandsAndStopsAtItsLimit) {
  server.serve_commands("m1");
  auto api = machine_api_for(client());
  // Waits until the poll has reached the server before pushing, so the command has to be delivered
  // to a request that is already open. Pushing earlier would test nothing but an immediate answer.
  std::jthread pusher([&] {
    ASSERT_TRUE(server.wait_for_requests(1));
    server.push_command("m1", Json::parse(R"({"id":"c1","kind":"focus"})"));
  });
  EXPECT_EQ(api->poll_commands("m1", 5), std::vector<Json>{Json::parse(R"({"id":"c1","kind":"focus"})")});
  pusher.join();

  // A server that holds the poll past wait + grace: the request gives up as Network.
  FakeTeamServer stuck;
  stuck.serve_commands("m1", /*hold_beyond_wait=*/true);
  ApiOptions options;
  // With a wait of 1 s the request should give up at about 1.3 s. The lower bound of 1.2 s leaves
  // 100 ms for an early timer, and the wide upper bound tolerates a slow machine.
  options.long_poll_grace = std::chrono::milliseconds(300);
  auto impatient = machine_api_for(new_api_client(stuck.base_url(), "tok", options));
  auto started = std::chrono::steady_clock::now();
  auto result = impatient->poll_commands("m1", 1);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ApiErrorKind::Network);
  // Past the wait (1 s), at wait + grace, give or take the transfer timer's granularity; and
  // not held until the release.
  EXPECT_GE(took, std::chrono::milliseconds(1200));
  EXPECT_LT(took, std::chrono::seconds(30));
  // Lets go of the poll the server is still holding, before `stuck` goes out of scope.
  stuck.release();
}

TEST_F(RecordMachineApiTest, EveryOperationWithoutTokenIsLoginAndSendsNothing) {
  // A client can be built without a token; the lack of one shows up as an error of each operation,
  // not of the construction.
  auto records = record_api_for(new_api_client(server.base_url(), std::nullopt));
  auto machines = machine_api_for(new_api_client(server.base_url(), std::nullopt));
  const ApiError login = ApiError::login();
  EXPECT_EQ(records->post_live(Json::object(), false).error(), login);
  EXPECT_EQ(records->post_activity(Json::object()).error(), login);
  EXPECT_EQ(records->post_commit("p", Json::object(), std::nullopt).error(), login);
  EXPECT_EQ(records->capture_tasks("p", Json::array(), "s", std::nullopt).error(), login);
  EXPECT_EQ(records->complete_task("t").error(), login);
  EXPECT_EQ(records->list_tasks("p").error(), login);
  EXPECT_EQ(records->find_task_id("p", "t").error(), login);
  EXPECT_EQ(machines->put_machine("m", Json::object()).error(), login);
  EXPECT_EQ(machines->poll_commands("m", 25).error(), login);
  EXPECT_EQ(machines->finish_command("c", "done", nullptr).error(), login);
  EXPECT_EQ(machines->repo_path("p", "m").error(), login);
  EXPECT_EQ(machines->get_live_session("p", std::nullopt, std::nullopt).error(), login);
  // The login error must come before anything goes out. Comparing the errors alone would not show
  // that, since a request could have been sent and its answer ignored.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(RecordMachineApiTest, OpenersUseTheStoredLogin) {
  test::TempDataHome home;
  // With no stored login the opener itself fails, so no API object is handed out. That differs
  // from the clients without a token above, which fail at the call.
  EXPECT_EQ(open_record_api(home.path()).error(), ApiError::login());
  EXPECT_EQ(open_machine_api(home.path()).error(), ApiError::login());
  // From here the server address and the token come from the stored login, not from client().
  home.write_login(server.base_url(), "stored", "r", std::nullopt);
  server.on("POST", "/api/v1/live", FakeReply::empty(204));
  server.on("PUT", "/api/v1/machines/m", FakeReply::empty(204));
  auto records = open_record_api(home.path());
  auto machines = open_machine_api(home.path());
  // Both results are checked before either is dereferenced below.
  ASSERT_TRUE(records && machines);
  ASSERT_TRUE((*records)->post_live(Json::object(), false));
  ASSERT_TRUE((*machines)->put_machine("m", Json::object()));
  // The token written to the data home has to appear in the header; the fixture's "tok" would show
  // that the stored login was passed over.
  for (const auto& r : server.requests()) EXPECT_EQ(r.authorization, "Bearer stored");
}

}  // namespace
}  // namespace vl
