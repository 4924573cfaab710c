// test-label: app
// test-links: vl-app
// Where the board opens over screen rectangles and a pointer, its size, the focus-loss and
// pointer-leave rules, and the choice of the glass look.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "app/board/board_window.h"

namespace vl::app {
namespace {

using Point = std::pair<double, double>;
using Place = std::optional<std::pair<int, int>>;

// A 1440 x 900 primary screen with a 25-point panel on top, and a 1920 x 1080 screen to its
// right without panels.
const ScreenArea kLaptop{{0, 0, 1440, 900}, {0, 25, 1440, 875}};
// The monitor is 180 points taller than the laptop, so the strip below y = 900 and left of x =
// 1440 is on no screen. The two frames touch at x = 1440.
const ScreenArea kMonitor{{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}};

struct PlacementCase {
  const char* name;
  std::optional<Point> pointer;
  std::optional<Point> saved;
  double width = 900, height = 500;
  Place expected;
};

// A saved place is used when its numbers are finite and enough of the board is inside a screen;
// otherwise the default on the pointer's screen is taken. 150 points of width are enough and 100
// are not. A top at 864 leaves 36 points above the bottom at 900 and is kept, 865 leaves 35 and is
// refused.
TEST(BoardPlacement, SavedOrDefaultPlaceOverTwoScreens) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Default on the laptop: x = round(0 + (1440-900)/2) = 270, y = round(25 + (875-500)*0.3) = 138 (137.5 up).
  // Default on the monitor: x = 1440 + 510 = 1950, y = round(580 * 0.3) = 174.
  const PlacementCase cases[] = {
      {"no saved place: under the pointer on the first screen", Point{100, 100}, std::nullopt, 900, 500, std::pair{270, 138}},
      {"pointer on the second screen", Point{2000, 500}, std::nullopt, 900, 500, std::pair{1950, 174}},
      {"pointer on the shared edge counts for the first screen", Point{1440, 10}, std::nullopt, 900, 500, std::pair{270, 138}},
      {"pointer outside every screen: first screen", Point{-50, -50}, std::nullopt, 900, 500, std::pair{270, 138}},
      {"pointer unknown: first screen", std::nullopt, std::nullopt, 900, 500, std::pair{270, 138}},
      {"150 points of width inside the right edge is kept, whole on the screen holding most of it", Point{0, 0},
       Point{1290, 100}, 900, 500, std::pair{1440, 100}},
      {"only 100 points inside the second screen's right edge is refused", Point{0, 0}, Point{3260, 100}, 900, 500,
       std::pair{270, 138}},
      {"top under the panel is refused", Point{0, 0}, Point{100, 5}, 900, 500, std::pair{270, 138}},
      {"top 36 points exactly inside is kept, moved up until all of it shows", Point{0, 0}, Point{100, 864}, 900, 500,
       std::pair{100, 400}},
      {"one point lower is refused", Point{0, 0}, Point{100, 865}, 900, 500, std::pair{270, 138}},
      {"saved place rounds halves up", Point{0, 0}, Point{99.5, 99.4}, 900, 500, std::pair{100, 99}},
      {"a saved place that is not a number is ignored", Point{0, 0}, Point{nan, 100}, 900, 500, std::pair{270, 138}},
      {"an infinite saved place is ignored", Point{0, 0}, Point{100, inf}, 900, 500, std::pair{270, 138}},
      // Scaled by 875/1000 to fit: 1400 x 875, centred, top edge.
      {"a window wider and taller than the screen: drawn smaller, inside", Point{0, 0}, std::nullopt, 1600, 1000,
       std::pair{20, 25}},
      {"compact with the notes panel", Point{0, 0}, std::nullopt, 1168, 272, std::pair{136, 206}},
  };
  // Saved x = 1290 leaves 150 of 900 points on the laptop and 750 on the monitor, so the board
  // moves to the monitor's left edge at 1440. The compact board of 1168 x 272 gets x = (1440 -
  // 1168) / 2 = 136 and y = 25 + (875 - 272) x 0.3 = 205.9, rounded to 206.
  for (const PlacementCase& c : cases) {
    PlacementInput input;
    // The order matters: the first screen is the fallback for a pointer that is unknown or outside
    // both frames.
    input.screens = {kLaptop, kMonitor};
    input.pointer = c.pointer;
    input.saved = c.saved;
    input.width = c.width;
    input.height = c.height;
    EXPECT_EQ(choose_board_position(input), c.expected) << c.name;
  }
}

// One factor shrinks both sides, the smaller of the width and height ratios and at most 1, and the
// place is worked out from the shrunken size.
TEST(BoardPlacement, ABoardTooLargeForTheScreenIsDrawnSmallerAndStaysInside) {
  // An output of 1600 x 1200 pixels at scale 2: 800 x 600 logical, a 30-point panel on top.
  const ScreenArea small{{0, 0, 800, 600}, {0, 30, 800, 570}};
  EXPECT_EQ(fit_scale(kLaptop.visible, 900, 500), 1.0);
  // The width decides here: 800 / 1168 is about 0.685, while 570 / 546 is above 1. In the next
  // case the height decides, as 570 / 700 is below 800 / 900.
  EXPECT_DOUBLE_EQ(fit_scale(small.visible, 1168, 546), 800.0 / 1168);
  EXPECT_DOUBLE_EQ(fit_scale(small.visible, 900, 700), 570.0 / 700);
  // Dividing the zero width of an empty area would give a scale of 0 and a board without size.
  EXPECT_EQ(fit_scale(ScreenRect{}, 900, 500), 1.0) << "an area without size scales nothing";

  PlacementInput input;
  input.screens = {small};
  input.width = 1168;  // the notes panel open
  input.height = 546;  // and the shortcut row
  // At the scale 800 / 1168 the board takes the full width, so x is 0, and its height of 546
  // becomes about 374.
  auto place = choose_board_place(input);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->x, 0);
  EXPECT_EQ(place->y, 89);  // 30 + (570 - 374) x 0.3
  EXPECT_LE(place->x + std::round(1168 * place->scale), 800);
  EXPECT_LE(place->y + std::round(546 * place->scale), 600);

