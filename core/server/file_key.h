// File-name keys: any text turned into a name that is safe as one path component.
// Pure function; any thread.
#pragma once

#include <string>
#include <string_view>

namespace vl {

// Keeps ASCII letters, digits, "-", "." and "_"; every other character becomes "_" once per
// UTF-16 code unit (a character above U+FFFF becomes "__"), so the key has as many
// characters as the text has UTF-16 code units. An ill-formed UTF-8 sequence counts as one
// U+FFFD per maximal subpart, so it becomes one "_". Never fails; an empty text gives an
// empty key.
std::string sanitize_file_key(std::string_view text);

}  // namespace vl
