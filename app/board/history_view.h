// The work-history view of one folder: its heading, state, notice and removal prompt, the
// strip of its live agent sessions, and its rows: the finished turns of the store's timeline
// and the git commits of the last 30 days, newest first, a day row before each day.
//
// Turns are placed, timed and limited by `done_at`, the time a turn ended (the store orders,
// limits and prunes the timeline by it). At most kHistoryTurns turns and kHistoryCommits
// commits are shown; day labels, the file count and the row words are in the language
// given (build_history_view takes the current one). Times are local.
//
// build_history_view runs on the user-interface thread on every board refresh while the view
// is open, so it does not read what did not change: the timeline file is read again only when
// its size, change time or identity changed, and git runs again only when the repository's
// HEAD, reflog or packed references changed (a repository without them at most every 10 s).
// Those reads run on a one-shot job when answers can be posted to the user-interface thread
// (continuation.h), with a scan of the store, and the view is built again from that scan
// when the job answered, if it still shows that folder; until then it shows what was read before for the folder, or nothing with
// history_loading true. Without a post target they run in place. The rows go to the window's
// one history model, which keeps rows that stayed the same (also when a new turn arrives
// above them).
//
// User-interface thread only, except the pure functions, which any thread may call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/state.h"
#include "app/bridge/rows.h"
#include "core/local/scan.h"
#include "core/local/timeline.h"
#include "core/shared/i18n.h"

namespace vl::app {

class BoardWindowHandle;

inline constexpr std::size_t kHistoryTurns = 300;
inline constexpr std::size_t kHistoryCommits = 60;

// One commit of `git log`.
struct HistoryCommit {
  std::string hash;
  std::int64_t time_ms = 0;
  std::string author;
  std::string subject;

  bool operator==(const HistoryCommit&) const = default;
};

// The commits of `git log --format=%h%x1f%ct%x1f%an%x1f%s`: one per line of exactly four
// fields split at U+001F (a carriage return before the line feed is not part of the line);
// a time that is not a decimal integer reads as 0. Other lines are dropped.
std::vector<HistoryCommit> parse_git_log(std::string_view output);

// "Today", "Yesterday" or the date of `time_ms` in the local time zone, as `lang` writes it
// ("Mon, March 4", "3월 4일 (월)", "3月4日 (月)", "Mo., 4. März", "lun. 4 mars").
std::string history_day_label(std::int64_t time_ms, std::int64_t now_ms, Lang lang);

// The changed-files line of a turn ("7 files · a, b, c, d …"); empty without files.
std::string history_files_line(const TimelineEntry& entry, Lang lang);

// The rows of a history: turns (newest first; those whose done_at does not parse are left
// out) and commits merged by time, newest first (a turn before a commit of the same
// millisecond), with a day row before the first row of each day.
std::vector<HistoryItem> history_rows(const std::vector<TimelineEntry>& turns,
                                      const std::vector<HistoryCommit>& commits, std::int64_t now_ms, Lang lang);

// The strip: one item per session of the scan whose root is `folder`, in scan order.
std::vector<StripItem> history_strip_items(const LocalScan& scan, const std::string& folder);

// The removal prompt of the project `name` whose `turns` history items go with it.
std::string remove_prompt_text(std::string_view name, std::size_t turns);

// Fills the view for `folder` from the scan: history_loading (false unless the folder's
// sources are being read for the first time), then history_folder,
// history_state ("registered", "suggested" or "ignored"), history_badge, history_notice,
// remove_prompt, history_items and history_strip. A folder that is none of the scan's
// projects, suggestions or ignored folders sends the window back to the board instead.
// The folder it was built for is kept in the board caches of `state` (BoardCaches::history_folder).
void build_history_view(const BoardWindowHandle& window, const AppStateHandle& state, const std::string& data_home,
                        const std::string& folder, const LocalScan& scan);
// The same at a given time and with the current language (tests, benchmarks).
void build_history_view(const BoardWindowHandle& window, const AppStateHandle& state, const std::string& data_home,
                        const std::string& folder, const LocalScan& scan, std::int64_t now_ms);

// Opens the view for `folder`: selected_root, the rename field and the removal confirmation
// closed, the contents (history_loading set once, to whether the rows wait for a read), then
// view "timeline" (so that the view is made with them). The contents come from the last shared scan when answers can be posted (the
// job that reads the sources scans again, and its answer shows that scan; the store is
// scanned here only when the last scan does not know the folder), else from a scan now. A
// folder the scan does not know, or a discovered folder that the look-ups found gone, sends
// the window back to the board; no folder is looked at here. With `mode` "rename"
// on a registered project it opens the rename field (filled with its name); with "remove" the
// removal confirmation (empty name, stop-recording off). Any other mode opens the history.
void open_history_view(const BoardWindowHandle& window, const AppStateHandle& state,
                       const std::string& folder, std::string_view mode);

}  // namespace vl::app
