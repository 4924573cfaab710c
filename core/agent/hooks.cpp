#include "core/agent/hooks.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "core/agent/shell_path.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/nodepath.h"
#include "core/shared/regex.h"
#include "core/shared/text.h"

namespace vl {
namespace {

// A hook command that runs `vl` (bare or by any path, optionally quoted) with a subcommand.
const Pattern kVlHook{R"((^|[\\/])["']?vl(\.cmd|\.exe)?["']?)" VL_RE_JS_SPACE R"(+(live|tasks|git|ingest)\b)"};
// The bare program word at the start of a text.
const Pattern kBareVl{R"(^["']?vl(\.cmd|\.exe)?["']?)"};
// A path to `vl` at the start of a text: double-quoted, single-quoted, or unquoted.
const Pattern kVlPath{R"(^(?:"[^"]*[\\/]vl(?:\.cmd|\.exe)?"|'[^']*[\\/]vl(?:\.cmd|\.exe)?'|[^"')" VL_RE_JS_SPACE_SET
                      R"(]*[\\/]vl(?:\.cmd|\.exe)?))"};
// A path to `vl` written as a single-quoted word with escaped quotes ('\'').
const Pattern kVlPathEscaped{R"(^'(?:[^']|'\\'')*[\\/]vl(?:\.cmd|\.exe)?')"};

struct EventName {
  std::string_view claude;  // Claude Code and Codex
  std::string_view gemini;
  std::string_view step;
};
constexpr std::array<EventName, 5> kEvents = {{
    {"SessionStart", "SessionStart", "start"},
    {"UserPromptSubmit", "BeforeAgent", "running"},
    {"PostToolUse", "AfterTool", "tick"},
    {"Stop", "AfterAgent", "waiting"},
    {"SessionEnd", "SessionEnd", "end"},
}};

// The end of a match of `pattern` at the start of `text`, or none.
std::optional<std::size_t> prefix_match_end(const RE2& pattern, std::string_view text) {
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece match;
  if (!pattern.Match(input, 0, input.size(), RE2::ANCHOR_START, &match, 1)) return std::nullopt;
  return static_cast<std::size_t>(match.data() + match.size() - text.data());
}

// True when `at` is the end of `text` or starts a white-space character.
bool ends_word(std::string_view text, std::size_t at) {
  return at == text.size() || is_js_space(decode_utf8(text, at).cp);
}

// The command of a group's first hook, when the group has one.
std::optional<std::string> first_hook_command(const Json& group) {
  if (!group.is_object()) return std::nullopt;
  const Json* hooks = json_array(json_find(group, "hooks"));
  if (!hooks || hooks->empty()) return std::nullopt;
  const Json& first = hooks->front();
  if (!first.is_object()) return std::nullopt;
  return json_opt_text(first, "command");
}

bool first_hook_is_vl(const Json& group) {
  auto command = first_hook_command(group);
  return command && is_vl_hook_command(*command);
}

const Json& hooks_object(const Json& file_object) {
  static const Json kEmpty = Json::object();
  const Json* hooks = json_object(json_find(file_object, "hooks"));
  return hooks ? *hooks : kEmpty;
}

// The final target of `path` when it is a symbolic link (also a dangling one); `path`
// itself otherwise.
Result<std::string> link_target(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    auto st = link_status(path);
    if (!st || st->kind != FileKind::Symlink) return path;
    std::string buf(PATH_MAX, '\0');
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return fail_io("cannot read the link", path, errno);
    buf.resize(static_cast<std::size_t>(n));
    path = buf.starts_with('/') ? buf : join_path(dirname(path), buf);
  }
  return fail_io("cannot follow the link", path, ELOOP);
}

std::string hooks_removed_note(std::size_t count) {
  return localize(fmt::format("훅 {}개 뺌", count), fmt::format("{} hooks removed", count));
}

std::string hooks_pinned_note(std::string_view label, std::size_t count) {
  return localize(fmt::format("{} 훅 {}개의 vl 를 절대 경로로", label, count),
                  fmt::format("{} {} hooks now use the full vl path", count, label));
}

