// test-label: server
#include <gtest/gtest.h>

#include <thread>

#include "core/local/store.h"
#include "core/server/processor.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "tests/core/server/server_fixture.h"
#include "tests/support/env_guard.h"
#include "tests/support/fake_team_server.h"
#include "tests/support/git_repo.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;
using test::FakeTeamServer;

std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t end = text.find(at, pos);
    // Empty pieces are kept, so a log line whose last field is empty still yields five fields, and
    // a text with no separator comes back as one piece.
    out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) return out;
    pos = end + 1;
  }
}

const std::string kLiveRecord = R"({"kind":"live","createdAt":"t","payload":{"session_id":"s"},"projectId":"p1"})";

// The sha and root go in without JSON escaping, so a root with a quote or backslash would break
// the record.
std::string git_record(const std::string& sha, const std::string& root) {
  return R"({"kind":"git","createdAt":"t","payload":{},"projectId":"p1","action":")" + sha + R"(","repoRoot":")" +
         root + R"("})";
}

std::vector<std::string> idempotency_keys(const std::vector<test::RecordedRequest>& requests) {
  std::vector<std::string> keys;
  for (const auto& r : requests) keys.push_back(r.idempotency_key);
  return keys;
}

class RelayProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_lang(Lang::En);
    // The context carries the data home but no server address, so the address and token have to be
    // on disk before a record is processed.
    home.write_login(server.base_url(), "tok", "ref", std::nullopt);
    ASSERT_TRUE(ensure_dir(jobs));
  }
  void TearDown() override { set_current_lang(Lang::Ko); }

  std::string queue(const std::string& name, const std::string& text) {
    const std::string path = join_path(jobs, name);
    EXPECT_TRUE(write_file_atomic(path, text));
    return path;
  }
  ProcessOutcome process(const std::string& path) { return process_job_file(context, path); }
  // The fields of each errors.log line.
  std::vector<std::vector<std::string>> error_lines() {
    std::vector<std::vector<std::string>> out;
    auto text = try_read_file(join_path(home.path(), "errors.log"));
    if (!text) return out;
    for (const std::string& line : split(*text, '\n'))
      if (!line.empty()) out.push_back(split(line, '\t'));
    return out;
  }

  FakeTeamServer server;
  test::TempDataHome home;
  // Members are set up in the order they are declared: home has to come before jobs and context,
  // which both read its path.
  std::string jobs = join_path(home.path(), "jobs");
  ProcessorContext context{home.path(), "host-1", nullptr};
};

// None of the four records is sent: an unknown kind, one without payload, an unknown source and an
// ingest record. The first three leave a log line each; ingest finishes without one, hence three
// lines.
TEST_F(RelayProcessorTest, RecordsThatCannotBeAcceptedAreLoggedAndDeleted) {
  auto commit = queue("1.json", R"({"kind":"commit","createdAt":"t","payload":{},"projectId":"p1"})");
  auto broken = queue("2.json", R"({"kind":"live","createdAt":"t"})");
  auto source = queue("3.json", R"({"kind":"live","createdAt":"t","payload":{},"projectId":"p1","source":"x"})");
  auto ingest = queue("4.json", R"({"kind":"ingest","createdAt":"t","payload":{},"projectId":"p1"})");
  for (const auto& path : {commit, broken, source, ingest}) EXPECT_EQ(process(path), ProcessOutcome::Finished) << path;
  EXPECT_TRUE(list_file_names(jobs).empty());
  EXPECT_TRUE(server.requests().empty());

  auto lines = error_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 5u);
  EXPECT_TRUE(parse_js_date(lines[0][0]));
  EXPECT_EQ(lines[0][1], "_send:parse");
  EXPECT_EQ(lines[0][2], "-");
  EXPECT_EQ(lines[0][3], "kind=commit source=claude-code");
  EXPECT_EQ(lines[0][4], "");
  EXPECT_EQ(lines[1][3], "missing field `payload` at line 1 column 32");
  EXPECT_EQ(lines[2][3], "kind=live source=x");
}

