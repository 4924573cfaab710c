// test-label: platform
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/agent/editor.h"
#include "core/os/fake/fake_os.h"
#include "tests/support/env_guard.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks how folders shown in editor windows are found and how a folder is opened in an editor.
// The fixture gives a test its own root with a HOME inside it, clears the variables that configure
// the editor, and supplies a fake clock, opener and front application. write_state lays out the
// window files that Editors reads; open_folder is then judged by its ActionResult and by the calls
// the fake opener recorded. Repeat guard, pacing and cache depend on time, so tests step through
// them by advancing the fake clock. The command-line test starts a real script.
class EditorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vl-editors-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left behind.
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "p" / "sub");
    env_.set("HOME", (root_ / "home").string());
    env_.unset("USERPROFILE");
    env_.unset("APPDATA");
    env_.unset("VORLANE_EDITOR_APP");
    env_.unset("VORLANE_EDITOR_CMD");
  }
  void TearDown() override { fs::remove_all(root_); }

  void write_state(const std::string& editor, const std::string& json) {
    fs::path dir = root_ / "home" / ".config" / editor / "User" / "globalStorage";
    fs::create_directories(dir);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the test reads it.
    std::ofstream(dir / "storage.json") << json;
  }
  static std::string window(const std::string& uri) { return R"({"folder":")" + uri + R"("})"; }
  std::string p() const { return (root_ / "p").string(); }

  fs::path root_;
  test::EnvGuard env_;
  os::FakeOs fake_;
};

// Percent escapes are decoded before dot segments are resolved, so "%2e%2e" climbs a folder, but
// an escaped slash is refused in either case because it would change the path's structure. A host,
// even localhost, is refused, and the scheme must be in lower case.
TEST(FileUri, ToPath) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"file:///Users/me/My%20Project", "/Users/me/My Project"},
      {"file:///a/./b/../c/", "/a/c"},
      {"file:///a/%2e%2e/b", "/b"},
      {"file:///%ED%95%9C", "/한"},
      {"file:///", "/"},
      {"file://localhost/a", std::nullopt},
      {"file://server/a", std::nullopt},
      {"vscode-remote://ssh-remote+x/a", std::nullopt},
      {"FILE:///a", std::nullopt},
      {"file:///a%2Fb", std::nullopt},
      {"file:///a%2fb", std::nullopt},
      {"file:///a%ff", std::nullopt},  // not UTF-8
      {"/plain/path", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(file_uri_to_path(c.uri), c.path) << c.uri;
}

TEST(EditorNames, Display) {
  EXPECT_EQ(editor_display_name("Code"), "VS Code");
  EXPECT_EQ(editor_display_name("Code - Insiders"), "VS Code Insiders");
  EXPECT_EQ(editor_display_name("Cursor"), "Cursor");
}

TEST_F(EditorsTest, ListsWindowsInFileOrderWithoutRepeatsAndCaches) {
  // Entries with a host, a numeric folder, no folder or no object are skipped without losing those
  // around them. The last active window repeats "/a" and adds nothing.
  write_state("Code", R"({"windowsState":{"openedWindows":[)" + window("file:///a") + "," +
                          window("file://localhost/b") + "," + R"({"folder":7},{"workspace":"x"},"str",)" +
                          window("file:///c") + R"(],"lastActiveWindow":)" + window("file:///a") + "}}");
  // The same folder in another editor is not a repeat: folder and editor together decide. The two
  // malformed files below contribute nothing and do not spoil the list.
  write_state("Cursor", R"({"windowsState":{"lastActiveWindow":)" + window("file:///a") + "}}");
  write_state("Windsurf", "not json");
  write_state("VSCodium", R"({"windowsState":[]})");

  Editors editors(fake_.services());
  const std::vector<OpenFolder> expected{{"/a", "VS Code"}, {"/c", "VS Code"}, {"/a", "Cursor"}};
  EXPECT_EQ(editors.list_windows(), expected);

  write_state("Cursor", R"({"windowsState":{"lastActiveWindow":)" + window("file:///z") + "}}");
  // The cached list holds for 2,000 ms: at 1,999 the change to "/z" is still hidden, and one
  // millisecond later the files are read again.
  fake_.clock->advance(1999ms);
  EXPECT_EQ(editors.list_windows(), expected);  // still the cached list
  fake_.clock->advance(1ms);
  EXPECT_EQ(editors.list_windows().back(), (OpenFolder{"/z", "Cursor"}));
}

