#include "app/board/board_window.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTimer>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/state.h"
#include "app/base/ui_thread.h"
#include "app/board/board_usage.h"
#include "app/board/hotkey_actions.h"
#include "app/board/notes.h"
#include "app/board/refresh.h"
#include "app/board/settings_view.h"
#include "app/shell/desktop_appearance.h"
#include "app/shell/desktop.h"
#include "app/shell/desktop_linux.h"
#include "core/agent/quick.h"
#include "core/os/services.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kMinVisibleWidth = 120;
constexpr double kMinVisibleTop = 36;
constexpr auto kPlacementMoveGuard = 150ms;
constexpr auto kResizeGuard = 300ms;
constexpr auto kFocusGrace = 250ms;
constexpr auto kFocusSettle = 1000ms;
constexpr auto kLeaveTick = 200ms;
constexpr auto kTrayClickGrace = 500ms;

bool contains(const ScreenRect& r, std::pair<double, double> p) {
  return p.first >= r.x && p.first <= r.x + r.w && p.second >= r.y && p.second <= r.y + r.h;
}

ScreenRect rect_of(const QRect& r) {
  return ScreenRect{static_cast<double>(r.x()), static_cast<double>(r.y()), static_cast<double>(r.width()),
                    static_cast<double>(r.height())};
}

// Whether the board is fitted into its screen: only where a person sees the screen.
bool fits_to_screen() { return is_visible_back_end(QGuiApplication::platformName().toStdString()); }

// The toolkit's screens, primary first, then the others in its order.
std::vector<NamedScreen> toolkit_screens() {
  std::vector<NamedScreen> screens;
  const auto named = [](QScreen* screen) {
    return NamedScreen{screen->name().toStdString(),
                       ScreenArea{rect_of(screen->geometry()), rect_of(screen->availableGeometry())}};
  };
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary != nullptr) screens.push_back(named(primary));
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen != primary) screens.push_back(named(screen));
  }
  return screens;
}

// The screens as the window system knows them, asked afresh: a panel may have come or gone,
// the user may have moved to another output. Where the window system cannot say, the
// toolkit's own screens.
DesktopScreens desktop_screens() {
  const std::vector<NamedScreen> screens = toolkit_screens();
  os::DesktopOutputs outputs;
  if (screens.empty() || !fits_to_screen()) {
    // No desktop to ask: pictures of the window, tests without a display.
  } else if (auto got = os::system_services().apps->desktop_outputs()) {
    outputs = std::move(*got);
    if (debug_enabled()) {
      std::string listed;
      for (const os::DesktopOutput& o : outputs.outputs)
        listed += fmt::format(" {}[{},{} {}x{} free {},{} {}x{}]", o.name, o.frame.x, o.frame.y, o.frame.w, o.frame.h,
                              o.free.x, o.free.y, o.free.w, o.free.h);
      debug_log(fmt::format("desktop-outputs{} current {} by pointer {}", listed,
                            outputs.current ? static_cast<int>(*outputs.current) : -1, outputs.by_pointer));
    }
  } else if (debug_enabled()) {
    debug_log("desktop-outputs unknown: " + got.error().to_string());
  }
  return apply_desktop_outputs(screens, outputs);
}

std::vector<ScreenArea> screen_areas() { return desktop_screens().screens; }

// Draws the board at `scale` of its size and gives the window that scaled size.
void apply_scaled_size(const BoardWindowHandle& window, double width, double height, double scale) {
  BoardWindowHandle board(window);
  if (board.get_board_scale() != static_cast<float>(scale)) board.set_board_scale(static_cast<float>(scale));
  board.set_size(static_cast<float>(std::round(width * scale)), static_cast<float>(std::round(height * scale)));
}

// The board's title, by which the window system tells its window from the application's
// dialogs (user-interface thread).
std::string board_title(const BoardWindowHandle& window) {
  QQuickWindow* qwindow = window.window();
  return qwindow != nullptr ? qwindow->title().toStdString() : std::string();
}

// Where a compositor places X11 windows itself (sway centres a floating one on every resize
// and ignores its moves), the shown board is put at `position` through the window system as
// well, on a job: retried for a second while the window is not mapped yet. A newer placement
// ends an older one that still waits.
void place_through_window_system(const BoardWindowHandle& window, const DesktopScreens& screens,
                                 std::pair<float, float> position) {
  static std::atomic<std::uint64_t> latest{0};
  if (!window.is_visible() || !fits_to_screen()) return;
  const std::uint64_t mine = ++latest;
  const auto at = to_desktop_point(
      screens, {static_cast<int>(std::lround(position.first)), static_cast<int>(std::lround(position.second))});
  // A native window's own resize is held to the size the compositor configured: the size goes
  // through the window system too.
  std::optional<std::pair<int, int>> size;
  if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) {
    const double scale = window.get_board_scale();
    size = std::pair{static_cast<int>(std::lround(window.get_board_width() * scale)),
                     static_cast<int>(std::lround(window.get_board_height() * scale))};
  }
  start_job([mine, at, size, title = board_title(window)](std::stop_token stop) {
    const auto until = Clock::now() + 1s;
    while (!stop.stop_requested() && latest.load() == mine) {
      const std::shared_ptr<os::AppControl>& apps = os::system_services().apps;
      Status placed = size ? apps->size_own_window(title, size->first, size->second) : Status{};
      if (placed) placed = apps->place_own_window(title, at.first, at.second);
      if (placed || placed.error().kind != ErrorKind::NotFound || Clock::now() >= until) return;
      std::this_thread::sleep_for(25ms);
    }
  });
}

// Whether the board is a native Wayland window, which is never told where it lies.
bool native_wayland() { return QGuiApplication::platformName().startsWith(QStringLiteral("wayland")); }

// Where the window lies: as the window system has it for a native Wayland window (the
// compositor's logical coordinates are the toolkit's there), else as the toolkit knows it.
std::optional<std::pair<float, float>> window_place(const BoardWindowHandle& window) {
  if (native_wayland() && window.is_visible()) {
    if (auto frame = os::system_services().apps->own_window_frame(board_title(window)))
      return std::pair{static_cast<float>(frame->x), static_cast<float>(frame->y)};
  }
  return window.position();
}