// The same 401 ends differently by kind: the live record is logged and deleted, while the tasks
// record stays queued and adds no line.
TEST_F(RelayProcessorTest, LoginFailuresHoldOnlyTheTaskTools) {
  server.on("POST", "/api/v1/live", FakeReply::error(401, "expired"));
  server.on("POST", "/api/v1/tasks/capture", FakeReply::error(401, "expired"));
  auto live = queue("1.json", R"({"kind":"live","createdAt":"t","payload":{"session_id":"s"},"projectId":"p1"})");
  auto tasks = queue("2.json", R"({"kind":"tasks","createdAt":"t","payload":{},"projectId":"p1","body":{"items":[{"title":"a"}]}})");
  EXPECT_EQ(process(live), ProcessOutcome::Finished);
  EXPECT_EQ(process(tasks), ProcessOutcome::Held);
  EXPECT_EQ(list_file_names(jobs), std::vector<std::string>{"2.json"});
  auto lines = error_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][1], "_send:live");
  EXPECT_EQ(lines[0][2], "p1");
  EXPECT_EQ(lines[0][3], "Not logged in");
}

// The 503 counts as passing trouble, so the first call puts the file back under its own name and
// logs nothing; the second call with the same path can then send it.
TEST_F(RelayProcessorTest, AnUnreachableServerHoldsTheRecordUntilItIsBack) {
  server.on_sequence("POST", "/api/v1/live", {FakeReply::error(503, "down"), FakeReply::empty(204)});
  auto path = queue("1.json", R"({"kind":"live","createdAt":"t","payload":{"session_id":"s"},"projectId":"p1"})");
  EXPECT_EQ(process(path), ProcessOutcome::Held);
  EXPECT_TRUE(path_exists(path));
  EXPECT_EQ(process(path), ProcessOutcome::Sent);
  EXPECT_FALSE(path_exists(path));
  EXPECT_TRUE(error_lines().empty());
  EXPECT_EQ(server.requests_to("/api/v1/live").size(), 2u);
}

TEST_F(RelayProcessorTest, AGitRecordIsHeldWhileTheServerFails) {
  test::GitRepo repo;
  repo.write("a.txt", "a\n");
  const std::string sha = repo.commit("First");
  server.on("POST", "/api/v1/activities", FakeReply::error(503, "down"));
  auto path = queue("1.json", git_record(sha, repo.root()));
  EXPECT_EQ(process(path), ProcessOutcome::Held);
  EXPECT_EQ(list_file_names(jobs), std::vector<std::string>{"1.json"});
}

// The repository and the record are made before PATH points at an empty folder, since only the
// relay's git is meant to fail. The outcome is Finished and not Held: the record is deleted with
// one log line, and no request is made.
TEST_F(RelayProcessorTest, AGitRecordIsConsumedWhenGitCannotStart) {
  test::GitRepo repo;
  const std::string sha = repo.commit("First");
  auto path = queue("1.json", git_record(sha, repo.root()));
  test::TempDir no_programs;
  test::EnvGuard env;
  env.set("PATH", no_programs.path());
  EXPECT_EQ(process(path), ProcessOutcome::Finished);
  EXPECT_TRUE(list_file_names(jobs).empty());
  EXPECT_TRUE(server.requests().empty());
  auto lines = error_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][1], "_send:git");
  EXPECT_EQ(lines[0][2], "p1");
}

