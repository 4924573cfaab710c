#include "core/agent/hooks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <span>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "core/agent/shell_path.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/nodepath.h"
#include "core/shared/regex.h"
#include "core/shared/text.h"

namespace vl {
namespace {

std::string own_hook_tail_pattern() {
  const std::string source = "(?:" VL_RE_JS_SPACE "+--source" VL_RE_JS_SPACE "+(?:" + hook_sources() + "))?";
  return VL_RE_JS_SPACE "+live" VL_RE_JS_SPACE "+(?:(?:start|running|tool|tick|ask|waiting)" + source + "|end" +
         source + "(?:" VL_RE_JS_SPACE "+--ingest)?)";
}
// What follows the program word in the commands that build_hook_entries writes, for any
// agent: `live`, the step, the source of an agent that passes one, and --ingest after `end`.
const Pattern kOwnHookTail{own_hook_tail_pattern()};
// The bare program word at the start of a text.
const Pattern kBareVl{R"(^["']?vl(\.cmd|\.exe)?["']?)"};
// A path to `vl` at the start of a text: double-quoted, single-quoted, or unquoted.
const Pattern kVlPath{R"(^(?:"[^"]*[\\/]vl(?:\.cmd|\.exe)?"|'[^']*[\\/]vl(?:\.cmd|\.exe)?'|[^"')" VL_RE_JS_SPACE_SET
                      R"(]*[\\/]vl(?:\.cmd|\.exe)?))"};
// A path to `vl` written as a single-quoted word with escaped quotes ('\'').
const Pattern kVlPathEscaped{R"(^'(?:[^']|'\\'')*[\\/]vl(?:\.cmd|\.exe)?')"};

std::span<const HookEvent> hook_events(HookAgent agent) { return agent_row(agent).hook_events; }

// Codex waits 600 s for a hook unless told otherwise; `vl live` is done in well under a
// second, and gives up on its input after 5 s of silence. Codex allows a SessionEnd hook
// 3 s at most (and warns about a longer limit), so that one asks for no more.
constexpr int kCodexHookTimeoutSeconds = 10;
constexpr int kCodexEndHookTimeoutSeconds = 3;

int codex_hook_timeout(const HookEvent& event) {
  return event.step == "end" ? kCodexEndHookTimeoutSeconds : kCodexHookTimeoutSeconds;
}

// The members that Codex's entries carry beside the command: a name ("statusMessage") and a
// time limit in seconds ("timeout"), the keys Codex reads for a hook.
void add_codex_hook_keys(Json& hook, const HookEvent& event) {
  hook["statusMessage"] = event.codex_name;
  hook["timeout"] = codex_hook_timeout(event);
}

// The Codex event of one of our hook commands, by its step (`vl live <step> ...`).
const HookEvent* event_of_command(std::string_view normalized) {
  constexpr std::string_view kPrefix = "vl live ";
  if (!normalized.starts_with(kPrefix)) return nullptr;
  std::string_view rest = normalized.substr(kPrefix.size());
  const std::string_view step = rest.substr(0, rest.find(' '));
  for (const auto& event : hook_events(HookAgent::Codex))
    if (event.step == step) return &event;
  return nullptr;
}

// True when `hook` holds every member of `built` with the same value; "type" may be missing,
// as in hand-written entries, which the agents take as a command too.
bool holds_all_of(const Json& hook, const Json& built) {
  if (!hook.is_object() || !built.is_object()) return false;
  for (const auto& [key, value] : built.items()) {
    if (key == "type") continue;
    const Json* have = json_find(hook, key);
    if (have == nullptr || *have != value) return false;
  }
  return true;
}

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

// The end of a path to `vl` (in any of the quoting forms) that is the first word of `text`.
std::optional<std::size_t> vl_path_end(std::string_view text) {
  for (const RE2* pattern : {&kVlPath.re(), &kVlPathEscaped.re()}) {
    if (auto end = prefix_match_end(*pattern, text); end && ends_word(text, *end)) return end;
  }
  return std::nullopt;
}

