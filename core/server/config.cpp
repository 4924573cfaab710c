/*
 * Reads and rewrites the JSON settings file and manages a few paths in the data folder.
 * config_session and config_web_url work on an object the caller has already read, so they do not
 * see later changes to the file. update_config joins the steps under one lock: read, let the
 * callback change the object, write. write_config takes no lock itself, so a caller that reads,
 * changes and writes on its own can undo another thread's change.
 */
#include "core/server/config.h"

#include <cmath>
#include <limits>

#include "core/local/record_lock.h"
#include "core/shared/fs.h"

namespace vl {
namespace {

// Any JSON number as whole seconds: truncated toward zero, clamped to the 64-bit range.
std::optional<std::int64_t> whole_seconds(const Json& value) {
  // is_number_integer is also true for unsigned values, which may exceed the signed range, so
  // those are left to the next branch.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(u);
  }
  if (!value.is_number_float()) return std::nullopt;
  double d = std::trunc(value.get<double>());
  // NaN fails both range tests below, and casting it to an integer would be undefined behaviour.
  if (std::isnan(d)) return std::nullopt;
  // 2^63 is the first double above the range; everything from there on clamps.
  if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

}  // namespace

std::optional<std::int64_t> json_whole_seconds(const Json& value) { return whole_seconds(value); }

std::string config_path(const std::string& data_home) { return data_home + "/config.json"; }

std::optional<CoreConfig> read_config(const std::string& data_home) {
  auto text = try_read_file(config_path(data_home));
  if (!text) return std::nullopt;
  auto parsed = parse_json(*text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

std::optional<LoginSession> config_session(const CoreConfig& config) {
  const Json* session = json_object(json_find(config, "session"));
  if (!session) return std::nullopt;
  auto access = json_opt_text(*session, "access_token");
  auto refresh = json_opt_text(*session, "refresh_token");
  if (!access || !refresh) return std::nullopt;
  LoginSession out{std::move(*access), std::move(*refresh), std::nullopt};
  // An expiry that is not a number leaves the field empty, but the session still counts.
  if (const Json* exp = json_find(*session, "expires_at")) out.expires_at = whole_seconds(*exp);
  return out;
}

std::optional<std::string> config_web_url(const CoreConfig& config) {
  auto url = json_opt_text(config, "webUrl");
  if (!url || url->empty()) return std::nullopt;
  while (!url->empty() && url->back() == '/') url->pop_back();
  return url;
}

// The object is built anew, so an old expires_at does not survive a session without one.
void set_config_session(CoreConfig& config, const LoginSession& session) {
  Json value = Json::object();
  value["access_token"] = session.access_token;
  value["refresh_token"] = session.refresh_token;
  if (session.expires_at) value["expires_at"] = *session.expires_at;
  config["session"] = std::move(value);
}

Status write_config(const CoreConfig& config, const std::string& data_home) {
  // A missing data folder is created here; when that fails, the write below reports why.
  (void)ensure_dir(data_home);
  // Only the owner may read the file, as it holds the login tokens.
  return write_file_atomic(config_path(data_home), stringify_pretty(config), 0600);
}

Result<CoreConfig> update_config(const std::string& data_home,
                                 const std::function<bool(CoreConfig&)>& change,
                                 const CoreConfig& fallback) {
  // Taken before the read and held until the function returns; locking only the write would let
  // two threads start from the same old content.
  RecordLock guard(config_path(data_home));
  CoreConfig config = read_config(data_home).value_or(fallback);
  if (!change(config)) return config;
  if (auto written = write_config(config, data_home); !written) return std::unexpected(written.error());
  return config;
}

bool is_serverless_mode(const std::string& data_home) {
  return link_status(data_home + "/local/enabled").has_value();
}

void ensure_data_dirs(const std::string& data_home) {
  for (const char* folder :
       {"jobs", "state/sessions", "state/repos", "state/heartbeat", "state/analyze", "backups"}) {
    std::string path = data_home + "/" + folder;
    if (link_status(path)) continue;
    (void)ensure_dir(path);
  }
}

}  // namespace vl
