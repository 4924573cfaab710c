/*
 * Sends the three task tool records: each function checks the job's body first and returns
 * Malformed before any server call if it cannot be used. Adding tasks and logging an activity then
 * take one call each. Completing takes up to three: a title is first looked up to get an id, the
 * id is tried as a full one, and only if the server knows no such task is it tried as a prefix
 * against the project's task list.
 */
#include "core/server/task_records.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/server/processor.h"
#include "core/shared/i18n.h"
#include "core/shared/text.h"

namespace vl {
namespace {

constexpr std::size_t kMinPrefixUnits = 8;
constexpr std::string_view kTaskIdPrefix = "tsk_";

// Each of these must be present as a string, though an empty string passes.
constexpr std::array<const char*, 6> kRequired = {"project_id", "kind", "source", "title", "summary", "occurred_at"};
// List members that are filled with an empty array when the body lacks them.
constexpr std::array<const char*, 7> kListDefaults = {"related_project_ids", "files_changed", "commit_shas", "decisions",
                                                      "next_steps",          "blockers",      "completed_task_ids"};

std::unexpected<SendError> api_failure(ApiError error) { return std::unexpected(SendError::from_api(std::move(error))); }

std::unexpected<SendError> no_such_task(const std::string& id) {
  return api_failure(rejected_here(localize(fmt::format("그런 할 일이 없습니다: {}", id), fmt::format("No such task: {}", id))));
}

// A value of another type and an empty string both count as absent, so a body with an empty
// task_id and a title is completed by its title.
std::optional<std::string> non_empty_text(const Json& body, std::string_view key) {
  const Json* v = json_find(body, key);
  if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return std::nullopt;
  return v->get<std::string>();
}

// The prefix search after the server knew no task of that id.
SendResult complete_by_prefix(RecordApi& api, const Job& job, const std::string& id) {
  std::string_view counted = id;
  // Only the length check ignores the "tsk_". "tsk_1a2b3c4d" counts as 8 units and goes on;
  // "tsk_1a2b3c" counts as 6 and is refused before the list is fetched.
  if (counted.size() > 3 && counted.starts_with(kTaskIdPrefix)) counted.remove_prefix(kTaskIdPrefix.size());
  if (utf16_length(counted) < kMinPrefixUnits) return no_such_task(id);
  auto tasks = api.list_tasks(job.projectId);
  if (!tasks) return api_failure(tasks.error());
  std::vector<std::string> matches;
  // Compares with the id as it was given, including any "tsk_".
  for (const auto& [task_id, title] : *tasks)
    if (task_id.starts_with(id)) matches.push_back(task_id);
  if (matches.empty()) return no_such_task(id);
  // With several matches none is completed, because the choice would be a guess.
  if (matches.size() > 1)
    return api_failure(rejected_here(localize(fmt::format("\"{}\" 로 시작하는 할 일이 여럿입니다. 전체 id 를 주세요", id),
                                              fmt::format("Several tasks start with \"{}\". Give the full id", id))));
  auto done = api.complete_task(matches.front());
  if (!done) return api_failure(done.error());
  // The task was in the list a moment ago but may be gone by now, so this answer needs its own
  // check.
  if (!*done) return no_such_task(id);
  return {};
}

}  // namespace

ApiError rejected_here(std::string message) { return ApiError::rejected(0, "REJECTED", std::move(message)); }

SendResult send_tasks_record(RecordApi& api, const Job& job) {
  const Json* body = job.body && job.body->is_object() ? &*job.body : nullptr;
  const Json* items = body ? json_array(json_find(*body, "items")) : nullptr;
  // An empty list is refused like a missing one, without a call.
  if (!items || items->empty()) return std::unexpected(SendError::malformed_record("items"));
  if (auto captured = api.capture_tasks(job.projectId, *items, "mcp", std::nullopt); !captured)
    return api_failure(captured.error());
  return {};
}

SendResult send_activity_record(const SendContext& context, RecordApi& api, const Job& job) {
  const Json* body = job.body && job.body->is_object() ? &*job.body : nullptr;
  const bool usable = body && std::all_of(kRequired.begin(), kRequired.end(), [&](const char* key) {
                        const Json* v = json_find(*body, key);
                        return v && v->is_string();
                      });
  if (!usable)
    return std::unexpected(SendError::malformed_record(localize("활동 내용이 틀렸습니다", "Malformed activity")));

  // The job is const, so the defaults go into a copy. A member that is present keeps its value,
  // even null, since only absent ones are filled.
  Json activity = *body;
  for (const char* key : kListDefaults)
    if (!activity.contains(key)) activity[key] = Json::array();
  if (!activity.contains("detail")) activity["detail"] = Json::object();
  if (!activity.contains("is_backfill")) activity["is_backfill"] = false;

  // The server checks the user's access to the activity's own project; a body that names a
  // project the record does not concern is still sent, and the mismatch is noted.
  const std::string project = activity["project_id"].get<std::string>();
  const auto& related = job.relatedProjectIds;
  // The mismatch is logged before the post, so the line is written whether or not the post
  // succeeds.
  if (project != job.projectId && std::find(related.begin(), related.end(), project) == related.end())
    append_error_log(context.data_home, "_send:activity", job.projectId,
                     fmt::format("activity project_id {} is not the record's project {}", project, job.projectId), "");

  if (auto posted = api.post_activity(activity); !posted) return api_failure(posted.error());
  return {};
}

// When both are given, task_id wins and the title is not looked at.
SendResult send_complete_record(RecordApi& api, const Job& job) {
  if (!job.body || !job.body->is_object()) return std::unexpected(SendError::malformed_record("task_id or title"));
  std::optional<std::string> id = non_empty_text(*job.body, "task_id");
  const std::optional<std::string> title = non_empty_text(*job.body, "title");
  if (!id && !title) return std::unexpected(SendError::malformed_record("task_id or title"));
  if (!id) {
    auto found = api.find_task_id(job.projectId, *title);
    if (!found) return api_failure(found.error());
    // Two layers: the check above catches a failed call, this one a call that worked but found no
    // task.
    if (!*found)
      return api_failure(rejected_here(localize(fmt::format("그 제목의 할 일이 없습니다: {}", *title),
                                                fmt::format("No task with that title: {}", *title))));
    id = std::move(**found);
  }
  auto done = api.complete_task(*id);
  if (!done) return api_failure(done.error());
  if (*done) return {};
  // Reached only when the call succeeded and answered that no task has this id; a failed call has
  // already returned above.
  return complete_by_prefix(api, job, *id);
}

}  // namespace vl
