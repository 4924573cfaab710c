// config.json in the data folder: the team-server address, the login session and a few
// per-user values. The companion program `vl` reads and writes the same file, so it is kept
// as an ordered, open map: every key is kept in file order and written back as read plus
// the changes. Also the server-less marker and the data folder's working folders.
//
// Nothing here caches the file: every caller reads it afresh. Reading never fails (any
// problem reads as no configuration); writing replaces the file atomically (temporary
// sibling, fsync, rename) with mode 0600, so a reader in another thread or process sees the
// old or the new file, never a part. Any thread may call any function.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/shared/error.h"
#include "core/shared/json.h"

namespace vl {

// The whole config.json object (always a JSON object when it comes from read_config).
using CoreConfig = Json;

// The value of `session`.
struct LoginSession {
  std::string access_token;
  std::string refresh_token;
  std::optional<std::int64_t> expires_at;  // seconds since the Unix epoch

  bool operator==(const LoginSession&) const = default;
};

// The path of config.json in `data_home`.
std::string config_path(const std::string& data_home);

// config.json as an object; none when it is missing, unreadable, not JSON or not an object.
std::optional<CoreConfig> read_config(const std::string& data_home);

// None unless `session` is an object holding a string `access_token` and a string
// `refresh_token`. `expires_at` is taken when it is any JSON number: truncated toward zero
// and clamped to the signed 64-bit range.
std::optional<LoginSession> config_session(const CoreConfig& config);

// Any JSON number as whole seconds (truncated toward zero, clamped to the signed 64-bit
// range); none for every other value.
std::optional<std::int64_t> json_whole_seconds(const Json& value);

// `webUrl` when it is a non-empty string, with every trailing "/" removed; none otherwise.
std::optional<std::string> config_web_url(const CoreConfig& config);

// Replaces `session` (keeping its place when present) with an object holding, in this order,
// `access_token`, `refresh_token` and, only with an expiry, `expires_at`.
void set_config_session(CoreConfig& config, const LoginSession& session);

// Writes `config` to config.json in the exact pretty form (JSON.stringify(config, null, 2):
// two-space indentation, no line break at the end), creating the data folder (mode 0700)
// when missing. Fails with the I/O error of the write; the old file then stays as it was.
Status write_config(const CoreConfig& config, const std::string& data_home);

// Read, change, write as one step with respect to the other callers of this function in
// this process (a RecordLock on config.json), so that two threads cannot undo each other's
// change. `change` gets the current configuration (`fallback` when there is none, by
// default an empty object) and returns false to leave the file alone. Returns the
// configuration as written (or as read, when nothing was written). Across processes the
// last writer still wins.
Result<CoreConfig> update_config(const std::string& data_home,
                                 const std::function<bool(CoreConfig&)>& change,
                                 const CoreConfig& fallback = Json::object());

// True when something (a file, a folder, even a dangling link) exists at local/enabled.
bool is_serverless_mode(const std::string& data_home);

// Creates, when nothing exists at the path, each of jobs, state/sessions, state/repos,
// state/heartbeat, state/analyze and backups (with missing parents, mode 0700). Failures
// are ignored; the next folder is still tried.
void ensure_data_dirs(const std::string& data_home);

}  // namespace vl
