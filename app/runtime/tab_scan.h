// The browser-tab scan while the board is visible: when a scan starts (the 1-s timer body),
// and what its result changes on the user-interface thread (the browser-tabs question, one
// log line when it differs from the last, and the test pages per project folder that the
// card builder reads).
//
// The scan itself is core/agent/browser_tabs.h's and runs on a one-shot job.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/base/state.h"
#include "app/bridge/board_window_handle.h"
#include "app/runtime/timers.h"
#include "core/agent/browser_tabs.h"

class QTimer;

namespace vl::app {

// Scans are at least this far apart unless one is asked for.
inline constexpr std::chrono::seconds kTabScanSpacing{15};

// Whether a scan starts now: the board is shown, none runs, none is taken for a picture, and
// it was asked for or the last one started at least kTabScanSpacing ago (or never).
bool tab_scan_due(bool requested, bool visible, bool busy, bool snapshot, std::optional<Instant> last_start,
                  Instant now);

// Body of the scan timer: takes SCAN_TABS_NOW, and when a scan is due starts one on a one-shot
// job over the board's project folders, which the job takes from the shared store scan
// itself. Returns how long until it should look again; none while the board is hidden or
// taken for a picture, which need no scan. A job that finds no project on the board scans
// nothing, since no page or port could be shown then, and stops the timer registered with
// set_tab_scan_timer: it sleeps until the store changes (tab_scan_waits_for_projects). A job
// whose result would change nothing the board shows (tab_scan_changes) posts nothing.
// User-interface thread.
std::optional<std::chrono::milliseconds> schedule_tab_scan(const TimerCaptures& captures);

// Whether the last look for the board that shows `state` found no project on it, so that
// only a change of the store can make a scan due again. User-interface thread.
bool tab_scan_waits_for_projects(const AppStateHandle& state);

// The timer whose body is schedule_tab_scan for the board that shows `state` (none: the jobs
// stop no timer); kept in its board caches. User-interface thread.
void set_tab_scan_timer(const AppStateHandle& state, QTimer* timer);
QTimer* tab_scan_timer_of_board(const AppStateHandle& state);

// What the board held of a scan's outputs when the scan started.
struct TabScanShown {
  bool prompt = false;    // browser_tabs_prompt
  std::string log_line;   // last_scan_log
  std::unordered_map<std::string, std::vector<TestPage>> pages;  // test_pages_by_folder
  std::vector<std::string> unread;  // unread_browsers
};

// The browsers the board names as unreadable after `result`: those whose tabs could not be
// read while the setting is on and some project listens (a dev server whose pages could be
// open in them); none otherwise.
std::vector<std::string> unread_browsers_of(const TabScanResult& result);

// Whether applying `result` (apply_tab_scan_result) would change anything of `shown`: the
// question, the log line, the test pages, the unread browsers, or the setting (a browser
// allowed already).
bool tab_scan_changes(const TabScanResult& result, const TabScanShown& shown);

// The log line of a result: "테스트 페이지 · " and each listening project (by path) as
// "<name> 포트 <ports> → 페이지 <n>", or "개발 서버 없음"; then the browsers' errors.
std::string tab_scan_log_line(const TabScanResult& result);

// Applies a result: the question is shown while the setting is unset and some project has a
// listening port; the log line is written when it changed; the pages replace the stored ones
// and the board is rebuilt when they differ; the board's note names the unread browsers
// (unread_browsers_of). User-interface thread.
void apply_tab_scan_result(const BoardWindowHandle& window, const AppStateHandle& state, const LogPath& log,
                           const TabScanResult& result);

}  // namespace vl::app