std::string server_pinned_note(std::string_view label) {
  return localize(fmt::format("{} 의 vl 를 절대 경로로", label), fmt::format("{} now uses the full vl path", label));
}

struct LabelledFile {
  std::string path;
  std::string_view label;
};

std::array<LabelledFile, 3> hook_files(const AgentHomes& homes) {
  return {{{claude_settings_path(homes), "Claude Code"},
           {codex_hooks_path(homes), "Codex"},
           {gemini_settings_path(homes), "Gemini"}}};
}

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

AgentHomes agent_homes() {
  AgentHomes homes;
  homes.home = env_text("HOME").value_or(std::string());
  auto codex = env_text("CODEX_HOME");
  homes.codex_home = codex && !codex->empty() ? *codex : join_path(homes.home, ".codex");
  auto gemini = env_text("GEMINI_CLI_HOME");
  homes.gemini_home = gemini && !gemini->empty() ? *gemini : homes.home;
  return homes;
}

std::string claude_settings_path(const AgentHomes& homes) { return join_path(homes.home, ".claude/settings.json"); }
std::string codex_hooks_path(const AgentHomes& homes) { return join_path(homes.codex_home, "hooks.json"); }
std::string gemini_settings_path(const AgentHomes& homes) {
  return join_path(homes.gemini_home, ".gemini/settings.json");
}
std::string claude_servers_path(const AgentHomes& homes) { return join_path(homes.home, ".claude.json"); }
std::string cursor_servers_path(const AgentHomes& homes) { return join_path(homes.home, ".cursor/mcp.json"); }

std::string hook_file_path(HookAgent agent, const AgentHomes& homes) {
  switch (agent) {
    case HookAgent::Claude:
      return claude_settings_path(homes);
    case HookAgent::Codex:
      return codex_hooks_path(homes);
    case HookAgent::Gemini:
      break;
  }
  return gemini_settings_path(homes);
}

Result<std::string> quote_if_spaced(std::string_view text) {
  switch (shell_text_form(text)) {
    case ShellTextForm::Plain:
      return std::string(text);
    case ShellTextForm::Blanks:
      return "\"" + std::string(text) + "\"";
    case ShellTextForm::Special:
      return posix_single_quoted(text);
    case ShellTextForm::Refused:
      break;
  }
  return fail(ErrorKind::Invalid, "the path of vl holds a control character or is not UTF-8", to_valid_utf8(text));
}

std::optional<std::size_t> match_vl_command(std::string_view command) {
  auto end = prefix_match_end(kBareVl, command);
  if (!end || !ends_word(command, *end)) return std::nullopt;
  return end;
}

std::string normalize_vl_command(std::string_view command) {
  std::string_view t = js_trim(command);
  for (const RE2* pattern : {&kVlPath.re(), &kVlPathEscaped.re()}) {
    if (auto end = prefix_match_end(*pattern, t); end && ends_word(t, *end))
      return "vl" + std::string(t.substr(*end));
  }
  return std::string(t);
}

bool is_vl_hook_command(std::string_view command) {
  std::string_view t = js_trim(command);
  return RE2::PartialMatch(re2::StringPiece(t.data(), t.size()), kVlHook);
}

Json hook_group_json(std::string_view command) {
  Json hook = Json::object();
  hook["type"] = "command";
  hook["command"] = command;
  Json group = Json::object();
  group["hooks"] = Json::array({hook});
  return group;
}

Result<Json> build_hook_entries(HookAgent agent, std::string_view vl) {
  auto quoted = quote_if_spaced(vl);
  if (!quoted) return std::unexpected(quoted.error());
  std::string_view source = agent == HookAgent::Codex    ? " --source codex"
                            : agent == HookAgent::Gemini ? " --source gemini"
                                                         : "";
  Json entries = Json::object();
  for (const auto& event : kEvents) {
    std::string command = *quoted + " live " + std::string(event.step) + std::string(source);
    if (event.step == "end") command += " --ingest";
    std::string_view name = agent == HookAgent::Gemini ? event.gemini : event.claude;
    entries[std::string(name)] = Json::array({hook_group_json(command)});
  }
  return entries;
}

