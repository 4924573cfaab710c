// The line that puts the companion program's folder on the login shell's PATH, and the
// shell quoting that this line and the agents' hook commands share.
//
// At every start the application appends, once, a marked block to the profile of the
// user's shell; the profile is only ever appended to, never rewritten. Paths are spliced
// into shell text here, so a path is written in one of three forms:
//   - letters, digits, other non-ASCII characters and "_ . / + : @ % , = -" as they are;
//   - the same with blanks (white space that is not a control character) in double quotes;
//   - anything else as a single-quoted word with every quote escaped, so that "$", "`",
//     "\", ";", "&", "|" or a quote in a folder name can never change a command.
// Control characters (a line feed, a tab, ...) and invalid UTF-8 are refused.
//
// Plain functions on the caller's thread; no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/shared/error.h"

namespace vl {

// The comment line of the block, and the one the former product wrote (either counts as
// the block being there).
inline constexpr std::string_view kShellPathMarker = "# Vorlane: 앱이 넣은 줄. vl 를 터미널에서 쓰게 한다.";
inline constexpr std::string_view kFormerShellPathMarker = "# Trevalon: 앱이 넣은 줄. vl 를 터미널에서 쓰게 한다.";

// How a text must be written to stand as one shell word.
enum class ShellTextForm {
  Plain,    // as it is
  Blanks,   // in double quotes (it holds blanks, nothing else that a shell reads)
  Special,  // as an escaped single-quoted word
  Refused,  // holds a control character or invalid UTF-8
};
ShellTextForm shell_text_form(std::string_view text);

// `text` in single quotes for a POSIX shell, each "'" written as '\''.
std::string posix_single_quoted(std::string_view text);
// `text` in single quotes for fish, each "\" written as \\ and each "'" as \'.
std::string fish_single_quoted(std::string_view text);

// The profile of a shell, relative to the home folder, chosen by the shell's name (the last
// component of its path, trailing "/" ignored): zsh ".zshrc"; bash ".bashrc" (a bash user's
// ~/.profile stays in charge of login shells; a new ~/.bash_profile would stop bash from
// reading it, so none is ever made); sh, ksh, dash ".profile"; fish
// ".config/fish/config.fish". None for any other shell.
std::optional<std::string> shell_profile_name(std::string_view shell);

// The profile line that puts `dir` first on the PATH. A `dir` inside `home` is written as
// "$HOME/..." : `export PATH="$HOME/.vorlane/bin:$PATH"`, for fish
// `fish_add_path "$HOME/.vorlane/bin"`. A folder with other characters is written whole as an
// escaped single-quoted word (`export PATH='/x/a$b/bin':"$PATH"`). Fails (Invalid) for a
// folder with a control character or invalid UTF-8.
Result<std::string> path_export_line(std::string_view dir, std::string_view shell, std::string_view home);

struct ShellProfileResult {
  std::optional<std::string> profile;  // none when the shell has no profile here
  bool added = false;                  // the block was appended by this call
  std::optional<Error> error;          // why nothing was appended, when that was a failure
};

// Appends the marked block (an empty line, the marker, the PATH line) to the profile of
// `shell` in `home` unless the profile already mentions the marker, the former marker,
// `bin_dir`, its line, or the former data folder's name of it or its line (plain substring
// tests, so a commented-out line counts too). The profile and its folder are made when
// missing (0600, 0700); an unreadable profile counts as empty. Never fails: a refused
// folder, or a failed append, gives added = false with the error.
ShellProfileResult add_bin_to_shell_profile(std::string_view bin_dir, std::string_view shell,
                                            std::string_view home);

}  // namespace vl
