// Version texts of the application ("1.0.6", "v2.1", "1.2.0-beta.2"): checking, parsing and
// ordering them. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

struct ParsedVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string label;  // the pre-release label; empty without one
};

// Leading white space skipped, then the run of ASCII digits that follows; 0 without a
// digit or when the value does not fit ("12abc" 12, "x1" 0).
std::uint64_t parse_version_number(std::string_view piece);

// Trimmed, one leading "v" removed; the core before the first "-" gives major, minor and
// patch (missing parts 0); the label runs from the first "-" to the next one or the end.
ParsedVersion parse_version(std::string_view text);

// An optional leading "v"; one to three "."-separated parts of one to six ASCII digits;
// optionally "-" and a label of 1 to 32 ASCII letters, digits or ".". The text is taken as
// given (callers trim first).
bool is_valid_version(std::string_view text);

// True only when `a` is strictly newer than `b`: numbers first; on equal numbers a version
// without a label is newer than one with a label, and labels compare byte by byte.
bool is_newer_version(std::string_view a, std::string_view b);

}  // namespace vl
