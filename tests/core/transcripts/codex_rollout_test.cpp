// test-label: store
#include "core/transcripts/codex.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/shared/js.h"

namespace vl {
namespace {

// Text that is not JSON is reported with its content and yields a default Json, so the calling
// test goes on instead of reading an empty optional.
Json parse(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value) << text;
  return value.value_or(Json());
}

std::optional<TranscriptEvent> line(std::string_view text) { return parse_codex_rollout_line(parse(text)); }

// The rows are valid JSON, so a refusal comes from the event reader and not from parse. Some have
// an accepted shape but no text left, such as a request heading with nothing after it.
// "<app-context>x" is refused without a closing tag, and a function_call is refused when it has no
// name.
TEST(CodexRollout, LinesThatAreNoEvent) {
  const std::vector<const char*> rows = {
      R"({"type":"event_msg","payload":{"type":"message","role":"user","content":"hi"}})",
      R"({"type":"response_item"})",
      R"({"type":"response_item","payload":null})",
      R"({"type":"response_item","payload":false})",
      R"({"type":"response_item","payload":"message"})",
      R"({"type":"response_item","payload":{"type":"reasoning","summary":[]}})",
      R"({"type":"response_item","payload":{"type":5}})",
      R"({"type":"response_item","payload":{"type":"message","role":"user","content":"   "}})",
      R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"x","text":"<environment_context>…</environment_context>"}]}})",
      R"({"type":"response_item","payload":{"type":"message","role":"user","content":"<user_instructions>be brief</user_instructions>"}})",
      R"({"type":"response_item","payload":{"type":"message","role":"assistant","content":"<app-context>x"}})",
      R"({"type":"response_item","payload":{"type":"message","role":"user","content":"## My request for Codex\n"}})",
      R"({"type":"response_item","payload":{"type":"function_call","arguments":"{}"}})",
      R"([1,2])",
  };
  for (const char* row : rows) EXPECT_FALSE(line(row)) << row;
}

TEST(CodexRollout, MessagesOfUserAndAgent) {
  // In a raw literal \n stays a backslash and an n, which the JSON parser turns into a line break.
  // The heading then fills a line of its own, and the text up to and including it is dropped.
  auto user = line(R"({"timestamp":"2024-01-15T10:30:00.250Z","type":"response_item","payload":{"type":"message",)"
                   R"("role":"user","content":"# Context\n…\n## My request for Codex:\nFix the login"}})");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->text, "Fix the login");
  EXPECT_FALSE(user->from_agent);
  EXPECT_EQ(user->at, *parse_js_date("2024-01-15T10:30:00.250Z"));
  EXPECT_TRUE(user->tools.empty());

  // Five content parts leave two: the closed note block, the numeric text and the bare string are
  // dropped, and a part of type "y" is accepted. Joining " Done. " and "Second" with a line break
  // and trimming the ends gives "Done. \nSecond"; the space before the break is inside the text
  // and stays.
  auto agent = line(R"({"timestamp":"2024-01-15T10:30:00Z","type":"response_item","payload":{"type":"message",)"
                    R"("role":"assistant","content":[{"type":"output_text","text":" Done. "},)"
                    R"({"text":"<note a=1>x</NOTE>"},{"text":7},"s",{"type":"y","text":"Second"}]}})");
  ASSERT_TRUE(agent);
  EXPECT_EQ(agent->text, "Done. \nSecond");
  EXPECT_TRUE(agent->from_agent);

  // A role other than "assistant" (or none) is a user; its front matter goes.
  auto other = line(R"({"type":"response_item","payload":{"type":"message","content":"---\ntitle: x\n---\n\nBody"}})");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->text, "Body");
  EXPECT_FALSE(other->from_agent);
}

TEST(CodexRollout, MissingOrUnreadableTimeIsNow) {
  // A fragment that is not empty ends in a comma, so it can be pasted in front of "type"; the
  // empty one leaves the member out.
  for (const char* stamp : {"", R"("timestamp":"2024-01-15 10:30Z",)", R"("timestamp":5,)"}) {
    // The reader takes the present time itself, so the test can only bracket it. The bounds are
    // inclusive whole milliseconds, which lets a call that starts and ends in the same millisecond
    // pass.
    const auto before = static_cast<std::int64_t>(now_ms());
    auto event = line(std::string("{") + stamp + R"("type":"response_item","payload":{"type":"message","role":"user","content":"hi"}})");
    const auto after = static_cast<std::int64_t>(now_ms());
    ASSERT_TRUE(event) << stamp;
    EXPECT_GE(event->at, before) << stamp;
    EXPECT_LE(event->at, after) << stamp;
  }
}

