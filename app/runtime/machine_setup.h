// Machine set-up at start-up, after the single-instance check.
//
// Only an installed program changes the machine (app/shell/desktop_entry.h): it links
// `bin/vl` and `bin/vorlane` in the data folder, both to the installed companion `vl`
// (`vorlane` is made again whenever `vl` is, and mended when it points at the application), puts that `bin` folder on the login shell's PATH, re-points the agents'
// existing hook and tool-server entries that run a bare `vl` to the link, and turns start at
// login on once per data folder (`login-item.decided`). A program run from a build folder
// runs without changing the machine. The test variant keeps to its own data folder and only
// writes its own default shortcut. Hook entries are never added here.
//
// User-interface thread, before the worker threads start; every step is best-effort and
// logged, and start-up always goes on.
#pragma once

#include <optional>
#include <string>

#include "app/base/log.h"
#include "app/shell/desktop_entry.h"

namespace vl::app {

// The test variant's default shortcut, written when quick-board.key is missing.
inline constexpr std::string_view kTestVariantShortcut = "Control+Shift+Alt+Space";

// The login shell for the PATH line: SHELL, else the user's entry in the password
// database, else "/bin/sh".
std::string login_shell();

void prepare_machine(const std::string& data_home, const LogPath& log, bool test_variant);

// The set-up of an installed layout, for tests: the links, the PATH line, the hooks and the
// login item, with `home` and `shell` given.
void set_up_machine(const std::string& data_home, const LogPath& log, const InstalledLayout& layout,
                    const std::string& home, const std::string& shell);

// Makes `link` a symbolic link to `target` unless it already is one (byte-equal, or equal
// component by component). Returns whether a new link was made, or the error.
Result<bool> ensure_symlink(const std::string& link, const std::string& target);

}  // namespace vl::app