TEST_F(EditorsTest, RefusesFoldersThatAreNotExistingAbsoluteDirectories) {
  Editors editors(fake_.services());
  std::ofstream(root_ / "file") << "x";
  // Empty, relative, missing and not a directory: the four share one message and stop before the
  // opener is called.
  for (std::string bad :
       {std::string(), std::string("relative/p"), (root_ / "missing").string(), (root_ / "file").string()}) {
    ActionResult r = editors.open_folder(bad, "Cursor");
    EXPECT_FALSE(r.done) << bad;
    EXPECT_EQ(r.error, "폴더를 찾을 수 없습니다");
    EXPECT_FALSE(r.how);
  }
  EXPECT_TRUE(fake_.opener->calls.empty());
  // Nothing was recorded: the first real open is not "already".
  EXPECT_EQ(editors.open_folder(p(), "Cursor").how, "app");
}

TEST_F(EditorsTest, RepeatAndFrontGuardsAndPacing) {
  Editors editors(fake_.services());
  ActionResult first = editors.open_folder(p(), "Cursor");
  ASSERT_TRUE(first.done);
  EXPECT_EQ(first.how, "app");
  EXPECT_EQ(first.app, "Cursor");
  ASSERT_EQ(fake_.opener->calls.size(), 1u);
  EXPECT_EQ(fake_.opener->calls[0].app, "Cursor");
  EXPECT_EQ(fake_.opener->calls[0].target.path, p());
  EXPECT_TRUE(fake_.opener->calls[0].target.url.starts_with("file:///"));

  // 1,000 ms after a launch the same folder counts as already open and takes no time; 1,600 ms
  // after it, the guard has run out.
  fake_.clock->advance(1000ms);
  ActionResult again = editors.open_folder(p(), "Cursor");
  EXPECT_EQ(again.how, "already");
  EXPECT_EQ(again.ms, 0u);
  EXPECT_EQ(fake_.opener->calls.size(), 1u);

  fake_.clock->advance(600ms);  // past the repeat guard, within 5 s
  // With the editor itself in front no second launch happens; with another application in front,
  // as below, the folder is opened again.
  fake_.apps->front = os::FrontApp{"Cursor", "/usr/share/cursor/cursor"};
  EXPECT_EQ(editors.open_folder(p(), "Cursor").how, "front");
  fake_.apps->front = os::FrontApp{"Firefox", ""};
  EXPECT_EQ(editors.open_folder(p(), "Cursor").how, "app");
  EXPECT_EQ(fake_.opener->calls.size(), 2u);

  // A different folder 100 ms after a launch waits until 400 ms have passed.
  fake_.clock->advance(100ms);
  // Reset so that the sleep measured below belongs to this one call: 400 - 100 = 300 ms.
  fake_.clock->slept = 0ms;
  ActionResult other = editors.open_folder((root_ / "p" / "sub").string(), "Cursor");
  EXPECT_EQ(fake_.clock->slept, 300ms);
  EXPECT_EQ(other.ms, 300u);  // the pacing wait counts
}

TEST_F(EditorsTest, AFailedLaunchDoesNotArmTheRepeatGuard) {
  Editors editors(fake_.services());
  // One queued answer makes the first launch fail; the second falls back to the fake's normal
  // success.
  fake_.opener->answers.push_back(fail(ErrorKind::NotFound, "no app"));
  ActionResult failed = editors.open_folder(p(), "Cursor");
  EXPECT_FALSE(failed.done);
  EXPECT_EQ(failed.error, "앱을 찾지 못했다: Cursor");
  EXPECT_FALSE(failed.app);

  // 500 ms is within the repeat guard but past the 400 ms pacing, so an armed guard would show up
  // as "already".
  fake_.clock->advance(500ms);
  ActionResult retry = editors.open_folder(p(), "Cursor");
  EXPECT_TRUE(retry.done);
  EXPECT_EQ(retry.how, "app");  // tried again, not "already"
  EXPECT_EQ(fake_.opener->calls.size(), 2u);
}

// Both editors show the folder, and the one listed first is chosen. The opener gets the
// application's full name, not the shorter display name used in the window list.
TEST_F(EditorsTest, ChoosesTheEditorThatShowsTheFolder) {
  write_state("Code", R"({"windowsState":{"openedWindows":[)" + window("file://" + p()) + "]}}");
  write_state("Cursor", R"({"windowsState":{"openedWindows":[)" + window("file://" + p()) + "]}}");
  Editors editors(fake_.services());
  ActionResult r = editors.open_folder(p(), std::nullopt);
  EXPECT_EQ(r.app, "Visual Studio Code");
  ASSERT_EQ(fake_.opener->calls.size(), 1u);
  EXPECT_EQ(fake_.opener->calls[0].app, "Visual Studio Code");
}

