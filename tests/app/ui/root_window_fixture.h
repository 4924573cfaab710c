// The root-window tests' frame: one offscreen Qt application for the whole test program
// (Qt allows one per process) and, per test, a fresh QML engine with the root window loaded
// through the bridge.
#pragma once

#include "app/base/state.h"
#include "app/bridge/board_window_handle.h"
#include "app/bridge/callbacks.h"
#include "tests/app/ui/quick_app.h"
#include "tests/app/ui/recording_handlers.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace vl::test {

class RootWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    quick_app();
    engine_ = std::make_unique<QQmlEngine>();
    auto created = vl::app::BoardWindowHandle::create(*engine_);
    ASSERT_TRUE(created.has_value()) << created.error().to_string();
    w_ = *created;
  }
  void TearDown() override { w_.destroy(); }

  // Evaluates `js` in the root window's QML context, as the views' bindings and handlers do.
  QVariant eval(const char* js) {
    QQuickWindow* window = w_.window();
    EXPECT_NE(window, nullptr);
    if (window == nullptr) return {};
    QQmlExpression expression(qmlContext(window), window, QString::fromUtf8(js));
    QVariant value = expression.evaluate();
    EXPECT_FALSE(expression.hasError()) << js << ": " << expression.error().toString().toStdString();
    return value;
  }

  // Hands recording handlers to the window; every callback from then on is in its `calls`.
  std::shared_ptr<RecordingHandlers> record_callbacks() {
    auto handlers = std::make_shared<RecordingHandlers>();
    vl::app::HandlerContext context{"", vl::app::make_state(vl::app::AppState{}), std::this_thread::get_id(), w_};
    w_.set_handlers(handlers, context);
    return handlers;
  }

  std::unique_ptr<QQmlEngine> engine_;
  vl::app::BoardWindowHandle w_;
};

}  // namespace vl::test
