// test-label: app
// test-links: vl-app
// The status tick on a real (offscreen) root window over fixture data folders: the item's
// count and tooltip, retiring a dead session, the "Connected" notice, automatic adding, the
// menu's activity rows in either mode, and the clock that asks for ticks.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/board/board_caches.h"
#include "app/board/hotkey_actions.h"
#include "app/board/status_tick.h"
#include "app/shell/watchers.h"
#include "core/local/registry.h"
#include "core/local/repo.h"
#include "core/local/scan.h"
#include "core/local/store.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/app/board/board_fixture.h"
#include "tests/support/e2e_process.h"

namespace vl::app {
namespace {

using test::ProjectRecordSeed;
using test::RefreshTest;
using test::SessionRecordSeed;

TEST(StatusTexts, TitleAndTooltip) {
  set_current_lang(Lang::En);
  EXPECT_EQ(status_title(0, false), "");
  EXPECT_EQ(status_title(3, false), "3");
  EXPECT_EQ(status_title(0, true), "TEST");
  EXPECT_EQ(status_title(2, true), "TEST 2");
  EXPECT_EQ(status_tooltip(0), "Vorlane");
  EXPECT_EQ(status_tooltip(3), "Vorlane · 3 live");
  set_current_lang(Lang::Ko);
  EXPECT_EQ(status_tooltip(3), "Vorlane · 3개 도는 중");
  set_current_lang(Lang::En);
}

class StatusTickTest : public RefreshTest {
 protected:
  StatusTickEnv tick_env() {
    StatusTickEnv e;
    e.refresh = env(data);
    e.refresh.is_alive = [this](std::uint32_t pid) { return pid != dead_pid; };
    ShellState initial;
    initial.data_home = data.data_home();
    initial.log_path = make_log_path(data.data_home());
    if (!shell) shell = make_state(std::move(initial));
    e.shell = shell;
    e.notify = [this](std::string_view title, std::string_view body) {
      notices.push_back(std::string(title) + ": " + std::string(body));
    };
    e.menu_activity = [this](const MenuActivity&) { ++menus; };
    e.status_text = [this](const std::string& title, const std::string& tooltip) { texts.push_back(title + "|" + tooltip); };
    return e;
  }
  std::uint32_t dead_pid = 999'999;
  ShellStateHandle shell;
  std::vector<std::string> notices;
  std::vector<std::string> texts;
  int menus = 0;
  StatusTickState tick;

