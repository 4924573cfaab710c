/*
 * Turns each operation on a queued record into one request to the server and cuts the JSON answer
 * down to what the caller needs. POST bodies are built here and go out through one helper, which
 * numbers them for the idempotency keys; GET requests bypass it and do not move the count. A
 * failed request comes back as its error, while an answer that lacks the expected value gives an
 * empty result.
 */
#include "core/server/record_api.h"

#include <fmt/format.h>

namespace vl {
namespace {

// A missing value becomes an explicit null, so the member is present in the body either way.
Json text_or_null(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

class ClientRecordApi final : public RecordApi {
 public:
  ClientRecordApi(ApiClient client, std::string queue_id)
      : client_(std::move(client)), queue_id_(std::move(queue_id)) {}

  ApiResult<void> post_live(const Json& payload, bool end) override {
    Json body = Json::object();
    body["payload"] = payload;
    body["end"] = end;
    return discard(post("live", body));
  }

  ApiResult<Json> post_activity(const Json& payload) override {
    Json body = Json::object();
    body["payload"] = payload;
    return post("activities", body);
  }

  ApiResult<void> post_commit(const std::string& project_id, const Json& commit,
                              const std::optional<std::string>& activity_id) override {
    Json body = Json::object();
    body["project_id"] = project_id;
    body["commit"] = commit;
    body["activity_id"] = text_or_null(activity_id);
    return discard(post("commits", body));
  }

  ApiResult<Json> capture_tasks(const std::string& project_id, const Json& items,
                                const std::string& source,
                                const std::optional<std::string>& session_id) override {
    Json body = Json::object();
    body["project_id"] = project_id;
    body["items"] = items;
    body["source"] = source;
    body["session_id"] = text_or_null(session_id);
    return post("tasks/capture", body);
  }

  ApiResult<std::optional<Json>> complete_task(const std::string& task_id) override {
    Json body = Json::object();
    body["task_id"] = task_id;
    auto answer = post("tasks/complete", body);
    if (!answer) return std::unexpected(answer.error());
    const Json* task = json_find(*answer, "task");
    // A completed request without a task is a success holding nothing, distinct from the error
    // returned above.
    if (!task || task->is_null()) return std::optional<Json>();
    // Copied, because the pointer leads into `answer`, which ends with this call.
    return std::optional<Json>(*task);
  }

  ApiResult<std::vector<std::pair<std::string, std::string>>> list_tasks(
      const std::string& project_id) override {
    auto answer = api_get(client_, tasks_path(project_id));
    if (!answer) return std::unexpected(answer.error());
    std::vector<std::pair<std::string, std::string>> tasks;
    if (!answer->is_array()) return tasks;
    for (const Json& element : *answer) {
      auto id = json_opt_text(element, "id");
      // Elements without a usable id are skipped, so the result can be shorter than the server's
      // array.
      if (!element.is_object() || !id) continue;
      tasks.emplace_back(std::move(*id), json_text(element, "title"));
    }
    return tasks;
  }

  ApiResult<std::optional<std::string>> find_task_id(const std::string& project_id,
                                                     const std::string& title) override {
    // The title is encoded so that one such as "a&b" stays a single query value.
    auto answer = api_get(client_, tasks_path(project_id) + "?title=" + form_encode(title));
    if (!answer) return std::unexpected(answer.error());
    return json_opt_text(*answer, "id");
  }

 private:
  // Keeps the success or error of a request and drops the answer's body.
  static ApiResult<void> discard(ApiResult<Json> answer) {
    if (!answer) return std::unexpected(answer.error());
    return {};
  }
  ApiResult<Json> post(std::string_view path, const Json& body) {
    if (queue_id_.empty()) return api_post_json(client_, path, body);
    // Counted before sending and not taken back on failure, so a failed POST uses up its number.
    // With queue id "abc" the keys run "abc", "abc-2", "abc-3"; changing the order or number of
    // POSTs for a record changes which request gets which key.
    ++posts_;
    return api_post_json(client_, path, body, posts_ == 1 ? queue_id_ : fmt::format("{}-{}", queue_id_, posts_));
  }
  static std::string tasks_path(const std::string& project_id) {
    return "projects/" + encode_path_segment(project_id) + "/tasks";
  }

  ApiClient client_;
  std::string queue_id_;
  unsigned posts_ = 0;  // POSTs made so far
};

}  // namespace

std::unique_ptr<RecordApi> record_api_for(ApiClient client, std::string queue_id) {
  return std::make_unique<ClientRecordApi>(std::move(client), std::move(queue_id));
}

ApiResult<std::unique_ptr<RecordApi>> open_record_api(const std::string& data_home,
                                                      ApiOptions options, std::string queue_id) {
  auto client = open_api_client(data_home, std::move(options));
  if (!client) return std::unexpected(client.error());
  return record_api_for(std::move(*client), std::move(queue_id));
}

}  // namespace vl