  // A saved place on that screen keeps its spot, at the scale of the screen it is on.
  input.saved = Point{0, 40};
  place = choose_board_place(input);
  ASSERT_TRUE(place);
  EXPECT_EQ(*place, (BoardPlace{0, 40, 800.0 / 1168}));
}

// The scaled board is pulled just far enough inside, without being centred again. A place chosen
// by the user is left alone even where the board then runs past the edge.
TEST(BoardPlacement, AResizedBoardIsPulledBackInsideUnlessTheUserPlacedIt) {
  const ScreenRect area = kLaptop.visible;  // 0, 25, 1440 x 875
  struct Case {
    const char* name;
    std::pair<int, int> position;
    double width, height;
    bool user_placed;
    BoardPlace expected;
  };
  // Pulled left: 400 + 1168 is past 1440, so x becomes 1440 - 1168 = 272. Pulled up: 500 + 546 is
  // past 900, so y becomes 900 - 546 = 354. Too large: 1600 x 1000 at 0.875 is 1400 x 875, so x
  // goes from 100 to 40, where centring would give 20.
  const Case cases[] = {
      {"fits: unchanged", {270, 138}, 900, 500, false, {270, 138, 1}},
      {"notes opened near the right edge: pulled left", {400, 138}, 1168, 500, false, {272, 138, 1}},
      {"taller than the room below: pulled up", {270, 500}, 900, 546, false, {270, 354, 1}},
      {"left of the area: moved in", {-30, 10}, 900, 500, false, {0, 25, 1}},
      {"the user's place is kept", {400, 138}, 1168, 500, true, {400, 138, 1}},
      {"too large: drawn smaller, pulled in", {100, 100}, 1600, 1000, false, {40, 25, 0.875}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_resized_board(area, c.position, c.width, c.height, c.user_placed), c.expected) << c.name;
  }
}

