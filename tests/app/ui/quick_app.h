// The one offscreen Qt application of a user-interface test program (Qt allows one per
// process), with a private runtime folder, since tests may run as root without one.
#pragma once

#include "tests/app/ui/qml_warnings.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdlib>
#include <string>

namespace vl::test {

inline QGuiApplication& quick_app() {
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    static std::string runtime = QDir::tempPath().toStdString() + "/vl-ui-test-XXXXXX";
    if (::mkdtemp(runtime.data()) != nullptr) qputenv("XDG_RUNTIME_DIR", runtime.c_str());
    static int argc = 1;
    static char name[] = "vl-ui-test";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  fail_on_qml_warnings();
  return *app;
}

}  // namespace vl::test
