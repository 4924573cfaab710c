// test-label: foundation
// Replacing many files with one flush: each file ends old or new with the asked mode, links
// at a target are replaced rather than followed, a file that fails keeps its old content and
// leaves no temporary file, and the others are written all the same.
#include "core/shared/file_batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/shared/fs.h"

namespace vl {
namespace {

namespace stdfs = std::filesystem;

// Runs batches of file replacements in a fresh folder per test and then inspects the results, the
// contents, the modes and the full folder listing. The results come back in the order of the
// input, so each test reads them by index. Comparing the whole listing, not just the targets, is
// what reveals a temporary file left behind. Failing targets are made from the file system itself:
// a non-empty folder at the path, or a parent folder that does not exist.
class FileBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (stdfs::temp_directory_path() / "vl-batch-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { stdfs::remove_all(dir_); }
  std::string at(std::string_view name) const { return join_path(dir_, name); }
  static void put(const std::string& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  // lstat reports on the entry itself, so a link left at a target would show its own mode and not
  // that of the file it points to.
  static mode_t batch_mode_of(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  std::set<std::string> entries(const std::string& folder) const {
    std::set<std::string> out;
    for (const auto& e : stdfs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
  }

  std::string dir_;
};

TEST_F(FileBatchTest, ReplacesEveryFileAndKeepsTheOnesThatFail) {
  put(at("old"), "before");
  ASSERT_EQ(::chmod(at("old").c_str(), 0644), 0);
  put(at("pointed"), "untouched");
  // The link text is relative and resolves inside the test folder; if the write followed the link,
  // \"pointed\" would lose its content.
  ASSERT_EQ(::symlink("pointed", at("link").c_str()), 0);
  // A non-empty folder at a target: the move over it fails.
  ASSERT_EQ(::mkdir(at("busy").c_str(), 0700), 0);
  put(join_path(at("busy"), "inside"), "kept");
  ASSERT_EQ(::mkdir(at("sub").c_str(), 0700), 0);

  const std::vector<FileReplacement> files{
      {at("old"), "after\n"},       {at("new"), ""},
      {at("link"), "replaced"},     {at("busy"), "refused"},
      {at("missing/x"), "refused"}, {join_path(at("sub"), "deeper"), "in another folder"},
  };
  // Indexes 3 and 4 are meant to fail, at the move and at the missing folder; index 5 comes after
  // both and must still be written.
  const std::vector<Status> results = write_files_atomic(files, 0600);
  ASSERT_EQ(results.size(), files.size());
  EXPECT_TRUE(results[0] && results[1] && results[2] && results[5]);
  EXPECT_FALSE(results[3]);
  ASSERT_FALSE(results[4]);
  EXPECT_EQ(results[4].error().kind, ErrorKind::Io);

  EXPECT_EQ(read_file(at("old")).value(), "after\n");
  EXPECT_EQ(batch_mode_of(at("old")), 0600u);
  EXPECT_EQ(read_file(at("new")).value(), "");
  EXPECT_EQ(link_status(at("link")).value().kind, FileKind::Regular);
  EXPECT_EQ(read_file(at("link")).value(), "replaced");
  EXPECT_EQ(read_file(at("pointed")).value(), "untouched");
  EXPECT_EQ(read_file(join_path(at("busy"), "inside")).value(), "kept");
  EXPECT_EQ(read_file(join_path(at("sub"), "deeper")).value(), "in another folder");
  EXPECT_EQ(entries(dir_), (std::set<std::string>{"old", "new", "pointed", "link", "busy", "sub"}))
      << "no temporary file stays";
  EXPECT_EQ(entries(at("sub")), (std::set<std::string>{"deeper"}));
  // An empty batch is valid input and gives an empty list of results, not an error.
  EXPECT_TRUE(write_files_atomic({}, 0600).empty());
}

// Swapped instead of moved over: the targets end as above at once, and each old file or link
// waits under its temporary name until the caller deletes it.
TEST_F(FileBatchTest, SwappedOldFilesWaitForTheirDeletion) {
  put(at("old"), "before");
  put(at("pointed"), "untouched");
  ASSERT_EQ(::symlink("pointed", at("link").c_str()), 0);
  ASSERT_EQ(::mkdir(at("busy").c_str(), 0700), 0);
  put(join_path(at("busy"), "inside"), "kept");
  const std::vector<FileReplacement> files{
      {at("old"), "after\n"}, {at("new"), "fresh"}, {at("link"), "replaced"}, {at("busy"), "refused"}};
  std::vector<std::string> replaced;
  const std::vector<Status> results = write_files_atomic(files, 0600, &replaced);
  ASSERT_EQ(results.size(), files.size());
  EXPECT_TRUE(results[0] && results[1] && results[2]);
  EXPECT_FALSE(results[3]);
  EXPECT_EQ(read_file(at("old")).value(), "after\n");
  EXPECT_EQ(batch_mode_of(at("old")), 0600u);
  EXPECT_EQ(read_file(at("new")).value(), "fresh");
  EXPECT_EQ(link_status(at("link")).value().kind, FileKind::Regular);
  EXPECT_EQ(read_file(at("link")).value(), "replaced");
  EXPECT_EQ(read_file(join_path(at("busy"), "inside")).value(), "kept");
  // \"old\" and \"link\" were there and got replaced. \"new\" had nothing to keep and \"busy\" was
  // refused, so neither adds a path.
  ASSERT_EQ(replaced.size(), 2u) << "one old file for each target that was there";
  // Collected into a set, so the check does not depend on the order in which the old files are
  // reported.
  std::set<std::string> old_ones;
  for (const std::string& path : replaced) {
    EXPECT_TRUE(temp_sibling_writer(stdfs::path(path).filename().string())) << path;
    // A kept link is told by its link text; reading through it would give the content of
    // \"pointed\" and hide whether the link itself was kept.
    old_ones.insert(link_status(path).value().kind == FileKind::Symlink ? "link -> " + stdfs::read_symlink(path).string()
                                                                        : read_file(path).value());
  }
  EXPECT_EQ(old_ones, (std::set<std::string>{"before", "link -> pointed"}));
  remove_files(replaced);
  EXPECT_EQ(entries(dir_), (std::set<std::string>{"old", "new", "pointed", "link", "busy"}));
  EXPECT_EQ(read_file(at("pointed")).value(), "untouched");
}

// A batch large enough to be shared among threads, with one failing file in the middle.
TEST_F(FileBatchTest, ALargeBatchEndsWithEveryFileWritten) {
  std::vector<FileReplacement> files;
  for (int i = 0; i < 1200; ++i) {
    const std::string name = "r" + std::to_string(i);
    // Only even numbers have an old file, so half of the batch replaces and the other half
    // creates.
    if (i % 2 == 0) put(at(name), "old");
    files.push_back({at(name), "new " + std::to_string(i) + "\n"});
  }
  // 600 is even, so r600 already holds \"old\"; with its entry sent to a missing folder, that file
  // must stay as it is.
  files[600].path = at("missing/r600");
  const std::vector<Status> results = write_files_atomic(files, 0600);
  ASSERT_EQ(results.size(), files.size());
  for (int i = 0; i < 1200; ++i) {
    if (i == 600) {
      EXPECT_FALSE(results[i]);
      continue;
    }
    ASSERT_TRUE(results[i]) << i;
    EXPECT_EQ(read_file(files[i].path).value(), "new " + std::to_string(i) + "\n");
    EXPECT_EQ(batch_mode_of(files[i].path), 0600u);
  }
  EXPECT_EQ(read_file(at("r600")).value(), "old");
  // 1199 written files and the untouched r600 make 1200; a single leftover would raise the count.
  EXPECT_EQ(entries(dir_).size(), 1200u) << "no temporary file stays";
}

TEST_F(FileBatchTest, TakesTheAskedModeWhateverTheMask) {
  // Under mask 077 a file created with 0640 ends as 0600, so the asked mode has to be set
  // explicitly after creation. The mask is put back before the assertions, because a failed ASSERT
  // leaves the test at once.
  const mode_t old_mask = ::umask(077);
  const std::vector<FileReplacement> files{{at("a"), "a"}, {at("b"), "b"}};
  const std::vector<Status> results = write_files_atomic(files, 0640);
  ::umask(old_mask);
  ASSERT_TRUE(results[0] && results[1]);
  EXPECT_EQ(batch_mode_of(at("a")), 0640u);
  EXPECT_EQ(batch_mode_of(at("b")), 0640u);
}

}  // namespace
}  // namespace vl
