#include "app/board/dock.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/settings.h"
#include "app/base/ui_thread.h"
#include "app/board/board_caches.h"
#include "app/board/board_window.h"
#include "app/board/handlers.h"
#include "app/bridge/board_window_handle.h"
#include "app/shell/desktop.h"
#include "app/shell/desktop_apps.h"
#include "core/os/child.h"
#include "core/os/services.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/paths.h"

namespace vl::app {

namespace {

// The entry path at `index` of the row as last built; none outside it.
std::optional<std::string> dock_path_at(const HandlerContext& context, int index) {
  const auto state = context.state->borrow();
  if (index < 0 || static_cast<std::size_t>(index) >= state->dock_paths.size()) return std::nullopt;
  return state->dock_paths[static_cast<std::size_t>(index)];
}

// Stores `list` as the row, loads it and rebuilds the row.
void store_dock_list(const HandlerContext& context, std::vector<std::string> list) {
  AppSettings settings = context.state->borrow()->app_settings;
  settings.dock = std::move(list);
  Status saved = save_app_settings(settings, context.data_home);
  context.state->borrow_mut()->app_settings = saved ? settings : load_app_settings(context.data_home);
  load_dock_icons(context.window, context.state);
  if (!saved) show_toast(context, failure_text(saved.error()));
}

// Starts the entry's program, or brings its running instance to the front. Job thread.
void launch_dock_app(const DesktopApp& app, const std::string& data_home) {
  const os::Services& os = os::system_services();
  const std::string program = app_program_name(app);
  if (os.processes && os.apps && program_running(program, os.processes->list(), ::getuid()) &&
      os.apps->activate(program))
    return;
  auto could_not_start = [&app] {
    show_toast_or_notify(localize(fmt::format("실행하지 못했습니다: {}", app.name), fmt::format("Could not start {}", app.name)));
  };
  auto argv = launch_command(app, env_or_empty("PATH"), env_or_empty("TERMINAL"));
  if (!argv) {
    append_app_log(resolve_app_log_path(data_home), fmt::format("바로가기 앱을 찾지 못했다: {} ({})", argv.error().to_string(), app.path));
    could_not_start();
    return;
  }
  if (Status started = os::spawn_reaped_child(*argv); !started) {
    append_app_log(resolve_app_log_path(data_home),
                   fmt::format("바로가기 앱을 열지 못했다: {}: {}", app.path, started.error().to_string()));
    could_not_start();
  }
}

// This user's processes in the system's table: the dot says the user's own program runs,
// other users' processes do not count. Any thread.
std::vector<os::RawProcess> own_processes() {
  const auto& source = os::system_services().processes;
  std::vector<os::RawProcess> mine;
  if (!source) return mine;
  const std::uint32_t me = ::getuid();
  for (auto& process : source->list())
    if (process.uid == me) mine.push_back(std::move(process));
  return mine;
}

// The last build's number of the shortcut row of the board that shows `state`: an answer of
// the process table for an older build is dropped.
std::uint64_t& dock_build_number(const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  return board_caches(state).dock_build;
}

// Whether the system's process table is to be read for the running marks of `programs`: the
// programs changed, a process started or ended since the last read (the source's change
// mark; a source that cannot tell is read each time), or kDockRunningRecheck passed, for a
// program that replaced another in the same process. A still board reads none per refresh.
constexpr std::chrono::seconds kDockRunningRecheck{30};
bool running_marks_due(const AppStateHandle& state, const std::vector<std::string>& programs) {
  DockRunningRead& last = board_caches(state).dock_running_read;
  const auto& source = os::system_services().processes;
  const std::optional<std::uint64_t> mark = source ? source->change_mark() : std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  if (mark && last.mark == mark && last.programs == programs && now - last.at < kDockRunningRecheck) return false;
  last = DockRunningRead{programs, mark, now};
  return true;
}

// Sets the running marks of the answer for build `build` on the shown rows, when that is
// still the last build and a mark differs.
void answer_dock_running(const BoardWindowHandle& window, const AppStateHandle& state, std::uint64_t build,
                         const std::vector<std::string>& paths, const std::vector<bool>& running) {
  if (build != dock_build_number(state) || !window.alive()) return;
  const DockAppModel* model = window.get_dock_apps();
  if (model == nullptr || model->rows().size() != paths.size()) return;
  std::vector<DockApp> rows = model->rows();
  bool changed = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].path != paths[i]) return;
    if (rows[i].running == running[i]) continue;
    rows[i].running = running[i];
    changed = true;
  }
  if (changed) BoardWindowHandle(window).set_dock_apps(std::move(rows));
}

}  // namespace

DockEntryRead read_dock_entry(const std::string& path) {
  DockEntryRead read;
  read.path = path;
  read.app = read_desktop_app(path);
  if (!read.app || read.app->icon.empty()) return read;
  read.file_icon = read_icon_file(read.app->icon.starts_with('/') ? read.app->icon
                                                                   : entry_folder_icon_file(path, read.app->icon));
  return read;
}

