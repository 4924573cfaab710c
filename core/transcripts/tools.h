// Tool categories and prompt cleaning, shared by the Codex watcher, `vl` and the relay that
// sends hook records to a team server, so that the card and the relayed record classify a
// tool call alike.
//
// Pure functions over values: no state beyond compiled patterns, callable from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/shared/json.h"

namespace vl {

// Longest prompt kept, in UTF-16 code units; a longer one is cut and gets "…".
inline constexpr std::size_t kPromptMaxUnits = 4000;

// The prompt as a person typed it: injected context blocks removed, lines that start with
// a tag, notice lines ("[Image: …]", "[System notification…", "[Request interrupted…")
// and code-fence lines dropped, line ends trimmed, blank runs collapsed, cut to
// kPromptMaxUnits (plus "…"). None for a missing text or an empty result.
std::optional<std::string> clean_prompt(std::optional<std::string_view> text);

// The category of a tool call, one of exactly "edit", "search", "command", "test" and
// "other", by its tool name (case-sensitive). A shell tool is "test" when its command runs
// a test runner (a whole word such as "test", "pytest", "go test"), else "command".
std::string_view classify_tool(std::string_view name, std::optional<std::string_view> command);
// The shell command of a tool call's input (null for none): its "command" text, or its
// "command" argument list joined by blanks; none for anything else.
std::optional<std::string> tool_command(const Json* tool_input);

}  // namespace vl
