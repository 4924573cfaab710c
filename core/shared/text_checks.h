// Checks on text that comes from other programs' files and is shown or handed on as it is.
#pragma once

#include <string_view>

namespace vl {

// True when `text` is ill-formed UTF-8 or holds a control character (C0, DEL, C1) or a mark,
// embedding, override or isolate that reorders text: in an address or a title these cut an
// argument (NUL), move a row or a terminal (line feeds, ESC) or show another text than the
// one that is there (U+202E).
bool has_control_or_bidi(std::string_view text);

}  // namespace vl
