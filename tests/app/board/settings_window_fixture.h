// A real root window over a fixture store whose settings writes answer through the event
// loop: what the settings view's tests and the language switch's share.
#pragma once

#include <thread>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/bridge/callbacks.h"
#include "app/bridge/state_handles.h"
#include "core/shared/i18n.h"
#include "tests/app/board/board_fixture.h"
#include "tests/app/ui/quick_app.h"

namespace vl::test {

class SettingsWindowTest : public BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    if (board_parent().empty()) GTEST_SKIP() << "no folder outside the temporary folders";
    state = data.state();
    // The settings writes answer through the event loop.
    app::set_post_target(&quick_app());
  }
  void TearDown() override {
    app::one_shot_jobs().stop_and_join();
    app::set_post_target(nullptr);
    set_current_lang(Lang::En);
    BoardWindowTest::TearDown();
  }
  app::HandlerContext context() {
    return app::HandlerContext{data.data_home(), state, std::this_thread::get_id(), window_};
  }

  BoardData data;
  app::AppStateHandle state;
};

}  // namespace vl::test
