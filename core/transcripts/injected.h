// Removal of the context blocks that agents and editors inject into a prompt: the opened
// file and selection of an editor, system reminders, task notifications, local command
// echoes and hook output, each a "<tag>…</tag>" block.
//
// Pure text functions: no state, no failure, callable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace vl {

// The text with every closed injected block replaced by one line feed (tag names compared
// in any ASCII case; an unclosed opening tag stays), runs of three or more line feeds
// made two, and JS white space trimmed at both ends.
std::string strip_injected_context(std::string_view text);

// Every run of three or more line feeds made two.
std::string collapse_blank_runs(std::string text);

}  // namespace vl
