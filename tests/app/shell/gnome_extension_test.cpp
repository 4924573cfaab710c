// test-label: app
// test-links: vl-app
// Vorlane's GNOME Shell extension as the application writes it: which form for which shell,
// where it goes, that a second start leaves it alone, and that it is turned on once in the
// user's GNOME settings (a private GSettings store here). What the extension does is tested
// against a stand-in for the shell in wayland_hotkeys_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/shell/desktop_fake.h"
#include "app/shell/gnome_extension.h"
#include "core/os/child.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "tests/support/env_guard.h"
#include "tests/support/gnome_settings.h"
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

TEST(GnomeExtension, ReadsAndWritesTheSettingsLists) {
  struct Case {
    const char* printed;
    std::optional<std::vector<std::string>> items;
  };
  const Case cases[] = {
      {"@as []\n", std::vector<std::string>{}},
      {"[]", std::vector<std::string>{}},
      {"['a@b']\n", std::vector<std::string>{"a@b"}},
      {"['a@b', 'ding@rastersoft.com']", std::vector<std::string>{"a@b", "ding@rastersoft.com"}},
      {"['a', \"it's\", 'back\\\\slash']", std::vector<std::string>{"a", "it's", "back\\slash"}},
      {"['a',]", std::nullopt},
      {"['a' 'b']", std::nullopt},
      {"['unclosed]", std::nullopt},
      {"['tab\\t']", std::nullopt},  // an escape it does not read: never written back
      {"true", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_gvariant_strings(c.printed), c.items) << c.printed;
    if (c.items) {
      EXPECT_EQ(parse_gvariant_strings(gvariant_strings(*c.items)), c.items) << c.printed;
    }
  }
}

// A GNOME session whose gnome-shell says it is 43, a home and a data folder of its own, and a
// private GSettings store; no session bus, so the extension never answers.
struct GnomeMachine {
  GnomeMachine() {
    const std::string bin = dir.at("bin");
    const std::string shell = dir.write("bin/gnome-shell", "#!/bin/sh\necho 'GNOME Shell 43.9'\n");
    ::chmod(shell.c_str(), 0755);
    env.set("PATH", bin + ":" + env_or_empty("PATH"));
    env.set("XDG_CURRENT_DESKTOP", "GNOME");
    env.set("WAYLAND_DISPLAY", "wayland-0");
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.at("no-bus"));
    (void)ensure_dir(dir.at("data"));
  }
  void start() {
    put_gnome_extension_in_place(dir.at("home"), dir.at("data"), [this](std::string_view line) {
      log += std::string(line) + "\n";
    });
  }
  test::TempDir dir;
  test::EnvGuard env;
  test::PrivateGnomeSettings settings;
  std::string log;
};

TEST(GnomeExtension, TurnsItselfOnOnceForTheNextLogin) {
  GnomeMachine machine;
  if (!machine.settings.ok()) GTEST_SKIP() << machine.settings.why;
  ASSERT_TRUE(machine.settings.set("enabled-extensions", "['ding@rastersoft.com']"));
  const Lang before = current_lang();
  set_current_lang(Lang::En);
  RecordingDesktop recorder;
  ScopedDesktop scoped(recorder);

  machine.start();
  EXPECT_TRUE(link_status(gnome_extension_folder(machine.dir.at("home")) + "/extension.js"));
  EXPECT_EQ(machine.settings.get("enabled-extensions"), "['ding@rastersoft.com', 'vorlane@vorlane.app']");
  EXPECT_NE(machine.log.find("확장을 켰다"), std::string::npos) << machine.log;
  // Until the next login the settings say when it starts; the notice says once what was done
  // and how to undo it.
  EXPECT_NE(gnome_extension_note().find("log out and back in"), std::string::npos) << gnome_extension_note();
  notice_gnome_extension_once(machine.dir.at("data"));
  notice_gnome_extension_once(machine.dir.at("data"));
  ASSERT_EQ(recorder.notifications.size(), 1u);
  EXPECT_NE(recorder.notifications[0].body.find("turned on its GNOME Shell extension"), std::string::npos);
  EXPECT_NE(recorder.notifications[0].body.find("gnome-extensions disable vorlane@vorlane.app"), std::string::npos);

  // The user turns it off (as gnome-extensions disable does): later starts leave it off, and
  // the settings say how to turn it on again.
  ASSERT_TRUE(machine.settings.set("enabled-extensions", "['ding@rastersoft.com']"));
  ASSERT_TRUE(machine.settings.set("disabled-extensions", "['vorlane@vorlane.app']"));
  machine.start();
  EXPECT_EQ(machine.settings.get("enabled-extensions"), "['ding@rastersoft.com']");
  EXPECT_NE(gnome_extension_note().find("gnome-extensions enable vorlane@vorlane.app"), std::string::npos);
  // Even once it is only gone from the list: it was turned on once already.
  ASSERT_TRUE(machine.settings.set("disabled-extensions", "[]"));
  machine.start();
  EXPECT_EQ(machine.settings.get("enabled-extensions"), "['ding@rastersoft.com']");
  set_current_lang(before);
}

