#include "app/runtime/timers.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/base/flags.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/state.h"
#include "app/board/board_window.h"
#include "app/board/notes.h"
#include "app/board/refresh.h"
#include "app/board/server_actions.h"
#include "app/runtime/tab_scan.h"
#include "app/shell/desktop.h"
#include "core/agent/quick.h"
#include "core/server/config.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/text.h"
#include "core/shared/url.h"

namespace vl::app {

namespace {

constexpr std::size_t kProjectIdMax = 64;
constexpr std::size_t kLoggedUrlChars = 120;

bool is_project_id(std::string_view id) {
  if (id.empty() || id.size() > kProjectIdMax) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The first `count` characters of `text` (ill-formed bytes count one character each).
std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t n = 0; n < count && end < text.size(); ++n) end += decode_utf8(text, end).length;
  return text.substr(0, end);
}

}  // namespace

std::optional<std::string> connect_request_project(std::string_view text) {
  auto url = parse_url(text);
  if (!url || url->scheme() != "vorlane" || url->hostname() != "connect") return std::nullopt;
  auto query = url->query();
  if (!query) return std::nullopt;
  std::string_view rest = *query;
  while (true) {
    std::size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    std::size_t eq = pair.find('=');
    std::string name = percent_decode(pair.substr(0, eq));
    if (name == "project") {
      std::string value = eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1));
      if (!is_project_id(value)) return std::nullopt;
      return value;
    }
    if (amp == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(amp + 1);
  }
}

void handle_pending_url(const std::string& data_home, const LogPath& log, const std::string& url) {
  auto project = connect_request_project(url);
  if (!project) {
    append_app_log(log, "모르는 주소를 받음: " + std::string(first_chars(url_without_credentials(url), kLoggedUrlChars)));
    return;
  }
  append_app_log(log, "웹에서 폴더 잇기 — 프로젝트 " + *project);
  if (is_serverless_mode(data_home)) {
    post_notification("Vorlane",
                      localize("서버 없이 쓰는 중이라 웹의 프로젝트에 이을 수 없습니다. 메뉴에서 「서버 없이 쓰기」를 끄고 로그인하세요.",
                               "Vorlane is running without a server, so it can't connect to a web project. "
                               "Turn off \"Use without a server\" in the menu and log in."));
    return;
  }
  start_job([data_home, id = *project](std::stop_token stop) { lookup_team_project(data_home, id, stop); });
}

void pump_requests(const TimerCaptures& captures, const std::function<void()>& quit) {
  RequestBatch batch = take_requests();
  if (batch.quit && quit) quit();
  if (batch.show && captures.window.alive()) show_board(captures.window, captures.state, true);
  if (batch.hide && captures.window.alive() && captures.window.is_visible()) {
    hide_board(captures.window, captures.state);
  }
  if (batch.reopen && captures.window.alive()) {
    debug_log("다시 열기 받음 — 판을 띄운다");
    show_board(captures.window, captures.state, true);
  }
  if (!batch.urls.empty()) {
    std::string data_home = captures.state->borrow()->data_home;
    for (const auto& url : batch.urls) handle_pending_url(data_home, captures.log, url);
  }
  // The board's flags come through the same pipe while it is shown (raise_board_flag).
  const bool store_changed = refresh_board_if_changed(captures);
  QTimer* tabs = tab_scan_timer_of_board(captures.state);
  if (SCAN_TABS_NOW.load() || (store_changed && tab_scan_waits_for_projects(captures.state))) {
    // A project may have come: the timer looks again and keeps the spacing from there.
    if (tabs != nullptr) {
      tabs->start(0);
    } else {
      (void)schedule_tab_scan(captures);
    }
  }
}

bool refresh_board_if_changed(const TimerCaptures& captures) {
  // Both flags are taken, so one rebuild answers both.
  const bool store_changed = STORE_CHANGED.exchange(false);
  const bool lookups_updated = LOOKUPS_UPDATED.exchange(false);
  if (!store_changed && !lookups_updated) return false;
  if (captures.window.alive() && captures.window.is_visible()) {
    debug_log(store_changed ? "판 새로 고침: 저장소가 바뀜" : "판 새로 고침: 조회 결과가 새로 옴");
    if (store_changed) {
      (void)refresh_board_after_store_change(captures.window, captures.state);
    } else {
      refresh_board(captures.window, captures.state);
    }
  } else {
    debug_log("판 새로 고침 건너뜀: 저장소가 바뀌었지만 판이 숨어 있음");
  }
  return store_changed;
}