// The screen is chosen by how much of the board it holds, then the board is shifted into that
// screen's visible area. The result is a position without a scale, so an oversized board keeps its
// size.
TEST(BoardPlacement, KeptWholeOnTheScreenThatHoldsMostOfIt) {
  struct Case {
    const char* name;
    ScreenRect board;
    std::pair<int, int> expected;
  };
  // At x = 1200 the laptop holds 240 points of the width and the monitor 660, so the board goes to
  // 1440. At x = 800 it is 640 against 260, so it goes to 1440 - 900 = 540. A board 1600 wide is
  // centred at (1440 - 1600) / 2 = -80.
  const Case cases[] = {
      {"inside: unchanged", {100, 100, 900, 500}, {100, 100}},
      {"half below the bottom edge", {100, 700, 900, 500}, {100, 400}},
      {"dragged up under the panel", {100, 10, 900, 500}, {100, 25}},
      {"dragged above the screen", {100, -300, 900, 500}, {100, 25}},
      {"off the left edge", {-400, 100, 900, 500}, {0, 100}},
      {"across both screens, most on the monitor", {1200, 100, 900, 500}, {1440, 100}},
      {"across both screens, most on the laptop", {800, 100, 900, 500}, {540, 100}},
      {"off the monitor's right and bottom", {3000, 900, 900, 500}, {2460, 580}},
      {"on no screen: the nearest", {5000, 200, 900, 500}, {2460, 200}},
      {"wider and taller than the laptop: centred, top at the top", {0, 0, 1600, 1000}, {-80, 25}},
      {"fractions round half up", {99.5, 99.4, 900, 500}, {100, 99}},
  };
  for (const Case& c : cases) EXPECT_EQ(keep_board_on_screen(c.board, {kLaptop, kMonitor}), c.expected) << c.name;
  // Without screens there is nothing to clamp to and the position is just rounded. Halves go up,
  // so -5.5 becomes -5, where std::round would give -6.
  EXPECT_EQ(keep_board_on_screen({-5.5, 7, 900, 500}, {}), (std::pair{-5, 7})) << "no screens";
}

