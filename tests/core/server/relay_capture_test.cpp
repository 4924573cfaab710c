// test-label: server
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>

#include "core/server/capture.h"
#include "core/shared/fs.h"
#include "core/shared/paths.h"
#include "tests/support/fake_team_server.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

using test::FakeReply;
using test::FakeTeamServer;

// Checks how task lists, task tools, plans and documents become captured tasks. The parser tests
// call parse_task_lines on plain text and compare the title, status and detail copied into this
// struct. The sending tests build a queued record as JSON, parse it, pass it to send_record with
// an API on a fake server, and then inspect the recorded bodies. A record with nothing to capture
// must succeed without a request, so those tests compare request counts as well as results.
struct Item {
  std::string title;
  std::string status;
  std::optional<std::string> detail;
};

// Besides copying the three compared fields, it checks that the parser leaves `phase` and
// `external_ref` unset, so the tests below need not repeat that.
std::vector<Item> items_of(std::string_view text, bool checkbox_only) {
  std::vector<Item> out;
  for (const CaptureItem& i : parse_task_lines(text, checkbox_only)) {
    EXPECT_FALSE(i.phase);
    EXPECT_FALSE(i.external_ref);
    out.push_back({i.title, i.status, i.detail});
  }
  return out;
}

// Compares field by field, as Item has no equality operator of its own.
MATCHER_P3(IsItem, title, status, detail, "") {
  return arg.title == title && arg.status == status && arg.detail == detail;
}

using ::testing::ElementsAre;
const std::optional<std::string> kNone;

TEST(TaskLinesTest, ListsBoxesAndFences) {
  // Both "1." and "2)" start an item and prose is passed over. An item without a ticked box gets
  // the status "proposed".
  EXPECT_THAT(items_of("1. First step\n2) Second step\nJust prose here\n", false),
              ElementsAre(IsItem("First step", "proposed", kNone), IsItem("Second step", "proposed", kNone)));
  EXPECT_THAT(items_of("- [x] Done one\n- [ ] Open one\n* [X] Done two\n", false),
              ElementsAre(IsItem("Done one", "done", kNone), IsItem("Open one", "proposed", kNone),
                          IsItem("Done two", "done", kNone)));
  // The flag drops bullets without a box; the same text without the flag gives both lines.
  EXPECT_THAT(items_of("- plain line\n- [ ] boxed line\n", true), ElementsAre(IsItem("boxed line", "proposed", kNone)));
  EXPECT_THAT(items_of("- plain line\n- [ ] boxed line\n", false).size(), 2u);
  // A fence opened with backticks is ended here by tildes: the line inside is skipped and the one
  // after it counts.
  EXPECT_THAT(items_of("```\n- inside\n~~~\n- after fence\n", false),
              ElementsAre(IsItem("after fence", "proposed", kNone)));
  // Indented lines belong to the top-level item above them and become its detail, joined by a line
  // feed, with the tab and the carriage return removed. "early" has no item above it and is
  // dropped.
  EXPECT_THAT(items_of("  - early\n- Top\n  - sub one\n\t- sub two\r\n- Next\n", false),
              ElementsAre(IsItem("Top", "proposed", std::optional<std::string>("- sub one\n- sub two")),
                          IsItem("Next", "proposed", kNone)));
  // Emphasis and code marks are taken out of the title. "- x" gives no item, and neither does a
  // dash without a blank after it.
  EXPECT_THAT(items_of("- Make **bold** and `code` plain\n- x\n-nospace here\n", false),
              ElementsAre(IsItem("Make bold and code plain", "proposed", kNone)));
  // A title is cut at 300 characters: 400 go in, 300 come out.
  EXPECT_EQ(parse_task_lines("- " + std::string(400, 'a'), false).at(0).title.size(), 300u);
  EXPECT_TRUE(parse_task_lines("", false).empty());
}

class CaptureSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.on("POST", "/api/v1/tasks/capture", FakeReply::json("{}"));
    server.on("POST", "/api/v1/live", FakeReply::empty(204));
  }
  // Builds the record by joining text, so `input` must be complete JSON and `extra_payload` must
  // begin with its own comma, as it lands right after "tool_input" inside the payload. Nothing is
  // escaped; tool names and paths must hold no quotes or backslashes.
  SendResult send(const std::string& tool, const std::string& input, const std::string& extra_payload = "",
                  std::optional<std::string> action = {}) {
    auto job = parse_queued_record(R"({"kind":"capture","createdAt":"t","projectId":"p1","source":"codex","payload":{)"
                                   R"("session_id":"s1","cwd":")" + work.path() + R"(","tool_name":")" + tool +
                                   R"(","tool_input":)" + input + extra_payload + "}}");
    EXPECT_TRUE(job);
    // The action is set on the parsed job, not written into the text; the document tests pass
    // "docs" this way.
    job->action = std::move(action);
    auto api = record_api_for(new_api_client(server.base_url(), "tok"));
    // "host-1" comes back as "machine" in the live body, and the work folder is also the session's
    // "cwd".
    return send_record(SendContext{work.path(), "host-1", 0, {}}, *api, *job);
  }
  std::vector<test::RecordedRequest> captures() { return server.requests_to("/api/v1/tasks/capture"); }

  FakeTeamServer server;
  test::TempDir work;
};