// A drag of a native Wayland window ended: the compositor moved it without a word to the
// toolkit, which keeps its old place and announces no move. The move is recorded as the
// user's and announced, so that the board is kept on the free area and its place saved as
// at any drag's end. False when the window is where the board was put (the toolkit's own idea
// of a Wayland window's place is not to be trusted: it may keep a corner of its own).
bool learn_place(const BoardWindowHandle& window, const AppStateHandle& state) {
  QQuickWindow* qwindow = window.window();
  if (qwindow == nullptr || !window.is_visible()) return false;
  auto frame = os::system_services().apps->own_window_frame(board_title(window));
  if (!frame) return false;
  const auto put = state->borrow()->board_position;
  if (put && std::lround(put->first) == frame->x && std::lround(put->second) == frame->y) return false;
  debug_log(fmt::format("dragged-to {},{}", frame->x, frame->y));
  qwindow->setPosition(frame->x, frame->y);
  state->borrow_mut()->moved_at = Clock::now();
  Q_EMIT qwindow->yChanged(frame->y);
  return true;
}

void learn_place_after_drag(const BoardWindowHandle& window, const AppStateHandle& state) {
  defer(50ms, [window, state] { (void)learn_place(window, state); });
}

// Whether this platform tells where the pointer is outside our own windows. Not through
// XWayland: the X pointer stays where it last was over an X11 window, so a pointer gone onto
// a Wayland window (the terminal the user clicked) would still read as over the board.
bool pointer_known() {
  const std::string platform = QGuiApplication::platformName().toStdString();
  if (!is_visible_back_end(platform) || platform.starts_with("wayland")) return false;
  return env_or_empty("WAYLAND_DISPLAY").empty();
}

std::optional<std::pair<double, double>> pointer_position() {
  if (!pointer_known()) return std::nullopt;
  const QPoint at = QCursor::pos();
  return std::pair<double, double>{static_cast<double>(at.x()), static_cast<double>(at.y())};
}

LogPath log_of(const AppStateHandle& state) {
  if (auto context = ui_context()) return context->shell_state->borrow()->log_path;
  return make_log_path(state->borrow()->data_home);
}

void stop_leave_timer(const AppStateHandle& state) {
  QPointer<QTimer> timer;
  {
    auto s = state->borrow_mut();
    timer = s->leave_timer;
    s->leave_timer = nullptr;
  }
  if (timer) {
    timer->stop();
    timer->deleteLater();
  }
}

void start_leave_timer(const BoardWindowHandle& window, const AppStateHandle& state) {
  stop_leave_timer(state);
  auto* timer = new QTimer(window.window());
  timer->setInterval(kLeaveTick);
  QObject::connect(timer, &QTimer::timeout, [window, state] { watch_pointer_leave(window, state); });
  timer->start();
  state->borrow_mut()->leave_timer = timer;
}

// The board lost the focus: it hides on the next turn, noting when for a tray click that
// took the focus (toggle_board_from_tray).
void hide_on_next_turn(const BoardWindowHandle& window, const AppStateHandle& state) {
  defer(0ms, [window, state] {
    // A menu that opened meanwhile (the tray's, whose host took the focus first) keeps it.
    if (!window.alive() || !window.is_visible()) return;
    if (auto s = state->borrow(); s->panel_open || s->status_menu_open) return;
    hide_board(window, state);
    state->borrow_mut()->focus_hidden_at = Clock::now();
  });
}

// The X server's last answer on compositing (user-interface thread only). The answer takes a
// round trip, which a display busy with a software-drawn board gives in milliseconds, so an
// opening of the board goes on with the answer the last one found and asks again on a job
// (refresh_glass_after_show); only the first opening waits for it.
std::optional<os::X11Compositing>& known_compositing() {
  static std::optional<os::X11Compositing> known;
  return known;
}

// The facts of this desktop for the glass look.
GlassFacts glass_facts() {
  GlassFacts facts;
  facts.glass_switch = env_text("VORLANE_GLASS");
  facts.snapshot = env_value("VORLANE_SNAPSHOT").has_value();
  facts.back_end = QGuiApplication::platformName().toStdString();
  if (facts.back_end == "xcb") {
    std::optional<os::X11Compositing>& known = known_compositing();
    if (!known) {
      if (auto compositing = os::x11_compositing("")) known = *compositing;
    }
    if (known) facts.compositing = *known;
  }
  return facts;
}

// Asks the compositor for blur behind the window, or takes the request back. Only a
// compositing manager reads the property, so without one nothing is written.
void apply_blur_behind(QQuickWindow* qwindow, const GlassFacts& facts, const GlassChoice& choice) {
  if (facts.back_end != "xcb" || !facts.compositing.composited) return;
  auto done = os::set_x11_blur_behind("", static_cast<std::uint32_t>(qwindow->winId()), choice.blur_behind);
  if (!done) debug_log("blur behind the board: " + done.error().message);
}

