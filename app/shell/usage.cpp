/*
 * Counts usage per local day in a JSON file under the data home, posts a filtered copy of
 * unreported days to the vendor, and words a one-line summary. record_usage_event and
 * send_usage_report each read the whole file, change it in memory and write it back, both under
 * usage_mutex, so neither overwrites the other's change within this process. Stored values are not
 * taken at face value: reads go through checks that turn a wrong type into zero, an empty object
 * or a fresh record.
 */
#include "app/shell/usage.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "app/base/notices.h"
#include "app/base/version.h"
#include "app/shell/usage_keys.h"
#include "core/shared/fs.h"
#include "core/shared/ids.h"
#include "core/shared/js.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kKeepMs = 7'776'000'000;  // 90 days
constexpr std::size_t kMaxReportDays = 31;

std::mutex& usage_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::string usage_path(const std::string& data_home) { return join_path(data_home, "usage.json"); }

// A count as stored: a non-negative JSON integer (1.0, -4 and "3" are not).
bool is_non_negative_integer(const Json* value) {
  if (!value) return false;
  return value->is_number_unsigned() || (value->is_number_integer() && value->get<std::int64_t>() >= 0);
}
std::uint64_t non_negative(const Json* value) {
  if (!is_non_negative_integer(value)) return 0;
  return value->is_number_unsigned() ? value->get<std::uint64_t>()
                                     : static_cast<std::uint64_t>(value->get<std::int64_t>());
}

// A value that is no count restarts at 1: a stored 4 becomes 5, while "3" or -4 becomes 1.
void bump(Json& object, const std::string& key) {
  const Json* old = json_find(object, key);
  object[key] = is_non_negative_integer(old) ? non_negative(old) + 1 : std::uint64_t{1};
}

// Keeps the day's peak rather than a sum: 3 stored and 2 reported leaves 3.
void raise_to(Json& object, const std::string& key, std::uint64_t value) {
  object[key] = std::max(non_negative(json_find(object, key)), value);
}

Json& object_member(Json& record, const char* key) {
  Json& member = record[key];
  if (!member.is_object()) member = Json::object();
  return member;
}

Status write_usage(const std::string& data_home, const Json& log) {
  if (auto made = ensure_dir(data_home); !made) return made;
  return write_file_atomic(usage_path(data_home), log.dump());
}

// Names are limited to 1 to 40 characters of lower-case letters, digits, hyphen, dot, colon and
// underscore, so free text such as "My Project" is left out of a report.
bool is_report_key(std::string_view key) {
  if (key.empty() || key.size() > 40) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '_';
  });
}

// Copies by a fixed list of members, so whatever else the stored day holds is not posted. Maps
// that lose every entry are omitted.
Json report_day(const Json& day) {
  Json out = Json::object();
  if (!day.is_object()) return out;
  for (const char* key : {"shown", "moves", "links", "projects"}) {
    if (const Json* value = json_find(day, key); is_non_negative_integer(value)) out[key] = non_negative(value);
  }
  for (const char* key : {"reach", "f", "tools", "surfaces"}) {
    const Json* stored = json_find(day, key);
    if (!stored || !stored->is_object()) continue;
    Json kept = Json::object();
    for (const auto& [name, value] : stored->items()) {
      if (is_report_key(name) && is_non_negative_integer(&value)) kept[name] = non_negative(&value);
    }
    if (!kept.empty()) out[key] = std::move(kept);
  }
  return out;
}

}  // namespace

