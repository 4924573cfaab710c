// test-label: e2e
// test-links: PkgConfig::XCB
// The board on a real X display without a compositing manager (Xvfb): the built application
// shows its board in the light theme, and the pixels on the screen where the board lies are
// light (a translucent board would leave them black), while the window's own pixels are
// opaque. Skipped with a message where Xvfb cannot start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "core/shared/paths.h"
#include "tests/support/e2e_process.h"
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

TEST(BoardOnX11, WithoutACompositorTheLightBoardIsOpaqueAndLight) {
  ASSERT_TRUE(path_exists(kX11App)) << "build the vorlane target first: " << kX11App;
  test::XvfbDisplay xvfb;
  if (!xvfb.ok()) GTEST_SKIP() << xvfb.why << "; skipping the board on X11";

  test::TempDir root;
  test::TempDir runtime;
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
  const std::string home = resolve_real_path(root.at("home"));
  const std::string data = join_path(home, ".vorlane");
  ASSERT_TRUE(ensure_dir(local_repos_dir(data)));
  Json settings = Json::object();
  settings["theme"] = "light";
  settings["dock"] = Json::array();
  ASSERT_TRUE(write_store_file(join_path(data, "app-settings.json"), stringify(settings) + "\n"));

  const std::string errors = root.at("stderr.txt");
  test::Child app({kX11App},
                  test::child_environment({"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime.path(),
                                           "QT_QPA_PLATFORM=xcb", "DISPLAY=" + xvfb.name(), "VORLANE_DEBUG=1",
                                           "VORLANE_LANG=en", "VORLANE_CONNECT_ANSWER=later", "LANG=C.UTF-8",
                                           "VORLANE_SHOW_ON_START=1"}),
                  errors);
  ASSERT_GT(app.pid(), 0);
  std::optional<X11Rect> frame;
  ASSERT_TRUE(test::wait_until([&] { return (frame = x11_window_rect(test::text_of(errors))).has_value(); }, 30s))
      << "the board was not shown; standard error:\n" << test::text_of(errors);
  const std::uint32_t window = x11_window_number(test::text_of(errors));
  ASSERT_NE(window, 0u);

  xcb_connection_t* c = xcb_connect(xvfb.name().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  // The body below the header band, as far as it lies on the screen.
  X11Rect body;
  body.x = std::max(frame->x + 12, 0);
  body.y = std::max(frame->y + 60, 0);
  body.w = std::min(frame->x + frame->w - 12, static_cast<int>(screen->width_in_pixels)) - body.x;
  body.h = std::min(frame->y + frame->h - 12, static_cast<int>(screen->height_in_pixels)) - body.y;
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
                     << "; standard error:\n" << test::text_of(errors);

  auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  ASSERT_NE(geometry, nullptr);
  if (geometry->depth == 32) {
    const X11Rect inside{body.x - frame->x, body.y - frame->y, body.w, body.h};
    EXPECT_EQ(x11_mean_byte(c, window, inside, 3), std::optional<double>(255.0)) << "every pixel opaque";
  }
  std::free(geometry);
  xcb_disconnect(c);
}

}  // namespace
}  // namespace vl
