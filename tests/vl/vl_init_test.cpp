// test-label: hooks
// test-links: vl-cli
// `vl init` and the rest of vl's command line, in-process.
#include <gtest/gtest.h>

#include "core/os/child.h"
#include "core/shared/i18n.h"
#include "core/shared/paths.h"
#include "tests/vl/vl_test_env.h"

namespace vl {
namespace {

using test::VlWorld;

// Runs `vl` commands inside the test process and checks the exit code, the text on both output
// streams and the `.vorlane.json` left on disk. A test sets `world.cwd`, which decides the folder
// being linked, calls `world.vl`, then parses the link file or asks `linked` which project a
// folder resolves to. The message language is shared by the whole process, so the fixture sets it
// to English before each test and to Korean afterwards, even when a test switched it midway.
class VlInitTest : public ::testing::Test {
 protected:
  void SetUp() override { set_current_lang(Lang::En); }
  void TearDown() override { set_current_lang(Lang::Ko); }
  // A failed ASSERT here leaves only this helper, so the test itself goes on without a repository.
  void git_init(const std::string& folder) {
    std::vector<std::string> argv = {"git", "-C", folder, "init", "-q"};
    auto r = os::run_process(argv);
    ASSERT_TRUE(r && r->success());
  }
  // Gives nullopt both when the lookup fails and when no project covers the folder, so a failed
  // comparison doesn't tell which.
  std::optional<std::string> linked(const std::string& folder) {
    auto link = resolve_link_project(folder);
    if (!link || !*link) return std::nullopt;
    return (*link)->project_id;
  }
  VlWorld world;
};

TEST_F(VlInitTest, WritesTheLinkAtTheRepositoryRootKeepingProjects) {
  // The resolved path matters because the output check below compares the printed path letter by
  // letter.
  const std::string repo = resolve_real_path(world.project("mono"));
  ASSERT_TRUE(ensure_dir(join_path(repo, "app/src")));
  ASSERT_TRUE(ensure_dir(join_path(repo, "docs")));
  git_init(repo);
  // OLD covers the whole repository through "."; `note` and `x` are extra keys that must survive
  // the rewrite.
  ASSERT_TRUE(write_file_atomic(join_path(repo, ".vorlane.json"),
                                R"({"workspace": "w0", "projects": [{"id": "OLD", "paths": ["."], "note": 1}], "x": true})"));

  world.cwd = join_path(repo, "app");
  auto r = world.vl({"init", "--project", "P-2", "--workspace", "w_1", "--no-catchup"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "linked app to project P-2 (" + join_path(repo, ".vorlane.json") + ")\n");
  EXPECT_EQ(r.err, "");
  auto text = try_read_file(join_path(repo, ".vorlane.json"));
  ASSERT_TRUE(text);
  // The path is relative to the repository root, so running in repo/app gives "app". The new entry
  // goes first and w_1 replaces w0.
  EXPECT_EQ(stringify(*parse_json(*text)),
            R"({"workspace":"w_1","projects":[{"id":"P-2","paths":["app"]},{"id":"OLD","paths":["."],"note":1}],"x":true})");
  // app/src lies under both "app" and ".", while docs lies only under ".".
  EXPECT_EQ(linked(join_path(repo, "app/src")), "P-2");
  EXPECT_EQ(linked(join_path(repo, "docs")), "OLD");

  // Again from the root for the old project: it gets "." and goes first again.
  world.cwd = repo;
  EXPECT_EQ(world.vl({"init", "--project", "OLD", "--workspace", "w_1"}).code, 0);
  EXPECT_EQ(stringify((*parse_json(*try_read_file(join_path(repo, ".vorlane.json"))))["projects"]),
            R"([{"id":"OLD","paths":["."],"note":1},{"id":"P-2","paths":["app"]}])");
}

TEST_F(VlInitTest, AFolderBelongsToTheProjectItWasLinkedToLast) {
  const std::string repo = resolve_real_path(world.project("relink"));
  for (const char* sub : {"a", "b", "c"}) ASSERT_TRUE(ensure_dir(join_path(repo, sub)));
  git_init(repo);
  const std::string file = join_path(repo, ".vorlane.json");
  auto init = [&](const char* sub, const char* project) {
    world.cwd = join_path(repo, sub);
    auto r = world.vl({"init", "--project", project, "--workspace", "w", "--no-catchup"});
    ASSERT_EQ(r.code, 0) << r.err;
  };
  // Reads the file afresh on each call and dereferences without checks, so the file must already
  // exist and parse.
  auto projects = [&] { return stringify((*parse_json(*try_read_file(file)))["projects"]); };

  // "a" moves from P to Q; P, left without paths, goes. Linking "b" to P later must not
  // bring "a" back to P.
  init("a", "P");
  init("a", "Q");
  EXPECT_EQ(projects(), R"([{"id":"Q","paths":["a"]}])");
  init("b", "P");
  EXPECT_EQ(linked(join_path(repo, "a")), "Q");
  EXPECT_EQ(linked(join_path(repo, "b")), "P");

  // Another spelling of the same folder counts as the same entry; the project keeps its
  // other folders and keys.
  ASSERT_TRUE(write_file_atomic(
      file, R"({"workspace":"w","projects":[{"id":"R","paths":["./c/","b"],"k":1},{"id":"P","paths":["a"]}]})"));
  // "./c/" matches "c", so R keeps only "b" and its `k`, and P is untouched.
  init("c", "Q");
  EXPECT_EQ(projects(), R"([{"id":"Q","paths":["c"]},{"id":"R","paths":["b"],"k":1},{"id":"P","paths":["a"]}])");
  init("b", "Q");  // R's last folder: R goes
  init("a", "R");
  // After "b" moves, Q holds c and b. Moving "a" then empties P, which goes, and R returns as a
  // new entry without its old `k`.
  EXPECT_EQ(projects(), R"([{"id":"R","paths":["a"]},{"id":"Q","paths":["c","b"]}])");
  for (const auto& [sub, project] : {std::pair{"a", "R"}, {"b", "Q"}, {"c", "Q"}})
    EXPECT_EQ(linked(join_path(repo, sub)), project) << sub;
}

TEST_F(VlInitTest, OutsideARepositoryTheFolderItselfIsLinked) {
  const std::string folder = resolve_real_path(world.project("plain"));
  ASSERT_TRUE(ensure_dir(folder));
  world.cwd = folder;
  // With no repository around it, the folder is its own root, hence the path ".".
  ASSERT_EQ(world.vl({"init", "--workspace", "W", "--project", "P"}).code, 0);
  EXPECT_EQ(stringify(*parse_json(*try_read_file(join_path(folder, ".vorlane.json")))),
            R"({"workspace":"W","projects":[{"id":"P","paths":["."]}]})");
  EXPECT_EQ(linked(folder), "P");
}

TEST_F(VlInitTest, RefusesBadIdsAndKeepsAnUnreadableLinkFile) {
  world.cwd = world.work_dir();
  // 65 letters is one over the limit of 64. The last three cases leave out a required option or
  // its value. Each must exit with 2 before a file is written.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"init", "--project", "a b", "--workspace", "w"},
           {"init", "--project", "p", "--workspace", std::string(65, 'w')},
           {"init", "--project", "", "--workspace", "w"},
           {"init", "--project", "p/../x", "--workspace", "w"},
           {"init", "--project", "p"},
           {"init", "--project"},
           {"init", "--force"}}) {
    auto r = world.vl(args);
    EXPECT_EQ(r.code, 2) << args.back();
    EXPECT_NE(r.err.find("usage: vl live"), std::string::npos) << r.err;
    EXPECT_FALSE(path_exists(join_path(world.work_dir(), ".vorlane.json")));
  }
  auto bad = world.vl({"init", "--project", "p", "--workspace", "w w"});
  EXPECT_TRUE(bad.err.starts_with("vl init: invalid id: w w (up to 64 letters, digits, _ and -)\n")) << bad.err;

