/*
 * Turns one parsed rollout line into at most one transcript event. parse_codex_rollout_line checks
 * the outer object, settles the time and hands the payload by its "type" to read_function_call,
 * message_event or custom_tool_event; another type gives no event. A message's text goes through
 * message_text, then the context check, then, for a user, clean_user_text, and it is dropped as
 * soon as a stage leaves it empty. Patch paths come from header_paths, run with a strict pattern
 * for a bare patch and a loose one for a patch inside some other input.
 */
#include "core/transcripts/codex.h"

#include <algorithm>
#include <array>

#include "core/shared/js.h"
#include "core/shared/regex.h"
#include "core/shared/text.h"

namespace vl {
namespace {

// "# My request for Codex" (any number of "#", optional colon, any ASCII case): the line
// after which an editor's preamble ends and the person's own request begins.
const Pattern kRequestHeading{"(?m)^#+" VL_RE_JS_SPACE "*" + ascii_case_insensitive("My request for Codex") +
                              ":?" VL_RE_JS_SPACE "*$"};
// A leading block between two "---" lines.
const Pattern kFrontMatter{"^" VL_RE_JS_SPACE "*---\\r?\\n[\\s\\S]*?\\r?\\n---" VL_RE_JS_SPACE "*(?:\\r?\\n|$)"};
// "<name ...>" at the start; group 1 is the tag name.
const Pattern kOpeningTag{"^" VL_RE_JS_SPACE "*<([a-zA-Z][a-zA-Z0-9_-]*)(" VL_RE_JS_SPACE "[^>]*)?>"};
// The header must start a line, and the path runs to the line's end, so spaces, quotes and
// backslashes stay part of it.
const Pattern kPatchHeader{R"((?m)^\*\*\* (?:Add|Update|Delete) File: ([^\n\r\x{2028}\x{2029}]+))"};
// Also inside a quoted command: the path stops at a newline, backslash, quote or backtick.
const Pattern kLoosePatchHeader{R"(\*\*\* (?:Add|Update|Delete) File: ([^\n\\"'`]+))"};

// is_tag_block reads only "permissions" as the name of the second tag and looks for
// "</permissions>", so a block closed by its full two-word name is caught by this list instead.
constexpr std::array<std::string_view, 4> kCodexContextTags = {
    "<environment_context>", "<permissions instructions>", "<user_instructions>", "<app-context>"};

constexpr std::size_t kCommandMaxUnits = 200;
// Limits only the stored copy; paths are looked for in the whole input, so a file named past this
// point is still listed.
constexpr std::size_t kRawInputMaxUnits = 2000;

// Copies nothing: the result points into `text`, which is why callers can subtract data() pointers
// to get byte offsets.
re2::StringPiece piece(std::string_view text) { return {text.data(), text.size()}; }

std::string cut(std::string_view text, std::size_t units) { return std::string(truncate_utf16(text, units)); }

// Group 1 of every match of `pattern`, JS-trimmed, empty ones dropped, others kept when
// `keep` agrees. Matching continues in the whole text so that "^" keeps its meaning.
template <typename Keep>
std::vector<std::string> header_paths(std::string_view text, const RE2& pattern, Keep&& keep) {
  std::vector<std::string> out;
  const re2::StringPiece input = piece(text);
  std::array<re2::StringPiece, 2> groups;
  std::size_t pos = 0;
  while (pos <= input.size() && pattern.Match(input, pos, input.size(), RE2::UNANCHORED, groups.data(), 2)) {
    const std::string_view path = js_trim(std::string_view(groups[1].data(), groups[1].size()));
    if (!path.empty() && keep(out, path)) out.emplace_back(path);
    // Goes on behind the whole match, by one byte at least so that the loop always advances: a
    // 25-byte match at offset 10 gives 35.
    pos = static_cast<std::size_t>(groups[0].data() - input.data()) + std::max<std::size_t>(groups[0].size(), 1);
  }
  return out;
}

// Whether Codex itself wrote a message in the user's name: every part of it says it comes
// from the harness (the environment, the note of an interrupted turn).
bool from_harness(const Json& payload) {
  const Json* meta = json_object(json_find(payload, "internal_chat_message_metadata_passthrough"));
  const Json* parts = meta ? json_array(json_find(*meta, "content_item_metadata")) : nullptr;
  // all_of is true for an empty list, so without this check a message with no part metadata would
  // count as the harness's.
  if (parts == nullptr || parts->empty()) return false;
  return std::all_of(parts->begin(), parts->end(), [](const Json& part) {
    const Json* provenance = part.is_object() ? json_object(json_find(part, "provenance")) : nullptr;
    return provenance != nullptr && json_text(*provenance, "type") == "harness";
  });
}

std::optional<TranscriptEvent> message_event(const Json& payload) {
  const Json* role = json_find(payload, "role");
  const std::string_view role_name =
      role != nullptr && role->is_string() ? std::string_view(role->get_ref<const std::string&>()) : "";
  // Instructions to the model are neither the user's nor the agent's words.
  if (role_name == "developer" || role_name == "system") return std::nullopt;
  // Any role left here other than "assistant", a missing or non-text one included, is handled as
  // the user's.
  const bool agent = role_name == "assistant";
  if (!agent && from_harness(payload)) return std::nullopt;
  std::string text = message_text(json_find(payload, "content"));
  // The tag check compares from the first byte and relies on message_text having trimmed the text.
  // It applies to agent replies too.
  if (text.empty() || is_injected_context_tag(text)) return std::nullopt;
  if (!agent) {
    text = clean_user_text(text);
    // A message that ends with its request heading has nothing after it and gives no event.
    if (text.empty()) return std::nullopt;
  }
  TranscriptEvent event;
  event.text = std::move(text);
  event.from_agent = agent;
  return event;
}

TranscriptEvent custom_tool_event(const Json& payload) {
  const Json* name_value = json_find(payload, "name");
  ToolCall call;
  // Unlike read_function_call, a missing name does not drop the event: the call is kept with an
  // empty name.
  call.name = name_value == nullptr ? std::string() : js_string(*name_value);
  const std::string input = json_text(payload, "input");
  TranscriptEvent event;
  if (call.name == "apply_patch") {
    // Here the input is the patch itself, so its headers stand at line starts and the strict
    // pattern fits.
    event.files = patch_files(input);
  } else if (input.find("*** Begin Patch") != std::string::npos) {
    event.files = loose_patch_files(input);
  }
  Json raw = Json::object();
  // The input is kept as text under "raw", while `command` and `path` of the call stay unset.
  raw["raw"] = cut(input, kRawInputMaxUnits);
  call.input = std::move(raw);
  event.tools.push_back(std::move(call));
  event.from_agent = true;
  return event;
}

}  // namespace

std::optional<TranscriptEvent> parse_codex_rollout_line(const Json& line) {
  if (!line.is_object()) return std::nullopt;
  const Json* type = json_find(line, "type");
  if (type == nullptr || !type->is_string() || type->get_ref<const std::string&>() != "response_item") {
    return std::nullopt;
  }
  const Json* payload = json_find(line, "payload");
  if (payload == nullptr || !payload->is_object()) return std::nullopt;

  // The current time stands unless the line has a "timestamp" that also parses as a date.
  std::int64_t at = static_cast<std::int64_t>(now_ms());
  if (auto stamp = json_opt_text(line, "timestamp")) {
    if (auto parsed = parse_js_date(*stamp)) at = *parsed;
  }

  const Json* kind_value = json_find(*payload, "type");
  if (kind_value == nullptr || !kind_value->is_string()) return std::nullopt;
  const std::string& kind = kind_value->get_ref<const std::string&>();
  std::optional<TranscriptEvent> event;
  if (kind == "function_call") {
    auto call = read_function_call(*payload);
    if (!call) return std::nullopt;
    event.emplace();
    event->tools.push_back(std::move(*call));
    event->from_agent = true;
  } else if (kind == "message") {
    event = message_event(*payload);
  } else if (kind == "custom_tool_call") {
    event = custom_tool_event(*payload);
  }
  // The one place where the time is set, for all three kinds of payload.
  if (event) event->at = at;
  return event;
}

std::optional<ToolCall> read_function_call(const Json& payload) {
  const Json* name = json_find(payload, "name");
  if (name == nullptr || !name->is_string()) return std::nullopt;
  ToolCall call;
  call.name = name->get<std::string>();
  const Json* arguments = json_find(payload, "arguments");
  // Without an arguments text the call is still reported, by its name alone.
  if (arguments == nullptr || !arguments->is_string()) return call;
  const std::string& text = arguments->get_ref<const std::string&>();

  auto parsed = parse_json(text, DuplicateKeys::LastWins);
  if (!parsed || parsed->is_null()) {
    call.command = cut(text, kCommandMaxUnits);
    // Tells the two cases apart: for the text "null" the command is "null" and `input` holds a
    // JSON null, while for text that is not JSON `input` stays unset.
    if (parsed) call.input = Json();
    return call;
  }
  call.input = std::move(*parsed);
  const Json& input = *call.input;
  // Other valid JSON, such as "[1]", is kept as `input` but has no command or path to take out.
  if (!input.is_object()) return call;
  if (const Json* command = json_find(input, "command")) {
    if (command->is_string()) {
      std::string_view first = command->get_ref<const std::string&>();
      // "npm test\nls" gives "npm test"; without a line feed find returns npos and substr keeps
      // the whole text.
      first = first.substr(0, first.find('\n'));
      call.command = cut(first, kCommandMaxUnits);
    } else if (command->is_array()) {
      // ["git", "status"] gives "git status". The joined text is not cut at a line feed, only at
      // the length limit.
      std::string joined;
      for (std::size_t i = 0; i < command->size(); ++i) {
        if (i > 0) joined += ' ';
        joined += js_string((*command)[i]);
      }
      call.command = cut(joined, kCommandMaxUnits);
    }
  }
  if (auto path = json_opt_text(input, "path")) call.path = std::move(*path);
  return call;
}

std::string message_text(const Json* content) {
  if (content == nullptr) return {};
  if (content->is_string()) return std::string(js_trim(content->get_ref<const std::string&>()));
  if (!content->is_array()) return {};
  std::string joined;
  bool first = true;
  for (const Json& part : *content) {
    if (!part.is_object()) continue;
    const Json* text = json_find(part, "text");
    if (text == nullptr || !text->is_string()) continue;
    const std::string& value = text->get_ref<const std::string&>();
    // Blocks are dropped part by part, so a prompt that shares the message with a context block
    // survives.
    if (is_tag_block(value)) continue;
    if (!first) joined += '\n';
    joined += value;
    first = false;
  }
  return std::string(js_trim(joined));
}

bool is_tag_block(std::string_view text) {
  const re2::StringPiece input = piece(text);
  std::array<re2::StringPiece, 2> groups;
  if (!kOpeningTag->Match(input, 0, input.size(), RE2::ANCHOR_START, groups.data(), 2)) return false;
  const std::size_t match_end = static_cast<std::size_t>(groups[0].data() - text.data()) + groups[0].size();
  const std::string closing = "</" + std::string(groups[1].data(), groups[1].size()) + ">";
  const std::string_view body = js_trim_end(text);
  // Both tags must fit without overlapping, which also keeps the subtraction below from wrapping.
  // "<a>x</a>" has 8 bytes and needs 3 + 4; "<a>" alone has 3 and fails.
  if (body.size() < match_end + closing.size()) return false;
  return equals_ignore_ascii_case(body.substr(body.size() - closing.size()), closing);
}

bool is_injected_context_tag(std::string_view text) {
  return std::any_of(kCodexContextTags.begin(), kCodexContextTags.end(),
                     [&](std::string_view tag) { return text.starts_with(tag); });
}

std::string clean_user_text(std::string_view text) {
  re2::StringPiece input = piece(text);
  re2::StringPiece heading;
  if (kRequestHeading->Match(input, 0, input.size(), RE2::UNANCHORED, &heading, 1)) {
    // Cuts behind the first heading, so a second one further down stays in the request.
    text = text.substr(static_cast<std::size_t>(heading.data() - text.data()) + heading.size());
  }
  std::string rest(text);
  // Runs after the heading cut, so a block right behind the heading goes too. Here "^" means the
  // start of the text, and a "---" pair further down is left alone.
  RE2::Replace(&rest, kFrontMatter, "");
  return std::string(js_trim(rest));
}

std::vector<std::string> patch_files(std::string_view text) {
  return header_paths(text, kPatchHeader, [](const auto&, std::string_view) { return true; });
}

std::vector<std::string> loose_patch_files(std::string_view text) {
  // `seen` is the result so far, so the first mention sets the order: a, b, a gives a, b.
  return header_paths(text, kLoosePatchHeader, [](const std::vector<std::string>& seen, std::string_view path) {
    return std::find(seen.begin(), seen.end(), path) == seen.end();
  });
}

}  // namespace vl
