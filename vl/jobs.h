// Queued records for a team server: one JSON file per hook call in the data folder's `jobs`
// folder, which the application's relay sends and deletes.
//
// Records are queued only when config.json holds a login, the machine is not in server-less
// mode, and the folder's link file gives it a project (whose id every record carries). Each
// file is written under a temporary name and renamed to "<ULID>.json", so the relay never
// sees half a record and takes them in the order they were made.
//
// Functions run on the caller's thread and keep no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/shared/error.h"
#include "core/shared/json.h"

namespace vl::cli {

// The team project that records of a session in `cwd` go to; none when nothing is to be
// queued (no login, server-less mode, no link file). An error for a link file that exists
// but cannot be read.
Result<std::optional<std::string>> queue_project(const std::string& data_home, std::string_view cwd);

// One record: kind, createdAt, payload, projectId, source, then origin and action when given.
Json job_record(std::string_view kind, std::int64_t now_ms, const Json& payload, std::string_view project_id,
                std::string_view source, const std::optional<std::string>& origin,
                const std::optional<std::string>& action);

// Writes the record to <data home>/jobs/<ULID>.json through a temporary name.
Status queue_record(const std::string& data_home, const Json& record);

// The tools that keep a task list, whose post-tool hooks also queue a "capture" record.
bool is_task_list_tool(std::string_view tool_name);

// True when a shell command runs `git commit` (also after other commands, with options
// before "commit").
bool runs_git_commit(std::string_view command);

struct NewCommit {
  std::string sha;
  std::string repo_root;
};
// The repository's HEAD when it moved: it differs from the HEAD this program saw last for
// the repository (kept in <data home>/state/heads/<repo key>.json), or, when none was seen
// yet, was committed in the last ten minutes. The HEAD seen is stored either way. None
// when git cannot answer.
std::optional<NewCommit> moved_head(const std::string& data_home, const std::string& repo_root, std::int64_t now_ms);

}  // namespace vl::cli
