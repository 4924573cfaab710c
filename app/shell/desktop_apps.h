// Installed applications as desktop entries: the `.desktop` files in the `applications`
// folders of the XDG data folders. The shortcut row keeps entry paths; this module reads an
// entry into what the row shows and starts (its name, its icon, its program as an argument
// list), finds the desktop's default file manager and web browser, and tells whether an
// entry's program runs.
//
// An entry's Exec value is split into words as desktop entries quote them and every field
// code (%f, %U, %i, …) is dropped, so starting an entry never goes through a shell and never
// takes an argument from anywhere but the entry itself.
//
// Plain functions on the caller's thread; readers are lenient (a missing or malformed entry
// reads as none). Entries, icon files and the MIME defaults lists are read only when they are
// regular files within their size limits (read_file_limited), so that a FIFO or a huge file
// reads as none at once. desktop_app_icon needs the Qt GUI application (user-interface
// thread); read_icon_file does not, so that the file is read and decoded on a job.
#pragma once

#include <QImage>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/settings.h"
#include "core/os/processes.h"
#include "core/shared/error.h"

namespace vl::app {

inline constexpr std::size_t kMaxDesktopEntryBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxIconFileBytes = std::size_t{8} << 20;
inline constexpr std::size_t kMaxMimeListBytes = std::size_t{1} << 20;
// An icon file that claims more pixels than this is not decoded.
inline constexpr int kMaxIconFileSide = 4096;

struct DesktopApp {
  std::string path;               // the entry file
  std::string name;               // read_display_name of the entry
  std::string icon;               // its Icon: a theme icon name or an absolute file; may be empty
  std::vector<std::string> argv;  // its Exec, split, field codes dropped; never empty
  bool terminal = false;          // Terminal=true: the program runs in a terminal window
  std::string wm_class{};         // its StartupWMClass: the class of its windows; may be empty

