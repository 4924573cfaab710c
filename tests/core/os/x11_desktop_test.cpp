// test-label: platform
// The Linux application control against a real X server: Xvfb with the openbox window
// manager, two windows of two "applications" (this test program started again as a small
// window helper), reading the front one and activating the other. Skipped with a message
// when Xvfb or openbox cannot run here.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/os/app_control.h"
#include "core/os/child.h"
#include "core/os/linux/desktop.h"
#include "core/os/linux/proc_processes.h"
#include "tests/support/xvfb.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr const char* kHelperVar = "VL_X11_HELPER_CLASS";

// In a helper run: open one window with the given class and this process's pid, then wait
// to be killed. Runs before main, so the helper never starts the tests.
int run_window_helper() {
  const char* cls = std::getenv(kHelperVar);
  if (!cls) return 0;
  void* h = ::dlopen("libxcb.so.1", RTLD_NOW);
  if (!h) std::_Exit(2);
  auto connect = reinterpret_cast<decltype(&xcb_connect)>(::dlsym(h, "xcb_connect"));
  auto get_setup = reinterpret_cast<decltype(&xcb_get_setup)>(::dlsym(h, "xcb_get_setup"));
  auto roots = reinterpret_cast<decltype(&xcb_setup_roots_iterator)>(::dlsym(h, "xcb_setup_roots_iterator"));
  auto generate_id = reinterpret_cast<decltype(&xcb_generate_id)>(::dlsym(h, "xcb_generate_id"));
  auto create_window = reinterpret_cast<decltype(&xcb_create_window)>(::dlsym(h, "xcb_create_window"));
  auto change_property = reinterpret_cast<decltype(&xcb_change_property)>(::dlsym(h, "xcb_change_property"));
  auto map_window = reinterpret_cast<decltype(&xcb_map_window)>(::dlsym(h, "xcb_map_window"));
  auto intern_atom = reinterpret_cast<decltype(&xcb_intern_atom)>(::dlsym(h, "xcb_intern_atom"));
  auto intern_atom_reply =
      reinterpret_cast<decltype(&xcb_intern_atom_reply)>(::dlsym(h, "xcb_intern_atom_reply"));
  auto flush = reinterpret_cast<decltype(&xcb_flush)>(::dlsym(h, "xcb_flush"));
  xcb_connection_t* c = connect(nullptr, nullptr);
  xcb_screen_t* screen = roots(get_setup(c)).data;
  xcb_window_t w = generate_id(c);
  create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 200, 100, 1, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                screen->root_visual, 0, nullptr);
  std::string class_prop = std::string("helper") + '\0' + cls + '\0';
  change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                  static_cast<std::uint32_t>(class_prop.size()), class_prop.data());
  change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                  static_cast<std::uint32_t>(std::strlen(cls)), cls);
  auto* pid_atom = intern_atom_reply(c, intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
  std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
  change_property(c, XCB_PROP_MODE_REPLACE, w, pid_atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
  map_window(c, w);
  flush(c);
  for (;;) ::pause();
}
const int helper_ran = run_window_helper();

using vl::test::Background;
using vl::test::eventually;
using vl::test::on_path;

TEST(X11Desktop, ReadsTheFrontWindowAndActivatesAnother) {
  if (!on_path("openbox")) GTEST_SKIP() << "openbox is not installed; skipping the real-window test";

  vl::test::XvfbDisplay xvfb;
  if (!xvfb.ok()) GTEST_SKIP() << xvfb.why << "; skipping the real-window test";
  const std::string display = xvfb.name();

  auto processes = vl::os::make_proc_processes();
  auto apps = vl::os::make_linux_app_control(processes, display);
  vl::os::Services os{vl::os::system_clock(), processes, apps, vl::os::make_linux_script_runner(),
                      vl::os::make_linux_opener()};

  // Without a window manager nothing says which window is active.
  auto bare = apps->frontmost();
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().kind, vl::ErrorKind::Unavailable);
  EXPECT_FALSE(vl::os::wait_until_frontmost("AlphaWin", 2s, os));

  const std::string display_env = "DISPLAY=" + display;
  Background wm({"openbox", "--sm-disable"}, {display_env});
  ASSERT_TRUE(eventually([&] { return apps->frontmost().has_value(); }))
      << "openbox did not take the display";

  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  auto start_helper = [&](const std::string& name) {
    std::string helper_class = kHelperVar;
    helper_class += '=';
    helper_class += name;
    return std::make_unique<Background>(std::vector<std::string>{self},
                                        std::vector<std::string>{display_env, helper_class});
  };
  // openbox names itself on the display before it has looked at the windows already there; a
  // window made in between can be taken in half-read, and the window manager then keeps the
  // broken entry under that window's id, which the X server hands to the next client that
  // connects: that client's window is never managed nor focused. So the tests' windows come
  // only after a probe window was managed, and the probes live until the end, so that the
  // id of one taken in half-read never comes back.
  std::vector<std::unique_ptr<Background>> probes;
  const auto managed = [&](pid_t pid) {
    auto listed = apps->client_windows();
    if (!listed) return false;
    for (const auto& w : *listed)
      if (w.pid == static_cast<std::uint32_t>(pid)) return true;
    return false;
  };
  bool managing = false;
  for (int attempt = 0; attempt < 3 && !managing; ++attempt) {
    probes.push_back(start_helper("ProbeWin"));
    managing = eventually([&] { return managed(probes.back()->pid()); }, 10s);
  }
  ASSERT_TRUE(managing) << "openbox managed none of three probe windows";
  // Starts a window helper and brings its window forward once the window manager manages it
  // (activation fails until then; the manager may or may not focus a new window itself).
  auto open_window = [&](const std::string& name) -> std::unique_ptr<Background> {
    auto helper = start_helper(name);
    if (eventually([&] { return apps->activate(name) && vl::os::wait_until_frontmost(name, 200ms, os); }))
      return helper;
    return nullptr;
  };
  auto alpha = open_window("AlphaWin");
  ASSERT_TRUE(alpha);
  auto beta = open_window("BetaWin");
  ASSERT_TRUE(beta);

  auto front = vl::os::frontmost_window_app(os);
  ASSERT_TRUE(front);
  EXPECT_EQ(front->name, "BetaWin");  // the window class: the program is not one of the known applications
  EXPECT_EQ(front->path, self);

  // A tool that reads the active window on its own agrees.
  auto active_pid = [&]() -> std::string {
    if (!on_path("xdotool")) return "";
    ::setenv("DISPLAY", display.c_str(), 1);
    const std::vector<std::string> argv{"xdotool", "getactivewindow", "getwindowpid"};
    auto r = vl::os::run_process(argv);
    ::unsetenv("DISPLAY");
    return r ? r->out : "";
  };
  if (on_path("xdotool")) {
    EXPECT_EQ(active_pid(), std::to_string(beta->pid()) + "\n");
  }

  auto activated = vl::os::activate_app_by_name("AlphaWin", os);
  ASSERT_TRUE(activated) << activated.error().message;
  EXPECT_TRUE(vl::os::wait_until_frontmost("AlphaWin", 30s, os));
  if (on_path("xdotool")) {
    EXPECT_EQ(active_pid(), std::to_string(alpha->pid()) + "\n");
  }

  auto missing = vl::os::activate_app_by_name("NoSuchApp", os);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "앱을 찾지 못했다: NoSuchApp");
  EXPECT_FALSE(apps->is_running("com.apple.Terminal"));
}

TEST(X11Desktop, WaylandOrNoDisplayIsUnavailable) {
  auto apps = vl::os::make_linux_app_control(vl::os::make_proc_processes());
  const char* old_display = std::getenv("DISPLAY");
  std::string saved = old_display ? old_display : "";
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  ::setenv("DISPLAY", ":0", 1);
  auto r = apps->frontmost();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, vl::ErrorKind::Unavailable);
  EXPECT_EQ(apps->activate("x").error().kind, vl::ErrorKind::Unavailable);
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("DISPLAY");
  EXPECT_EQ(apps->frontmost().error().kind, vl::ErrorKind::Unavailable);
  if (old_display) ::setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
