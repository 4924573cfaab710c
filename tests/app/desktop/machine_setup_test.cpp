// test-label: app
// test-links: vl-app
// Machine set-up of an installed layout in a temporary home: the links in the data folder
// (both to the companion program), the PATH line, a bare `vl` hook re-pointed to the link,
// start at login turned on once; and the test variant, which only writes its own shortcut.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/runtime/machine_setup.h"
#include "app/shell/desktop_fake.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

// A missing or unreadable file reads as empty text, so a search for expected text fails the test
// with a message instead of crashing it. A search that expects text to be absent passes on a
// missing file too.
std::string setup_text(const std::string& path) { return try_read_file(path).value_or(std::string()); }

// The target comes back exactly as stored in the link, without being followed. readlink adds no
// terminating null, so the string is built from the returned length. A missing path, or one that
// is no link, gives -1 and so an empty string.
std::string link_of(const std::string& path) {
  char buffer[4096];
  ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

class MachineSetupTest : public ::testing::Test {
 protected:
  // HOME moves to the temporary folder and the three other variables are cleared, because values
  // from the developer's own shell could lead the set-up to real settings outside it.
  MachineSetupTest() : scoped_(desktop_) {
    env_.set("HOME", home_.path());
    env_.unset("XDG_CONFIG_HOME");
    env_.unset("CODEX_HOME");
    env_.unset("GEMINI_CLI_HOME");
    set_current_lang(Lang::En);
    (void)prefix_.write("bin/vorlane", "#!/bin/sh\n");
    (void)prefix_.write("bin/vl", "#!/bin/sh\n");
    (void)prefix_.write("bin/.vorlane-installed", "installed\n");
    ::chmod(prefix_.at("bin/vl").c_str(), 0700);
    ::chmod(prefix_.at("bin/vorlane").c_str(), 0700);
    // The optional result is dereferenced at once, so the programs, the marker and their modes
    // must be in place before this call.
    layout_ = *installed_layout_at(prefix_.at("bin/vorlane"));
  }
  // The language is shared by the whole process, so it goes back to Korean for the tests that run
  // after this one.
  ~MachineSetupTest() override { set_current_lang(Lang::Ko); }

  void set_up() { set_up_machine(data_, log_, layout_, home_.path(), "/bin/bash"); }
  std::string log() const { return setup_text(data_ + "/app.log"); }

  test::TempDir home_;
  test::TempDir prefix_;
  // Members are built in the order they are declared: this path needs home_ above it, and log_
  // below needs this path.
  std::string data_ = home_.at(".vorlane");
  LogPath log_ = make_log_path(data_);
  test::EnvGuard env_;
  RecordingDesktop desktop_;
  // Declared after desktop_, which it is given, so it is built later and destroyed earlier.
  ScopedDesktop scoped_;
  InstalledLayout layout_;
};

TEST_F(MachineSetupTest, LinksPathLineHooksAndLoginItem) {
  (void)home_.write(".claude/settings.json",
                    R"({"hooks":{"UserPromptSubmit":[{"hooks":[{"type":"command","command":"vl live running"}]}],)"
                    R"("Stop":[{"hooks":[{"type":"command","command":"echo mine"}]}]}})");
  set_up();
  const std::string vl_link = data_ + "/bin/vl";
  EXPECT_EQ(link_of(vl_link), layout_.vl);
  EXPECT_EQ(link_of(data_ + "/bin/vorlane"), layout_.vl) << "both names run the companion program";
  // The line keeps $HOME unexpanded: the data folder is written relative to the home folder, not
  // as the temporary path.
  EXPECT_NE(setup_text(home_.at(".bashrc")).find("export PATH=\"$HOME/.vorlane/bin:$PATH\""), std::string::npos);
  EXPECT_NE(log().find("vl " + vl_link + " · PATH 한 줄 넣음 → " + home_.at(".bashrc")), std::string::npos) << log();

  const std::string settings = setup_text(home_.at(".claude/settings.json"));
  // The quotes belong to the search: the whole command must be the link's full path followed by
  // the old arguments, with no bare `vl` left.
  EXPECT_NE(settings.find("\"" + vl_link + " live running\""), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"echo mine\""), std::string::npos);
  EXPECT_NE(log().find("vl 경로 고침 · " + home_.at(".claude/settings.json") + " — "), std::string::npos) << log();
  EXPECT_EQ(settings.find(" live tool"), std::string::npos) << "a hook the user wrote alone is no connection";

  EXPECT_TRUE(path_exists(home_.at(".config/autostart/vorlane.desktop")));
  EXPECT_TRUE(setup_text(data_ + "/login-item.decided").ends_with("Z\n"));
  // This has to be an ASSERT, because the next lines read element 0.
  ASSERT_EQ(desktop_.notifications.size(), 1u);
  EXPECT_NE(desktop_.notifications[0].body.find("Vorlane will start at login"), std::string::npos);
  // No team server: no window switch comes from a phone.
  EXPECT_EQ(desktop_.notifications[0].body.find("phone"), std::string::npos) << desktop_.notifications[0].body;
}

