// The coding agents Vorlane follows, one row each: every name by which the store, the hooks,
// `vl`, the board, the status menu, the usage counts and the team server know an agent, and
// where its files are. Adding an agent is adding its row here (for an agent with hooks also
// its events, a HookAgent and, when it has a home folder of its own, an AgentHomes member);
// the places that tell agents apart read the rows. What an agent does differently (Codex's
// hook names and time limits, Gemini CLI's stopped turns) stays with the code that does it.
//
// Constant data and pure look-ups, callable from any thread.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vl {

// The agents' home folders, built once at start from the environment (agent_homes,
// core/agent/hooks.h).
struct AgentHomes {
  std::string home;         // $HOME; empty when unset or not UTF-8
  std::string codex_home;   // $CODEX_HOME when set and not empty, else <home>/.codex
  std::string gemini_home;  // $GEMINI_CLI_HOME when set and not empty, else <home>
  bool operator==(const AgentHomes&) const = default;
};

// The agents whose hooks run `vl live`.
enum class HookAgent { Claude, Codex, Gemini };

struct HookEvent {
  std::string_view name;          // the agent's event
  std::string_view step;          // the step of `vl live`
  std::string_view codex_name{};  // how Codex lists the hook (and shows it while it runs)
};

// The hook events of each agent with hooks. The first kEveryAgentsEvents (start, running,
// tick, waiting, end) are every agent's; the rest tell a tool about to run and a question the
// agent asks the user while it works, so that the board neither shows a running tool as
// thinking nor a session that waits for the user's permission as working. They come after
// the shared ones so that the events of an existing installation keep their places in the
// file.
inline constexpr std::array<HookEvent, 8> kClaudeEvents = {{
    {"SessionStart", "start"},
    {"UserPromptSubmit", "running"},
    {"PostToolUse", "tick"},
    {"Stop", "waiting"},
    {"SessionEnd", "end"},
    {"PreToolUse", "tool"},
    {"PermissionRequest", "ask"},
    {"Notification", "ask"},
}};
inline constexpr std::array<HookEvent, 6> kCodexEvents = {{
    {"SessionStart", "start", "Vorlane: session start"},
    {"UserPromptSubmit", "running", "Vorlane: new turn"},
    {"PostToolUse", "tick", "Vorlane: tool done"},
    {"Stop", "waiting", "Vorlane: turn done"},
    {"SessionEnd", "end", "Vorlane: session end"},
    {"PermissionRequest", "ask", "Vorlane: approval asked"},
}};
inline constexpr std::array<HookEvent, 7> kGeminiEvents = {{
    {"SessionStart", "start"},
    {"BeforeAgent", "running"},
    {"AfterTool", "tick"},
    {"AfterAgent", "waiting"},
    {"SessionEnd", "end"},
    {"BeforeTool", "tool"},
    {"Notification", "ask"},
}};
// How many events at the front of each table every agent has.
inline constexpr std::size_t kEveryAgentsEvents = 5;

enum class Agent { Claude, Codex, Gemini, Cursor };

struct AgentRow {
  Agent agent;
  std::string_view tool;              // the session record's tool for its hooks or watcher
  std::string_view app_tool{};        // the tool of its desktop application's sessions
  std::string_view tool_prefix{};     // every tool beginning so counts as this agent's kind
  std::string_view source{};          // LiveOptions::source of `vl live` for its hooks
  bool source_option = false;         // whether its hooks pass `--source <source>`
  std::optional<HookAgent> hook_agent{};
  std::string_view card_name;         // on the board's cards and rows
  std::string_view menu_name;         // in the status menu and in reports on its files
  std::string_view process;           // the program name of its command-line agent
  std::string_view kind;              // the agent kind the board names (active_session_agent)
  std::string_view usage_key;         // the usage count of a click that moves to its window
  std::string_view queue_source;      // the source of its records in the relay's queue
  std::string_view server_name;       // the agent tool name the team server knows
  std::string AgentHomes::* home = &AgentHomes::home;  // its home folder
  std::string_view home_variable{};   // the variable that moves its home folder
  std::string_view home_default{};    // its home below $HOME when the variable is unset ("": $HOME)
  std::string_view settings_file{};   // its hook file, below its home folder
  // What shows that the agent is installed, so that connecting writes its hooks: none for an
  // agent whose hooks are always written, "" for its home folder, else an entry (a link
  // counts, whatever it points to) below its home folder.
  std::optional<std::string_view> installed_mark{};
  std::string_view servers_file{};    // its tool-server file, below $HOME
  std::span<const HookEvent> hook_events{};
};

