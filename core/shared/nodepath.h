// Path arithmetic on text paths with the semantics of Node's POSIX path module.
//
// Paths are UTF-8 text; "/" is the only separator. Nothing here touches the file system
// except `absolute_path`, which reads the working folder for a relative path. Symbolic
// links are never resolved (see paths.h for that). No function fails; all are free of
// shared state and may be called from any thread.
#pragma once

#include <string>
#include <string_view>

namespace vl {

// The normalised absolute form (Node's path.resolve of one path): a relative path is taken
// from the working folder ("/" when that cannot be read); "." and empty components go,
// ".." removes the component before it (and is dropped at the root); the result begins
// with "/" and never ends with one except for the root itself. "" is the working folder.
std::string absolute_path(std::string_view path);

// The path from `from` to `to` (Node's path.relative): both are made absolute, their
// common leading components (compared byte for byte) are dropped, and what is left of
// `from` becomes "..". Equal paths give "". "/a/b/c" to "/a/d" is "../../d".
std::string relative_path(std::string_view from, std::string_view to);

// The parent folder (Node's path.dirname): trailing "/" are ignored; "/a/b/" is "/a",
// "/a" is "/", "a" is ".", "" is ".", "///" is "/", "/a//b" is "/a/".
std::string dirname(std::string_view path);

}  // namespace vl