std::optional<float> glass_card_alpha() {
  auto text = env_text("VORLANE_GLASS_CARD");
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(text->c_str(), &end);
  if (end != text->c_str() + text->size() || !std::isfinite(value)) return std::nullopt;
  return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

// Flags that make the board a floating panel: no frame, above other windows, no task-bar
// entry.
constexpr Qt::WindowFlags kBoardFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

void prepare_platform_window(QQuickWindow* qwindow) {
  // An alpha channel from the start, so that the glass look can turn on at a later show (a
  // compositor started since) without a new platform window; without a compositor the
  // opaque look fills every pixel and the channel costs nothing.
  if (qwindow->handle() == nullptr && QGuiApplication::platformName() == QLatin1String("xcb") &&
      qwindow->requestedFormat().alphaBufferSize() < 8) {
    QSurfaceFormat format = qwindow->requestedFormat();
    format.setAlphaBufferSize(8);
    qwindow->setFormat(format);
  }
  Qt::WindowFlags wanted = kBoardFlags;
  const bool snapshot = env_value("VORLANE_SNAPSHOT").has_value();
  if (snapshot) wanted |= Qt::WindowTransparentForInput;
  if (qwindow->flags() != wanted) qwindow->setFlags(wanted);
  // While pictures of the window are taken it stays invisible and lets clicks through.
  if (snapshot) qwindow->setOpacity(0.0);
}

// Puts a `width` x `height` board at `position`, or as near it as keeps it whole on a screen,
// and records that place as board_position (not as the saved place: that stays the user's).
void put_board_whole(const BoardWindowHandle& window, const AppStateHandle& state, std::pair<float, float> position,
                     double width, double height, const DesktopScreens& screens = desktop_screens()) {
  const auto [x, y] = keep_board_on_screen(ScreenRect{position.first, position.second, width, height}, screens.screens);
  if (debug_enabled()) {
    std::string areas;
    for (const ScreenArea& a : screens.screens)
      areas += fmt::format(" [{},{} {}x{}]", a.visible.x, a.visible.y, a.visible.w, a.visible.h);
    debug_log(fmt::format("board-kept {},{} {}x{} -> {},{} in{}", position.first, position.second, width, height, x, y,
                          areas));
  }
  const std::pair<float, float> kept{static_cast<float>(x), static_cast<float>(y)};
  {
    auto s = state->borrow_mut();
    const Instant until = Clock::now() + kPlacementMoveGuard;
    if (!s->ignore_moves_until || *s->ignore_moves_until < until) s->ignore_moves_until = until;
    s->board_position = kept;
  }
  BoardWindowHandle(window).set_position(kept.first, kept.second);
  place_through_window_system(window, screens, kept);
}

// With VORLANE_DEBUG, the wall-clock time of the first frame drawn while the board holds cards,
// once a process: what the start benchmark (bench/first_start.sh) times the first board by.
void log_first_cards_frame(QQuickWindow* qwindow, const BoardWindowHandle& window) {
  static bool watching = false;  // user-interface thread only
  if (watching) return;
  watching = true;
  auto connection = std::make_shared<QMetaObject::Connection>();
  // Queued to this thread where the frame is drawn on the render thread.
  *connection = QObject::connect(qwindow, &QQuickWindow::frameSwapped, qwindow, [window, connection] {
    BoardWindowHandle board(window);
    ProjectCardModel* cards = board.alive() ? board.get_cards() : nullptr;
    if (cards == nullptr || cards->rows().empty() || board.get_view() != "board") return;
    QObject::disconnect(*connection);
    debug_log("cards-drawn " + std::to_string(static_cast<std::int64_t>(now_ms())));
  });
}

// The glass look that `facts` call for, set on the board.
GlassChoice apply_glass(BoardWindowHandle& board, const GlassFacts& facts) {
  const GlassChoice glass = decide_glass(facts);
  board.set_theme_glass(glass.glass);
  if (auto alpha = glass_card_alpha()) board.set_theme_glass_card_alpha(*alpha);
  return glass;
}

// Asks the X server again whether a compositor draws the screen, now that the board is
// shown: one may have started or stopped while it was hidden. A changed answer changes the
// look of the board, if it is still shown.
void refresh_glass_after_show(const BoardWindowHandle& window) {
  start_job([window](std::stop_token) {
    auto compositing = os::x11_compositing("");
    if (!compositing) return;
    (void)post_to_ui([window, now = *compositing] {
      std::optional<os::X11Compositing>& known = known_compositing();
      if (known == now) return;
      known = now;
      BoardWindowHandle board(window);
      if (!board.alive() || !board.is_visible()) return;
      const GlassFacts facts = glass_facts();
      const GlassChoice glass = apply_glass(board, facts);
      if (QQuickWindow* qwindow = board.window()) apply_blur_behind(qwindow, facts, glass);
    });
  });
}

// Shows the board once `question` is answered (hidden), however often it was asked for meanwhile.
void show_board_after_question(QWindow* question, const BoardWindowHandle& window, const AppStateHandle& state,
                               bool activate) {
  static constexpr const char* kShowAfter = "vorlane-show-board-after";
  if (question->property(kShowAfter).toBool()) return;
  question->setProperty(kShowAfter, true);
  QObject::connect(
      question, &QWindow::visibleChanged, window.window(),
      [window, state, activate](bool visible) {
        if (!visible) defer(0ms, [window, state, activate] { show_board(window, state, activate); });
      },
      Qt::SingleShotConnection);
}

}  // namespace

// ---- the glass look ---------------------------------------------------------------------

GlassChoice decide_glass(const GlassFacts& facts) {
  const bool blurs = facts.back_end == "xcb" && facts.compositing.composited && facts.compositing.blur;
  bool glass = false;
  if (facts.glass_switch == "1") {
    glass = true;
  } else if (!facts.snapshot && facts.glass_switch != "0") {
    glass = blurs;
  }
  return GlassChoice{glass, glass && blurs};
}

// ---- geometry ---------------------------------------------------------------------------

double fit_scale(const ScreenRect& area, double width, double height) {
  if (!(width > 0) || !(height > 0) || !(area.w > 0) || !(area.h > 0)) return 1;
  return std::min({1.0, area.w / width, area.h / height});
}

