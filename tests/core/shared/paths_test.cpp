// test-label: foundation
#include "core/shared/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/shared/nodepath.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, given by its real path, removed afterwards.
class TempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vl-paths-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern).string();
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string at(const std::string& rel) const { return root_ + "/" + rel; }
  void mkdirs(const std::string& rel) const { fs::create_directories(at(rel)); }
  void write(const std::string& rel, const std::string& text) const {
    fs::create_directories(fs::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary) << text;
  }
  // A git working tree root: ".git" folder with a HEAD file.
  void make_repo(const std::string& rel) const { write(rel + "/.git/HEAD", "ref: refs/heads/main\n"); }

  std::string root_;
};

TEST(NodePath, AbsolutePathNormalises) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/./b/../c/", "/a/c"}, {"/../x", "/x"},     {"/", "/"},        {"///", "/"},
      {"/a//b", "/a/b"},        {"/a/b/..", "/a"},   {"/a/../..", "/"}, {"/.", "/"},
      {"/a/...", "/a/..."},     {"/a/.b/", "/a/.b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(vl::absolute_path(in), out) << in;
}

TEST(NodePath, AbsolutePathOfRelativeUsesWorkingFolder) {
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(vl::absolute_path(""), vl::absolute_path(cwd));
  EXPECT_EQ(vl::absolute_path("x/../y/"), vl::absolute_path(cwd + "/y"));
  EXPECT_EQ(vl::absolute_path("."), vl::absolute_path(cwd));
}

