// test-label: app
// test-links: vl-app
// The installed layout and desktop entries: Exec quoting, the autostart entry and start at
// login, display names, the desktop's colour-scheme answers, and the addresses of the
// "vorlane" scheme handed over from a second process through the data folder's socket.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <string>
#include <vector>

#include "app/runtime/flags.h"
#include "app/shell/desktop_entry.h"
#include "app/shell/desktop_linux.h"
#include "app/shell/desktop_urls.h"
#include "core/shared/fs.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;

TEST(DesktopEntry, ExecValueQuotesReservedCharacters) {
  struct Case {
    std::string path;
    std::string exec;
  };
  const Case cases[] = {
      {"/home/al/.local/bin/vorlane", "/home/al/.local/bin/vorlane"},
      {"/opt/My Apps/vorlane", "\"/opt/My Apps/vorlane\""},
      // Inside quotes " ` $ \ get a backslash; then every backslash is doubled once more.
      {"/x/a$b/vorlane", "\"/x/a\\\\$b/vorlane\""},
      {"/x/it's/vorlane", "\"/x/it's/vorlane\""},
      {"/x/q\"t/vorlane", "\"/x/q\\\\\"t/vorlane\""},
      {"/x/back\\slash/vorlane", "\"/x/back\\\\\\\\slash/vorlane\""},
      {"/x/100%/vorlane", "/x/100%%/vorlane"},
      {"/x/한글/vorlane", "/x/한글/vorlane"},
  };
  for (const Case& c : cases) {
    auto exec = desktop_exec_program(c.path);
    ASSERT_TRUE(exec) << c.path;
    EXPECT_EQ(*exec, c.exec) << c.path;
  }
  EXPECT_FALSE(desktop_exec_program("/x/line\nbreak"));
  EXPECT_FALSE(desktop_exec_program("/x/tab\there"));
  EXPECT_FALSE(desktop_exec_program("/x/\xff"));
}

TEST(DesktopEntry, InstalledLayoutNeedsTheMarkerAndVl) {
  test::TempDir dir;
  const std::string bin = dir.at("bin");
  const std::string app = bin + "/vorlane";
  (void)dir.write("bin/vorlane", "#!/bin/sh\n");
  (void)dir.write("bin/vl", "#!/bin/sh\n");
  EXPECT_EQ(installed_layout_at(app), std::nullopt) << "no marker: a build folder";
  (void)dir.write("bin/.vorlane-installed", "installed\n");
  EXPECT_EQ(installed_layout_at(app), std::nullopt) << "vl is not executable";
  ASSERT_EQ(::chmod((bin + "/vl").c_str(), 0700), 0);
  EXPECT_EQ(installed_layout_at(app), (InstalledLayout{bin, app, bin + "/vl"}));
  EXPECT_EQ(installed_layout_at("vorlane"), std::nullopt);
}

TEST(DesktopEntry, StartAtLoginIsTheAutostartEntry) {
  test::TempDir home;
  test::EnvGuard env;
  env.set("HOME", home.path());
  env.unset("XDG_CONFIG_HOME");
  const std::string entry = autostart_entry_path();
  EXPECT_EQ(entry, home.at(".config/autostart/vorlane.desktop"));
  env.set("XDG_CONFIG_HOME", home.at("cfg"));
  EXPECT_EQ(autostart_entry_path(), home.at("cfg/autostart/vorlane.desktop"));
  env.set("XDG_CONFIG_HOME", "relative");
  EXPECT_EQ(autostart_entry_path(), entry) << "a relative XDG_CONFIG_HOME is ignored";

  const InstalledLayout layout{"/opt/v/bin", "/opt/v/bin/vorlane", "/opt/v/bin/vl"};
  EXPECT_EQ(login_item_status(std::nullopt, entry), LoginItemStatus::Unknown) << "not installed: cannot be told";
  EXPECT_EQ(login_item_status(layout, entry), LoginItemStatus::Off);
  ASSERT_TRUE(register_login_item(layout));
  EXPECT_EQ(login_item_status(layout, entry), LoginItemStatus::On);
  auto text = try_read_file(entry);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\nExec=/opt/v/bin/vorlane\n"), std::string::npos) << *text;

  EXPECT_FALSE(autostart_entry_enabled("[Desktop Entry]\nHidden=true\n"));
  EXPECT_FALSE(autostart_entry_enabled("[Desktop Entry]\nX-GNOME-Autostart-enabled = false\n"));
  EXPECT_TRUE(autostart_entry_enabled("[Other]\nHidden=true\n[Desktop Entry]\nName=x\n"));
  ASSERT_TRUE(unregister_login_item());
  EXPECT_EQ(login_item_status(layout, entry), LoginItemStatus::Off);
  EXPECT_TRUE(unregister_login_item()) << "removing a missing entry is fine";
}

