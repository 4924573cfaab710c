/*
 * Brings the window of a folder's agent session forward and reports how that went.
 * switch_to_session picks the session on the user-interface thread, gives the immediate feedback
 * and starts a job; run_window_switch does the blocking work there, logs and counts it, and
 * delivers a SwitchReport; show_switch_result turns the report into the card's mark, a toast or a
 * notification. The two ends meet in switch_marks, keyed by folder, where the result replaces the
 * "Opening…" mark.
 */
#include "app/board/window_switch_job.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/ui_thread.h"
#include "app/board/banner.h"
#include "app/board/board_usage.h"
#include "app/board/board_window.h"
#include "app/board/cards.h"
#include "app/board/folders.h"
#include "app/board/refresh.h"
#include "app/shell/desktop.h"
#include "app/shell/gnome_extension.h"
#include "app/shell/opened_window.h"
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "core/agent/agents.h"
#include "core/local/registry.h"
#include "core/os/services.h"
#include "core/shared/env.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"

namespace vl::app {

namespace {

// Rust-like debug form of an optional text: None, or Some("…") with escapes.
std::string debug_text(const std::optional<std::string>& text) {
  if (!text) return "None";
  std::string out = "Some(\"";
  // Read as unsigned so that the bytes of UTF-8 text, 0x80 and up, do not turn negative and pass
  // for control characters; they are copied unchanged.
  for (unsigned char c : *text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\")";
}

std::string debug_reach(const std::optional<SwitchReach>& reach) {
  if (!reach) return "None";
  switch (*reach) {
    case SwitchReach::Exact: return "Some(Exact)";
    case SwitchReach::Folder: return "Some(Folder)";
    case SwitchReach::App: return "Some(App)";
    case SwitchReach::Unverified: return "Some(Unverified)";
  }
  return "None";
}

// The folder's last name, for a notification title.
std::string folder_title(std::string_view folder) {
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  // Trailing slashes are gone by now: "/home/a/site/" gives "site", while "/" has become empty and
  // gives "Vorlane".
  std::size_t slash = folder.rfind('/');
  std::string_view name = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
  return name.empty() ? std::string("Vorlane") : std::string(name);
}

// Fills only the callbacks left empty, so a caller can replace one and keep the defaults for the
// others.
SwitchJobEnv complete(const SwitchJobEnv& env) {
  SwitchJobEnv full = env;
  if (!full.platform) {
    full.platform = [](const std::string& data_home) -> std::unique_ptr<Platform> {
      return std::make_unique<MacPlatform>(data_home);
    };
  }
  if (!full.notify) full.notify = [](std::string_view title, std::string_view body) { post_notification(title, body); };
  if (!full.follow_open) {
    full.follow_open = [](const std::string& folder) -> std::function<void()> {
      // The route is prepared while this closure is being made, that is before the switch; only
      // bringing the window forward waits until the closure is called.
      return [route = prepare_opened_window_route(folder)] { bring_forward_after_open(route); };
    };
  }
  if (!full.deliver) {
    full.deliver = [](SwitchReport report) {
      (void)post_to_ui([report = std::move(report)] { show_switch_result(report); });
    };
  }
  return full;
}

}  // namespace

// Without a session the tool, origin and id stay unset. run_window_switch takes the missing id as
// the sign of a folder with no session to go to.
SwitchRequest make_switch_request(const std::string& folder, const LocalSession* session) {
  SwitchRequest request;
  request.folder = folder;
  if (session != nullptr) {
    request.tool = session->tool;
    request.origin = session->origin;
    request.session_id = session->id;
  }
  return request;
}

std::string move_usage_key(const LocalSession* session) {
  if (session == nullptr) return "move.folder";
  const AgentRow* agent = agent_kind_of_tool(session->tool);
  // A tool without a row in the agent table counts as "move.other"; "move.folder" is kept for
  // having no session at all.
  return std::string(agent != nullptr ? agent->usage_key : "move.other");
}

std::string_view switch_outcome_word(const SwitchOutcome& outcome) {
  // Failure is tested first, so a failed outcome counts as "fail" even if it carries a reach.
  if (!outcome.ok) return "fail";
  if (!outcome.reach) return "unverified";
  return switch_reach_word(*outcome.reach);
}

std::string switch_log_line(std::string_view folder, const SwitchOutcome& outcome, std::uint64_t ms) {
  return fmt::format("열기 {} → {} {} {}ms", folder, debug_text(outcome.how), debug_reach(outcome.reach), ms);
}

std::string error_code_message(const SwitchOutcome& outcome) {
  return error_code_message(outcome, os::system_services().apps->window_route());
}

std::string error_code_message(const SwitchOutcome& outcome, os::WindowRoute route) {
  if (outcome.code == "err.notOpen") {
    return localize("열려 있는 창이 없습니다. 편집기로 폴더를 먼저 여세요.",
                    "No window is open. Open the folder in your editor first.");
  }
  if (outcome.code == "err.noRepo") {
    return localize("이 컴퓨터에 폴더가 연결돼 있지 않습니다. 그 폴더에서 vl init 을 하세요.",
                    "No folder on this computer. Run vl init there.");
  }
  if (outcome.code == "err.notSupportedOS") {
    // On GNOME only our extension can bring a window forward: say what it still needs.
    if (route == os::WindowRoute::Gnome) {
      return localize("이 데스크톱에서는 창을 앞으로 가져올 수 없습니다",
                      "Windows can't be brought to the front on this desktop") +
             ". " + gnome_extension_hint();
    }
    return localize("이 데스크톱에서는 창을 앞으로 가져올 수 없습니다",
                    "Windows can't be brought to the front on this desktop");
  }
  // A failed action keeps its own detail; no code ever reaches the user as it is.
  if (outcome.code == "err.openFail" && outcome.error && !outcome.error->empty()) {
    // Without a detail text this code falls through to the general sentence below, which also
    // serves unknown codes and a missing code.
    return localize(fmt::format("창을 앞으로 가져오지 못했습니다: {}", *outcome.error),
                    fmt::format("Couldn't bring the window to the front: {}", *outcome.error));
  }
  return localize("창을 앞으로 가져오지 못했습니다", "Couldn't bring the window to the front");
}

void run_window_switch(const SwitchRequest& request, const std::string& data_home) {
  run_window_switch(request, data_home, SwitchJobEnv{});
}

void run_window_switch(const SwitchRequest& request, const std::string& data_home, const SwitchJobEnv& given) {
  const SwitchJobEnv env = complete(given);
  // Taken before the platform is made and the windows are looked at, so the logged time includes
  // both.
  const auto start = std::chrono::steady_clock::now();
  const std::string log_path = resolve_app_log_path(data_home);
  std::unique_ptr<Platform> platform = env.platform(data_home);
  // An idle card's folder goes to an editor or the desktop's opener; the opener's window may
  // take it where the user does not look (another desktop, behind other windows). The
  // windows are looked at before the switch, to tell the one that shows it.
  std::function<void()> bring_forward;
  // The order matters: follow_open has to see the windows as they are before focus_session_window
  // opens anything.
  if (request.folder && !request.session_id) bring_forward = env.follow_open(*request.folder);
  SwitchOutcome outcome = focus_session_window(request, *platform);
  // Only the desktop's opener reports "finder"; after a switch by other means the prepared step is
  // dropped unused.
  if (bring_forward && outcome.ok && outcome.how == "finder") bring_forward();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Guards the conversion to unsigned, where a negative duration would become a huge number.
  const auto ms = elapsed.count() < 0
                      ? std::uint64_t{0}
                      : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  const std::string folder = request.folder.value_or(std::string());
  append_app_log(log_path, switch_log_line(folder, outcome, ms));

  // A usage record that cannot be written is only logged; the switch and its report go on.
  if (auto counted = record_usage_event(data_home, UsageEvent::move(std::string(switch_outcome_word(outcome))));
      !counted) {
    append_app_log(log_path, "사용 기록을 못 적었다: " + counted.error().to_string());
  }
  // What could not be opened is said in the user's words; why (the system's own message, in
  // the log's language) goes to the log.
  if (!outcome.ok && outcome.code == "err.openFail") {
    append_app_log(log_path, open_failed_message(folder) + " (" + outcome.error.value_or("?") + ")");
    env.notify(folder_title(folder), open_failed_message(folder));
  } else if (!outcome.ok && outcome.code != "err.notOpen") {
    // "err.notOpen" is left out because show_switch_result tells the user about it, and notifying
    // here as well could say it twice. A failure without a code does come here and gets the
    // general sentence.
    env.notify(folder_title(folder), error_code_message(outcome));
  }

  SwitchReport report;
  report.folder = folder;
  report.app = outcome.app;
  report.code = outcome.code;
  report.ok = outcome.ok;
  report.reach = outcome.reach;
  // Reached after success and failure alike, since the card waits for an outcome to replace its
  // "Opening…" mark.
  env.deliver(std::move(report));
}

void spawn_window_switch(SwitchRequest request, std::string data_home) {
  // Both values are moved into the closure, because the job may outlive the caller's variables.
  start_job([request = std::move(request), data_home = std::move(data_home)](std::stop_token) {
    run_window_switch(request, data_home);
  });
}

void switch_to_session(const HandlerContext& context, const std::string& folder,
                       const std::optional<std::string>& session_id) {
  switch_to_session(context, folder, session_id, SwitchDeps{});
}

void switch_to_session(const HandlerContext& context, const std::string& folder,
                       const std::optional<std::string>& session_id, const SwitchDeps& deps) {
  // This guard comes before any use of the state, which belongs to the user-interface thread.
  if (std::this_thread::get_id() != context.ui_thread || !context.window.alive()) return;
  const std::string data_home = context.state->borrow()->data_home;
  // Only the sessions are read: the shared scan, without checking that the suggested folders
  // still exist on disk.
  std::shared_ptr<const LocalScan> shared =
      deps.is_alive ? scan_local_projects_shared(data_home, static_cast<std::int64_t>(now_ms()), deps.is_alive,
                                                 home_folder())
                    : shared_project_scan(data_home);
  const LocalScan& scan = *shared;

  // These are pointers into the shared scan, valid only while `shared` holds it.
  std::vector<const LocalSession*> candidates;
  for (const LocalSession& session : scan.sessions) {
    if (session.root == folder) candidates.push_back(&session);
  }
  sort_sessions_running_first(candidates);
  std::vector<const LocalSession*> open;
  for (const LocalSession& session : scan.open_sessions) {
    if (session.root == folder) open.push_back(&session);
  }
  // Newest first; sessions with the same last_seen_at keep the order of the scan.
  std::stable_sort(open.begin(), open.end(),
                   [](const LocalSession* a, const LocalSession* b) { return a->last_seen_at > b->last_seen_at; });
  // Open sessions go behind the others, so one becomes the default only when scan.sessions has
  // none for this folder. With sessions A and B there and C open, the default is the first of A
  // and B, but C can still be picked by its id.
  candidates.insert(candidates.end(), open.begin(), open.end());

  const LocalSession* chosen = candidates.empty() ? nullptr : candidates.front();
  if (session_id) {
    auto named = std::find_if(candidates.begin(), candidates.end(),
                              [&](const LocalSession* s) { return s->id == *session_id; });
    // An id that is no longer among the candidates, for instance of a session that has just ended,
    // leaves the default choice in place.
    if (named != candidates.end()) chosen = *named;
  }
  // The usage key and the request are both made before the scan is released below, because
  // `chosen` points into it and must not be read afterwards.
  count_usage_later(data_home, UsageEvent::feature(move_usage_key(chosen)));
  SwitchRequest request = make_switch_request(folder, chosen);
  candidates.clear();
  shared.reset();  // not held through the refresh, which may take over its lists

  bool pinned = false;
  {
    // The borrow is limited to this block: refresh_board and hide_board are given the same state
    // and must not find it borrowed.
    auto app = context.state->borrow_mut();
    pinned = app->is_pinned;
    if (pinned) {
      // The mark carries its own end time, so "Opening…" expires after 1.6 s even if the job takes
      // longer; the result then sets a new mark.
      app->switch_marks[folder] =
          SwitchMark{localize("여는 중…", "Opening…"), false, std::chrono::steady_clock::now() + kSwitchNoteShort};
    }
  }
  if (pinned) {
    refresh_board(context.window, context.state);
  } else {
    hide_board(context.window, context.state);
  }
  // The job starts after the board was hidden or marked, so the feedback does not wait for the
  // platform and the result cannot be overwritten by "Opening…".
  if (deps.spawn) {
    deps.spawn(std::move(request), data_home);
  } else {
    spawn_window_switch(std::move(request), data_home);
  }
}

void show_switch_result(const SwitchReport& report) {
  auto context = ui_context();
  if (!context) return;
  show_switch_result(report, context->root_window, context->app_state, std::chrono::steady_clock::now());
}

// The text and its duration are chosen first, then stored under one short borrow, and the window
// is touched last.
void show_switch_result(const SwitchReport& report, const BoardWindowHandle& window, const AppStateHandle& state,
                        Instant now) {
  VL_ASSERT_UI_THREAD();
  std::string text;
  bool attention = true;
  std::chrono::milliseconds shown = kSwitchNoteLong;
  // Only these two reaches count as a full switch. An app-only, unverified or missing reach takes
  // the last branch below, with attention and the longer time.
  const bool exact_or_folder =
      report.reach && (*report.reach == SwitchReach::Exact || *report.reach == SwitchReach::Folder);
  if (!report.ok) {
    text = report.code == "err.notOpen" ? localize("열린 창이 없습니다", "No window is open")
                                        : localize("열지 못했습니다", "Could not open");
  } else if (exact_or_folder) {
    text = localize("전환했습니다", "Switched");
    attention = false;
    shown = kSwitchNoteShort;
  } else {
    if (report.app && !report.app->empty()) {
      text = localize(fmt::format("{} 까지 열었습니다", *report.app), fmt::format("Brought {} forward", *report.app));
    } else {
      text = localize("앱 까지 열었습니다", "Brought the app forward");
    }
  }

  bool toast = false;
  {
    auto app = state->borrow_mut();
    // A toast is used only when the timeline on screen belongs to this very folder; a result for
    // another folder just marks its card.
    toast = window.alive() && window.get_view() == "timeline" && app->selected_root == report.folder;
    // Stored even when the window is gone, and replaces any earlier mark of the folder, so with
    // two quick switches the later result stays.
    app->switch_marks[report.folder] = SwitchMark{text, attention, now + shown};
    if (toast) app->toast_until = now + kToastTime;
  }
  if (!window.alive()) return;
  refresh_board(window, state);
  if (toast) {
    BoardWindowHandle(window).set_toast(text);
    // The toast has already told the user, so the notification below is skipped.
    return;
  }
  // The board hid for the click: the card's mark is not seen, and without a word the click
  // would seem to have done nothing. The job itself already notified of every other failure.
  if (!report.ok && report.code == "err.notOpen" && !window.is_visible()) {
    // error_code_message needs just the code for this sentence, so the other fields stay at their
    // defaults.
    SwitchOutcome outcome;
    outcome.code = report.code;
    post_notification(folder_title(report.folder), error_code_message(outcome));
  }
}

}  // namespace vl::app
