/*
 * Keeps a small JSON state file per key under the data folder. Reading is all or nothing: a
 * missing, malformed or wrongly typed file gives the empty state, and the caller is not told which
 * it was. Writing replaces the whole file, so a caller that changes one value reads the state
 * first and passes all of it back.
 */
#include "core/server/repo_state.h"

#include "core/server/config.h"
#include "core/shared/paths.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"

namespace vl {
namespace {

// A text member: absent and null give none; false for any other kind of value.
bool read_text(const Json& object, const char* key, std::optional<std::string>& out) {
  const Json* v = json_find(object, key);
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

}  // namespace

std::string repo_state_path(const std::string& data_home, const std::string& key) {
  // The key is sanitized to serve as a file name; reader and writer both come through here, so
  // they agree on the path.
  return join_path(join_path(join_path(data_home, "state"), "repos"), sanitize_file_key(key) + ".json");
}

RepoState read_repo_state(const std::string& data_home, const std::string& key) {
  auto text = try_read_file(repo_state_path(data_home, key));
  if (!text) return {};
  auto value = parse_json(*text, DuplicateKeys::Refuse);
  if (!value || !value->is_object()) return {};
  RepoState state;
  // One wrong type discards everything: {"lastCommitSha":"a","lastGroupAt":5} gives an empty
  // state, not one holding "a".
  if (!read_text(*value, "lastCommitSha", state.lastCommitSha) ||
      !read_text(*value, "lastGroupActivityId", state.lastGroupActivityId) ||
      !read_text(*value, "lastGroupAt", state.lastGroupAt))
    return {};
  if (const Json* sessions = json_find(*value, "backfilledSessions"); sessions && !sessions->is_null()) {
    auto list = json_string_list(sessions);
    if (!list) return {};
    state.backfilledSessions = std::move(*list);
  }
  return state;
}

Status write_repo_state(const std::string& data_home, const std::string& key, const RepoState& state) {
  ensure_data_dirs(data_home);
  Json out = Json::object();
  // Absent values are left out rather than written as null; the reader treats both alike.
  if (state.lastCommitSha) out["lastCommitSha"] = *state.lastCommitSha;
  if (state.lastGroupActivityId) out["lastGroupActivityId"] = *state.lastGroupActivityId;
  if (state.lastGroupAt) out["lastGroupAt"] = *state.lastGroupAt;
  out["backfilledSessions"] = state.backfilledSessions;
  return write_file_atomic(repo_state_path(data_home, key), stringify_pretty(out));
}

}  // namespace vl
