/*
 * Compares the calling thread with the one the application object belongs to, testing for null
 * first.
 */
#include "app/base/ui_thread.h"

#include <QCoreApplication>
#include <QThread>

namespace vl::app {

bool on_ui_thread() {
  QCoreApplication* application = QCoreApplication::instance();
  return application == nullptr || QThread::currentThread() == application->thread();
}

}  // namespace vl::app