DesktopScreens apply_desktop_outputs(const std::vector<NamedScreen>& screens, const os::DesktopOutputs& desktop) {
  DesktopScreens out;
  const std::vector<os::DesktopOutput>& outputs = desktop.outputs;
  std::vector<std::optional<std::size_t>> match(screens.size());
  std::vector<bool> taken(outputs.size(), false);
  const auto pair_up = [&](auto&& same) {
    for (std::size_t i = 0; i < screens.size(); ++i) {
      for (std::size_t j = 0; j < outputs.size() && !match[i]; ++j) {
        if (taken[j] || !same(screens[i], outputs[j])) continue;
        match[i] = j;
        taken[j] = true;
      }
    }
  };
  pair_up([](const NamedScreen& s, const os::DesktopOutput& o) { return !s.name.empty() && s.name == o.name; });
  pair_up([](const NamedScreen& s, const os::DesktopOutput& o) {
    const ScreenRect& f = s.area.frame;
    return f.x == o.frame.x && f.y == o.frame.y && f.w == o.frame.w && f.h == o.frame.h;
  });
  // Left over: the same layout in two coordinate systems (XWayland's pixels at a scale, the
  // shell's points) whose lists come in different orders (the toolkit's primary first, the
  // shell's by monitor number), paired by their order from the top-left corner.
  std::vector<std::size_t> left_screens, left_outputs;
  for (std::size_t i = 0; i < screens.size(); ++i)
    if (!match[i]) left_screens.push_back(i);
  for (std::size_t j = 0; j < outputs.size(); ++j)
    if (!taken[j]) left_outputs.push_back(j);
  if (screens.size() == outputs.size() && left_screens.size() == left_outputs.size()) {
    std::stable_sort(left_screens.begin(), left_screens.end(), [&](std::size_t a, std::size_t b) {
      const ScreenRect &l = screens[a].area.frame, &r = screens[b].area.frame;
      return std::pair{l.x, l.y} < std::pair{r.x, r.y};
    });
    std::stable_sort(left_outputs.begin(), left_outputs.end(), [&](std::size_t a, std::size_t b) {
      const os::DesktopRect &l = outputs[a].frame, &r = outputs[b].frame;
      return std::pair{l.x, l.y} < std::pair{r.x, r.y};
    });
    for (std::size_t k = 0; k < left_screens.size(); ++k) match[left_screens[k]] = left_outputs[k];
  }
  for (std::size_t i = 0; i < screens.size(); ++i) {
    ScreenArea area = screens[i].area;
    out.output_frames.emplace_back();
    if (match[i]) {
      const os::DesktopOutput& o = outputs[*match[i]];
      const ScreenRect& f = area.frame;
      const double sx = f.w / o.frame.w, sy = f.h / o.frame.h;
      const double left = std::max(f.x, f.x + (o.free.x - o.frame.x) * sx);
      const double top = std::max(f.y, f.y + (o.free.y - o.frame.y) * sy);
      const double right = std::min(f.x + f.w, f.x + (o.free.x + o.free.w - o.frame.x) * sx);
      const double bottom = std::min(f.y + f.h, f.y + (o.free.y + o.free.h - o.frame.y) * sy);
      if (right > left && bottom > top) area.visible = ScreenRect{left, top, right - left, bottom - top};
      out.output_frames.back() = o.frame;
      if (desktop.current == match[i]) out.point = std::pair{f.x + f.w / 2, f.y + f.h / 2};
    }
    out.screens.push_back(area);
  }
  return out;
}

std::pair<int, int> to_desktop_point(const DesktopScreens& screens, std::pair<int, int> point) {
  std::optional<std::size_t> through;
  for (std::size_t i = 0; i < screens.screens.size() && i < screens.output_frames.size(); ++i) {
    if (!screens.output_frames[i]) continue;
    if (!through) through = i;
    if (contains(screens.screens[i].frame, point)) {
      through = i;
      break;
    }
  }
  if (!through) return point;
  const ScreenRect& f = screens.screens[*through].frame;
  const os::DesktopRect& o = *screens.output_frames[*through];
  return {static_cast<int>(std::lround(o.x + (point.first - f.x) * o.w / f.w)),
          static_cast<int>(std::lround(o.y + (point.second - f.y) * o.h / f.h))};
}

std::optional<BoardPlace> choose_board_place(const PlacementInput& input) {
  if (input.screens.empty()) return std::nullopt;
  const ScreenArea* target = &input.screens.front();
  if (input.pointer) {
    for (const ScreenArea& area : input.screens) {
      if (contains(area.frame, *input.pointer)) {
        target = &area;
        break;
      }
    }
  }
  if (input.saved && std::isfinite(input.saved->first) && std::isfinite(input.saved->second)) {
    const double px = std::floor(input.saved->first + 0.5);
    const double py = std::floor(input.saved->second + 0.5);
    for (const ScreenArea& area : input.screens) {
      const ScreenRect& f = area.visible;
      const double scale = input.fit ? fit_scale(f, input.width, input.height) : 1.0;
      if (std::min(px + input.width * scale, f.x + f.w) - std::max(px, f.x) >= kMinVisibleWidth && py >= f.y &&
          py + kMinVisibleTop <= f.y + f.h) {
        const auto [x, y] =
            keep_board_on_screen(ScreenRect{px, py, input.width * scale, input.height * scale}, input.screens);
        return BoardPlace{x, y, scale};
      }
    }
  }
  const ScreenRect& f = target->visible;
  const double scale = input.fit ? fit_scale(f, input.width, input.height) : 1.0;
  const double w = input.width * scale;
  const double h = input.height * scale;
  const double px = std::floor(f.x + std::max(f.w - w, 0.0) * 0.5 + 0.5);
  const double py = std::floor(f.y + std::max(f.h - h, 0.0) * 0.3 + 0.5);
  return BoardPlace{static_cast<int>(px), static_cast<int>(py), scale};
}

std::optional<std::pair<int, int>> choose_board_position(const PlacementInput& input) {
  auto place = choose_board_place(input);
  if (!place) return std::nullopt;
  return std::pair{place->x, place->y};
}

BoardPlace fit_resized_board(const ScreenRect& area, std::pair<int, int> position, double width, double height,
                             bool user_placed) {
  const double scale = fit_scale(area, width, height);
  BoardPlace place{position.first, position.second, scale};
  if (user_placed) return place;
  const auto pull_in = [](int at, double size, double start, double room) {
    const double end = start + room;
    double moved = static_cast<double>(at);
    if (moved + size > end) moved = std::floor(end - size);
    return static_cast<int>(std::max(moved, std::floor(start)));
  };
  place.x = pull_in(position.first, std::round(width * scale), area.x, area.w);
  place.y = pull_in(position.second, std::round(height * scale), area.y, area.h);
  return place;
}

