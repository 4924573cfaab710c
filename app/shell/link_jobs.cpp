/*
 * Turns prepared jobs into child processes and their results into log lines. The link path asks
 * `gh` through LinkOpenDeps, filters the output with pull_request_address and keeps the job's own
 * address when either step yields nothing. The folder path picks a program with companion_program,
 * runs it in the folder and reduces a failure to one line for the user. Neither path returns an
 * error to its caller.
 */
#include "app/shell/link_jobs.h"

#include <fmt/format.h>

#include "app/base/log.h"
#include "app/shell/desktop.h"
#include "app/shell/desktop_entry.h"
#include "core/local/repo.h"
#include "core/os/child.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/paths.h"
#include "core/shared/text.h"

namespace vl::app {

std::optional<std::string> pull_request_address(std::string_view output) {
  const std::string_view address = unicode_trim(output);
  // An address followed by a second line still has a line break inside after trimming, so it is
  // refused rather than passed on with the extra text.
  if (address.size() <= 7 || !address.starts_with("https://") || contains_unicode_space(address)) return std::nullopt;
  if (!is_web_link(address)) return std::nullopt;
  return std::string(address);
}

LinkOpenDeps system_link_open_deps() {
  LinkOpenDeps deps;
  deps.ask_pull_request = [](const std::string& folder) -> std::optional<std::string> {
    const std::vector<std::string> args = {"gh", "pr", "view", "--json", "url", "-q", ".url"};
    os::ChildOptions options;
    options.limit = kPullRequestLimit;
    options.cwd = folder;
    auto run = os::run_process(args, options);
    // A child that never started and one that ran without success both become none, so the caller
    // has a single fallback case.
    if (!run || !run->success()) return std::nullopt;
    return run->out;
  };
  deps.open = [](const std::string& address) { open_target(address); };
  return deps;
}

LinkOpenJob open_pr_in_browser(LinkOpenJob job, const LinkOpenDeps& deps) {
  // The dependency is tested too, because calling an empty std::function throws.
  if (job.repository && job.github && deps.ask_pull_request) {
    if (auto output = deps.ask_pull_request(job.folder)) {
      if (auto pull_request = pull_request_address(*output)) {
        // Inserting at the front keeps the caller's order behind it: {"=A"} becomes {"^P", "=A"}
        // for a pull request P.
        job.patterns.insert(job.patterns.begin(), "^" + *pull_request);
        job.address = *pull_request;
      }
    }
  }
  // Only web addresses reach the browser, whatever the caller built.
  const bool web = is_web_link(job.address);
  if (web && deps.open) deps.open(job.address);
  append_app_log(resolve_app_log_path(job.data_home),
                 fmt::format("바로가기 {} · {} → {}", base_name(job.folder), job.label, web ? "새로 엶" : "주소가 아니다"));
  return job;
}

std::string companion_program(const std::string& data_home) {
  if (auto layout = installed_layout()) return layout->vl;
  return join_path(data_home, "bin/vl");
}

std::string last_error_line(std::string_view err) {
  // The line feed goes first because a carriage return is last only once it is gone: "warn\nfatal:
  // x\r\n" shrinks to "warn\nfatal: x", and the text after the remaining break, "fatal: x", is the
  // result.
  if (err.ends_with('\n')) err.remove_suffix(1);
  if (err.ends_with('\r')) err.remove_suffix(1);
  const std::size_t newline = err.rfind('\n');
  return to_valid_utf8(newline == std::string_view::npos ? err : err.substr(newline + 1));
}

void connect_folder_to_project(const std::string& data_home, const std::string& folder, const std::string& name,
                               const std::string& project_id, const std::string& workspace_id) {
  const std::string log = resolve_app_log_path(data_home);
  const std::string program = companion_program(data_home);
  const std::vector<std::string> argv = {program,      "init",       "--project", project_id,
                                         "--workspace", workspace_id, "--no-catchup"};
  os::ChildOptions options;
  options.limit = kFolderConnectLimit;
  options.cwd = folder;
  auto run = os::run_process(argv, options);
  // Without a child there is no output or status to read, so this case must return before `run` is
  // used below.
  if (!run) {
    append_app_log(log, fmt::format("vl 를 못 띄움 {}: {}", program, run.error().message));
    return;
  }
  if (run->success()) {
    append_app_log(log, fmt::format("폴더 잇기 {} → {}", folder, project_id));
    post_notification(name, localize("폴더를 이었습니다. 그 폴더에서 Claude Code·Codex 를 다시 시작하면 잡힙니다.",
                                     "Folder connected. Restart Claude Code or Codex in that folder to pick it up."));
    return;
  }
  // After a timeout the status text is used, since the child's standard error need not say that
  // time ran out.
  const std::string line = run->timed_out ? run->status_text() : last_error_line(run->err);
  append_app_log(log, fmt::format("폴더 잇기 실패 {} → {}: {}", folder, project_id, line));
  post_notification(name, localize("폴더를 잇지 못했습니다.", "Couldn't connect the folder.") + " " + line);
}

}  // namespace vl::app
