/*
 * Builds the PATH line for a shell and appends it once to that shell's profile.
 * add_bin_to_shell_profile picks the profile by shell name, has path_export_line write the line,
 * searches the existing text for signs of an earlier entry, and only then writes. shell_text_form
 * decides which quoting a path needs, and the line builder relies on its verdict, so a character
 * newly accepted there as plain must also be harmless inside double quotes.
 */
#include "core/agent/shell_path.h"

#include "core/shared/fs.h"
#include "core/shared/nodepath.h"
#include "core/shared/text.h"

namespace vl {
namespace {

bool is_plain_ascii(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '_': case '.': case '/': case '+': case ':': case '@': case '%': case ',': case '=': case '-':
      return true;
    default:
      return false;
  }
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f); }

// The last component of a shell's path, trailing "/" ignored.
std::string_view shell_name(std::string_view shell) {
  while (!shell.empty() && shell.back() == '/') shell.remove_suffix(1);
  std::size_t slash = shell.rfind('/');
  return slash == std::string_view::npos ? shell : shell.substr(slash + 1);
}

// The data folder's former name in `bin_dir`: the first "/.vorlane/" made "/.trevalon/",
// else a final "/.vorlane" made "/.trevalon"; otherwise `bin_dir` itself.
std::string former_bin_dir(std::string_view bin_dir) {
  std::string out(bin_dir);
  if (std::size_t at = out.find("/.vorlane/"); at != std::string::npos) {
    // The counts 10 here and 9 below are the lengths of the searched texts. "/home/u/.vorlane/bin"
    // becomes "/home/u/.trevalon/bin".
    out.replace(at, 10, "/.trevalon/");
  } else if (out.ends_with("/.vorlane")) {
    out.replace(out.size() - 9, 9, "/.trevalon");
  }
  return out;
}

}  // namespace

// The form only climbs, from Plain to Blanks to Special, while a refused character ends the scan
// at once. "a b" gives Blanks; "a b$c" gives Special, and later blanks cannot lower it. Empty text
// is Plain.
ShellTextForm shell_text_form(std::string_view text) {
  ShellTextForm form = ShellTextForm::Plain;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      ++i;
      // This test comes before the blank test, so a tab or line feed is refused and not treated as
      // white space.
      if (is_control(static_cast<unsigned char>(c))) return ShellTextForm::Refused;
      if (is_plain_ascii(c)) continue;
      if (c == ' ') {
        if (form == ShellTextForm::Plain) form = ShellTextForm::Blanks;
      } else {
        form = ShellTextForm::Special;
      }
      continue;
    }
    Utf8Char ch = decode_utf8(text, i);
    // Control characters from U+0080 to U+009F take two bytes in UTF-8, so they are caught here
    // and not in the ASCII branch.
    if (!ch.valid || is_control(ch.cp)) return ShellTextForm::Refused;
    i += ch.length;
    if (is_js_space(ch.cp) && form == ShellTextForm::Plain) form = ShellTextForm::Blanks;
  }
  return form;
}

std::string posix_single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // A POSIX single-quoted string cannot contain a quote, so the string is closed, an escaped
      // quote is added, and a new string is opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string fish_single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // Inside single quotes fish still reads a backslash before a quote or another backslash as an
    // escape, so both characters need one.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

std::optional<std::string> shell_profile_name(std::string_view shell) {
  std::string_view name = shell_name(shell);
  if (name == "zsh") return ".zshrc";
  if (name == "bash") return ".bashrc";
  if (name == "sh" || name == "ksh" || name == "dash") return ".profile";
  if (name == "fish") return ".config/fish/config.fish";
  return std::nullopt;
}

Result<std::string> path_export_line(std::string_view dir, std::string_view shell, std::string_view home) {
  const bool fish = shell_name(shell) == "fish";
  std::string_view rest = dir;
  bool in_home = false;
  // The slash test keeps a sibling out: with home "/home/u", "/home/user/bin" is not inside it.
  // The size test must come first, since it makes the index valid; `dir` equal to `home` therefore
  // counts as outside.
  if (!home.empty() && dir.size() > home.size() && dir.starts_with(home) && dir[home.size()] == '/') {
    rest = dir.substr(home.size() + 1);
    in_home = true;
  }
  // Only the part below home is judged at this point, so a special character in the home path
  // itself does not prevent the "$HOME/" form.
  switch (shell_text_form(rest)) {
    case ShellTextForm::Refused:
      return fail(ErrorKind::Invalid, "the folder's path holds a control character or is not UTF-8",
                  to_valid_utf8(dir));
    case ShellTextForm::Plain:
    case ShellTextForm::Blanks: {
      // Double quotes serve both forms, because they let the shell expand $HOME while keeping
      // blanks in one word.
      std::string shown = in_home ? "$HOME/" + std::string(rest) : std::string(dir);
      return fish ? "fish_add_path \"" + shown + "\"" : "export PATH=\"" + shown + ":$PATH\"";
    }
    case ShellTextForm::Special:
      break;
  }
  // The home folder itself may hold anything, but it is only ever written as "$HOME".
  if (shell_text_form(dir) == ShellTextForm::Refused)
    return fail(ErrorKind::Invalid, "the folder's path holds a control character or is not UTF-8",
                to_valid_utf8(dir));
  // Single quotes would stop $HOME from expanding, so the full path is written. $PATH needs its
  // own double quotes for the same reason.
  return fish ? "fish_add_path " + fish_single_quoted(dir)
              : "export PATH=" + posix_single_quoted(dir) + ":\"$PATH\"";
}

ShellProfileResult add_bin_to_shell_profile(std::string_view bin_dir, std::string_view shell,
                                            std::string_view home) {
  ShellProfileResult out;
  auto name = shell_profile_name(shell);
  // For an unknown shell the result holds neither a profile nor an error.
  if (!name) return out;
  const std::string path = join_path(home, *name);
  // Set before the steps that can fail, so a result with an error still names the profile
  // concerned.
  out.profile = path;
  // The line is built before anything is written, so a refused folder leaves the disk untouched.
  auto line = path_export_line(bin_dir, shell, home);
  if (!line) {
    out.error = line.error();
    return out;
  }
  const std::string text = try_read_file(path).value_or(std::string());
  auto mentions = [&](std::string_view needle) {
    // find reports an empty needle at position 0 of any text, so without this test an empty
    // argument would look like an existing entry.
    return !needle.empty() && text.find(needle) != std::string::npos;
  };
  // Both spellings are needed: a line written with "$HOME/.vorlane/bin" does not contain the
  // absolute path in `bin_dir`.
  if (mentions(kShellPathMarker) || mentions(kFormerShellPathMarker) || mentions(bin_dir) || mentions(*line))
    return out;
  const std::string former = former_bin_dir(bin_dir);
  if (former != bin_dir) {
    if (mentions(former)) return out;
    if (auto former_line = path_export_line(former, shell, home); former_line && mentions(*former_line))
      return out;
  }
  (void)ensure_dir(dirname(path));
  std::string block;
  // Without this line feed the block's leading one would merely end an unfinished last line, and
  // no empty line would separate the two.
  if (!text.empty() && text.back() != '\n') block += '\n';
  block += '\n';
  block += kShellPathMarker;
  block += '\n';
  block += *line;
  block += '\n';
  // The result of ensure_dir is dropped above, so the append is the step that reports a profile
  // that cannot be written.
  if (auto appended = append_file(path, block, 0600); !appended) {
    out.error = appended.error();
    return out;
  }
  out.added = true;
  return out;
}

}  // namespace vl
