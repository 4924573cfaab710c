// The status menu of the menu-bar item: which items it shows for the current shell state,
// in which order, with which texts, and which command each clickable item carries.
//
// build_status_menu is a pure function of StatusMenuInputs, so the menu is tested without a
// tray; gather_status_menu_inputs reads what the menu shows from the shell state and the
// data folder (the board's own local scan in either mode, the hooks file, the login item, the Cursor
// folder, the old launch agent, agent.lock). The tray turns the result into a QMenu
// (desktop_tray.h) and rebuild_status_menu (app/board/menu_actions.h) installs the command
// table beside it.
//
// Texts are chosen by localize in the current language. Any thread for the pure functions;
// gather_status_menu_inputs wherever the shell state may be read (user-interface thread).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/base/menu_command.h"
#include "app/shell/desktop_entry.h"
#include "app/shell/update_check.h"
#include "core/local/scan.h"
#include "core/shared/json.h"

namespace vl::app {

struct ShellState;

// The at most number of project rows in either mode.
inline constexpr std::size_t kMenuProjectRows = 12;
// The at most length of a row's detail and of a row's project label, in UTF-16 code units.
inline constexpr std::size_t kMenuDetailUnits = 40;
inline constexpr std::size_t kMenuLabelUnits = 40;
// The launch agent of the former product's own agent, under the home folder.
inline constexpr std::string_view kOldAgentPlist = "Library/LaunchAgents/com.trevalon.agent.plist";

struct StatusMenuInputs {
  std::optional<std::string> shortcut;           // read_quick_board_key; none when off
  std::optional<std::string> registered_hotkey;  // the hot key registered now
  // Why `shortcut` is not registered when no other program holds it (the settings' reason);
  // none when it is registered or taken.
  std::optional<std::string> shortcut_problem;
  bool pinned = false;
  bool has_saved_position = false;
  bool serverless = false;
  bool claude_hooks_installed = false;
  bool first_session_wait = false;
  bool logged_in = false;
  std::optional<std::string> poll_error;
  std::optional<Json> team_data;                 // only its workspace's name is shown
  std::optional<UpdateOffer> update_offer;
  // The scan the board shows, in either mode; shared, never copied (thousands of records).
  // None while the store's first scan is still being read: the activity part then says it
  // is loading.
  std::shared_ptr<const LocalScan> local;
  LoginItemStatus login_item = LoginItemStatus::Unknown;
  bool cursor_watch_on = false;
  bool cursor_permission_item = false;           // the Cursor permission probe asks for it
  bool old_agent_autostart = false;              // the old launch agent file exists
  bool worker_runs_agent_threads = false;
  std::optional<long long> foreign_agent_pid;    // another process holds agent.lock
  std::string web_url;                           // resolve_web_url
  std::int64_t now_ms = 0;
};

// The whole menu and its commands, numbered m1, m2, ... in menu order.
StatusMenu build_status_menu(const StatusMenuInputs& inputs);

// The activity part of the menu for the scan `local` (none: still loading): the "Live now"
// rows of its sessions, newest first, each named by its project, and the "Projects" rows; or
// the line that says it loads or that nothing was recorded. With the commands of its rows,
// in order; the rows' identifiers are only their own numbering.
struct MenuActivity {
  std::vector<MenuEntry> items;
  std::vector<MenuCommand> commands;
  bool operator==(const MenuActivity&) const = default;
};
// The names of the sessions' projects that a run found, kept for the next: a scan with the
// same project lists (LocalScan::projects_id) names them alike, one patched from those lists
// differs only for its changed records, so a hook's change looks for no name at all. Only
// the roots of the last run's sessions are kept.
struct MenuNameCache {
  std::uint64_t projects_id = 0;
  std::unordered_map<std::string, std::optional<std::string>> by_root;  // none: no project has the root
};
MenuActivity build_menu_activity(const LocalScan* local, std::int64_t now_ms, MenuNameCache* names = nullptr);

// `menu` (a build_status_menu result) with its activity part replaced by `activity`, and
// its items and commands numbered again in menu order, so that a change of the sessions or
// projects costs what those rows cost, not a rebuild of the whole menu. False, leaving it
// unchanged, for a menu without an activity part.
bool replace_menu_activity(StatusMenu& menu, const MenuActivity& activity);

// `row`, and when `detail` is not blank after trimming, " — " and its first line elided to
// 40 UTF-16 code units.
std::string append_detail_line(std::string_view row, const std::optional<std::string>& detail);
// `text` unchanged when it has at most `max_units` UTF-16 code units; else cut to fewer and
// ended with "…": at the last space (not one between two digits) when the cut falls inside a
// word or a number and that space leaves at least half the room, without a dangling space,
// bracket or separator.
std::string elide_menu_text(std::string_view text, std::size_t max_units);
// "just now", "{}m ago", "{}h ago", "{}d ago" for an ISO time; "" when it cannot be read.
std::string format_menu_age(std::string_view iso_time, std::int64_t now_ms);

// The team server's web address without trailing "/": config.json's webUrl, else
// VORLANE_WEB_URL, else the local development server http://localhost:3000.
std::string resolve_web_url(const std::string& data_home);

// Whether the Cursor permission item is shown for a watched Cursor user folder `user_dir`:
// shown when its workspaceStorage cannot be listed for a reason other than its absence, or
// when none of the first five entries' workspace.json can be read.
bool cursor_permission_needed(const std::string& user_dir);

// Reads the inputs for the current state. `shortcut`, `pinned`, `has_saved_position` and
// `registered_hotkey` come from the caller (AppState and the hot-key service).
StatusMenuInputs gather_status_menu_inputs(const ShellState& shell, std::int64_t now_ms);

}  // namespace vl::app