TEST_F(MachineSetupTest, TheLoginNoticeSpeaksOfThePhoneOnlyWithATeamServer) {
  ASSERT_TRUE(ensure_dir(data_));
  // A stored session in config.json is the only difference from the first test's data folder, and
  // it is enough to bring the phone into the notice.
  ASSERT_TRUE(write_file_atomic(data_ + "/config.json", R"({"session":{"access_token":"a","refresh_token":"r"}})"));
  set_up();
  ASSERT_EQ(desktop_.notifications.size(), 1u);
  EXPECT_NE(desktop_.notifications[0].body.find("window switches you tap on your phone"), std::string::npos);
}

TEST_F(MachineSetupTest, AConnectionOfAnEarlierVersionGetsTheEventsItLacks) {
  (void)home_.write(".claude/settings.json",
                    R"({"hooks":{"SessionStart":[{"hooks":[{"type":"command","command":"vl live start"}]}],)"
                    R"("UserPromptSubmit":[{"hooks":[{"type":"command","command":"vl live running"}]}],)"
                    R"("PostToolUse":[{"hooks":[{"type":"command","command":"vl live tick"}]}],)"
                    R"("Stop":[{"hooks":[{"type":"command","command":"echo mine"}]},)"
                    R"({"hooks":[{"type":"command","command":"vl live waiting"}]}],)"
                    R"("SessionEnd":[{"hooks":[{"type":"command","command":"vl live end --ingest"}]}]}})");
  set_up();
  const std::string vl_link = data_ + "/bin/vl";
  const std::string settings = setup_text(home_.at(".claude/settings.json"));
  EXPECT_NE(settings.find("\"" + vl_link + " live tool\""), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"" + vl_link + " live ask\""), std::string::npos) << settings;
  // The Stop event holds the user's hook first and the connection's second, and that order must
  // survive the rewrite. Had the user's hook been lost, find would return npos, the largest value,
  // and the comparison would fail.
  EXPECT_LT(settings.find("\"echo mine\""), settings.find("\"" + vl_link + " live waiting\"")) << settings;
  EXPECT_NE(log().find("훅 더함 · " + home_.at(".claude/settings.json") + " — 3 Claude Code hooks added"),
            std::string::npos)
      << log();
}

TEST_F(MachineSetupTest, ASecondStartKeepsLinksAndTheLoginDecision) {
  set_up();
  // The user turned start at login off and removed the application's link.
  ASSERT_TRUE(remove_file(home_.at(".config/autostart/vorlane.desktop")));
  // Only `vorlane` is removed. `vl` stays correct, which is the case the second start has to
  // recognise.
  ASSERT_TRUE(remove_file(data_ + "/bin/vorlane"));
  set_up();
  EXPECT_FALSE(path_exists(home_.at(".config/autostart/vorlane.desktop"))) << "decided once per data folder";
  EXPECT_FALSE(link_status(data_ + "/bin/vorlane")) << "bin/vl already right: vorlane is not made again";
  EXPECT_NE(log().find(" · PATH 이미 있음"), std::string::npos);
  // The count covers both starts, so the second one added no notice.
  EXPECT_EQ(desktop_.notifications.size(), 1u);
}

