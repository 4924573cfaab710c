/*
 * Tells whether the running program sits in an installed folder and, from that, writes, reads or
 * removes the entry that starts it at login. The path from /proc/self/exe becomes an
 * InstalledLayout, whose program path is quoted into an Exec value and written out as entry text.
 * The login status is read back with desktop_entry_value, the same parser that display names use.
 * Nothing is kept between calls, so a status follows changes that others make to the entry file.
 */
#include "app/shell/desktop_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "app/shell/desktop.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

// Desktop entries are a few kilobytes; a larger file is not read.
constexpr std::size_t kMaxEntryBytes = std::size_t{1} << 20;

// A path with one of these needs double quotes. "%" is not among them because it is doubled
// whether or not the word is quoted.
constexpr std::string_view kReservedInExec = " \t\n\"'\\><~|&;$*?#()`";

// "/opt/bin/vl" gives "/opt/bin" and "/vl" gives "/"; a path without a slash gives an empty
// string, which callers must tell apart from the root.
std::string parent_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

bool is_regular(const std::string& path) {
  auto status = file_status(path);
  return status && status->kind == FileKind::Regular;
}

std::string without_app_suffix(std::string name) {
  while (name.ends_with(".app")) name.resize(name.size() - 4);
  return name;
}

}  // namespace

std::optional<std::string> desktop_entry_value(std::string_view text, std::string_view key) {
  bool in_group = false;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // One past the end is what stops the loop, so a last line without a newline is still read.
    pos = end == std::string_view::npos ? text.size() + 1 : end + 1;
    line = unicode_trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header switches matching off again, so a Name inside an action's group is
      // not taken for the application's own.
      in_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_group) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // The key must match whole, so "Name[de]" does not answer for "Name". Only the first "="
    // splits the line: "Exec=env A=1 prog" gives "env A=1 prog".
    if (unicode_trim(line.substr(0, eq)) == key) return std::string(unicode_trim(line.substr(eq + 1)));
  }
  return std::nullopt;
}

std::optional<InstalledLayout> installed_layout_at(std::string_view exe_path) {
  if (exe_path.empty() || exe_path.front() != '/') return std::nullopt;
  std::string dir = parent_of(exe_path);
  if (dir.empty()) return std::nullopt;
  InstalledLayout layout{dir, std::string(exe_path), join_path(dir, "vl")};
  if (!is_regular(join_path(dir, kInstalledMarkerName)) || !is_executable_file(layout.vl)) return std::nullopt;
  return layout;
}

bool is_executable_file(const std::string& path) {
  auto status = file_status(path);
  // Any one of the owner, group and other bits is enough; this does not tell whether the current
  // user may run the file.
  return status && status->kind == FileKind::Regular && (status->mode & 0111) != 0;
}

std::string running_program_path() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink cuts a long path without an error, so a result that fills the buffer may be
  // incomplete and counts as unreadable.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::string();
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::optional<InstalledLayout> installed_layout() { return installed_layout_at(running_program_path()); }

Result<std::string> desktop_exec_program(std::string_view path) {
  if (!is_valid_utf8(path)) return fail(ErrorKind::Invalid, "the path is not valid UTF-8", std::string(to_valid_utf8(path)));
  // Unsigned, so that the bytes of non-ASCII letters do not compare as negative and pass for
  // control characters.
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) return fail(ErrorKind::Invalid, "the path holds a control character", to_valid_utf8(path));
  }
  std::string word;
  if (path.find_first_of(kReservedInExec) == std::string_view::npos) {
    word = std::string(path);
  } else {
    word = "\"";
    for (char c : path) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') word += '\\';
      word += c;
    }
    word += '"';
  }
  // The value's own escaping comes second, over the finished word. For /a$b the quoted word is
  // "/a\$b" and the value is "/a\\$b"; a backslash in the path ends up as four.
  std::string value;
  for (char c : word) {
    if (c == '\\') value += '\\';
    if (c == '%') value += '%';
    value += c;
  }
  return value;
}

Result<std::string> autostart_entry_text(std::string_view program) {
  auto exec = desktop_exec_program(program);
  if (!exec) return std::unexpected(exec.error());
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Vorlane\n"
         "Exec=" + *exec + "\n"
         "Icon=vorlane\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::string autostart_entry_path() {
  std::string config = env_or_empty("XDG_CONFIG_HOME");
  if (config.empty() || config.front() != '/') config = join_path(env_or_empty("HOME"), ".config");
  return join_path(join_path(config, "autostart"), kAutostartEntryName);
}

// A missing key compares unequal to both texts, so an entry with neither key is on. The comparison
// is exact: "True" does not hide an entry.
bool autostart_entry_enabled(std::string_view text) {
  if (desktop_entry_value(text, "Hidden") == "true") return false;
  if (desktop_entry_value(text, "X-GNOME-Autostart-enabled") == "false") return false;
  return true;
}

LoginItemStatus login_item_status(const std::optional<InstalledLayout>& layout, const std::string& entry_path) {
  if (!layout) return LoginItemStatus::Unknown;
  auto text = try_read_file_limited(entry_path, kMaxEntryBytes);
  // An entry that is missing, unreadable or over the size limit reads as Off, not Unknown.
  return text && autostart_entry_enabled(*text) ? LoginItemStatus::On : LoginItemStatus::Off;
}

LoginItemStatus read_login_item_status() { return login_item_status(installed_layout(), autostart_entry_path()); }

Status register_login_item() {
  auto layout = installed_layout();
  if (!layout) return fail(ErrorKind::Unavailable, "the running program is not an installed one");
  return register_login_item(*layout);
}

Status register_login_item(const InstalledLayout& layout) {
  auto text = autostart_entry_text(layout.app);
  if (!text) return std::unexpected(text.error());
  std::string path = autostart_entry_path();
  // The autostart folder may not exist yet for this user, so it is made before the write.
  if (auto made = ensure_dir(parent_of(path)); !made) return made;
  return write_file_atomic(path, *text);
}

Status unregister_login_item() {
  auto removed = remove_file(autostart_entry_path());
  // ENOENT means the wanted state already holds, so removing twice succeeds. No installed layout
  // is asked for here, unlike when registering.
  if (!removed && removed.error().code != ENOENT) return removed;
  return {};
}

std::string read_display_name(std::string_view path) {
  std::string p(path);
  if (p.ends_with(".desktop")) {
    if (auto text = try_read_file_limited(p, kMaxEntryBytes)) {
      if (auto name = desktop_entry_value(*text, "Name"); name && !name->empty()) return without_app_suffix(*name);
    }
  }
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Also reached by an entry that cannot be read or has no Name, which then shows its file name,
  // such as "x.desktop".
  std::size_t slash = p.rfind('/');
  return without_app_suffix(slash == std::string::npos ? p : p.substr(slash + 1));
}

}  // namespace vl::app
