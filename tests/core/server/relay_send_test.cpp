// test-label: server
#include <gtest/gtest.h>

#include "core/local/store.h"
#include "core/server/send.h"
#include "core/server/task_records.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/transcripts/tools.h"
#include "tests/support/fake_team_server.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

using test::FakeReply;
using test::FakeTeamServer;

// Parses small JSON records into jobs, sends them through send_record to a fake team server and
// compares the request bodies, often as exact text, so that member order and explicit nulls are
// covered too. Live, tasks, activity and complete records are tested, along with the error texts,
// summaries and notices that go with them. Jobs come from parse_queued_record; if a text does not
// parse, the test is marked failed and goes on with an empty job.
Job job_from(const std::string& text) {
  auto job = parse_queued_record(text);
  EXPECT_TRUE(job) << (job ? "" : job.error().text());
  return job.value_or(Job{});
}

// A record of `kind` with the given members after the required ones.
Job job_of(const std::string& kind, const std::string& members, const std::string& payload = "{}") {
  // Members and payload are pasted in as raw JSON, and the comma before members is added here, so
  // callers pass it without one.
  return job_from(R"({"kind":")" + kind + R"(","createdAt":"t","payload":)" + payload + R"(,"projectId":"p1")" +
                  (members.empty() ? "" : "," + members) + "}");
}

class RelaySendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_lang(Lang::En);
    for (const char* path : {"/api/v1/live", "/api/v1/commits"}) server.on("POST", path, FakeReply::empty(204));
    server.on("POST", "/api/v1/tasks/capture", FakeReply::json("{}"));
    server.on("POST", "/api/v1/activities", FakeReply::json("{}"));
  }
  void TearDown() override { set_current_lang(Lang::Ko); }

  SendResult send(const Job& job) {
    auto api = record_api_for(new_api_client(server.base_url(), "tok"));
    return send_record(SendContext{dir.path(), "host-1", 1'700'000'000'000, {}}, *api, job);
  }
  // The `payload` of each POST live body, with its `end`.
  std::vector<Json> live_bodies() {
    std::vector<Json> out;
    for (const auto& r : server.requests_to("/api/v1/live")) out.push_back(r.json());
    return out;
  }

  FakeTeamServer server;
  test::TempDir dir;
};

