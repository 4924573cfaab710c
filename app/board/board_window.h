// The board window: opening and closing it, where it opens, its size, and the window
// events that make it behave like a menu (it hides when another window takes the focus,
// unless the pointer rests on it or it is pinned).
//
// The window is a frameless tool window that stays on top; Qt's window flags stand in for
// window levels and collection behaviour, QScreen geometry for the screens, and QCursor for
// the pointer where the platform knows it (not on Wayland, not headless). The glass look
// (translucent layers over a blurred desktop) is drawn only where the desktop blurs behind
// the window, decided again at each show; everywhere else the board is opaque.
//
// Guards. Moves of the window before `ignore_moves_until` are the program's own and are not
// recorded; a resize before `keep_position_until` is undone (the board size is applied again
// and the window put back on `board_position`), with moves ignored for another 0.3 s. There
// is one such guard and one pointer-leave watcher (`leave_timer`): the watcher starts when
// the board loses the focus with the pointer over it and hides the board once the pointer
// has left; focus coming back, hiding the board and closing the window stop it.
//
// Everything here runs on the user-interface thread; other threads post
// show_board_on_ui_thread. Functions that get a window do nothing unless it is alive.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/state.h"
#include "app/bridge/board_window_handle.h"
#include "app/shell/board_calls.h"
#include "core/os/linux/x11_blur.h"
#include "core/os/window_system.h"

namespace vl::app {

// ---- geometry (pure) -----------------------------------------------------------------

// The full board's size without paddings, for placement inputs that name none (the window's
// own size comes from its root, board_width and board_height).
inline constexpr double kBoardWidth = 900;
inline constexpr double kBoardHeight = 500;

// A rectangle in logical screen coordinates, top-left origin.
struct ScreenRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const ScreenRect&) const = default;
};

struct ScreenArea {
  ScreenRect frame;    // the whole screen
  ScreenRect visible;  // without panels and docks
};

struct PlacementInput {
  std::vector<ScreenArea> screens;  // primary first
  std::optional<std::pair<double, double>> pointer;
  double width = kBoardWidth;
  double height = kBoardHeight;
  std::optional<std::pair<double, double>> saved;  // "x" and "y" of quick-board.json
  // Fit the board into the screen (fit_scale); off on back ends whose screens nobody sees
  // (offscreen, minimal), where pictures of the window are taken at its full size.
  bool fit = true;
};

// The share of its size at which a board of `width` x `height` fits into `area` (a screen's
// visible area): 1 where it fits, less on a small or highly scaled output, whose board is
// then drawn smaller instead of reaching past the screen's edges.
double fit_scale(const ScreenRect& area, double width, double height);

struct BoardPlace {
  int x = 0, y = 0;
  double scale = 1;  // fit_scale of the area the board opens in
  bool operator==(const BoardPlace&) const = default;
};

// The top-left corner that keeps `board` whole on the visible area of the screen that holds
// most of it (the nearest screen when it lies on none; the first on a tie): moved in by the
// least distance. A board wider than that area is centred on it, a taller one keeps its top
// at the area's top, so that the header to drag it by stays reachable. Rounded half up;
// `board`'s own corner (rounded) without screens.
std::pair<int, int> keep_board_on_screen(const ScreenRect& board, const std::vector<ScreenArea>& screens);
// The visible area that keep_board_on_screen keeps `board` on; `screens` must not be empty.
const ScreenRect& area_holding(const ScreenRect& board, const std::vector<ScreenArea>& screens);

// Where the board opens: the saved position (each number rounded half up) when at least
// 120 points of the board's width and its top 36 points lie within some screen's visible
// area, moved by keep_board_on_screen so that all of it shows; otherwise centred on the
// visible area of the screen under the pointer (the first screen when the pointer is on none
// or unknown), 30 % of the free height down from its top. The board takes the fit_scale of
// that area; the default place is then always inside it. None without screens.
std::optional<BoardPlace> choose_board_place(const PlacementInput& input);
// The position of choose_board_place.
std::optional<std::pair<int, int>> choose_board_position(const PlacementInput& input);

