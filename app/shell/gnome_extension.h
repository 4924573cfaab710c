// Vorlane's GNOME Shell extension: GNOME Shell lets no other program raise a window or hold
// a global key on Wayland, so a small extension of ours does both on the application's behalf
// over the session bus (bus name app.vorlane.Shell, object /app/vorlane/Shell, interface
// app.vorlane.Shell). Its texts live in app/gnome/ and are compiled in; the installed
// application writes them into the user's extensions folder at start on a GNOME session.
// GNOME finds an extension put there only at its next start, and runs it only once it is
// turned on: the application turns it on once, in the user's GNOME settings (org.gnome.shell
// enabled-extensions, through gsettings), so that it runs from the next login, and says so
// once; until the extension answers on the bus the settings and a window switch say what is
// still missing.
//
// Plain functions on the caller's thread; file errors come back as values.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/os/window_system.h"
#include "core/shared/error.h"

namespace vl::app {

// The extension and its service are named once, beside the window route that calls it.
using os::kGnomeExtensionUuid;
using os::kGnomeShellInterface;
using os::kGnomeShellPath;
using os::kGnomeShellService;

// A GNOME session: XDG_CURRENT_DESKTOP (a colon-separated list) names GNOME, in any case.
bool is_gnome_desktop(std::string_view current_desktop);

// The major version in the output of `gnome-shell --version` ("GNOME Shell 43.9" → 43).
std::optional<int> gnome_shell_major(std::string_view version_output);
// `gnome-shell --version` run on this machine; none when it cannot run or says nothing readable.
std::optional<int> installed_gnome_shell_major();

// The extension's two files for a shell of major version `major`: GNOME 43 and 44 load the
// init() form, 45 and later the ES module form. metadata.json lists the versions of its form,
// and `major` itself, so that a newer shell than we know still loads it.
struct GnomeExtensionFiles {
  std::string metadata;
  std::string extension;
};
GnomeExtensionFiles gnome_extension_files(int major);

// <user data folder>/gnome-shell/extensions/<uuid>: $XDG_DATA_HOME when absolute, else
// `home`/.local/share, as GNOME Shell looks for user extensions.
std::string gnome_extension_folder(std::string_view home);

// Writes the files for `major` into `folder` (made when missing); a file that already holds
// its text is left alone. True when something was written.
Result<bool> install_gnome_extension(const std::string& folder, int major);

// Whether the extension answers: its bus name has an owner on the session bus at `address`
// (empty: DBUS_SESSION_BUS_ADDRESS). False without a bus.
bool gnome_extension_running(const std::string& address = {});

// The user's GNOME Shell settings for extensions (schema org.gnome.shell).
struct GnomeShellSettings {
  std::vector<std::string> enabled;   // enabled-extensions
  std::vector<std::string> disabled;  // disabled-extensions: turned off by the user
  bool user_extensions_off = false;   // disable-user-extensions
};
// Read through `gsettings` (which honours GSETTINGS_BACKEND and GSETTINGS_SCHEMA_DIR); none
// without the tool, the schema or a value it prints readably. Runs gsettings: not on the
// interface thread. The answer is kept for gnome_extension_hint.
std::optional<GnomeShellSettings> read_gnome_shell_settings();

// A string array as gsettings prints it ("['a', 'b']", "@as []"); none for anything else.
std::optional<std::vector<std::string>> parse_gvariant_strings(std::string_view text);
// The same array in the form gsettings reads back.
std::string gvariant_strings(const std::vector<std::string>& items);

// What turning the extension on in the user's settings found or did.
enum class GnomeExtensionSwitch {
  TurnedOn,           // added to enabled-extensions now
  AlreadyOn,          // listed there already
  TurnedOffByUser,    // the user turned it off (disabled-extensions): left so
  UserExtensionsOff,  // disable-user-extensions is set: left to the user, who is told
  Unreadable,         // no gsettings, no GNOME Shell schema, or a value it cannot write back
};
// Adds the extension to enabled-extensions, keeping the rest of the list as it is, unless
// the user turned it off or user extensions are off.
GnomeExtensionSwitch turn_on_gnome_extension();

// What the user sees while the extension does not answer, in the user's language, as the
// settings stand: that it starts after the next login (turned on), the key that keeps user
// extensions off and how to change it, or how to turn it on. From the settings as last read
// (the start reads them on its set-up thread; the hint itself asks the first time only when
// nothing read them yet).
std::string gnome_extension_hint();

// A GNOME session on Wayland, where windows and the global key go through the extension.
bool gnome_wayland_session();
// The hint while the extension is wanted (a GNOME Wayland session) and does not answer on
// the session bus; empty otherwise.
std::string gnome_extension_note();

// That the application turned the extension on and how to turn it off, once per data folder
// (gnome-extension.turned-on.noticed) after it did; else, once (gnome-extension.noticed), the
// note while it applies.
void notice_gnome_extension_once(const std::string& data_home);

// Puts the extension in place for the installed GNOME Shell of a GNOME session (nothing
// elsewhere) and, once per data folder (gnome-extension.turned-on), turns it on for the next
// login; a line in the application log says what it did or why it could not.
void put_gnome_extension_in_place(std::string_view home, const std::string& data_home,
                                  const std::function<void(std::string_view)>& log);

}  // namespace vl::app