// Through XWayland the toolkit sees the outputs but neither the compositor's bars nor where the
// user is: the window system's outputs give both.
TEST(BoardPlacement, TheWindowSystemsOutputsGiveTheFreeAreaAndTheUsersScreen) {
  // What the toolkit sees under sway: two screens without panels.
  const std::vector<NamedScreen> toolkit{{"eDP-1", {{0, 0, 1280, 800}, {0, 0, 1280, 800}}},
                                         {"HDMI-A-1", {{1280, 0, 960, 540}, {1280, 0, 960, 540}}}};
  // What sway says: waybar takes 30 on top of the laptop, a dock 40 at the monitor's bottom,
  // the focus on the monitor.
  os::DesktopOutputs sway;
  sway.outputs = {{"eDP-1", {0, 0, 1280, 800}, {0, 30, 1280, 770}}, {"HDMI-A-1", {1280, 0, 960, 540}, {1280, 0, 960, 500}}};
  sway.current = 1;

  // The point is the middle of the current output's full frame, 1280 + 960 / 2 = 1760 and 540 / 2
  // = 270; the middle of its free area would be at y = 250.
  const DesktopScreens screens = apply_desktop_outputs(toolkit, sway);
  ASSERT_EQ(screens.screens.size(), 2u);
  EXPECT_EQ(screens.screens[0].visible, (ScreenRect{0, 30, 1280, 770}));
  EXPECT_EQ(screens.screens[1].visible, (ScreenRect{1280, 0, 960, 500}));
  EXPECT_EQ(screens.point, (Point{1760, 270}));

  // The board opens on the user's output, at its usual place there: centred, 30 % down.
  PlacementInput input;
  input.screens = screens.screens;
  input.pointer = screens.point;
  input.width = 600;
  input.height = 300;
  // x = 1280 + (960 - 600) / 2 = 1460 and y = (500 - 300) x 0.3 = 60. The 500 is the height the
  // dock leaves; the full 540 would give 72.
  EXPECT_EQ(choose_board_position(input), (std::pair{1460, 60}));
  // Dragged up under waybar, it comes back below it.
  EXPECT_EQ(keep_board_on_screen({100, -12, 600, 300}, screens.screens), (std::pair{100, 30}));

  // toolkit_point and desktop_point are the same spot in the two coordinate systems, to check the
  // way back from the toolkit to the desktop.
  struct Case {
    const char* name;
    std::vector<NamedScreen> toolkit;
    os::DesktopOutputs desktop;
    std::vector<ScreenRect> visible;
    std::optional<Point> point;
    std::pair<int, int> toolkit_point, desktop_point;
  };
  os::DesktopOutputs unnamed = sway;
  for (auto& o : unnamed.outputs) o.name.clear();  // KWin 5.27 names no outputs
  os::DesktopOutputs pixels = sway;                // X11 coordinates at twice the compositor's
  for (auto& o : pixels.outputs) o.name = "?";
  // These frames are twice sway's, so a 30-point bar becomes 60 and the free height of 770 becomes
  // 1540. Backwards, x = 2600 is 40 past the second corner and maps to 1280 + 40 / 2 = 1300.
  const std::vector<NamedScreen> doubled{{"A", {{0, 0, 2560, 1600}, {0, 0, 2560, 1600}}},
                                         {"B", {{2560, 0, 1920, 1080}, {2560, 0, 1920, 1080}}}};
  // GNOME at 2x with X11 programs scaling themselves, the primary monitor on the right: the
  // toolkit lists the primary first, in XWayland's pixels (each screen's corner at twice its
  // place in points); the shell names no connectors and lists its monitors by number.
  const std::vector<NamedScreen> primary_right{{"DP-1", {{2560, 0, 1280, 800}, {2560, 0, 1280, 800}}},
                                               {"eDP-1", {{0, 0, 1280, 800}, {0, 0, 1280, 800}}}};
  os::DesktopOutputs shell;
  shell.outputs = {{"", {0, 0, 1280, 800}, {0, 0, 1280, 800}}, {"", {1280, 0, 1280, 800}, {1280, 32, 1280, 768}}};
  // The index counts the shell's own list, where 1 is the right monitor, although the toolkit
  // lists that monitor first. The point must therefore be at x = 2560 + 640 = 3200.
  shell.current = 1;
  // KWin 6 at 2x with X11 programs scaling themselves, a 30-point panel on each output: the
  // toolkit's screens by the same names, each corner in XWayland's pixels and its size in
  // points; KWin's outputs and client areas in points.
  const std::vector<NamedScreen> kwin_doubled{{"Virtual-0", {{0, 0, 1280, 800}, {0, 0, 1280, 800}}},
                                              {"Virtual-1", {{2560, 0, 1280, 800}, {2560, 0, 1280, 800}}}};
  os::DesktopOutputs kwin;
  kwin.outputs = {{"Virtual-0", {0, 0, 1280, 800}, {0, 30, 1280, 770}},
                  {"Virtual-1", {1280, 0, 1280, 800}, {1280, 30, 1280, 770}}};
  // The corners differ by a factor of two but the sizes are equal, so offsets inside a screen are
  // carried over unscaled: x = 2616 is 56 past 2560 and maps to 1280 + 56 = 1336.
  kwin.current = 1;
  os::DesktopOutputs nothing;
  const Case cases[] = {
      {"matched by name at 2x, the panel's points kept as points on each output", kwin_doubled, kwin,
       {{0, 30, 1280, 770}, {2560, 30, 1280, 770}}, Point{3200, 400}, {2616, 30}, {1336, 30}},
      {"the rest matched by their order from the left where the lists' orders differ", primary_right, shell,
       {{2560, 32, 1280, 768}, {0, 0, 1280, 800}}, Point{3200, 400}, {2600, 100}, {1320, 100}},
      {"matched by an equal frame where the outputs have no names", toolkit, unnamed,
       {{0, 30, 1280, 770}, {1280, 0, 960, 500}}, Point{1760, 270}, {1300, 40}, {1300, 40}},
      {"matched by their order, the areas carried over by the frames' ratio", doubled, pixels,
       {{0, 60, 2560, 1540}, {2560, 0, 1920, 1000}}, Point{3520, 540}, {2600, 80}, {1300, 40}},
      {"no outputs: the toolkit's own screens", toolkit, nothing, {{0, 0, 1280, 800}, {1280, 0, 960, 540}},
       std::nullopt, {1300, 40}, {1300, 40}},
  };
  for (const Case& c : cases) {
    const DesktopScreens got = apply_desktop_outputs(c.toolkit, c.desktop);
    std::vector<ScreenRect> visible;
    // The areas are expected in the toolkit's order, whatever the order of the desktop's list.
    for (const ScreenArea& a : got.screens) visible.push_back(a.visible);
    EXPECT_EQ(visible, c.visible) << c.name;
    EXPECT_EQ(got.point, c.point) << c.name;
    // The result of apply_desktop_outputs carries what the way back needs, so the desktop's
    // outputs are not passed again.
    EXPECT_EQ(to_desktop_point(got, c.toolkit_point), c.desktop_point) << c.name;
  }
}