  // Watches the store's folders as the application's watcher threads do, until the test ends.
  void watch_store() {
    const std::string home = data.data_home();
    for (const std::string& folder : {local_sessions_dir(home), local_repos_dir(home), local_store_dir(home)}) {
      ASSERT_TRUE(ensure_dir(folder));
      watchers.emplace_back([folder](std::stop_token stop) { watch_file_flag(folder, stop); });
    }
    ASSERT_TRUE(test::wait_until([] { return store_watchers_watching() >= 3; }, std::chrono::seconds(30)));
  }
  // Runs the status clock on a thread, counting the ticks it asks for; waits for its first
  // look and for the shared scan to settle.
  std::jthread run_clock(StatusClock& clock, std::atomic<int>& posts) {
    const std::string home = data.data_home();
    std::jthread thread([home, &clock, &posts](std::stop_token stop) {
      run_status_clock(
          home, clock,
          [&] {
            ++posts;
            clock.posted = false;
          },
          stop, 3, std::chrono::milliseconds(200));
    });
    EXPECT_TRUE(test::wait_until([&] { return posts.load() >= 1; }, std::chrono::seconds(30)));
    EXPECT_TRUE(test::wait_until(
        [&] { return shared_scan_quiet_until(home, home_folder()).has_value(); }, std::chrono::seconds(30)));
    return thread;
  }
  std::vector<std::jthread> watchers;
};

// Without a receiver in its environment, the tick gives the item's texts to the one
// registered for its own state's board (the tray item's), and to no other state's.
TEST_F(StatusTickTest, TheItemsTextsGoToTheReceiverOfItsState) {
  const std::string shop = data.folder("shop");
  data.repo({.root = shop});
  data.session({.id = "alive", .root = shop, .pid = 1});
  std::vector<std::string> own;
  std::vector<std::string> others;
  set_status_text_sink(state, [&](const std::string& title, const std::string& tooltip) {
    own.push_back(title + "|" + tooltip);
  });
  const AppStateHandle other = data.state();
  set_status_text_sink(other, [&](const std::string& title, const std::string&) { others.push_back(title); });
  StatusTickEnv e = tick_env();
  e.status_text = nullptr;
  run_status_tick(tick, window_, state, false, e);
  EXPECT_EQ(own, std::vector<std::string>{"1|Vorlane · 1 live"});
  EXPECT_TRUE(others.empty());

  set_status_text_sink(state, {});  // the item went: the next change reaches nobody
  data.session({.id = "alive", .root = shop, .status = "idle", .pid = 1});
  run_status_tick(tick, window_, state, false, e);
  EXPECT_EQ(own.size(), 1u);
  EXPECT_TRUE(others.empty());
  EXPECT_EQ(tick.last_title, "");
}

TEST_F(StatusTickTest, CountsRetiresADeadSessionAndSetsTheItemOnlyOnChange) {
  const std::string shop = data.folder("shop");
  data.repo({.root = shop});
  data.session({.id = "alive", .root = shop, .pid = 1});
  data.session({.id = "dead", .root = shop, .pid = dead_pid});
  run_status_tick(tick, window_, state, false, tick_env());
  EXPECT_EQ(texts, std::vector<std::string>{"1|Vorlane · 1 live"});
  EXPECT_FALSE(path_exists(join_path(local_sessions_dir(data.data_home()), "dead.json")));
  EXPECT_TRUE(path_exists(join_path(local_sessions_dir(data.data_home()), "alive.json")));
  run_status_tick(tick, window_, state, false, tick_env());
  EXPECT_EQ(texts.size(), 1u);
  dead_pid = 1;
  run_status_tick(tick, window_, state, false, tick_env());
  EXPECT_EQ(texts.back(), "|Vorlane");
}

TEST_F(StatusTickTest, ConnectedNoticeOnceForTheFirstSessionAtOrAfterTheMark) {
  const std::string shop = data.folder("shop");
  data.session({.id = "s", .root = shop, .seen_ago_ms = 5'000});
  run_status_tick(tick, window_, state, false, tick_env());
  shell->borrow_mut()->first_session_since = data.now() - 4'000;  // after the session's time
  run_status_tick(tick, window_, state, false, tick_env());
  EXPECT_TRUE(notices.empty());
  shell->borrow_mut()->first_session_since = data.now() - 5'000;  // exactly its time
  shell->borrow_mut()->registered_shortcut = "Control+Shift+Space";
  run_status_tick(tick, window_, state, false, tick_env());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0],
            "Vorlane: Connected. Press Ctrl+Shift+Space to open the board and add projects from \"New folders\".");
  EXPECT_FALSE(shell->borrow()->first_session_since);
  run_status_tick(tick, window_, state, false, tick_env());
  EXPECT_EQ(notices.size(), 1u);

  // Where the key was not taken, the notice names none and says why, as the settings do:
  // "used by another app" only when another program holds it.
  shell->borrow_mut()->registered_shortcut.reset();
  shell->borrow_mut()->first_session_since = data.now() - 5'000;
  run_status_tick(tick, window_, state, false, tick_env());
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1],
            "Vorlane: Connected. Start Vorlane again to open the board, and add projects from \"New folders\".\n" +
                hotkey_unavailable_message(state, "Control+Shift+Space"));
  state->borrow_mut()->hotkey_taken = true;
  shell->borrow_mut()->first_session_since = data.now() - 5'000;
  run_status_tick(tick, window_, state, false, tick_env());
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[2],
            "Vorlane: Connected. Start Vorlane again to open the board, and add projects from \"New folders\".\n"
            "Ctrl+Shift+Space is already used by another app");
}

