// test-label: server
#include <gtest/gtest.h>

#include "core/server/repo_state.h"
#include "core/shared/fs.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

// Checks that the state file of a repository is read leniently and written in one fixed form. The
// key becomes the file name, with slashes and blanks turned into underscores. A missing or
// unusable file reads as an empty state and not as an error.
TEST(RepoStateTest, ReadsLenientlyAndWritesTheFixedForm) {
  test::TempDir home;
  const std::string key = "/src/my app";
  const std::string path = repo_state_path(home.path(), key);
  EXPECT_EQ(path, home.at("state/repos/_src_my_app.json"));
  EXPECT_EQ(read_repo_state(home.path(), key), RepoState{});

  // One bad part empties the whole state: a list as the root, broken JSON, a number where text
  // belongs, a name given twice, and a list entry that is no text.
  for (const char* text : {"[]", "{", R"({"lastCommitSha":5})", R"({"lastCommitSha":"a","lastCommitSha":"b"})",
                           R"({"backfilledSessions":[1]})"}) {
    ASSERT_TRUE(ensure_dir(home.at("state/repos")));
    ASSERT_TRUE(write_file_atomic(path, text));
    EXPECT_EQ(read_repo_state(home.path(), key), RepoState{}) << text;
  }

  ASSERT_TRUE(write_file_atomic(path, R"({"note":"x","lastGroupAt":null,"lastCommitSha":"abc","backfilledSessions":["s"]})"));
  RepoState state = read_repo_state(home.path(), key);
  EXPECT_EQ(state.lastCommitSha, "abc");
  EXPECT_FALSE(state.lastGroupAt);
  EXPECT_EQ(state.backfilledSessions, std::vector<std::string>{"s"});

  state.lastGroupActivityId = "act";
  ASSERT_TRUE(write_repo_state(home.path(), key, state));
  EXPECT_EQ(try_read_file(path),
            "{\n  \"lastCommitSha\": \"abc\",\n  \"lastGroupActivityId\": \"act\",\n  \"backfilledSessions\": [\n"
            "    \"s\"\n  ]\n}");
  // Absent members are left out of the file, but the session list is written even when empty.
  ASSERT_TRUE(write_repo_state(home.path(), "other", RepoState{}));
  EXPECT_EQ(try_read_file(repo_state_path(home.path(), "other")), "{\n  \"backfilledSessions\": []\n}");
  EXPECT_EQ(file_status(path)->mode, 0600u);
}

}  // namespace
}  // namespace vl
