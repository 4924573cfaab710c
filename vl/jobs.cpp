/*
 * Turns one hook call into job files and tells whether a commit was just made. A caller asks
 * queue_project for the project id first, builds a record with job_record and hands it to
 * queue_record. For a shell command, runs_git_commit is a cheap test of the text, and moved_head
 * then asks git itself. The only state kept between calls is on disk, one small file per
 * repository with the last HEAD seen.
 */
#include "vl/jobs.h"

#include <charconv>

#include "core/local/store.h"
#include "core/os/child.h"
#include "core/server/config.h"
#include "core/shared/fs.h"
#include "core/shared/ids.h"
#include "core/shared/js.h"
#include "core/shared/paths.h"
#include "core/shared/regex.h"
#include "core/shared/text.h"

namespace vl::cli {
namespace {

// Options may stand between the two words, and -c or -C also takes the word after it, so "git -C
// dir commit -m x" matches. The space or end required after "commit" keeps "git commit-tree" out.
const Pattern kGitCommit{R"((?:^|[;&|(\s])git(?:\s+-[cC]\s+\S+|\s+--?[A-Za-z][\w-]*(?:=\S+)?)*\s+commit(?:\s|$))"};

constexpr std::int64_t kFreshCommitMs = 10 * 60 * 1000;

std::string heads_path(const std::string& data_home, const std::string& repo_root) {
  return join_path(join_path(join_path(data_home, "state"), "heads"), repo_key(repo_root) + ".json");
}

}  // namespace

Result<std::optional<std::string>> queue_project(const std::string& data_home, std::string_view cwd) {
  auto config = read_config(data_home);
  // An unreadable config counts as no login and gives none, while a link file that fails to
  // resolve is returned as an error.
  if (!config || !config_session(*config)) return std::optional<std::string>();
  if (is_serverless_mode(data_home)) return std::optional<std::string>();
  auto link = resolve_link_project(cwd);
  if (!link) return std::unexpected(link.error());
  if (!*link) return std::optional<std::string>();
  return std::optional<std::string>((*link)->project_id);
}

Json job_record(std::string_view kind, std::int64_t now_ms, const Json& payload, std::string_view project_id,
                std::string_view source, const std::optional<std::string>& origin,
                const std::optional<std::string>& action) {
  Json record = Json::object();
  record["kind"] = kind;
  record["createdAt"] = format_iso_ms(now_ms);
  // Readers can rely on an object here: any other payload is replaced by an empty one.
  record["payload"] = payload.is_object() ? payload : Json::object();
  record["projectId"] = project_id;
  record["source"] = source;
  if (origin) record["origin"] = *origin;
  if (action) record["action"] = *action;
  return record;
}

Status queue_record(const std::string& data_home, const Json& record) {
  const std::string folder = join_path(data_home, "jobs");
  if (auto made = ensure_dir(folder); !made) return made;
  return write_file_atomic(join_path(folder, new_ulid() + ".json"), stringify(record) + "\n");
}

bool is_task_list_tool(std::string_view tool_name) {
  return tool_name == "TodoWrite" || tool_name == "TaskCreate" || tool_name == "TaskUpdate" ||
         tool_name == "ExitPlanMode";
}

bool runs_git_commit(std::string_view command) {
  return RE2::PartialMatch(re2::StringPiece(command.data(), command.size()), kGitCommit);
}

std::optional<NewCommit> moved_head(const std::string& data_home, const std::string& repo_root, std::int64_t now_ms) {
  std::vector<std::string> argv = {"git", "-C", repo_root, "log", "-1", "--format=%H %ct"};
  os::ChildOptions options;
  options.limit = std::chrono::milliseconds(5000);
  options.max_output = 4096;
  auto run = os::run_process(argv, options);
  if (!run || !run->success()) return std::nullopt;
  std::string_view out = js_trim(run->out);
  std::size_t space = out.find(' ');
  if (space == std::string_view::npos || space == 0) return std::nullopt;
  std::string sha(out.substr(0, space));
  std::int64_t committed_s = 0;
  std::string_view seconds = out.substr(space + 1);
  auto [end, ec] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), committed_s);
  // The number must fill the rest of the output; trailing text rejects the whole answer.
  if (ec != std::errc() || end != seconds.data() + seconds.size()) return std::nullopt;

  const std::string state = heads_path(data_home, repo_root);
  auto seen = read_json_object_file(state);
  // With a stored head only the hash counts. Without one, a commit 540 s old gives 540000 <=
  // 600000 and is reported, one 660 s old is not.
  bool moved = seen ? json_text(*seen, "head") != sha : now_ms - committed_s * 1000 <= kFreshCommitMs;
  if (!seen || moved) {
    Json record = Json::object();
    record["head"] = sha;
    // A failed write is ignored: the commit is still reported, and the next call compares with the
    // older state.
    if (ensure_dir(join_path(join_path(data_home, "state"), "heads")))
      (void)write_file_atomic(state, stringify(record) + "\n");
  }
  if (!moved) return std::nullopt;
  return NewCommit{std::move(sha), repo_root};
}

}  // namespace vl::cli