// The command of a hook, when the hook is an object whose "command" is a text.
std::optional<std::string> hook_command(const Json& hook) {
  if (!hook.is_object()) return std::nullopt;
  return json_opt_text(hook, "command");
}

// The command of a group's first hook, when the group has one.
std::optional<std::string> first_hook_command(const Json& group) {
  const Json* hooks = json_array(json_find(group, "hooks"));
  if (!hooks || hooks->empty()) return std::nullopt;
  return hook_command(hooks->front());
}

// Calls `visit` with the command of every hook of every group in `groups` (an array).
template <typename Visit>
void for_each_command(const Json& groups, Visit&& visit) {
  for (const auto& group : groups) {
    if (const Json* hooks = json_array(json_find(group, "hooks")))
      for (const auto& hook : *hooks)
        if (auto command = hook_command(hook)) visit(*command);
  }
}

// Removes from the groups of one event (an array) every hook of ours for which `keep(hook,
// command)` is false, and each group that this leaves without hooks; the user's hooks, groups
// and keys stay where they are. Returns the number of hooks removed.
template <typename Keep>
std::size_t strip_own_hooks(Json& groups, Keep&& keep) {
  std::size_t removed = 0;
  Json kept = Json::array();
  for (auto& group : groups) {
    auto list = group.find("hooks");
    if (list == group.end() || !list->is_array() || list->empty()) {
      kept.push_back(std::move(group));
      continue;
    }
    Json hooks = Json::array();
    for (auto& hook : *list) {
      auto command = hook_command(hook);
      if (command && is_vl_hook_command(*command) && !keep(hook, *command)) {
        ++removed;
      } else {
        hooks.push_back(std::move(hook));
      }
    }
    if (hooks.empty()) continue;
    *list = std::move(hooks);
    kept.push_back(std::move(group));
  }
  groups = std::move(kept);
  return removed;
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

std::string hooks_named_note(std::string_view label, std::size_t count) {
  return localize(fmt::format("{} 훅 {}개에 이름과 시간 제한을 붙임", label, count),
                  fmt::format("{} {} hooks now have a name and a time limit", count, label));
}

std::string hooks_completed_note(std::string_view label, std::size_t count) {
  return localize(fmt::format("{} 훅 {}개 더함", label, count), fmt::format("{} {} hooks added", count, label));
}

std::string server_pinned_note(std::string_view label) {
  return localize(fmt::format("{} 의 vl 를 절대 경로로", label), fmt::format("{} now uses the full vl path", label));
}

SetupChange skipped_file(const std::string& path, std::string note) {
  return {to_valid_utf8(path), std::move(note), SetupChangeKind::Skip};
}

struct LabelledFile {
  std::string path;
  std::string label;
  HookAgent agent = HookAgent::Claude;
};

// The hook file of every agent with hooks, in the table's order.
std::vector<LabelledFile> hook_files(const AgentHomes& homes) {
  std::vector<LabelledFile> files;
  for (const AgentRow& row : kAgents)
    if (row.hook_agent)
      files.push_back({hook_file_path(*row.hook_agent, homes), std::string(row.menu_name), *row.hook_agent});
  return files;
}

// The tool-server file of every agent that has one, labelled "<name> MCP".
std::vector<LabelledFile> server_files(const AgentHomes& homes) {
  std::vector<LabelledFile> files;
  for (const AgentRow& row : kAgents)
    if (!row.servers_file.empty())
      files.push_back({servers_file_path(row.agent, homes), std::string(row.menu_name) + " MCP"});
  return files;
}

// True when every number in `text` (a JSON text) is written back as the same characters
// after a read and a write: "1.0", "1e3", "-0" and integers too long for 64 bits would not.
// Strings are skipped; everything else outside them is a literal, punctuation or white space.
bool numbers_survive_rewrite(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      ++i;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = i;
      while (i < text.size() && std::string_view("0123456789+-.eE").find(text[i]) != std::string_view::npos) ++i;
      std::string_view number = text.substr(start, i - start);
      auto value = parse_json(number);
      if (!value || stringify(*value) != number) return false;
    } else {
      ++i;
    }
  }
  return true;
}

