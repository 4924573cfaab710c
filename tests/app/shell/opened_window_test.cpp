// test-label: app
// test-links: vl-app
// What the board handed to the desktop comes forward: the handler's type of a target, its
// window classes, which window shows what was opened, and the watch over sway's window list
// (tests/support/fake_desktops.h), where a browser on another workspace took the page.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/shell/desktop.h"
#include "app/shell/opened_window.h"
#include "core/os/fake/fake_os.h"
#include "core/os/linux/desktop.h"
#include "core/os/linux/window_systems.h"
#include "tests/support/fake_desktops.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;
using os::ClientWindow;

TEST(OpenedWindow, TheHandlersTypeAndWindowClasses) {
  EXPECT_EQ(handler_mime("http://localhost:5173/cart", false, ""), "x-scheme-handler/http");
  EXPECT_EQ(handler_mime("HTTPS://example.com", false, ""), "x-scheme-handler/https");
  EXPECT_EQ(handler_mime("/home/u/shop", true, ""), "inode/directory");
  EXPECT_EQ(handler_mime("/home/u/shop/notes.md", false, "text/markdown"), "text/markdown");
  EXPECT_EQ(handler_mime("/home/u/shop/blob", false, ""), std::nullopt);
  EXPECT_EQ(handler_mime("no scheme here", false, ""), std::nullopt);
  EXPECT_EQ(handler_mime(":x", false, ""), std::nullopt);

  EXPECT_EQ(handler_window_classes("firefox-esr.desktop", "Firefox-esr"), (std::vector<std::string>{"firefox-esr"}));
  EXPECT_EQ(handler_window_classes("org.gnome.Nautilus.desktop", ""),
            (std::vector<std::string>{"org.gnome.nautilus", "nautilus"}));
  EXPECT_EQ(handler_window_classes("chromium.desktop", "chromium-browser"),
            (std::vector<std::string>{"chromium-browser", "chromium"}));
}

TEST(OpenedWindow, ANewWindowThenARetitledOneThenTheTopOneAtTheEnd) {
  const std::vector<std::string> firefox{"firefox-esr", "firefox"};
  const std::vector<ClientWindow> before{{"1", 10, "Inbox — Mozilla Firefox", "Firefox", "firefox-esr"},
                                         {"2", 10, "Docs — Mozilla Firefox", "Firefox", "firefox-esr"},
                                         {"3", 20, "~/shop", "foot", "foot"}};
  const ClientWindow board{"9", 77, "Vorlane", "Vorlane", "vorlane"};
  const ClientWindow fresh{"4", 10, "Mozilla Firefox", "Firefox", "firefox-esr"};
  ClientWindow retitled = before[1];
  retitled.title = "localhost:5173 — Mozilla Firefox";
  ClientWindow dotted{"5", 30, "shop", "Files", "org.gnome.Nautilus"};
  struct Case {
    const char* name;
    std::vector<ClientWindow> now;
    std::vector<std::string> classes;
    bool at_end;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"nothing changed yet: wait", before, firefox, false, std::nullopt},
      {"nothing changed by the end: the handler's top window", before, firefox, true, "1"},
      {"a new window of the handler", {fresh, before[0], before[1], before[2]}, firefox, false, "4"},
      {"a new window wins over a retitled one", {before[0], retitled, fresh, before[2]}, firefox, false, "4"},
      {"the window whose title changed (a new tab)", {before[0], retitled, before[2]}, firefox, false, "2"},
      {"our own window is never it", {board, before[2]}, {"vorlane"}, true, std::nullopt},
      {"no window of the handler: none", {before[2]}, firefox, true, std::nullopt},
      {"a class matched by its last dotted part", {dotted, before[2]}, {"nautilus"}, false, "5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pick_opened_window(before, c.now, c.classes, 77, c.at_end), c.expected) << c.name;
}

// sway: the browser's window is on another workspace; the page's tab retitles it a moment
// after the opener returned, and the watch focuses it there.
TEST(OpenedWindow, SwayFocusesTheBrowserWindowThatTookThePage) {
  test::WindowTable table;
  table.windows = {{"31", 20, "~/shop — foot", "foot"}, {"32", 10, "Inbox — Mozilla Firefox", "X:firefox-esr"},
                   {"33", 77, "Vorlane", "X:Vorlane"}};
  table.active = "33";
  test::FakeI3 sway(table);
  os::FakeOs fake;
  auto apps = os::make_linux_app_control(fake.processes, os::make_i3_window_system(sway.socket_path()),
                                         os::WindowRoute::Sway, "/proc");
  auto before = apps->client_windows();
  ASSERT_TRUE(before) << before.error().to_string();

  OpenedWindowWatch watch;
  watch.classes = handler_window_classes("firefox-esr.desktop", "");
  watch.before = *before;
  watch.own_pid = 77;
  watch.wait = 30s;
  watch.step = 1ms;
  std::atomic<int> looks{0};
  watch.windows = [&] {
    // The third look finds the tab's title.
    if (++looks == 3)
      sway.edit_windows([](test::WindowTable& t) { t.windows[1].title = "Cart — Mozilla Firefox"; });
    return apps->client_windows();
  };
  watch.activate = [&](const os::WindowId& id) { return apps->activate_window(id); };
  EXPECT_EQ(bring_opened_window_forward(watch), std::optional<std::string>("32"));
  EXPECT_EQ(sway.commands().back(), "[con_id=32] focus");
  EXPECT_EQ(sway.table().active, "32");

  // Without a window system that lists windows nothing is brought forward, at once.
  OpenedWindowWatch none = watch;
  none.windows = [] { return Result<std::vector<ClientWindow>>(fail(ErrorKind::Unavailable, "no route")); };
  EXPECT_EQ(bring_opened_window_forward(none), std::nullopt);
}

// sway: the board was asked for while a question of ours waits; the question is focused
// (which raises a floating window there) by its own title, not the board of the same process
// nor another program's window of that title.
TEST(OpenedWindow, OurQuestionComesForwardByItsTitle) {
  const std::string question = "Connect to Claude Code and Codex?";
  test::WindowTable table;
  table.windows = {{"41", 77, "Vorlane", "vorlane"}, {"42", 77, question, "vorlane"}, {"43", 20, question, "foot"}};
  table.active = "41";
  test::FakeI3 sway(table);
  os::FakeOs fake;
  auto apps = os::make_linux_app_control(fake.processes, os::make_i3_window_system(sway.socket_path()),
                                         os::WindowRoute::Sway, "/proc");
  EXPECT_TRUE(bring_own_window_forward(*apps, 77, question));
  EXPECT_EQ(sway.commands(), (std::vector<std::string>{"[con_id=42] focus"}));
  EXPECT_EQ(sway.table().active, "42");
  EXPECT_EQ(bring_own_window_forward(*apps, 77, "Settings").error().kind, ErrorKind::NotFound);
  EXPECT_EQ(sway.commands().size(), 1u);
}

}  // namespace
}  // namespace vl::app
