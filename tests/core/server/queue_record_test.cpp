// test-label: server
#include <gtest/gtest.h>

#include "core/server/queue.h"

namespace vl {
namespace {

// Checks how the text of a queued record becomes a job, and how a claim suffix on a file name is
// split and built. The tests hand text straight to parse_queued_record, first for the values and
// defaults of a good record, then for the message and place of a refused one. The last test covers
// parse_claim, which takes a name apart, and claim_name, which puts one together. No file is
// touched, and the tests share nothing but this constant, a record with four members that parses
// as it stands.
constexpr const char* kMinimal = R"({"kind":"live","createdAt":"2024-01-01T00:00:00.000Z","payload":{},"projectId":"p1"})";

TEST(QueueRecordTest, ReadsTheRecordAndItsDefaults) {
  // Blanks around the record are accepted. Members the reader does not know are kept in `extra` at
  // their own level: "foo" in the payload's, and the member that happens to be called "extra" in
  // the job's, which is why the expected value there is nested under that name.
  auto job = parse_queued_record(
      R"(  {"kind":"git","createdAt":"t","payload":{"session_id":"s1","foo":[1],"tool_input":{"command":"ls"},"source":"compact"},
          "projectId":"p1","extra":[1,2],"origin":null,"body":null,"repoHash":null,"action":"abc1","relatedProjectIds":["p2"]}  )");
  ASSERT_TRUE(job) << job.error().text();
  EXPECT_EQ(job->kind, "git");
  // The text has no top-level "source", so the default applies; the payload's "source" is a
  // separate field and does not feed it.
  EXPECT_EQ(job->source, "claude-code");
  EXPECT_EQ(job->payload.source, "compact");
  EXPECT_EQ(job->payload.session_id, "s1");
  EXPECT_EQ(job->payload.extra, Json::parse(R"({"foo":[1]})"));
  EXPECT_EQ(job->payload.tool_input, Json::parse(R"({"command":"ls"})"));
  EXPECT_EQ(job->extra, Json::parse(R"({"extra":[1,2]})"));
  // An explicit null reads as absent for these three optional fields. "source" differs: the
  // refusal cases below expect null there to be an error.
  EXPECT_FALSE(job->origin);
  EXPECT_FALSE(job->body);
  EXPECT_FALSE(job->repoHash);
  EXPECT_EQ(job->action, "abc1");
  EXPECT_EQ(job->relatedProjectIds, std::vector<std::string>{"p2"});

  auto minimal = parse_queued_record(kMinimal);
  ASSERT_TRUE(minimal);
  EXPECT_TRUE(minimal->relatedProjectIds.empty());
  EXPECT_FALSE(minimal->payload.tool_input);
}

// Several of these inputs have just one fault, so the message is certain to belong to it. The
// second lacks both "kind" and "projectId" and must name "kind", which fixes which of two faults
// is reported.
TEST(QueueRecordTest, RefusesWithTheReadersMessages) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"kind":"tasks","createdAt":"t","projectId":"p"})", "missing field `payload`"},
      {R"({"createdAt":"t","payload":{}})", "missing field `kind`"},
      {R"({"kind":"a","kind":"b","createdAt":"t","payload":{},"projectId":"p"})", "duplicate field `kind`"},
      {R"({"kind":"a","createdAt":"t","payload":{"session_id":"a","session_id":"b"},"projectId":"p"})",
       "duplicate field `session_id`"},
      {R"({"kind":5,"createdAt":"t","payload":{},"projectId":"p"})", "invalid type: integer `5`, expected a string"},
      {R"({"kind":"a","createdAt":"t","payload":"x","projectId":"p"})",
       "invalid type: string \"x\", expected struct HookPayload"},
      {R"({"kind":"a","createdAt":"t","payload":{},"projectId":{}})", "invalid type: map, expected a string"},
      {R"({"kind":"a","createdAt":"t","payload":{},"projectId":"p","relatedProjectIds":["a",1]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"kind":"a","createdAt":"t","payload":{},"projectId":"p","source":null})",
       "invalid type: null, expected a string"},
      {R"({"kind":"a","createdAt":"t","payload":{"prompt":true},"projectId":"p"})",
       "invalid type: boolean `true`, expected a string"},
      {R"([1,2])", "invalid type: sequence, expected struct Job"},
  };
  for (const Case& c : cases) {
    auto job = parse_queued_record(c.text);
    ASSERT_FALSE(job) << c.text;
    // `message` is the bare wording; the place in the text is added by text(), which the next test
    // covers.
    EXPECT_EQ(job.error().message, c.message) << c.text;
  }
}

TEST(QueueRecordTest, ErrorsNameTheirPlace) {
  auto duplicate = parse_queued_record("{\n  \"kind\": \"a\",\n  \"kind\": \"b\"\n}");
  ASSERT_FALSE(duplicate);
  // The second "kind" stands on the third line after two spaces, so its opening quote is column 3:
  // the place is where the repeated key begins, counted from 1.
  EXPECT_EQ(duplicate.error().text(), "duplicate field `kind` at line 3 column 3");

  // Syntax errors, trailing text and broken encodings are refused with the reader's words.
  for (std::string text : {std::string("{\"kind\": }"), std::string(kMinimal) + " x", std::string(""),
                           std::string("{\"kind\":\"\xff\"}")}) {
    auto job = parse_queued_record(text);
    ASSERT_FALSE(job) << text;
    EXPECT_NE(job.error().text().find(" at line "), std::string::npos) << job.error().text();
  }
}

TEST(QueueRecordTest, ClaimsSplitAtTheLastMark) {
  EXPECT_EQ(parse_claim("a.json.working-42")->base, "a.json");
  // A plus sign before the digits is accepted and dropped from the number.
  EXPECT_EQ(parse_claim("a.json.working-+42")->pid, 42);
  // With two marks the last one counts, so the base keeps the earlier "working-5" and the pid is
  // 777.
  auto twice = parse_claim("a.working-5.json.working-777");
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->base, "a.working-5.json");
  EXPECT_EQ(twice->pid, 777);
  // Refused are a name with no mark, zero, a negative number, a non-digit, nothing after the mark,
  // and one more than a signed 32-bit pid can hold. In the last name the text after the mark is
  // "5.json", which is not a number.
  for (const char* name : {"a.json", "a.json.working-0", "a.json.working--3", "a.json.working-x1", "a.json.working-",
                           "a.json.working-2147483648", "a.working-5.json"})
    EXPECT_FALSE(parse_claim(name)) << name;
  // The largest signed 32-bit value is still a pid, which pins the limit from the other side.
  EXPECT_TRUE(parse_claim("a.json.working-2147483647"));
  EXPECT_EQ(claim_name("x.json", 12), "x.json.working-12");
}

}  // namespace
}  // namespace vl
