// test-label: app
// test-links: vl-app
// The board window on a real (offscreen) root window: showing sizes and places it and
// remembers a pinned board as open, hiding undoes that; the window-event filter records
// user moves, undoes a resize inside the guard, hides on a loss of focus only when it
// should, ends the pointer watcher of a hidden board and swallows keys while a shortcut is
// recorded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/continuation.h"
#include "app/board/board_window.h"
#include "app/shell/desktop_appearance.h"
#include "app/shell/desktop_fake.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "tests/app/ui/quick_app.h"
#include "tests/support/env_guard.h"
#include "tests/support/private_bus.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Work that an event handler queues for the next turn runs only when events are processed again.
// Several short rounds also reach work that is queued by queued work.
void pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Each test gets its own window, state and data directory. The calls under test share the state
// handle, so a test sets a situation by writing fields there and reads the outcome from the same
// place.
class BoardWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs the application object before the QML engine and the window can be created.
    test::quick_app();
    // Values from the developer's shell would change the glass look, so the tests start without
    // them and set what they need.
    env_.unset("VORLANE_GLASS");
    env_.unset("VORLANE_GLASS_CARD");
    env_.unset("VORLANE_SNAPSHOT");
    engine_ = std::make_unique<QQmlEngine>();
    auto created = BoardWindowHandle::create(*engine_);
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a valid
    // window.
    ASSERT_TRUE(created.has_value()) << created.error().to_string();
    window_ = *created;
    AppState initial;
    // quick-board.json is looked for under this path, so pointing it at the temporary directory
    // keeps the tests away from a real user's data.
    initial.data_home = data_.path();
    state_ = make_state(std::move(initial));
  }
  // The window is destroyed here, while engine_ still exists; the members are only destroyed after
  // TearDown.
  void TearDown() override { window_.destroy(); }

  // A missing file is read as the text null, and text that does not parse gives an empty Json.
  // Either way the caller's check of an entry fails instead of this helper.
  Json saved_quick_board() {
    auto parsed = parse_json(try_read_file(data_.at("quick-board.json")).value_or("null"), DuplicateKeys::LastWins);
    return parsed ? *parsed : Json();
  }
  // Works out the expected place from the screen and the window's own board size, with no pointer
  // and no saved place, so the tests hold for whatever size the offscreen screen has.
  std::pair<int, int> default_place() {
    PlacementInput input;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect f = screen->geometry(), v = screen->availableGeometry();
    input.screens = {{{double(f.x()), double(f.y()), double(f.width()), double(f.height())},
                      {double(v.x()), double(v.y()), double(v.width()), double(v.height())}}};
    input.width = window_.get_board_width();
    input.height = window_.get_board_height();
    // Turns off the shrinking to the screen, to match a board that keeps scale 1 here. With it on,
    // a board larger than the screen would be expected at another place.
    input.fit = false;  // offscreen
    // The optional has a value because one screen was given; it is empty when there is none.
    return *choose_board_position(input);
  }
  // The offscreen screen as the placement sees it.
  static std::vector<ScreenArea> screens() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect f = screen->geometry(), v = screen->availableGeometry();
    return {{{double(f.x()), double(f.y()), double(f.width()), double(f.height())},
             {double(v.x()), double(v.y()), double(v.width()), double(v.height())}}};
  }

  test::TempDir data_;
  test::EnvGuard env_;
  RecordingDesktop desktop_;
  // Declared after desktop_, which it refers to: members are destroyed in reverse order, so this
  // one goes first.
  ScopedDesktop scoped_{desktop_};
  std::unique_ptr<QQmlEngine> engine_;
  BoardWindowHandle window_;
  AppStateHandle state_;
};