TEST_F(CaptureSendTest, TodoListsCaptureEveryEntryAndShowTheCurrentOne) {
  // The blank entry is dropped but keeps its place in the count: the references run s1:0, s1:2,
  // s1:3. Numbering the kept entries instead would change the reference of later tasks whenever a
  // blank one came or went.
  ASSERT_TRUE(send("TodoWrite", R"({"todos":[{"content":" Plan ","status":"completed"},{"content":"   "},
      {"content":"Build it","status":"in_progress"},{"content":"Test it","status":"pending"}]})"));
  ASSERT_EQ(captures().size(), 1u);
  EXPECT_EQ(captures()[0].body,
            R"({"project_id":"p1","items":[)"
            R"({"title":"Plan","detail":null,"phase":null,"external_ref":"s1:0","status":"done"},)"
            R"({"title":"Build it","detail":null,"phase":null,"external_ref":"s1:2","status":"in_progress"},)"
            R"({"title":"Test it","detail":null,"phase":null,"external_ref":"s1:3","status":"proposed"}],)"
            R"("source":"ai_todo","session_id":"s1"})");
  // The entry in progress, "Build it", is also reported as the session's current task, through a
  // live request that does not end the session.
  EXPECT_EQ(server.requests_to("/api/v1/live").at(0).body,
            R"({"payload":{"session_id":"s1","project_id":"p1","tool":"codex","status":"running","machine":"host-1",)"
            R"("current_task":"Build it","current_tool":null,"current_task_id":null,"transcript_ref":null,)"
            R"("parent_session_id":null},"end":false})");
}

TEST_F(CaptureSendTest, TaskToolsAndPlans) {
  // A description equal to the title adds nothing, so the detail is null. The reference is taken
  // from the id in the tool's response, giving "cc:42".
  ASSERT_TRUE(send("TaskUpdate", R"({"title":"Fix it","description":"Fix it","status":"completed"})",
                   R"(,"tool_response":{"id":"42"})"));
  EXPECT_EQ(captures().back().json()["items"],
            Json::parse(R"([{"title":"Fix it","detail":null,"phase":null,"external_ref":"cc:42","status":"done"}])"));
  // The blank subject is passed over in favour of "name", and with no response the reference comes
  // from the input's own task id.
  ASSERT_TRUE(send("TaskCreate", R"({"subject":"  ","name":"Named","detail":"More","task_id":"t9"})"));
  EXPECT_EQ(captures().back().json()["items"],
            Json::parse(R"([{"title":"Named","detail":"More","phase":null,"external_ref":"cc:t9","status":"proposed"}])"));
  ASSERT_TRUE(send("ExitPlanMode", R"({"plan":"1. One\n2. Two\n"})"));
  EXPECT_EQ(captures().back().json()["source"], "ai_plan");
  EXPECT_EQ(captures().back().json()["items"].size(), 2u);

  // These records have another tool, a list of the wrong type or with no entries, no title, or a
  // plan without list lines. Sending must still report success while the request count stays put.
  const std::size_t before = server.requests().size();
  for (const auto& [tool, input] : std::vector<std::pair<std::string, std::string>>{
           {"Bash", R"({"command":"ls"})"},
           {"TodoWrite", R"({"todos":"x"})"},
           {"TodoWrite", R"({"todos":[]})"},
           {"TaskCreate", R"({"status":"x"})"},
           {"ExitPlanMode", R"({"plan":" \n "})"},
           {"ExitPlanMode", R"({"plan":"just prose"})"}})
    EXPECT_TRUE(send(tool, input)) << tool << input;
  EXPECT_EQ(server.requests().size(), before);
  EXPECT_TRUE(server.requests_to("/api/v1/live").empty());
}

TEST_F(CaptureSendTest, DocumentsAreReadOnlyInsideTheSessionsFolder) {
  // Documents count boxed lines alone, so two of these three lines are captured and the plain
  // bullet is not.
  work.write("docs/plan.md", "- plain\n- [ ] Write the guide\n- [x] Draft\n");
  ASSERT_TRUE(send("Write", R"({"file_path":")" + work.at("docs/plan.md") + R"("})", "", "docs"));
  ASSERT_EQ(captures().size(), 1u);
  EXPECT_EQ(captures()[0].json()["source"], "doc");
  EXPECT_EQ(captures()[0].json()["items"].size(), 2u);

  test::TempDir outside;
  outside.write("secret.md", "- [ ] Secret item\n");
  // The link's own path lies inside the session's folder while its target does not, so a check on
  // the name alone would let it through.
  ASSERT_EQ(::symlink(outside.at("secret.md").c_str(), work.at("link.md").c_str()), 0);
  // The filler alone is as long as the limit, and the ten bytes of the first line push the file
  // past it.
  work.write("big.md", "- [ ] Big\n" + std::string(kMaxCaptureDocumentBytes, 'x'));
  // The byte 0xFF never occurs in UTF-8, so this file is not valid text even though its line has
  // the form of a task.
  work.write("bad.md", "- [ ] \xff\n");
  for (const std::string& path : {outside.at("secret.md"), work.at("link.md"), work.at("big.md"), work.at("bad.md"),
                                  work.at("docs"), work.at("missing.md"), work.path() + "/../" + "x.md"})
    EXPECT_TRUE(send("Write", R"({"file_path":")" + path + R"("})", "", "docs")) << path;
  EXPECT_TRUE(send("Write", R"({"path":"x"})", "", "docs"));
  // The single capture is the one from plan.md; the refused paths succeeded without adding
  // another.
  EXPECT_EQ(captures().size(), 1u);
}

}  // namespace
}  // namespace vl
