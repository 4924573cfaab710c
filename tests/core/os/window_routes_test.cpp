// test-label: platform
// The window routes of Wayland and X11 desktops against stand-ins of their peers
// (tests/support/fake_desktops.h): sway/i3 IPC, Hyprland's socket, KWin's scripting service and
// our GNOME Shell extension's service on a private bus. One table of windows and agents runs
// through every route: the window switch's road (focus_host_window) must bring forward the
// window of the agent's own terminal. Then what each route alone must get right, and the
// choice of route from the session's environment.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/agent/editor.h"
#include "core/agent/platform.h"
#include "core/os/fake/fake_os.h"
#include "core/os/linux/desktop.h"
#include "core/os/linux/window_systems.h"
#include "tests/support/env_guard.h"
#include "tests/support/fake_desktops.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
using test::FakeWindow;
using test::WindowTable;

// The windows of one desktop, most recent first, in each peer's id style: a terminal server
// (pid 10) with two windows, an xterm (20), and a panel that names no process.
WindowTable desktop_table(const std::vector<std::string>& ids) {
  WindowTable t;
  t.windows = {
      {ids[0], 10, "u@host: ~/beta", "org.gnome.Terminal"},
      {ids[1], 10, "alpha — claude", "org.gnome.Terminal"},
      {ids[2], 20, "xterm", "X:XTerm"},
      {ids[3], 0, "panel", "panel"},
  };
  t.active = ids[0];
  return t;
}

// A live route under test: the window system and a way to read its peer's table.
struct Route {
  std::string name;
  std::vector<std::string> ids;
  std::function<std::shared_ptr<os::WindowSystem>(const WindowTable&)> start;
  std::function<WindowTable()> table;
  std::shared_ptr<void> keep;  // the peer
};

class WindowRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", home_.path());
    env_.unset("VORLANE_TERMINAL_APP");
    auto& procs = *fake_.processes;
    procs.add(10, 1, "/usr/libexec/gnome-terminal-server");
    procs.add(11, 10, "bash", "pts/1");
    procs.add(12, 11, "claude", "pts/1", "/home/u/alpha");
    procs.add(13, 10, "bash", "pts/2");
    procs.add(14, 13, "claude", "pts/2", "/home/u/beta");
    procs.add(20, 1, "xterm");
    procs.add(21, 20, "bash", "pts/3");
    procs.add(22, 21, "codex", "pts/3");
    procs.add(40, 1, "orphan-agent");
  }

  // The window switch's road over `windows`: which window each agent brings forward.
  void expect_road(const std::shared_ptr<os::WindowSystem>& windows, os::WindowRoute route,
                   const std::function<WindowTable()>& table, const std::vector<std::string>& ids) {
    os::Services services = fake_.services();
    // An empty process folder: the windows' classes name their applications.
    services.apps = os::make_linux_app_control(fake_.processes, windows, route, proc_.path());
    Editors editors{services};
    HostAppCache cache;
    MacPlatform platform(home_.at("data"), PlatformDeps{services, &editors, &cache});
    struct Case {
      std::uint32_t agent;
      std::string folder;
      std::optional<std::string> brought;  // the id of the window that must come forward
    };
    const Case cases[] = {
        {12, "/home/u/alpha", ids[1]},  // the terminal server's window that names the folder
        {14, "/home/u/beta/", ids[0]},
        {22, "/w", ids[2]},              // the one window of an X program
        {40, "/w", std::nullopt},        // no window on the agent's chain
        {77, "/w", std::nullopt},        // an agent that is gone
    };
    for (const auto& c : cases) {
      const auto before = table().activated.size();
      WindowFocus f = platform.focus_host_window(c.agent, c.folder, std::nullopt);
      const WindowTable after = table();
      if (!c.brought) {
        EXPECT_EQ(f.kind, WindowFocus::Kind::NoWindow) << c.agent;
        EXPECT_EQ(after.activated.size(), before) << c.agent;
        continue;
      }
      EXPECT_EQ(f.kind, WindowFocus::Kind::Focused) << c.agent << " " << f.message;
      ASSERT_EQ(after.activated.size(), before + 1) << c.agent;
      EXPECT_EQ(after.activated.back(), *c.brought) << c.agent;
      EXPECT_TRUE(f.in_front) << c.agent;
    }
  }

  test::TempDir home_, proc_;
  test::EnvGuard env_;
  os::FakeOs fake_;
};