  bool operator==(const DesktopApp&) const = default;
};

// The folders that hold installed entries, the user's first: $XDG_DATA_HOME (an absolute
// path, else ~/.local/share) and each absolute folder of $XDG_DATA_DIRS (else /usr/local/share
// and /usr/share), each with "/applications" appended; duplicates left out.
std::vector<std::string> xdg_application_dirs();

// An Exec value as argument words: the value's own escapes (\s, \n, \t, \r, \\) undone, words
// split at unquoted blanks, double-quoted words taken whole with \", \`, \$ and \\ undone,
// "%%" kept as "%" and every other field code (a "%" and the letter after it) dropped; a word
// that held only a field code is dropped with it. Invalid for an unclosed quote, a lone "%"
// at the end, or no word left.
Result<std::vector<std::string>> split_exec(std::string_view exec);

// The entry at `path` as an application: none unless the path ends in ".desktop", names a
// regular file whose [Desktop Entry] group says Type=Application, is not Hidden=true and has
// an Exec that split_exec takes.
std::optional<DesktopApp> read_desktop_app(const std::string& path);

// The entry file of the desktop-file ID `id` ("org.gnome.Nautilus.desktop") in the first of
// `dirs` that has it: <dir>/<id>, else with dashes read as subfolder separators from the left
// ("kde4-dolphin.desktop" as kde4/dolphin.desktop). None for an ID that is not a plain file
// name ending in ".desktop".
std::optional<std::string> find_desktop_entry(std::string_view id, const std::vector<std::string>& dirs);

// The applications a user may pick for the shortcut row: the `.desktop` files of `dirs` and
// their subfolders, one per desktop-file ID (the first folder that has it, so a user's entry
// hides a system one of the same ID), that read_desktop_app takes and that are meant for a
// menu: not NoDisplay=true, and not one of the desktop's settings modules (an ID beginning
// with "kcm_"). Sorted by name (Unicode lower case), then path.
std::vector<DesktopApp> list_installed_apps(const std::vector<std::string>& dirs);

// Whether `path` is an installed entry: a file (links followed) whose folder, resolved, is
// one of `dirs` (also resolved) or lies inside one, at any depth.
bool is_installed_entry(const std::string& path, const std::vector<std::string>& dirs);

// The program name that identifies the entry's processes: the last path component of its
// first Exec word, or of the program it starts through `env` (the first word after `env`'s
// options and variable settings).
std::string app_program_name(const DesktopApp& app);

// Whether a process of `program` is in `processes`: one whose first argument's last path
// component is `program`, or whose kernel short name is `program` cut to 15 bytes. A zombie
// does not count; an empty name never matches. With `uid`, only that user's processes count
// (one whose owner is unknown does not).
bool program_running(std::string_view program, const std::vector<os::RawProcess>& processes,
                     std::optional<std::uint32_t> uid = std::nullopt);

// The argument list that starts the entry: its Exec words with the program found (a bare
// name on `path_list`; a path must be an executable regular file), and for Terminal=true
// inside the user's terminal: `x-terminal-emulator -e …`, else the program named by
// `terminal_var` (the TERMINAL variable: a name on `path_list` or an executable path) with
// "-e", else `xterm -e …`. Never a shell. NotFound naming the program when it is missing or
// not executable, or naming "x-terminal-emulator" when no terminal is installed.
Result<std::vector<std::string>> launch_command(const DesktopApp& app, std::string_view path_list,
                                                std::string_view terminal_var);

// The MIME-applications lists, in the order the XDG rules give them precedence: for each of
// $XDG_CONFIG_HOME (else ~/.config), the folders of $XDG_CONFIG_DIRS (else /etc/xdg), and
// the `applications` folders of xdg_application_dirs: "<desktop>-mimeapps.list" for each
// name of $XDG_CURRENT_DESKTOP (lower-cased), then "mimeapps.list".
std::vector<std::string> mimeapps_lists();

// The desktop-file ID of the default application for `mime`, read from the files directly:
// the first installed (found in `app_dirs`) ID of the "[Default Applications]" entries of
// `lists` in order; else of their "[Added Associations]"; else the first entry of `app_dirs`
// (in order, files sorted by name) that is an application listing `mime` in MimeType=. An
// association that a list of higher precedence puts under "[Removed Associations]" is
// skipped. None when nothing is found.
std::optional<std::string> mime_default_app(std::string_view mime, const std::vector<std::string>& lists,
                                            const std::vector<std::string>& app_dirs);

// The default shortcut row: the default application of folders ("inode/directory") as the
// file manager and of web addresses ("x-scheme-handler/https") as the browser, each found in
// `dirs`; an application "exists" when read_desktop_app reads it. `query` stands for
// mime_default_app.
DockDefaults dock_defaults_from(const std::function<std::optional<std::string>(std::string_view mime)>& query,
                                const std::vector<std::string>& dirs);
// dock_defaults_from over this desktop's MIME-applications lists and folders.
DockDefaults desktop_dock_defaults();

// The entry's icon as a 64 × 64 premultiplied RGBA image: its Icon file when that is an
// absolute path, else the icon theme's icon of that name, else the icon of that name that the
// entry's own data folder holds (entry_folder_icon_file), else the theme's generic
// application icon, else a plain rounded tile with the name's first letter. Never null while
// a Qt GUI application exists (null without one).
QImage desktop_app_icon(const DesktopApp& app);
// The same with the entry's icon file already read (read_icon_file of its Icon path, or of
// entry_folder_icon_file for a theme name; null when there is none or it could not be read):
// only the theme is asked here.
QImage desktop_app_icon(const DesktopApp& app, const QImage& file_icon);

// The file of the icon `name` (a theme icon name, or a file name with .png, .svg or .xpm)
// in the data folder of the entry at `entry_path` (the folder above its "applications"
// folder): its hicolor icon of the row's size, else the scalable one, else the nearest larger
// and then smaller size, else its pixmaps file; empty when there is none or `name` is not a
// plain file name. The theme searches the data folders of this process's environment, and a
// login start's environment may lack the folder an entry was chosen from (an XDG_DATA_DIRS
// without /usr/share); a stored entry still finds the icon its package installed beside it.
std::string entry_folder_icon_file(const std::string& entry_path, std::string_view name);

// The image in the icon file `path` (an absolute path): null when it is not a regular file of
// at most kMaxIconFileBytes, not an image, or larger than kMaxIconFileSide on a side. Any
// thread.
QImage read_icon_file(const std::string& path);

}  // namespace vl::app