// Each row gives the record's extra members and hook payload, then the status, task and tool
// expected. The task is the first prompt line that is not blank, trimmed and cut at 120
// characters, so 150 letters give 120 and a blank prompt gives null. A start with source compact
// is running, one with startup is waiting. Waiting keeps the task but names no tool, and the
// unknown action takes no task from its prompt.
TEST_F(RelaySendTest, LiveStatusByAction) {
  struct Case {
    std::string members;
    std::string payload;
    std::string status;
    Json task;
    Json tool;
  } cases[] = {
      {"", R"({"session_id":"s"})", "running", nullptr, "thinking"},
      {R"("action":"running")", R"({"session_id":"s","prompt":"\n   Fix the login page  \nmore"})", "running",
       "Fix the login page", "thinking"},
      {R"("action":"running")", R"({"session_id":"s","prompt":"  \n \t "})", "running", nullptr, "thinking"},
      {R"("action":"running")", R"({"session_id":"s","prompt":")" + std::string(150, 'a') + R"("})", "running",
       std::string(120, 'a'), "thinking"},
      {R"("action":"start")", R"({"session_id":"s","source":"compact"})", "running", nullptr, "thinking"},
      {R"("action":"start")", R"({"session_id":"s","source":"startup"})", "waiting", nullptr, nullptr},
      {R"("action":"tick")", R"({"session_id":"s","tool_name":"Edit"})", "running", nullptr, "edit"},
      {R"("action":"tick")", R"({"session_id":"s","tool_name":"Bash","tool_input":{"command":"pytest -q"}})",
       "running", nullptr, "test"},
      {R"("action":"tick")", R"({"session_id":"s","tool_name":""})", "running", nullptr, nullptr},
      {R"("action":"waiting")", R"({"session_id":"s","prompt":"Ship it"})", "waiting", "Ship it", nullptr},
      {R"("action":"other")", R"({"session_id":"s","prompt":"x"})", "running", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(send(job_of("live", c.members, c.payload))) << c.members << c.payload;
    Json body = live_bodies().back();
    EXPECT_EQ(body["end"], false);
    EXPECT_EQ(body["payload"]["status"], c.status) << c.members << c.payload;
    EXPECT_EQ(body["payload"]["current_task"], c.task) << c.members << c.payload;
    EXPECT_EQ(body["payload"]["current_tool"], c.tool) << c.members << c.payload;
  }
}

// The relay names a tool call's category as `vl live` records it on the card (both read
// the command through tool_command), whether the command is a text or an argument list.
TEST_F(RelaySendTest, ToolCallsClassifiedAsTheCardDoes) {
  // A test is recognised in a text and inside a bash -lc list. A list with a number in it, a null,
  // a missing command and a tool_input that is no object all end as command, even when that bare
  // text is pytest.
  const struct {
    const char* tool_input;
    const char* want;
  } cases[] = {
      {R"({"command":"pytest -q"})", "test"},
      {R"({"command":["bash","-lc","cargo test --all"]})", "test"},
      {R"({"command":["git","status"]})", "command"},
      {R"({"command":"ls"})", "command"},
      {R"({"command":["ls",1]})", "command"},
      {R"({"command":null})", "command"},
      {R"("pytest")", "command"},
      {"{}", "command"},
  };
  for (const auto& c : cases) {
    const Json input = *parse_json(c.tool_input);
    const std::string card(classify_tool("Bash", tool_command(&input)));
    // Checked against the expected word first, so that two equal wrong answers cannot pass the
    // comparison below.
    EXPECT_EQ(card, c.want) << c.tool_input;
    const std::string payload =
        std::string(R"({"session_id":"s","tool_name":"Bash","tool_input":)") + c.tool_input + "}";
    ASSERT_TRUE(send(job_of("live", R"("action":"tick")", payload))) << c.tool_input;
    EXPECT_EQ(live_bodies().back()["payload"]["current_tool"], card) << c.tool_input;
  }
}

TEST_F(RelaySendTest, LivePayloadMembersAndEnd) {
  ASSERT_TRUE(send(job_of("live", R"("source":"codex","origin":null)",
                          R"({"session_id":"s","transcript_path":"/t/x.jsonl"})")));
  // The whole body is compared as text, so the order matters, and values the record lacks must be
  // sent as null, not left out.
  EXPECT_EQ(server.requests_to("/api/v1/live").back().body,
            R"({"payload":{"session_id":"s","project_id":"p1","tool":"codex","origin":null,"status":"running",)"
            R"("machine":"host-1","current_task":null,"current_tool":"thinking","current_task_id":null,)"
            R"("transcript_ref":"/t/x.jsonl","parent_session_id":null},"end":false})");
  // An end carries the session and project only; even the origin given here is dropped.
  ASSERT_TRUE(send(job_of("live", R"("action":"end","origin":"vscode")", R"({"session_id":"s"})")));
  EXPECT_EQ(server.requests_to("/api/v1/live").back().body,
            R"({"payload":{"session_id":"s","project_id":"p1"},"end":true})");
  ASSERT_TRUE(send(job_of("live", R"("origin":"iterm")", R"({"session_id":"s"})")));
  EXPECT_EQ(live_bodies().back()["payload"]["tool"], "claude_vscode");
  EXPECT_EQ(live_bodies().back()["payload"]["origin"], "iterm");

  auto no_session = send(job_of("live", ""));
  ASSERT_FALSE(no_session);
  EXPECT_EQ(send_error_text(no_session.error()), "session_id");
  // Kinds with nothing to send still succeed, so the request count must not move.
  const std::size_t before = server.requests().size();
  EXPECT_TRUE(send(job_of("ingest", "")));
  EXPECT_TRUE(send(job_of("something", "")));
  EXPECT_EQ(server.requests().size(), before);
}

// The summary names the call and what it was about: the item count, 0 if items is no list, the
// task id before the title, and the activity title cut at 40 characters.
TEST_F(RelaySendTest, SummariesAndNotices) {
  EXPECT_EQ(record_summary(job_of("tasks", R"("body":{"items":[1,2,3]})")), "add_tasks(3)");
  EXPECT_EQ(record_summary(job_of("tasks", R"("body":{"items":"x"})")), "add_tasks(0)");
  EXPECT_EQ(record_summary(job_of("complete", R"("body":{"task_id":42,"title":"t"})")), "complete_task(42)");
  EXPECT_EQ(record_summary(job_of("complete", R"("body":{"task_id":null,"title":"Write docs"})")),
            "complete_task(Write docs)");
  EXPECT_EQ(record_summary(job_of("activity", "")), "log_activity(\"\")");
  EXPECT_EQ(record_summary(job_of("activity", R"("body":{"title":")" + std::string(50, 'a') + R"("})")),
            "log_activity(\"" + std::string(40, 'a') + "\")");
  EXPECT_EQ(record_summary(job_of("git", "")), "git");

  append_record_notice(dir.path(), "a.1", "first\tline\nx");
  // A second notice is added as its own line and cut at 400 characters. The newline inside the
  // first one became a blank, so one notice stays one line.
  append_record_notice(dir.path(), "a.1", std::string(500, 'b'));
  EXPECT_EQ(try_read_file(dir.at("state/notices/a.1.log")), "first line x\n" + std::string(400, 'b') + "\n");
  // The name becomes a file name, so a slash, an empty name, 81 characters or a letter outside
  // ASCII writes nothing.
  for (std::string bad : {std::string("a/b"), std::string(""), std::string(81, 'n'), std::string("é")})
    append_record_notice(dir.path(), bad, "x");
  EXPECT_EQ(list_file_names(dir.at("state/notices")), std::vector<std::string>{"a.1.log"});
}

TEST_F(RelaySendTest, TaskRecordsCheckTheirArguments) {
  for (const char* members : {R"("body":{"items":[]})", R"("body":{"items":"x"})", ""}) {
    auto r = send(job_of("tasks", members));
    ASSERT_FALSE(r) << members;
    EXPECT_EQ(send_error_text(r.error()), "items");
  }
  ASSERT_TRUE(send(job_of("tasks", R"("body":{"items":[{"title":"a"}]})")));
  EXPECT_EQ(server.requests_to("/api/v1/tasks/capture").back().body,
            R"({"project_id":"p1","items":[{"title":"a"}],"source":"mcp","session_id":null})");

  // The first body lacks summary, the second has a number as title. Either fault refuses the whole
  // activity.
  for (const char* members : {R"("body":{"project_id":"p1","kind":"k","source":"s","title":"t","occurred_at":"o"})",
                              R"("body":{"project_id":"p1","kind":"k","source":"s","title":5,"summary":"x","occurred_at":"o"})"}) {
    auto r = send(job_of("activity", members));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, SendError::Kind::Malformed);
    EXPECT_EQ(send_error_text(r.error()), "Malformed activity");
  }
  // The error text follows the language set at that moment, so English is put back for the checks
  // after it.
  set_current_lang(Lang::Ko);
  EXPECT_EQ(send_error_text(send(job_of("activity", "")).error()), "활동 내용이 틀렸습니다");
  set_current_lang(Lang::En);

  // Members the body has go through as they are, even files_changed as a text and the unknown
  // extra. The missing ones are added behind them with defaults, so no second files_changed
  // appears.
  ASSERT_TRUE(send(job_of("activity", R"("body":{"project_id":"p1","kind":"k","source":"s","title":"t","summary":"x",)"
                                      R"("occurred_at":"o","files_changed":"f.txt","extra":1})")));
  EXPECT_EQ(server.requests_to("/api/v1/activities").back().body,
            R"({"payload":{"project_id":"p1","kind":"k","source":"s","title":"t","summary":"x","occurred_at":"o",)"
            R"("files_changed":"f.txt","extra":1,"related_project_ids":[],"commit_shas":[],"decisions":[],)"
            R"("next_steps":[],"blockers":[],"completed_task_ids":[],"detail":{},"is_backfill":false}})");
  // No log may exist yet, or the line looked for below could come from an earlier record.
  EXPECT_FALSE(path_exists(dir.at("errors.log")));

  // An activity of another project is sent all the same, with one line about it.
  ASSERT_TRUE(send(job_of("activity", R"("relatedProjectIds":["p2"],"body":{"project_id":"p3","kind":"k","source":"s",)"
                                      R"("title":"t","summary":"x","occurred_at":"o"})")));
  EXPECT_EQ(server.requests_to("/api/v1/activities").back().json()["payload"]["project_id"], "p3");
  auto log = try_read_file(dir.at("errors.log")).value_or("");
  EXPECT_NE(log.find("\t_send:activity\tp1\tactivity project_id p3 is not the record's project p1\t\n"),
            std::string::npos);
  // p2 is among the related projects, so the mismatch with p1 is accepted and the log stays
  // exactly as it was.
  ASSERT_TRUE(send(job_of("activity", R"("relatedProjectIds":["p2"],"body":{"project_id":"p2","kind":"k","source":"s",)"
                                      R"("title":"t","summary":"x","occurred_at":"o"})")));
  EXPECT_EQ(try_read_file(dir.at("errors.log")), log);
}

