// test-label: foundation
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/shared/paths.h"

namespace {

namespace fs = std::filesystem;

// Checks the move from a former data folder to the current one, and the matching hand-over of
// environment variables from the old name prefix to the new one. The fixture gives each test its
// own temporary home, in which the test lays out folders, files or links, runs migrate_data_home
// and looks at what is left. The environment tests need no home: one walks fixed snapshots through
// next_legacy_env_var, the other changes the real process environment and cleans up after itself.
class DataHome : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so it needs a writable string, and afterwards
    // pattern holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "vl-migrate-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
  }
  // remove_all deletes a symbolic link itself without following it, so links left by a test cannot
  // lead the cleanup elsewhere.
  void TearDown() override { fs::remove_all(home_); }

  fs::path current() const { return fs::path(home_) / ".vorlane"; }
  fs::path former() const { return fs::path(home_) / ".trevalon"; }
  static void write(const fs::path& path, const std::string& text) {
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // the next step. The parent folder must already exist.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, so comparisons need a non-empty
    // expected text to prove that the file is there.
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::string home_;
};

TEST_F(DataHome, MovesFormerFolderAndLeavesRelativeLink) {
  fs::create_directories(former() / "local");
  write(former() / "local" / "order.json", "[1]");

  vl::migrate_data_home(home_);
  // symlink_status looks at the entry itself. Asking by path alone would follow a link and could
  // not tell a real folder from a link to one.
  ASSERT_TRUE(fs::is_directory(fs::symlink_status(current())));
  EXPECT_EQ(read(current() / "local" / "order.json"), "[1]");
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(former())));
  EXPECT_EQ(fs::read_symlink(former()), ".vorlane");
  EXPECT_EQ(read(former() / "local" / "order.json"), "[1]");

  // A second start finds the link and changes nothing.
  vl::migrate_data_home(home_);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(former())));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(current())));
  EXPECT_EQ(read(current() / "local" / "order.json"), "[1]");
}

TEST_F(DataHome, HomeWithTrailingSlashAndEmptyHome) {
  fs::create_directory(former());
  vl::migrate_data_home(home_ + "/");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(former())));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(current())));

  // An empty home means the working folder.
  fs::remove(former());
  // Undoes the first move, once the link is gone, so that the second call starts from a former
  // folder again.
  fs::rename(current(), former());
  const fs::path cwd = fs::current_path();
  fs::current_path(home_);
  vl::migrate_data_home("");
  // The working folder belongs to the whole process, and TearDown is about to delete the one in
  // use, so it is put back before the checks.
  fs::current_path(cwd);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(former())));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(current())));
}

TEST_F(DataHome, LeavesEverythingAloneWhenNotApplicable) {
  // Both exist.
  fs::create_directory(former());
  write(former() / "old", "o");
  fs::create_directory(current());
  write(current() / "new", "n");
  vl::migrate_data_home(home_);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(former())));
  EXPECT_EQ(read(former() / "old"), "o");
  EXPECT_EQ(read(current() / "new"), "n");
  // With both folders present nothing is merged: the old file does not turn up in the new folder.
  EXPECT_FALSE(fs::exists(current() / "old"));
  fs::remove_all(former());
  fs::remove_all(current());

  // The former name is a plain file, or a link to a folder.
  write(former(), "file");
  vl::migrate_data_home(home_);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(former())));
  // Taking the status of the entry itself also rules out a dangling link, which a plain exists
  // would report as absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(current())));
  fs::remove(former());
  fs::create_directory(fs::path(home_) / "elsewhere");
  fs::create_directory_symlink("elsewhere", former());
  vl::migrate_data_home(home_);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(former())));
  EXPECT_FALSE(fs::exists(fs::symlink_status(current())));

  // Nothing at all.
  fs::remove(former());
  vl::migrate_data_home(home_);
  EXPECT_FALSE(fs::exists(fs::symlink_status(former())));
  EXPECT_FALSE(fs::exists(fs::symlink_status(current())));
}

