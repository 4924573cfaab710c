// test-label: hooks
#include "core/agent/agents.h"

#include <string>

#include <gtest/gtest.h>

namespace vl {
namespace {

// Only the two Claude tools differ between card and menu. A name that is not a known tool, such as
// "claude" or "cursor-agent", comes back unchanged, and an empty one stays empty.
TEST(Agents, DisplayNamesForCardsAndMenu) {
  const struct {
    const char* tool;
    const char* card;
    const char* menu;
  } cases[] = {
      {"claude_vscode", "Claude", "Claude Code"},
      {"claude_app", "Claude", "Claude Code"},
      {"codex", "Codex", "Codex"},
      {"gemini", "Gemini", "Gemini"},
      {"cursor", "Cursor", "Cursor"},
      {"claude", "claude", "claude"},
      {"cursor-agent", "cursor-agent", "cursor-agent"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(agent_display_name(c.tool, AgentName::Card), c.card) << c.tool;
    EXPECT_EQ(agent_display_name(c.tool, AgentName::Menu), c.menu) << c.tool;
  }
}

// Matching is case-sensitive and not equally strict for each agent: "claudex" counts as Claude,
// but "codex_app" is not Codex.
TEST(Agents, ToolsSourcesAndKinds) {
  const struct {
    const char* tool;
    const char* kind;  // nullptr: no agent's
  } kinds[] = {
      {"claude_vscode", "claude"}, {"claude_app", "claude"}, {"claude", "claude"}, {"claudex", "claude"},
      {"codex", "codex"},          {"codex_app", nullptr},   {"gemini", "gemini"}, {"cursor", "cursor"},
      {"Codex", nullptr},          {"", nullptr},
  };
  for (const auto& c : kinds) {
    const AgentRow* row = agent_kind_of_tool(c.tool);
    // A dash stands for null on both sides, since a std::string must not be built from a null
    // pointer.
    EXPECT_EQ(row ? std::string(row->kind) : std::string("-"), c.kind ? c.kind : "-") << c.tool;
  }
  EXPECT_EQ(hook_sources(), "codex|gemini");
  // Comparing addresses checks that the lookup returns the table's own row, not merely an equal
  // one.
  EXPECT_EQ(agent_of_source("claude"), &agent_row(Agent::Claude));
  EXPECT_EQ(agent_of_source(""), nullptr);
  // Queue sources have their own spelling: "claude-code" is found here and "claude" is not, the
  // reverse of what the kind lookup might suggest.
  EXPECT_EQ(agent_of_queue_source("claude-code"), &agent_row(Agent::Claude));
  EXPECT_EQ(agent_of_queue_source("cursor"), &agent_row(Agent::Cursor));
  EXPECT_EQ(agent_of_queue_source("claude"), nullptr);
  EXPECT_EQ(agent_of_tool("claude_app"), nullptr);
}

// Every agent with hooks has a hook file and the events every agent has, first and in
// order; an installation of an earlier version is completed by them.
TEST(Agents, HookRowsAreWhole) {
  constexpr std::string_view kShared[] = {"start", "running", "tick", "waiting", "end"};
  for (const AgentRow& row : kAgents) {
    if (!row.hook_agent) {
      EXPECT_TRUE(row.hook_events.empty()) << row.tool;
      EXPECT_FALSE(row.source_option) << row.tool;
      continue;
    }
    // The row's agent must lead back to this same row, which catches a row filed under another
    // agent.
    EXPECT_EQ(&agent_row(*row.hook_agent), &row) << row.tool;
    EXPECT_FALSE(row.settings_file.empty()) << row.tool;
    // Guards the indexing in the loop below; kShared must likewise hold at least
    // kEveryAgentsEvents names.
    ASSERT_GE(row.hook_events.size(), kEveryAgentsEvents) << row.tool;
    for (std::size_t i = 0; i < kEveryAgentsEvents; ++i) EXPECT_EQ(row.hook_events[i].step, kShared[i]) << row.tool;
  }
}

}  // namespace
}  // namespace vl
