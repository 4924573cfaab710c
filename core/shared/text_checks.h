// Checks on text that comes from other programs' files and is shown or handed on as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vl {

// True when `text` is ill-formed UTF-8 or holds a control character (C0, DEL, C1) or a mark,
// embedding, override or isolate that reorders text: in an address or a title these cut an
// argument (NUL), move a row or a terminal (line feeds, ESC) or show another text than the
// one that is there (U+202E).
bool has_control_or_bidi(std::string_view text);

// `text` made fit for one line of a log: each control character (C0, DEL, C1) escaped as
// "\n", "\r", "\t" or "\xNN" / "\u0085", each byte of an ill-formed sequence as "\xNN", and
// the result cut to at most `max_bytes` at a character boundary, ending in "…" when cut.
std::string log_line_text(std::string_view text, std::size_t max_bytes);

// `text` made fit to show as one name (a window title or class from a window system): control
// characters dropped, ill-formed sequences as U+FFFD, and at most `max_units` UTF-16 units,
// the last of them "…" when cut.
std::string shown_name_text(std::string_view text, std::size_t max_units);

}  // namespace vl
