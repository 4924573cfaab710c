// test-label: app
// test-links: vl-app
// The tray icon's clicks: a left click opens the status menu and a second one closes it; the
// context click is left to Qt, which opens the menu it was given itself.
#include <gtest/gtest.h>

#include <QMenu>
#include <QSystemTrayIcon>

#include "app/shell/desktop_tray.h"
#include "tests/app/ui/quick_app.h"

namespace {

TEST(TrayClicks, ALeftClickOpensTheMenuAndASecondOneClosesIt) {
  vl::test::quick_app();
  QMenu menu;
  menu.addAction("Quit");
  QSystemTrayIcon icon;
  vl::app::open_menu_on_activation(icon, menu);

  emit icon.activated(QSystemTrayIcon::Context);
  EXPECT_FALSE(menu.isVisible()) << "the context click is Qt's own";
  emit icon.activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(menu.isVisible());  // a popup is shown at once
  emit icon.activated(QSystemTrayIcon::Trigger);
  EXPECT_FALSE(menu.isVisible());
}

}  // namespace