TEST_F(RelayProcessorTest, AServerThatMovedElsewhereKeepsTheRecordsAndSaysSoOnce) {
  FakeTeamServer elsewhere;
  elsewhere.on("POST", "/api/v1/live", FakeReply::empty(204));
  server.on("POST", "/api/v1/live", FakeReply::redirect(302, elsewhere.url("/api/v1/live")));
  std::vector<std::string> paths;
  for (int i = 0; i < 10; ++i) paths.push_back(queue(std::to_string(i) + ".json", kLiveRecord));
  // Ten held records, ten requests, one log line: each record does try the server, but the same
  // trouble is written only the first time.
  for (const auto& path : paths) EXPECT_EQ(process(path), ProcessOutcome::Held) << path;
  EXPECT_EQ(list_file_names(jobs).size(), 10u);
  EXPECT_EQ(server.requests_to("/api/v1/live").size(), 10u);
  EXPECT_TRUE(elsewhere.requests().empty());  // the login token stays with the configured server

  auto lines = error_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][1], "_send:live");
  EXPECT_EQ(lines[0][2], "p1");
  EXPECT_EQ(lines[0][3], "Could not reach the server — The server moved to " + elsewhere.base_url() +
                             " — change the server address (the login token is not sent to another address)");

  // Once the server answers again the records go; a later move is reported again.
  server.on("POST", "/api/v1/live", FakeReply::empty(204));
  // A delivery ends the silence, so the next redirect is logged anew and the one after it is not:
  // two lines in all, with 9 of the 10 files left.
  EXPECT_EQ(process(paths[0]), ProcessOutcome::Sent);
  server.on("POST", "/api/v1/live", FakeReply::redirect(301, elsewhere.url("/api/v1/live")));
  EXPECT_EQ(process(paths[1]), ProcessOutcome::Held);
  EXPECT_EQ(process(paths[2]), ProcessOutcome::Held);
  EXPECT_EQ(error_lines().size(), 2u);
  EXPECT_EQ(list_file_names(jobs).size(), 9u);
}

// An address of plain http to another machine gets no token: the records wait in the queue
// and errors.log says why once. ("0.0.0.0" reaches the fake server on this machine, which
// would see every token sent.)
TEST_F(RelayProcessorTest, PlainHttpOffThisMachineKeepsTheRecordsAndSaysSoOnce) {
  server.on("POST", "/api/v1/live", FakeReply::empty(204));
  const std::string origin = "http://0.0.0.0:" + std::to_string(server.port());
  // The address carries a user name and password that must stay out of the log; the message is
  // expected to show only origin, the same address without them.
  home.write_login("http://ann:pw@0.0.0.0:" + std::to_string(server.port()), "tok", "ref", std::nullopt);
  std::vector<std::string> paths;
  for (int i = 0; i < 5; ++i) paths.push_back(queue(std::to_string(i) + ".json", kLiveRecord));
  for (const auto& path : paths) EXPECT_EQ(process(path), ProcessOutcome::Held) << path;
  EXPECT_EQ(list_file_names(jobs).size(), 5u);
  EXPECT_TRUE(server.requests().empty());
  auto lines = error_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][1], "_send:live");
  EXPECT_EQ(lines[0][3], "Use an https address — plain http only works for a server on this computer (" + origin + ")");
  EXPECT_EQ(try_read_file(join_path(home.path(), "errors.log")).value_or("").find("pw"), std::string::npos);

  // Back on this machine's own address, the records go.
  home.write_login(server.base_url(), "tok", "ref", std::nullopt);
  for (const auto& path : paths) EXPECT_EQ(process(path), ProcessOutcome::Sent) << path;
  EXPECT_EQ(server.requests_to("/api/v1/live").size(), 5u);
}

