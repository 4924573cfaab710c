/*
 * Joins two texts to judge a thread. The transcript is searched from its end for the last user
 * turn, which gives a time. The log files are then searched for dated activity lines that name the
 * thread, and the newest one that is not too late for that turn decides. Each missing piece ends
 * the check with false, so the folder walk starts only once a turn time is known.
 */
#include "core/agent/codex_app.h"

#include "core/local/session.h"
#include "core/local/store.h"
#include "core/shared/js.h"
#include "core/shared/json.h"
#include "core/shared/text.h"

namespace vl {
namespace {

constexpr std::int64_t kLogWindowMs = 259'200'000;  // 3 days
constexpr std::int64_t kAfterTurnMs = 3'000;

// Lines are split at '\n' alone, so one from a CRLF text still ends in '\r'; a single one is
// dropped.
std::string_view strip_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The first word of a line, split at Unicode white space.
std::string_view first_word(std::string_view line) {
  std::string_view t = unicode_trim_start(line);
  std::size_t pos = 0;
  while (pos < t.size()) {
    Utf8Char c = decode_utf8(t, pos);
    // An invalid sequence does not end the word; it stays part of it.
    if (c.valid && is_unicode_space(c.cp)) break;
    pos += c.length;
  }
  return t.substr(0, pos);
}

// True when "conversationId=<id>" first occurs in `line` followed by its end or white space.
bool names_thread(std::string_view line, std::string_view thread_id) {
  std::string needle = "conversationId=" + std::string(thread_id);
  std::size_t at = line.find(needle);
  if (at == std::string_view::npos) return false;
  // The character after the id is checked so that a longer id does not match: for thread "ab",
  // "conversationId=abc" is refused. Only the first occurrence in the line is tried.
  std::size_t after = at + needle.size();
  if (after == line.size()) return true;
  Utf8Char c = decode_utf8(line, after);
  return c.valid && is_unicode_space(c.cp);
}

bool has_log_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // The name needs something before its last dot: "a.log" counts, while ".log", "a.LOG" and
  // "a.log.1" do not.
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "log";
}

struct Kept {
  std::int64_t at = 0;
  bool active = false;
};

}  // namespace

std::optional<std::string> session_transcript(std::string_view data_home, std::string_view session_id) {
  auto session = load_session(data_home, session_id);
  if (!session || !session->transcript || session->transcript->empty()) return std::nullopt;
  return session->transcript;
}

// Walks backwards line by line, so the first hit is the latest turn and older lines are not
// parsed.
std::optional<std::int64_t> last_user_turn_ms(std::string_view text) {
  std::size_t end = text.size();
  for (;;) {
    // At end == 0 the expression end - 1 would wrap round to the largest value and search the
    // whole text again, so that case is taken as "no earlier line".
    std::size_t start = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    std::size_t from = start == std::string_view::npos ? 0 : start + 1;
    std::string_view line = strip_cr(text.substr(from, end - from));
    // A cheap filter before parsing. The words may also stand inside some message, so the parsed
    // types below decide.
    if (line.find("\"user_message\"") != std::string_view::npos ||
        line.find("\"task_started\"") != std::string_view::npos) {
      auto value = parse_json(line, DuplicateKeys::LastWins);
      if (value && value->is_object() && json_text(*value, "type") == "event_msg") {
        const Json* payload = json_object(json_find(*value, "payload"));
        std::string kind = payload ? json_text(*payload, "type") : std::string();
        if (kind == "user_message" || kind == "task_started") {
          // A turn without a readable time does not end the search; the turn before it is used
          // instead.
          if (auto ts = json_opt_text(*value, "timestamp"))
            if (auto ms = parse_js_date(*ts)) return ms;
        }
      }
    }
    if (start == std::string_view::npos) return std::nullopt;
    end = start;
  }
}

bool codex_thread_active(std::string_view data_home, std::string_view thread_id, std::string_view home,
                         const os::Services& os) {
  if (thread_id.empty() || !os.apps->is_running("com.openai.codex")) return false;
  auto transcript = session_transcript(data_home, thread_id);
  if (!transcript) return false;
  auto tail = read_file_tail(*transcript);
  if (!tail) return false;
  auto last_turn = last_user_turn_ms(*tail);
  if (!last_turn) return false;

  const std::int64_t now = os.clock->wall_ms();
  const std::string logs = join_path(home, "Library/Logs/com.openai.codex");
  std::optional<Kept> best;
  for (const auto& a : list_subdirs(logs))
    for (const auto& b : list_subdirs(a))
      for (const auto& c : list_subdirs(b))
        for (const auto& name : list_dir_names(c)) {
          if (!has_log_extension(name)) continue;
          std::string file = join_path(c, name);
          auto st = link_status(file);
          if (!st) continue;
          std::int64_t mtime = static_cast<std::int64_t>(system_time_ms(st->mtime_sec, st->mtime_nsec));
          if (now - mtime >= kLogWindowMs) continue;
          auto text = read_file_tail(file);
          if (!text) continue;
          std::optional<Kept> kept;
          std::string_view rest = *text;
          while (!rest.empty()) {
            std::size_t nl = rest.find('\n');
            std::string_view line = strip_cr(rest.substr(0, nl));
            rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
            if (line.find("thread_stream_view_activity_changed") == std::string_view::npos) continue;
            if (!names_thread(line, thread_id)) continue;
            auto at = parse_js_date(first_word(line));
            // With the last turn at 10,000 ms, a line stamped 13,000 still counts and one stamped
            // 13,001 does not. Lines from before the turn count too.
            if (!at || *at > *last_turn + kAfterTurnMs) continue;
            // On equal times the later line of a file wins; between files, the strict comparison
            // below keeps the file met first.
            if (!kept || *at >= kept->at)
              kept = Kept{*at, line.find(" active=true") != std::string_view::npos};
          }
          if (kept && (!best || kept->at > best->at)) best = kept;
        }
  return best && best->active;
}

}  // namespace vl
