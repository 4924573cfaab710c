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
#include <vector>

#include "app/runtime/board_window_handle.h"
#include "app/runtime/callbacks.h"
#include "app/runtime/continuation.h"
#include "app/runtime/state.h"
#include "tests/app/ui/qml_warnings.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;

QGuiApplication& application() {
  static int argc = 1;
  static char name[] = "window_wiring_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  vl::test::fail_on_qml_warnings();
  return *app;
}

std::string str(int value) { return std::to_string(value); }
std::string str(bool value) { return value ? "true" : "false"; }
std::string str(const std::string& value) { return value; }

struct Call {
  std::string callback;
  std::vector<std::string> args;
  bool operator==(const Call&) const = default;
};

class RecordingHandlers final : public BoardHandlers {
 public:
  std::vector<Call> calls;
  void record(std::string callback, std::vector<std::string> args) {
    calls.push_back({std::move(callback), std::move(args)});
  }

  void on_card_open(const HandlerContext&, int index) override { record("card_open", {str(index)}); }
  void on_suggest_open(const HandlerContext&, const std::string& folder) override { record("suggest_open", {str(folder)}); }
  void on_card_session(const HandlerContext&, int index, const std::string& session) override { record("card_session", {str(index), str(session)}); }
  void on_extra_open(const HandlerContext&, const std::string& folder, const std::string& session) override { record("extra_open", {str(folder), str(session)}); }
  void on_link_add(const HandlerContext&, const std::string& project, const std::string& name, const std::string& url) override { record("link_add", {str(project), str(name), str(url)}); }
  void on_link_hide_auto(const HandlerContext&, const std::string& project, const std::string& kind) override { record("link_hide_auto", {str(project), str(kind)}); }
  void on_link_remove(const HandlerContext&, const std::string& project, int index) override { record("link_remove", {str(project), str(index)}); }
  void on_arrange(const HandlerContext&) override { record("arrange_toggle", {}); }
  void on_hide_app(const HandlerContext&) override { record("hide_app", {}); }
  void on_pin_toggle(const HandlerContext&) override { record("pin_toggle", {}); }
  void on_window_drag(const HandlerContext&) override { record("window_drag", {}); }
  void on_card_renamed(const HandlerContext&, int index, const std::string& name) override { record("card_renamed", {str(index), str(name)}); }
  void on_notes_add(const HandlerContext&, const std::string& text) override { record("notes_add", {str(text)}); }
  void on_notes_open(const HandlerContext&, const std::string& id) override { record("notes_open", {str(id)}); }
  void on_note_edited(const HandlerContext&, const std::string& id, const std::string& text) override { record("note_edited", {str(id), str(text)}); }
  void on_notes_delete(const HandlerContext&, const std::string& id) override { record("notes_delete", {str(id)}); }
  void on_note_close(const HandlerContext&) override { record("note_close", {}); }
  void on_notes_toggle(const HandlerContext&, bool open) override { record("notes_toggle", {str(open)}); }
  void on_dock_open(const HandlerContext&, int index) override { record("dock_open", {str(index)}); }
  void on_dock_add(const HandlerContext&) override { record("dock_add", {}); }
  void on_dock_remove(const HandlerContext&, int index) override { record("dock_remove", {str(index)}); }
  void on_folder_add(const HandlerContext&) override { record("folder_add", {}); }
  void on_settings_open(const HandlerContext&) override { record("settings_open", {}); }
  void on_dashboard_open(const HandlerContext&) override { record("dashboard_open", {}); }
  void on_card_pin(const HandlerContext&, int index) override { record("card_pin", {str(index)}); }
  void on_card_action(const HandlerContext&, int index, const std::string& action) override { record("card_action", {str(index), str(action)}); }
  void on_card_move(const HandlerContext&, int from, int to) override { record("card_move", {str(from), str(to)}); }
  void on_link_open(const HandlerContext&, const std::string& target, int index, const std::string& project) override { record("link_open", {str(target), str(index), str(project)}); }
  void on_shelf_action(const HandlerContext&, const std::string& folder, const std::string& action) override { record("shelf_action", {str(folder), str(action)}); }
  void on_banner_action(const HandlerContext&, const std::string& action) override { record("banner_action", {str(action)}); }
  void on_browser_tabs_answer(const HandlerContext&, bool allow) override { record("browser_tabs_answer", {str(allow)}); }
  void on_refresh_board(const HandlerContext&) override { record("board_refresh", {}); }
  void on_record_open(const HandlerContext&, const std::string& folder) override { record("record_open", {str(folder)}); }
  void on_board_back(const HandlerContext&) override { record("board_back", {}); }
  void on_history_open_tool(const HandlerContext&) override { record("history_open_tool", {}); }
  void on_history_add(const HandlerContext&) override { record("history_add", {}); }
  void on_history_remove(const HandlerContext&) override { record("history_remove", {}); }
  void on_history_renamed(const HandlerContext&, const std::string& name) override { record("history_renamed", {str(name)}); }
  void on_remove_confirm(const HandlerContext&, const std::string& name, bool stop_recording) override { record("remove_confirm", {str(name), str(stop_recording)}); }
  void on_setting_change(const HandlerContext&, const std::string& key, const std::string& value) override { record("setting_change", {str(key), str(value)}); }
  void on_shortcut_change(const HandlerContext&, const std::string& key) override { record("shortcut_change", {str(key)}); }
  void on_shortcut_record_start(const HandlerContext&) override { record("shortcut_record_start", {}); }
  void on_update_open(const HandlerContext&) override { record("update_open", {}); }
  void on_shortcut_record_end(const HandlerContext&) override { record("shortcut_record_end", {}); }
  void on_data_folder_open(const HandlerContext&) override { record("data_folder_open", {}); }
  void on_legal_open(const HandlerContext&, const std::string& doc, const std::string& scope) override { record("legal_open", {str(doc), str(scope)}); }
  void on_board_compact(const HandlerContext&) override { record("board_compact", {}); }
  void on_server_check(const HandlerContext&, const std::string& address) override { record("server_check", {str(address)}); }
  void on_server_connect(const HandlerContext&, const std::string& address) override { record("server_connect", {str(address)}); }
};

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
  EXPECT_EQ(handlers->calls.size(), 49u);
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
  UiContext context;
  context.ui_thread = std::this_thread::get_id();
  context.root_window = window_;
  context.app_state = make_state(AppState{});
  set_ui_context(context);
  std::thread worker([] { EXPECT_TRUE(focus_callback().ok); });
  worker.join();
  EXPECT_FALSE(window_.is_visible());
  ASSERT_TRUE(pump_until([&] { return window_.is_visible(); }));
  EXPECT_TRUE(context.app_state->borrow()->shown_at.has_value());
  set_ui_context(std::nullopt);
}

}  // namespace
}  // namespace vl::app