TEST(CodexRollout, FunctionCalls) {
  struct Row {
    const char* name;
    const char* arguments;  // JSON text of the "arguments" member, or nullptr
    std::optional<std::string> command;
    std::optional<std::string> path;
    std::optional<std::string> input;  // stringified input, or none
  };
  // String arguments are JSON inside JSON and are unescaped twice, so \\r\\n ends as CR LF. The
  // command is cut at the line feed alone, leaving "ls\r", while the input keeps both lines. Text
  // that does not parse becomes the command with no input; "null" does parse, so it gives both a
  // command and a null input.
  const std::vector<Row> rows = {
      {"array command", R"("{\"command\":[\"git\",\"status\",1]}")", "git status 1", std::nullopt,
       R"({"command":["git","status",1]})"},
      {"not json", R"("not json")", "not json", std::nullopt, std::nullopt},
      {"json null", R"("null")", "null", std::nullopt, "null"},
      {"first line of a command", R"("{\"command\":\"ls\\r\\nrm x\",\"path\":\"/p\"}")", "ls\r", "/p",
       R"({"command":"ls\r\nrm x","path":"/p"})"},
      {"other command kind", R"("{\"command\":5}")", std::nullopt, std::nullopt, R"({"command":5})"},
      {"array arguments", R"("[1]")", std::nullopt, std::nullopt, "[1]"},
      {"arguments not a string", "{}", std::nullopt, std::nullopt, std::nullopt},
      {"no arguments", nullptr, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    std::string text = R"({"type":"response_item","payload":{"type":"function_call","name":"shell")";
    if (row.arguments) text += std::string(R"(,"arguments":)") + row.arguments;
    text += "}}";
    auto event = line(text);
    ASSERT_TRUE(event) << row.name;
    ASSERT_EQ(event->tools.size(), 1u) << row.name;
    const ToolCall& call = event->tools[0];
    EXPECT_EQ(call.name, "shell");
    EXPECT_EQ(call.command, row.command) << row.name;
    EXPECT_EQ(call.path, row.path) << row.name;
    EXPECT_EQ(call.input ? std::optional(stringify(*call.input)) : std::nullopt, row.input) << row.name;
    EXPECT_TRUE(event->from_agent);
    EXPECT_TRUE(event->text.empty());
  }

  // Commands are cut to 200 UTF-16 units without splitting a character.
  std::string long_command(199, 'a');
  // The emoji takes two UTF-16 units, which makes the text 201 units long. A cut at 200 would keep
  // half of the pair, so the whole character goes and 199 units remain.
  long_command += "\xF0\x9F\x98\x80";
  auto call = read_function_call(parse(R"({"name":"shell","arguments":")" + long_command + "\"}"));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, std::string(199, 'a'));
}

