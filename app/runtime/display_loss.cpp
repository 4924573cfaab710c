#include "app/runtime/display_loss.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/base/jobs.h"

namespace vl::app {

namespace {

struct DisplayLoss {
  std::mutex mutex;
  std::function<void()> action;  // guarded by mutex
  QtMessageHandler toolkit = nullptr;
  std::atomic<bool> ending{false};
};

// Never destroyed: the handler may run while exit() destroys statics.
DisplayLoss& display_loss() {
  static auto* loss = new DisplayLoss;
  return *loss;
}

void handle_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  DisplayLoss& loss = display_loss();
  if (loss.toolkit != nullptr) loss.toolkit(type, context, message);
  if (!is_display_lost_message(message.toStdString())) return;
  // The toolkit ends the process as soon as this returns: a second report waits here for the
  // first one's end, or ends the process at once when it came from inside the action.
  thread_local bool in_action = false;
  if (loss.ending.exchange(true)) {
    if (in_action) end_process(1);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  in_action = true;
  std::function<void()> action;
  {
    std::lock_guard lock(loss.mutex);
    action = loss.action;
  }
  if (action) action();
  end_process(1);
}

}  // namespace

bool is_display_lost_message(std::string_view message) {
  return message.starts_with("The X11 connection broke") || message.starts_with("The Wayland connection broke");
}

void on_display_lost(std::function<void()> action) {
  DisplayLoss& loss = display_loss();
  static std::once_flag installed;
  std::call_once(installed, [&loss] { loss.toolkit = qInstallMessageHandler(handle_message); });
  std::lock_guard lock(loss.mutex);
  loss.action = std::move(action);
}

}  // namespace vl::app