TEST_F(BoardWindowTest, ShowingSizesPlacesAndRemembersAPinnedBoard) {
  // Set before showing, because the open entry is written for a pinned board and not for an
  // unpinned one.
  state_->borrow_mut()->is_pinned = true;
  show_board(window_, state_, true);
  ASSERT_TRUE(window_.is_visible());
  EXPECT_TRUE(state_->borrow()->shown_at.has_value());
  const double width = window_.get_board_width(), height = window_.get_board_height();
  // Offscreen, where nobody sees the screen, the board keeps its full size (pictures of it).
  EXPECT_FLOAT_EQ(window_.get_board_scale(), 1.0F);
  EXPECT_EQ(window_.window()->width(), static_cast<int>(width));
  EXPECT_EQ(window_.window()->height(), static_cast<int>(height));
  auto place = default_place();
  EXPECT_EQ(window_.position(), (std::pair<float, float>{float(place.first), float(place.second)}));
  // The state must hold the same place as the window, since later resizes and put-backs start from
  // the state.
  EXPECT_EQ(state_->borrow()->board_position, (std::pair<float, float>{float(place.first), float(place.second)}));
  EXPECT_EQ(saved_quick_board()["open"], true);
  EXPECT_TRUE(window_.window()->flags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window_.window()->flags().testFlag(Qt::FramelessWindowHint));

  hide_board(window_, state_);
  EXPECT_FALSE(window_.is_visible());
  // shown_at doubles as the mark of a shown board and the start of the time limits for focus loss,
  // so hiding has to clear it.
  EXPECT_FALSE(state_->borrow()->shown_at.has_value());
  EXPECT_EQ(saved_quick_board()["open"], false);
}

TEST_F(BoardWindowTest, AnUnpinnedBoardWritesNothingAndASavedPlaceIsKeptWholeOnScreen) {
  // The fraction in y is there to be rounded: 60.4 becomes 60, the value used for the expected
  // place below.
  state_->borrow_mut()->quick_board = Json::parse(R"({"x": 40, "y": 60.4})");
  show_board(window_, state_, false);
  EXPECT_TRUE(window_.is_visible());
  const double width = window_.window()->width(), height = window_.window()->height();
  // The size is read from the window after showing, as the place depends on how much room the
  // board leaves on this screen.
  auto kept = keep_board_on_screen(ScreenRect{40, 60, width, height}, screens());
  EXPECT_EQ(window_.position(), (std::pair<float, float>{float(kept.first), float(kept.second)}));
  EXPECT_FALSE(path_exists(data_.at("quick-board.json")));
  hide_board(window_, state_);
  EXPECT_FALSE(path_exists(data_.at("quick-board.json")));
}

TEST_F(BoardWindowTest, GlassSwitches) {
  env_.set("VORLANE_GLASS", "0");
  // The card's alpha is limited to the range 0 to 1: 1.5 gives 1 here and -2 gives 0 further down.
  env_.set("VORLANE_GLASS_CARD", "1.5");
  show_board(window_, state_, true);
  EXPECT_FALSE(window_.get_theme_glass());
  EXPECT_FLOAT_EQ(window_.get_theme_glass_card_alpha(), 1.0F);
  env_.set("VORLANE_GLASS", "1");
  env_.set("VORLANE_SNAPSHOT", "");
  env_.set("VORLANE_GLASS_CARD", "-2");
  // The board is still visible, so this also shows that the switches are read again on each call
  // and not just when a hidden board opens.
  show_board(window_, state_, true);
  EXPECT_TRUE(window_.get_theme_glass()) << "1 forces the glass look";
  EXPECT_FLOAT_EQ(window_.get_theme_glass_card_alpha(), 0.0F);
  env_.unset("VORLANE_GLASS");
  // The value before this one gave 0, so an unreadable value that fell back to some default other
  // than 0 would be noticed.
  env_.set("VORLANE_GLASS_CARD", "opaque");
  show_board(window_, state_, true);
  EXPECT_FALSE(window_.get_theme_glass()) << "no glass while pictures are taken";
  EXPECT_FLOAT_EQ(window_.get_theme_glass_card_alpha(), 0.0F) << "not a number: left as it was";
}

TEST_F(BoardWindowTest, MovesInsideTheGuardAreTheProgramsOwn) {
  BoardWindowEvents events(window_, state_, nullptr);
  // The event goes straight to the filter and the window itself does not move, so moved_at can
  // only come from the filter.
  QMoveEvent move(QPoint(5, 5), QPoint(0, 0));
  state_->borrow_mut()->ignore_moves_until = Clock::now() + 10s;
  events.eventFilter(window_.window(), &move);
  EXPECT_FALSE(state_->borrow()->moved_at.has_value());
  // The guard is a point in time: once it has passed, the same event counts as a move by the user
  // and is recorded.
  state_->borrow_mut()->ignore_moves_until = Clock::now() - 1ms;
  events.eventFilter(window_.window(), &move);
  EXPECT_TRUE(state_->borrow()->moved_at.has_value());
}

