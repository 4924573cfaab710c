#include "app/shell/desktop.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>
#include <string>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "core/shared/env.h"

namespace vl::app {

namespace {

std::atomic<Desktop*> g_override{nullptr};

Desktop& machine_desktop() {
  static std::once_flag once;
  static std::unique_ptr<Desktop> instance;
  std::call_once(once, [] { instance = make_linux_desktop(); });
  return *instance;
}

bool notifications_silenced() {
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
  start_job([answer = std::move(answer)](std::stop_token) {
    const bool reduce = machine_desktop().reduce_motion();
    (void)post_to_ui([answer, reduce] { answer(reduce); });
  });
}

ScopedDesktop::ScopedDesktop(Desktop& replacement) { g_override.store(&replacement); }
ScopedDesktop::~ScopedDesktop() { g_override.store(nullptr); }

bool on_ui_thread() {
  QCoreApplication* application = QCoreApplication::instance();
  return application == nullptr || QThread::currentThread() == application->thread();
}

void post_notification(std::string_view title, std::string_view body) {
  if (notifications_silenced()) return;
  std::string t(title), b(body);
  if (on_ui_thread()) {
    notify_now(t, b);
  } else if (!post_to_ui([t, b] { notify_now(t, b); })) {
    debug_log("알림을 띄우지 못함(이벤트 루프가 없다) — " + t + ": " + b);
  }
}

bool show_alert(std::string_view message, std::string_view informative, std::string_view first,
                std::string_view second) {
  if (!on_ui_thread()) return true;
  return desktop().alert(message, informative, first, second);
}

std::optional<std::string> choose_folder(std::string_view title, std::string_view prompt) {
  if (!on_ui_thread()) return std::nullopt;
  return desktop().choose_folder(title, prompt);
}

std::optional<std::string> choose_file(std::string_view title, std::string_view prompt, std::string_view folder,
                                       std::string_view pattern) {
  if (!on_ui_thread()) return std::nullopt;
  return desktop().choose_file(title, prompt, folder, pattern);
}

void open_target(std::string_view target) { (void)desktop().open_target(target); }

Status copy_to_clipboard(std::string_view text) {
  if (!on_ui_thread()) return fail(ErrorKind::Unavailable, "the clipboard is reached from the user-interface thread");
  return desktop().set_clipboard_text(text);
}

std::optional<bool> system_prefers_dark() { return desktop().prefers_dark(); }

}  // namespace vl::app
