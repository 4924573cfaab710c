/*
 * Passes the application's desktop requests to one Desktop object, either this machine's or a
 * replacement installed by ScopedDesktop, and keeps the thread rules around it. Dialogs and the
 * clipboard answer with a fallback off the user-interface thread, while notifications and toasts
 * are posted to it. Work that may take time, such as running the opener, runs on a job that posts
 * its outcome back. With a replacement installed, opening and the motion query run directly on the
 * caller's thread instead. A failed open ends in a log line and a toast or notification.
 */
#include "app/shell/desktop.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/state.h"
#include "app/bridge/board_window_handle.h"
#include "app/shell/opened_window.h"
#include "core/os/services.h"
#include "core/shared/env.h"
#include "core/shared/i18n.h"

namespace vl::app {

namespace {

// Not owned: the replacement must outlive its ScopedDesktop. Atomic because jobs read it as well
// as the user-interface thread.
std::atomic<Desktop*> g_override{nullptr};

// As long as the board's other toasts.
constexpr std::chrono::seconds kToastShown{4};

Desktop& machine_desktop() {
  static std::once_flag once;
  static std::unique_ptr<Desktop> instance;
  // Jobs and the user-interface thread may both ask first; call_once makes sure that only one of
  // them builds the instance.
  std::call_once(once, [] { instance = make_linux_desktop(); });
  return *instance;
}

bool notifications_silenced() {
  // Any non-empty value silences, "0" included.
  return !env_or_empty("VORLANE_QUIET_NOTIFY").empty();
}

void notify_now(const std::string& title, const std::string& body) {
  auto shown = desktop().notify(title, body);
  if (!shown) debug_log("알림을 띄우지 못함(" + shown.error().to_string() + ") — " + title + ": " + body);
}

}  // namespace

Desktop& desktop() {
  if (Desktop* replacement = g_override.load()) return *replacement;
  return machine_desktop();
}

void ask_reduce_motion(std::function<void(bool)> answer) {
  // A replacement lives only as long as its scope: it is asked here, never from a job.
  if (Desktop* replacement = g_override.load()) {
    answer(replacement->reduce_motion());
    return;
  }
  // The job asks machine_desktop() and not desktop(), so a replacement installed after the check
  // above is never reached from here.
  start_job([answer = std::move(answer)](std::stop_token) {
    const bool reduce = machine_desktop().reduce_motion();
    (void)post_to_ui([answer, reduce] { answer(reduce); });
  });
}

ScopedDesktop::ScopedDesktop(Desktop& replacement) { g_override.store(&replacement); }
// Stores null and not the previous pointer, so scopes do not nest: ending an inner one would also
// remove the outer replacement.
ScopedDesktop::~ScopedDesktop() { g_override.store(nullptr); }

void post_notification(std::string_view title, std::string_view body) {
  if (notifications_silenced()) return;
  // Copied because the views may no longer be valid when the posted call runs.
  std::string t(title), b(body);
  if (on_ui_thread()) {
    notify_now(t, b);
  } else if (!post_to_ui([t, b] { notify_now(t, b); })) {
    debug_log("알림을 띄우지 못함(이벤트 루프가 없다) — " + t + ": " + b);
  }
}

bool show_alert(std::string_view message, std::string_view informative, std::string_view first,
                std::string_view second) {
  // True reads as "not the first button", so a caller on another thread gets the same answer as a
  // dismissed dialog.
  if (!on_ui_thread()) return true;
  return desktop().alert(message, informative, first, second);
}

QWindow* waiting_question() {
  if (!on_ui_thread()) return nullptr;
  QWindow* question = QGuiApplication::modalWindow();
  return question != nullptr && question->isVisible() ? question : nullptr;
}

void bring_question_forward(QWindow* question) {
  if (question == nullptr) return;
  question->raise();
  question->requestActivate();
  // The title is copied here because the window may be touched only on the user-interface thread,
  // and the dialog may be closed before the job runs. A window no longer found is then ignored.
  start_job([title = question->title().toStdString()](std::stop_token) {
    (void)bring_own_window_forward(*os::system_services().apps, static_cast<std::uint32_t>(::getpid()), title);
  });
}

Status bring_own_window_forward(os::AppControl& apps, std::uint32_t pid, std::string_view title) {
  auto windows = apps.client_windows();
  if (!windows) return std::unexpected(windows.error());
  for (const os::ClientWindow& w : *windows) {
    // Both must match: the process number alone would also fit the application's other windows,
    // and the title alone another program's. The first match is activated.
    if (w.pid == pid && w.title == title) return apps.activate_window(w.id);
  }
  return fail(ErrorKind::NotFound, "the window system lists no such window of ours", std::string(title));
}

std::optional<std::string> choose_folder(std::string_view title, std::string_view prompt) {
  if (!on_ui_thread()) return std::nullopt;
  return desktop().choose_folder(title, prompt, home_folder());
}

std::optional<std::string> choose_app(std::string_view title, std::string_view prompt,
                                      const std::vector<AppChoice>& apps) {
  if (!on_ui_thread()) return std::nullopt;
  return desktop().choose_app(title, prompt, apps);
}

std::string open_failed_message(std::string_view target) {
  std::string shown(target);
  // Only text with "://" is cut, at whichever of "?" and "#" comes first. A plain path such as
  // "/tmp/a#1.txt" keeps its "#", which is part of the file name.
  if (shown.find("://") != std::string::npos) {
    if (std::size_t cut = shown.find_first_of("?#"); cut != std::string::npos) shown.resize(cut);
  }
  return localize(fmt::format("열지 못했습니다: {}", shown), fmt::format("Could not open {}", shown));
}

void report_open_failure(std::string_view target, std::string_view why) {
  const std::string message = open_failed_message(target);
  std::optional<UiContext> context = ui_context();
  std::string data_home;
  // Stays empty when there is no context or no application state yet; the failure then goes to the
  // debug log, as the app log's path is worked out from this folder.
  if (context && context->app_state) data_home = context->app_state->borrow()->data_home;
  // The log names what the message names: the address without its query.
  if (!data_home.empty()) {
    append_app_log(resolve_app_log_path(data_home), message + " (" + std::string(why) + ")");
  } else {
    debug_log(message + " (" + std::string(why) + ")");
  }
  show_toast_or_notify(message);
}

void show_toast_or_notify(std::string_view text) {
  if (!on_ui_thread()) {
    // The posted call enters this function again on the right thread and takes the path below.
    // Without an event loop the text reaches only the debug log.
    if (!post_to_ui([t = std::string(text)] { show_toast_or_notify(t); })) debug_log(std::string(text));
    return;
  }
  std::optional<UiContext> context = ui_context();
  if (context && context->app_state && context->root_window.alive() && context->root_window.is_visible()) {
    // This borrow ends with the statement, before set_toast calls into the window.
    context->app_state->borrow_mut()->toast_until = std::chrono::steady_clock::now() + kToastShown;
    BoardWindowHandle(context->root_window).set_toast(text);
    return;
  }
  post_notification("Vorlane", text);
}

void open_target(std::string_view target, std::function<void()> opened) {
  // Captures copies, since on the job path it runs after open_target has returned and the caller's
  // view may be gone.
  auto finish = [target = std::string(target), opened](Status done) {
    if (done) {
      if (opened) opened();
    } else {
      report_open_failure(target, done.error().to_string());
    }
  };
  if (g_override.load() != nullptr) {
    finish(desktop().open_target(target));
    return;
  }
  start_job([target = std::string(target), finish](std::stop_token) {
    // The windows before the opener runs, to tell which one shows what it opened.
    const OpenedWindowRoute route = prepare_opened_window_route(target);
    Status done = desktop().open_target(target);
    // When posting fails, `finish` never runs, so neither `opened` nor the failure message
    // happens; a failed open leaves just this trace.
    if (!post_to_ui([finish, done] { finish(done); }) && !done) {
      debug_log("열지 못했다(이벤트 루프가 없다): " + target);
    }
    if (done) bring_forward_after_open(route);
  });
}

Status copy_to_clipboard(std::string_view text) {
  if (!on_ui_thread()) return fail(ErrorKind::Unavailable, "the clipboard is reached from the user-interface thread");
  return desktop().set_clipboard_text(text);
}

std::optional<bool> system_prefers_dark() { return desktop().prefers_dark(); }

}  // namespace vl::app