HookMerge merge_hook_entries(const Json& current, const Json& built) {
  HookMerge out;
  if (current.is_object()) out.hooks = current;
  if (!built.is_object()) return out;
  for (const auto& [event, new_groups] : built.items()) {
    std::vector<std::optional<std::string>> new_commands;
    if (new_groups.is_array())
      for (const auto& g : new_groups) new_commands.push_back(first_hook_command(g));
    Json kept = Json::array();
    std::size_t old_count = 0;
    if (const Json* old = json_array(json_find(current, event))) {
      old_count = old->size();
      for (const auto& g : *old) {
        auto command = first_hook_command(g);
        bool stale = command && is_vl_hook_command(*command) &&
                     std::find(new_commands.begin(), new_commands.end(), command) == new_commands.end();
        if (!stale) kept.push_back(g);
      }
    }
    if (kept.size() < old_count) ++out.changes;
    if (new_groups.is_array()) {
      for (const auto& g : new_groups) {
        auto command = first_hook_command(g);
        bool present = false;
        for (const auto& k : kept)
          if (first_hook_command(k) == command) present = true;
        if (!present) {
          kept.push_back(g);
          ++out.changes;
        }
      }
    }
    out.hooks[event] = std::move(kept);
  }
  return out;
}

bool has_vl_hooks(const Json& hooks) {
  auto built = build_hook_entries(HookAgent::Claude, "vl");
  if (!built) return false;
  for (const auto& [event, groups] : built->items()) {
    std::vector<std::string> present;
    if (const Json* have = json_array(json_find(hooks, event)))
      for (const auto& g : *have)
        if (auto command = first_hook_command(g)) present.push_back(normalize_vl_command(*command));
    for (const auto& g : groups) {
      auto command = first_hook_command(g);
      if (present.empty() || !command ||
          std::find(present.begin(), present.end(), *command) == present.end())
        return false;
    }
  }
  return true;
}

bool claude_hooks_installed(std::string_view home) {
  JsonFile file = read_json_file(join_path(home, ".claude/settings.json"));
  return file.state == JsonFileState::Object && has_vl_hooks(hooks_object(file.object));
}

std::string_view setup_change_kind_name(SetupChangeKind kind) {
  switch (kind) {
    case SetupChangeKind::Create:
      return "create";
    case SetupChangeKind::Update:
      return "update";
    case SetupChangeKind::Skip:
      break;
  }
  return "skip";
}

std::vector<SetupChange> remove_agent_hooks(const AgentHomes& homes) {
  std::vector<SetupChange> changes;
  for (const auto& file : hook_files(homes)) {
    JsonFile read = read_json_file(file.path);
    if (read.state == JsonFileState::Absent) continue;
    if (read.state == JsonFileState::Unreadable) {
      changes.push_back({to_valid_utf8(file.path), localize("읽을 수 없습니다", "cannot read"), SetupChangeKind::Skip});
      continue;
    }
    std::size_t dropped = 0;
    Json reduced = Json::object();
    for (const auto& [event, value] : hooks_object(read.object).items()) {
      if (!value.is_array()) {
        reduced[event] = value;
        continue;
      }
      Json kept = Json::array();
      for (const auto& g : value) {
        if (first_hook_is_vl(g)) {
          ++dropped;
        } else {
          kept.push_back(g);
        }
      }
      if (!kept.empty()) reduced[event] = std::move(kept);
    }
    if (dropped == 0) continue;
    Json object = std::move(read.object);
    if (reduced.empty()) {
      object.erase("hooks");
    } else {
      object["hooks"] = std::move(reduced);
    }
    if (write_json_with_backup(file.path, object))
      changes.push_back({to_valid_utf8(file.path), hooks_removed_note(dropped), SetupChangeKind::Update});
  }
  return changes;
}