TEST_F(BoardWindowTest, AResizeInsideTheGuardPutsTheBoardBack) {
  show_board(window_, state_, true);
  // Copied before the window is disturbed, as the value to return to. The state keeps this place
  // while the window is moved by 50 and resized to 400 x 300.
  const auto position = *state_->borrow()->board_position;
  const QSize size = window_.window()->size();
  window_.set_position(position.first + 50, position.second + 50);
  window_.set_size(400, 300);
  {
    // The mutable borrow ends with this block, before the filter runs and has to change the same
    // state.
    auto s = state_->borrow_mut();
    s->keep_position_until = Clock::now() + 10s;
    // Stands for a move recorded along with the unwanted resize. The filter has to clear it, or
    // the displaced position could later pass for the user's choice.
    s->moved_at = Clock::now();
  }
  BoardWindowEvents events(window_, state_, nullptr);
  QResizeEvent resize(QSize(400, 300), size);
  events.eventFilter(window_.window(), &resize);
  EXPECT_EQ(window_.position(), position);
  EXPECT_EQ(window_.window()->size(), size);
  EXPECT_FALSE(state_->borrow()->moved_at.has_value());
  // Putting the board back causes move events of its own. The filter therefore sets the guard
  // anew, more than 200 ms ahead, so that they are not recorded as the user's.
  EXPECT_GT(*state_->borrow()->ignore_moves_until, Clock::now() + 200ms);
}

TEST_F(BoardWindowTest, LosingTheFocusHidesOnlyWhenItShould) {
  BoardWindowEvents events(window_, state_, nullptr);
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);

  show_board(window_, state_, true);
  events.eventFilter(window_.window(), &out);
  pump();
  EXPECT_TRUE(window_.is_visible()) << "right after opening";

  // Moving the opening time back by 2 s gets past the time limits without waiting, so from here on
  // just the pin or the chooser can keep the board.
  state_->borrow_mut()->shown_at = Clock::now() - 2s;
  state_->borrow_mut()->is_pinned = true;
  events.eventFilter(window_.window(), &out);
  pump();
  EXPECT_TRUE(window_.is_visible()) << "pinned";

  state_->borrow_mut()->is_pinned = false;
  state_->borrow_mut()->panel_open = true;
  events.eventFilter(window_.window(), &out);
  pump();
  EXPECT_TRUE(window_.is_visible()) << "a chooser is open";

  state_->borrow_mut()->panel_open = false;
  events.eventFilter(window_.window(), &out);
  // The hide is queued rather than done inside the filter, so the window is still visible until
  // events are processed.
  EXPECT_TRUE(window_.is_visible()) << "hidden on the next turn, not inside the event";
  pump();
  EXPECT_FALSE(window_.is_visible()) << "the pointer cannot be told here: hidden";

  // Within a second of opening the window system is asked who took the focus; where it cannot
  // tell (no window route here) the board hides as before.
  set_post_target(&test::quick_app());  // the job's answer comes back
  // Resets the post target when the test ends, also when it leaves early, so that later tests do
  // not inherit it.
  struct Untarget {
    ~Untarget() { set_post_target(nullptr); }
  } untarget;
  show_board(window_, state_, true);
  // 500 ms lies between the 250 ms in which the board is kept and the second after which it is
  // hidden without asking, so this takes the path that asks the window system.
  state_->borrow_mut()->shown_at = Clock::now() - 500ms;
  QWindow other;  // the window that took the focus
  other.resize(100, 100);
  other.show();
  other.requestActivate();
  // The board must really have lost the active state before the filter is called. The deadline
  // keeps the loop from hanging where activation does not happen.
  for (const auto until = Clock::now() + 10s; window_.window()->isActive() && Clock::now() < until;) pump();
  events.eventFilter(window_.window(), &out);
  // The answer comes from a job and is posted back, so the hide can take longer than one pump.
  for (const auto until = Clock::now() + 10s; window_.is_visible() && Clock::now() < until;) pump();
  EXPECT_FALSE(window_.is_visible());
}