TEST(DesktopEntry, DisplayNames) {
  test::TempDir dir;
  const std::string named = dir.write("code.desktop", "[Desktop Entry]\nName=Visual Studio Code\nExec=code\n");
  const std::string nameless = dir.write("tool.desktop", "[Desktop Entry]\nExec=tool\n");
  EXPECT_EQ(read_display_name(named), "Visual Studio Code");
  EXPECT_EQ(read_display_name(nameless), "tool.desktop");
  EXPECT_EQ(read_display_name("/Applications/Safari.app"), "Safari");
  EXPECT_EQ(read_display_name("/x/Odd.app.app/"), "Odd");
}

TEST(DesktopSettings, ColourSchemeAnswers) {
  EXPECT_EQ(portal_color_scheme_dark(1), true);
  EXPECT_EQ(portal_color_scheme_dark(2), false);
  EXPECT_EQ(portal_color_scheme_dark(0), std::nullopt);
  EXPECT_EQ(gsettings_color_scheme_dark("'prefer-dark'\n"), true);
  EXPECT_EQ(gsettings_color_scheme_dark("'prefer-light'"), false);
  EXPECT_EQ(gsettings_color_scheme_dark("'default'"), std::nullopt);
  EXPECT_TRUE(gsettings_reduce_motion("false\n"));
  EXPECT_FALSE(gsettings_reduce_motion("true"));
  EXPECT_FALSE(is_visible_back_end("offscreen"));
  EXPECT_TRUE(is_visible_back_end("xcb"));
}

TEST(HandedUrls, OnlySchemeArgumentsAndCompleteCleanLines) {
  const std::vector<std::string> args{"/usr/bin/vorlane", "vorlane://connect?project=abc", "--verbose",
                                      "VORLANE://connect?project=B", "https://example.com", "vorlane:"};
  EXPECT_EQ(scheme_urls_in(args), (std::vector<std::string>{"vorlane://connect?project=abc", "VORLANE://connect?project=B"}));

  std::string many;
  for (int i = 0; i < 20; ++i) many += "vorlane://x" + std::to_string(i) + "\n";
  EXPECT_EQ(parse_handed_urls(many).size(), kMaxHandedUrls);
  EXPECT_EQ(parse_handed_urls("vorlane://a\nvorlane://b\tc\n\xff\nvorlane://cut"),
            (std::vector<std::string>{"vorlane://a"}));
  EXPECT_EQ(parse_handed_urls(std::string(kMaxHandedUrlBytes + 1, 'a') + "\n"), std::vector<std::string>{});
}

QCoreApplication& core_application() {
  static int argc = 1;
  static char name[] = "desktop_entry_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

TEST(HandedUrls, SecondProcessHandsAddressesToTheListener) {
  QCoreApplication& app = core_application();
  test::TempDir data;
  (void)take_pending_urls();
  ASSERT_TRUE(listen_for_urls(data.path()));
  struct stat info{};
  ASSERT_EQ(::lstat(url_socket_path(data.path()).c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const std::vector<std::string> urls{"vorlane://connect?project=abc", "vorlane://connect?project=x-1"};
  ASSERT_TRUE(send_urls(data.path(), urls, 1s));
  std::vector<std::string> got;
  QElapsedTimer waited;
  waited.start();
  while (got.size() < urls.size() && waited.elapsed() < 3000) {
    app.processEvents(QEventLoop::AllEvents, 50);
    for (auto& url : take_pending_urls()) got.push_back(url);
  }
  EXPECT_EQ(got, urls);
  EXPECT_TRUE(listen_for_urls(data.path())) << "listening again while the socket is ours is a no-op";
}

TEST(HandedUrls, NothingListeningFailsAfterTheWait) {
  test::TempDir data;
  const std::vector<std::string> urls{"vorlane://connect?project=abc"};
  auto sent = send_urls(data.path(), urls, 100ms);
  EXPECT_FALSE(sent);
}

TEST(HandedUrls, TheLockOfAnotherHolderIsSeen) {
  test::TempDir data;
  EXPECT_FALSE(lock_held_elsewhere(data.path())) << "no lock file";
  const std::string lock = data.write("app.lock", "4242");
  EXPECT_FALSE(lock_held_elsewhere(data.path())) << "a stale lock";
  int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(lock_held_elsewhere(data.path()));
  ::close(fd);
  EXPECT_FALSE(lock_held_elsewhere(data.path()));
}

}  // namespace
}  // namespace vl::app
