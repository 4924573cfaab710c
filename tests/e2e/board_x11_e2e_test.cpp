// test-label: e2e
// test-links: PkgConfig::XCB
// The board on a real X display without a compositing manager (Xvfb): the built application
// shows its board in the light theme, and the pixels on the screen where the board lies are
// light (a translucent board would leave them black), while the window's own pixels are
// opaque. A compositor that starts while the application runs is followed at the next opening
// of the board, which asks for blur behind it. Skipped with a message where Xvfb cannot start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "core/shared/paths.h"
#include "tests/support/e2e_process.h"
#include "tests/support/fake_desktops.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

const std::string kX11App = VL_BINARY_DIR "/app/vorlane";

struct X11Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The "window-rect x,y,w,h" line of the debug trace; none before it is written.
std::optional<X11Rect> x11_window_rect(const std::string& err) {
  const std::string key = "window-rect ";
  std::size_t at = err.rfind(key);
  if (at == std::string::npos || err.find('\n', at) == std::string::npos) return std::nullopt;
  X11Rect r;
  if (std::sscanf(err.c_str() + at + key.size(), "%d,%d,%d,%d", &r.x, &r.y, &r.w, &r.h) != 4) return std::nullopt;
  return r;
}

// The window number of the debug trace; 0 before it is written.
std::uint32_t x11_window_number(const std::string& err) {
  const std::string key = "window-number ";
  std::size_t at = err.rfind(key);
  if (at == std::string::npos || err.find('\n', at) == std::string::npos) return 0;
  return static_cast<std::uint32_t>(std::strtoul(err.c_str() + at + key.size(), nullptr, 10));
}

// Mean of one byte of each 32-bit pixel (0 blue, 1 green, 2 red, 3 alpha or padding) over a
// rectangle of `drawable`; none when the server refuses the request.
std::optional<double> x11_mean_byte(xcb_connection_t* c, xcb_drawable_t drawable, const X11Rect& r, int byte) {
  auto* image = xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(r.x),
                    static_cast<std::int16_t>(r.y), static_cast<std::uint16_t>(r.w), static_cast<std::uint16_t>(r.h),
                    ~0u),
      nullptr);
  if (!image) return std::nullopt;
  const std::uint8_t* data = xcb_get_image_data(image);
  const int length = xcb_get_image_data_length(image);
  double sum = 0;
  int n = 0;
  for (int i = 0; i + 3 < length; i += 4, ++n) sum += data[i + byte];
  std::free(image);
  if (n == 0) return std::nullopt;
  return sum / n;
}

xcb_atom_t x11_atom(xcb_connection_t* c, const std::string& name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
                                  nullptr);
  const xcb_atom_t a = r ? r->atom : 0;
  std::free(r);
  return a;
}

bool x11_has_property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t p) {
  auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, p, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
  const bool has = r != nullptr && r->type != XCB_NONE;
  std::free(r);
  return has;
}

// A home for the application on the display `display`: its settings, and the environment
// that starts it there with the debug trace on.
struct X11Home {
  test::TempDir root;
  test::TempDir runtime;
  std::string home;
  std::vector<std::string> env;

  explicit X11Home(const std::string& display) {
    EXPECT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
    home = resolve_real_path(root.at("home"));
    const std::string data = join_path(home, ".vorlane");
    EXPECT_TRUE(ensure_dir(local_repos_dir(data)));
    Json settings = Json::object();
    settings["theme"] = "light";
    settings["dock"] = Json::array();
    EXPECT_TRUE(write_store_file(join_path(data, "app-settings.json"), stringify(settings) + "\n"));
    env = test::child_environment({"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime.path(), "QT_QPA_PLATFORM=xcb",
                                   "DISPLAY=" + display, "VORLANE_DEBUG=1", "VORLANE_LANG=en",
                                   "VORLANE_CONNECT_ANSWER=later", "LANG=C.UTF-8", "VORLANE_SHOW_ON_START=1"});
  }
};

// The application started on an Xvfb display of its own, its board shown at the start.
class BoardOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(path_exists(kX11App)) << "build the vorlane target first: " << kX11App;
    if (!xvfb_.ok()) GTEST_SKIP() << xvfb_.why << "; skipping the board on X11";
    home_ = std::make_unique<X11Home>(xvfb_.name());
    errors_ = home_->root.at("stderr.txt");
    app_ = std::make_unique<test::Child>(std::vector<std::string>{kX11App}, home_->env, errors_);
    ASSERT_GT(app_->pid(), 0);
    ASSERT_TRUE(test::wait_until([&] { return (frame_ = x11_window_rect(test::text_of(errors_))).has_value(); }, 30s))
        << "the board was not shown; standard error:\n" << test::text_of(errors_);
    window_ = x11_window_number(test::text_of(errors_));
    ASSERT_NE(window_, 0u);
  }

  test::XvfbDisplay xvfb_;
  std::unique_ptr<X11Home> home_;
  std::string errors_;
  std::unique_ptr<test::Child> app_;  // ends before the display does
  std::optional<X11Rect> frame_;
  std::uint32_t window_ = 0;
};

