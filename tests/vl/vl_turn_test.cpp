// test-label: hooks
// test-links: vl-cli
// The turn between a prompt and a stop: the files an edit tool names, what a turn keeps of
// them, its state file and its timeline line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shared/fs.h"
#include "core/shared/nodepath.h"
#include "tests/support/temp_dir.h"
#include "vl/turn.h"

namespace vl::cli {
namespace {

using Files = std::vector<std::string>;

// The rows fix the rules for naming files: a name comes out once however many keys or headers give
// it, and blank names are dropped. Key order in the input does not matter: target_file is written
// first, yet "t" comes last. In a patch, Update, Add and Delete headers all count, but only at the
// start of a line, and trailing spaces are trimmed.
TEST(VlTurnTest, EditedFilesOfEachKindOfCall) {
  struct Case {
    const char* name;
    const char* tool;
    std::string input;
    Files expected;
  } cases[] = {
      {"an edit", "Edit", R"({"file_path":"/w/a.cpp","old_string":"a"})", {"/w/a.cpp"}},
      {"not an edit tool", "Read", R"({"file_path":"/w/a.cpp"})", {}},
      {"every path key, each once", "Write",
       R"({"target_file":"t","file_path":"f","path":"p","notebook_path":"n","absolute_path":"f"})",
       {"f", "n", "p", "t"}},
      {"an empty path", "Edit", R"({"file_path":""})", {}},
      {"a patch as the whole input", "apply_patch",
       R"("*** Begin Patch\n*** Update File: src/a.rs\n@@\n*** Add File: b.txt  \n*** Delete File: src/a.rs\n")",
       {"src/a.rs", "b.txt"}},
      {"a patch under its key after the path", "apply_patch",
       R"({"file_path":"b.txt","patch":"*** Add File: a.txt\n*** Add File: b.txt\n"})", {"b.txt", "a.txt"}},
      {"a patch as a command", "apply_patch", R"({"command":"x\n*** Update File: c.py\n*** Delete File:   \n"})",
       {"c.py"}},
      {"a header not at a line start", "apply_patch", R"({"input":"echo *** Add File: a.txt"})", {}},
      {"no input", "Edit", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Json> input;
    // An empty string stands for a call without input. It is passed on as a null pointer, since
    // parsing empty text would throw.
    if (!c.input.empty()) input = Json::parse(c.input);
    EXPECT_EQ(edited_files(c.tool, input ? &*input : nullptr), c.expected);
  }
}

TEST(VlTurnTest, AHugePatchListsEachFileOnceInOrder) {
  std::string patch;
  Files expected;
  for (int i = 0; i < 3000; ++i) {
    expected.push_back("src/f" + std::to_string(i));
    patch += "*** Update File: src/f" + std::to_string(i) + "\n";
    // Odd i repeats an earlier file: 1 repeats f0, 3 repeats f1, 2999 repeats f1499. The repeats
    // drift ever further from the first mention, so comparing with only the last few names would
    // not catch them.
    if (i % 2 == 1) patch += "*** Update File: src/f" + std::to_string(i / 2) + "\n";  // a repeat
  }
  Json input = patch;
  EXPECT_EQ(edited_files("apply_patch", &input), expected);
}

TEST(VlTurnTest, ATurnKeepsTheFirstNamesAndCountsTheRestOfTheProject) {
  const std::string root = "/w/app";
  TurnState turn{"2024-01-01T00:00:00.000Z", "task", {}};
  Files files;
  // Fills the list exactly to its limit, so that the names after it can only be counted.
  for (std::size_t i = 0; i < kTurnFileLimit; ++i) files.push_back("f" + std::to_string(i));
  for (std::string extra : {"src/x1", "src/x1", "/w/app/src/x2", "/etc/hosts", "/w/app/f0", "", "f3"})
    files.push_back(extra);
  EXPECT_TRUE(add_turn_files(turn, files, root));
  ASSERT_EQ(turn.files.size(), kTurnFileLimit);
  EXPECT_EQ(turn.files.front(), "f0");
  EXPECT_EQ(turn.files.back(), "f" + std::to_string(kTurnFileLimit - 1));
  EXPECT_EQ(turn.more_files, 2u);  // src/x1 and src/x2; /etc/hosts lies outside, f0 and f3 are listed

  TurnState before = turn;
  // False means that nothing changed: two names are already listed, one of them in its absolute
  // form, and the third lies outside the project.
  EXPECT_FALSE(add_turn_files(turn, {"f1", "/w/app/f2", "/tmp/x"}, root));
  EXPECT_EQ(turn, before);
  EXPECT_TRUE(add_turn_files(turn, {"src/x3"}, root));
  EXPECT_EQ(turn.more_files, 3u);

  // Below the limit every new name is listed, whether it lies in the project or not.
  TurnState small{"t", std::nullopt, {"a"}};
  // Four names add two entries, as "a" was there before and "b" comes twice.
  EXPECT_TRUE(add_turn_files(small, {"a", "/etc/hosts", "b", "b"}, root));
  EXPECT_EQ(small.files, (Files{"a", "/etc/hosts", "b"}));
  EXPECT_EQ(small.more_files, 0u);
}

TEST(VlTurnTest, TheStateFileKeepsTheCountOnlyWhenThereIsOne) {
  test::TempDir dir;
  auto path = turn_state_path(dir.path(), "s1");
  ASSERT_TRUE(path);
  TurnState turn{"2024-01-01T00:00:00.000Z", std::nullopt, {"a", "b"}};
  ASSERT_TRUE(write_turn_state(*path, turn));
  // Compared as exact text: a missing task is written as null, while a count of zero leaves no key
  // at all.
  EXPECT_EQ(read_file(*path).value_or(""), R"({"at":"2024-01-01T00:00:00.000Z","task":null,"files":["a","b"]})" "\n");
  EXPECT_EQ(read_turn_state(*path), turn);
  turn.task = "fix";
  turn.more_files = 7;
  ASSERT_TRUE(write_turn_state(*path, turn));
  EXPECT_EQ(read_turn_state(*path), turn);
}

TEST(VlTurnTest, TheTimelineLineListsTwentyAndCountsAll) {
  TurnState turn{"2024-01-01T00:00:00.000Z", "task", {}};
  for (int i = 0; i < 25; ++i) turn.files.push_back("/w/app/src/f" + std::to_string(i));
  // Placed at indexes 3 and 4, inside the first twenty, so that keeping either would shift the
  // entries checked below.
  turn.files.insert(turn.files.begin() + 3, {"/etc/hosts", "src/f1"});  // outside; the same as a listed one
  turn.more_files = 10;
  auto entry = turn_timeline_entry(turn, "/w/app", "s1", "claude_vscode", "2024-01-01T00:01:00.000Z", std::nullopt);
  EXPECT_EQ(entry.prompt, "task");
  EXPECT_EQ(entry.title, std::nullopt);  // the prompt is not repeated as a title
  // 27 names less the outside one and the repeat leave 25, and the 10 that were only counted make
  // 35.
  EXPECT_EQ(entry.file_count, 35u);
  ASSERT_EQ(entry.files.size(), 20u);
  EXPECT_EQ(entry.files[0], "src/f0");
  EXPECT_EQ(entry.files[3], "src/f3");
  EXPECT_EQ(entry.files[19], "src/f19");
}

}  // namespace
}  // namespace vl::cli
