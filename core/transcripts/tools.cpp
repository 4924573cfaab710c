#include "core/transcripts/tools.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/shared/regex.h"
#include "core/shared/text.h"
#include "core/transcripts/injected.h"

namespace vl {
namespace {

// A line that starts with an opening or closing tag.
const Pattern kTagLine{"^" VL_RE_JS_SPACE "*</?[a-zA-Z][a-zA-Z0-9_-]*>"};
// Notices an agent puts into the prompt text rather than the person.
const Pattern kNoticeLine{ascii_case_insensitive(R"(^\[(system notification|request interrupted|image:))")};
// Test runners, each found as a word of its own in a shell command.
constexpr std::array<std::string_view, 8> kTestRunners = {"test",  "vitest",  "jest",  "pytest",
                                                          "go test", "cargo test", "rspec", "phpunit"};

constexpr std::array<std::string_view, 13> kEditTools = {
    "Edit",        "edit",        "Write",       "write",        "replace",
    "MultiEdit",   "edit_file",   "write_file",  "apply_patch",  "delete_file",
    "create_file", "NotebookEdit", "search_replace"};
constexpr std::array<std::string_view, 19> kSearchTools = {
    "Grep",           "Glob",           "Read",           "glob",           "grep",
    "WebFetch",       "list_dir",       "WebSearch",      "read_file",      "web_fetch",
    "web_search",     "read_lints",     "file_search",    "list_directory", "read_many_files",
    "codebase_search", "glob_file_search", "google_web_search", "search_file_content"};
constexpr std::array<std::string_view, 5> kShellTools = {"Bash", "shell", "shell_command", "run_terminal_cmd",
                                                         "run_shell_command"};

// A letter, digit or "_" of ASCII: a character of a word, as a regular expression's \b sees
// it (any byte of a multi-byte character is none).
bool is_word_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether a runner of kTestRunners stands in `command` with no word character right before
// or after it: what \b(?:test|vitest|...)\b finds, without compiling a pattern for every
// shell command a hook reports.
bool names_test_runner(std::string_view command) {
  for (std::string_view runner : kTestRunners) {
    for (std::size_t at = command.find(runner); at != std::string_view::npos; at = command.find(runner, at + 1)) {
      const std::size_t end = at + runner.size();
      if ((at == 0 || !is_word_byte(command[at - 1])) && (end == command.size() || !is_word_byte(command[end])))
        return true;
    }
  }
  return false;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool dropped_line(std::string_view line) {
  const std::string_view t = js_trim(line);
  if (t.empty()) return false;
  if (t.starts_with("```") || t.starts_with("~~~")) return true;
  // Each pattern needs a character a plain line seldom has, so a hook with a plain prompt
  // compiles neither.
  const re2::StringPiece tp(t.data(), t.size());
  return (t.find('<') != std::string_view::npos && RE2::PartialMatch(tp, kTagLine)) ||
         (t.front() == '[' && RE2::PartialMatch(tp, kNoticeLine));
}

}  // namespace

std::optional<std::string> clean_prompt(std::optional<std::string_view> text) {
  if (!text || text->empty()) return std::nullopt;
  const std::string stripped = strip_injected_context(*text);
  std::string joined;
  const std::string_view s = stripped;
  std::size_t start = 0;
  bool first = true;
  while (start <= s.size()) {
    std::size_t end = s.find('\n', start);
    if (end == std::string_view::npos) end = s.size();
    const std::string_view line = s.substr(start, end - start);
    if (!dropped_line(line)) {
      if (!first) joined += '\n';
      joined += js_trim_end(line);
      first = false;
    }
    start = end + 1;
  }
  std::string result(js_trim(collapse_blank_runs(std::move(joined))));
  if (result.empty()) return std::nullopt;
  if (utf16_length(result) <= kPromptMaxUnits) return result;
  std::string cut(truncate_utf16(result, kPromptMaxUnits));
  cut += "…";
  return cut;
}

std::string_view classify_tool(std::string_view name, std::optional<std::string_view> command) {
  if (listed(kEditTools, name)) return "edit";
  if (listed(kSearchTools, name)) return "search";
  if (!listed(kShellTools, name)) return "other";
  if (!command) return "command";
  return names_test_runner(*command) ? "test" : "command";
}

std::optional<std::string> tool_command(const Json* tool_input) {
  const Json* command = tool_input ? json_find(*tool_input, "command") : nullptr;
  if (!command) return std::nullopt;
  if (command->is_string()) return command->get<std::string>();
  if (auto parts = json_string_list(command)) {
    std::string joined;
    for (const auto& p : *parts) {
      if (!joined.empty()) joined += ' ';
      joined += p;
    }
    return joined;
  }
  return std::nullopt;
}

}  // namespace vl
