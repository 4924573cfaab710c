// test-label: e2e
// test-links: vl-app
// The installed application: `cmake --install` into a temporary prefix (with a blank and a
// "$" in its path), then `vorlane` started headless in temporary homes. A first start
// without a server turns server-less mode on, connects the agents when the answer says so
// and changes the machine as an installed program does; a second start changes nothing; a
// bare `vl` hook is re-pointed; the test variant and a program run from the build folder
// leave the home alone; a second launch hands its address over and exits at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/desktop_entry.h"
#include "core/shared/fs.h"
#include "tests/support/e2e_process.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;


using test::Child;
using test::text_of;
using test::wait_until;

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The shared child environment without the login shell and the XDG folders, which would
// lead the installed program out of the temporary home; then the given variables.
std::vector<std::string> installed_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (std::string& item : test::child_environment({})) {
    std::string_view name = std::string_view(item).substr(0, item.find('='));
    if (name != "SHELL" && !name.starts_with("XDG_")) env.push_back(std::move(item));
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::optional<int> stop(Child& child) {
  ::kill(child.pid(), SIGTERM);
  return child.wait_exit(60s);
}

// Every path under `root` with what it is: a file's content, a link's target, "dir".
// Paths under `skip` (relative, first component) are left out.
std::map<std::string, std::string> tree_of(const std::string& root, const std::string& skip = {}) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string relative = fs::relative(it->path(), root).string();
    if (!skip.empty() && (relative == skip || relative.starts_with(skip + "/"))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink()) {
      tree[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[relative] = "dir";
    } else {
      tree[relative] = text_of(it->path().string());
    }
  }
  return tree;
}

class InstalledApp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = new test::TempDir();
    prefix_ = base_->at("pre fix$1");
    const std::string log = base_->at("install.txt");
    Child install({"cmake", "--install", VL_BINARY_DIR, "--prefix", prefix_}, installed_environment({}), log);
    ASSERT_GT(install.pid(), 0) << "cannot start cmake";
    ASSERT_EQ(install.wait_exit(120s), std::optional<int>(0))
        << "cmake --install failed (build vorlane and vl first):\n" << text_of(log);
  }
  static void TearDownTestSuite() {
    delete base_;
    base_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(path_exists(app())) << "not installed: " << app();
    ASSERT_EQ(::chmod(runtime_.path().c_str(), 0700), 0);
  }

  static std::string app() { return prefix_ + "/bin/vorlane"; }
  std::vector<std::string> env(std::vector<std::string> extra) const {
    extra.push_back("HOME=" + home_.path());
    extra.push_back("XDG_RUNTIME_DIR=" + runtime_.path());
    extra.push_back("QT_QPA_PLATFORM=offscreen");
    extra.push_back("SHELL=/bin/bash");
    return installed_environment(extra);
  }
  std::string data() const { return home_.at(".vorlane"); }
  std::string log() const { return text_of(data() + "/app.log"); }
  std::string output(const std::string& name) const { return runtime_.at(name); }
  // Waits for the start-up to have reached the menu-bar item (the connection prompt runs
  // right after it on the same turn of the event loop), the `n`th time.
  bool started(const std::string& data_home, std::size_t n = 1) const {
    return wait_until([&] { return count_of(text_of(data_home + "/app.log"), "메뉴 막대를 못 만들었다") >= n; }, 60s);
  }

  static test::TempDir* base_;
  static std::string prefix_;
  test::TempDir home_;
  test::TempDir runtime_;
};

test::TempDir* InstalledApp::base_ = nullptr;
std::string InstalledApp::prefix_;

TEST_F(InstalledApp, TheLayoutCarriesTheMarkerTheDesktopEntryAndTheIcon) {
  EXPECT_TRUE(path_exists(prefix_ + "/bin/vl"));
  EXPECT_EQ(text_of(prefix_ + "/bin/.vorlane-installed"), "installed\n");
  EXPECT_TRUE(path_exists(prefix_ + "/share/icons/hicolor/scalable/apps/vorlane.svg"));
  const std::string entry = text_of(prefix_ + "/share/applications/vorlane.desktop");
  auto exec = app::desktop_exec_program(app());
  ASSERT_TRUE(exec);
  EXPECT_NE(entry.find("\nExec=" + *exec + " %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nExec=\"" + base_->path() + "/pre fix\\\\$1/bin/vorlane\" %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/vorlane;\n"), std::string::npos) << entry;
}