void run_board_timers(const TimerCaptures& captures, QTimer& position, QTimer& tabs) {
  auto shown = [window = captures.window] { return window.alive() && window.is_visible(); };
  position.setSingleShot(true);
  tabs.setSingleShot(true);
  // A coarse timer may fire a little early, before the scan's spacing has passed: each scan
  // would then cost two or three wake-ups instead of one.
  tabs.setTimerType(Qt::PreciseTimer);
  QObject::connect(&position, &QTimer::timeout, [captures, &position] {
    const Instant now = std::chrono::steady_clock::now();
    save_board_position(captures, now);
    // Moved again meanwhile: looked at again once that move has settled.
    std::optional<Instant> moved = captures.state->borrow()->moved_at;
    if (!moved) return;
    if (captures.state->borrow()->window_dragging) {
      position.start(kPositionSettle);  // looked at again until the drag is over
      return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*moved + kPositionSettle - now);
    position.start(std::clamp(left, std::chrono::milliseconds(1), std::chrono::milliseconds(kPositionSettle)));
  });
  // A store change wakes it while it waits for a project; a job that finds none stops it.
  set_tab_scan_timer(captures.state, &tabs);
  QObject::connect(&tabs, &QObject::destroyed, [state = captures.state] { set_tab_scan_timer(state, nullptr); });
  QObject::connect(&tabs, &QTimer::timeout, [captures, &tabs] {
    if (auto next = schedule_tab_scan(captures)) tabs.start(*next);
  });
  auto on_shown = [shown, &tabs] {
    BOARD_SHOWN.store(shown());
    if (!BOARD_SHOWN.load()) return;
    // The show rebuilds the board itself: a change seen while hidden is dropped.
    STORE_CHANGED.store(false);
    LOOKUPS_UPDATED.store(false);
    if (!tabs.isActive()) tabs.start(0);
  };
  if (QQuickWindow* window = captures.window.window()) {
    QObject::connect(window, &QWindow::visibleChanged, &tabs, [on_shown](bool) { on_shown(); });
    // Each move (the window's event filter marks it) looks again once it has settled.
    auto moved = [&position] { position.start(kPositionSettle); };
    QObject::connect(window, &QWindow::xChanged, &position, moved);
    QObject::connect(window, &QWindow::yChanged, &position, moved);
  }
  on_shown();
}

void save_board_position(const TimerCaptures& captures, Instant now) {
  {
    auto state = captures.state->borrow();
    if (!state->moved_at || now < *state->moved_at || now - *state->moved_at < kPositionSettle) return;
    // A drag held still is not over: the place is kept once the pointer lets go.
    if (state->window_dragging) return;
  }
  captures.state->borrow_mut()->moved_at.reset();
  if (!captures.window.alive()) return;
  // Wherever the drag left it, the board is kept whole on a screen, and that is the place saved.
  auto position = keep_board_window_on_screen(captures.window, captures.state)
                      .value_or(std::pair<float, float>{0.0F, 0.0F});
  Json quick_board;
  std::string data_home;
  {
    auto state = captures.state->borrow_mut();
    state->board_position = position;
    state->quick_board["x"] = static_cast<std::int64_t>(std::lround(position.first));
    state->quick_board["y"] = static_cast<std::int64_t>(std::lround(position.second));
    quick_board = state->quick_board;
    data_home = state->data_home;
  }
  (void)write_quick_board_state(quick_board, data_home);
}

void prune_history_daily(const TimerCaptures& captures) {
  std::string data_home;
  std::int64_t retention = 0;
  {
    auto state = captures.state->borrow();
    data_home = state->data_home;
    retention = state->app_settings.retentionDays;
  }
  start_history_prune(data_home, retention, captures.log);
}

void show_board_first_time(const TimerCaptures& captures) {
  if (captures.window.alive()) show_board(captures.window, captures.state, false);
}

}  // namespace vl::app
