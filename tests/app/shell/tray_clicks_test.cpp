// test-label: app
// test-links: vl-app
// The tray icon's clicks: a left click (the host's "activate") toggles the board, the other
// clicks leave it alone (the context click is Qt's own: it shows the menu given to the icon).
#include <gtest/gtest.h>

#include <QSystemTrayIcon>

#include "app/shell/desktop_tray.h"
#include "tests/app/ui/quick_app.h"

namespace {

TEST(TrayClicks, OnlyTheLeftClickToggles) {
  vl::test::quick_app();
  QSystemTrayIcon icon;
  int toggles = 0;
  vl::app::toggle_on_activation(icon, [&] { ++toggles; });

  for (auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick,
                      QSystemTrayIcon::Unknown}) {
    emit icon.activated(reason);
  }
  EXPECT_EQ(toggles, 0);
  emit icon.activated(QSystemTrayIcon::Trigger);
  emit icon.activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(toggles, 2);
}

}  // namespace
