// test-label: platform
// test-links: PkgConfig::XCB
// Blur behind windows against a real X server (Xvfb): no compositor at first; then this test
// stands in for one, owning the compositing selection of screen 0 and announcing (or not) the
// blur property in the root window's _NET_SUPPORTED or, as KWin does, as a property of the
// root window; and the property on a window of its own is put and taken back. Skipped with a message where Xvfb cannot start.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/os/linux/x11_blur.h"
#include "tests/support/x_atom.h"
#include "tests/support/xvfb.h"

namespace vl::os {
namespace {

// The type and length of a property; none when the window has no such property.
std::optional<std::pair<xcb_atom_t, int>> blur_test_property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t p) {
  auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, p, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
  if (!r) return std::nullopt;
  std::optional<std::pair<xcb_atom_t, int>> out;
  if (r->type != XCB_NONE) out = std::pair{r->type, xcb_get_property_value_length(r)};
  std::free(r);
  return out;
}

void blur_test_supported(xcb_connection_t* c, xcb_window_t root, const std::vector<xcb_atom_t>& atoms) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, test::intern_x_atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(atoms.size()), atoms.data());
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip: the change is made
}

TEST(X11Blur, SeesTheCompositorAndItsBlurAndMarksTheWindow) {
  test::XvfbDisplay xvfb;
  if (!xvfb.ok()) GTEST_SKIP() << xvfb.why << "; skipping the X11 compositing test";
  const std::string display = xvfb.name();

  auto bare = x11_compositing(display);
  ASSERT_TRUE(bare) << bare.error().message;
  EXPECT_EQ(*bare, (X11Compositing{false, false})) << "no compositing manager runs";

  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_window_t owner = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  const xcb_atom_t blur = test::intern_x_atom(c, "_KDE_NET_WM_BLUR_BEHIND_REGION");
  const xcb_atom_t active = test::intern_x_atom(c, "_NET_ACTIVE_WINDOW");

  // A blur listed while nothing composites is no blur.
  blur_test_supported(c, screen->root, {active, blur});
  EXPECT_EQ(*x11_compositing(display), (X11Compositing{false, false}));

  xcb_set_selection_owner(c, owner, test::intern_x_atom(c, "_NET_WM_CM_S0"), XCB_CURRENT_TIME);
  blur_test_supported(c, screen->root, {active});
  EXPECT_EQ(*x11_compositing(display), (X11Compositing{true, false})) << "a compositor that does not blur";
  blur_test_supported(c, screen->root, {active, blur});
  EXPECT_EQ(*x11_compositing(display), (X11Compositing{true, true})) << "a compositor that blurs";

  // KWin leaves the atom out of _NET_SUPPORTED and puts the property on the root window
  // while its blur effect is loaded.
  blur_test_supported(c, screen->root, {active});
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, blur, XCB_ATOM_CARDINAL, 32, 0, nullptr);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  EXPECT_EQ(*x11_compositing(display), (X11Compositing{true, true})) << "KWin with its blur effect";
  xcb_delete_property(c, screen->root, blur);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  EXPECT_EQ(*x11_compositing(display), (X11Compositing{true, false})) << "KWin with the blur effect unloaded";

  xcb_window_t board = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, board, screen->root, 0, 0, 90, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  xcb_flush(c);
  EXPECT_FALSE(blur_test_property(c, board, blur));
  ASSERT_TRUE(set_x11_blur_behind(display, board, true));
  EXPECT_EQ(blur_test_property(c, board, blur), (std::pair<xcb_atom_t, int>{XCB_ATOM_CARDINAL, 0}))
      << "an empty region: blur behind the whole window";
  ASSERT_TRUE(set_x11_blur_behind(display, board, false));
  EXPECT_FALSE(blur_test_property(c, board, blur));

  auto gone = set_x11_blur_behind(display, 0x7ffffff, true);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, ErrorKind::Io) << "no such window";
  xcb_disconnect(c);

  EXPECT_EQ(x11_compositing(":9999").error().kind, ErrorKind::Unavailable);
}

// The connection is kept from one call to the next: once its server is gone a call says the
// display cannot be reached, never "nothing composites" from the replies that did not come.
TEST(X11Blur, AKeptConnectionWhoseServerWentAwayAnswersNothing) {
  test::XvfbDisplay xvfb;
  if (!xvfb.ok()) GTEST_SKIP() << xvfb.why << "; skipping the X11 compositing test";
  const std::string display = xvfb.name();
  ASSERT_TRUE(x11_compositing(display));
  ASSERT_TRUE(x11_compositing(display)) << "the kept connection";
  xvfb.stop();
  auto gone = x11_compositing(display);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, ErrorKind::Unavailable);
  auto blur = set_x11_blur_behind(display, 0x200001, true);
  ASSERT_FALSE(blur);
  EXPECT_EQ(blur.error().kind, ErrorKind::Unavailable);
}

}  // namespace
}  // namespace vl::os
