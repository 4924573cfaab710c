// test-label: app
// test-links: vl-app
// The start-up removal of temporary files that killed writes left in the data home and in
// the agents' folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <stop_token>
#include <string>

#include "app/shell/temp_sweep.h"
#include "core/shared/fs.h"
#include "tests/support/stale_temp.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

TEST(StartupTempSweep, ReachesTheStoreTheQueuesAndTheAgentsFolders) {
  test::TempDir top;
  const std::string data = top.at("home/.vorlane");
  const std::string home = top.at("home");
  const AgentHomes homes{home, top.at("codex"), home};
  // Claude's settings are a link into another folder: the file is replaced at its target.
  top.write("dotfiles/settings.json", "{}");
  ASSERT_TRUE(ensure_dir(join_path(home, ".claude")));
  ASSERT_EQ(::symlink(top.at("dotfiles/settings.json").c_str(), join_path(home, ".claude/settings.json").c_str()), 0);

  const std::int32_t gone = test::gone_pid();
  const std::string stale[] = {
      test::put_temp_file(data, "config.json", gone),
      test::put_temp_file(join_path(data, "local/repos"), "0123456789abcdef.json", gone),
      test::put_temp_file(join_path(data, "state/turns"), "s1.json", gone),
      test::put_temp_file(join_path(data, "jobs/mcp"), "01J.json", gone),
      test::put_temp_file(top.at("dotfiles"), "settings.json", gone),
      test::put_temp_file(top.at("codex"), "hooks.json", gone),
      test::put_temp_file(join_path(home, ".gemini"), "settings.json", gone),
      test::put_temp_file(home, ".claude.json", gone),
      test::put_temp_file(join_path(home, ".cursor"), "mcp.json", gone),
  };
  const std::string kept[] = {
      test::put_temp_file(join_path(data, "local/repos"), "live.json", static_cast<std::int32_t>(::getpid())),
      test::put_temp_file(join_path(data, "a/b/c"), "deep.json", gone),
      test::put_temp_file(join_path(home, "projects"), "notes.json", gone),
  };

  EXPECT_EQ(remove_stale_temp_files_at_start(data, homes), std::size(stale));
  for (const std::string& path : stale) EXPECT_FALSE(path_exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(path_exists(path)) << path;
}

// A start right after a kill: the files are seconds old. Those older than the start's age go
// at once, a younger one at the second pass, a live writer's never.
TEST(StartupTempSweep, RemovesTheFilesOfAKillJustBeforeTheStart) {
  test::TempDir top;
  const std::string data = top.at("home/.vorlane");
  const std::string home = top.at("home");
  const AgentHomes homes{home, top.at("codex"), home};
  const std::int32_t gone = test::gone_pid();
  const std::string seconds_old[] = {
      test::put_temp_file(join_path(home, ".claude"), "settings.json", gone, 6'000),
      test::put_temp_file(join_path(home, ".claude"), "settings.json.bak", gone, 6'000),
      test::put_temp_file(join_path(data, "jobs"), "01J.json", gone, 6'000),
  };
  const std::string fresh = test::put_temp_file(join_path(home, ".gemini"), "settings.json", gone, 0);
  const std::string live =
      test::put_temp_file(join_path(data, "jobs"), "02J.json", static_cast<std::int32_t>(::getpid()), 6'000);

  EXPECT_EQ(remove_stale_temp_files_at_start(data, homes), std::size(seconds_old));
  for (const std::string& path : seconds_old) EXPECT_FALSE(path_exists(path)) << path;
  EXPECT_TRUE(path_exists(fresh)) << "younger than the start's age: an in-flight write";

  std::stop_source never;
  EXPECT_EQ(sweep_temp_files_of_killed_writes(data, homes, never.get_token(), 200), 1u);
  EXPECT_FALSE(path_exists(fresh));
  EXPECT_TRUE(path_exists(live));

  // Asked to stop, the second pass does not run.
  const std::string again = test::put_temp_file(join_path(home, ".gemini"), "settings.json", gone, 0);
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_EQ(sweep_temp_files_of_killed_writes(data, homes, stopped.get_token(), 60'000), 0u);
  EXPECT_TRUE(path_exists(again));
}

}  // namespace
}  // namespace vl::app
