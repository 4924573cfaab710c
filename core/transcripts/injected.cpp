#include "core/transcripts/injected.h"

#include <array>
#include <cstddef>
#include <unordered_map>

#include "core/shared/regex.h"
#include "core/shared/text.h"

namespace vl {
namespace {

// The opening tags of the blocks editors and agents add to a prompt; group 1 is the name.
const Pattern kInjectedBlock{ascii_case_insensitive(
    "<(ide_opened_file|ide_selection|system-reminder|task-notification|local-command-[a-z-]+|"
    "command-name|command-message|command-args|command-contents|user-prompt-submit-hook)>")};
const Pattern kBlankRun{"\\n{3,}"};

}  // namespace

std::string collapse_blank_runs(std::string text) {
  if (text.find("\n\n\n") != std::string::npos) RE2::GlobalReplace(&text, kBlankRun, "\n\n");
  return text;
}

std::string strip_injected_context(std::string_view text) {
  // Without a tag there is nothing to strip, and the block pattern need not be compiled.
  if (text.find('<') == std::string_view::npos) return std::string(js_trim(collapse_blank_runs(std::string(text))));
  // Closing tags are searched in an ASCII-lower-cased copy (same byte positions). Where a
  // closing tag is not found from one position it is not found from any later one either,
  // so each name's last answer is remembered: many unclosed tags stay linear.
  const std::string lower = to_lower_ascii(text);
  std::unordered_map<std::string, std::size_t> next_closing;
  const re2::StringPiece input(text.data(), text.size());
  std::array<re2::StringPiece, 2> groups;
  std::string out;
  std::size_t pos = 0;
  std::size_t copied = 0;
  while (pos <= text.size() &&
         kInjectedBlock->Match(input, pos, input.size(), RE2::UNANCHORED, groups.data(), 2)) {
    const auto open_start = static_cast<std::size_t>(groups[0].data() - text.data());
    const std::size_t open_end = open_start + groups[0].size();
    const std::string closing = "</" + to_lower_ascii(std::string_view(groups[1].data(), groups[1].size())) + ">";
    auto [slot, fresh] = next_closing.try_emplace(closing, 0);
    if (fresh || (slot->second != std::string::npos && slot->second < open_end)) {
      slot->second = lower.find(closing, open_end);
    }
    if (slot->second == std::string::npos) {
      pos = open_start + 1;
      continue;
    }
    out.append(text.substr(copied, open_start - copied));
    out += '\n';
    copied = pos = slot->second + closing.size();
  }
  out.append(text.substr(copied));
  return std::string(js_trim(collapse_blank_runs(std::move(out))));
}

}  // namespace vl
