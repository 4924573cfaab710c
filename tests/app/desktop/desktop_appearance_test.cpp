// test-label: app
// test-links: vl-app PkgConfig::XCB
// The desktop's style where there is no settings portal: the X settings a settings manager
// publishes (the binary form read as a table of cases), and followed live on a real X server
// (Xvfb), where this test stands in for the manager: owning _XSETTINGS_S0, changing its
// theme, going away. Skipped with a message where Xvfb cannot start.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QObject>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/desktop_appearance.h"
#include "app/shell/desktop_linux.h"
#include "tests/app/ui/quick_app.h"
#include "tests/support/x_atom.h"
#include "tests/support/xvfb.h"

namespace vl::app {
namespace {

struct Setting {
  std::uint8_t type;  // 0 integer, 1 string, 2 colour
  std::string name;
  std::string value;  // a string's text; ignored for the others
};

// The settings in the XSETTINGS form, in either byte order.
std::string xsettings_blob(const std::vector<Setting>& settings, bool big_endian = false) {
  std::string out;
  auto card = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = big_endian ? 8 * (bytes - 1 - i) : 8 * i;
      out.push_back(static_cast<char>((value >> shift) & 0xff));
    }
  };
  auto pad = [&] {
    while (out.size() % 4 != 0) out.push_back('\0');
  };
  out.push_back(big_endian ? 1 : 0);
  out.append(3, '\0');
  card(7, 4);  // serial
  card(static_cast<std::uint32_t>(settings.size()), 4);
  for (const Setting& s : settings) {
    card(s.type, 1);
    out.push_back('\0');
    card(static_cast<std::uint32_t>(s.name.size()), 2);
    out += s.name;
    pad();
    card(1, 4);  // last change
    if (s.type == 0) {
      card(96, 4);
    } else if (s.type == 1) {
      card(static_cast<std::uint32_t>(s.value.size()), 4);
      out += s.value;
      pad();
    } else {
      out.append(8, '\x10');
    }
  }
  return out;
}

TEST(XSettings, TheThemesNameSaysDarkOrLight) {
  const Setting dpi{0, "Xft/DPI", ""};
  const Setting colour{2, "Gtk/ColorScheme", ""};
  const Setting font{1, "Gtk/FontName", "Sans 10"};
  struct Case {
    std::string blob;
    std::optional<bool> dark;
  };
  const std::string whole = xsettings_blob({dpi, colour, font, {1, "Net/ThemeName", "Adwaita-dark"}});
  const Case cases[] = {
      {xsettings_blob({{1, "Net/ThemeName", "Adwaita-dark"}}), true},
      {xsettings_blob({{1, "Net/ThemeName", "Arc-Dark"}}), true},
      {xsettings_blob({{1, "Net/ThemeName", "Greybird-dark-accessible"}}), true},
      {xsettings_blob({{1, "Net/ThemeName", "Adwaita"}}), false},
      {xsettings_blob({{1, "Net/ThemeName", "Darkness"}}), false},  // a word, not a dark variant
      {whole, true},
      {xsettings_blob({dpi, font, {1, "Net/ThemeName", "Yaru-dark"}}, true), true},
      {xsettings_blob({dpi, font}), std::nullopt},
      {whole.substr(0, whole.size() - 6), std::nullopt},  // cut short inside the theme's name
      {std::string("\x02") + whole.substr(1), std::nullopt},  // no byte order
      {"", std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(xsettings_theme_dark(cases[i].blob), cases[i].dark) << "case " << i;
  }
}

// A settings manager on screen 0 of `c`, as xfsettingsd or xsettingsd is one.
struct FakeSettingsManager {
  FakeSettingsManager(xcb_connection_t* conn, const std::string& theme) : c(conn) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    set_theme(theme);
    const xcb_atom_t selection = test::intern_x_atom(c, "_XSETTINGS_S0");
    xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = screen->root;
    manager.type = test::intern_x_atom(c, "MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = window;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&manager));
    xcb_flush(c);
  }
  void set_theme(const std::string& theme) {
    const std::string blob = xsettings_blob({{0, "Xft/DPI", ""}, {1, "Net/ThemeName", theme}});
    const xcb_atom_t settings = test::intern_x_atom(c, "_XSETTINGS_SETTINGS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, settings, settings, 8,
                        static_cast<std::uint32_t>(blob.size()), blob.data());
    xcb_flush(c);
  }
  void leave() {
    xcb_destroy_window(c, window);
    xcb_flush(c);
  }
  xcb_connection_t* c;
  xcb_window_t window = 0;
};

TEST(XSettings, TheThemeIsFollowedAsTheManagerChangesIt) {
  test::quick_app();
  test::XvfbDisplay display;
  if (!display.ok()) GTEST_SKIP() << display.why;
  xcb_connection_t* c = xcb_connect(display.name().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  EXPECT_EQ(xsettings_prefers_dark(display.name()), std::nullopt) << "no manager yet";

  QObject context;
  std::vector<std::optional<bool>> heard;
  ASSERT_TRUE(watch_xsettings_theme(&context, [&](std::optional<bool> dark) { heard.push_back(dark); }, display.name()));
  auto hears = [&](std::size_t count) {
    return test::eventually([&] {
      QCoreApplication::processEvents();
      return heard.size() >= count;
    }, std::chrono::seconds(20));
  };

  // A manager starts with a light theme, switches to a dark one and back, then goes.
  FakeSettingsManager manager(c, "Adwaita");
  ASSERT_TRUE(hears(1));
  EXPECT_EQ(xsettings_prefers_dark(display.name()), false);
  manager.set_theme("Adwaita-dark");
  ASSERT_TRUE(hears(2));
  EXPECT_EQ(xsettings_prefers_dark(display.name()), true);
  manager.set_theme("Adwaita-dark");  // the same theme again changes nothing
  manager.set_theme("Adwaita");
  ASSERT_TRUE(hears(3));
  manager.leave();
  ASSERT_TRUE(hears(4));
  EXPECT_EQ(heard, (std::vector<std::optional<bool>>{false, true, false, std::nullopt}));
  xcb_disconnect(c);
}

}  // namespace
}  // namespace vl::app