// The bytes this process last wrote to each agent file, so that a second rewrite in the
// same run keeps the ".bak" of the first: it holds the user's file, not our own earlier one.
struct WrittenFiles {
  std::mutex mutex;
  std::unordered_map<std::string, std::string> bytes;
};
WrittenFiles& written_files() {
  static WrittenFiles files;
  return files;
}

bool written_by_us(const std::string& path, std::string_view bytes) {
  WrittenFiles& files = written_files();
  std::lock_guard lock(files.mutex);
  auto it = files.bytes.find(path);
  return it != files.bytes.end() && it->second == bytes;
}

void remember_written(const std::string& path, std::string bytes) {
  WrittenFiles& files = written_files();
  std::lock_guard lock(files.mutex);
  files.bytes[path] = std::move(bytes);
}

}  // namespace

AgentHomes agent_homes() {
  AgentHomes homes;
  homes.home = env_text("HOME").value_or(std::string());
  for (const AgentRow& row : kAgents) {
    if (row.home_variable.empty()) continue;
    auto moved = env_text(std::string(row.home_variable).c_str());
    homes.*row.home = moved && !moved->empty()    ? *moved
                      : row.home_default.empty() ? homes.home
                                                 : join_path(homes.home, row.home_default);
  }
  return homes;
}

std::string hook_file_path(HookAgent agent, const AgentHomes& homes) {
  const AgentRow& row = agent_row(agent);
  return join_path(agent_home(row, homes), row.settings_file);
}
std::string claude_settings_path(const AgentHomes& homes) { return hook_file_path(HookAgent::Claude, homes); }
std::string codex_hooks_path(const AgentHomes& homes) { return hook_file_path(HookAgent::Codex, homes); }
std::string gemini_settings_path(const AgentHomes& homes) { return hook_file_path(HookAgent::Gemini, homes); }
std::string servers_file_path(Agent agent, const AgentHomes& homes) {
  return join_path(homes.home, agent_row(agent).servers_file);
}
std::string claude_servers_path(const AgentHomes& homes) { return servers_file_path(Agent::Claude, homes); }
std::string cursor_servers_path(const AgentHomes& homes) { return servers_file_path(Agent::Cursor, homes); }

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
  if (auto end = vl_path_end(t)) return "vl" + std::string(t.substr(*end));
  return std::string(t);
}

bool is_vl_hook_command(std::string_view command) {
  std::string_view t = js_trim(command);
  auto end = match_vl_command(t);
  if (!end) end = vl_path_end(t);
  if (!end) return false;
  std::string_view tail = t.substr(*end);
  return RE2::FullMatch(re2::StringPiece(tail.data(), tail.size()), kOwnHookTail);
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
  const AgentRow& row = agent_row(agent);
  const std::string source = row.source_option ? " --source " + std::string(row.source) : std::string();
  Json entries = Json::object();
  for (const auto& event : hook_events(agent)) {
    std::string command = *quoted + " live " + std::string(event.step) + source;
    if (event.step == "end") command += " --ingest";
    Json group = hook_group_json(command);
    if (agent == HookAgent::Codex) add_codex_hook_keys(group["hooks"][0], event);
    entries[std::string(event.name)] = Json::array({std::move(group)});
  }
  return entries;
}

