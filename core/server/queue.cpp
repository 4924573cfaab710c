/*
 * Reads one queue record from JSON text into a Job, with errors that name a line and column, and
 * builds and parses the names of claimed files. parse_queued_record gets the top-level members,
 * finds each key's index in kJobKeys and lets read_member store the value; unknown keys go to
 * `extra`. The readers return an error message or nothing, and fail_at adds the place. That place
 * comes from a second, lighter scan of the text, made only once a member has failed.
 */
#include "core/server/queue.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <limits>

namespace vl {
namespace {

// The order must match JobKey, since an index found here is used as an enum value: "source" is at
// 5, which is kSource. A key added to one must be added at the same place in the other.
constexpr std::array<std::string_view, 12> kJobKeys = {
    "kind",   "createdAt", "payload", "projectId", "relatedProjectIds", "source",
    "origin", "action",    "notify",  "body",      "repoRoot",          "repoHash"};
enum JobKey {
  kKind, kCreatedAt, kPayload, kProjectId, kRelated, kSource,
  kOrigin, kAction, kNotify, kBody, kRepoRoot, kRepoHash
};

// The positions are the case numbers in read_payload, for example "prompt" at 4 and "tool_input"
// at 6, so reordering this list would store values in the wrong fields.
constexpr std::array<std::string_view, 10> kPayloadKeys = {
    "session_id", "transcript_path", "cwd",    "hook_event_name", "prompt",
    "tool_name",  "tool_input",      "tool_response", "source",   "reason"};

// Returns the key's position, or -1 for an unknown key, which callers treat as an extra member and
// not as an error.
template <std::size_t N>
int key_index(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i)
    if (keys[i] == key) return static_cast<int>(i);
  return -1;
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_json_space(text[pos])) ++pos;
  return pos;
}

// Past the end of the JSON string that opens at `pos`.
std::size_t skip_string(std::string_view text, std::size_t pos) {
  for (++pos; pos < text.size(); ++pos) {
    // Steps over the escaped character as well, so the quote in \" does not end the string.
    if (text[pos] == '\\') {
      ++pos;
    } else if (text[pos] == '"') {
      return pos + 1;
    }
  }
  return pos;
}

// Past the end of the JSON value that starts at `pos`.
std::size_t skip_value(std::string_view text, std::size_t pos) {
  // Counts open brackets of both sorts together, which is enough because the text is known to be
  // well formed. Strings are skipped whole, so a bracket inside one does not count.
  int depth = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '"') {
      pos = skip_string(text, pos);
      if (depth == 0) return pos;
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      // At depth 0 this bracket closes the enclosing object or array, so a bare value such as 12
      // in "12}" ends before it.
      if (depth == 0) return pos;
      if (--depth == 0) return pos + 1;
    } else if (depth == 0 && (c == ',' || is_json_space(c))) {
      return pos;
    }
    ++pos;
  }
  return pos;
}

// Where each top-level member's key starts in a text already known to hold one well-formed
// object, followed by the position just after the closing brace. Only used to say where a
// record went wrong.
std::vector<std::size_t> member_positions(std::string_view text) {
  // For {"a":1,"b":2} the result is 1, 7 and 13: the two opening quotes of the keys and the
  // position after the brace. The last entry is there even for an empty object, so the list is
  // never empty.
  std::vector<std::size_t> out;
  std::size_t pos = skip_space(text, 0) + 1;  // past "{"
  for (;;) {
    pos = skip_space(text, pos);
    if (pos >= text.size() || text[pos] == '}') break;
    if (text[pos] == ',') pos = skip_space(text, pos + 1);
    out.push_back(pos);
    pos = skip_string(text, pos);
    pos = skip_space(text, pos) + 1;  // past ":"
    pos = skip_value(text, skip_space(text, pos));
  }
  out.push_back(std::min(pos + 1, text.size()));
  return out;
}

QueueParseError error_at(std::string message, std::string_view text, std::size_t offset) {
  QueueParseError e{std::move(message), 1, 1};
  offset = std::min(offset, text.size());
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++e.line;
      line_start = i + 1;
    }
  }
  e.column = offset - line_start + 1;
  return e;
}

// The reader's words for a value of the wrong kind.
std::string unexpected_text(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", stringify(v));
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", stringify(v));
    case Json::value_t::string:
      return fmt::format("string {}", json_quote(v.get_ref<const std::string&>()));
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

// The number 5 where text is needed gives "invalid type: integer `5`, expected a string".
std::string type_message(const Json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected_text(v), expected);
}

// Readers of one member value; each returns the type message on a mismatch.
std::optional<std::string> read_text(const Json& v, std::string& out) {
  if (!v.is_string()) return type_message(v, "a string");
  out = v.get<std::string>();
  return std::nullopt;
}

std::optional<std::string> read_opt_text(const Json& v, std::optional<std::string>& out) {
  // Null leaves the field unset, just as if the key were absent.
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) return type_message(v, "a string");
  out = v.get<std::string>();
  return std::nullopt;
}

// Unlike the optional readers this one refuses null. Entries read before a bad one stay in `out`,
// which does no harm because the caller gives up the whole job on an error.
std::optional<std::string> read_text_list(const Json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return type_message(v, "a sequence");
  for (const Json& e : v) {
    if (!e.is_string()) return type_message(e, "a string");
    out.push_back(e.get<std::string>());
  }
  return std::nullopt;
}

// Any JSON value fits, so there is no message to return; null again means unset.
void read_opt_any(const Json& v, std::optional<Json>& out) {
  if (!v.is_null()) out = v;
}

