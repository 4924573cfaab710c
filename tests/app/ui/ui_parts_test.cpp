// test-label: ui
// test-links: vl-ui vl-uiplugin Qt6::Quick Qt6::QuickTest
// The interface's components, one Qt Quick Test file each (qml/tst_*.qml): their existence
// conditions, sizes and positions, texts, colours in the light, dark and colour-safe looks,
// accessible roles and labels, and the callbacks that clicks raise.
//
// Every file runs offscreen in this process with the Vorlane.Ui module from the program's
// resources and the fonts pinned, so measured text sizes are the same on every machine.
// With VL_UI_PICTURES set to a folder, a file may save pictures of what it shows there for a
// person to look at (`import VlTest`: `Pictures.folder`, empty when unset).
#include "tests/app/ui/qml_warnings.h"
#include "tests/app/ui/quick_app.h"

#include <QFont>
#include <QGuiApplication>
#include <QJSEngine>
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

void register_pictures_folder() {
  static const bool registered = [] {
    qmlRegisterSingletonType("VlTest", 1, 0, "Pictures", [](QQmlEngine*, QJSEngine* js) -> QJSValue {
      QJSValue pictures = js->newObject();
      pictures.setProperty("folder", QString::fromLocal8Bit(qgetenv("VL_UI_PICTURES")));
      return pictures;
    });
    return true;
  }();
  (void)registered;
}

TEST_P(QmlComponentTest, Passes) {
  vl::test::quick_app();
  QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
  register_pictures_folder();
  const std::string file = std::string(VL_SOURCE_DIR) + "/tests/app/ui/qml/" + GetParam();
  // Quick Test takes the messages over while it runs, so its log is where a QML warning shows.
  const std::string log = std::string(VL_BINARY_DIR) + "/ui_parts_" + GetParam() + ".txt";
  std::vector<std::string> args = {"ui_parts_test", "-input", file, "-import", "qrc:/", "-o", log + ",txt"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  EXPECT_EQ(quick_test_main(static_cast<int>(args.size()), argv.data(), "ui_parts", nullptr), 0) << file;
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
