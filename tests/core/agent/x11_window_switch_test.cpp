// test-label: platform
// The window switch against a real X server (Xvfb with openbox): each session brings its own
// window forward, whichever window was on top before. The windows belong to small X clients
// (this test program started again), each with a child standing in for the session's agent;
// one client plays a terminal server that shows two sessions' windows. Skipped with a message
// when Xvfb or openbox cannot run here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/agent/window_switch.h"
#include "core/os/app_control.h"
#include "core/os/linux/desktop.h"
#include "core/os/linux/proc_processes.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_client.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const int x_client_ran = vl::test::run_x_client_if_asked();

using vl::test::Background;
using vl::test::eventually;

struct Client {
  std::unique_ptr<Background> process;
  pid_t agent = 0;
};

TEST(X11WindowSwitch, EachSessionRaisesItsOwnWindow) {
  if (!vl::test::on_path("openbox")) GTEST_SKIP() << "openbox is not installed; skipping the real-window test";
  vl::test::XvfbDisplay xvfb;
  if (!xvfb.ok()) GTEST_SKIP() << xvfb.why << "; skipping the real-window test";
  const std::string display = xvfb.name();
  const std::string display_env = "DISPLAY=" + display;

  auto processes = vl::os::make_proc_processes();
  auto apps = vl::os::make_linux_app_control(processes, display);
  vl::os::Services os{vl::os::system_clock(), processes, apps, vl::os::make_linux_script_runner(),
                      vl::os::make_linux_opener()};
  Background wm({"openbox", "--sm-disable"}, {display_env});
  ASSERT_TRUE(eventually([&] { return apps->frontmost().has_value(); }, 10s)) << "openbox did not take the display";

  vl::test::TempDir temp;
  const fs::path root(temp.path());
  const std::string data = (root / "data").string();
  fs::create_directories(root / "data" / "state" / "hosts");
  vl::test::EnvGuard env;
  env.set("HOME", root.string());
  env.unset("VORLANE_TERMINAL_APP");

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // Starts a client with these window titles and waits until the window manager manages all
  // of its windows and its agent has started; a client that does not show in time is kept
  // (see the probes below) and comes back without an agent.
  auto start_client = [&](const std::string& titles, std::size_t windows, std::chrono::milliseconds limit) -> Client {
    std::string titles_env = vl::test::kXClientTitlesVar;
    titles_env += '=';
    titles_env += titles;
    Client c;
    c.process = std::make_unique<Background>(std::vector<std::string>{self},
                                             std::vector<std::string>{display_env, titles_env});
    const auto pid = static_cast<std::uint32_t>(c.process->pid());
    pid_t agent = 0;
    const bool up = eventually(
        [&] {
          auto listed = apps->client_windows();
          if (!listed) return false;
          std::size_t mine = 0;
          for (const auto& w : *listed) mine += w.pid == pid;
          auto child = vl::test::first_child_of(c.process->pid());
          if (child) agent = *child;
          return mine == windows && child.has_value();
        },
        limit);
    if (up) c.agent = agent;
    return c;
  };
  // openbox names itself on the display before it has looked at the windows already there; a
  // window made in between can be taken in half-read, and the window manager then keeps the
  // broken entry under that window's id, which the X server hands to the next client that
  // connects: that client's window is never managed nor focused. So the tests' windows come
  // only after a probe window was managed, and the probes live until the end, so that the
  // id of one taken in half-read never comes back.
  std::vector<Client> probes;
  for (int attempt = 0; attempt < 3 && (probes.empty() || !probes.back().agent); ++attempt)
    probes.push_back(start_client("probe", 1, 10s));
  ASSERT_TRUE(probes.back().agent) << "openbox managed none of three probe windows";
  Client alpha = start_client("alpha — claude", 1, 30s);
  ASSERT_TRUE(alpha.agent) << "the first client's window did not show";
  Client beta = start_client("u@host: ~/beta", 1, 30s);
  ASSERT_TRUE(beta.agent) << "the second client's window did not show";
  // A terminal server: one process, two windows, one agent (in the window of "/w/gamma").
  Client server = start_client("u@host: ~/delta|gamma — claude|u@host: ~/epsilon", 3, 30s);
  ASSERT_TRUE(server.agent) << "the server's windows did not show";

  auto record = [&](const std::string& id, pid_t agent) {
    std::ofstream(root / "data" / "state" / "hosts" / (id + ".json"))
        << R"({"app":"XClient","origin":"cli","tty":"pts/9","pid":)" << agent << "}";
  };
  record("sa", alpha.agent);
  record("sb", beta.agent);
  record("sg", server.agent);

  auto active_pid = [&]() -> std::uint32_t {
    auto active = apps->active_window();
    auto listed = apps->client_windows();
    if (!active || !*active || !listed) return 0;
    for (const auto& w : *listed)
      if (w.id == **active) return w.pid;
    return 0;
  };
  auto active_title = [&]() -> std::string {
    auto active = apps->active_window();
    auto listed = apps->client_windows();
    if (!active || !*active || !listed) return "";
    for (const auto& w : *listed)
      if (w.id == **active) return w.title;
    return "";
  };

  vl::HostAppCache cache;
  vl::MacPlatform platform(data, vl::PlatformDeps{os, &vl::process_editors(), &cache});
  auto switch_to = [&](const std::string& folder, const std::string& id) {
    vl::SwitchRequest request;
    request.folder = folder;
    request.tool = "claude";
    request.origin = "cli";
    request.session_id = id;
    return vl::focus_session_window(request, platform);
  };

  struct Step {
    const char* folder;
    const char* id;
    const Client* client;
    vl::SwitchReach reach;
    const char* title;
  };
  // Every order of the three: each switch starts from another window on top.
  const Step steps[] = {
      {"/w/alpha", "sa", &alpha, vl::SwitchReach::Exact, "alpha — claude"},
      {"/w/beta", "sb", &beta, vl::SwitchReach::Exact, "u@host: ~/beta"},
      {"/w/alpha", "sa", &alpha, vl::SwitchReach::Exact, "alpha — claude"},
      {"/w/gamma", "sg", &server, vl::SwitchReach::App, "gamma — claude"},
      {"/w/beta", "sb", &beta, vl::SwitchReach::Exact, "u@host: ~/beta"},
      {"/w/gamma", "sg", &server, vl::SwitchReach::App, "gamma — claude"},
      {"/w/alpha", "sa", &alpha, vl::SwitchReach::Exact, "alpha — claude"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.id);
    vl::SwitchOutcome out = switch_to(step.folder, step.id);
    ASSERT_TRUE(out.ok) << out.code.value_or("") << " " << out.error.value_or("");
    EXPECT_EQ(out.how, "focus");
    EXPECT_EQ(out.reach, step.reach);
    EXPECT_EQ(out.app, "XClient");
    EXPECT_TRUE(eventually([&] { return active_pid() == static_cast<std::uint32_t>(step.client->process->pid()); }))
        << "the active window belongs to " << active_pid();
    EXPECT_EQ(active_title(), step.title);
  }

  // Without a window on the agent's chain (a process of no client) the switch goes by name.
  Background stray({"sleep", "600"}, {});
  ASSERT_TRUE(eventually([&] { return stray.running(); }));
  record("sx", stray.pid());
  vl::SwitchOutcome by_name = switch_to("/w/x", "sx");
  ASSERT_TRUE(by_name.ok);
  EXPECT_EQ(by_name.how, "focus");
  EXPECT_EQ(by_name.app, "XClient");
  EXPECT_NE(by_name.reach, vl::SwitchReach::Exact);
}

}  // namespace