TEST_F(BoardOnX11, WithoutACompositorTheLightBoardIsOpaqueAndLight) {
  xcb_connection_t* c = xcb_connect(xvfb_.name().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  // The body below the header band, as far as it lies on the screen.
  X11Rect body;
  body.x = std::max(frame_->x + 12, 0);
  body.y = std::max(frame_->y + 60, 0);
  body.w = std::min(frame_->x + frame_->w - 12, static_cast<int>(screen->width_in_pixels)) - body.x;
  body.h = std::min(frame_->y + frame_->h - 12, static_cast<int>(screen->height_in_pixels)) - body.y;
  ASSERT_GT(body.w, 100);
  ASSERT_GT(body.h, 100);

  // The light window background is #ECEFF3; the cards are lighter, their text is small.
  std::optional<double> green;
  const bool light = test::wait_until(
      [&] {
        green = x11_mean_byte(c, screen->root, body, 1);
        return green && *green > 200;
      },
      30s, 50ms);
  EXPECT_TRUE(light) << "mean green of the board body on the screen: " << (green ? *green : -1)
                     << "; standard error:\n" << test::text_of(errors_);

  auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window_), nullptr);
  ASSERT_NE(geometry, nullptr);
  if (geometry->depth == 32) {
    const X11Rect inside{body.x - frame_->x, body.y - frame_->y, body.w, body.h};
    EXPECT_EQ(x11_mean_byte(c, window_, inside, 3), std::optional<double>(255.0)) << "every pixel opaque";
  }
  std::free(geometry);
  xcb_disconnect(c);
}

// The compositing state read at one opening of the board serves the next at first, and is
// asked anew once the board shows: a compositor that blurs, started while the application
// runs, gets its blur request on the board window after the next opening (here a second
// launch, which hands over to the running instance).
TEST_F(BoardOnX11, ACompositorStartedWhileTheAppRunsIsFollowedAtTheNextOpening) {
  xcb_connection_t* c = xcb_connect(xvfb_.name().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_atom_t blur = x11_atom(c, "_KDE_NET_WM_BLUR_BEHIND_REGION");
  ASSERT_FALSE(x11_has_property(c, window_, blur)) << "no compositor: no blur asked for";

  // A compositor with KWin's blur effect: it owns the compositing selection and marks the
  // root window.
  const xcb_window_t owner = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  xcb_set_selection_owner(c, owner, x11_atom(c, "_NET_WM_CM_S0"), XCB_CURRENT_TIME);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, blur, XCB_ATOM_CARDINAL, 32, 0, nullptr);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip: all made

  const std::string second_errors = home_->root.at("second-stderr.txt");
  test::Child second({kX11App}, home_->env, second_errors);
  ASSERT_GT(second.pid(), 0);
  EXPECT_EQ(second.wait_exit(30s), std::optional<int>(0)) << test::text_of(second_errors);
  EXPECT_TRUE(test::wait_until([&] { return x11_has_property(c, window_, blur); }, 30s, 50ms))
      << "the board did not ask for blur behind it; standard error:\n" << test::text_of(errors_);
  xcb_disconnect(c);
}

// Under sway the application is an X11 client of XWayland, which tells it nothing of sway's bar,
// and sway centres its floating window whenever it asks to be resized. Here a stand-in of
// sway's IPC says that a bar takes the top half of the output: the board opens below it, and
// its place goes to sway as a move of the board's own window.
TEST(BoardUnderSway, OpensInsideTheWorkspaceAreaAndIsPlacedThroughTheIpc) {
  ASSERT_TRUE(path_exists(kX11App)) << "build the vorlane target first: " << kX11App;
  test::XvfbDisplay xvfb;
  if (!xvfb.ok()) GTEST_SKIP() << xvfb.why << "; skipping the board under sway";
  test::FakeI3 sway(test::WindowTable{});
  test::OutputTable outputs;
  outputs.outputs = {{"HEADLESS-1", 0, 0, 800, 600, 300, 0, 1}};
  sway.set_outputs(outputs);
  X11Home home(xvfb.name());
  home.env.push_back("SWAYSOCK=" + sway.socket_path());
  const std::string errors = home.root.at("stderr.txt");
  test::Child app({kX11App}, home.env, errors);
  ASSERT_GT(app.pid(), 0);
  const auto pid = static_cast<std::uint32_t>(app.pid());
  sway.edit_windows([pid](test::WindowTable& t) { t.windows.push_back({"41", pid, "Vorlane", "X:Vorlane"}); });

  std::optional<X11Rect> frame;
  ASSERT_TRUE(test::wait_until([&] { return (frame = x11_window_rect(test::text_of(errors))).has_value(); }, 30s))
      << "the board was not shown; standard error:\n" << test::text_of(errors);
  EXPECT_GE(frame->y, 300) << "the header under the bar";
  const std::string wanted =
      "[con_id=41] move absolute position " + std::to_string(frame->x) + " " + std::to_string(frame->y);
  EXPECT_TRUE(test::wait_until(
      [&] {
        const auto sent = sway.commands();
        return std::find(sent.begin(), sent.end(), wanted) != sent.end();
      },
      30s))
      << "sway was not asked to put the board at its place (" << wanted << ")";
}

}  // namespace
}  // namespace vl
