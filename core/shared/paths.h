// Real paths, git repository roots, per-folder link files, and the one-time move of the
// data folder and of environment variables from their former names.
//
// Paths are UTF-8 text. Texts that come from the file system (real paths) have invalid
// UTF-8 sequences replaced by U+FFFD. Everything here is free of
// shared state apart from the file system and the process environment, and may be called
// from any thread, except `migrate_data_home` and `copy_legacy_env_vars`, which belong to
// start-up before any other thread exists (setting variables is unsafe while other threads
// read the environment).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/shared/error.h"

namespace vl {

// Names of the data folder in the home folder, and of the per-folder link file.
inline constexpr std::string_view kDataHomeName = ".vorlane";
inline constexpr std::string_view kFormerDataHomeName = ".trevalon";
inline constexpr std::string_view kLinkFileName = ".vorlane.json";
inline constexpr std::string_view kFormerLinkFileName = ".trevalon.json";

// ---- path text --------------------------------------------------------------------------
// Pure text operations, byte for byte: nothing is resolved or normalised.

// `path` without its trailing "/" characters.
std::string_view trim_trailing_slashes(std::string_view path);
// `path` without its trailing "/" and "\" characters (folders as other programs report them).
std::string_view trim_trailing_separators(std::string_view path);

// The folder name shown for a root: trailing "/" removed, then the part after the last
// "/"; `path` unchanged when that part is empty (the empty text, only slashes).
std::string_view base_name(std::string_view path);

// True when `path` equals `folder` or begins with the folder's prefix: `folder` itself
// when it ends with "/", else `folder` + "/".
bool is_same_or_inside(std::string_view path, std::string_view folder);

// True when `inner` is longer than `outer`, begins with it and continues with "/" or "\":
// strictly inside, for folders compared without their trailing separators.
bool lies_inside_folder(std::string_view inner, std::string_view outer);

// Keeps ASCII letters, digits, "-", "." and "_"; every other character becomes "_" once per
// UTF-16 code unit (a character above U+FFFF becomes "__"), so the key has as many
// characters as the text has UTF-16 code units. An ill-formed UTF-8 sequence counts as one
// U+FFFD per maximal subpart, so it becomes one "_". Never fails; an empty text gives an
// empty key. The result is safe as one path component.
std::string sanitize_file_key(std::string_view text);

// ---- real paths and repositories ------------------------------------------------------

// absolute_path(path) with symbolic links resolved as far as the path exists: the longest
// existing ancestor is resolved by the system and the missing components are appended to
// it unchanged. Never fails: when not even "/" resolves, the absolute form is returned.
std::string resolve_real_path(std::string_view path);

// The nearest folder at or above `path` (resolved through its real path) that is the root
// of a git working tree: its ".git" is a folder holding a regular file "HEAD", or a file
// whose UTF-8 text begins with "gitdir:". None when the path does not exist, lies inside a
// ".git" folder, or no root is found up to "/".
std::optional<std::string> find_repo_root(std::string_view path);

// ---- link files -----------------------------------------------------------------------

// What a link file says about a folder: the folder holding the link file, its
// "workspace" value and the project id chosen for the folder.
struct LinkProject {
  std::string folder;
  std::string workspace;
  std::string project_id;

  bool operator==(const LinkProject&) const = default;
};

// Finds the nearest link file (`.vorlane.json`, else `.trevalon.json`) at or above the
// real path of `folder`, searching up to the folder's repository root (included) or "/",
// and chooses the project whose "paths" cover the folder; paths are relative to the
// repository root, or to the link file's folder outside any repository. Uncovered folders
// get "default", else the first project.
// Returns none when there is no link file or it does not have the required shape (it is
// then ignored); an error (kind Io or Parse) whose message is "<link file path>: <reason>"
// when the file exists but cannot be read, is not UTF-8 or is not JSON.
Result<std::optional<LinkProject>> resolve_link_project(std::string_view folder);

// The folder a "paths" entry of a link file names, relative to its base: the entry without
// one leading "./" and without trailing "/"; "." for the base itself (also for an entry
// that becomes empty). Two entries name the same folder when these are equal.
std::string_view link_entry_folder(std::string_view entry);

// ---- former names ---------------------------------------------------------------------

// Moves `<home>/.trevalon` to `<home>/.vorlane` when the former is a real folder (not a
// link) and the latter does not exist, and leaves a symbolic link `.trevalon` -> ".vorlane"
// (relative) behind; when the link cannot be made the move is undone. An empty home makes
// both names relative to the working folder. Reports nothing: any failure leaves both
// names as they were. Start-up only, before other threads exist.
void migrate_data_home(std::string_view home);

using EnvPair = std::pair<std::string, std::string>;
// The process environment as (name, value) pairs in the order the system lists it; the
// bytes are kept as they are.
using EnvSnapshot = std::vector<EnvPair>;

EnvSnapshot take_env_snapshot();

// Walks `snapshot` from `position` (advanced past each pair looked at) and returns the
// next pair to set: ("VORLANE_" + rest, value) for a variable named "TREVALON_" + rest
// whose new name occurs nowhere in the snapshot. None at the end. Sets nothing.
std::optional<EnvPair> next_legacy_env_var(const EnvSnapshot& snapshot, std::size_t& position);

// Takes a snapshot, collects every pair next_legacy_env_var yields, then sets them in the
// process environment. Start-up only, before other threads exist.
void copy_legacy_env_vars();

}  // namespace vl
