// The board refresh: the one place that rebuilds the board window's models and texts from the
// application state and the local store: the cards, the "Live now" rows, the header
// summaries, the slot suggestions, the empty-board texts, the server mode, and (through their
// own parts) the folder lists (folder_lists.h), the banner, the open work-history view and the
// shortcut row.
//
// Lists go to the bridge's row models, which update rows in place (a list whose row count did
// not change is never reset, so the views keep their state). Nothing slow runs here: the
// repository facts, the editor windows and whether the discovered folders still exist come
// from the look-up cache (lookups.h), which this call only asks to refresh. With VORLANE_DEBUG set, every change of the cards is
// written to standard error as one line "판 카드: <JSON array>" (folder, status, task,
// activity, agent and the session count of each card).
//
// What a refresh keeps from one call to the next (what the folder lists were built from, the
// scan cut by the missing folders, the due time) lives in the board caches of the state
// (board_caches.h), or in those RefreshEnv::caches names.
//
// User-interface thread only. Takes the state itself: the caller must not hold a borrow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/base/state.h"
#include "app/board/cards.h"
#include "app/board/lookups.h"
#include "app/shell/board_calls.h"
#include "core/agent/editor.h"
#include "core/local/scan.h"

namespace vl::app {

class BoardWindowHandle;
struct BoardCaches;

// What a refresh reads besides the state and the window; the defaults are this process's.
struct RefreshEnv {
  BoardLookups* lookups = nullptr;  // none: board_lookups()
  BoardCaches* caches = nullptr;    // what the board keeps between calls; none: the state's own
  std::function<std::int64_t()> now_ms;          // wall clock
  std::function<Instant()> mono_now;             // monotonic clock
  std::function<bool(std::uint32_t)> is_alive;   // process test of the scan
  std::function<std::string()> home;             // HOME (valid UTF-8) or empty
  // The scan to show, made by scan_local_projects_shared with the same clock, process test
  // and home; none: the refresh scans the store itself.
  std::shared_ptr<const LocalScan> scan;
  // While no row of the folder lists is in sight (the shelf closed, the settings not shown),
  // only their heads (the new folders' count and unseen mark) are set at once, and their rows
  // follow the scan in a step of their own on a later turn of the loop (folder_lists.h);
  // rows to be built anew (the window's first, say) are built on a job and set when it
  // answers, and a refresh without this flag that comes meanwhile leaves them to it.
  // Opening the board goes this way.
  bool lists_in_step = false;
};

// Rebuilds the board (see the top) with `env` in place of this process's defaults, which the
// form of board_calls.h uses. Returns the number of the scan's sessions whose status is
// "running".
std::size_t refresh_board(const BoardWindowHandle& window, const AppStateHandle& state, const RefreshEnv& env);

// How refresh_board_from_last_scan has the store scanned off this thread: `scan` runs on a
// job and `answer` gets its result back on the user-interface thread. The default starts a
// one-shot job and posts the answer (dropped when nothing takes posts).
using ScanRunner = std::function<void(std::function<std::shared_ptr<const LocalScan>()> scan,
                                      std::function<void(std::shared_ptr<const LocalScan>)> answer)>;

// Rebuilds the board at once from the last shared scan of the store (last_shared_scan) and has
// a job scan the store again; its answer rebuilds the board once more when it is another scan
// than the one shown. An answer is dropped when the board shows a newer scan by then: the
// answer to a later call of this, or a refresh that scanned the store itself. Without
// a last scan (nothing scanned yet) the board is left as it is until the answer, which is
// then the start's first scan (first_scan.h) when one was started. Opening the board goes this
// way: what changed while it was hidden may take a whole-registry rebuild, which is no work
// for the thread that draws. Both rebuilds leave the folder lists' rows to their step while
// they are not in sight (RefreshEnv::lists_in_step). Returns the running count of the scan
// shown now.
std::size_t refresh_board_from_last_scan(const BoardWindowHandle& window, const AppStateHandle& state,
                                         const RefreshEnv& env = {}, const ScanRunner& runner = {});

// A rebuild for a change in the store: refresh_board once a scan was made; before that, as
// refresh_board_from_last_scan, except that a job waiting for the start's first scan scans
// once more when it is over, for the change may have come after the first scan read its
// files. On a first start the store's first scan takes hundreds of milliseconds, and a change
// meanwhile (a marker the start writes) had this thread read the whole store beside it.
std::size_t refresh_board_after_store_change(const BoardWindowHandle& window, const AppStateHandle& state,
                                             const RefreshEnv& env = {}, const ScanRunner& runner = {});

// As refresh_board_from_last_scan without the rebuild now: the board is left as it is until
// the job's answer. For a change the board has already shown in place (a card moved where it
// stands), which the rebuild from the new scan then confirms.
void refresh_board_from_job_scan(const BoardWindowHandle& window, const AppStateHandle& state,
                                 const RefreshEnv& env = {}, const ScanRunner& runner = {});

// When the board that the last refresh with these caches (env.caches, else the state's) built
// would first read differently with the store, the look-ups and the settings as they are
// (wall-clock ms): a time on a card, a row or a label rolling over, a waiting mark going
// stale, a toast or a switch mark running out, or the editors' windows looked up again while
// no watcher follows them. None before the first refresh. User-interface thread.
std::optional<std::int64_t> board_due_at(const AppStateHandle& state, const RefreshEnv& env = {});

// The caches a refresh with `env` keeps its memory in: env.caches, else the state's own.
// User-interface thread.
BoardCaches& refresh_caches(const RefreshEnv& env, const AppStateHandle& state);

// The editor shown on each registered project folder: a window matches a folder when the two
// paths are equal, when the window lies inside the folder (unless the folder is `home`), or
// when the folder lies inside the window; trailing "/" and "\" are ignored. The first
// matching window, in list order, decides.
std::unordered_map<std::string, std::string> match_editor_windows(const std::vector<LocalRepo>& projects,
                                                                  const std::vector<OpenFolder>& windows,
                                                                  std::string_view home);

}  // namespace vl::app