const ScreenRect& area_holding(const ScreenRect& board, const std::vector<ScreenArea>& screens) {
  const auto overlap = [&](const ScreenRect& f) {
    const double w = std::min(board.x + board.w, f.x + f.w) - std::max(board.x, f.x);
    const double h = std::min(board.y + board.h, f.y + f.h) - std::max(board.y, f.y);
    return w > 0 && h > 0 ? w * h : 0.0;
  };
  const auto gap = [&](const ScreenRect& f) {
    const double dx = std::max({f.x - (board.x + board.w), board.x - (f.x + f.w), 0.0});
    const double dy = std::max({f.y - (board.y + board.h), board.y - (f.y + f.h), 0.0});
    return dx * dx + dy * dy;
  };
  const ScreenRect* best = &screens.front().visible;
  double best_overlap = overlap(*best);
  for (const ScreenArea& area : screens) {
    if (const double o = overlap(area.visible); o > best_overlap) {
      best = &area.visible;
      best_overlap = o;
    }
  }
  if (best_overlap <= 0) {
    double best_gap = gap(*best);
    for (const ScreenArea& area : screens) {
      if (const double g = gap(area.visible); g < best_gap) {
        best = &area.visible;
        best_gap = g;
      }
    }
  }
  return *best;
}

std::pair<int, int> keep_board_on_screen(const ScreenRect& board, const std::vector<ScreenArea>& screens) {
  const auto round_half_up = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
  if (screens.empty()) return {round_half_up(board.x), round_half_up(board.y)};
  const ScreenRect& f = area_holding(board, screens);
  const double x = board.w > f.w ? f.x + (f.w - board.w) * 0.5 : std::clamp(board.x, f.x, f.x + f.w - board.w);
  const double y = board.h > f.h ? f.y : std::clamp(board.y, f.y, f.y + f.h - board.h);
  return {round_half_up(x), round_half_up(y)};
}

// ---- focus and pointer rules ------------------------------------------------------------

FocusLossAction decide_focus_loss(const FocusLossFacts& facts) {
  if (!facts.shown || facts.pinned || facts.panel_open || facts.card_renaming || facts.dragging)
    return FocusLossAction::Keep;
  if (facts.since_shown <= kFocusGrace) return FocusLossAction::Keep;
  if (facts.pointer_inside == true) return FocusLossAction::WatchPointer;
  if (facts.since_shown <= kFocusSettle) return FocusLossAction::HideUnlessNothingActive;
  return FocusLossAction::Hide;
}

bool nothing_active(const Result<std::optional<os::WindowId>>& active) { return active && !active->has_value(); }

TrayToggle decide_tray_toggle(bool visible, std::optional<std::chrono::milliseconds> since_focus_hide) {
  if (visible) return TrayToggle::Hide;
  if (since_focus_hide && *since_focus_hide >= 0ms && *since_focus_hide < kTrayClickGrace) return TrayToggle::StayHidden;
  return TrayToggle::Show;
}

LeaveTick decide_leave_tick(bool visible, std::optional<bool> pointer_inside, bool dragging) {
  if (!visible) return LeaveTick::Stop;
  if (dragging) return LeaveTick::Wait;
  return pointer_inside == true ? LeaveTick::Wait : LeaveTick::Hide;
}

// ---- the window -------------------------------------------------------------------------

void save_board_open_state(const AppStateHandle& state, bool open) {
  VL_ASSERT_UI_THREAD();
  Json quick_board;
  std::string data_home;
  {
    auto s = state->borrow_mut();
    if (!s->is_pinned) return;
    const bool before = quick_board_is_open(s->quick_board);
    s->quick_board["open"] = open;
    if (before == open) return;
    quick_board = s->quick_board;
    data_home = s->data_home;
  }
  (void)write_quick_board_state(quick_board, data_home);
}

void apply_board_size(const BoardWindowHandle& window, const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  if (!window.alive()) return;
  const bool compact = window.get_compact();
  const double width = window.get_board_width(), height = window.get_board_height();
  std::optional<std::pair<float, float>> position;
  bool user_placed = false;
  {
    auto s = state->borrow_mut();
    const Instant now = Clock::now();
    s->moved_at.reset();
    s->ignore_moves_until = now + kResizeGuard;
    s->keep_position_until = now + kResizeGuard;
    position = s->board_position;
    user_placed = quick_board_position(s->quick_board).has_value();
  }
  // A native Wayland window may have been dragged without the toolkit hearing of it: its
  // place is the compositor's.
  if (native_wayland() && window.is_visible()) {
    if (auto at = window_place(window)) {
      position = at;
      state->borrow_mut()->board_position = at;
    }
  }
  double scale = 1;
  const std::pair<int, int> at = position ? std::pair{static_cast<int>(std::lround(position->first)),
                                                      static_cast<int>(std::lround(position->second))}
                                          : std::pair{0, 0};
  if (!fits_to_screen()) {
    // Pictures of the window (offscreen) are taken at its full size.
  } else if (const std::vector<ScreenArea> areas = screen_areas(); !areas.empty()) {
    // The output that holds most of the board as it is drawn now; a corner off every output
    // (dragged up past the top) still belongs to the output below it.
    const double drawn = window.get_board_scale();
    const ScreenRect area =
        position ? area_holding(ScreenRect{static_cast<double>(at.first), static_cast<double>(at.second),
                                           std::round(window.get_board_width() * drawn),
                                           std::round(window.get_board_height() * drawn)},
                                areas)
                 : areas.front().visible;
    const BoardPlace fit = fit_resized_board(area, at, width, height, user_placed);
    scale = fit.scale;
    if (position && std::pair{fit.x, fit.y} != at) {
      position = std::pair{static_cast<float>(fit.x), static_cast<float>(fit.y)};
      state->borrow_mut()->board_position = position;
    }
  }
  apply_scaled_size(window, width, height, scale);
  debug_log("판 높이 " + std::to_string(static_cast<int>(height)) + " (한 줄 " + (compact ? "true" : "false") + ")");
  // Kept whole at the size it is drawn at: the full size would be centred on a small output.
  if (position && window.is_visible())
    put_board_whole(window, state, *position, std::round(width * scale), std::round(height * scale));
}

