// The input a hook hands to `vl live`: one JSON object on standard input.
//
// A hook must never break the agent, so reading is bounded and parsing salvages what it
// can: the whole input is read (the agent must never block on a full pipe), but only the
// first kHookInputLimit bytes are kept. An input within the limit is parsed whole; a longer
// one is parsed as far as it goes with the member "tool_response" (the one member that can
// be huge) skipped, keeping every member that was complete.
//
// Functions run on the caller's thread and keep no state.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/shared/error.h"
#include "core/shared/json.h"

namespace vl::cli {

inline constexpr std::size_t kHookInputLimit = std::size_t{16} << 20;
// How long reading waits for more input before it gives up on a writer that never closes.
inline constexpr int kHookInputIdleMs = 5000;

struct HookInput {
  std::string text;        // at most the limit
  bool truncated = false;  // more bytes came than were kept
  std::optional<Error> error;
};

// Reads `fd` to its end (or until nothing arrives for `idle_ms`). A terminal reads as
// empty (nothing is waited for), and so does a closed descriptor.
HookInput read_hook_input(int fd, std::size_t limit = kHookInputLimit, int idle_ms = kHookInputIdleMs);

struct ParsedHookInput {
  Json object = Json::object();  // the members read
  bool complete = false;         // the text was one well-formed JSON object
  bool salvaged = false;         // a cut input: members read before the cut
};

// Parses the hook's text. Not cut: the object when the text is exactly one JSON object,
// otherwise nothing (complete false). Cut (`truncated`): the members completed before the
// cut, "tool_response" left out; a container cut in the middle keeps its complete members.
ParsedHookInput parse_hook_input(std::string_view text, bool truncated);

}  // namespace vl::cli