TEST_F(WindowRoutesTest, SwayBringsTheAgentsWindowForward) {
  const std::vector<std::string> ids{"31", "32", "33", "34"};
  test::FakeI3 sway(desktop_table(ids));
  auto windows = os::make_i3_window_system(sway.socket_path());

  // Most recently focused first, whatever the tree's order (the last window floats); XWayland
  // views by their class; a container that shows no program's window is no window.
  auto listed = windows->windows();
  ASSERT_TRUE(listed) << listed.error().to_string();
  std::vector<std::string> order;
  for (const auto& w : *listed) order.push_back(w.id);
  EXPECT_EQ(order, std::vector<std::string>(ids.begin(), ids.begin() + 3));
  EXPECT_EQ((*listed)[2].app_class, "XTerm");
  EXPECT_EQ((*listed)[0].app_class, "org.gnome.Terminal");
  EXPECT_EQ((*listed)[1].pid, 10u);
  auto active = windows->active();
  ASSERT_TRUE(active && *active);
  EXPECT_EQ((*active)->id, "31");

  expect_road(windows, os::WindowRoute::Sway, [&] { return sway.table(); }, ids);
  EXPECT_EQ(sway.commands().front(), "[con_id=32] focus");

  // An id that is not a container number never reaches a command; a gone one is NotFound.
  const auto sent = sway.commands().size();
  EXPECT_EQ(windows->activate("32] kill; [con_id=31").error().kind, ErrorKind::NotFound);
  EXPECT_EQ(sway.commands().size(), sent);
  EXPECT_EQ(windows->activate("99").error().kind, ErrorKind::NotFound);
}

// Trees a broken or hostile sway may give: nested as deep as it likes, or one container with
// tens of thousands of windows. Each is walked without overflowing the stack and in focus order.
TEST_F(WindowRoutesTest, SwayTreesOfAnyDepthAndWidthAreWalked) {
  test::FakeI3 sway(WindowTable{});
  auto windows = os::make_i3_window_system(sway.socket_path());
  auto view = [](std::int64_t id) {
    return fmt::format(R"({{"id":{},"type":"con","name":"w{}","pid":{},"app_id":"t","nodes":[],"floating_nodes":[]}})",
                       id, id, 1000 + id);
  };

  // 200,000 containers, each the only child of the one above, with a window at the bottom.
  constexpr int kDepth = 200'000;
  std::string deep;
  for (int i = 0; i < kDepth; ++i) deep += fmt::format(R"({{"id":{},"type":"con","nodes":[)", 10 + i);
  deep += view(1);
  for (int i = 0; i < kDepth; ++i) deep += "]}";
  sway.answer_tree(deep);
  auto listed = windows->windows();
  ASSERT_TRUE(listed) << listed.error().to_string();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, "1");

  // Odd but well-formed trees: what is not a container is passed over, a key's type decides.
  const struct {
    const char* tree;
    std::vector<std::string> ids;
  } odd[] = {
      {R"([{"id":5,"pid":9}])", {}},  // not an object at the top
      {R"({"nodes":[1,"x",[{"id":5,"pid":9}],null,{"id":6,"pid":9}]})", {"6"}},
      {R"({"nodes":[{"id":"5","pid":9},{"id":6,"pid":"9"},{"id":7,"window":3.5},{"id":8,"window":2}]})", {"8"}},
      {R"({"floating_nodes":[{"id":2,"pid":9}],"nodes":[{"id":1,"pid":9}],"focus":[2,"1",{"a":1}]})", {"2", "1"}},
      {R"({"nodes":[{"id":4,"pid":9,"rect":{"nodes":[{"id":5,"pid":9}]},"marks":[[1]]}]})", {"4"}},
      {R"({"nodes":[{"id":5,"pid":0,"nodes":[{"id":6,"pid":9}]}]})", {"6"}},  // pid 0: not a view
  };
  for (const auto& c : odd) {
    sway.answer_tree(c.tree);
    auto got = windows->windows();
    ASSERT_TRUE(got) << c.tree;
    std::vector<std::string> ids;
    for (const auto& w : *got) ids.push_back(w.id);
    EXPECT_EQ(ids, c.ids) << c.tree;
  }
  sway.answer_tree(R"({"nodes":[{"id":1,"pid":9}]")");
  EXPECT_EQ(windows->windows().error().kind, ErrorKind::Parse);

  // 50,000 windows side by side, in tree order 1..N, focused in the reverse order; one window
  // is named twice in the focus list and one not at all (it comes last).
  constexpr int kWidth = 50'000;
  std::string wide = R"({"id":1000000,"type":"con","nodes":[)";
  std::string focus;
  for (int i = 1; i <= kWidth; ++i) wide += (i > 1 ? "," : "") + view(i);
  for (int i = kWidth - 1; i >= 1; --i) focus += (i < kWidth - 1 ? "," : "") + std::to_string(i);
  wide += R"(],"focus":[)" + focus + ",7]}";
  sway.answer_tree(wide);
  listed = windows->windows();
  ASSERT_TRUE(listed) << listed.error().to_string();
  ASSERT_EQ(listed->size(), static_cast<std::size_t>(kWidth));
  EXPECT_EQ(listed->front().id, std::to_string(kWidth - 1));
  EXPECT_EQ((*listed)[kWidth - 2].id, "1");
  EXPECT_EQ(listed->back().id, std::to_string(kWidth)) << "not in the focus list: last";
}

