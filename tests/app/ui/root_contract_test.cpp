// test-label: ui
// test-links: vl-app vl-ui vl-uiplugin Qt6::Quick Qt6::Test
// The three descriptions of the root window agree: the property and callback tables of
// app/ui/README.md, the C++ list of board_window_root.h, and what BoardWindow.qml declares.
#include "app/bridge/board_window_root.h"
#include "tests/app/ui/root_window_fixture.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

std::string readme() {
  std::ifstream in(std::string(VL_SOURCE_DIR) + "/app/ui/README.md");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The rows "| `name` | second cell | ..." of the first table after the line `heading`.
Rows table_after(const std::string& text, const std::string& heading) {
  Rows rows;
  const auto at = text.find(heading);
  if (at == std::string::npos) return rows;
  std::istringstream lines(text.substr(at));
  std::string line;
  bool in_table = false;
  const std::regex row(R"(^\| `(\w+)` \| ([^|]*?) *\|.*$)");
  while (std::getline(lines, line)) {
    if (line.starts_with("|")) {
      in_table = true;
      std::smatch match;
      if (std::regex_match(line, match, row)) rows.emplace_back(match[1], match[2]);
    } else if (in_table) {
      break;
    }
  }
  return rows;
}

class RootContractTest : public vl::test::RootWindowFixture {};

TEST_F(RootContractTest, ReadmeTablesMatchTheDeclaredLists) {
  const std::string text = readme();
  ASSERT_FALSE(text.empty());

  Rows properties;
  for (const auto& p : vl::app::kRootProperties) {
    properties.emplace_back(std::string(p.name), std::string(p.type) + (p.computed ? ", computed" : ""));
  }
  EXPECT_EQ(table_after(text, "The declared properties, in declaration order."), properties);

  Rows callbacks;
  for (const auto& c : vl::app::kRootCallbacks) callbacks.emplace_back(std::string(c.name), std::string(c.arguments));
  EXPECT_EQ(table_after(text, "## Callbacks"), callbacks);
}

TEST_F(RootContractTest, TheRootDeclaresExactlyTheListedPropertiesAndCallbacks) {
  // The root's own state, which only the interface uses (README: root functions, internal
  // properties and child slots).
  const std::set<std::string> internal = {"new_note_button_position", "pulse_running", "pulse_step", "compose_edited",
                                          "compose_return_pressed", "history_held", "board_held", "held_keys",
                                          "shown_view"};
  const QMetaObject* meta = w_.window()->metaObject();

  std::set<std::string> declared;
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    const std::string name = meta->property(i).name();
    if (!internal.contains(name)) declared.insert(name);
  }
  std::set<std::string> listed;
  for (const auto& p : vl::app::kRootProperties) listed.insert(std::string(p.name));
  EXPECT_EQ(declared, listed);

  std::set<std::string> declared_signals;
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    const std::string name = method.name().toStdString();
    if (method.methodType() == QMetaMethod::Signal && !name.ends_with("Changed")) declared_signals.insert(name);
  }
  std::set<std::string> callbacks;
  for (const auto& c : vl::app::kRootCallbacks) callbacks.insert(std::string(c.name));
  EXPECT_EQ(declared_signals, callbacks);
}

}  // namespace