TEST_F(RelayProcessorTest, EachRequestOfARecordKeepsItsIdempotencyKeyAcrossRetries) {
  // A live record held once and then delivered, and one whose claim a dead process left.
  server.on_sequence("POST", "/api/v1/live", {FakeReply::error(503, "down"), FakeReply::empty(204)});
  // The key is the file name without .json, so it outlives a held try because the file gets its
  // name back.
  auto live = queue("01J9ZK3Q7V5X1M2N3P4R5S6T7A.json", kLiveRecord);
  EXPECT_EQ(process(live), ProcessOutcome::Held);
  EXPECT_EQ(process(live), ProcessOutcome::Sent);
  // The claim suffix is cut off as well, so the key is the one an earlier try under the plain
  // queue name would have used.
  auto claimed = queue("01J9ZK3Q7V5X1M2N3P4R5S6T7B.json.working-4242", kLiveRecord);
  EXPECT_EQ(process(claimed), ProcessOutcome::Sent);
  EXPECT_EQ(idempotency_keys(server.requests_to("/api/v1/live")),
            (std::vector<std::string>{"01J9ZK3Q7V5X1M2N3P4R5S6T7A", "01J9ZK3Q7V5X1M2N3P4R5S6T7A",
                                      "01J9ZK3Q7V5X1M2N3P4R5S6T7B"}));

  // A commit record makes two requests: each has a key of its own, the same on the retry.
  test::GitRepo repo;
  repo.write("a.txt", "a\n");
  const std::string sha = repo.commit("First");
  server.on("POST", "/api/v1/activities", FakeReply::json(R"({"activity_id":"act1"})"));
  server.on_sequence("POST", "/api/v1/commits", {FakeReply::error(503, "down"), FakeReply::empty(204)});
  auto commit = queue("01J9ZK3Q7V5X1M2N3P4R5S6T7C.json", git_record(sha, repo.root()));
  // The activity goes through and the commit fails. The retry runs both requests again, so the
  // activity is posted twice, and its unchanged key is what lets a server tell the repeat from a
  // new activity.
  EXPECT_EQ(process(commit), ProcessOutcome::Held);
  EXPECT_EQ(process(commit), ProcessOutcome::Sent);
  const std::vector<std::string> twice = {"01J9ZK3Q7V5X1M2N3P4R5S6T7C", "01J9ZK3Q7V5X1M2N3P4R5S6T7C"};
  EXPECT_EQ(idempotency_keys(server.requests_to("/api/v1/activities")), twice);
  EXPECT_EQ(idempotency_keys(server.requests_to("/api/v1/commits")),
            (std::vector<std::string>{"01J9ZK3Q7V5X1M2N3P4R5S6T7C-2", "01J9ZK3Q7V5X1M2N3P4R5S6T7C-2"}));
}

// The 409 is treated as final, so the record is deleted and not held. The reason goes to
// errors.log and, because the record carries notify, to the notice file of that name, where
// add_tasks(2) counts the two items.
TEST_F(RelayProcessorTest, RefusedRecordsAreDroppedWithANotice) {
  server.on("POST", "/api/v1/tasks/capture", FakeReply::error(409, "Project archived", "ARCHIVED"));
  auto path = queue("1.json", R"({"kind":"tasks","createdAt":"t","payload":{},"projectId":"p1","notify":"n-1.x",
                                  "body":{"items":[{"title":"a"},{"title":"b"}]}})");
  EXPECT_EQ(process(path), ProcessOutcome::Finished);
  EXPECT_FALSE(path_exists(path));
  EXPECT_EQ(error_lines().at(0)[1], "_send:tasks");
  EXPECT_EQ(error_lines().at(0)[3], "Project archived (409)");
  EXPECT_EQ(try_read_file(join_path(home.path(), "state/notices/n-1.x.log")), "add_tasks(2): Project archived (409)\n");
}