HookMerge merge_hook_entries(const Json& current, const Json& built) {
  HookMerge out;
  if (current.is_object()) out.hooks = current;
  if (!built.is_object()) return out;
  for (const auto& [event, new_groups] : built.items()) {
    const Json* old = json_find(current, event);
    if (old && !old->is_array()) {
      out.understood = false;
      return out;
    }
  }
  for (const auto& [event, new_groups] : built.items()) {
    std::vector<const Json*> new_hooks;
    if (new_groups.is_array()) {
      for (const auto& group : new_groups)
        if (const Json* hooks = json_array(json_find(group, "hooks")))
          for (const auto& hook : *hooks)
            if (hook_command(hook)) new_hooks.push_back(&hook);
    }
    const Json* old = json_find(current, event);
    Json kept = old ? *old : Json::array();
    // One of ours stays when it is a new hook, keys the user added to it included; one that
    // lacks a key of the new hook (an older installation) is replaced by the new one.
    auto is_new = [&](const Json& hook, const std::string& c) {
      return std::any_of(new_hooks.begin(), new_hooks.end(),
                         [&](const Json* h) { return hook_command(*h) == c && holds_all_of(hook, *h); });
    };
    if (strip_own_hooks(kept, is_new) > 0) ++out.changes;
    if (new_groups.is_array()) {
      for (const auto& g : new_groups) {
        auto command = first_hook_command(g);
        bool present = false;
        for_each_command(kept, [&](const std::string& c) { present = present || c == command; });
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
      for_each_command(*have, [&](const std::string& c) { present.push_back(normalize_vl_command(c)); });
    for (const auto& g : groups) {
      auto command = first_hook_command(g);
      if (!command || std::find(present.begin(), present.end(), *command) == present.end()) return false;
    }
  }
  return true;
}

bool claude_hooks_installed(std::string_view home) {
  JsonFile file = read_json_file(join_path(home, ".claude/settings.json"));
  return file.state == JsonFileState::Object && has_vl_hooks(hooks_object(file.object));
}

std::string unknown_hooks_shape_note() {
  return localize("훅의 모양을 알 수 없어 그대로 둠", "left as it is: its hooks are not in a shape Vorlane knows");
}

std::vector<SetupChange> remove_agent_hooks(const AgentHomes& homes) {
  std::vector<SetupChange> changes;
  for (const auto& file : hook_files(homes)) {
    JsonFile read = read_json_file(file.path);
    if (read.state == JsonFileState::Absent) continue;
    if (read.state == JsonFileState::Unreadable) {
      changes.push_back(skipped_file(file.path, localize("읽을 수 없습니다", "cannot read")));
      continue;
    }
    auto hooks = read.object.find("hooks");
    if (hooks == read.object.end()) continue;
    if (!hooks->is_object()) {
      changes.push_back(skipped_file(file.path, unknown_hooks_shape_note()));
      continue;
    }
    std::size_t removed = 0;
    std::vector<std::string> emptied;
    for (auto& [event, value] : hooks->items()) {
      if (!value.is_array()) continue;
      std::size_t n = strip_own_hooks(value, [](const Json&, const std::string&) { return false; });
      if (n > 0 && value.empty()) emptied.push_back(event);
      removed += n;
    }
    if (removed == 0) continue;
    for (const auto& event : emptied) hooks->erase(event);
    if (hooks->empty()) read.object.erase("hooks");
    if (auto written = write_json_with_backup(file.path, read.object); !written) {
      changes.push_back(skipped_file(file.path, written.error().to_string()));
    } else {
      changes.push_back({to_valid_utf8(file.path), hooks_removed_note(removed), SetupChangeKind::Update});
    }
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
    std::size_t completed = 0;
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
            if (file.agent == HookAgent::Codex) {
              // An installation from before Codex's entries had a name and a time limit.
              const HookEvent* step = event_of_command(normalize_vl_command(t));
              if (step && (!hook.contains("statusMessage") || !hook.contains("timeout"))) {
                if (!hook.contains("statusMessage")) hook["statusMessage"] = step->codex_name;
                if (!hook.contains("timeout")) hook["timeout"] = codex_hook_timeout(*step);
                ++completed;
              }
            }
            auto end = match_vl_command(t);
            if (!end) continue;
            *command = *quoted + std::string(t.substr(*end));
            ++count;
          }
        }
      }
    }
    if (count == 0 && completed == 0) continue;
    if (auto written = write_json_with_backup(file.path, read.object); !written) {
      changes.push_back(skipped_file(file.path, written.error().to_string()));
    } else {
      if (count > 0)
        changes.push_back({to_valid_utf8(file.path), hooks_pinned_note(file.label, count), SetupChangeKind::Update});
      if (completed > 0)
        changes.push_back({to_valid_utf8(file.path), hooks_named_note(file.label, completed), SetupChangeKind::Update});
    }
  }

  for (const auto& file : server_files(homes)) {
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
    if (auto written = write_json_with_backup(file.path, read.object); !written) {
      changes.push_back(skipped_file(file.path, written.error().to_string()));
    } else {
      changes.push_back({to_valid_utf8(file.path), server_pinned_note(file.label), SetupChangeKind::Update});
    }
  }
  return changes;
}

