// test-label: foundation
// The environment readers, the home folder and the choice of the data folder that both the
// application and `vl` make.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

// Sets and unsets real environment variables through a guard and checks what the readers, the home
// folder functions and the choice of the data folder make of them. The readers differ only in what
// they reject: nothing, ill-formed UTF-8, or also the empty text. The choice of the data folder
// depends on the variables first and then on which folders exist under HOME, so its tests change
// both step by step and the order of those steps matters.
constexpr const char* kVar = "VORLANE_ENV_TEST_VALUE";

TEST(EnvReaders, EachReaderKeepsWhatItPromises) {
  struct Case {
    std::optional<std::string> set;  // none: unset
    std::optional<std::string> value, text, nonempty;
  };
  // The byte 0xFF occurs in no well-formed UTF-8 text: the raw reader still returns it, while both
  // text readers report none.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"", "", "", std::nullopt},
      {"abc", "abc", "abc", "abc"},
      {"bad\xff", "bad\xff", std::nullopt, std::nullopt},
  };
  test::EnvGuard env;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set.value_or("<unset>"));
    if (c.set) {
      env.set(kVar, *c.set);
    } else {
      env.unset(kVar);
    }
    EXPECT_EQ(env_value(kVar), c.value);
    EXPECT_EQ(env_or_empty(kVar), c.value.value_or(""));
    EXPECT_EQ(env_text(kVar), c.text);
    EXPECT_EQ(env_nonempty_text(kVar), c.nonempty);
  }
}

TEST(EnvReaders, HomeFolderFallsBackToTheProfileOnlyWhereAsked) {
  test::EnvGuard env;
  env.set("HOME", "/home/u");
  env.set("USERPROFILE", "/profile");
  EXPECT_EQ(home_folder(), "/home/u");
  EXPECT_EQ(home_or_profile_folder(), "/home/u");
  // An empty HOME and one with ill-formed bytes count as unusable alike, so the fallback has to
  // check the value and not just whether the variable is set.
  for (const char* unusable : {"", "/home/\xff"}) {
    env.set("HOME", unusable);
    EXPECT_EQ(home_folder(), "");
    EXPECT_EQ(home_or_profile_folder(), "/profile");
  }
  env.unset("HOME");
  env.unset("USERPROFILE");
  EXPECT_EQ(home_folder(), "");
  EXPECT_EQ(home_or_profile_folder(), "");
}

// Both override variables start unset and HOME points at an empty temporary folder, so the
// environment and the home of whoever runs the tests cannot decide the result.
class DataHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.unset("VORLANE_HOME");
    env_.unset("TREVALON_HOME");
    env_.set("HOME", dir_.path());
  }
  test::EnvGuard env_;
  test::TempDir dir_;
};

// Each step adds something that ranks higher and leaves the lower ones in place: the default name,
// an existing .trevalon, an existing .vorlane, TREVALON_HOME, then VORLANE_HOME.
TEST_F(DataHomeTest, FirstMatchWins) {
  EXPECT_EQ(choose_data_home(), dir_.at(".vorlane"));  // neither exists: not created
  EXPECT_FALSE(path_exists(dir_.at(".vorlane")));
  ASSERT_TRUE(ensure_dir(dir_.at(".trevalon")));
  EXPECT_EQ(choose_data_home(), dir_.at(".trevalon"));
  ASSERT_TRUE(ensure_dir(dir_.at(".vorlane")));
  EXPECT_EQ(choose_data_home(), dir_.at(".vorlane"));
  env_.set("TREVALON_HOME", "/from/former");
  EXPECT_EQ(choose_data_home(), "/from/former");
  env_.set("VORLANE_HOME", "");  // empty counts as unset
  EXPECT_EQ(choose_data_home(), "/from/former");
  env_.set("VORLANE_HOME", "/from/current");
  EXPECT_EQ(choose_data_home(), "/from/current");
  env_.unset("VORLANE_HOME");
  env_.unset("TREVALON_HOME");
  env_.unset("HOME");
  EXPECT_EQ(choose_data_home(), "/.vorlane");
}

// A hook runs in the agent's project folder; without a usable HOME the data folder must not
// become a relative path, which would put the store inside that project.
TEST_F(DataHomeTest, WithoutAUsableHomeNeverInsideTheWorkingFolder) {
  test::TempDir project;
  // Both folder names exist in the project, so a lookup relative to the working folder would find
  // one and the checks below would see it.
  ASSERT_TRUE(ensure_dir(project.at(".vorlane")));
  ASSERT_TRUE(ensure_dir(project.at(".trevalon")));
  const std::string before = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(project.path().c_str()), 0);
  for (std::optional<std::string> home : {std::optional<std::string>(), std::optional<std::string>(""),
                                          std::optional<std::string>("relative/home"),
                                          std::optional<std::string>(".")}) {
    SCOPED_TRACE(home.value_or("<unset>"));
    if (home) {
      env_.set("HOME", *home);
    } else {
      env_.unset("HOME");
    }
    const std::string chosen = choose_data_home();
    EXPECT_TRUE(chosen.starts_with('/')) << chosen;
    EXPECT_FALSE(chosen.starts_with(project.path())) << chosen;
  }
  // The working folder belongs to the whole process, so later tests need it back, and it must be
  // left before the temporary project goes away.
  ASSERT_EQ(::chdir(before.c_str()), 0);
}

}  // namespace
}  // namespace vl
