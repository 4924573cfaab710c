// The project cards: one scan of the local store, the open editor windows, the cached
// repository facts, the test pages and the switch marks turned into the board's card rows,
// the "Live now" rows of projects without a card, and two counts; plus the small session
// operations that the other board parts share.
//
// Texts are in the current language (core/shared/i18n.h `localize`). Everything here is
// pure: build_project_cards reads its inputs and returns values, and runs no process and
// reads no file (the repository facts come from the cache that refresh_board keeps filled
// from a worker thread, links.h). Any thread, though the board calls it on the
// user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/base/state.h"
#include "app/bridge/rows.h"
#include "core/local/scan.h"
#include "core/shared/json.h"

namespace vl::app {

// A card shows at most this many projects while the board is not being arranged.
inline constexpr std::size_t kMaxCards = 10;
// A waiting session last seen less than this long ago counts as fresh.
inline constexpr std::int64_t kWaitingFreshMs = 600'000;

struct BoardCards {
  std::vector<ProjectCard> cards;          // one per card slot, in board order
  std::vector<std::string> card_keys;      // the project folder of each card
  std::vector<LiveSessionRow> live_rows;   // "Live now" rows of projects without a card
  std::size_t registered_on_board = 0;     // cards whose project is registered
  std::size_t running_sessions = 0;        // sessions of the scan whose status is "running"
  // CardInputs::session_folders for the next build, and the cards' folders that moved with a
  // session: a missing folder whose session's process works in another folder now (its
  // process folder), or whose session is filed under another existing folder now. Such a
  // card keeps that session and says "Moved to <new folder's name>".
  std::unordered_map<std::string, std::string> session_folders;
  std::unordered_map<std::string, MovedFolder> moved;
  // The first wall-clock time at which a text or mark of these rows reads differently with
  // the same inputs (a relative time rolls over, a waiting session stops being fresh); the
  // largest time when none ever does.
  std::int64_t changes_at = std::numeric_limits<std::int64_t>::max();
};

// What build_project_cards reads besides the scan.
struct CardInputs {
  // Registered project folder -> display name of an editor with a window open on it.
  const std::unordered_map<std::string, std::string>* editor_by_folder = nullptr;
  const std::unordered_map<std::string, ProjectRemote>* remote_cache = nullptr;
  const std::unordered_map<std::string, std::vector<TestPage>>* test_pages_by_folder = nullptr;
  const std::unordered_map<std::string, SwitchMark>* switch_marks = nullptr;
  // Folders found missing on disk: their cards' tag says "Folder not found" (a switch mark
  // goes before it).
  const std::unordered_set<std::string>* missing_folders = nullptr;
  // The project folder of each session shown on a card by the last build, by session id;
  // kept for the next build, which finds through it the session of a card whose folder went
  // missing after the session was filed under the folder's new place.
  const std::unordered_map<std::string, std::string>* session_folders = nullptr;
  // The current folder of a process (process_cwd); none: never asked.
  std::function<std::optional<std::string>(std::uint32_t pid)> process_folder;
  std::int64_t now_ms = 0;  // wall clock
  bool arranging = false;
};

BoardCards build_project_cards(const LocalScan& scan, const CardInputs& inputs);

// "Folder not found": what a card whose folder is gone says on its face and at a click.
std::string folder_not_found_text();
// "Moved to <name>": the mark of a card whose folder moved with its session.
std::string folder_moved_text(std::string_view folder);

// The projects that get a card: the scan's board projects that are not off the board, the
// first kMaxCards of them unless arranging.
std::vector<const LocalRepo*> card_projects(const LocalScan& scan, bool arranging);

// "just now" under 90 s (and for a time in the future), then minutes under an hour, hours
// under 48 hours, then days, each rounded half away from zero; empty when `iso` does not
// parse.
std::string relative_time(std::int64_t now_ms, std::string_view iso);
// The same text, and the first time from which it reads differently (the largest time when
// it never does): the text holds for every clock reading from `now_ms` up to `changes_at`.
struct RelativeTime {
  std::string text;
  std::int64_t changes_at = 0;
};
RelativeTime relative_time_until(std::int64_t now_ms, std::string_view iso);

// What the session does, in words ("Waiting for input", "Editing files", ...).
std::string activity_label(const LocalSession& session);

// Sorts in place, stably: a session whose status is exactly "running" before one whose
// status is not; otherwise the greater lastSeenAt text (byte-wise) first.
void sort_sessions_running_first(std::vector<const LocalSession*>& sessions);

// The first session of `folder` (equal root) in running-first order; none without one.
const LocalSession* top_session_in_folder(const std::vector<LocalSession>& sessions, std::string_view folder);

// The next session at or after `*pos` whose root is `folder`, as (activity, caption, agent,
// waiting); caption is the title when present (even empty), else the task, else empty.
// Advances `*pos` past it. None at the end.
struct FolderSessionLine {
  std::string activity;
  std::string caption;
  std::string agent;
  bool waiting = false;
};
std::optional<FolderSessionLine> first_session_in_folder(const std::vector<LocalSession>& sessions,
                                                         std::size_t* pos, std::string_view folder);

// The agent kind ("claude", "cursor", "gemini", "codex", "other") of the next running or
// waiting session at or after `*pos`; advances `*pos` past it. None at the end.
std::optional<std::string> active_session_agent(const std::vector<LocalSession>& sessions, std::size_t* pos);
// The same walk giving the application kind from the origin ("terminal", "cursor",
// "vscode", "chatgpt_app", "claude_app", "other").
std::optional<std::string> active_session_app(const std::vector<LocalSession>& sessions, std::size_t* pos);

// "~" followed by the rest of `path` when `path` is `home` or lies inside it (the prefix
// must end at a "/"); `path` unchanged otherwise and for an empty home.
std::string shorten_home_path(std::string_view home, std::string_view path);

// The keys of `object` whose value is the JSON string `text`, in entry order.
std::vector<std::string> find_key_for_value(const Json& object, std::string_view text);

// A copy of the first object whose "status" is the string "active" or "launched".
std::optional<Json> find_active_or_launched(const std::vector<Json>& values);

// A test page's row label: host, ":port" for a port other than the scheme's default, then
// the path unless it is "/"; the whole address when it does not parse.
std::string test_page_label(std::string_view url);

}  // namespace vl::app