TEST_F(DataHome, DanglingCurrentLinkDoesNotSwallowTheData) {
  fs::create_directory(former());
  write(former() / "keep", "k");
  // A check that follows this link finds nothing and would take the new name for free, though the
  // entry is there.
  fs::create_symlink("nowhere", current());
  vl::migrate_data_home(home_);
  // The move fails (a folder cannot replace a link), so the data stays where it was.
  ASSERT_TRUE(fs::is_directory(fs::symlink_status(former())));
  EXPECT_EQ(read(former() / "keep"), "k");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(current())));
}

TEST(LegacyEnv, YieldsOnlyFreeNewNamesInSnapshotOrder) {
  using Pairs = std::vector<vl::EnvPair>;
  struct Case {
    const char* what;
    vl::EnvSnapshot snapshot;
    Pairs expected;
  };
  // The prefix counts with its underscore and in exact case; the rest of the name and the value
  // carry over unchanged. A new name already in the snapshot blocks the copy even if its value is
  // empty and wherever it is listed. In "case matters", the new name ending in A does not block
  // the one ending in a.
  const Case cases[] = {
      {"copied", {{"PATH", "/bin"}, {"TREVALON_HOME", "/x"}}, {{"VORLANE_HOME", "/x"}}},
      {"new name set", {{"TREVALON_HOME", "/x"}, {"VORLANE_HOME", "/y"}}, {}},
      {"new name set empty, listed before", {{"VORLANE_HOME", ""}, {"TREVALON_HOME", "/x"}}, {}},
      {"no underscore", {{"TREVALONX", "1"}, {"TREVALON", "2"}}, {}},
      {"bare prefix", {{"TREVALON_", "v"}}, {{"VORLANE_", "v"}}},
      {"case matters", {{"trevalon_A", "1"}, {"TREVALON_a", "2"}, {"VORLANE_A", "3"}},
       {{"VORLANE_a", "2"}}},
      {"order kept, values copied",
       {{"TREVALON_B", "b"}, {"X", "x"}, {"TREVALON_A", "a=1"}},
       {{"VORLANE_B", "b"}, {"VORLANE_A", "a=1"}}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    Pairs got;
    // Serves as the cursor between calls: next_legacy_env_var moves it past entries that yield
    // nothing too, so it ends at the snapshot's size, and a further call there returns nothing.
    std::size_t position = 0;
    while (auto pair = vl::next_legacy_env_var(c.snapshot, position)) got.push_back(*pair);
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(position, c.snapshot.size()) << c.what;
    EXPECT_EQ(vl::next_legacy_env_var(c.snapshot, position), std::nullopt) << c.what;
  }
}

TEST(LegacyEnv, CopiesIntoTheProcessEnvironment) {
  ::setenv("TREVALON_VLTEST_ONE", "1", 1);
  ::unsetenv("VORLANE_VLTEST_ONE");
  ::setenv("TREVALON_VLTEST_TWO", "old", 1);
  ::setenv("VORLANE_VLTEST_TWO", "", 1);

  const auto snapshot = vl::take_env_snapshot();
  EXPECT_NE(std::find(snapshot.begin(), snapshot.end(), vl::EnvPair{"TREVALON_VLTEST_ONE", "1"}),
            snapshot.end());

  vl::copy_legacy_env_vars();
  ASSERT_NE(std::getenv("VORLANE_VLTEST_ONE"), nullptr);
  EXPECT_STREQ(std::getenv("VORLANE_VLTEST_ONE"), "1");
  // Set but empty still counts as set, so the old value must not replace it.
  EXPECT_STREQ(std::getenv("VORLANE_VLTEST_TWO"), "");

  // These variables would otherwise stay visible to later tests in the same process.
  for (const char* name : {"TREVALON_VLTEST_ONE", "VORLANE_VLTEST_ONE", "TREVALON_VLTEST_TWO",
                           "VORLANE_VLTEST_TWO"}) {
    ::unsetenv(name);
  }
}

}  // namespace
