// test-label: ui
// test-links: vl-ui vl-uiplugin Qt6::Quick Qt6::QuickTest
// The interface's components, one Qt Quick Test file each (qml/tst_*.qml): their existence
// conditions, sizes and positions, texts, colours in the light, dark and colour-safe looks,
// accessible roles and labels, and the callbacks that clicks raise.
//
// Every file runs offscreen in this process with the Vorlane.Ui module from the program's
// resources and the fonts pinned, so measured text sizes are the same on every machine.
#include "tests/app/ui/quick_app.h"

#include <QFont>
#include <QGuiApplication>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class QmlComponentTest : public ::testing::TestWithParam<const char*> {};

TEST_P(QmlComponentTest, Passes) {
  vl::test::quick_app();
  QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
  const std::string file = std::string(VL_SOURCE_DIR) + "/tests/app/ui/qml/" + GetParam();
  std::vector<std::string> args = {"ui_parts_test", "-input", file, "-import", "qrc:/"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  EXPECT_EQ(quick_test_main(static_cast<int>(args.size()), argv.data(), "ui_parts", nullptr), 0) << file;
}

INSTANTIATE_TEST_SUITE_P(Components, QmlComponentTest,
                         ::testing::Values("tst_label.qml", "tst_toolbar_button.qml", "tst_hover_tip.qml", "tst_status_badge.qml",
                                           "tst_text_button.qml", "tst_text_field.qml", "tst_root_overlays.qml"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           name = name.substr(4, name.size() - 8);  // tst_<name>.qml
                           return name;
                         });

}  // namespace