// A question of ours takes all input while it waits (the Connect question at a first start):
// asked for meanwhile, the board does not open over it, and opens once it is answered.
TEST_F(BoardWindowTest, ABoardAskedForWhileAQuestionWaitsOpensOnceItIsAnswered) {
  QWindow question;
  question.setTitle(QStringLiteral("Connect to Claude Code and Codex?"));
  question.setModality(Qt::ApplicationModal);
  question.resize(300, 200);
  question.show();
  // The rest of the test means nothing unless Qt treats the window as modal, so this stops it
  // early.
  ASSERT_EQ(QGuiApplication::modalWindow(), &question);

  show_board(window_, state_, true);
  // Asked for twice on purpose: repeated requests during the wait must still end in one visible
  // board.
  show_board(window_, state_, true);
  pump();
  EXPECT_FALSE(window_.is_visible()) << "not over the question";
  EXPECT_TRUE(question.isVisible());

  question.hide();
  // The opening follows some time after the question closes, so it is polled for up to 10 s.
  for (const auto until = Clock::now() + 10s; !window_.is_visible() && Clock::now() < until;) pump();
  EXPECT_TRUE(window_.is_visible()) << "the board opens once the question is answered";
  EXPECT_TRUE(state_->borrow()->shown_at.has_value());
}

TEST_F(BoardWindowTest, ABoardLeftHalfOffTheScreenIsPutBackWhole) {
  show_board(window_, state_, true);
  const ScreenRect visible = screens().front().visible;
  // Just 100 points of the board's height are left above the bottom edge, and the state is not
  // told of the move.
  window_.set_position(static_cast<float>(visible.x + 10), static_cast<float>(visible.y + visible.h - 100));
  const double width = window_.window()->width(), height = window_.window()->height();
  const auto expected = keep_board_on_screen(ScreenRect{visible.x + 10, visible.y + visible.h - 100, width, height},
                                             screens());
  // Makes sure the example needs a correction; a board no taller than 100 points would pass the
  // checks below without being moved.
  ASSERT_LT(expected.second, visible.y + visible.h - 100);
  // The new place is returned, applied to the window and stored in the state, and the three must
  // agree.
  EXPECT_EQ(keep_board_window_on_screen(window_, state_),
            (std::pair<float, float>{float(expected.first), float(expected.second)}));
  EXPECT_EQ(window_.position(), (std::pair<float, float>{float(expected.first), float(expected.second)}));
  EXPECT_EQ(state_->borrow()->board_position, window_.position());
}

TEST_F(BoardWindowTest, ABoardThatGrowsStaysWholeOnItsScreen) {
  show_board(window_, state_, true);
  const ScreenRect visible = screens().front().visible;
  // A place that fitted the smaller board: after the resize its bottom would be past the edge.
  const std::pair<float, float> low{static_cast<float>(visible.x), static_cast<float>(visible.y + visible.h - 40)};
  // The place is changed in the state and not on the window, because apply_board_size starts from
  // the stored place.
  state_->borrow_mut()->board_position = low;
  apply_board_size(window_, state_);
  const double width = window_.window()->width(), height = window_.window()->height();
  const auto kept = keep_board_on_screen(ScreenRect{low.first, low.second, width, height}, screens());
  ASSERT_LT(kept.second, low.second);
  EXPECT_EQ(window_.position(), (std::pair<float, float>{float(kept.first), float(kept.second)}));
  EXPECT_EQ(state_->borrow()->board_position, window_.position());
}

TEST_F(BoardWindowTest, ADragNeverHidesTheBoardAndEndsWhenThePointerIsGivenBack) {
  BoardWindowEvents events(window_, state_, nullptr);
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  show_board(window_, state_, true);
  state_->borrow_mut()->shown_at = Clock::now() - 2s;
  // With 2 s since opening and the pointer unknown, a loss of focus would hide the board; the drag
  // flag alone prevents it.
  state_->borrow_mut()->window_dragging = true;
  events.eventFilter(window_.window(), &out);
  pump();
  EXPECT_TRUE(window_.is_visible()) << "the window manager took the pointer for the drag";

  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  // The release reaching the window is the sign that the window manager has given the pointer
  // back, and it clears the flag.
  events.eventFilter(window_.window(), &release);
  EXPECT_FALSE(state_->borrow()->window_dragging);
  events.eventFilter(window_.window(), &out);
  pump();
  EXPECT_FALSE(window_.is_visible()) << "after the drag a loss of focus hides as before";
}