// The file is used only when v is the integer 1, since is a text and days an object; anything
// else, a missing file included, gives a fresh record, which replaces the file's content at the
// next write.
Json read_usage_since(const std::string& path, std::int64_t now_ms) {
  if (auto text = try_read_file(path)) {
    if (auto parsed = parse_json(*text, DuplicateKeys::LastWins); parsed && parsed->is_object()) {
      const Json* v = json_find(*parsed, "v");
      const Json* since = json_find(*parsed, "since");
      const Json* days = json_find(*parsed, "days");
      if (v && v->is_number_integer() && v->get<std::int64_t>() == 1 && since && since->is_string() && days &&
          days->is_object())
        return *parsed;
    }
  }
  Json fresh = Json::object();
  fresh["v"] = 1;
  fresh["since"] = format_iso_ms(now_ms);
  fresh["days"] = Json::object();
  return fresh;
}

Status record_usage_event(const std::string& data_home, const UsageEvent& event, std::int64_t now_ms) {
  if (now_ms < 0) now_ms = 0;
  std::lock_guard lock(usage_mutex());
  Json log = read_usage_since(usage_path(data_home), now_ms);
  const std::string today = local_day_key(now_ms);
  Json& days = log["days"];
  if (!days.contains(today)) {
    Json day = Json::object();
    for (const char* key : {"shown", "moves"}) day[key] = 0;
    day["reach"] = Json::object();
    day["links"] = 0;
    day["projects"] = 0;
    days[today] = std::move(day);
  }
  Json& day = days[today];
  if (!day.is_object()) day = Json::object();
  switch (event.kind) {
    case UsageEvent::Kind::Shown:
      bump(day, "shown");
      raise_to(day, "projects", event.count);
      break;
    case UsageEvent::Kind::Move:
      bump(day, "moves");
      bump(object_member(day, "reach"), event.key);
      break;
    case UsageEvent::Kind::Link:
      bump(day, "links");
      break;
    case UsageEvent::Kind::Feature:
      bump(object_member(day, "f"), event.key);
      break;
    case UsageEvent::Kind::Snapshot: {
      Json& tools = object_member(day, "tools");
      for (const auto& [name, n] : event.tools) raise_to(tools, name, n);
      Json& surfaces = object_member(day, "surfaces");
      for (const auto& [name, n] : event.surfaces) raise_to(surfaces, name, n);
      break;
    }
  }
  // Days older than 90 are dropped on each event. Keys are compared as text, which relies on day
  // keys sorting in date order; a key later than today is kept too, as after the clock was set
  // back.
  const std::string cutoff = local_day_key(now_ms - kKeepMs);
  Json kept = Json::object();
  for (auto& [key, value] : days.items()) {
    if (key == today || std::string_view(key) >= std::string_view(cutoff)) kept[key] = std::move(value);
  }
  // day and the references taken from it point into the old object and must not be used past this
  // line.
  days = std::move(kept);
  if (event.kind == UsageEvent::Kind::Move) {
    // Set by the first move and then left alone, so it outlives the 90-day cut.
    const Json* first = json_find(log, "firstMoveAt");
    if (!first || first->is_null()) log["firstMoveAt"] = format_iso_ms(now_ms);
  }
  return write_usage(data_home, log);
}

Status record_usage_event(const std::string& data_home, const UsageEvent& event) {
  return record_usage_event(data_home, event, static_cast<std::int64_t>(now_ms()));
}

// The index also picks the label in format_usage_report, so kOrder, kKo and kEn must keep the same
// order and length. 5 stands for an unknown outcome, which sorts last.
int outcome_rank(std::string_view outcome) {
  static constexpr std::string_view kOrder[] = {"exact", "folder", "app", "unverified", "fail"};
  for (int i = 0; i < 5; ++i) {
    if (outcome == kOrder[i]) return i;
  }
  return 5;
}