DockIconEntry dock_icon_entry(const DockEntryRead& read) {
  VL_ASSERT_UI_THREAD();
  if (!read.app) return {};
  return DockIconEntry{desktop_app_icon(*read.app, read.file_icon), read.app->name, app_program_name(*read.app)};
}

std::vector<std::string> dock_entries_to_read(const std::vector<std::string>& configured,
                                              const std::unordered_map<std::string, DockIconEntry>& cache) {
  std::vector<std::string> paths;
  for (const auto& path : configured) {
    if (!path.ends_with(".desktop") || cache.contains(path)) continue;
    if (std::find(paths.begin(), paths.end(), path) != paths.end()) continue;
    auto status = file_status(path);
    if (status && status->kind == FileKind::Regular) paths.push_back(path);
  }
  return paths;
}

DockRows build_dock_rows(const std::vector<std::string>& configured,
                         const std::unordered_map<std::string, DockIconEntry>& cache,
                         const std::function<std::vector<os::RawProcess>()>& processes) {
  DockRows built;
  std::vector<const DockIconEntry*> entries;
  for (const auto& path : configured) {
    if (!path.ends_with(".desktop")) continue;
    auto it = cache.find(path);
    if (it == cache.end() || it->second.name.empty()) continue;
    auto status = file_status(path);
    if (!status || status->kind != FileKind::Regular) continue;
    built.paths.push_back(path);
    built.programs.push_back(it->second.program);
    entries.push_back(&it->second);
  }
  std::optional<std::vector<os::RawProcess>> table;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DockIconEntry& entry = *entries[i];
    bool running = false;
    if (!entry.program.empty() && processes) {
      if (!table) table = processes();
      running = program_running(entry.program, *table);
    }
    built.rows.push_back(DockApp{.icon = entry.icon, .name = entry.name, .path = built.paths[i], .running = running});
  }
  return built;
}

DockDefaults read_dock_defaults(const std::function<DockDefaults()>& ask) {
  DockDefaults defaults = ask();
  std::vector<std::string> installed;
  auto note = [&](const std::string& path) {
    if (!path.empty() && defaults.exists && defaults.exists(path)) installed.push_back(path);
  };
  note(defaults.file_manager);
  if (defaults.default_browser) note(*defaults.default_browser);
  for (const auto& browser : defaults.known_browsers) note(browser);
  defaults.exists = [installed = std::move(installed)](const std::string& path) {
    return std::find(installed.begin(), installed.end(), path) != installed.end();
  };
  return defaults;
}

std::vector<std::string> dock_list(const AppStateHandle& state) {
  AppSettings settings = state->borrow()->app_settings;
  if (settings.dock) return *settings.dock;
  std::optional<DockDefaults> defaults = state->borrow()->dock_defaults;
  if (!defaults) {
    defaults = read_dock_defaults(desktop_dock_defaults);
    state->borrow_mut()->dock_defaults = defaults;
  }
  return resolve_dock_apps(settings, *defaults);
}

