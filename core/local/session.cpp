/*
 * Converts a session record between its JSON text and a LocalSession, and reads or writes the file
 * that holds it. Loading runs from an id to a path, to the file's text, to the parsed fields, and
 * a failure at any step gives an empty result. Members the parser does not know travel along in
 * `unknown`, so that loading and saving a record keeps them.
 */
#include "core/local/session.h"

#include <initializer_list>

namespace vl {
namespace {

// A key that the writer sets must also stand here: the writer skips listed names when it copies
// `unknown`, and one left out could overwrite the field's own value.
const std::initializer_list<std::string_view> kSessionKeys = {
    "id",  "tool",       "origin",    "cwd",        "root",   "status",     "task", "activity",
    "pid", "transcript", "startedAt", "lastSeenAt", "offset", "lastTurnAt", "title"};

bool is_session_key(std::string_view key) {
  for (std::string_view k : kSessionKeys)
    if (k == key) return true;
  return false;
}

Json opt_text_value(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

}  // namespace

std::optional<LocalSession> parse_local_session(std::string_view text) {
  auto record = read_record(text, kSessionKeys);
  if (!record) return std::nullopt;
  const RecordMembers& m = *record;
  LocalSession s;
  s.id = json_text(m.find("id"));
  s.tool = json_text(m.find("tool"));
  s.origin = json_opt_text(m.find("origin"));
  s.cwd = json_text(m.find("cwd"));
  s.root = json_text(m.find("root"));
  s.status = json_text(m.find("status"));
  s.task = json_opt_text(m.find("task"));
  s.activity = json_opt_text(m.find("activity"));
  // The limit matters because of the cast: 4294967296 would otherwise wrap to pid 0.
  if (auto pid = json_uint(m.find("pid"), UINT32_MAX)) s.pid = static_cast<std::uint32_t>(*pid);
  s.transcript = json_opt_text(m.find("transcript"));
  s.started_at = json_text(m.find("startedAt"));
  s.last_seen_at = json_text(m.find("lastSeenAt"));
  s.offset = json_uint(m.find("offset"));
  s.last_turn_at = json_opt_text(m.find("lastTurnAt"));
  s.title = json_opt_text(m.find("title"));
  s.unknown = std::move(record->unknown);
  return s;
}

std::string local_session_text(const LocalSession& s) {
  Json out = Json::object();
  out["id"] = s.id;
  out["tool"] = s.tool;
  out["origin"] = opt_text_value(s.origin);
  out["cwd"] = s.cwd;
  out["root"] = s.root;
  out["status"] = s.status;
  out["task"] = opt_text_value(s.task);
  out["activity"] = opt_text_value(s.activity);
  out["pid"] = s.pid ? Json(*s.pid) : Json(nullptr);
  out["transcript"] = opt_text_value(s.transcript);
  out["startedAt"] = s.started_at;
  out["lastSeenAt"] = s.last_seen_at;
  // Unlike the optional fields above, which are written as null, these are left out when absent;
  // an offset of 0 is present and is written.
  if (s.offset) out["offset"] = *s.offset;
  if (s.last_turn_at) out["lastTurnAt"] = *s.last_turn_at;
  if (s.title) out["title"] = *s.title;
  if (s.unknown.is_object())
    for (const auto& [key, value] : s.unknown.items())
      if (!is_session_key(key)) out[key] = value;
  std::string text = stringify(out);
  text.push_back('\n');
  return text;
}

std::optional<LocalSession> read_session_file(const std::string& path) {
  auto text = read_store_text(path);
  if (!text) return std::nullopt;
  return parse_local_session(*text);
}

// An empty result does not tell an id without a path from a file that could not be read or parsed.
std::optional<LocalSession> load_session(std::string_view data_home, std::string_view id) {
  auto path = session_file_path(data_home, id);
  if (!path) return std::nullopt;
  return read_session_file(*path);
}

Status save_session(const std::string& path, const LocalSession& session) {
  return write_store_file(path, local_session_text(session));
}

}  // namespace vl
