// The Unicode library, loaded the first time a text needs it.
//
// Lower-casing beyond ASCII and international domain names need the Unicode library, but
// most texts are plain ASCII: loading the library at start would cost every run of the
// companion program that hooks start, for nothing. So the library is opened on the first call
// that needs it (once per process, thread-safe) and its functions are found by name.
//
// When the library cannot be opened, each function says so by returning nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vl {

// `text` lower-cased by the root locale's rules (the same whatever the user's locale), with
// invalid UTF-8 replaced by U+FFFD. Nothing when the library cannot be loaded.
std::optional<std::string> unicode_lower_root(std::string_view text);

// The ASCII form of a domain name by UTS #46 as browsers use it (non-transitional, joiners and
// bidi checked; empty labels, label and name lengths and hyphen placement tolerated). Nothing
// when the name is refused or the library cannot be loaded.
std::optional<std::string> unicode_domain_to_ascii(std::string_view domain);

}  // namespace vl