TEST_F(RelaySendTest, CompletingFindsTheTaskByIdPrefixOrTitle) {
  for (const char* members : {R"("body":{"task_id":"","title":""})", R"("body":[1])", ""}) {
    auto r = send(job_of("complete", members));
    ASSERT_FALSE(r);
    EXPECT_EQ(send_error_text(r.error()), "task_id or title");
  }

  // Full ids in this test have 13 characters, such as tsk_zzzzzzzz9. A shorter id is answered with
  // a null task, which sends the relay on to look for ids that start with it.
  server.on_handler("POST", "/api/v1/tasks/complete", [](const test::RecordedRequest& r) {
    const std::string id = r.json()["task_id"];
    return id.size() == 13 ? FakeReply::json(R"({"task":{"id":")" + id + R"("}})") : FakeReply::json(R"({"task":null})");
  });
  // One path answers two questions: with a title query it gives the single matching task or an
  // empty object, and without a query the list that prefixes are matched against.
  server.on_handler("GET", "/api/v1/projects/p1/tasks", [](const test::RecordedRequest& r) {
    if (r.query == "title=Write+docs") return FakeReply::json(R"({"id":"tsk_zzzzzzzz9"})");
    if (!r.query.empty()) return FakeReply::json("{}");
    return FakeReply::json(R"([{"id":"tsk_abcdefgh1","title":"One"},{"id":"tsk_abcdefgh2","title":"Two"},
        {"id":"tsk_zzzzzzzz9","title":"Three"}])");
  });

  // An empty task_id counts as none, so the title is looked up first and the completion is sent
  // with the id found.
  ASSERT_TRUE(send(job_of("complete", R"("body":{"task_id":"","title":"Write docs"})")));
  EXPECT_EQ(server.requests_to("/api/v1/tasks/complete").back().body, R"({"task_id":"tsk_zzzzzzzz9"})");

  auto unknown_title = send(job_of("complete", R"("body":{"title":"Nope"})"));
  ASSERT_FALSE(unknown_title);
  EXPECT_EQ(unknown_title.error().api, rejected_here("No task with that title: Nope"));
  EXPECT_EQ(send_error_text(unknown_title.error()), "No task with that title: Nope");

  const std::size_t lists = server.requests_to("/api/v1/projects/p1/tasks").size();
  // Eleven characters are too few for a prefix search, so the list is not even fetched; the twelve
  // of tsk_abcdefgh below are enough.
  auto short_id = send(job_of("complete", R"("body":{"task_id":"tsk_abcdefg"})"));
  ASSERT_FALSE(short_id);
  EXPECT_EQ(send_error_text(short_id.error()), "No such task: tsk_abcdefg");
  EXPECT_EQ(server.requests_to("/api/v1/projects/p1/tasks").size(), lists);

  // Two ids in the list start with this text, so the relay asks for the full id and does not pick
  // one.
  auto several = send(job_of("complete", R"("body":{"task_id":"tsk_abcdefgh"})"));
  ASSERT_FALSE(several);
  EXPECT_EQ(send_error_text(several.error()), "Several tasks start with \"tsk_abcdefgh\". Give the full id");
  EXPECT_EQ(server.requests_to("/api/v1/projects/p1/tasks").size(), lists + 1);

  // Only one id matches, so the completion goes out with the full id, as the last request body
  // shows.
  ASSERT_TRUE(send(job_of("complete", R"("body":{"task_id":"tsk_zzzzzzzz"})")));
  EXPECT_EQ(server.requests_to("/api/v1/tasks/complete").back().body, R"({"task_id":"tsk_zzzzzzzz9"})");
  auto none = send(job_of("complete", R"("body":{"task_id":"tsk_qqqqqqqq"})"));
  ASSERT_FALSE(none);
  EXPECT_EQ(send_error_text(none.error()), "No such task: tsk_qqqqqqqq");
}

}  // namespace
}  // namespace vl
