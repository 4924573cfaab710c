// test-label: app
// test-links: vl-app
// The tab-scan timer of a shown board: when its job finds no project on the board the timer
// does not run again by itself, and a change of the store wakes it, so that a project added
// later is scanned.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/base/continuation.h"
#include "app/base/flags.h"
#include "app/base/log.h"
#include "app/base/state.h"
#include "app/bridge/board_window_handle.h"
#include "app/runtime/tab_scan.h"
#include "app/runtime/timers.h"
#include "core/local/registry.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "tests/app/ui/quick_app.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;

bool run_events_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

TEST(TabScanTimer, SleepsWithoutAProjectUntilTheStoreChanges) {
  test::quick_app();
  test::TempDir data;
  ASSERT_TRUE(ensure_dir(local_repos_dir(data.path())));
  QQmlEngine engine;
  auto created = BoardWindowHandle::create(engine);
  ASSERT_TRUE(created) << created.error().to_string();
  BoardWindowHandle window = *created;
  AppState initial;
  initial.data_home = data.path();
  const TimerCaptures captures{std::this_thread::get_id(), window, make_state(std::move(initial)),
                               make_log_path(data.path())};
  STORE_CHANGED.store(false);
  SCAN_TABS_NOW.store(false);
  // The scan's job takes the store scan itself and answers through the event loop.
  set_post_target(&test::quick_app());

  QTimer position;
  QTimer tabs;
  window.show();
  ASSERT_TRUE(run_events_until([&] { return window.is_visible(); }));
  run_board_timers(captures, position, tabs);
  // The first look, at once on the show, finds no project and leaves the timer stopped.
  ASSERT_TRUE(run_events_until([&] { return !tabs.isActive(); }));
  EXPECT_TRUE(tab_scan_waits_for_projects(captures.state));

  // A flag without a store change leaves it asleep; a store change starts it again.
  LOOKUPS_UPDATED.store(true);
  pump_requests(captures, {});
  EXPECT_FALSE(tabs.isActive());
  const std::string project = data.at("project");
  ASSERT_TRUE(ensure_dir(project));
  (void)register_repo(project, data.path(), "user");
  STORE_CHANGED.store(true);
  pump_requests(captures, {});
  EXPECT_TRUE(tabs.isActive());

  // No scan is started here: the job would look at this machine's processes and ports.
  tabs.stop();
  window.destroy();
  set_post_target(nullptr);
  STORE_CHANGED.store(false);
  LOOKUPS_UPDATED.store(false);
}

}  // namespace
}  // namespace vl::app