// Titles and classes as a hostile program may set them come out without control characters
// and cut with "…", through every route that lists windows from a socket.
TEST_F(WindowRoutesTest, HostileTitlesAndClassesAreCleanedAndCut) {
  const std::string huge_title(2u << 20, 't');
  const std::string huge_class(1u << 20, 'c');
  auto hostile = [&](const std::vector<std::string>& ids) {
    WindowTable t;
    t.windows = {
        {ids[0], 10, std::string("a\x1b[31mb\0c\x07" "d\ne", 13), std::string("cl\x1b" "ass", 6)},
        {ids[1], 11, huge_title, huge_class},
        {ids[2], 12, "caf\xc3\xa9 \xe2\x80\x94 fine", "org.Fine"},
    };
    t.active = ids[0];
    return t;
  };
  auto check = [&](const char* route, const Result<std::vector<os::SystemWindow>>& listed) {
    ASSERT_TRUE(listed) << route << " " << listed.error().to_string();
    ASSERT_EQ(listed->size(), 3u) << route;
    EXPECT_EQ((*listed)[0].title, "a[31mbcde") << route;
    EXPECT_EQ((*listed)[0].app_class, "class") << route;
    EXPECT_EQ((*listed)[1].title, std::string(os::kWindowTitleUnits - 1, 't') + "\u2026") << route;
    EXPECT_EQ((*listed)[1].app_class, std::string(os::kWindowClassUnits - 1, 'c') + "\u2026") << route;
    EXPECT_EQ((*listed)[2].title, "caf\xc3\xa9 \xe2\x80\x94 fine") << route;
  };
  {
    test::FakeI3 sway(hostile({"41", "42", "43"}));
    check("sway", os::make_i3_window_system(sway.socket_path())->windows());
  }
  {
    test::FakeHyprland hypr(hostile({"0x41", "0x42", "0x43"}));
    os::SessionEnv env;
    env.runtime_dir = hypr.runtime_dir();
    env.hyprland_signature = test::FakeHyprland::kSignature;
    check("hyprland", os::make_window_system(os::WindowRoute::Hyprland, env)->windows());
  }
}

TEST_F(WindowRoutesTest, HyprlandBringsTheAgentsWindowForward) {
  const std::vector<std::string> ids{"0x55d0a1", "0x55d0a2", "0x55d0a3", "0x55d0a4"};
  test::FakeHyprland hypr(desktop_table(ids));
  os::SessionEnv env;
  env.runtime_dir = hypr.runtime_dir();
  env.hyprland_signature = test::FakeHyprland::kSignature;
  const std::string socket = os::hyprland_socket_path(env);
  EXPECT_EQ(socket, hypr.runtime_dir() + "/hypr/" + test::FakeHyprland::kSignature + "/.socket.sock");
  auto windows = os::make_window_system(os::WindowRoute::Hyprland, env);

  auto listed = windows->windows();
  ASSERT_TRUE(listed) << listed.error().to_string();
  std::vector<std::string> order;
  for (const auto& w : *listed) order.push_back(w.id);
  EXPECT_EQ(order, ids) << "by focus history, not by the list's order";

  expect_road(windows, os::WindowRoute::Hyprland, [&] { return hypr.table(); }, ids);
  const auto requests = hypr.requests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), "dispatch focuswindow address:0x55d0a2"), requests.end());

  const auto sent = hypr.requests().size();
  EXPECT_EQ(windows->activate("0x1 ; dispatch exit").error().kind, ErrorKind::NotFound);
  EXPECT_EQ(hypr.requests().size(), sent);

  // A signature that would leave its folder names no socket.
  for (const char* bad : {"", "..", "a/b"}) {
    env.hyprland_signature = bad;
    EXPECT_EQ(os::hyprland_socket_path(env), "") << bad;
  }
}