Result<std::vector<SetupChange>> pin_vl_path(std::string_view vl_path, const AgentHomes& homes) {
  std::vector<SetupChange> changes;
  if (vl_path.empty() || vl_path.front() != '/') return changes;
  auto quoted = quote_if_spaced(vl_path);
  if (!quoted) return std::unexpected(quoted.error());

  for (const auto& file : hook_files(homes)) {
    JsonFile read = read_json_file(file.path);
    if (read.state != JsonFileState::Object) continue;
    std::size_t count = 0;
    auto hooks_it = read.object.find("hooks");
    if (hooks_it != read.object.end() && hooks_it->is_object()) {
      for (auto& [event, groups] : hooks_it->items()) {
        if (!groups.is_array()) continue;
        for (auto& group : groups) {
          if (!group.is_object()) continue;
          auto list = group.find("hooks");
          if (list == group.end() || !list->is_array()) continue;
          for (auto& hook : *list) {
            if (!hook.is_object()) continue;
            auto command = hook.find("command");
            if (command == hook.end() || !command->is_string()) continue;
            std::string_view t = js_trim(command->get_ref<const std::string&>());
            if (!is_vl_hook_command(t)) continue;
            auto end = match_vl_command(t);
            if (!end) continue;
            *command = *quoted + std::string(t.substr(*end));
            ++count;
          }
        }
      }
    }
    if (count > 0 && write_json_with_backup(file.path, read.object))
      changes.push_back({to_valid_utf8(file.path), hooks_pinned_note(file.label, count), SetupChangeKind::Update});
  }

  const std::array<LabelledFile, 2> server_files = {{{claude_servers_path(homes), "Claude Code MCP"},
                                                      {cursor_servers_path(homes), "Cursor MCP"}}};
  for (const auto& file : server_files) {
    JsonFile read = read_json_file(file.path);
    if (read.state != JsonFileState::Object) continue;
    auto servers = read.object.find("mcpServers");
    if (servers == read.object.end() || !servers->is_object()) continue;
    auto usable = [&](std::string_view name) {
      auto it = servers->find(name);
      return it != servers->end() && !it->is_null() && *it != Json(false);
    };
    const char* name = usable("vorlane") ? "vorlane" : usable("trevalon") ? "trevalon" : "vorlane";
    auto entry = servers->find(name);
    if (entry == servers->end() || !entry->is_object()) continue;
    auto command = entry->find("command");
    if (command == entry->end() || !command->is_string()) continue;
    std::string_view t = js_trim(command->get_ref<const std::string&>());
    if (!match_vl_command(t)) continue;
    *command = std::string(vl_path);
    if (write_json_with_backup(file.path, read.object))
      changes.push_back({to_valid_utf8(file.path), server_pinned_note(file.label), SetupChangeKind::Update});
  }
  return changes;
}

JsonFile read_json_file(const std::string& path) {
  JsonFile out;
  auto text = try_read_file(path);
  if (!text || !is_valid_utf8(*text)) return out;
  auto parsed = parse_json(*text, DuplicateKeys::LastWins);
  if (!parsed || !parsed->is_object()) {
    out.state = JsonFileState::Unreadable;
    return out;
  }
  out.state = JsonFileState::Object;
  out.object = std::move(*parsed);
  return out;
}

Status write_json_with_backup(const std::string& path, const Json& object) {
  if (auto made = ensure_dir(dirname(path)); !made) return made;
  auto target = link_target(path);
  if (!target) return std::unexpected(target.error());
  mode_t mode = 0600;
  if (auto st = file_status(path)) {
    auto old = read_file(path);
    if (!old) return std::unexpected(old.error());
    mode = st->mode & 0777;
    if (auto saved = write_file_atomic(path + ".bak", *old, mode); !saved) return saved;
  }
  return write_file_atomic(*target, stringify_pretty(object) + "\n", mode);
}

}  // namespace vl
