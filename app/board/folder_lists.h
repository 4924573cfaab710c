// The folder lists on the board window: the shelf's new folders with their count and unseen
// mark, and the settings' hidden and ignored projects with their labels (folders.h builds
// their rows). Each refresh hands the scan it shows to set_folder_lists_or_step. The lists of
// a large store have thousands of rows, so they follow a scan in place where they can (only
// the rows of the folders that changed are built, moved, put in or taken out, and a language
// switch relabels the rows where they stand), are built anew where they cannot, and while no
// row of them is in sight wait for a step of their own on a later turn of the loop.
//
// What they were built from lives in the board caches (board_caches.h). User-interface
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "app/base/state.h"
#include "app/board/folders.h"
#include "app/board/refresh.h"
#include "core/local/scan.h"

namespace vl::app {

class BoardWindowHandle;
struct BoardCaches;

// The scan without the suggestions whose folder is `missing` (the discovered folders found
// gone); the scan itself when none is. The last answer is kept in `caches`, and a scan patched
// from the last one is cut by patching the last copy.
std::shared_ptr<const LocalScan> without_missing_folders(const std::shared_ptr<const LocalScan>& scan,
                                                         const std::shared_ptr<const std::unordered_set<std::string>>& missing,
                                                         BoardCaches& caches);

// Sets the folder lists of `scan` (cut by `missing`) on the window, with the seen list `seen`
// and the shelf as `shelf_open` says, and returns when a time in their labels would first
// read differently (never while the shelf is closed). With `in_step` while no row of the
// lists is in sight (the shelf closed, the settings not shown), only the heads are set at
// once and the rows follow in a step of their own (RefreshEnv::lists_in_step).
std::int64_t set_folder_lists_or_step(BoardWindowHandle& window, const std::shared_ptr<const LocalScan>& scan,
                                      const std::shared_ptr<const std::unordered_set<std::string>>& missing,
                                      SeenNewView seen, bool shelf_open, const std::string& home, std::int64_t now,
                                      const std::string& data_home, BoardCaches& caches, bool in_step);

// Brings the folder lists' rows that wait for their step (RefreshEnv::lists_in_step) up to
// date now: before something shows or reads them (the settings' lists, a shelf action).
// Nothing when no rows wait. User-interface thread.
void settle_folder_lists(const BoardWindowHandle& window, const AppStateHandle& state, const RefreshEnv& env = {});

// Whether the folder lists' rows wait for their step (or the job building them). User-interface
// thread.
bool folder_lists_pending(const AppStateHandle& state, const RefreshEnv& env = {});

}  // namespace vl::app
