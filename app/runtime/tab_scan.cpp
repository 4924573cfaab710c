#include "app/runtime/tab_scan.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "app/base/continuation.h"
#include "app/base/flags.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/ui_thread.h"
#include "app/board/board_actions.h"
#include "app/board/board_caches.h"
#include "app/board/folders.h"
#include "app/shell/watchers.h"
#include "app/board/refresh.h"
#include "core/local/scan.h"
#include "core/os/ports.h"
#include "core/os/services.h"
#include "core/shared/env.h"

namespace vl::app {

// The timer's own record: one scan at a time, spaced from the start of the last one.
struct TabScanTimer {
  std::shared_ptr<std::atomic<bool>> busy = std::make_shared<std::atomic<bool>>(false);
  // What the last scan found of the ports; only the running scan touches it.
  std::shared_ptr<TabPortsMemo> ports_memo = std::make_shared<TabPortsMemo>();
  std::optional<Instant> last_start;
  // The last look found no project: looked at again when the store changes.
  bool waits_for_projects = false;
  QTimer* timer = nullptr;  // the timer that runs schedule_tab_scan, when there is one
};

namespace {

// The tab scan's record of the board that shows `state`.
TabScanTimer& tab_scan_timer(const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  return cache_in(board_caches(state).tab_scan);
}

// A job found no project (from a scan of the store made after `changes` store changes): it
// scanned nothing, so the next scan need not keep the spacing from it, and none is due
// until the store changes, unless it already has.
void found_no_project(const AppStateHandle& state, std::uint64_t changes, std::optional<Instant> previous_start) {
  TabScanTimer& timer = tab_scan_timer(state);
  timer.last_start = previous_start;
  if (store_change_count() != changes) {
    if (timer.timer != nullptr) timer.timer->start(0);
    return;
  }
  timer.waits_for_projects = true;
  if (timer.timer != nullptr) timer.timer->stop();
}

std::string last_component(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::unordered_map<std::string, std::vector<TestPage>> test_pages_of(const TabScanResult& result) {
  std::unordered_map<std::string, std::vector<TestPage>> out;
  for (const auto& [folder, pages] : result.pages) {
    std::vector<TestPage>& list = out[folder];
    for (const TabPage& page : pages) list.push_back(TestPage{.label = "", .title = page.title.value_or(""), .url = page.url});
  }
  return out;
}

}  // namespace

std::vector<std::string> unread_browsers_of(const TabScanResult& result) {
  if (result.setting != std::optional<bool>(true) || result.ports.empty()) return {};
  return result.unread;
}

bool tab_scan_due(bool requested, bool visible, bool busy, bool snapshot, std::optional<Instant> last_start,
                  Instant now) {
  if (!visible || busy || snapshot) return false;
  return requested || !last_start || now - *last_start >= kTabScanSpacing;
}

std::optional<std::chrono::milliseconds> schedule_tab_scan(const TimerCaptures& captures) {
  VL_ASSERT_UI_THREAD();
  using std::chrono::milliseconds;
  if (std::this_thread::get_id() != captures.ui_thread || !captures.window.alive()) return std::nullopt;
  const bool requested = SCAN_TABS_NOW.exchange(false);
  const bool visible = captures.window.is_visible();
  const bool snapshot = env_value("VORLANE_SNAPSHOT").has_value();
  if (!visible || snapshot) return std::nullopt;
  TabScanTimer& timer = tab_scan_timer(captures.state);
  timer.waits_for_projects = false;
  const Instant now = std::chrono::steady_clock::now();
  // A scan running: looked at again soon after it has answered.
  if (timer.busy->load()) return milliseconds(1'000);
  if (!tab_scan_due(requested, visible, false, snapshot, timer.last_start, now)) {
    const auto left = std::chrono::duration_cast<milliseconds>(*timer.last_start + kTabScanSpacing - now);
    return std::clamp(left, milliseconds(1), milliseconds(kTabScanSpacing));
  }

  TabScanJob job;
  TabScanShown shown;
  std::string data_home;
  {
    auto state = captures.state->borrow();
    data_home = state->data_home;
    job.setting = state->app_settings.browserTabs;
    shown.log_line = state->last_scan_log;
    shown.pages = state->test_pages_by_folder;
    shown.unread = state->unread_browsers;
  }
  shown.prompt = captures.window.get_browser_tabs_prompt();
  const std::optional<Instant> previous_start = timer.last_start;
  timer.last_start = now;
  job.home = home_folder();
  timer.busy->store(true);

  BoardWindowHandle window = captures.window;
  AppStateHandle state = captures.state;
  LogPath log = captures.log;
  std::shared_ptr<std::atomic<bool>> busy = timer.busy;
  std::shared_ptr<TabPortsMemo> memo = timer.ports_memo;
  // The board's projects come from the shared store scan, taken on the job: with thousands of
  // records even a scan that finds nothing changed costs the user-interface thread too much.
  start_job([job = std::move(job), shown = std::move(shown), data_home, previous_start, window, state, log, busy,
             memo](std::stop_token stop) mutable {
    const std::uint64_t changes = store_change_count();
    const std::shared_ptr<const LocalScan> scan = shared_project_scan(data_home);
    for (const LocalRepo& repo : scan->board_repos) job.roots.push_back(repo.root);
    for (const SessionList* list : {&scan->sessions, &scan->open_sessions})
      for (const LocalSession& session : *list)
        if (session.pid) job.agents.push_back(*session.pid);
    if (job.roots.empty()) {
      busy->store(false);
      (void)post_to_ui([state, changes, previous_start] { found_no_project(state, changes, previous_start); });
      return;
    }
    job.memo = memo.get();
    job.now = std::chrono::steady_clock::now();
    job.stop = stop;
    TabScanResult result = scan_browser_tabs(job, *os::system_services().processes, *os::system_ports());
    busy->store(false);
    // A scan stopped for the quit read only part of the tabs: nothing of it is shown.
    if (stop.stop_requested()) return;
    // Most scans find what the last one found: the board is not woken for them.
    if (!tab_scan_changes(result, shown)) return;
    (void)post_to_ui([window, state, log, result = std::move(result)] {
      apply_tab_scan_result(window, state, log, result);
    });
  });
  return milliseconds(kTabScanSpacing);
}

bool tab_scan_waits_for_projects(const AppStateHandle& state) { return tab_scan_timer(state).waits_for_projects; }

void set_tab_scan_timer(const AppStateHandle& state, QTimer* timer) { tab_scan_timer(state).timer = timer; }

QTimer* tab_scan_timer_of_board(const AppStateHandle& state) { return tab_scan_timer(state).timer; }

bool tab_scan_changes(const TabScanResult& result, const TabScanShown& shown) {
  const bool ask = !result.setting.has_value() && !result.ports.empty();
  return result.allowed_already || ask != shown.prompt || tab_scan_log_line(result) != shown.log_line ||
         test_pages_of(result) != shown.pages || unread_browsers_of(result) != shown.unread;
}

std::string tab_scan_log_line(const TabScanResult& result) {
  std::string summary;
  for (const auto& [folder, ports] : result.ports) {
    std::string port_list;
    for (std::uint16_t port : ports) port_list += (port_list.empty() ? "" : ",") + std::to_string(port);
    const auto pages = result.pages.find(folder);
    if (!summary.empty()) summary += " · ";
    summary += fmt::format("{} 포트 {} → 페이지 {}", last_component(folder), port_list,
                           pages == result.pages.end() ? 0 : pages->second.size());
  }
  std::string line = fmt::format("테스트 페이지 · {}", summary.empty() ? "개발 서버 없음" : summary);
  if (!result.errors.empty()) line += fmt::format(" · 브라우저를 못 읽음: {}", fmt::join(result.errors, " / "));
  return line;
}

void apply_tab_scan_result(const BoardWindowHandle& window, const AppStateHandle& state, const LogPath& log,
                           const TabScanResult& result) {
  VL_ASSERT_UI_THREAD();
  if (!state) return;
  const bool ask = !result.setting.has_value() && !result.ports.empty();
  const bool shown = window.alive();
  if (shown) BoardWindowHandle(window).set_browser_tabs_prompt(ask);

  const std::string line = tab_scan_log_line(result);
  bool changed = false;
  {
    auto app = state->borrow_mut();
    if (line != app->last_scan_log) {
      append_app_log(log, line);
      app->last_scan_log = line;
    }
    auto pages = test_pages_of(result);
    changed = pages != app->test_pages_by_folder;
    app->test_pages_by_folder = std::move(pages);
    app->unread_browsers = unread_browsers_of(result);
  }
  show_browser_tabs_note(window, state);
  if (changed && shown) (void)refresh_board(window, state);
}

}  // namespace vl::app
