// The one offscreen Qt application of a user-interface test program (Qt allows one per
// process), with a private runtime folder, since tests may run as root without one. The
// folder is removed when the program exits.
//
// Where Qt Widgets is linked (as in the application itself), the application object is a
// QApplication: QtTest's key and mouse helpers then take `qApp` to be one.
#pragma once

#include "tests/app/ui/qml_warnings.h"

#include <QDir>
#include <QGuiApplication>
#include <QString>
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif

#include <cstdlib>
#include <string>

namespace vl::test {

#ifdef QT_WIDGETS_LIB
using QuickTestApplication = QApplication;
#else
using QuickTestApplication = QGuiApplication;
#endif

inline QGuiApplication& quick_app() {
  // Removes the runtime folder at exit. The application itself is never destroyed: windows
  // and engines that tests leave behind may still refer to it while statics go.
  struct RuntimeFolder {
    std::string path;
    ~RuntimeFolder() {
      if (!path.empty()) QDir(QString::fromStdString(path)).removeRecursively();
    }
  };
  static RuntimeFolder runtime;
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    std::string folder = QDir::tempPath().toStdString() + "/vl-ui-test-XXXXXX";
    if (::mkdtemp(folder.data()) != nullptr) {
      runtime.path = folder;
      qputenv("XDG_RUNTIME_DIR", folder.c_str());
    }
    static int argc = 1;
    static char name[] = "vl-ui-test";
    static char* argv[] = {name, nullptr};
    return new QuickTestApplication(argc, argv);
  }();
  fail_on_qml_warnings();
  return *app;
}

}  // namespace vl::test