void place_board_window(const BoardWindowHandle& window, const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  if (!window.alive()) return;
  PlacementInput input;
  const DesktopScreens screens = desktop_screens();
  input.screens = screens.screens;
  // The pointer only picks the screen. The window system's word for the user's output comes
  // first: through XWayland the toolkit sees the pointer only over X11 windows. Asking the
  // display server where it is waits for its answer, which a busy display gives in
  // milliseconds.
  input.pointer = screens.point;
  if (!input.pointer && input.screens.size() > 1) input.pointer = pointer_position();
  input.width = window.get_board_width();
  input.height = window.get_board_height();
  input.saved = quick_board_position(state->borrow()->quick_board);
  input.fit = fits_to_screen();
  auto place = choose_board_place(input);
  if (!place) return;
  {
    auto s = state->borrow_mut();
    s->ignore_moves_until = Clock::now() + kPlacementMoveGuard;
    s->board_position = std::pair{static_cast<float>(place->x), static_cast<float>(place->y)};
  }
  if (place->scale != window.get_board_scale()) {
    state->borrow_mut()->keep_position_until = Clock::now() + kResizeGuard;
    apply_scaled_size(window, input.width, input.height, place->scale);
  }
  BoardWindowHandle(window).set_position(static_cast<float>(place->x), static_cast<float>(place->y));
  place_through_window_system(window, screens,
                              std::pair{static_cast<float>(place->x), static_cast<float>(place->y)});
}

std::optional<std::pair<float, float>> keep_board_window_on_screen(const BoardWindowHandle& window,
                                                                   const AppStateHandle& state) {
  QQuickWindow* qwindow = window.window();
  if (qwindow == nullptr) return std::nullopt;
  const auto position = window_place(window);
  if (!position) return std::nullopt;
  const double width = qwindow->width(), height = qwindow->height();
  const DesktopScreens screens = desktop_screens();
  const auto [x, y] = keep_board_on_screen(ScreenRect{position->first, position->second, width, height}, screens.screens);
  if (static_cast<float>(x) == position->first && static_cast<float>(y) == position->second) return position;
  put_board_whole(window, state, *position, width, height, screens);
  return state->borrow()->board_position;
}

void show_board(const BoardWindowHandle& window, const AppStateHandle& state, bool activate) {
  VL_ASSERT_UI_THREAD();
  if (!window.alive()) return;
  BoardWindowHandle board(window);
  // The board takes no input while a question of ours waits (the Connect question at a first
  // start), and shown after it, it would lie over it: the question comes forward instead, and
  // the board once it is answered.
  if (QWindow* question = waiting_question(); question != nullptr && question != board.window()) {
    bring_question_forward(question);
    show_board_after_question(question, window, state, activate);
    return;
  }
  const bool was_shown = board.is_visible();
  if (!was_shown) board.dismiss_all();

  std::string data_home;
  bool reload_notes = false;
  {
    auto s = state->borrow();
    data_home = s->data_home;
    reload_notes = !s->notes_dirty;
  }
  if (reload_notes) {
    auto notes = load_notes(data_home, static_cast<std::int64_t>(now_ms()));
    state->borrow_mut()->note_list = std::move(notes);
    build_note_rows(window, state);
  }
  // Shown at once with the last scan; what changed while the board was hidden comes with the
  // job's answer.
  refresh_board_from_last_scan(window, state);
  ask_reduce_motion([window](bool reduce) {
    if (window.alive()) BoardWindowHandle(window).set_reduce_motion(reduce);
  });
  save_board_open_state(state, true);
  apply_board_size(window, state);
  // Counting reads the store and writes the usage file: done on a job, off this thread.
  if (activate && !was_shown) start_job([data_home](std::stop_token) { count_board_opening(data_home); });
  {
    auto s = state->borrow_mut();
    s->shown_at = Clock::now();
    s->window_dragging = false;
  }
  place_board_window(window, state);
  apply_color_safe(window, state);
  const bool compositing_known = known_compositing().has_value();
  const GlassFacts facts = glass_facts();
  const GlassChoice glass = apply_glass(board, facts);

  QQuickWindow* qwindow = board.window();
  if (qwindow == nullptr) return;
  prepare_platform_window(qwindow);
  if (activate) {
    board.show();  // also raises the window and asks for the focus
  } else {
    qwindow->setVisible(true);
  }
  if (auto at = state->borrow()->board_position) place_through_window_system(window, desktop_screens(), *at);
  if (!was_shown && std::exchange(state->borrow_mut()->compose_on_show, false)) board.set_composing(true);
  apply_blur_behind(qwindow, facts, glass);
  if (facts.back_end == "xcb" && compositing_known) refresh_glass_after_show(window);
  if (debug_enabled()) {
    log_first_cards_frame(qwindow, window);
    const QRect frame = qwindow->frameGeometry();
    debug_log("window-rect " + std::to_string(frame.x()) + "," + std::to_string(frame.y()) + "," +
              std::to_string(frame.width()) + "," + std::to_string(frame.height()));
    debug_log("window-number " + std::to_string(static_cast<unsigned long long>(qwindow->winId())));
    const qreal scale = qwindow->devicePixelRatio();
    debug_log("창 " + std::to_string(std::lround(qwindow->width() * scale)) + "x" +
              std::to_string(std::lround(qwindow->height() * scale)) + " 배율 " + QString::number(scale).toStdString());
  }
}

void show_board_on_ui_thread() {
  auto context = ui_context();
  if (context && context->root_window.alive()) show_board(context->root_window, context->app_state, true);
}

void hide_board(const BoardWindowHandle& window, const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  if (!window.alive()) return;
  (void)close_note_editor(window, state);  // a failed save is in app.log; the board hides all the same
  {
    auto s = state->borrow_mut();
    s->shown_at.reset();
    s->window_dragging = false;
  }
  stop_leave_timer(state);
  save_board_open_state(state, false);
  if (state->borrow()->hotkey_recording && QCoreApplication::instance() != nullptr) defer(0ms, [] { reregister_hotkey(); });
  BoardWindowHandle board(window);
  // A new note being written comes back with the board, as it was left.
  state->borrow_mut()->compose_on_show = board.get_composing();
  board.dismiss_all();
  board.hide();
  // What the shown board's views, scene and rebuilds held is not needed while it is hidden.
  // The render thread lets go of the scene's resources on its own time: the freed memory goes
  // back now and once more a moment later.
  board.release_resources();
  trim_freed_memory();
  defer(1s, [] { trim_freed_memory(); });
}