TEST(CodexRollout, CustomToolCallsListPatchedFiles) {
  // The raw literal keeps its line breaks escaped, so the same string can be pasted into the JSON
  // input and compared with the stringified output.
  const std::string patch = R"(*** Begin Patch\n*** Update File: src/a.rs\n@@\n*** Update File: src/a.rs\n)"
                            R"(*** Add File:  src/b.rs \n*** End Patch)";
  auto apply = line(R"({"type":"response_item","payload":{"type":"custom_tool_call","name":"apply_patch","input":")" +
                    patch + "\"}}");
  ASSERT_TRUE(apply);
  EXPECT_EQ(apply->files, (std::vector<std::string>{"src/a.rs", "src/a.rs", "src/b.rs"}));
  ASSERT_EQ(apply->tools.size(), 1u);
  EXPECT_EQ(apply->tools[0].name, "apply_patch");
  EXPECT_EQ(stringify(*apply->tools[0].input), "{\"raw\":\"" + patch + "\"}");

  auto exec = line(R"({"type":"response_item","payload":{"type":"custom_tool_call","name":"exec","input":"apply_patch <<'EOF'\n)" +
                   patch + R"(\nEOF"}})");
  ASSERT_TRUE(exec);
  // The repeated src/a.rs is listed once here, whereas the apply_patch call above keeps both
  // mentions.
  EXPECT_EQ(exec->files, (std::vector<std::string>{"src/a.rs", "src/b.rs"}));

  auto plain = line(R"({"type":"response_item","payload":{"type":"custom_tool_call","name":7,"input":{"x":1}}})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->tools[0].name, "7");
  EXPECT_TRUE(plain->files.empty());
  EXPECT_EQ(stringify(*plain->tools[0].input), R"({"raw":""})");

  // A custom tool call without a name is still an event, unlike a function_call without one.
  auto unnamed = line(R"({"type":"response_item","payload":{"type":"custom_tool_call","input":"*** Update File: x"}})");
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->tools[0].name, "");
  EXPECT_TRUE(unnamed->files.empty());  // no "*** Begin Patch"

  std::string big(2500, 'z');
  auto cut = line(R"({"type":"response_item","payload":{"type":"custom_tool_call","name":"x","input":")" + big + "\"}}");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->tools[0].input->at("raw").get<std::string>().size(), 2000u);
}

TEST(CodexRollout, PatchHeaders) {
  // A header must start its line, have exactly one space after the asterisks and name a path. That
  // rules out b, c and the blank last one; the carriage return after "a" is not part of its path.
  EXPECT_EQ(patch_files("*** Delete File: a\r\nx *** Add File: b\n***  Add File: c\n*** Add File:   \n"),
            std::vector<std::string>{"a"});
  // The loose reader also finds headers in the middle of a line. Its paths end before a quote or,
  // as this literal is raw, before a written-out backslash and n.
  EXPECT_EQ(loose_patch_files(R"(echo "*** Add File: q.txt" '*** Update File: r\n')"),
            (std::vector<std::string>{"q.txt", "r"}));
}

TEST(CodexRollout, TagBlocksAndContextTags) {
  struct Row {
    const char* text;
    bool block;
  };
  for (const Row& row : std::vector<Row>{
           {"<note a=1>…</NOTE>", true},
           {" \n<x>y</x>\n\xC2\xA0", true},
           {"<note>x", false},
           {"<a></a>", true},
           {"<ab>", false},
           {"<a-b_1>x</A-B_1>", true},
           {"<1a>x</1a>", false},
           {"<a\xE2\x80\xA8z>x</a>", true},  // white space after the name may be U+2028
           {"<a>x</b>", false},
           {"x <a>y</a>", false},
       }) {
    EXPECT_EQ(is_tag_block(row.text), row.block) << row.text;
  }
  // This is a case-sensitive prefix check: no closing tag is needed, but a leading space or a
  // capital letter defeats it.
  EXPECT_TRUE(is_injected_context_tag("<permissions instructions>x"));
  EXPECT_FALSE(is_injected_context_tag("<Environment_context>"));
  EXPECT_FALSE(is_injected_context_tag(" <app-context>"));
}

TEST(CodexRollout, CleanUserText) {
  struct Row {
    const char* text;
    const char* want;
  };
  // The heading matches in any letter case, with or without the colon, but must fill its line. The
  // first match wins, so a later heading stays in the text. Front matter is removed only at the
  // start and only when closed; otherwise just the outer white space goes.
  for (const Row& row : std::vector<Row>{
           {"# Context\n…\n## My request for Codex:\nFix the login", "Fix the login"},
           {"#### MY REQUEST FOR CODEX \nDo it", "Do it"},
           {"intro\n# my request for codex\n\n  later\n# My request for Codex\nlast", "later\n# My request for Codex\nlast"},
           {"# My request for Codex please\nkeep", "# My request for Codex please\nkeep"},
           {"# My reque\xC5\xBFt for Codex\nkeep", "# My reque\xC5\xBFt for Codex\nkeep"},  // long s is no "s"
           {"  ---\r\nk: v\r\n---  \r\nBody", "Body"},
           {"Body\n---\nk\n---\n", "Body\n---\nk\n---"},
           {"---\nunclosed", "---\nunclosed"},
       }) {
    EXPECT_EQ(clean_user_text(row.text), row.want) << row.text;
  }
}

}  // namespace
}  // namespace vl
