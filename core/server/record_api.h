// RecordApi: how queued hook records reach the team server (live session status,
// activities, commits, tasks). An interface so that the record sender can be given any
// implementation; the one real implementation wraps an ApiClient.
//
// Every operation fails with the ApiError of its request (Login without a token, nothing
// sent) and retries nothing. Identifiers are percent-encoded where they enter a path; the
// title of find_task_id is sent form-encoded. A value is used by one thread at a time.
//
// A value serves one queued record. Given the record's queue id, its POSTs carry idempotency
// keys (api.h) so that a server can drop a repeat of a record it already has (one resent
// after a crash, or after a request that stalled once the server had it): the first POST the
// id itself, the n-th one the id followed by "-<n>". A retry of the record makes the same
// calls in the same order, so each of its requests keeps its key.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/server/api.h"

namespace vl {

class RecordApi {
 public:
  virtual ~RecordApi() = default;
  // POST live {"payload", "end"}.
  virtual ApiResult<void> post_live(const Json& payload, bool end) = 0;
  // POST activities {"payload"}; the answer as it came.
  virtual ApiResult<Json> post_activity(const Json& payload) = 0;
  // POST commits {"project_id", "commit", "activity_id" (text or null)}.
  virtual ApiResult<void> post_commit(const std::string& project_id, const Json& commit,
                                      const std::optional<std::string>& activity_id) = 0;
  // POST tasks/capture {"project_id", "items", "source", "session_id" (text or null)}.
  virtual ApiResult<Json> capture_tasks(const std::string& project_id, const Json& items,
                                        const std::string& source,
                                        const std::optional<std::string>& session_id) = 0;
  // POST tasks/complete {"task_id"}; the answer's `task` unless absent or null.
  virtual ApiResult<std::optional<Json>> complete_task(const std::string& task_id) = 0;
  // GET projects/{id}/tasks: (id, title) of each element that has a string id (title "" when
  // it is not a string); an answer that is not an array gives the empty list.
  virtual ApiResult<std::vector<std::pair<std::string, std::string>>> list_tasks(
      const std::string& project_id) = 0;
  // GET projects/{id}/tasks?title=…: the answer's string `id`, else none.
  virtual ApiResult<std::optional<std::string>> find_task_id(const std::string& project_id,
                                                             const std::string& title) = 0;
};

// The record interface over `client`, for the record with queue id `queue_id` ("" sends no
// idempotency keys).
std::unique_ptr<RecordApi> record_api_for(ApiClient client, std::string queue_id = {});

// open_api_client for `data_home`, as a RecordApi; its ApiError unchanged on failure.
ApiResult<std::unique_ptr<RecordApi>> open_record_api(const std::string& data_home,
                                                      ApiOptions options = {},
                                                      std::string queue_id = {});

}  // namespace vl