TEST_F(EditorsTest, ConfiguredApplicationThatIsMissingResetsTheLauncher) {
  env_.set("VORLANE_EDITOR_APP", "Zed");
  Editors editors(fake_.services());
  fake_.opener->answers.push_back(fail(ErrorKind::NotFound, "no app"));
  EXPECT_EQ(editors.open_folder(p(), std::nullopt).error, "앱을 찾지 못했다: Zed");
  env_.set("VORLANE_EDITOR_APP", "Cursor");  // seen because the launcher was reset
  fake_.clock->advance(500ms);
  ActionResult r = editors.open_folder(p(), std::nullopt);
  EXPECT_EQ(r.how, "app");
  EXPECT_EQ(r.app, "Cursor");
}

TEST_F(EditorsTest, CommandLineToolAndItsFailures) {
  fs::path tool = root_ / "tool";
  // The script writes its first argument to a file, which proves the path arrived as one word, and
  // takes its exit status from TOOL_EXIT, 0 if unset.
  std::ofstream(tool) << "#!/bin/sh\necho \"$1\" > \"" << (root_ / "arg").string()
                      << "\"\nexit ${TOOL_EXIT:-0}\n";
  ::chmod(tool.c_str(), 0755);
  env_.set("VORLANE_EDITOR_CMD", tool.string());
  Editors editors(fake_.services());
  ActionResult r = editors.open_folder(p(), std::nullopt);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.how, "cli");
  EXPECT_FALSE(r.app);
  std::string arg;
  std::getline(std::ifstream(root_ / "arg"), arg);
  EXPECT_EQ(arg, p());

  env_.set("TOOL_EXIT", "1");
  // Moves past the repeat guard, otherwise the tool would not be run a second time.
  fake_.clock->advance(2s);
  ActionResult failed = editors.open_folder(p(), std::nullopt);
  EXPECT_FALSE(failed.done);
  EXPECT_EQ(failed.error, tool.string() + " 이 exit status: 1 로 끝났다");
  // A tool that fails is reported as such; there is no fallback to the opener.
  EXPECT_TRUE(fake_.opener->calls.empty());

  // A tool that cannot be started gives the system's message instead of an exit status.
  auto missing = run_editor_cli((root_ / "nope").string(), p());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory");
}

TEST_F(EditorsTest, WithoutAnyEditorTheDefaultOpenerIsUsed) {
  env_.set("PATH", (root_ / "empty-bin").string());
  env_.set("VORLANE_EDITOR_CMD", "no-such-editor-tool");
  // An empty PATH is not enough: the lookup also covers places outside it, so a tool installed on
  // the machine could still be found and change the outcome.
  for (const char* name : {"code", "cursor", "windsurf", "codium"})
    if (find_editor_cli(name)) GTEST_SKIP() << "an editor tool is installed here: " << name;
  Editors editors(fake_.services());
  ActionResult r = editors.open_folder(p(), std::nullopt);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.how, "finder");
  ASSERT_EQ(fake_.opener->calls.size(), 1u);
  EXPECT_EQ(fake_.opener->calls[0].app, std::nullopt);
  EXPECT_EQ(fake_.opener->calls[0].target.path, p());
}

TEST_F(EditorsTest, FindEditorCli) {
  fs::create_directories(root_ / "bin");
  std::ofstream(root_ / "bin" / "plain") << "x";
  ::chmod((root_ / "bin" / "plain").c_str(), 0644);
  std::ofstream(root_ / "bin" / "tool") << "x";
  ::chmod((root_ / "bin" / "tool").c_str(), 0755);
  // The empty and the relative entry in front must not disturb the search in the absolute folder
  // after them.
  env_.set("PATH", ":relative:" + (root_ / "bin").string());
  EXPECT_EQ(find_editor_cli("tool"), (root_ / "bin" / "tool").string());
  EXPECT_EQ(find_editor_cli("plain"), std::nullopt);  // no execute bit, and nowhere else
  // A full path needs just to exist, with or without an execute bit; the search through PATH does
  // demand the bit.
  EXPECT_EQ(find_editor_cli((root_ / "bin" / "plain").string()), (root_ / "bin" / "plain").string());
  EXPECT_EQ(find_editor_cli((root_ / "bin" / "gone").string()), std::nullopt);
  fs::create_directories(root_ / "home" / ".local" / "bin");
  // Written without an execute bit and still found: this folder is checked for existence alone.
  std::ofstream(root_ / "home" / ".local" / "bin" / "plain-local") << "x";
  EXPECT_EQ(find_editor_cli("plain-local"), (root_ / "home" / ".local" / "bin" / "plain-local").string());
}

}  // namespace
}  // namespace vl
