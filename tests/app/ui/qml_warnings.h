// QML warnings and errors fail the running test: a binding that reads a missing property, a
// type error in a handler or a component that does not load only ever show up as a line in
// the output, so the programs that load QML turn each such line into a test failure.
#pragma once

#include "tests/support/qml_lines.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <string_view>

namespace vl::test {

// Installs, once per process, a message handler that reports every QML warning or error as a
// failure of the test that is running, and passes every message on to the handler it replaced.
inline void fail_on_qml_warnings() {
  static const bool installed = [] {
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
      const QByteArray text = message.toUtf8();
      const bool from_qml = std::string_view(context.file ? context.file : "").ends_with(".qml") ||
                            is_qml_warning(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
      if (type != QtDebugMsg && type != QtInfoMsg && from_qml) ADD_FAILURE() << "QML: " << text.constData();
      if (previous != nullptr) previous(type, context, message);
    });
    return true;
  }();
  (void)installed;
}

}  // namespace vl::test