std::function<void()> hide_board_once_opened(const BoardWindowHandle& window, const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  std::uint64_t presses = 0;
  std::optional<Instant> shown_at;
  {
    auto s = state->borrow();
    presses = s->board_presses;
    shown_at = s->shown_at;
  }
  return [window, state, presses, shown_at] {
    if (!window.alive()) return;
    {
      auto s = state->borrow();
      if (s->is_pinned || s->board_presses != presses || s->shown_at != shown_at) return;
    }
    hide_board(window, state);
  };
}

void watch_native_drag(const BoardWindowHandle& window, const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  QQuickWindow* qwindow = window.window();
  if (qwindow == nullptr || !native_wayland()) return;
  struct Watch {
    QPoint start;
    std::optional<QPoint> last;
    int still = 0;
    int ticks = 0;
  };
  auto watch = std::make_shared<Watch>();
  if (auto put = state->borrow()->board_position)
    watch->start = QPoint(static_cast<int>(std::lround(put->first)), static_cast<int>(std::lround(put->second)));
  auto* timer = new QTimer(qwindow);
  timer->setInterval(100ms);
  QObject::connect(timer, &QTimer::timeout, timer, [window, state, watch, timer] {
    auto frame = window.is_visible() ? os::system_services().apps->own_window_frame(board_title(window))
                                     : Result<os::DesktopRect>(fail(ErrorKind::NotFound, "hidden"));
    // A drag that has not moved the board within 20 s is not watched any longer.
    if (!frame || ++watch->ticks > 200) {
      timer->deleteLater();
      return;
    }
    const QPoint at(frame->x, frame->y);
    watch->still = watch->last == at ? watch->still + 1 : 0;
    watch->last = at;
    // Moved, and held still for half a second: the drag is over.
    if (at == watch->start || watch->still < 5) return;
    timer->deleteLater();
    state->borrow_mut()->window_dragging = false;
    (void)learn_place(window, state);
  });
  timer->start();
}

void toggle_board() {
  auto context = ui_context();
  if (!context || !context->root_window.alive()) return;
  if (context->root_window.is_visible()) {
    hide_board(context->root_window, context->app_state);
  } else {
    show_board(context->root_window, context->app_state, true);
  }
}

void toggle_board_from_tray() {
  auto context = ui_context();
  if (!context || !context->root_window.alive()) return;
  std::optional<std::chrono::milliseconds> since;
  if (auto at = context->app_state->borrow()->focus_hidden_at) {
    since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *at);
  }
  switch (decide_tray_toggle(context->root_window.is_visible(), since)) {
    case TrayToggle::Hide:
      hide_board(context->root_window, context->app_state);
      break;
    case TrayToggle::Show:
      show_board(context->root_window, context->app_state, true);
      break;
    case TrayToggle::StayHidden:
      context->app_state->borrow_mut()->focus_hidden_at.reset();  // a second click shows it
      break;
  }
}

std::optional<bool> pointer_inside(const BoardWindowHandle& window) {
  QQuickWindow* qwindow = window.window();
  auto pointer = pointer_position();
  if (qwindow == nullptr || !pointer) return std::nullopt;
  return contains(rect_of(qwindow->frameGeometry()), *pointer);
}

void watch_pointer_leave(const BoardWindowHandle& window, const AppStateHandle& state) {
  if (!window.alive()) return;
  switch (decide_leave_tick(window.is_visible(), pointer_inside(window), state->borrow()->window_dragging)) {
    case LeaveTick::Stop:
      stop_leave_timer(state);
      break;
    case LeaveTick::Hide:
      hide_on_next_turn(window, state);
      break;
    case LeaveTick::Wait:
      break;
  }
}

// ---- window events ----------------------------------------------------------------------

BoardWindowEvents::BoardWindowEvents(BoardWindowHandle window, AppStateHandle state, QObject* parent)
    : QObject(parent), window_(std::move(window)), state_(std::move(state)) {}

void install_board_window_events(const BoardWindowHandle& window, const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  QQuickWindow* qwindow = window.window();
  if (qwindow == nullptr) return;
  auto* events = new BoardWindowEvents(window, state, qwindow);
  qwindow->installEventFilter(events);
  (void)events->follow_color_scheme();
  if (!native_wayland()) return;
  // A native Wayland window asks for its new size (the views bind it, as its minimum and
  // maximum too) and the compositor holds it to the size it configured: the window system
  // gives it, at the place it has, once per turn of the event loop.
  auto pending = std::make_shared<bool>(false);
  const auto resize = [window, pending] {
    if (std::exchange(*pending, true)) return;
    defer(0ms, [window, pending] {
      *pending = false;
      if (!window.alive() || !window.is_visible()) return;
      if (auto at = window_place(window)) place_through_window_system(window, desktop_screens(), *at);
    });
  };
  QObject::connect(qwindow, &QWindow::maximumWidthChanged, qwindow, resize);
  QObject::connect(qwindow, &QWindow::maximumHeightChanged, qwindow, resize);
}

bool BoardWindowEvents::follow_color_scheme(const std::string& bus_address, const std::string& display) {
  auto apply = [this](bool dark) {
    if (window_.alive() && state_->borrow()->app_settings.theme == "system") window_.set_theme_dark(dark);
  };
  const bool portal = watch_color_scheme(
      this,
      [apply, display](std::optional<bool> dark) {
        apply(dark ? *dark : xsettings_prefers_dark(display).value_or(false));
      },
      bus_address);
  // A new theme in the X settings counts where the portal states no scheme (none runs, or it
  // has no preference, as on desktops that style by their GTK theme): the desktop is asked
  // again in the order it is asked at start.
  const bool xsettings =
      watch_xsettings_theme(this, [apply](std::optional<bool>) { apply(system_prefers_dark().value_or(false)); }, display);
  return portal || xsettings;
}