// hide_board_once_opened returns a function to be run when the other thing has opened. It hides
// the board if nothing has happened to it since the function was made: no click, no hiding and
// showing again, no pinning.
TEST_F(BoardWindowTest, ALateOpenHidesOnlyABoardLeftAlone) {
  BoardWindowEvents events(window_, state_, nullptr);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  show_board(window_, state_, true);
  auto opened = hide_board_once_opened(window_, state_);
  events.eventFilter(window_.window(), &press);  // the next click, on Settings, while the opener waited
  opened();
  EXPECT_TRUE(window_.is_visible()) << "the click is not lost to a late hide";

  // The board is visible both when the function is made and when it runs, so a check of visibility
  // alone would not notice that it was reopened in between.
  auto shown_again = hide_board_once_opened(window_, state_);
  hide_board(window_, state_);
  show_board(window_, state_, true);
  shown_again();
  EXPECT_TRUE(window_.is_visible()) << "hidden and shown again meanwhile";

  state_->borrow_mut()->is_pinned = true;
  hide_board_once_opened(window_, state_)();
  EXPECT_TRUE(window_.is_visible()) << "pinned";
  state_->borrow_mut()->is_pinned = false;

  hide_board_once_opened(window_, state_)();
  EXPECT_FALSE(window_.is_visible()) << "left alone: the board makes way for what opened";
}

TEST_F(BoardWindowTest, ANewNoteBeingWrittenComesBackWithTheBoard) {
  show_board(window_, state_, true);
  window_.set_compose_text("half a thought");
  window_.set_composing(true);
  hide_board(window_, state_);
  // Hiding closes the editor but remembers that it was open, and the next show_board opens it
  // again.
  EXPECT_FALSE(window_.get_composing());
  show_board(window_, state_, true);
  EXPECT_TRUE(window_.get_composing()) << "open when the board hid: open again";
  EXPECT_EQ(window_.get_compose_text(), "half a thought");

  window_.set_composing(false);
  hide_board(window_, state_);
  show_board(window_, state_, true);
  EXPECT_FALSE(window_.get_composing()) << "closed before the board hid: stays closed";
  // The text is kept even when the editor was closed by hand; just the open state differs between
  // the two halves of the test.
  EXPECT_EQ(window_.get_compose_text(), "half a thought");
}

TEST_F(BoardWindowTest, ThePointerWatcherEndsOnceTheBoardIsHidden) {
  show_board(window_, state_, true);
  // The QPointer turns null when the timer is deleted, which is how the test can see the timer's
  // end without touching freed memory.
  QPointer<QTimer> timer = new QTimer(window_.window());
  timer->start(200ms);
  state_->borrow_mut()->leave_timer = timer;
  // Called directly as one tick, since nothing is connected to the timer in this test.
  watch_pointer_leave(window_, state_);
  pump();
  EXPECT_FALSE(window_.is_visible()) << "pointer unknown: the watcher hides the board";
  EXPECT_FALSE(state_->borrow()->leave_timer) << "hiding stops the watcher";
  pump();
  // The timer must be deleted as well, not merely dropped from the state.
  EXPECT_TRUE(timer.isNull());

  QPointer<QTimer> second = new QTimer(window_.window());
  state_->borrow_mut()->leave_timer = second;
  // The board is already hidden, so this tick takes the stop branch, where the pointer no longer
  // matters.
  watch_pointer_leave(window_, state_);
  EXPECT_FALSE(state_->borrow()->leave_timer) << "a tick on a hidden board ends the watcher";
}

TEST_F(BoardWindowTest, KeysAreSwallowedOnlyWhileAShortcutIsRecorded) {
  BoardWindowEvents events(window_, state_, nullptr);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier);
  // A return value of true tells Qt to drop the event; false lets it go on to the window.
  EXPECT_FALSE(events.eventFilter(window_.window(), &press));
  state_->borrow_mut()->hotkey_recording = true;
  EXPECT_TRUE(events.eventFilter(window_.window(), &press));
  // The release has to be held back too, or the board would get the end of a key press it has not
  // seen begin.
  EXPECT_TRUE(events.eventFilter(window_.window(), &release));
  pump();
}