// A resized board (the notes panel opened, the shortcut row shown) on the screen area it is
// on: its fit_scale there, and its position moved left and up just as far as it takes for
// the scaled board to end inside the area (never before the area's start). A place the user
// chose (`user_placed`: a saved position) is kept as it is.
BoardPlace fit_resized_board(const ScreenRect& area, std::pair<int, int> position, double width, double height,
                             bool user_placed);

// A screen of the toolkit with its output's name (QScreen::name: RandR's, which XWayland takes
// from the compositor).
struct NamedScreen {
  std::string name;
  ScreenArea area;
};

// The toolkit's screens (primary first) as the window system knows them: each one matched to
// a desktop output by its name, else by an equal frame, else, when both lists are as long,
// the rest by their order from the top-left corner. A matched screen takes the output's free area (the compositor's
// panels and bars, which an X11 client under XWayland is not told of), carried over into the
// toolkit's coordinates by the ratio of the two frames; `point` is the centre of the user's
// output (DesktopOutputs::current) there, for choose_board_place to pick that screen by.
struct DesktopScreens {
  std::vector<ScreenArea> screens;
  std::optional<std::pair<double, double>> point;
  // For each screen, the output it was matched to (the window system's own coordinates).
  std::vector<std::optional<os::DesktopRect>> output_frames;
};
DesktopScreens apply_desktop_outputs(const std::vector<NamedScreen>& screens, const os::DesktopOutputs& desktop);

// A point of the toolkit's coordinates in the window system's: through the screen whose frame
// holds it (else the first matched one), by the ratio of its frame to its output's. Unchanged
// where no screen was matched.
std::pair<int, int> to_desktop_point(const DesktopScreens& screens, std::pair<int, int> point);

// ---- focus and pointer rules (pure) --------------------------------------------------

struct FocusLossFacts {
  bool shown = false;        // shown_at is set
  bool pinned = false;
  bool panel_open = false;
  bool card_renaming = false;
  bool dragging = false;     // the window is being dragged (the pointer may lag behind it)
  std::chrono::milliseconds since_shown{0};
  std::optional<bool> pointer_inside;  // none: cannot be told
};
enum class FocusLossAction { Keep, WatchPointer, Hide, HideUnlessNothingActive };
// Keep while not shown, pinned, a panel is open, a card is renamed, the window is dragged,
// or within 250 ms of opening; WatchPointer while the pointer is over the board;
// HideUnlessNothingActive within a second of opening (a window manager that activates the
// board and then no window at all has not seen the user leave); Hide otherwise.
FocusLossAction decide_focus_loss(const FocusLossFacts& facts);
// Whether the window system's answer to "which window is active" says none is: the focus
// went nowhere. False when it names a window or cannot tell.
bool nothing_active(const Result<std::optional<os::WindowId>>& active);

enum class LeaveTick { Stop, Hide, Wait };
// One tick of the pointer-leave watcher: Stop once the board is hidden; Wait while it is
// dragged or the pointer is over the board; Hide when the pointer is off the board or cannot
// be told.
LeaveTick decide_leave_tick(bool visible, std::optional<bool> pointer_inside, bool dragging = false);

enum class TrayToggle { Show, Hide, StayHidden };
// A left click on the tray icon: Hide a shown board; Show a hidden one, unless it hid within
// the last 500 ms because it lost the focus (`since_focus_hide`): the click itself took the
// focus from it (an icon drawn by the panel, a tray window that the window manager focuses)
// and came after, so it had been shown and the click asked to hide it.
TrayToggle decide_tray_toggle(bool visible, std::optional<std::chrono::milliseconds> since_focus_hide);

// ---- the glass look (pure) ------------------------------------------------------------

struct GlassFacts {
  std::optional<std::string> glass_switch;  // VORLANE_GLASS; none when unset or not UTF-8
  bool snapshot = false;                    // VORLANE_SNAPSHOT is set (any value)
  std::string back_end;                     // the window back end ("xcb", "wayland", "offscreen")
  os::X11Compositing compositing;           // read on X11 only
};
struct GlassChoice {
  bool glass = false;        // draw the translucent layers (the window itself transparent)
  bool blur_behind = false;  // ask the compositor to blur behind the board window
  bool operator==(const GlassChoice&) const = default;
};
// VORLANE_GLASS "1" forces the glass look and "0" turns it off; pictures of the window
// (VORLANE_SNAPSHOT) are taken without it; otherwise it is on only on X11 under a compositing
// manager that blurs behind windows. Translucent layers over an unblurred desktop would leave
// the text on black (no compositor) or on the windows behind, so every other desktop gets
// the opaque look. Blur is asked for whenever the look is on and the compositor offers it.
GlassChoice decide_glass(const GlassFacts& facts);