TEST(NodePath, RelativePathLikeNode) {
  struct Case {
    const char* from;
    const char* to;
    const char* out;
  };
  const Case cases[] = {
      {"/a", "/a", ""},
      {"/a/b", "/a", ".."},
      {"/a/b/c", "/a/d", "../../d"},
      {"/", "/a/b", "a/b"},
      {"/a/b", "/", "../.."},
      {"/a/b", "/a/b/c/d", "c/d"},
      {"/a/b", "/a/bc", "../bc"},
      {"/a/bc", "/a/b", "../b"},
      {"/a/b/", "/a/b/c/", "c"},
      {"/a/./b", "/a/x/../b/c", "c"},
      {"/data/orandea/test/aaa", "/data/orandea/impl/bbb", "../../impl/bbb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vl::relative_path(c.from, c.to), c.out) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(vl::relative_path("", fs::current_path().string() + "/q"), "q");
}

TEST(NodePath, DirnameLikeNode) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},          {"/", "/"},      {"///", "/"},       {"a", "."},
      {"a/", "."},        {"a/b", "a"},    {"a/b/", "a"},      {"/a", "/"},
      {"/a/", "/"},       {"/a/b", "/a"},  {"/a/b/", "/a"},    {"/a//b", "/a/"},
      {"/a/b//", "/a"},   {"./a", "."},    {"../a/b", "../a"}, {".", "."},
      {"/a/b/c.txt", "/a/b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(vl::dirname(in), out) << '"' << in << '"';
}

using RealPath = TempTree;

TEST_F(RealPath, ResolvesLinksAndKeepsMissingTail) {
  mkdirs("real/inner");
  fs::create_directory_symlink(at("real"), at("link"));
  EXPECT_EQ(vl::resolve_real_path(at("link/inner")), at("real/inner"));
  EXPECT_EQ(vl::resolve_real_path(at("link/inner/missing/deeper")),
            at("real/inner/missing/deeper"));
  EXPECT_EQ(vl::resolve_real_path(at("link/x/../inner")), at("real/inner"));
  // Under a file nothing can exist; the file is the longest existing part.
  write("real/file", "x");
  EXPECT_EQ(vl::resolve_real_path(at("link/file/below")), at("real/file/below"));
  // A dangling link is kept by name: nothing behind it exists.
  fs::create_symlink(at("nowhere"), at("dangling"));
  EXPECT_EQ(vl::resolve_real_path(at("dangling")), at("dangling"));
}

TEST_F(RealPath, RelativeAndTopLevelMissingPaths) {
  const std::string cwd = fs::current_path().string();
  fs::current_path(root_);
  mkdirs("d");
  EXPECT_EQ(vl::resolve_real_path("d/e"), at("d/e"));
  EXPECT_EQ(vl::resolve_real_path(""), root_);
  fs::current_path(cwd);
  // Only the root exists: no doubled separator.
  EXPECT_EQ(vl::resolve_real_path("/vl-no-such-top-folder/a"), "/vl-no-such-top-folder/a");
  EXPECT_EQ(vl::resolve_real_path("/"), "/");
}

using RepoRoot = TempTree;

TEST_F(RepoRoot, FindsNearestWorkingTreeRoot) {
  make_repo("repo");
  mkdirs("repo/src/deep");
  EXPECT_EQ(vl::find_repo_root(at("repo/src/deep")), at("repo"));
  EXPECT_EQ(vl::find_repo_root(at("repo")), at("repo"));
  // Through a link the real root is given.
  fs::create_directory_symlink(at("repo/src"), at("alias"));
  EXPECT_EQ(vl::find_repo_root(at("alias/deep")), at("repo"));
  // A nested repository is the nearer root.
  make_repo("repo/src/sub");
  EXPECT_EQ(vl::find_repo_root(at("repo/src/sub")), at("repo/src/sub"));
}

TEST_F(RepoRoot, GitFileAndIncompleteGitFolders) {
  make_repo("main");
  write("main/wt/.git", "gitdir: ../.git/worktrees/x\n");
  mkdirs("main/wt/inner");
  EXPECT_EQ(vl::find_repo_root(at("main/wt/inner")), at("main/wt"));

  // Not roots: passed over to the parent's repository.
  const std::pair<std::string, std::string> not_roots[] = {
      {"main/blank/.git", " gitdir: ../x"},   // leading blank
      {"main/short/.git", "gitdir"},           // shorter than the marker
      {"main/badutf/.git", "gitdir: \xFF\xFE"},  // not UTF-8
      {"main/other/.git", "something else"},
      {"main/huge/.git", "gitdir: ../x\n" + std::string(64 << 10, ' ')},  // past the limit
  };
  for (const auto& [file, text] : not_roots) {
    write(file, text);
    EXPECT_EQ(vl::find_repo_root(fs::path(at(file)).parent_path().string()), at("main")) << file;
  }
  mkdirs("main/nohead/.git/objects");
  EXPECT_EQ(vl::find_repo_root(at("main/nohead")), at("main"));
  // A HEAD that is a folder does not count either.
  mkdirs("main/headdir/.git/HEAD");
  EXPECT_EQ(vl::find_repo_root(at("main/headdir")), at("main"));
}

TEST_F(RepoRoot, NoneForMissingInsideGitAndOutside) {
  make_repo("repo");
  mkdirs("repo/.git/refs");
  mkdirs("plain/x");
  EXPECT_EQ(vl::find_repo_root(at("repo/.git/refs")), std::nullopt);
  EXPECT_EQ(vl::find_repo_root(at("repo/.git")), std::nullopt);
  EXPECT_EQ(vl::find_repo_root(at("repo/missing")), std::nullopt);
  EXPECT_EQ(vl::find_repo_root(at("plain/x")), std::nullopt);
}

class LinkFile : public TempTree {
 protected:
  vl::LinkProject expect(const std::string& folder_rel, const std::string& id,
                         const std::string& workspace = "ws") const {
    return vl::LinkProject{at(folder_rel), workspace, id};
  }
  std::optional<vl::LinkProject> resolve(const std::string& rel) const {
    auto result = vl::resolve_link_project(at(rel));
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
    return result ? *result : std::nullopt;
  }
};

constexpr const char* kTwoProjects =
    R"({"workspace":"ws","projects":[{"id":"A","paths":["app"]},{"id":"B","paths":["./lib/","tools//"]}]})";

TEST_F(LinkFile, PathsFromRepositoryRootWithDefaultAndFirstProject) {
  make_repo("r1");
  write("r1/.vorlane.json", kTwoProjects);
  mkdirs("r1/app/src");
  mkdirs("r1/application");
  mkdirs("r1/lib/x");
  mkdirs("r1/tools");
  mkdirs("r1/docs");
  EXPECT_EQ(resolve("r1/app/src"), expect("r1", "A"));
  EXPECT_EQ(resolve("r1/app"), expect("r1", "A"));
  EXPECT_EQ(resolve("r1/lib/x"), expect("r1", "B"));
  EXPECT_EQ(resolve("r1/tools"), expect("r1", "B"));
  EXPECT_EQ(resolve("r1/application"), expect("r1", "A"));  // first project, not a prefix match
  EXPECT_EQ(resolve("r1/docs"), expect("r1", "A"));
  EXPECT_EQ(resolve("r1"), expect("r1", "A"));

  make_repo("r2");
  write("r2/.vorlane.json",
        R"({"workspace":"ws","default":"D","projects":[{"id":"A","paths":["app"]}],"extra":1})");
  mkdirs("r2/docs");
  mkdirs("r2/app/src");
  EXPECT_EQ(resolve("r2/docs"), expect("r2", "D"));
  EXPECT_EQ(resolve("r2/app/src"), expect("r2", "A"));

  // "." and entries that clean to nothing cover the whole base.
  make_repo("r3");
  write("r3/.vorlane.json",
        R"({"workspace":"ws","default":"D","projects":[{"id":"A","paths":["x"]},{"id":"All","paths":["./"]}]})");
  mkdirs("r3/q");
  EXPECT_EQ(resolve("r3/q"), expect("r3", "All"));
}

TEST_F(LinkFile, LinkFileBelowRootStillUsesRootRelativePaths) {
  make_repo("repo");
  write("repo/app/.vorlane.json",
        R"({"workspace":"ws","default":"D","projects":[{"id":"A","paths":["app"]}]})");
  mkdirs("repo/app/src");
  EXPECT_EQ(resolve("repo/app/src"), expect("repo/app", "A"));
  // Outside a repository the link file's folder is the base.
  write("plain/.vorlane.json",
        R"({"workspace":"ws","default":"D","projects":[{"id":"A","paths":["app"]}]})");
  mkdirs("plain/app/src");
  mkdirs("plain/other");
  EXPECT_EQ(resolve("plain/app/src"), expect("plain", "A"));
  EXPECT_EQ(resolve("plain/other"), expect("plain", "D"));
}

TEST_F(LinkFile, SearchOrderAndLimits) {
  const std::string one = R"({"workspace":"ws","projects":[{"id":"ONE","paths":["."]}]})";
  const std::string two = R"({"workspace":"ws","projects":[{"id":"TWO","paths":["."]}]})";
  // Above the repository root: not found.
  write("outer/.vorlane.json", one);
  make_repo("outer/repo");
  mkdirs("outer/repo/x");
  EXPECT_EQ(resolve("outer/repo/x"), std::nullopt);
  // The folder's own file wins over its parent's; the current name over the former.
  write("outer/repo/.vorlane.json", one);
  write("outer/repo/x/.trevalon.json", two);
  EXPECT_EQ(resolve("outer/repo/x"), expect("outer/repo/x", "TWO"));
  write("outer/repo/x/.vorlane.json", one);
  EXPECT_EQ(resolve("outer/repo/x"), expect("outer/repo/x", "ONE"));
  // The former name alone is read, and a folder given through a link reports real paths.
  write("old/.trevalon.json", two);
  mkdirs("old/sub");
  fs::create_directory_symlink(at("old/sub"), at("alias"));
  EXPECT_EQ(resolve("alias"), expect("old", "TWO"));
  // A folder that does not exist yet is resolved through its existing part.
  EXPECT_EQ(resolve("old/sub/not/yet"), expect("old", "TWO"));
}

TEST_F(LinkFile, InvalidShapesAreIgnored) {
  const char* shapes[] = {
      R"([])",
      R"({"projects":[{"id":"A","paths":["."]}]})",
      R"({"workspace":"","projects":[{"id":"A","paths":["."]}]})",
      R"({"workspace":7,"projects":[{"id":"A","paths":["."]}]})",
      R"({"workspace":"ws","projects":[]})",
      R"({"workspace":"ws","projects":{}})",
      R"({"workspace":"ws","projects":[{"id":"A","paths":["."]},{"paths":["x"]}]})",
      R"({"workspace":"ws","projects":[{"id":"","paths":["."]}]})",
      R"({"workspace":"ws","projects":[{"id":"A","paths":[]}]})",
      R"({"workspace":"ws","projects":[{"id":"A","paths":"."}]})",
      R"({"workspace":"ws","projects":[{"id":"A","paths":[".",3]}]})",
      R"({"workspace":"ws","projects":["A"]})",
      R"({"workspace":"ws","default":"","projects":[{"id":"A","paths":["."]}]})",
      R"({"workspace":"ws","default":null,"projects":[{"id":"A","paths":["."]}]})",
  };
  mkdirs("f");
  for (const char* shape : shapes) {
    write("f/.vorlane.json", shape);
    EXPECT_EQ(resolve("f"), std::nullopt) << shape;
  }
}

TEST_F(LinkFile, UnreadableOrNotJsonGivesPathAndReason) {
  mkdirs("dir/.vorlane.json");
  write("bad/.vorlane.json", "{\"workspace\": ");
  write("utf/.vorlane.json", "{\"workspace\":\"\xFF\"}");
  write("bom/.vorlane.json", "\xEF\xBB\xBF{}");
  ASSERT_EQ(::mkfifo(at("fifo/.vorlane.json").c_str(), 0600), -1);  // folder missing
  mkdirs("fifo");
  ASSERT_EQ(::mkfifo(at("fifo/.vorlane.json").c_str(), 0600), 0);
  for (const char* folder : {"dir", "bad", "utf", "bom", "fifo"}) {
    auto result = vl::resolve_link_project(at(folder));
    ASSERT_FALSE(result.has_value()) << folder;
    const std::string prefix = at(std::string(folder) + "/.vorlane.json") + ": ";
    EXPECT_TRUE(result.error().message.starts_with(prefix)) << result.error().message;
    EXPECT_GT(result.error().message.size(), prefix.size());
  }
  // A dangling link by that name does not exist: the search goes on upwards.
  mkdirs("bad/sub");
  fs::create_symlink(at("nowhere"), at("bad/sub/.vorlane.json"));
  auto upward = vl::resolve_link_project(at("bad/sub"));
  ASSERT_FALSE(upward.has_value());
  EXPECT_TRUE(upward.error().message.starts_with(at("bad/.vorlane.json") + ": "));
}

}  // namespace