TEST_F(StatusTickTest, AutoAddRegistersNewFoldersWhenOn) {
  const std::string found = data.folder("found");
  data.repo({.root = found, .registered = false});
  run_status_tick(tick, window_, state, false, tick_env());
  EXPECT_FALSE(load_repo(repo_file_path(data.data_home(), found))->is_registered());
  state->borrow_mut()->app_settings.autoAdd = true;
  run_status_tick(tick, window_, state, false, tick_env());
  auto added = load_repo(repo_file_path(data.data_home(), found));
  EXPECT_TRUE(added->is_registered());
  EXPECT_EQ(added->via, "auto");
}

TEST_F(StatusTickTest, MenuFollowsSessionsAndProjectsInEitherMode) {
  const std::string shop = data.folder("shop");
  data.repo({.root = shop});
  data.session({.id = "s", .root = shop, .task = "one"});
  run_status_tick(tick, window_, state, false, tick_env());
  EXPECT_EQ(menus, 1) << "with a team server the menu lists the board's sessions too";
  run_status_tick(tick, window_, state, false, tick_env());
  EXPECT_EQ(menus, 1);
  (void)rename_repo(shop, "Shop v2", data.data_home());
  run_status_tick(tick, window_, state, false, tick_env());
  EXPECT_EQ(menus, 2) << "a renamed project";
  ASSERT_TRUE(write_serverless_flag(true, data.data_home()));
  data.session({.id = "s", .root = shop, .task = "two"});
  run_status_tick(tick, window_, state, false, tick_env());
  EXPECT_EQ(menus, 3);
}

// A language switch changes the tooltip under the same count: it is told again at once, by
// the switch itself, not at the next tick that may be a minute away.
TEST_F(StatusTickTest, TheTooltipFollowsALanguageSwitch) {
  const std::string shop = data.folder("shop");
  data.repo({.root = shop});
  data.session({.id = "alive", .root = shop, .pid = 1});
  std::vector<std::string> told;
  set_status_text_sink(state, [&](const std::string& title, const std::string& tooltip) {
    told.push_back(title + "|" + tooltip);
  });
  StatusTickEnv e = tick_env();
  e.status_text = nullptr;
  StatusTickState& own = board_caches(state).status_tick;
  run_status_tick(own, window_, state, false, e);
  ASSERT_EQ(told, std::vector<std::string>{"1|Vorlane · 1 live"});
  set_current_lang(Lang::Ko);
  retell_status_texts(state);
  EXPECT_EQ(told.back(), "1|Vorlane · 1개 도는 중");
  run_status_tick(own, window_, state, false, e);
  EXPECT_EQ(told.size(), 2u) << "told once";
  set_current_lang(Lang::Fr);
  run_status_tick(own, window_, state, false, e);
  EXPECT_EQ(told.back(), "1|" + localize("Vorlane · 1개 도는 중", "Vorlane · 1 live")) << "and by the tick";
  EXPECT_NE(told.back(), told[1]);
  set_current_lang(Lang::En);
  set_status_text_sink(state, {});
}

// The tick's answer: whether the next one has work although the store stays as it is.
TEST_F(StatusTickTest, AnswersWhetherTheNextTickHasWorkOfItsOwn) {
  const std::string shop = data.folder("shop");
  data.repo({.root = shop});
  data.repo({.root = data.folder("found"), .registered = false});
  EXPECT_FALSE(run_status_tick(tick, window_, state, false, tick_env()));
  shell->borrow_mut()->first_session_since = data.now();
  EXPECT_TRUE(run_status_tick(tick, window_, state, false, tick_env()));
  shell->borrow_mut()->first_session_since.reset();
  state->borrow_mut()->app_settings.autoAdd = true;  // a suggested folder waits
  EXPECT_TRUE(run_status_tick(tick, window_, state, false, tick_env()));
}