// ---- the window -------------------------------------------------------------------------

// Opens (or refreshes) the board. `activate` is false only for the automatic first show
// and the developer view: then the window is shown without taking the focus and the
// opening is not counted. A new-note dialog that was open when the board hid opens again,
// with its draft.
void show_board(const BoardWindowHandle& window, const AppStateHandle& state, bool activate);
// show_board(..., true) through ui_context(); for closures posted from other threads.
void show_board_on_ui_thread();
// Closes the board: leaves the note editor, clears shown_at, stops the pointer watcher,
// records a pinned board as closed, ends a shortcut recording, remembers whether the
// new-note dialog was open, closes the popovers and hides the window.
void hide_board(const BoardWindowHandle& window, const AppStateHandle& state);
// What an opener runs once the page, file or folder it was given did open: hides the board,
// unless by then it is pinned, it was hidden or shown again, or it was pressed on. An opener
// may take seconds to say (a browser that starts in the foreground is taken as opened only at
// the opener's time limit), and a user who went on with the board meanwhile must not lose
// the click to a late hide. User-interface thread.
std::function<void()> hide_board_once_opened(const BoardWindowHandle& window, const AppStateHandle& state);
// After a drag of a native Wayland window begins: the compositor says nothing to the window
// when it ends, so its place is watched (every 0.1 s, up to 20 s) until it has moved and held
// still for half a second, and then recorded as the user's move. Nothing elsewhere.
void watch_native_drag(const BoardWindowHandle& window, const AppStateHandle& state);
// The global shortcut: hides a shown board, shows a hidden one (through ui_context()).
void toggle_board();
// toggle_board_from_tray (board_calls.h) follows decide_tray_toggle.
// Moves the window to its saved or default place (choose_board_position) and records the
// position in board_position; quick-board.json is not written here.
void place_board_window(const BoardWindowHandle& window, const AppStateHandle& state);
// Moves the shown window by keep_board_on_screen when part of it lies off the screens (a drag
// left it there) and returns where it now is; none without a window or a position.
std::optional<std::pair<float, float>> keep_board_window_on_screen(const BoardWindowHandle& window,
                                                                   const AppStateHandle& state);
// Gives the window its size for compact and the paddings, guarding the resize for 0.3 s; a
// shown board that would then reach past its screen moves in to stay whole.
void apply_board_size(const BoardWindowHandle& window, const AppStateHandle& state);
// A pinned board remembers "open" in quick-board.json (written only when it changes); an
// unpinned one writes nothing.
void save_board_open_state(const AppStateHandle& state, bool open);

// Installs the window-event filter on the board's platform window (desktop back ends).
void install_board_window_events(const BoardWindowHandle& window, const AppStateHandle& state);

// The filter itself; public for tests, which send it events directly.
class BoardWindowEvents final : public QObject {
 public:
  BoardWindowEvents(BoardWindowHandle window, AppStateHandle state, QObject* parent);
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Follows the desktop's colour scheme while the theme setting is "system": as the settings
  // portal on the session bus at `bus_address` (empty: the session's) announces it, and where
  // the portal states none, as the X settings on `display` (empty: DISPLAY) change their
  // theme. No preference is the X settings' theme, else the light style, as at start. False
  // when neither can be followed.
  bool follow_color_scheme(const std::string& bus_address = {}, const std::string& display = {});

 private:
  void on_resized();
  void on_focus_lost();
  void on_appearance_changed();
  bool on_key(QEvent* event);

  BoardWindowHandle window_;
  AppStateHandle state_;
  bool appearance_pending_ = false;
};

// One tick of the pointer-leave watcher (body of `leave_timer`, every 200 ms).
void watch_pointer_leave(const BoardWindowHandle& window, const AppStateHandle& state);

// Whether the pointer lies within the window's frame, edges included; none where the
// platform cannot tell.
std::optional<bool> pointer_inside(const BoardWindowHandle& window);

}  // namespace vl::app