TEST(GnomeExtension, LeavesTheSettingsToTheUserWhereTheySaySo) {
  // User extensions are off: the key is named, nothing is changed, and a start after the user
  // allowed them turns ours on.
  {
    GnomeMachine machine;
    if (!machine.settings.ok()) GTEST_SKIP() << machine.settings.why;
    ASSERT_TRUE(machine.settings.set("disable-user-extensions", "true"));
    EXPECT_EQ(turn_on_gnome_extension(), GnomeExtensionSwitch::UserExtensionsOff);
    machine.start();
    EXPECT_EQ(machine.settings.get("enabled-extensions"), "@as []");
    EXPECT_NE(machine.log.find("disable-user-extensions"), std::string::npos) << machine.log;
    EXPECT_NE(gnome_extension_note().find("disable-user-extensions"), std::string::npos);
    RecordingDesktop recorder;
    ScopedDesktop scoped(recorder);
    notice_gnome_extension_once(machine.dir.at("data"));
    ASSERT_TRUE(machine.settings.set("disable-user-extensions", "false"));
    machine.start();
    EXPECT_EQ(machine.settings.get("enabled-extensions"), "['vorlane@vorlane.app']");
    // The hint was given once; that it was turned on is still said, once.
    notice_gnome_extension_once(machine.dir.at("data"));
    notice_gnome_extension_once(machine.dir.at("data"));
    ASSERT_EQ(recorder.notifications.size(), 2u);
    EXPECT_NE(recorder.notifications[1].body.find("gnome-extensions disable"), std::string::npos);
  }
  // Turned off by the user before this data folder's first start; listed already.
  {
    GnomeMachine machine;
    if (!machine.settings.ok()) GTEST_SKIP() << machine.settings.why;
    ASSERT_TRUE(machine.settings.set("disabled-extensions", "['vorlane@vorlane.app']"));
    EXPECT_EQ(turn_on_gnome_extension(), GnomeExtensionSwitch::TurnedOffByUser);
    EXPECT_EQ(machine.settings.get("enabled-extensions"), "@as []");
    ASSERT_TRUE(machine.settings.set("disabled-extensions", "[]"));
    ASSERT_TRUE(machine.settings.set("enabled-extensions", "['vorlane@vorlane.app']"));
    EXPECT_EQ(turn_on_gnome_extension(), GnomeExtensionSwitch::AlreadyOn);
    EXPECT_EQ(machine.settings.get("enabled-extensions"), "['vorlane@vorlane.app']");
  }
  // No GNOME Shell schema: nothing is written, and the settings give the command.
  {
    GnomeMachine machine;
    test::EnvGuard env;
    env.set("GSETTINGS_SCHEMA_DIR", machine.dir.at("no-schemas"));
    EXPECT_EQ(turn_on_gnome_extension(), GnomeExtensionSwitch::Unreadable);
    EXPECT_NE(gnome_extension_note().find("gnome-extensions enable vorlane@vorlane.app"), std::string::npos);
  }
}

}  // namespace
}  // namespace vl::app
