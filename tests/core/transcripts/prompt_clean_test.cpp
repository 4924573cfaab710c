// test-label: store
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "core/shared/text.h"
#include "core/transcripts/injected.h"
#include "core/transcripts/tools.h"

namespace vl {
namespace {

TEST(StripInjectedContext, Table) {
  struct Row {
    const char* text;
    const char* want;
  };
  // A removed block leaves a line break in its place, then runs of blank lines shrink to one and
  // the ends are trimmed; this turns "Before…After" into two lines. A block runs from its opening
  // tag to the first matching close, so the nested notification leaves only "c". An unclosed tag
  // stays as text and does not stop a later block from being removed.
  for (const Row& row : std::vector<Row>{
           {"<system-reminder>a</system-reminder>\n\n\n\nHello", "Hello"},
           {"Before<IDE_Selection>x</ide_selection>After", "Before\nAfter"},
           {"<local-command-stdout>out</LOCAL-COMMAND-stdout> and <command-name>/x</command-name>.", "and \n."},
           {"<system-reminder>open", "<system-reminder>open"},
           {"<task-notification>a <task-notification>b</task-notification> c", "c"},
           {"<system-reminder>x <ide_selection>y</ide_selection> z", "<system-reminder>x \n z"},
           {"<other>x</other>", "<other>x</other>"},
           {"<system-reminder >x</system-reminder>", "<system-reminder >x</system-reminder>"},
           {"<ta\xE2\x84\xAAk-notification>x</task-notification>", "<ta\xE2\x84\xAAk-notification>x</task-notification>"},
           {"a\n\n\n\n\nb\n\n\n", "a\n\nb"},
       }) {
    EXPECT_EQ(strip_injected_context(row.text), row.want) << row.text;
  }
}

TEST(StripInjectedContext, ManyUnclosedTagsStayLinear) {
  std::string text;
  // None of these tags is closed, so a search to the end of the text for each one would make the
  // work grow with the square of the count.
  for (int i = 0; i < 20000; ++i) text += "<system-reminder>x ";
  text += "<ide_selection>y</ide_selection>";
  const std::string out = strip_injected_context(text);
  // The closed block at the end is 32 characters long (15 + 1 + 16) and is the only part removed;
  // trimming takes the space left before it.
  EXPECT_EQ(out, std::string(js_trim(text.substr(0, text.size() - 32))));
}

TEST(CleanPrompt, Table) {
  struct Row {
    const char* name;
    std::optional<std::string> text;
    std::optional<std::string> want;
  };
  // Line rules apply on top of the block removal: an unclosed reminder survives the first step,
  // but its line starts with a tag and goes, and a prompt with nothing left gives no value. An
  // indented notice is dropped while an indented tag line stays. Fence lines go but the code
  // between them is kept, without its trailing spaces.
  const std::vector<Row> rows = {
      {"absent", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt},
      {"reminder block", "<system-reminder>a</system-reminder>\n\n\n\nHello", "Hello"},
      {"unclosed block line goes", "<system-reminder>open", std::nullopt},
      {"image notice", "[Image: x.png]\nLook", "Look"},
      {"notices in any case", "[SYSTEM NOTIFICATION] x\n[Request interrupted by user]\nok", "ok"},
      {"notices only at a line's start", "  [Image: a.png]\nsee [Image: b.png]", "see [Image: b.png]"},
      {"fence lines only", "See:\n```js\nlet a = 1;   \n```\n~~~\nend", "See:\nlet a = 1;\nend"},
      {"tag lines", "  <foo bar>\n</foo>\nkeep <b>inline</b>", "<foo bar>\nkeep <b>inline</b>"},
      {"blank runs", "a\n \n\t\n\nb", "a\n\nb"},
      {"only white space", " \n\xE3\x80\x80", std::nullopt},
  };
  for (const Row& row : rows) {
    auto got = clean_prompt(row.text ? std::optional<std::string_view>(*row.text) : std::nullopt);
    EXPECT_EQ(got, row.want) << row.name;
  }
}

// g++ 12 at -O1 sees a copy beyond the temporary of `std::string(3999, 'a') + "…"` below: a
// false -Warray-bounds / -Wstringop-overflow in std::string's inlined memcpy.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
TEST(CleanPrompt, CutsTo4000UnitsAndAddsEllipsis) {
  EXPECT_TRUE(clean_prompt(std::string(4000, 'a')) == std::string(4000, 'a'));
  std::string text(3999, 'a');
  // The literal is split before "b" because b is a hex digit and would otherwise be read as part
  // of the \x80 escape.
  text += "\xF0\x9F\x98\x80" "b";  // the emoji would straddle the limit
  auto got = clean_prompt(text);
  ASSERT_TRUE(got);
  // The text has 3999 + 2 + 1 = 4002 units. Cutting at 4000 would halve the emoji, so it is
  // dropped whole before the ellipsis is added.
  EXPECT_TRUE(*got == std::string(3999, 'a') + "…") << got->substr(3990);
  // The ellipsis comes on top of the limit: 4000 units kept plus one.
  EXPECT_EQ(utf16_length(*clean_prompt(std::string(5000, 'x'))), 4001u);
}
#pragma GCC diagnostic pop

TEST(ClassifyTool, Table) {
  struct Row {
    const char* name;
    std::optional<std::string_view> command;
    std::string_view want;
  };
  // The tool name is matched with its letter case, so "Bash" is a command and "bash" is other. An
  // edit tool stays an edit even when its command is "npm test"; for shell tools the command
  // decides between test and command.
  const std::vector<Row> rows = {
      {"Edit", std::nullopt, "edit"},
      {"apply_patch", "npm test", "edit"},
      {"search_replace", std::nullopt, "edit"},
      {"NotebookEdit", std::nullopt, "edit"},
      {"Read", std::nullopt, "search"},
      {"search_file_content", std::nullopt, "search"},
      {"google_web_search", std::nullopt, "search"},
      {"Bash", std::nullopt, "command"},
      {"Bash", "npx vitest run", "test"},
      {"Bash", "latest", "command"},
      {"shell", "go test ./...", "test"},
      {"run_shell_command", "cargo test -p x", "test"},
      {"shell_command", "pytest-watch", "test"},
      {"run_terminal_cmd", "make tests", "command"},
      {"shell", "TEST=1 make", "command"},
      {"bash", std::nullopt, "other"},
      {"read", std::nullopt, "other"},
      {"", std::nullopt, "other"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(classify_tool(row.name, row.command), row.want) << row.name << " " << row.command.value_or("-");
  }
}

// A shell command is a test run exactly where the regular expression of word-bounded test
// runners finds one: at either end, beside punctuation, digits, "_" and bytes of non-ASCII
// characters, repeated, inside longer words.
TEST(ClassifyTool, TestRunnersAsTheWordBoundedPatternFindsThem) {
  // The expected class is computed from this pattern, so a new command needs no answer written
  // beside it. In RE2 \b knows only ASCII word characters, so "test" directly after an accented
  // letter counts as a whole word, but "test_x" does not.
  const RE2 runner(R"(\b(?:test|vitest|jest|pytest|go test|cargo test|rspec|phpunit)\b)");
  ASSERT_TRUE(runner.ok());
  // The last two strings pass their lengths because construction from a plain literal would stop
  // at the embedded null; the 6 also takes in the terminator.
  const std::vector<std::string> commands = {
      "test", "npm test", "test -f x", "npm run test:unit", "attest", "testing", "tests", "test_x", "x_test",
      "test1", "1test", "(test)", "./test.sh", "pytest", "pytest-watch", "py.test", "mytest test", "latest test",
      "go test ./...", "go  test", "gotest", "go tests", "cargo test", "cargo testing", "jest --watch",
      "vitest", "npx vitest", "phpunit", "rspec spec", "bundle exec rspec", "Test", "TEST", "JEST",
      "caf\xC3\xA9test", "test\xC3\xA9", "\xE2\x80\x94test\xE2\x80\x94", "echo \"test\"", "a;test;b", "",
      "jestjest", "x-jest-y", "cargo\ttest", "testtest test", std::string("te\0st", 6), std::string("\0test", 5),
  };
  for (const std::string& command : commands) {
    const bool found = RE2::PartialMatch(re2::StringPiece(command.data(), command.size()), runner);
    EXPECT_EQ(classify_tool("Bash", command), found ? "test" : "command") << command;
  }
}

}  // namespace
}  // namespace vl
