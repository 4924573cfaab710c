// The installed layout and the desktop entries that go with it: whether the running program
// is an installed one, the text of a desktop entry (with its Exec value quoted as desktop
// entries require), start at login as an XDG autostart entry, and display names.
//
// `cmake --install` puts `vorlane` and `vl` into one `bin` folder together with the marker
// file `.vorlane-installed`; only a program started from such a folder is "installed", and
// only an installed program changes the machine. A program run from a build folder is not.
//
// Plain functions on the caller's thread; file errors come back as values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/shared/error.h"

namespace vl::app {

// The marker beside the installed programs.
inline constexpr std::string_view kInstalledMarkerName = ".vorlane-installed";
// The autostart entry's file name.
inline constexpr std::string_view kAutostartEntryName = "vorlane.desktop";

struct InstalledLayout {
  std::string bin_dir;  // the folder of the installed programs
  std::string app;      // <bin_dir>/vorlane, the running program
  std::string vl;       // <bin_dir>/vl, the companion program

  bool operator==(const InstalledLayout&) const = default;
};

// The layout around the program at `exe_path`: its folder must hold the marker (a regular
// file) and an executable regular file `vl`. None otherwise.
std::optional<InstalledLayout> installed_layout_at(std::string_view exe_path);
// installed_layout_at of the running program; none when its path cannot be read.
std::optional<InstalledLayout> installed_layout();

// The running program's path (/proc/self/exe); empty when it cannot be read.
std::string running_program_path();
// A regular file (links followed) with at least one execute bit.
bool is_executable_file(const std::string& path);

// `path` as one program in a desktop entry's Exec value: unchanged when it holds none of
// the reserved characters, else in double quotes with `"`, "`", "$" and "\" escaped; then
// every "\" doubled (the value's own escaping) and every "%" written "%%". Invalid for a
// control character or invalid UTF-8, which no Exec value can hold.
Result<std::string> desktop_exec_program(std::string_view path);

// The autostart entry that starts `program` at login.
Result<std::string> autostart_entry_text(std::string_view program);

// $XDG_CONFIG_HOME/autostart/vorlane.desktop when XDG_CONFIG_HOME is an absolute path, else
// $HOME/.config/autostart/vorlane.desktop.
std::string autostart_entry_path();

// Whether an entry's text is switched on: false when its [Desktop Entry] group says
// Hidden=true or X-GNOME-Autostart-enabled=false.
bool autostart_entry_enabled(std::string_view text);

// Start at login: 1 enabled, 0 not enabled, 2 cannot be told (the running program is not an
// installed one).
enum class LoginItemStatus : int { Off = 0, On = 1, Unknown = 2 };
LoginItemStatus read_login_item_status();
// The same for an explicit layout and entry path.
LoginItemStatus login_item_status(const std::optional<InstalledLayout>& layout, const std::string& entry_path);

// Writes (replaces) the autostart entry for the installed program; Unavailable when the
// running program is not installed.
Status register_login_item();
// The same for an explicit layout: the entry starts `layout.app`.
Status register_login_item(const InstalledLayout& layout);
// Removes the autostart entry; a missing one is fine.
Status unregister_login_item();

// The value of `key` in a desktop entry's [Desktop Entry] group, trimmed, as written (escapes
// kept); none when the group or the key is not there. The first of a repeated key wins.
std::optional<std::string> desktop_entry_value(std::string_view text, std::string_view key);

// The name a person knows an application by: for a ".desktop" file its Name; otherwise the
// last path component; in both cases with every trailing ".app" removed.
std::string read_display_name(std::string_view path);

}  // namespace vl::app