// A known pointer does not help when there is no screen, so callers must be ready for an empty
// result.
TEST(BoardPlacement, NoScreensNoPlace) {
  PlacementInput input;
  input.pointer = Point{10, 10};
  EXPECT_EQ(choose_board_position(input), std::nullopt);
}

TEST(BoardFocus, LosingTheFocusHidesOnlyAnUnpinnedBoardWithThePointerAway) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    FocusLossFacts facts;
    FocusLossAction expected;
  };
  // The baseline is a board that would be hidden. Each copy below changes one field, so a
  // different result in its row is due to that field.
  FocusLossFacts open;
  open.shown = true;
  open.since_shown = 2s;
  open.pointer_inside = false;
  FocusLossFacts hidden = open, pinned = open, panel = open, renaming = open, early = open, later = open,
                 over = open, unknown = open;
  hidden.shown = false;
  pinned.pinned = true;
  panel.panel_open = true;
  renaming.card_renaming = true;
  // The first limit is inclusive: 250 ms still keeps the board, and 251 ms already makes hiding
  // depend on whether another window is active.
  early.since_shown = 250ms;
  later.since_shown = 251ms;
  FocusLossFacts settled = open;
  settled.since_shown = 1001ms;
  over.pointer_inside = true;
  // An unknown pointer counts as away; otherwise the board would stay open wherever the pointer
  // cannot be told.
  unknown.pointer_inside = std::nullopt;
  FocusLossFacts dragged = open;
  dragged.dragging = true;
  const Case cases[] = {
      {"dragged with the pointer ahead of the window", dragged, FocusLossAction::Keep},
      {"another window took the focus", open, FocusLossAction::Hide},
      {"not shown", hidden, FocusLossAction::Keep},
      {"pinned", pinned, FocusLossAction::Keep},
      {"a folder chooser is open", panel, FocusLossAction::Keep},
      {"a card is being renamed", renaming, FocusLossAction::Keep},
      {"within 250 ms of opening", early, FocusLossAction::Keep},
      {"just after 250 ms: hidden unless no window took the focus", later, FocusLossAction::HideUnlessNothingActive},
      {"after a second", settled, FocusLossAction::Hide},
      {"pointer over the board", over, FocusLossAction::WatchPointer},
      {"pointer unknown", unknown, FocusLossAction::Hide},
  };
  for (const Case& c : cases) EXPECT_EQ(decide_focus_loss(c.facts), c.expected) << c.name;

  // Three answers are told apart: a reply without a window means nothing is active, a reply with
  // an id names the active window, and an error must not count as nothing active.
  EXPECT_TRUE(nothing_active(std::optional<os::WindowId>()));
  EXPECT_FALSE(nothing_active(std::optional<os::WindowId>("{0b1f5a6e-0000-4000-8000-000000000001}")));
  EXPECT_FALSE(nothing_active(fail(ErrorKind::Unavailable, "no route"))) << "cannot tell: hidden as before";
}

// The arguments are whether the board is shown, whether the pointer is inside and, if given,
// whether a drag is on. A hidden board stops the watcher whatever the other two say.
TEST(BoardFocus, LeaveWatcherHidesOncePointerLeavesAndStopsOnceHidden) {
  EXPECT_EQ(decide_leave_tick(true, true), LeaveTick::Wait);
  EXPECT_EQ(decide_leave_tick(true, false), LeaveTick::Hide);
  EXPECT_EQ(decide_leave_tick(true, std::nullopt), LeaveTick::Hide);
  EXPECT_EQ(decide_leave_tick(false, true), LeaveTick::Stop);
  EXPECT_EQ(decide_leave_tick(false, std::nullopt), LeaveTick::Stop);
  EXPECT_EQ(decide_leave_tick(true, false, true), LeaveTick::Wait) << "a drag is no leaving";
  EXPECT_EQ(decide_leave_tick(false, false, true), LeaveTick::Stop);
}

