// `vl init --project ID --workspace ID [--no-catchup]`: ties a folder to a team project by
// writing the link file `.vorlane.json` (core/shared/paths.h) that the hooks and the relay
// read.
//
// The file goes where the folder's link is looked for: the nearest link file at or above the
// folder within its repository, else the repository's root, else the folder itself. Projects
// already in the file are kept; the project named gets the folder's path (relative to the
// repository root, or to the file's folder outside a repository) and moves to the front, so
// that this folder resolves to it. A folder belongs to the project it was linked to last:
// entries of other projects that name the same folder are removed, and a project left
// without any goes (a project without paths would make the whole file unusable). Other
// keys of the file are kept in order.
//
// Runs on the caller's thread.
#pragma once

#include <string>
#include <string_view>

#include "core/shared/error.h"

namespace vl::cli {

// 1 to 64 ASCII letters, digits, "_" and "-".
bool is_valid_link_id(std::string_view id);

struct LinkWritten {
  std::string file;  // the link file written
  std::string path;  // the folder's entry in the project's "paths"
};

// Writes the link for `folder`. Fails when the link file there cannot be read or is not a
// JSON object (it is then left as it was), and with the error of the write.
Result<LinkWritten> write_folder_link(std::string_view folder, std::string_view project_id,
                                      std::string_view workspace_id);

}  // namespace vl::cli
