// test-label: app
// test-links: vl-app
// The link and folder jobs: the pull-request step of the link opener (with `gh` faked on
// PATH and run in the project folder), what reaches the browser and the log, and the folder
// connection through a companion program faked in the data folder (its arguments, its
// working folder, and what success, failure and a missing program report).
#include <gtest/gtest.h>

#include "app/shell/desktop.h"
#include "app/shell/desktop_fake.h"
#include "app/shell/link_jobs.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/paths.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

// Writes an executable shell script at `path`.
void write_script(const std::string& path, const std::string& body) {
  // The cut at the last slash gives the parent folder, so `path` has to contain one. A failed
  // ASSERT returns from this helper only, not from the test that called it.
  ASSERT_TRUE(ensure_dir(path.substr(0, path.rfind('/'))));
  // The code under test starts these files as programs, so they need both the `#!/bin/sh` line and
  // the execute bits in 0755.
  ASSERT_TRUE(write_file_atomic(path, "#!/bin/sh\n" + body, 0755));
}

// A log that was never written reads as "", so a search in it simply finds nothing.
std::string app_log(const std::string& data_home) { return try_read_file(join_path(data_home, "app.log")).value_or(""); }

// White space around the output is trimmed first; what remains must be a single https address with
// something after the scheme. A warning line before the address therefore spoils the whole output,
// and the address is not picked out of it.
TEST(PullRequestAddress, OnlyOneHttpsAddress) {
  struct Case {
    std::string output;
    std::optional<std::string> address;
  };
  const std::vector<Case> cases = {
      {"https://github.com/acme/shop/pull/7\n", "https://github.com/acme/shop/pull/7"},
      {"  https://github.com/acme/shop/pull/7  ", "https://github.com/acme/shop/pull/7"},
      {"warning: stale\nhttps://github.com/acme/shop/pull/7", std::nullopt},  // white space inside
      {"http://github.com/acme/shop/pull/7", std::nullopt},
      {"https://", std::nullopt},
      {"https://exa mple.com", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pull_request_address(c.output), c.address) << c.output;
}

// Runs the link opener with its two outside effects replaced: `asked` collects the folders a pull
// request was looked up for, `opened` the addresses sent to the browser. Both grow over a whole
// test unless cleared.
class LinkOpenerTest : public ::testing::Test {
 protected:
  // With `repository` and `github` both true the job qualifies for the pull-request lookup; tests
  // switch one off to see it skipped.
  LinkOpenJob repo_job() {
    LinkOpenJob job;
    job.folder = dir.at("work/shop");
    job.patterns = {"^https://github.com/acme/shop"};
    job.address = "https://github.com/acme/shop";
    job.data_home = dir.at("data");
    job.label = "repo";
    job.repository = true;
    job.github = true;
    return job;
  }
  // `gh_output` is copied into the callback, which runs after this call has returned. The
  // callbacks also hold `this`, so the result must not outlive the fixture.
  LinkOpenDeps recording(std::optional<std::string> gh_output) {
    LinkOpenDeps deps;
    deps.ask_pull_request = [this, gh_output](const std::string& folder) {
      asked.push_back(folder);
      return gh_output;
    };
    deps.open = [this](const std::string& address) { opened.push_back(address); };
    return deps;
  }

  test::TempDir dir;
  std::vector<std::string> asked;
  std::vector<std::string> opened;
};

TEST_F(LinkOpenerTest, ARepositoryLinkPrefersThePullRequestOfTheBranch) {
  LinkOpenJob done = open_pr_in_browser(repo_job(), recording("https://github.com/acme/shop/pull/7\n"));
  EXPECT_EQ(asked, (std::vector<std::string>{dir.at("work/shop")}));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://github.com/acme/shop/pull/7"}));
  // The pull request's pattern goes in front and the repository's own stays behind it as the
  // second choice.
  EXPECT_EQ(done.patterns, (std::vector<std::string>{"^https://github.com/acme/shop/pull/7", "^https://github.com/acme/shop"}));
  EXPECT_NE(app_log(dir.at("data")).find("바로가기 shop · repo → 새로 엶"), std::string::npos) << app_log(dir.at("data"));

  // No pull request, or output that is not one address: the repository itself.
  for (std::optional<std::string> output : {std::optional<std::string>(), std::optional<std::string>("warning\nhttps://x.example/1")}) {
    opened.clear();
    (void)open_pr_in_browser(repo_job(), recording(output));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://github.com/acme/shop"}));
  }
}

TEST_F(LinkOpenerTest, OnlyARepositoryLinkOfAGitHubProjectAsksAndOnlyWebAddressesOpen) {
  LinkOpenJob home = repo_job();
  home.repository = false;
  home.label = "home";
  LinkOpenJob gitlab = repo_job();
  gitlab.github = false;
  // Each job lacks one of the two flags. The callback would offer a pull request if called, so an
  // empty `asked` proves the lookup was skipped for both.
  for (const LinkOpenJob& job : {home, gitlab}) (void)open_pr_in_browser(job, recording("https://github.com/acme/shop/pull/7"));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(opened.size(), 2u);

  opened.clear();
  LinkOpenJob odd = home;
  odd.address = "file:///etc/passwd";
  (void)open_pr_in_browser(odd, recording(std::nullopt));
  EXPECT_TRUE(opened.empty());
  EXPECT_NE(app_log(dir.at("data")).find("· home → 주소가 아니다"), std::string::npos);
}

TEST_F(LinkOpenerTest, GhRunsInTheProjectFolder) {
  const std::string bin = dir.at("bin");
  const std::string seen = dir.at("seen.txt");
  // The first redirect starts the file afresh with the working folder, the second appends the
  // arguments, and only the last echo reaches stdout as the answer.
  write_script(join_path(bin, "gh"), "pwd -P > '" + seen + "'\necho \"$@\" >> '" + seen +
                                         "'\necho https://github.com/acme/shop/pull/9\n");
  ASSERT_TRUE(ensure_dir(dir.at("work/shop")));
  test::EnvGuard env;
  // `bin` comes first so that this script is found before an installed `gh`.
  env.set("PATH", bin + ":/usr/bin:/bin");
  LinkOpenDeps deps = system_link_open_deps();
  // The lookup stays the real one; only opening is replaced, so no browser starts.
  deps.open = [this](const std::string& address) { opened.push_back(address); };
  (void)open_pr_in_browser(repo_job(), deps);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://github.com/acme/shop/pull/9"}));
  EXPECT_EQ(try_read_file(seen).value_or(""), resolve_real_path(dir.at("work/shop")) + "\npr view --json url -q .url\n");

  // Without gh the repository address is used.
  env.set("PATH", dir.at("nothing"));
  opened.clear();
  (void)open_pr_in_browser(repo_job(), deps);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://github.com/acme/shop"}));
}

class FolderConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected notification texts are the English ones.
    set_current_lang(Lang::En);
    env.unset("VORLANE_QUIET_NOTIFY");
    data = dir.at("data");
    folder = dir.at("work/shop");
    ASSERT_TRUE(ensure_dir(folder));
  }
  std::string companion() const { return join_path(data, "bin/vl"); }

  test::TempDir dir;
  test::EnvGuard env;
  RecordingDesktop desktop;
  // Declared after `desktop`, so it is destroyed before the recorder it refers to.
  ScopedDesktop scoped{desktop};
  std::string data;
  std::string folder;
};