bool BoardWindowEvents::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
      return on_key(event);
    case QEvent::Resize:
      on_resized();
      break;
    case QEvent::Move: {
      auto s = state_->borrow_mut();
      const Instant now = Clock::now();
      if (!s->ignore_moves_until || now >= *s->ignore_moves_until) s->moved_at = now;
      break;
    }
    case QEvent::FocusIn: {
      debug_log("판 초점 true");
      bool dragged = false;
      {
        auto s = state_->borrow_mut();
        s->status_menu_open = false;
        dragged = std::exchange(s->window_dragging, false);
      }
      stop_leave_timer(state_);
      if (dragged && native_wayland()) learn_place_after_drag(window_, state_);
      break;
    }
    case QEvent::MouseMove:
      // After a native Wayland drag the compositor hands back the pointer with a move only.
      if (!native_wayland() || !state_->borrow()->window_dragging) break;
      [[fallthrough]];
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Enter: {
      // The window manager gives the pointer back when a drag ends: the toolkit then hands
      // the window a release (or the next press arrives); a Wayland compositor hands it the
      // pointer's entry.
      bool dragged = false;
      {
        auto s = state_->borrow_mut();
        dragged = std::exchange(s->window_dragging, false);
        if (event->type() == QEvent::MouseButtonPress) ++s->board_presses;
      }
      if (dragged && native_wayland()) learn_place_after_drag(window_, state_);
      break;
    }
    case QEvent::FocusOut:
      on_focus_lost();
      break;
    case QEvent::ThemeChange:
    case QEvent::ApplicationPaletteChange:
      on_appearance_changed();
      break;
    default:
      break;
  }
  return false;
}

void BoardWindowEvents::on_resized() {
  if (!window_.alive()) return;
  std::optional<std::pair<float, float>> position;
  {
    auto s = state_->borrow_mut();
    const Instant now = Clock::now();
    if (!s->keep_position_until || now >= *s->keep_position_until || !s->board_position || !window_.is_visible()) {
      return;
    }
    s->ignore_moves_until = now + kResizeGuard;
    s->moved_at.reset();
    position = s->board_position;
  }
  const double scale = window_.get_board_scale();
  const double width = std::round(window_.get_board_width() * scale);
  const double height = std::round(window_.get_board_height() * scale);
  QQuickWindow* qwindow = window_.window();
  if (qwindow->width() != std::lround(width) || qwindow->height() != std::lround(height)) {
    window_.set_size(static_cast<float>(width), static_cast<float>(height));
  }
  window_.set_position(position->first, position->second);
  place_through_window_system(window_, desktop_screens(), *position);
}

void BoardWindowEvents::on_focus_lost() {
  if (!window_.alive()) return;
  FocusLossFacts facts;
  {
    auto s = state_->borrow();
    facts.shown = s->shown_at.has_value();
    facts.pinned = s->is_pinned;
    facts.panel_open = s->panel_open || s->status_menu_open;
    facts.dragging = s->window_dragging;
    if (s->shown_at) {
      facts.since_shown = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *s->shown_at);
    }
  }
  facts.card_renaming = window_.get_card_renaming();
  facts.pointer_inside = pointer_inside(window_);
  debug_log("판 초점 false");
  switch (decide_focus_loss(facts)) {
    case FocusLossAction::Keep:
      break;
    case FocusLossAction::WatchPointer:
      append_app_log(log_of(state_), "판의 초점을 다른 앱이 가져감 — 커서가 판 위라 닫지 않는다");
      start_leave_timer(window_, state_);
      break;
    case FocusLossAction::Hide:
      hide_on_next_turn(window_, state_);
      break;
    case FocusLossAction::HideUnlessNothingActive: {
      // Asked off this thread (KWin answers through a script); the board is hidden unless no
      // window took the focus, and only if it was not hidden, shown again or focused meanwhile.
      const std::optional<Instant> shown_at = state_->borrow()->shown_at;
      start_job([window = window_, state = state_, shown_at](std::stop_token) {
        const bool none = nothing_active(os::system_services().apps->active_window());
        (void)post_to_ui([window, state, shown_at, none] {
          if (!window.alive() || state->borrow()->shown_at != shown_at) return;
          QQuickWindow* qwindow = window.window();
          if (qwindow != nullptr && qwindow->isActive()) return;
          if (none) {
            append_app_log(log_of(state), "판이 뜬 직후 초점이 아무 창에도 가지 않았다 — 닫지 않는다");
            return;
          }
          hide_on_next_turn(window, state);
        });
      });
      break;
    }
  }
}

void BoardWindowEvents::on_appearance_changed() {
  if (appearance_pending_) return;
  appearance_pending_ = true;
  // Several change events come for one switch of the desktop's scheme; it is asked once.
  QPointer<BoardWindowEvents> self(this);
  defer(0ms, [self] {
    if (!self) return;
    self->appearance_pending_ = false;
    if (!self->window_.alive() || self->state_->borrow()->app_settings.theme != "system") return;
    // No stated preference is the light style, as at start (GNOME's switch goes back to it).
    self->window_.set_theme_dark(system_prefers_dark().value_or(false));
  });
}

bool BoardWindowEvents::on_key(QEvent* event) {
  if (!state_->borrow()->hotkey_recording) return false;
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();  // no shortcut of the board fires while a new one is recorded
    return false;
  }
  auto* key = static_cast<QKeyEvent*>(event);
  if (event->type() != QEvent::KeyPress || key->isAutoRepeat()) return true;
  const Qt::KeyboardModifiers modifiers = key->modifiers();
  const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
  if (key->key() == Qt::Key_Escape && (modifiers & chord) == 0) {
    defer(0ms, [] { reregister_hotkey(); });
    return true;
  }
  auto text = recorded_key_text(key->key(), key->nativeScanCode());
  if (!text) return true;
  std::uint32_t flags = 0;
  if (modifiers & Qt::ControlModifier) flags |= kHotkeyControl;
  if (modifiers & Qt::AltModifier) flags |= kHotkeyAlt;
  if (modifiers & Qt::ShiftModifier) flags |= kHotkeyShift;
  if (modifiers & Qt::MetaModifier) flags |= kHotkeyCommand;
  if (QCoreApplication::instance() != nullptr) defer(0ms, [key_text = *text, flags] { validate_hotkey(key_text, flags); });
  return true;
}

SwitchOutcome focus_callback() {
  (void)post_to_ui([] {
    auto context = ui_context();
    if (context && context->root_window.alive()) show_board(context->root_window, context->app_state, true);
  });
  SwitchOutcome outcome;
  outcome.ok = true;
  outcome.app = "Vorlane";
  outcome.reach = SwitchReach::Exact;
  return outcome;
}

}  // namespace vl::app
