// test-label: app
// test-links: vl-app
// The root window's callbacks and the continuation guard, on a real (offscreen) root window:
// every one of the 49 callbacks reaches its handler with its arguments in order, and a
// closure posted from a worker thread runs on the user-interface thread, where the window
// handle works, while the same handle does nothing on the worker and after the window closed.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMetaMethod>
#include <QQmlEngine>
#include <QQuickWindow>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/state.h"
#include "app/bridge/board_window_handle.h"
#include "app/bridge/callbacks.h"
#include "app/shell/board_calls.h"
#include "core/shared/fs.h"
#include "tests/app/ui/quick_app.h"
#include "tests/app/ui/recording_handlers.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;

QGuiApplication& application() { return test::quick_app(); }

using test::Call;
using test::RecordingHandlers;

class WindowWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    engine_ = std::make_unique<QQmlEngine>();
    auto created = BoardWindowHandle::create(*engine_);
    ASSERT_TRUE(created) << created.error().to_string();
    window_ = *created;
  }
  void TearDown() override {
    set_post_target(nullptr);
    window_.destroy();
    engine_.reset();
  }
  // Runs the event loop until `done` or the limit.
  bool pump_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }

  std::unique_ptr<QQmlEngine> engine_;  // made once the application exists
  BoardWindowHandle window_;
};

TEST_F(WindowWiringTest, EveryCallbackReachesItsHandlerWithItsArgumentsInOrder) {
  auto handlers = std::make_shared<RecordingHandlers>();
  HandlerContext context{"/data", make_state(AppState{}), std::this_thread::get_id(), window_};
  register_board_callbacks(window_, context, handlers);

  QQuickWindow* root = window_.window();
  ASSERT_NE(root, nullptr);
  const QMetaObject* meta = root->metaObject();
  std::vector<Call> expected;
  int number = 0;
  for (const char* name : kBoardCallbackNames) {
    SCOPED_TRACE(name);
    QMetaMethod signal;
    for (int i = 0; i < meta->methodCount(); ++i) {
      if (meta->method(i).methodType() == QMetaMethod::Signal && meta->method(i).name() == name) {
        signal = meta->method(i);
      }
    }
    ASSERT_TRUE(signal.isValid());
    // Distinct values per parameter, so that a swapped pair shows.
    std::vector<QVariant> values;
    Call call{name, {}};
    for (int p = 0; p < signal.parameterCount(); ++p) {
      const int type = signal.parameterType(p);
      if (type == QMetaType::Int) {
        values.emplace_back(++number);
        call.args.push_back(std::to_string(number));
      } else if (type == QMetaType::Bool) {
        values.emplace_back(p % 2 == 0);
        call.args.push_back(p % 2 == 0 ? "true" : "false");
      } else {
        ASSERT_EQ(type, QMetaType::QString);
        std::string value = signal.parameterNames()[p].toStdString() + "-" + std::to_string(++number) + "·값";
        values.emplace_back(QString::fromStdString(value));
        call.args.push_back(value);
      }
    }
    std::vector<QGenericArgument> args;
    for (auto& value : values) args.emplace_back(value.typeName(), value.constData());
    args.resize(10);
    ASSERT_TRUE(signal.invoke(root, Qt::DirectConnection, args[0], args[1], args[2], args[3], args[4],
                              args[5], args[6], args[7], args[8], args[9]));
    expected.push_back(call);
  }
  EXPECT_EQ(handlers->calls.size(), 50u);
  for (std::size_t i = 0; i < expected.size() && i < handlers->calls.size(); ++i) {
    EXPECT_EQ(handlers->calls[i].callback, expected[i].callback);
    EXPECT_EQ(handlers->calls[i].args, expected[i].args) << expected[i].callback;
  }
}

TEST_F(WindowWiringTest, PostedContinuationRunsOnTheUserInterfaceThreadOnly) {
  EXPECT_FALSE(post_to_ui([] { ADD_FAILURE() << "ran without an event loop target"; }));
  set_post_target(&application());

  UiContext context;
  context.ui_thread = std::this_thread::get_id();
  context.root_window = window_;
  set_ui_context(context);

  std::atomic<bool> worker_saw_window{true};
  std::atomic<bool> worker_saw_context{true};
  bool ran = false;
  bool ran_on_ui_thread = false;
  bool window_alive_there = false;
  const auto ui_thread = std::this_thread::get_id();
  std::thread worker([&, window = window_] {
    worker_saw_window = window.alive();
    worker_saw_context = ui_context().has_value();
    EXPECT_TRUE(post_to_ui([&, window] {
      ran = true;
      ran_on_ui_thread = std::this_thread::get_id() == ui_thread;
      window_alive_there = window.alive() && ui_context().has_value();
    }));
  });
  worker.join();
  EXPECT_FALSE(worker_saw_window);
  EXPECT_FALSE(worker_saw_context);
  ASSERT_TRUE(pump_until([&] { return ran; }));
  EXPECT_TRUE(ran_on_ui_thread);
  EXPECT_TRUE(window_alive_there);

  // A result that arrives after the window closed finds the handle empty.
  bool guarded = false;
  bool touched = false;
  std::thread late([&, window = window_] {
    (void)post_to_ui([&, window] {
      guarded = true;
      if (window.alive()) touched = true;
    });
  });
  late.join();
  window_.destroy();
  ASSERT_TRUE(pump_until([&] { return guarded; }));
  EXPECT_FALSE(touched);
  set_ui_context(std::nullopt);

  // Torn down: posts are dropped.
  set_post_target(nullptr);
  EXPECT_FALSE(post_to_ui([] { ADD_FAILURE() << "ran after tear-down"; }));
}

TEST_F(WindowWiringTest, FocusCommandShowsTheBoardLaterAndReportsAtOnce) {
  SwitchOutcome early = focus_callback();  // no event loop target yet: shows nothing
  EXPECT_TRUE(early.ok);
  EXPECT_EQ(early.app, "Vorlane");
  EXPECT_EQ(early.reach, SwitchReach::Exact);
  EXPECT_FALSE(early.how || early.path || early.error || early.code || early.note || early.ms);

  set_post_target(&application());
  // Showing the board counts the opening in the data folder, on a job: the folder is the
  // test's own, and the job is done before the folder goes.
  test::TempDir data;
  AppState state;
  state.data_home = data.path();
  UiContext context;
  context.ui_thread = std::this_thread::get_id();
  context.root_window = window_;
  context.app_state = make_state(std::move(state));
  set_ui_context(context);
  std::thread worker([] { EXPECT_TRUE(focus_callback().ok); });
  worker.join();
  EXPECT_FALSE(window_.is_visible());
  ASSERT_TRUE(pump_until([&] { return window_.is_visible(); }));
  EXPECT_TRUE(context.app_state->borrow()->shown_at.has_value());
  set_ui_context(std::nullopt);
  one_shot_jobs().stop_and_join();
  EXPECT_TRUE(path_exists(data.at("usage.json")));
}

}  // namespace
}  // namespace vl::app