TEST_F(FolderConnectTest, RunsTheCompanionInTheFolderAndReportsSuccess) {
  const std::string seen = dir.at("seen.txt");
  write_script(companion(), "pwd -P > '" + seen + "'\necho \"$@\" >> '" + seen + "'\n");
  connect_folder_to_project(data, folder, "Shop", "p1", "w1");
  // `pwd -P` prints the path without symbolic links, hence the resolved folder here. The ids
  // become arguments, while "Shop" appears only as the notification title.
  EXPECT_EQ(try_read_file(seen).value_or(""), resolve_real_path(folder) + "\ninit --project p1 --workspace w1 --no-catchup\n");
  ASSERT_EQ(desktop.notifications.size(), 1u);
  EXPECT_EQ(desktop.notifications[0],
            (RecordingDesktop::Notification{"Shop", "Folder connected. Restart Claude Code or Codex in that folder to pick it up."}));
  EXPECT_NE(app_log(data).find("폴더 잇기 " + folder + " → p1"), std::string::npos);
}

TEST_F(FolderConnectTest, AFailureNamesTheLastLineOfTheErrorOutput) {
  // Two error lines and exit code 1: only the second line may reach the notification and the log.
  write_script(companion(), "echo 'first problem' >&2\necho 'not a member of p1' >&2\nexit 1\n");
  connect_folder_to_project(data, folder, "Shop", "p1", "w1");
  ASSERT_EQ(desktop.notifications.size(), 1u);
  EXPECT_EQ(desktop.notifications[0].body, "Couldn't connect the folder. not a member of p1");
  EXPECT_NE(app_log(data).find("폴더 잇기 실패 " + folder + " → p1: not a member of p1"), std::string::npos);
  // The final line break does not count as an empty last line, and the carriage return is dropped.
  EXPECT_EQ(last_error_line("a\r\nb\r\n"), "b");
  EXPECT_EQ(last_error_line(""), "");
  // The byte 0xff is never valid UTF-8; it becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(last_error_line("bad \xff byte\n"), "bad \xEF\xBF\xBD byte");
}

TEST_F(FolderConnectTest, AProgramThatCannotStartIsOnlyLogged) {
  // No script was written, so there is nothing to start at the companion's path.
  connect_folder_to_project(data, folder, "Shop", "p1", "w1");
  EXPECT_TRUE(desktop.notifications.empty());
  EXPECT_NE(app_log(data).find("vl 를 못 띄움 " + companion() + ": "), std::string::npos) << app_log(data);
  // A folder that is gone cannot be entered: no run either.
  write_script(companion(), "exit 0\n");
  // The script would now succeed and raise a notification, so silence here comes from the missing
  // folder alone.
  connect_folder_to_project(data, dir.at("gone"), "Shop", "p1", "w1");
  EXPECT_TRUE(desktop.notifications.empty());
}

}  // namespace
}  // namespace vl::app
