// test-label: app
// test-links: vl-app
// Vorlane's GNOME Shell extension as the application writes it: which form for which shell,
// where it goes, and that a second start leaves it alone. What the extension does is tested
// against a stand-in for the shell in wayland_hotkeys_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/shell/gnome_extension.h"
#include "core/os/child.h"
#include "core/shared/fs.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace vl::app {
namespace {

TEST(GnomeExtension, ReadsTheSessionAndTheShellVersion) {
  EXPECT_TRUE(is_gnome_desktop("GNOME"));
  EXPECT_TRUE(is_gnome_desktop("ubuntu:GNOME"));
  EXPECT_TRUE(is_gnome_desktop("gnome-classic:gnome"));
  EXPECT_FALSE(is_gnome_desktop("KDE"));
  EXPECT_FALSE(is_gnome_desktop("GNOME-Flashback-x"));
  EXPECT_FALSE(is_gnome_desktop(""));

  EXPECT_EQ(gnome_shell_major("GNOME Shell 43.9\n"), 43);
  EXPECT_EQ(gnome_shell_major("GNOME Shell 45.alpha\n"), 45);
  EXPECT_EQ(gnome_shell_major("GNOME Shell 100.1\n"), 100);
  EXPECT_EQ(gnome_shell_major("Mutter 43\n"), std::nullopt);
  EXPECT_EQ(gnome_shell_major("GNOME Shell \n"), std::nullopt);
  EXPECT_EQ(gnome_shell_major(""), std::nullopt);
}

TEST(GnomeExtension, EachShellGetsTheFormItLoads) {
  struct Case {
    int major;
    std::vector<std::string> versions;
    const char* entry;      // what the form's entry point looks like
    const char* not_there;  // what the other form has
  };
  const Case cases[] = {
      {43, {"43", "44"}, "function init()", "export default"},
      {44, {"43", "44"}, "function init()", "export default"},
      {45, {"45", "46", "47", "48", "49"}, "export default class VorlaneExtension extends Extension", "imports.ui"},
      {52, {"45", "46", "47", "48", "49", "52"}, "export default class", "function init()"},
  };
  for (const Case& c : cases) {
    const GnomeExtensionFiles files = gnome_extension_files(c.major);
    const auto metadata = nlohmann::json::parse(files.metadata);
    EXPECT_EQ(metadata["uuid"], std::string(kGnomeExtensionUuid));
    EXPECT_EQ(metadata["shell-version"].get<std::vector<std::string>>(), c.versions) << c.major;
    EXPECT_NE(files.extension.find(c.entry), std::string::npos) << c.major;
    EXPECT_EQ(files.extension.find(c.not_there), std::string::npos) << c.major;
    // The shared part sits in place of its mark.
    EXPECT_NE(files.extension.find("var VorlaneShellService = class"), std::string::npos) << c.major;
    EXPECT_EQ(files.extension.find("/* service.js */"), std::string::npos) << c.major;
  }
}

// The init() form is a plain script: gjs reads it whole (without running it), so a syntax
// error in what GNOME 43 and 44 load shows here.
TEST(GnomeExtension, TheInitFormParses) {
  if (!test::on_path("gjs")) GTEST_SKIP() << "gjs is not installed";
  test::TempDir dir;
  const std::string path = dir.write("extension.js", gnome_extension_files(43).extension);
  const std::vector<std::string> argv{
      "gjs", "-c",
      "const [ok, bytes] = imports.gi.GLib.file_get_contents('" + path +
          "'); new Function(new TextDecoder().decode(bytes)); print('parsed');"};
  auto ran = os::run_process(argv);
  ASSERT_TRUE(ran) << ran.error().to_string();
  EXPECT_TRUE(ran->success()) << ran->err;
  EXPECT_EQ(ran->out, "parsed\n") << ran->err;
}

TEST(GnomeExtension, GoesIntoTheUsersExtensionsFolderOnce) {
  test::TempDir dir;
  test::EnvGuard env;
  env.unset("XDG_DATA_HOME");
  EXPECT_EQ(gnome_extension_folder("/home/me"), "/home/me/.local/share/gnome-shell/extensions/vorlane@vorlane.app");
  env.set("XDG_DATA_HOME", "relative/data");  // not absolute: ignored, as GNOME does
  EXPECT_EQ(gnome_extension_folder("/home/me"), "/home/me/.local/share/gnome-shell/extensions/vorlane@vorlane.app");
  env.set("XDG_DATA_HOME", dir.at("data"));
  const std::string folder = gnome_extension_folder("/home/me");
  EXPECT_EQ(folder, dir.at("data/gnome-shell/extensions/vorlane@vorlane.app"));

  auto first = install_gnome_extension(folder, 43);
  ASSERT_TRUE(first) << first.error().to_string();
  EXPECT_TRUE(*first);
  EXPECT_EQ(try_read_file(folder + "/extension.js"), gnome_extension_files(43).extension);
  struct stat st {};
  ASSERT_EQ(::stat((folder + "/metadata.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_FALSE(*install_gnome_extension(folder, 43));  // already in place
  // The shell was upgraded to the module form: both files are written again.
  EXPECT_TRUE(*install_gnome_extension(folder, 46));
  EXPECT_EQ(try_read_file(folder + "/metadata.json"), gnome_extension_files(46).metadata);

  // A file where the folder should be: the error comes back, nothing is half written.
  const std::string blocked = dir.write("blocked", "x");
  EXPECT_FALSE(install_gnome_extension(blocked + "/vorlane@vorlane.app", 43));
}

}  // namespace
}  // namespace vl::app