Result<std::vector<SetupChange>> complete_vl_hooks(std::string_view vl_path, const AgentHomes& homes) {
  std::vector<SetupChange> changes;
  if (vl_path.empty() || vl_path.front() != '/') return changes;
  if (auto quoted = quote_if_spaced(vl_path); !quoted) return std::unexpected(quoted.error());
  for (const LabelledFile& file : hook_files(homes)) {
    JsonFile read = read_json_file(file.path);
    if (read.state != JsonFileState::Object) continue;
    auto hooks = read.object.find("hooks");
    if (hooks == read.object.end() || !hooks->is_object()) continue;
    // The bare commands tell which steps are there; the groups added name the full path.
    const Json bare = *build_hook_entries(file.agent, "vl");
    const Json built = *build_hook_entries(file.agent, vl_path);
    auto has_step = [&](const std::string& event) {
      auto have = hooks->find(event);
      if (have == hooks->end() || !have->is_array()) return false;
      const std::string wanted = *first_hook_command(bare[event].front());
      bool present = false;
      for_each_command(*have, [&](const std::string& c) {
        present = present || (is_vl_hook_command(c) && normalize_vl_command(c) == wanted);
      });
      return present;
    };
    // Only a connection made by an earlier version, which wrote the kEveryAgentsEvents that
    // every agent has, is completed: a hook of ours that the user wrote alone, or a file whose
    // connection the user declined, stays as it is.
    bool connected = true;
    std::size_t position = 0;
    for (const auto& [event, groups] : built.items())
      if (position++ < kEveryAgentsEvents && !has_step(event)) connected = false;
    if (!connected) continue;
    std::size_t added = 0;
    for (const auto& [event, groups] : built.items()) {
      auto have = hooks->find(event);
      if ((have != hooks->end() && !have->is_array()) || has_step(event)) continue;
      if (have == hooks->end()) {
        (*hooks)[event] = groups;
      } else {
        for (const auto& g : groups) have->push_back(g);
      }
      ++added;
    }
    if (added == 0) continue;
    if (auto written = write_json_with_backup(file.path, read.object); !written) {
      changes.push_back(skipped_file(file.path, written.error().to_string()));
    } else {
      changes.push_back({to_valid_utf8(file.path), hooks_completed_note(file.label, added), SetupChangeKind::Update});
    }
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
    if ((st->mode & S_IWUSR) == 0)
      return fail(ErrorKind::Invalid, localize("읽기 전용 파일이라 그대로 둠", "left as it is: the file is read-only"));
    auto old = read_file(path);
    if (!old) return std::unexpected(old.error());
    if (!numbers_survive_rewrite(*old))
      return fail(ErrorKind::Invalid, localize("다시 쓰면 숫자의 모양이 바뀌어 그대로 둠",
                                               "left as it is: rewriting it would change how a number is written"));
    mode = st->mode & 0777;
    if (!written_by_us(path, *old)) {
      if (auto saved = write_file_atomic(path + ".bak", *old, mode); !saved) return saved;
    }
  }
  std::string text = stringify_pretty(object) + "\n";
  if (auto written = write_file_atomic(*target, text, mode); !written) return written;
  remember_written(path, std::move(text));
  return {};
}

}  // namespace vl