// A click on the tray icon can take the focus from the board and so hide it first; without the
// time check the same click would show it again at once.
TEST(BoardFocus, TrayClickHidesAShownBoardEvenWhenItTookTheFocusFirst) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    bool visible;
    std::optional<milliseconds> since_focus_hide;
    TrayToggle expected;
  };
  // The span that keeps the board hidden runs from 0 up to but not including 500 ms, and a
  // negative time falls outside it. For a visible board the time does not matter.
  const Case cases[] = {
      {"shown: hide", true, std::nullopt, TrayToggle::Hide},
      {"shown, an old focus hide: hide", true, milliseconds(100), TrayToggle::Hide},
      {"hidden, never hid on focus loss: show", false, std::nullopt, TrayToggle::Show},
      {"hidden by the click's own focus change: stays hidden", false, milliseconds(0), TrayToggle::StayHidden},
      {"hid 499 ms ago: stays hidden", false, milliseconds(499), TrayToggle::StayHidden},
      {"hid 500 ms ago: show", false, milliseconds(500), TrayToggle::Show},
      {"hid a minute ago: show", false, milliseconds(60'000), TrayToggle::Show},
      {"a clock that went back: show", false, milliseconds(-5), TrayToggle::Show},
  };
  for (const Case& c : cases) EXPECT_EQ(decide_tray_toggle(c.visible, c.since_focus_hide), c.expected) << c.name;
}

TEST(BoardGlass, TranslucentOnlyWhereTheDesktopBlursBehindTheWindow) {
  // The first flag says that a compositor runs, the second that it blurs.
  const os::X11Compositing none{false, false};
  const os::X11Compositing plain{true, false};  // a compositor that does not blur
  const os::X11Compositing blurring{true, true};
  struct Case {
    const char* name;
    GlassFacts facts;
    GlassChoice expected;
  };
  // The facts are the switch's value, whether pictures are taken, the platform name and the
  // compositing state. The value 1 wins even over pictures, and 0 turns glass off under blur.
  // Without a switch, glass needs xcb, a blurring compositor and no pictures. A forced look asks
  // for blur just where the compositor offers it, so the two results can differ.
  const Case cases[] = {
      {"X11 without a compositor", {std::nullopt, false, "xcb", none}, {false, false}},
      {"X11 compositor without blur", {std::nullopt, false, "xcb", plain}, {false, false}},
      {"X11 compositor that blurs", {std::nullopt, false, "xcb", blurring}, {true, true}},
      {"an empty switch is no switch", {"", false, "xcb", blurring}, {true, true}},
      {"any other value is no switch", {"yes", false, "xcb", none}, {false, false}},
      {"Wayland", {std::nullopt, false, "wayland", blurring}, {false, false}},
      {"offscreen", {std::nullopt, false, "offscreen", none}, {false, false}},
      {"0 turns it off under blur", {"0", false, "xcb", blurring}, {false, false}},
      {"1 forces it without a compositor", {"1", false, "xcb", none}, {true, false}},
      {"1 forces it and asks for blur", {"1", false, "xcb", blurring}, {true, true}},
      {"1 forces it offscreen", {"1", false, "offscreen", none}, {true, false}},
      {"1 wins over the snapshot", {"1", true, "offscreen", none}, {true, false}},
      {"no glass in pictures", {std::nullopt, true, "xcb", blurring}, {false, false}},
  };
  for (const Case& c : cases) {
    GlassChoice got = decide_glass(c.facts);
    EXPECT_EQ(got.glass, c.expected.glass) << c.name;
    EXPECT_EQ(got.blur_behind, c.expected.blur_behind) << c.name;
  }
}

}  // namespace
}  // namespace vl::app
