// test-label: ui
// test-links: vl-ui vl-uiplugin Qt6::Quick Qt6::QuickTest
// The interface's components, one Qt Quick Test file each (qml/tst_*.qml): their existence
// conditions, sizes and positions, texts, colours in the light, dark and colour-safe looks,
// accessible roles and labels, and the callbacks that clicks raise.
//
// Every file runs offscreen in this process with the Vorlane.Ui module from the program's
// resources and the fonts pinned, so measured text sizes are the same on every machine.
// With VORLANE_UI_PICTURES set to a folder, the files that draw pictures of their component
// save them there (they read the folder as `vl_picture_folder`).
#include "tests/app/ui/qml_warnings.h"
#include "tests/app/ui/quick_app.h"

#include <QFont>
#include <QGuiApplication>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Hands each test file's engine the picture folder (empty when none is asked for).
class PictureFolderSetup : public QObject {
  Q_OBJECT

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->rootContext()->setContextProperty(QStringLiteral("vl_picture_folder"),
                                              QString::fromLocal8Bit(qgetenv("VORLANE_UI_PICTURES")));
  }
};

// Every tst_*.qml beside this file, in name order.
std::vector<std::string> quick_test_files() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(VL_SOURCE_DIR) + "/tests/app/ui/qml")) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("tst_") && name.ends_with(".qml")) files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

class QmlComponentTest : public ::testing::TestWithParam<std::string> {};

TEST_P(QmlComponentTest, Passes) {
  vl::test::quick_app();
  QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
  const std::string file = std::string(VL_SOURCE_DIR) + "/tests/app/ui/qml/" + GetParam();
  // Quick Test takes the messages over while it runs, so its log is where a QML warning shows.
  const std::string log = std::string(VL_BINARY_DIR) + "/ui_parts_" + GetParam() + ".txt";
  std::vector<std::string> args = {"ui_parts_test", "-input", file, "-import", "qrc:/", "-o", log + ",txt"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  PictureFolderSetup setup;
  EXPECT_EQ(quick_test_main_with_setup(static_cast<int>(args.size()), argv.data(), "ui_parts", nullptr, &setup), 0)
      << file;
  std::ifstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::cout << line << '\n';
    EXPECT_FALSE(vl::test::is_qml_warning(line)) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Components, QmlComponentTest, ::testing::ValuesIn(quick_test_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(4, info.param.size() - 8);  // tst_<name>.qml
                         });

}  // namespace

#include "ui_parts_test.moc"
