/*
 * Looks up rows of the constant agent table by different keys. Each look-up hands find_agent a
 * test and gets the first row that passes, so table order decides if several would. The pointers
 * and references lead into kAgents itself and stay valid for the whole run.
 */
#include "core/agent/agents.h"

namespace vl {
namespace {

template <typename Matches>
const AgentRow* find_agent(Matches matches) {
  for (const AgentRow& row : kAgents)
    if (matches(row)) return &row;
  return nullptr;
}

}  // namespace

// The result is dereferenced unchecked, which holds because kAgents has a row for every Agent
// value.
const AgentRow& agent_row(Agent agent) { return *find_agent([&](const AgentRow& row) { return row.agent == agent; }); }

const AgentRow& agent_row(HookAgent agent) {
  return *find_agent([&](const AgentRow& row) { return row.hook_agent == agent; });
}

const AgentRow* agent_of_tool(std::string_view tool) {
  return find_agent([&](const AgentRow& row) { return row.tool == tool; });
}

const AgentRow* agent_kind_of_tool(std::string_view tool) {
  return find_agent([&](const AgentRow& row) {
    // Every string starts with an empty prefix, so without the empty test Codex's row would match
    // "cursor" before Cursor's own row is reached.
    return row.tool == tool || (!row.app_tool.empty() && row.app_tool == tool) ||
           (!row.tool_prefix.empty() && tool.starts_with(row.tool_prefix));
  });
}

bool is_agent_tool(std::string_view tool, Agent agent) {
  const AgentRow* row = agent_kind_of_tool(tool);
  return row != nullptr && row->agent == agent;
}

const AgentRow* agent_of_source(std::string_view source) {
  // Cursor's row has an empty source, so an empty argument would otherwise match it.
  return find_agent([&](const AgentRow& row) { return !row.source.empty() && row.source == source; });
}

const AgentRow* agent_of_queue_source(std::string_view source) {
  return find_agent([&](const AgentRow& row) { return row.queue_source == source; });
}

std::string hook_sources() {
  std::string sources;
  for (const AgentRow& row : kAgents) {
    if (!row.source_option) continue;
    if (!sources.empty()) sources += '|';
    sources += row.source;
  }
  return sources;
}

std::string agent_display_name(std::string_view tool, AgentName use) {
  const AgentRow* row =
      find_agent([&](const AgentRow& r) { return r.tool == tool || (!r.app_tool.empty() && r.app_tool == tool); });
  if (row == nullptr) return std::string(tool);
  return std::string(use == AgentName::Card ? row->card_name : row->menu_name);
}

}  // namespace vl