TEST_F(WindowRoutesTest, KWinRunsOneScriptPerRequestAndLeavesNoneBehind) {
  test::PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << bus.why() << "; skipping the KWin route";
  const std::vector<std::string> ids{"{0b1f5a6e-0000-4000-8000-000000000001}", "{0b1f5a6e-0000-4000-8000-000000000002}",
                                     "{0b1f5a6e-0000-4000-8000-000000000003}", "{0b1f5a6e-0000-4000-8000-000000000004}"};
  test::TempDir scripts;
  auto windows = os::make_kwin_window_system(bus.address(), scripts.path());
  EXPECT_EQ(windows->windows().error().kind, ErrorKind::Unavailable) << "no KWin on the bus yet";

  test::FakeKWin kwin(bus.address(), desktop_table(ids));
  ASSERT_TRUE(kwin.ready());
  auto listed = windows->windows();
  ASSERT_TRUE(listed) << listed.error().to_string();
  std::vector<std::string> order;
  for (const auto& w : *listed) order.push_back(w.id);
  EXPECT_EQ(order, ids) << "top of the stack first";
  auto active = windows->active();
  ASSERT_TRUE(active && *active);
  EXPECT_EQ((*active)->id, ids[0]);

  expect_road(windows, os::WindowRoute::KWin, [&] { return kwin.table(); }, ids);
  EXPECT_EQ(kwin.loaded_scripts(), 0) << "every script is unloaded";
  EXPECT_TRUE(std::filesystem::is_empty(scripts.path())) << "and its file removed";
  // Each script works on Plasma 5.27 and 6 alike.
  for (const auto& s : kwin.scripts()) {
    EXPECT_NE(s.find("clientList()"), std::string::npos);
    EXPECT_NE(s.find("windowList()"), std::string::npos);
  }
  EXPECT_EQ(windows->activate("{x\"); workspace.slotKillWindow(); (\"").error().kind, ErrorKind::NotFound);
}

TEST_F(WindowRoutesTest, GnomeActivatesByProcessThroughTheExtension) {
  test::PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << bus.why() << "; skipping the GNOME route";
  const std::vector<std::string> ids{"w1", "w2", "w3", "w4"};
  auto windows = os::make_gnome_window_system(bus.address());
  // The extension not enabled: nothing answers, and the road says so without failing.
  EXPECT_EQ(windows->activate_process(12, "alpha").error().kind, ErrorKind::Unavailable);

  test::FakeGnomeShell shell(bus.address(), desktop_table(ids), {{12, 11}, {11, 10}, {14, 13}, {13, 10}, {22, 21},
                                                                 {21, 20}, {40, 1}});
  ASSERT_TRUE(shell.ready());
  EXPECT_EQ(windows->windows().error().kind, ErrorKind::Unavailable) << "the shell lists no windows";

  os::Services services = fake_.services();
  services.apps = os::make_linux_app_control(fake_.processes, windows, os::WindowRoute::Gnome, proc_.path());
  Editors editors{services};
  HostAppCache cache;
  MacPlatform platform(home_.at("data"), PlatformDeps{services, &editors, &cache});
  struct Case {
    std::uint32_t agent;
    std::string folder;
    std::optional<std::string> brought;
  };
  const Case cases[] = {
      {12, "/home/u/alpha", ids[1]},
      {14, "/home/u/beta/", ids[0]},
      {22, "/w", ids[2]},
      {40, "/w", std::nullopt},
  };
  for (const auto& c : cases) {
    WindowFocus f = platform.focus_host_window(c.agent, c.folder, std::nullopt);
    if (!c.brought) {
      EXPECT_EQ(f.kind, WindowFocus::Kind::NoWindow) << c.agent;
      continue;
    }
    EXPECT_EQ(f.kind, WindowFocus::Kind::Focused) << c.agent << " " << f.message;
    EXPECT_EQ(shell.table().activated.back(), *c.brought) << c.agent;
  }
  EXPECT_EQ(shell.calls().front(), (std::pair<std::uint32_t, std::string>{12, "alpha"}));
  EXPECT_EQ(shell.calls()[1].second, "beta") << "the folder's name, without its trailing separator";
  EXPECT_EQ(platform.focus_host_window(12, "/home/u/\xff", std::nullopt).kind, WindowFocus::Kind::Focused)
      << "a name that is not UTF-8 goes as no word";
  EXPECT_EQ(shell.calls().back().second, "");

  // Activating an application by name goes to its first process.
  EXPECT_TRUE(services.apps->activate("xterm")) << "the xterm process's window";
  EXPECT_EQ(shell.table().activated.back(), ids[2]);
}

