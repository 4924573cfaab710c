// One-shot jobs of the board's link and folder actions, which would block the
// user-interface thread: opening a project link in the browser (for a GitHub repository
// link, the pull request of the current branch when there is one), and connecting a local
// folder to a team project with the companion program `vl`.
//
// Both run on a job thread (app/base/jobs.h), receive copies of everything they need, touch
// no user-interface state and report only through app.log and a desktop notification.
// Child processes get fixed argument lists and a time limit.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::app {

// What the link opener is given by the link action.
struct LinkOpenJob {
  std::string folder;  // the project folder
  // The browser tabs that already show the link, in order: "=" + an address (the tab's
  // address equals it, or it followed by "/"), "^" + an address (begins with it). This
  // desktop offers no way to bring another program's tab forward, so the job opens the
  // address anew; the patterns say what a reused tab would have had to show.
  std::vector<std::string> patterns;
  std::string address;    // what is opened
  std::string data_home;  // for app.log
  std::string label;      // "repo", "home", "link" or "test", for the log
  bool repository = false;
  bool github = false;

  bool operator==(const LinkOpenJob&) const = default;
};

// How long `gh` may take to name the pull request.
inline constexpr std::chrono::seconds kPullRequestLimit{10};
// How long the companion program may take to connect a folder.
inline constexpr std::chrono::seconds kFolderConnectLimit{120};

// The pull-request address in the output of `gh pr view --json url -q .url`: the output
// trimmed, longer than 7 bytes, beginning with "https://", without white space and a web
// link (core/local/repo.h); none otherwise (a warning line before the address included).
std::optional<std::string> pull_request_address(std::string_view output);

// The world the opener reaches; tests replace it.
struct LinkOpenDeps {
  // Runs `gh pr view --json url -q .url` in the folder; its standard output when it exited
  // with 0, none when it could not start or failed.
  std::function<std::optional<std::string>(const std::string& folder)> ask_pull_request;
  // Opens an address with the desktop's default browser (open_target).
  std::function<void(const std::string& address)> open;
};
LinkOpenDeps system_link_open_deps();

// Opens the link: for a repository link of a GitHub project the pull request's page when
// `gh` names one (its "^" pattern then goes first), else the job's address; then writes
// "바로가기 <folder's last name> · <label> → 새로 엶" to app.log. An address that is not a web
// link is not opened ("→ 주소가 아니다"). Returns the job as carried out (address and
// patterns after the pull-request step). Job thread.
LinkOpenJob open_pr_in_browser(LinkOpenJob job, const LinkOpenDeps& deps = system_link_open_deps());

// The companion program that connects folders: the installed one beside the application,
// else the data folder's bin/vl.
std::string companion_program(const std::string& data_home);

// The last line of a program's standard error: lossy UTF-8, the final line end removed;
// empty when there is none.
std::string last_error_line(std::string_view err);

// Runs `<vl> init --project <id> --workspace <id> --no-catchup` in `folder` (standard input
// on the null device, at most kFolderConnectLimit) and reports the outcome: a program that
// cannot start only in app.log; success and failure also as a notification titled with the
// project's name (a failure with the last line of the program's standard error). Job thread.
void connect_folder_to_project(const std::string& data_home, const std::string& folder, const std::string& name,
                               const std::string& project_id, const std::string& workspace_id);

}  // namespace vl::app