TEST_F(MachineSetupTest, AWrongLinkIsReplacedAndAFolderInTheWayIsLogged) {
  ASSERT_TRUE(ensure_dir(data_ + "/bin"));
  // The old target need not exist: symlink stores any text, which gives a dangling link here.
  ASSERT_EQ(::symlink("/old/place/vl", (data_ + "/bin/vl").c_str()), 0);
  set_up();
  EXPECT_EQ(link_of(data_ + "/bin/vl"), layout_.vl);
  // While `vl` was wrong, the same start also made the missing `vorlane`, unlike a start that
  // finds `vl` already right.
  EXPECT_EQ(link_of(data_ + "/bin/vorlane"), layout_.vl);

  // A `vorlane` link to the application, left by an earlier start, is mended although `vl`
  // is right; one the user pointed elsewhere is left alone.
  ASSERT_TRUE(remove_file(data_ + "/bin/vorlane"));
  ASSERT_EQ(::symlink(layout_.app.c_str(), (data_ + "/bin/vorlane").c_str()), 0);
  set_up();
  EXPECT_EQ(link_of(data_ + "/bin/vorlane"), layout_.vl);
  ASSERT_TRUE(remove_file(data_ + "/bin/vorlane"));
  ASSERT_EQ(::symlink("/usr/local/bin/mine", (data_ + "/bin/vorlane").c_str()), 0);
  set_up();
  EXPECT_EQ(link_of(data_ + "/bin/vorlane"), "/usr/local/bin/mine");

  test::TempDir other;
  (void)other.write("bin", "a file where the folder should be");
  // Only the data folder changes. The log is still the fixture's, so log() can read the failure.
  set_up_machine(other.path(), log_, layout_, home_.path(), "/bin/bash");
  EXPECT_NE(log().find("vl 실행 파일을 못 놓았다: "), std::string::npos) << log();
}

// The stored target "/a//b/" and the wanted "/a/b" have the same components, so the link is kept
// and the result is false. "/a/c" differs, so the link is replaced and the result is true.
TEST(Symlinks, EqualComponentByComponentIsTheSameLink) {
  test::TempDir dir;
  const std::string link = dir.at("l");
  ASSERT_EQ(::symlink("/a//b/", link.c_str()), 0);
  // The fallback is the opposite of the expected value, here and on the next line, so a failed
  // call cannot pass as the right answer.
  EXPECT_EQ(ensure_symlink(link, "/a/b").value_or(true), false);
  EXPECT_EQ(ensure_symlink(link, "/a/c").value_or(false), true);
  EXPECT_EQ(link_of(link), "/a/c");
}

TEST_F(MachineSetupTest, TheTestVariantOnlyWritesItsShortcut) {
  prepare_machine(data_, log_, true);
  // The default is compared whole and has no line feed at its end.
  EXPECT_EQ(setup_text(data_ + "/quick-board.key"), "Control+Shift+Alt+Space");
  EXPECT_FALSE(path_exists(data_ + "/bin"));
  EXPECT_FALSE(path_exists(home_.at(".bashrc")));
  EXPECT_NE(log().find("검사판 — "), std::string::npos);
  (void)write_file_atomic(data_ + "/quick-board.key", "off\n");
  prepare_machine(data_, log_, true);
  // An existing shortcut file is kept byte for byte, so a user's "off" outlasts later starts.
  EXPECT_EQ(setup_text(data_ + "/quick-board.key"), "off\n");
}

TEST_F(MachineSetupTest, ABuildFolderProgramChangesNothing) {
  // The test program itself is not installed.
  prepare_machine(data_, log_, false);
  EXPECT_FALSE(path_exists(data_ + "/bin"));
  EXPECT_FALSE(path_exists(home_.at(".config")));
  // No decision is recorded either, so the choice about start at login stays open for this data
  // folder.
  EXPECT_FALSE(path_exists(data_ + "/login-item.decided"));
}

}  // namespace
}  // namespace vl::app