// Five moves with a reach of fail 1 and exact 4 read "switches 5 (exact 4 · failed 1)" in English.
// An outcome with no label is shown by its own key. With no moves the bracket is left out.
std::string format_usage_report(Lang lang, std::uint64_t shown, std::uint64_t moves, const Json& reach,
                                std::uint64_t links, std::uint64_t projects) {
  const bool ko = lang == Lang::Ko;
  static constexpr std::string_view kSep = " \u00b7 ";
  static constexpr std::string_view kKo[] = {"정확", "폴더", "앱까지", "확인 못 함", "실패"};
  static constexpr std::string_view kEn[] = {"exact", "folder", "app only", "unverified", "failed"};
  std::string breakdown;
  if (moves > 0) {
    std::vector<std::pair<std::string, std::uint64_t>> items;
    if (reach.is_object()) {
      for (const auto& [key, value] : reach.items()) items.emplace_back(key, non_negative(&value));
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return outcome_rank(a.first) < outcome_rank(b.first); });
    std::vector<std::string> parts;
    for (const auto& [key, n] : items) {
      const int rank = outcome_rank(key);
      const std::string label = rank < 5 ? std::string(ko ? kKo[rank] : kEn[rank]) : key;
      parts.push_back(fmt::format("{} {}", label, n));
    }
    breakdown = fmt::format(" ({})", fmt::join(parts, kSep));
  }
  return fmt::format("{} {}{}{} {}{}{}{} {}{}{} {}", ko ? "상황판" : "board opened", shown, kSep,
                     ko ? "이동" : "switches", moves, breakdown, kSep, ko ? "바로가기" : "shortcuts", links, kSep,
                     ko ? "AI 가 함께 돈 프로젝트 최대" : "most projects with AI running at once", projects);
}

void send_usage_report(const std::string& data_home, const VendorSettings& vendor, const UsageReportEnv& env) {
  // Held through the post as well, so an event recorded meanwhile waits and is not lost when this
  // copy of the log is written back.
  std::lock_guard lock(usage_mutex());
  Json log = read_usage_since(usage_path(data_home), env.now_ms);
  const Json before = log;
  const std::string today = local_day_key(env.now_ms);
  const Json* sent = json_find(log, "sent");
  if (!sent || !sent->is_string()) {
    // Without a stored mark nothing is posted; this run only notes yesterday as the last day sent.
    log["sent"] = local_day_key(env.now_ms - kDayMs);
  } else {
    std::vector<std::string> keys = next_day_key_between(log["days"], sent->get<std::string>(), today);
    std::sort(keys.begin(), keys.end());
    // Keeps the newest 31 days: of 40 keys the 9 oldest are erased. A successful post moves sent
    // to the last key, past those nine as well.
    if (keys.size() > kMaxReportDays) keys.erase(keys.begin(), keys.end() - kMaxReportDays);
    if (!keys.empty()) {
      std::string id = json_text(log, "id");
      if (!json_find(log, "id") || !json_find(log, "id")->is_string() || id.size() != 16) {
        // A ULID is 26 characters, 10 of time and 16 random; cutting the first 10 leaves an id
        // that carries no time.
        id = ulid_for_time(0).substr(10);
        log["id"] = id;
      }
      Json body = Json::object();
      body["v"] = 1;
      body["id"] = id;
      body["app"] = std::string(kAppVersion);
      body["os"] = env.os;
      body["lang"] = std::string(lang_code(env.lang));
      Json days = Json::object();
      for (const std::string& key : keys) days[key] = report_day(log["days"][key]);
      body["days"] = std::move(days);
      // Only a successful post moves the mark. After a failure a new id is still saved below, so
      // the next try uses the same one.
      if (post_vendor_json(vendor, "/api/app/usage", body, env.stop)) log["sent"] = keys.back();
    }
  }
  if (log != before) (void)write_usage(data_home, log);
}

std::string os_version_text() {
  auto text = try_read_file_limited("/etc/os-release", std::size_t{64} << 10);
  if (!text) return {};
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.starts_with("VERSION_ID=")) continue;
    std::string_view value = line.substr(11);
    // One matching pair of quotes is removed: VERSION_ID="24.04" and VERSION_ID=24.04 both give
    // 24.04. The 11 above is the length of the prefix.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return to_valid_utf8(value);
  }
  return {};
}

}  // namespace vl::app
