/*
 * Holds a fixed table of known desktop programs and searches it from the top, by program name or
 * by application name. Both searches compare exactly, case included, and give null for an unlisted
 * name. The pointers they return lead into the static table, so callers never free them.
 */
#include "core/os/linux/app_names.h"

#include <array>

namespace vl::os {
namespace {

using namespace std::string_view_literals;

// Each row of the table below only views its list of program names through a span, so these arrays
// need static storage and must stay outside any function.
constexpr std::array code_p{"code"sv};
constexpr std::array insiders_p{"code-insiders"sv};
constexpr std::array cursor_p{"cursor"sv};
constexpr std::array windsurf_p{"windsurf"sv};
constexpr std::array codium_p{"codium"sv};
constexpr std::array gnome_p{"gnome-terminal-server"sv};
constexpr std::array konsole_p{"konsole"sv};
constexpr std::array xterm_p{"xterm"sv};
constexpr std::array kitty_p{"kitty"sv};
constexpr std::array alacritty_p{"alacritty"sv};
constexpr std::array wezterm_p{"wezterm-gui"sv};
constexpr std::array tilix_p{"tilix"sv};
constexpr std::array xfce_p{"xfce4-terminal"sv};
constexpr std::array ghostty_p{"ghostty"sv};
constexpr std::array chrome_p{"chrome"sv, "google-chrome"sv};
constexpr std::array chromium_p{"chromium"sv};
constexpr std::array firefox_p{"firefox"sv, "firefox-esr"sv};

// The size must equal the number of rows. A larger one would add blank entries, and
// linux_app_named("") would then find one of them instead of returning null.
const std::array<LinuxApp, 17> apps{{
    {"Visual Studio Code", "com.microsoft.VSCode", code_p, "code"},
    {"Visual Studio Code - Insiders", "com.microsoft.VSCodeInsiders", insiders_p, "code-insiders"},
    {"Cursor", "com.todesktop.230313mzl4w4u92", cursor_p, "cursor"},
    {"Windsurf", "com.exafunction.windsurf", windsurf_p, "windsurf"},
    {"VSCodium", "com.vscodium", codium_p, "codium"},
    {"GNOME Terminal", "", gnome_p, ""},
    {"Konsole", "", konsole_p, ""},
    {"XTerm", "", xterm_p, ""},
    {"kitty", "", kitty_p, ""},
    {"alacritty", "", alacritty_p, ""},
    {"WezTerm", "", wezterm_p, ""},
    {"Tilix", "", tilix_p, ""},
    {"Xfce Terminal", "", xfce_p, ""},
    {"ghostty", "", ghostty_p, ""},
    {"Google Chrome", "com.google.Chrome", chrome_p, ""},
    {"Chromium", "org.chromium.Chromium", chromium_p, ""},
    {"Firefox", "org.mozilla.firefox", firefox_p, ""},
}};

}  // namespace

const LinuxApp* linux_app_for_program(std::string_view program) {
  for (const auto& app : apps)
    for (auto p : app.programs)
      if (p == program) return &app;
  return nullptr;
}

const LinuxApp* linux_app_named(std::string_view name) {
  for (const auto& app : apps)
    if (app.name == name) return &app;
  return nullptr;
}

}  // namespace vl::os