inline constexpr std::array<AgentRow, 4> kAgents = {{
    {.agent = Agent::Claude,
     .tool = "claude_vscode",
     .app_tool = "claude_app",
     .tool_prefix = "claude",
     .source = "claude",
     .hook_agent = HookAgent::Claude,
     .card_name = "Claude",
     .menu_name = "Claude Code",
     .process = "claude",
     .kind = "claude",
     .usage_key = "move.claude",
     .queue_source = "claude-code",
     .server_name = "claude_vscode",
     .settings_file = ".claude/settings.json",
     .servers_file = ".claude.json",
     .hook_events = kClaudeEvents},
    {.agent = Agent::Codex,
     .tool = "codex",
     .source = "codex",
     .source_option = true,
     .hook_agent = HookAgent::Codex,
     .card_name = "Codex",
     .menu_name = "Codex",
     .process = "codex",
     .kind = "codex",
     .usage_key = "move.codex",
     .queue_source = "codex",
     .server_name = "codex",
     .home = &AgentHomes::codex_home,
     .home_variable = "CODEX_HOME",
     .home_default = ".codex",
     .settings_file = "hooks.json",
     .installed_mark = "",
     .hook_events = kCodexEvents},
    {.agent = Agent::Gemini,
     .tool = "gemini",
     .source = "gemini",
     .source_option = true,
     .hook_agent = HookAgent::Gemini,
     .card_name = "Gemini",
     .menu_name = "Gemini",
     .process = "gemini",
     .kind = "gemini",
     .usage_key = "move.gemini",
     .queue_source = "gemini",
     .server_name = "gemini",
     .home = &AgentHomes::gemini_home,
     .home_variable = "GEMINI_CLI_HOME",
     .settings_file = ".gemini/settings.json",
     .installed_mark = ".gemini",
     .hook_events = kGeminiEvents},
    // Cursor runs no hooks: its sessions come from its editor's chat history.
    {.agent = Agent::Cursor,
     .tool = "cursor",
     .card_name = "Cursor",
     .menu_name = "Cursor",
     .process = "cursor-agent",
     .kind = "cursor",
     .usage_key = "move.cursor",
     .queue_source = "cursor",
     .server_name = "cursor",
     .servers_file = ".cursor/mcp.json"},
}};

const AgentRow& agent_row(Agent agent);
const AgentRow& agent_row(HookAgent agent);
// The agent's home folder among `homes`.
inline const std::string& agent_home(const AgentRow& row, const AgentHomes& homes) { return homes.*row.home; }

// The agent of a session record's tool (its `tool` exactly), or none.
const AgentRow* agent_of_tool(std::string_view tool);
// The agent of a tool by the board's reading: its `tool`, its `app_tool`, or any tool that
// begins with its `tool_prefix`; none for any other tool.
const AgentRow* agent_kind_of_tool(std::string_view tool);
// Whether agent_kind_of_tool(tool) is `agent`'s row.
bool is_agent_tool(std::string_view tool, Agent agent);
// The agent of a `vl live` source ("claude", "codex", "gemini"), or none.
const AgentRow* agent_of_source(std::string_view source);
// The agent of a queued record's source ("claude-code", "codex", "gemini", "cursor"), or none.
const AgentRow* agent_of_queue_source(std::string_view source);

// The sources that agents' hooks pass with `--source`, in the table's order, joined by '|':
// "codex|gemini".
std::string hook_sources();

enum class AgentName { Card, Menu };
// The agent's card or menu name for a session's tool (its `tool` or `app_tool`); any other
// tool as it is ("claude" and "" included).
std::string agent_display_name(std::string_view tool, AgentName use);

}  // namespace vl