TEST_F(RelayProcessorTest, ClaimsAreTakenAndGivenBack) {
  // A file that is gone (taken by another process) is finished without a line.
  EXPECT_EQ(process(join_path(jobs, "gone.json")), ProcessOutcome::Finished);
  // A name that already carries a claim is worked on as it is and held back to its queue
  // name, also when the record's own name holds the claim mark.
  server.on("POST", "/api/v1/live", FakeReply::error(503, "down"));
  // Only the last .working- suffix is the claim: taking it off leaves a.working-1.json, while
  // cutting at the first one would leave just a.
  auto claimed = queue("a.working-1.json.working-4242",
                       R"({"kind":"live","createdAt":"t","payload":{"session_id":"s"},"projectId":"p1"})");
  EXPECT_EQ(process(claimed), ProcessOutcome::Held);
  EXPECT_EQ(list_file_names(jobs), std::vector<std::string>{"a.working-1.json"});
  EXPECT_TRUE(error_lines().empty());
}

TEST_F(RelayProcessorTest, AStopAbortsAHangingRequestAndHoldsTheRecord) {
  FakeReply hang = FakeReply::empty(204);
  hang.hang = true;
  server.on("POST", "/api/v1/live", hang);
  auto path = queue("1.json", R"({"kind":"live","createdAt":"t","payload":{"session_id":"s"},"projectId":"p1"})");

  RelayConfig config;
  config.folder = jobs;
  // The processor keeps a pointer to this fixture, so the relay has to be stopped before the test
  // ends.
  config.processor = [this](const std::string& p, std::stop_token stop) { return process_job_file(context, p, stop); };
  RelayHandle handle = start_relay(std::move(config));
  // The stop has to come while the request is under way; earlier it might find the record not yet
  // taken.
  ASSERT_TRUE(server.wait_for_requests(1));
  const auto before = std::chrono::steady_clock::now();
  handle.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);  // the held answer never comes
  EXPECT_TRUE(path_exists(path));
  server.release();
}

TEST_F(RelayProcessorTest, ErrorLogLinesAreCleanedCutAndRotated) {
  // Tabs and newlines separate the log's fields and lines, so they may not survive inside a value:
  // here they become blanks, or a bar between lines in the last field.
  append_error_log(home.path(), "_send:x", std::string("p\t1"), "a\tb\n\nc", "one\ntwo");
  // The emoji takes two UTF-16 units, so 499 + 2 passes a limit of 500. It is dropped whole
  // instead of being cut in half, which leaves the 499 letters.
  append_error_log(home.path(), "_send:y", std::nullopt, std::string(499, 'x') + "\xF0\x9F\x98\x80", "");  // needs 501 units
  auto lines = error_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0][2], "p 1");
  EXPECT_EQ(lines[0][3], "a b c");
  EXPECT_EQ(lines[0][4], "one | two");
  EXPECT_EQ(lines[1][3], std::string(499, 'x'));

  const std::string log = join_path(home.path(), "errors.log");
  // Exactly at the limit the log is still appended to. That line takes it past the limit, so the
  // next append moves it to errors.log.1 and starts a new file, which holds one line.
  ASSERT_TRUE(write_file_atomic(log, std::string(kErrorLogRotateBytes, 'a')));
  append_error_log(home.path(), "k", std::nullopt, "m", "");
  EXPECT_FALSE(path_exists(log + ".1"));
  append_error_log(home.path(), "k", std::nullopt, "m", "");
  EXPECT_TRUE(path_exists(join_path(home.path(), "errors.log.1")));
  EXPECT_EQ(error_lines().size(), 1u);
  EXPECT_EQ(file_status(log)->mode, 0600u);
}

TEST(CollapseWhitespaceTest, RunsBecomeOneBlank) {
  // A run at either end becomes one blank and is not trimmed away. The bytes are U+3000 and
  // U+FEFF, which JavaScript also counts as white space; the literal is split before c because c
  // would be read as another hex digit.
  EXPECT_EQ(collapse_whitespace(" a \t\r\n b\xE3\x80\x80\xEF\xBB\xBF" "c "), " a b c ");
  EXPECT_EQ(collapse_whitespace("a\xC2\x85" "b"), "a\xC2\x85" "b");  // U+0085 is not white space here
  EXPECT_EQ(collapse_whitespace(""), "");
}

}  // namespace
}  // namespace vl
