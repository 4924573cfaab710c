// The shortcut row: the applications at the foot of the board, and the row's three actions.
//
// The row is the settings' `dock` list of desktop-entry paths, or, while the settings hold
// none, the desktop's file manager and default web browser (asked once per run). Only
// entries that read as applications are shown; `dock_paths` keeps the shown paths in row
// order, and every index from the interface is an index into it, checked against it.
// The defaults, names, icons and program names are read once and kept for the run, on a job: an
// entry or icon file that is slow to read (a FIFO, a huge file, a stalled disk) never holds
// up the interface, and the row shows the entry once it has been read. Whether an
// application runs is looked up in the process table after a build, on a job too (a full
// read of the table costs several milliseconds), when the row's programs changed, a process
// started or ended since the last look (one status check of /proc tells) or half a minute
// passed: a still board reads no table per refresh. The rebuilt row keeps the running marks
// it showed, and the job's answer changes the row only where a mark differs. An answer that
// comes after a newer build was asked for is dropped.
//
// `dock_open` starts only what the stored entry says: its Exec as an argument list, field
// codes dropped, never through a shell; an application that already runs is brought to the
// front instead when one of its windows can be found. `dock_add` offers installed desktop
// entries only (a chooser of the installed applications by name and icon, those of the row
// left out; a path outside the XDG applications folders, or not an application, is
// ignored); `dock_remove` stores the row
// without the entry, so a removed default does not come back.
//
// User-interface thread only (the handlers check it and the window); launching runs on a job
// thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/base/state.h"
#include "app/bridge/callbacks.h"
#include "app/bridge/rows.h"
#include "app/shell/desktop_apps.h"
#include "core/os/processes.h"

namespace vl::app {

class BoardWindowHandle;

struct DockRows {
  std::vector<DockApp> rows;
  std::vector<std::string> paths;     // the rows' entry paths, in row order
  std::vector<std::string> programs;  // the rows' program names, in row order ("" for none)
};

// The process table as the dock's running marks read it: called on a job thread.
using DockProcesses = std::function<std::vector<os::RawProcess>()>;

// What a job reads of one entry: the application, and its Icon file when that is a path, else
// the icon of that name in the entry's own data folder (entry_folder_icon_file).
struct DockEntryRead {
  std::string path;
  std::optional<DesktopApp> app;
  QImage file_icon;
};
// Reads the entry at `path` (read_desktop_app, read_icon_file). Any thread.
DockEntryRead read_dock_entry(const std::string& path);
// What the row keeps of a read entry (its icon completed from the theme); an empty name when
// it is no application. User-interface thread.
DockIconEntry dock_icon_entry(const DockEntryRead& read);

// The paths of `configured` that end in ".desktop", are regular files and are not in
// `cache` yet, each once, in order.
std::vector<std::string> dock_entries_to_read(const std::vector<std::string>& configured,
                                              const std::unordered_map<std::string, DockIconEntry>& cache);

// The rows of `configured` from `cache`: paths that do not end in ".desktop", are gone, are
// not read yet or did not read as applications are left out; `running` follows `processes`
// (asked at most once, and only when a row has a program; every row stays not running
// without `processes`). Reads no entry.
DockRows build_dock_rows(const std::vector<std::string>& configured,
                         const std::unordered_map<std::string, DockIconEntry>& cache,
                         const std::function<std::vector<os::RawProcess>()>& processes);

// The defaults `ask` gives (desktop_dock_defaults), with `exists` answered for each of their
// paths at once, so that resolve_dock_apps over them reads no entry. Any thread.
DockDefaults read_dock_defaults(const std::function<DockDefaults()>& ask);

// The row's configured list: resolve_dock_apps over the settings and the desktop's defaults
// (read_dock_defaults: asked on first need, then kept in the state; load_dock_icons asks on
// a job).
std::vector<std::string> dock_list(const AppStateHandle& state);

// Rebuilds `dock_apps`, `dock_paths` and `setting_dock_show` from the settings and the
// entries read so far; the desktop's defaults (while the settings hold no row) and entries
// not read yet are read on a job, which rebuilds the row again once they are in (while the
// window lives). A row keeps the running mark the window shows for its entry; the marks are
// read from `processes` (none: this user's processes in the system's table) on a job, whose
// answer sets the rows again only when a mark changed and only while no newer build was
// asked for since.
void load_dock_icons(const BoardWindowHandle& window, const AppStateHandle& state, DockProcesses processes = {});

void on_dock_open(const HandlerContext& context, int index);
void on_dock_add(const HandlerContext& context);
void on_dock_remove(const HandlerContext& context, int index);

}  // namespace vl::app
