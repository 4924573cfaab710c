#include "app/base/continuation.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <mutex>

#include "app/base/ui_thread.h"

namespace vl::app {

namespace {
std::mutex g_target_mutex;
QPointer<QObject> g_target;  // guarded by g_target_mutex
}  // namespace

void set_post_target(QObject* target) {
  std::lock_guard lock(g_target_mutex);
  g_target = target;
}

bool post_to_ui(std::function<void()> fn) {
  // The lock is held across the call so that the target cannot be cleared and deleted
  // between the check and the queueing.
  std::lock_guard lock(g_target_mutex);
  if (g_target.isNull()) return false;
  return QMetaObject::invokeMethod(g_target.data(), std::move(fn), Qt::QueuedConnection);
}

bool can_post_to_ui() {
  std::lock_guard lock(g_target_mutex);
  return !g_target.isNull();
}

void defer(std::chrono::milliseconds delay, std::function<void()> fn) {
  VL_ASSERT_UI_THREAD();
  QObject* context = QCoreApplication::instance();
  if (context == nullptr) return;
  QTimer::singleShot(delay, context, std::move(fn));
}

}  // namespace vl::app