TEST_F(WindowRoutesTest, APeerThatIsNotThereIsUnavailable) {
  test::TempDir dir;
  auto sway = os::make_i3_window_system(dir.at("no-such.sock"));
  EXPECT_EQ(sway->windows().error().kind, ErrorKind::Unavailable);
  auto hypr = os::make_hyprland_window_system(dir.at("no-such.sock"));
  EXPECT_EQ(hypr->active().error().kind, ErrorKind::Unavailable);
  auto none = os::make_linux_app_control(fake_.processes, nullptr, os::WindowRoute::None, proc_.path());
  EXPECT_EQ(none->client_windows().error().kind, ErrorKind::Unavailable);
  EXPECT_EQ(none->activate("xterm").error().kind, ErrorKind::Unavailable);
  EXPECT_EQ(none->window_route(), os::WindowRoute::None);
}

TEST(WindowRouteChoice, Table) {
  struct Case {
    os::SessionEnv env;
    os::WindowRoute route;
  };
  auto env = [](std::string display, std::string wayland, std::string type, std::string desktop,
                std::string swaysock = "", std::string i3sock = "", std::string hypr = "") {
    os::SessionEnv e;
    e.display = std::move(display);
    e.wayland_display = std::move(wayland);
    e.session_type = std::move(type);
    e.current_desktop = std::move(desktop);
    e.swaysock = std::move(swaysock);
    e.i3sock = std::move(i3sock);
    e.hyprland_signature = std::move(hypr);
    return e;
  };
  using R = os::WindowRoute;
  const Case cases[] = {
      {env(":0", "", "x11", "XFCE"), R::X11},
      {env(":0", "", "", ""), R::X11},
      {env(":0", "", "x11", "KDE"), R::X11},  // KWin on X11 speaks EWMH
      {env(":0", "", "x11", "i3", "", "/run/user/1000/i3/ipc-socket.1"), R::X11},  // i3 names no pids
      {env(":0", "wayland-1", "wayland", "sway", "", "/run/user/1000/sway-ipc.sock"), R::Sway},
      {env(":0", "wayland-1", "wayland", "sway", "/run/user/1000/sway-ipc.1000.9.sock"), R::Sway},
      {env("", "wayland-1", "", "", "/run/user/1000/sway-ipc.sock"), R::Sway},
      {env(":1", "wayland-1", "wayland", "Hyprland", "", "", "abc_123_1"), R::Hyprland},
      {env(":1", "wayland-0", "wayland", "KDE"), R::KWin},
      {env("", "", "wayland", "KDE"), R::KWin},
      {env(":0", "wayland-0", "wayland", "GNOME"), R::Gnome},
      {env(":0", "wayland-0", "wayland", "ubuntu:GNOME"), R::Gnome},
      {env(":0", "wayland-0", "wayland", "GNOME-Classic:GNOME"), R::Gnome},
      {env(":0", "wayland-0", "wayland", "GNOMEish"), R::None},
      {env(":0", "wayland-1", "wayland", "weston"), R::None},  // XWayland alone brings nothing forward
      {env("", "", "", ""), R::None},
      {env("", "", "tty", ""), R::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(os::choose_window_route(c.env), c.route)
        << c.env.display << "|" << c.env.wayland_display << "|" << c.env.session_type << "|" << c.env.current_desktop;
}

}  // namespace
}  // namespace vl