  // The arguments are valid here, so the failure gives 1 rather than the usage code 2, and the
  // unparsable file must stay byte for byte.
  ASSERT_TRUE(write_file_atomic(join_path(world.work_dir(), ".vorlane.json"), "{broken"));
  auto r = world.vl({"init", "--project", "p", "--workspace", "w"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.starts_with("vl init: could not write the link file: ")) << r.err;
  EXPECT_EQ(*try_read_file(join_path(world.work_dir(), ".vorlane.json")), "{broken");
}

TEST_F(VlInitTest, HelpVersionAndUnknownCommands) {
  // Help that was asked for goes to standard output with code 0; after a mistake the usage goes to
  // the error stream with code 2.
  auto help = world.vl({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("usage: vl live <start|running|tool|tick|ask|waiting|end>"), std::string::npos);
  EXPECT_EQ(help.err, "");
  auto version = world.vl({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "vl " VORLANE_VERSION "\n");
  auto unknown = world.vl({"frobnicate"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_TRUE(unknown.err.starts_with("vl: unknown command: frobnicate\nusage: vl live")) << unknown.err;
  EXPECT_EQ(world.vl({}).code, 2);

  // The switch reaches `vl` because it runs in this process.
  set_current_lang(Lang::Ko);
  EXPECT_TRUE(world.vl({"frobnicate"}).err.starts_with("vl: 알 수 없는 명령: frobnicate\n사용법: vl live"));
  set_current_lang(Lang::Ja);
  EXPECT_TRUE(world.vl({"x"}).err.starts_with("vl: 不明なコマンド: x\n")) << world.vl({"x"}).err;
}

}  // namespace
}  // namespace vl