void load_dock_icons(const BoardWindowHandle& window, const AppStateHandle& state, DockProcesses processes) {
  VL_ASSERT_UI_THREAD();
  // The desktop's defaults are read from its MIME lists and every desktop entry there is: on a
  // job, like the entries; the row stays empty until they are in.
  bool ask_defaults = false;
  {
    auto s = state->borrow_mut();
    if (!s->app_settings.dock && !s->dock_defaults && !s->dock_reading) ask_defaults = s->dock_reading = true;
  }
  if (ask_defaults) {
    start_job([window, state, processes](std::stop_token) {
      auto defaults = std::make_shared<DockDefaults>(read_dock_defaults(desktop_dock_defaults));
      const bool posted = post_to_ui([defaults, window, state, processes] {
        {
          auto s = state->borrow_mut();
          if (!s->dock_defaults) s->dock_defaults = std::move(*defaults);
          s->dock_reading = false;
        }
        if (window.alive()) load_dock_icons(window, state, processes);
      });
      (void)posted;  // dropped only once the application is going
    });
  }
  const bool defaults_known = state->borrow()->app_settings.dock || state->borrow()->dock_defaults;
  const std::vector<std::string> configured = defaults_known ? dock_list(state) : std::vector<std::string>{};
  std::vector<std::string> to_read;
  {
    auto s = state->borrow_mut();
    if (!s->dock_reading) to_read = dock_entries_to_read(configured, s->icon_cache);
    if (!to_read.empty()) s->dock_reading = true;
  }
  if (!to_read.empty()) {
    start_job([to_read = std::move(to_read), window, state, processes](std::stop_token stop) {
      auto reads = std::make_shared<std::vector<DockEntryRead>>();
      for (const auto& path : to_read) {
        if (stop.stop_requested()) break;
        reads->push_back(read_dock_entry(path));
      }
      const bool posted = post_to_ui([reads, window, state, processes] {
        std::vector<std::pair<std::string, DockIconEntry>> kept;
        for (const DockEntryRead& read : *reads) kept.emplace_back(read.path, dock_icon_entry(read));
        {
          auto s = state->borrow_mut();
          for (auto& [path, entry] : kept) s->icon_cache.emplace(path, std::move(entry));
          s->dock_reading = false;
        }
        if (window.alive()) load_dock_icons(window, state, processes);
      });
      (void)posted;  // dropped only once the application is going
    });
  }
  DockRows built = build_dock_rows(configured, state->borrow()->icon_cache, nullptr);
  BoardWindowHandle handle(window);
  // Until the process table answers, each row shows the mark it showed before.
  if (const DockAppModel* model = handle.get_dock_apps()) {
    for (DockApp& row : built.rows) {
      for (const DockApp& shown : model->rows()) {
        if (shown.path != row.path) continue;
        row.running = shown.running;
        break;
      }
    }
  }
  const bool any_program =
      std::any_of(built.programs.begin(), built.programs.end(), [](const std::string& p) { return !p.empty(); });
  if (any_program && handle.alive() && (processes || running_marks_due(state, built.programs))) {
    const std::uint64_t build = ++dock_build_number(state);
    start_job([build, paths = built.paths, programs = std::move(built.programs), processes = std::move(processes),
               window, state](std::stop_token) {
      const std::vector<os::RawProcess> table = processes ? processes() : own_processes();
      std::vector<bool> running;
      running.reserve(programs.size());
      for (const std::string& program : programs) running.push_back(!program.empty() && program_running(program, table));
      const bool posted = post_to_ui([window, state, build, paths, running = std::move(running)] {
        answer_dock_running(window, state, build, paths, running);
      });
      (void)posted;  // dropped only once the application is going
    });
  }
  bool show = true;
  {
    auto s = state->borrow_mut();
    s->dock_paths = std::move(built.paths);
    show = s->app_settings.dockShow;
  }
  handle.set_setting_dock_show(show);
  const DockAppModel* model = handle.get_dock_apps();
  if (model == nullptr || model->rows() != built.rows) handle.set_dock_apps(std::move(built.rows));
}

void on_dock_open(const HandlerContext& context, int index) {
  count_usage(context, "dock.open");
  if (!can_act(context)) return;
  auto path = dock_path_at(context, index);
  if (!path) return;
  if (!context.state->borrow()->is_pinned) hide_board(context.window, context.state);
  // The entry is read again as it is now, on the job: reading it could take long.
  start_job([path = *path, data_home = context.data_home](std::stop_token) {
    auto app = read_desktop_app(path);
    if (!app) {
      append_app_log(resolve_app_log_path(data_home), fmt::format("바로가기 항목을 읽지 못했다: {}", path));
      return;
    }
    launch_dock_app(*app, data_home);
  });
}

void on_dock_add(const HandlerContext& context) {
  count_usage(context, "dock.add");
  if (!can_act(context)) return;
  const std::vector<std::string> dirs = xdg_application_dirs();
  // The applications by name and icon, as a menu lists them; those already in the row are
  // left out.
  const std::vector<std::string> row = dock_list(context.state);
  std::vector<AppChoice> choices;
  for (const DesktopApp& app : list_installed_apps(dirs)) {
    if (std::find(row.begin(), row.end(), app.path) != row.end()) continue;
    choices.push_back(AppChoice{app.path, app.name, desktop_app_icon(app)});
  }
  context.state->borrow_mut()->panel_open = true;
  std::optional<std::string> chosen =
      choose_app(localize("바로가기에 앱 추가", "Add an app to shortcuts"), localize("추가", "Add"), choices);
  context.state->borrow_mut()->panel_open = false;
  show_board(context.window, context.state, true);
  if (!chosen) return;
  const std::string path(trim_trailing_slashes(*chosen));
  std::vector<std::string> list = dock_list(context.state);
  const bool taken = std::find(list.begin(), list.end(), path) != list.end();
  // The chosen entry is read here, once (a regular file within its limit, so at once); the
  // row reads it again on its job.
  if (!taken) context.state->borrow_mut()->icon_cache.erase(path);
  auto app = taken ? std::nullopt : read_desktop_app(path);
  if (!app || !is_installed_entry(path, dirs)) {
    load_dock_icons(context.window, context.state);
    return;
  }
  list.push_back(path);
  store_dock_list(context, std::move(list));
  show_toast(context, localize(fmt::format("{} 을(를) 바로가기에 넣었습니다", app->name),
                               fmt::format("Added {} to shortcuts", app->name)));
}

void on_dock_remove(const HandlerContext& context, int index) {
  count_usage(context, "dock.remove");
  if (!can_act(context)) return;
  auto path = dock_path_at(context, index);
  if (!path) return;
  std::vector<std::string> list = dock_list(context.state);
  std::erase(list, *path);
  store_dock_list(context, std::move(list));
}

}  // namespace vl::app