TEST_F(InstalledApp, AFirstStartConnectsTheAgentsAndASecondStartChangesNothing) {
  ASSERT_TRUE(ensure_dir(home_.at(".codex")));
  ASSERT_TRUE(ensure_dir(home_.at(".gemini")));
  (void)home_.write(".claude/settings.json",
                    R"({"model":"opus","hooks":{"Stop":[{"hooks":[{"type":"command","command":"echo mine"}]}]}})");
  {
    Child first({app()}, env({"VORLANE_CONNECT_ANSWER=connect"}), output("first.txt"));
    ASSERT_GT(first.pid(), 0);
    ASSERT_TRUE(wait_until([&] { return count_of(log(), "연결 · ") >= 3; }, 60s))
        << log() << "\n" << text_of(output("first.txt"));
    EXPECT_EQ(stop(first), std::optional<int>(0));
  }
  const std::string vl = data() + "/bin/vl";
  EXPECT_TRUE(path_exists(data() + "/local/enabled")) << "first start without a login: server-less";
  const std::string claude = text_of(home_.at(".claude/settings.json"));
  EXPECT_NE(claude.find("\"echo mine\""), std::string::npos) << claude;
  EXPECT_NE(claude.find("\"" + vl + " live running\""), std::string::npos) << claude;
  EXPECT_NE(text_of(home_.at(".codex/hooks.json")).find(vl + " live start --source codex"), std::string::npos);
  EXPECT_NE(text_of(home_.at(".gemini/settings.json")).find(vl + " live start --source gemini"), std::string::npos);
  EXPECT_EQ(fs::read_symlink(vl).string(), prefix_ + "/bin/vl");
  EXPECT_EQ(fs::read_symlink(data() + "/bin/vorlane").string(), prefix_ + "/bin/vl");
  EXPECT_NE(text_of(home_.at(".bashrc")).find("$HOME/.vorlane/bin"), std::string::npos);
  const std::string autostart = text_of(home_.at(".config/autostart/vorlane.desktop"));
  EXPECT_NE(autostart.find("\nExec=" + app::desktop_exec_program(app()).value_or("?") + "\n"), std::string::npos)
      << autostart;

  const auto before = tree_of(home_.path(), ".vorlane");
  {
    Child second({app()}, env({"VORLANE_CONNECT_ANSWER=connect"}), output("second.txt"));
    ASSERT_TRUE(started(data(), 2)) << log();
    EXPECT_EQ(stop(second), std::optional<int>(0));
  }
  EXPECT_EQ(tree_of(home_.path(), ".vorlane"), before);
  EXPECT_EQ(count_of(log(), "연결 · "), 3u) << "no second connection";
}

TEST_F(InstalledApp, ABareVlHookIsRepointedAndNoEntryIsAdded) {
  (void)home_.write(".claude/settings.json",
                    R"({"hooks":{"UserPromptSubmit":[{"hooks":[{"type":"command","command":"vl live running"}]}]}})");
  Child run({app()}, env({"VORLANE_CONNECT_ANSWER=later"}), output("run.txt"));
  ASSERT_TRUE(started(data())) << log();
  EXPECT_EQ(stop(run), std::optional<int>(0));
  const std::string claude = text_of(home_.at(".claude/settings.json"));
  EXPECT_NE(claude.find("\"" + data() + "/bin/vl live running\""), std::string::npos) << claude;
  EXPECT_EQ(count_of(claude, " live "), 1u) << "start-up adds no hook entries";
  EXPECT_NE(log().find("vl 경로 고침 · " + home_.at(".claude/settings.json")), std::string::npos) << log();
  EXPECT_TRUE(path_exists(data() + "/local/connect.later"));
}

TEST_F(InstalledApp, TheTestVariantAndABuildFolderProgramLeaveTheHomeAlone) {
  (void)home_.write(".claude/settings.json",
                    R"({"hooks":{"UserPromptSubmit":[{"hooks":[{"type":"command","command":"vl live running"}]}]}})");
  const auto before = tree_of(home_.path());
  {
    Child variant({app()}, env({"VORLANE_VARIANT=test", "VORLANE_CONNECT_ANSWER=connect"}), output("variant.txt"));
    ASSERT_TRUE(started(home_.at(".vorlane-test"))) << text_of(output("variant.txt"));
    EXPECT_EQ(stop(variant), std::optional<int>(0));
  }
  EXPECT_EQ(tree_of(home_.path(), ".vorlane-test"), before);
  EXPECT_EQ(text_of(home_.at(".vorlane-test/quick-board.key")), "Control+Shift+Alt+Space");
  EXPECT_FALSE(path_exists(home_.at(".vorlane-test/bin")));

  test::TempDir elsewhere;
  const std::string built = VL_BINARY_DIR "/app/vorlane";
  {
    Child build({built}, env({"VORLANE_HOME=" + elsewhere.path()}), output("build.txt"));
    ASSERT_TRUE(started(elsewhere.path())) << text_of(output("build.txt"));
    EXPECT_EQ(stop(build), std::optional<int>(0));
  }
  EXPECT_EQ(tree_of(home_.path(), ".vorlane-test"), before);
  EXPECT_FALSE(path_exists(elsewhere.at("bin")));
  EXPECT_FALSE(path_exists(elsewhere.at("login-item.decided")));
}

TEST_F(InstalledApp, ASecondLaunchHandsItsAddressToTheRunningOneAndExits) {
  Child first({app()}, env({"VORLANE_DEBUG=1", "VORLANE_CONNECT_ANSWER=later"}), output("first.txt"));
  ASSERT_TRUE(started(data())) << log();
  ASSERT_TRUE(wait_until([&] { return text_of(data() + "/app.lock") == std::to_string(first.pid()); }, 60s));

  // It hands over and ends by itself: it neither waits for the running one nor starts a board.
  Child second({app(), "vorlane://connect?project=abc"}, env({}), output("second.txt"));
  EXPECT_EQ(second.wait_exit(60s), std::optional<int>(0)) << text_of(output("second.txt"));
  EXPECT_NE(log().find("이미 떠 있음(pid " + std::to_string(first.pid()) + ")"), std::string::npos) << log();

  EXPECT_TRUE(wait_until([&] { return log().find("웹에서 폴더 잇기 — 프로젝트 abc") != std::string::npos; }, 60s))
      << log();
  EXPECT_TRUE(wait_until([&] { return text_of(output("first.txt")).find("window-rect ") != std::string::npos; }, 60s))
      << "the running one shows its board:\n" << text_of(output("first.txt"));
  EXPECT_EQ(stop(first), std::optional<int>(0));
}

}  // namespace
}  // namespace vl
