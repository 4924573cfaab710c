// test-label: ui
// test-links: vl-app vl-ui vl-uiplugin Qt6::Quick Qt6::Test
// The three descriptions of the root window agree: the property and callback tables of
// app/ui/README.md, the C++ list of board_window_root.h, and what BoardWindow.qml declares;
// and the README's roles table names the roles the row models give, in their order.
#include "app/bridge/board_window_root.h"
#include "app/bridge/row_models.h"
#include "tests/app/ui/root_window_fixture.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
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

// The names in backticks of one table cell, in order.
std::vector<std::string> backticked(const std::string& cell) {
  std::vector<std::string> names;
  const std::regex name("`(\\w+)`");
  for (auto it = std::sregex_iterator(cell.begin(), cell.end(), name); it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

// A model's role names in the order of their numbers.
template <typename Model>
std::vector<std::string> role_list() {
  Model model;
  std::map<int, std::string> by_number;
  const auto names = model.roleNames();
  for (auto it = names.begin(); it != names.end(); ++it) by_number.emplace(it.key(), it.value().toStdString());
  std::vector<std::string> out;
  for (const auto& [number, role] : by_number) out.push_back(role);
  return out;
}

class RootContractTest : public vl::test::RootWindowFixture {};

TEST_F(RootContractTest, ReadmeRolesTableMatchesTheRowModels) {
  using namespace vl::app;
  std::map<std::string, std::vector<std::string>> documented;
  for (const auto& [row, roles] : table_after(readme(), "## Row models and their roles")) {
    documented[row] = backticked(roles);
  }
  const std::map<std::string, std::vector<std::string>> models = {
      {"ProjectCard", role_list<ProjectCardModel>()},     {"SessionRow", role_list<SessionRowModel>()},
      {"LinkChip", role_list<LinkChipModel>()},           {"AutoLink", role_list<AutoLinkModel>()},
      {"CardWord", role_list<CardWordModel>()},           {"TestPage", role_list<TestPageModel>()},
      {"LiveSessionRow", role_list<LiveSessionRowModel>()}, {"FolderRow", role_list<FolderRowModel>()},
      {"NoteRow", role_list<NoteRowModel>()},             {"HistoryItem", role_list<HistoryItemModel>()},
      {"StripItem", role_list<StripItemModel>()},         {"DockApp", role_list<DockAppModel>()},
  };
  EXPECT_EQ(documented, models);
}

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
                                          "shown_view", "panels_loading"};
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