// The desktop's style switched while the board runs: the settings portal (a stand-in on a
// private bus) announces it, and a board that follows the system takes it; only the portal's
// own name is heard.
TEST_F(BoardWindowTest, TheBoardFollowsTheDesktopsStyleSwitchedLive) {
  if (!test::on_path("gjs")) GTEST_SKIP() << "gjs is not installed; skipping the portal stand-in";
  test::PrivateSessionBus bus;
  if (!bus.ok()) GTEST_SKIP() << bus.why;
  std::vector<std::string> argv = bus.env_prefix();
  argv.insert(argv.end(), {"gjs", VL_SOURCE_DIR "/tests/support/fake_settings_portal.js", "0"});
  test::Background portal(argv, {});
  const QString address = QString::fromStdString(bus.address());
  QDBusConnection probe = QDBusConnection::connectToBus(address, "portal-probe");
  // A running process may not have its name on the bus yet, and a call to Set before that would
  // fail.
  ASSERT_TRUE(test::eventually([&] {
    return portal.running() && probe.interface()->isServiceRegistered("org.freedesktop.portal.Test");
  })) << "the portal stand-in did not start";
  auto set_scheme = [&](std::uint32_t scheme) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Test", "/test",
                                                       "org.freedesktop.portal.Test", "Set");
    // The argument is a 32-bit unsigned number, the type the portal uses for the color scheme: 1
    // is dark, 2 is light and 0 is no preference.
    call << scheme;
    return probe.call(call, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
  };
  auto shows = [&](bool dark) {
    // The signal arrives through Qt's event loop, so events are processed before each look at the
    // window.
    return test::eventually([&] {
      QCoreApplication::processEvents();
      return window_.get_theme_dark() == dark;
    }, std::chrono::seconds(20));
  };

  // The theme has to follow the system, and the look starts light so that the first switch to dark
  // is a visible change.
  state_->borrow_mut()->app_settings.theme = "system";
  window_.set_theme_dark(false);
  BoardWindowEvents events(window_, state_, nullptr);
  ASSERT_TRUE(events.follow_color_scheme(bus.address()));
  ASSERT_TRUE(set_scheme(1));
  EXPECT_TRUE(shows(true)) << "light to dark";
  ASSERT_TRUE(set_scheme(0));
  EXPECT_TRUE(shows(false)) << "dark to no preference, which is light";
  ASSERT_TRUE(set_scheme(1));
  EXPECT_TRUE(shows(true));
  ASSERT_TRUE(set_scheme(2));
  EXPECT_TRUE(shows(false)) << "dark to light";

  // What is heard, in order: the same signal from another program on the bus is not.
  QObject context;
  // An entry without a value stands for no preference; the board shows that as light, but the
  // watcher reports it as its own case.
  std::vector<std::optional<bool>> heard;
  ASSERT_TRUE(watch_color_scheme(&context, [&](std::optional<bool> dark) { heard.push_back(dark); }, bus.address()));
  QDBusMessage forged = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                   "org.freedesktop.portal.Settings", "SettingChanged");
  forged << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
         << QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)));
  // Path, interface, name and arguments match the real signal, and just the sender differs. It
  // goes out before the real changes, so if it were heard, the list would begin with true.
  ASSERT_TRUE(probe.send(forged));
  ASSERT_TRUE(set_scheme(0));
  ASSERT_TRUE(set_scheme(1));
  const std::vector<std::optional<bool>> expected{std::nullopt, true};
  EXPECT_TRUE(test::eventually([&] {
    QCoreApplication::processEvents();
    // Waits for at least two entries and leaves the exact comparison to the next check, so an
    // extra entry shows up as a difference.
    return heard.size() >= expected.size();
  }, std::chrono::seconds(20)));
  EXPECT_EQ(heard, expected);
  EXPECT_TRUE(shows(true));  // the board's own watcher has heard it too

  // A chosen theme is kept whatever the desktop says.
  state_->borrow_mut()->app_settings.theme = "light";
  ASSERT_TRUE(set_scheme(2));
  ASSERT_TRUE(set_scheme(1));
  EXPECT_TRUE(test::eventually([&] {
    QCoreApplication::processEvents();
    // Two entries from before and two new ones. Waiting for them makes sure both changes were
    // announced before the theme setting is switched back.
    return heard.size() == 4;
  }, std::chrono::seconds(20)));
  EXPECT_TRUE(window_.get_theme_dark()) << "left as it was";
  // The setting is looked at when a change is announced, so the same watcher follows the desktop
  // again without being set up anew.
  state_->borrow_mut()->app_settings.theme = "system";
  ASSERT_TRUE(set_scheme(2));
  EXPECT_TRUE(shows(false));
  // Qt keeps named connections for the whole process, so the name is released before the private
  // bus goes away.
  QDBusConnection::disconnectFromBus("portal-probe");
}

}  // namespace
}  // namespace vl::app