// The status thread asks for a tick at its first look and again when the store changes,
// also when it went to sleep on the store's watchers in between.
TEST_F(StatusTickTest, ClockAsksForATickWhenTheStoreChanges) {
  const std::string shop = data.folder("shop");
  data.repo({.root = shop});
  ASSERT_NO_FATAL_FAILURE(watch_store());
  StatusClock clock;
  clock.every_tick = false;
  std::atomic<int> posts{0};
  std::jthread thread = run_clock(clock, posts);
  // Once it has looked, nothing but the store can change this result before its time rules.
  ASSERT_FALSE(HasFailure());
  const int before = posts.load();
  data.session({.id = "s", .root = shop, .task = "one"});
  EXPECT_TRUE(test::wait_until([&] { return posts.load() > before; }, std::chrono::seconds(30)));
  const auto asked = std::chrono::steady_clock::now();
  thread.request_stop();
  thread.join();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(20));
}

// With the tick it asked for answered, the thread goes quiet in the same look: no step
// more to find out what the tick said. That holds for an answer that comes before the next
// grid point; a later one (a busy machine, as a busy interface thread) is looked at again
// there, and so is a store event that came in while the thread looked. So up to three store
// changes are tried: a thread that always takes the step more fails each of them.
TEST_F(StatusTickTest, ClockGoesQuietOnceTheTickItAskedForAnswers) {
  const std::string shop = data.folder("shop");
  data.repo({.root = shop});
  ASSERT_NO_FATAL_FAILURE(watch_store());
  StatusClock clock;
  clock.every_tick = false;
  std::atomic<int> posts{0};
  std::atomic<std::uint64_t> look_of_post{0};
  std::vector<std::jthread> answerers;  // the clock thread's only, until it is joined
  const std::string home = data.data_home();
  std::jthread thread([&](std::stop_token stop) {
    run_status_clock(
        home, clock,
        [&] {
          look_of_post = clock.looks.load();
          ++posts;
          // Run and answered on another thread, as on the interface thread.
          answerers.emplace_back([&clock] {
            clock.posted = false;
            answer_status_tick(clock, false, std::nullopt);
          });
        },
        stop, 3);
  });
  // The first look, then store changes that wake the thread from its quiet spell.
  ASSERT_TRUE(test::wait_until([&] { return posts.load() >= 1 && clock.quiet.load(); }, std::chrono::seconds(30)));
  bool quiet_in_the_look_of_its_post = false;
  for (int change = 0; change < 3 && !quiet_in_the_look_of_its_post; ++change) {
    const int before = posts.load();
    data.session({.id = "s", .root = shop, .task = "task " + std::to_string(change)});
    ASSERT_TRUE(test::wait_until([&] { return posts.load() > before && clock.quiet.load(); }, std::chrono::seconds(30)));
    quiet_in_the_look_of_its_post = clock.looks.load() == look_of_post.load();
  }
  EXPECT_TRUE(quiet_in_the_look_of_its_post) << "looks " << clock.looks.load() << ", posted in look " << look_of_post.load();
  thread.request_stop();
  thread.join();
}

// A due time that the shown board named brings a tick of its own, also while the thread
// sleeps on the store's watchers.
TEST_F(StatusTickTest, ClockAsksForATickWhenTheBoardIsDue) {
  ASSERT_NO_FATAL_FAILURE(watch_store());
  StatusClock clock;
  clock.every_tick = false;
  std::atomic<int> posts{0};
  std::jthread thread = run_clock(clock, posts);
  ASSERT_FALSE(HasFailure());
  const int before = posts.load();
  clock.due_at = static_cast<std::int64_t>(now_ms()) + 500;
  wake_store_waiters();  // as a tick that stored the time would have been followed by the next look
  EXPECT_TRUE(test::wait_until([&] { return posts.load() > before; }, std::chrono::seconds(30)));
  thread.request_stop();
}

}  // namespace
}  // namespace vl::app