std::optional<std::string> read_payload(const JsonMember& member, HookPayload& out) {
  const Json& v = member.value;
  if (!v.is_object()) return type_message(v, "struct HookPayload");
  // Runs before any value is read, so a repeated known key is reported ahead of a wrong type.
  // Repeated unknown keys are let through.
  for (const JsonDuplicate& d : member.duplicates)
    if (d.path.empty() && key_index(kPayloadKeys, d.key) >= 0)
      return fmt::format("duplicate field `{}`", d.key);
  for (const auto& [key, value] : v.items()) {
    std::optional<std::string> bad;
    switch (key_index(kPayloadKeys, key)) {
      case 0: bad = read_opt_text(value, out.session_id); break;
      case 1: bad = read_opt_text(value, out.transcript_path); break;
      case 2: bad = read_opt_text(value, out.cwd); break;
      case 3: bad = read_opt_text(value, out.hook_event_name); break;
      case 4: bad = read_opt_text(value, out.prompt); break;
      case 5: bad = read_opt_text(value, out.tool_name); break;
      case 6: read_opt_any(value, out.tool_input); break;
      case 7: read_opt_any(value, out.tool_response); break;
      case 8: bad = read_opt_text(value, out.source); break;
      case 9: bad = read_opt_text(value, out.reason); break;
      // Keys outside kPayloadKeys are kept with their values and not refused.
      default: out.extra[key] = value; break;
    }
    if (bad) return bad;
  }
  return std::nullopt;
}

// Stores one known member in the job and returns nothing on success. A null for an optional key is
// accepted here, yet the caller still counts the key as seen.
std::optional<std::string> read_member(int index, const JsonMember& member, Job& job) {
  const Json& v = member.value;
  switch (index) {
    case kKind: return read_text(v, job.kind);
    case kCreatedAt: return read_text(v, job.createdAt);
    case kPayload: return read_payload(member, job.payload);
    case kProjectId: return read_text(v, job.projectId);
    case kRelated: return read_text_list(v, job.relatedProjectIds);
    case kSource: return read_text(v, job.source);
    case kOrigin: return read_opt_text(v, job.origin);
    case kAction: return read_opt_text(v, job.action);
    case kNotify: return read_opt_text(v, job.notify);
    case kBody: read_opt_any(v, job.body); return std::nullopt;
    case kRepoRoot: return read_opt_text(v, job.repoRoot);
    case kRepoHash: return read_opt_text(v, job.repoHash);
    default: return std::nullopt;
  }
}

// The reader's syntax message without its own "parse error at line L, column C: " opening,
// since the error carries the place itself.
std::string syntax_message(std::string message) {
  static constexpr std::string_view kOpening = "parse error at line ";
  if (message.starts_with(kOpening)) {
    if (auto colon = message.find(": "); colon != std::string::npos) message.erase(0, colon + 2);
  }
  return message;
}

// from_chars takes no leading "+", so it is removed first: "+7" gives 7. "0", "7x", "+-7" and
// "2147483648" all give nothing, the last because it overflows 32 bits.
std::optional<std::int32_t> positive_int32(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    if (text[0] == '-') return std::nullopt;  // a negative number is never a process
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

std::string QueueParseError::text() const {
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::expected<Job, QueueParseError> parse_queued_record(std::string_view text) {
  auto members = read_object_members(text);
  if (!members) {
    const JsonError& e = members.error();
    if (e.kind == JsonErrorKind::NotObject) {
      // Parsed a second time only to name the kind of value found instead of an object; if that
      // fails too, a general message is used.
      auto value = parse_json(text, DuplicateKeys::LastWins);
      std::string message = value ? type_message(*value, "struct Job") : "invalid type, expected struct Job";
      return std::unexpected(error_at(std::move(message), text, skip_space(text, 0)));
    }
    return std::unexpected(error_at(syntax_message(e.message), text, e.offset));
  }

  Job job;
  std::array<bool, kJobKeys.size()> seen{};
  std::vector<std::size_t> positions;
  // `member` indexes the key positions, and members->size() picks the last one, just after the
  // closing brace. The positions are worked out here so that a good record never pays for the
  // scan.
  auto fail_at = [&](std::string message, std::size_t member) {
    if (positions.empty()) positions = member_positions(text);
    return std::unexpected(error_at(std::move(message), text, positions[std::min(member, positions.size() - 1)]));
  };

  for (std::size_t i = 0; i < members->size(); ++i) {
    const JsonMember& member = (*members)[i];
    const int index = key_index(kJobKeys, member.key);
    if (index < 0) {
      // A repeated unknown key overwrites the earlier value, so the last one stays; only known
      // keys are checked for repeats.
      job.extra[member.key] = member.value;
      continue;
    }
    if (seen[index]) return fail_at(fmt::format("duplicate field `{}`", member.key), i);
    seen[index] = true;
    if (auto bad = read_member(index, member, job)) return fail_at(std::move(*bad), i);
  }
  for (int required : {kKind, kCreatedAt, kPayload, kProjectId})
    if (!seen[required]) return fail_at(fmt::format("missing field `{}`", kJobKeys[required]), members->size());
  return job;
}

std::optional<ClaimName> parse_claim(std::string_view name) {
  // Searches from the end, so a name that already contains the mark keeps it in its base and only
  // the last claim is taken off.
  const std::size_t mark = name.rfind(kClaimMark);
  if (mark == std::string_view::npos) return std::nullopt;
  auto pid = positive_int32(name.substr(mark + kClaimMark.size()));
  // Without a positive pid after the mark the name counts as unclaimed, not as an error.
  if (!pid) return std::nullopt;
  return ClaimName{std::string(name.substr(0, mark)), *pid};
}

// parse_claim undoes this for a positive pid; with zero or a negative one it would not recognise
// the name as a claim.
std::string claim_name(std::string_view name, std::int32_t pid) {
  return fmt::format("{}{}{}", name, kClaimMark, pid);
}

}  // namespace vl
