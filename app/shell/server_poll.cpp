/*
 * Polls the team server for its dashboard on a background thread and applies each result to the
 * shell state on the user-interface thread. A round checks the local files first, then asks the
 * server, and synchronises local projects when the list signature differs from the remembered one.
 * Its outcome travels by value in a posted closure, so the poll thread does not touch the shell
 * state. The loop then waits on the wake-up channel, or on changes of the data folder when the
 * files alone decided the outcome. Applying an outcome updates the login flag, snapshot and error,
 * and starts or stops the agent worker.
 */
#include "app/shell/server_poll.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/base/continuation.h"
#include "app/base/state.h"
#include "app/base/ui_thread.h"
#include "app/shell/board_calls.h"
#include "core/agent/worker.h"
#include "core/local/registry.h"
#include "core/local/repo.h"
#include "core/local/board_order.h"
#include "core/local/scan.h"
#include "core/local/store.h"
#include "core/os/linux/folder_watch.h"
#include "core/server/config.h"
#include "core/server/machine_api.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"

namespace vl::app {

namespace {

// A team project whose folder exists on this machine.
struct KeptProject {
  std::string folder;
  std::string name;
  std::string id;
};

// Folders come from the server: only an absolute path of an existing folder may become a
// project here, never a path read relative to our working folder or a plain file.
bool usable_project_folder(const std::string& path) {
  return !path.empty() && path.front() == '/' && is_directory(path);
}

// Asks the server for one folder per project, in list order; that order can later become the card
// order.
std::vector<KeptProject> projects_with_folders(const ApiClient& client, const Json& projects,
                                               const std::string& machine_id) {
  std::vector<KeptProject> kept;
  for (const Json& project : projects) {
    std::string id = json_text(project, "id");
    // Without an identifier there is nothing to ask the server about.
    if (id.empty()) continue;
    auto path = fetch_repo_path(client, id, machine_id);
    if (!path || !*path || !usable_project_folder(**path)) continue;
    kept.push_back(KeptProject{**path, json_text(project, "name"), std::move(id)});
  }
  return kept;
}

bool has_folder_entry(const Json& map, const std::string& folder) {
  auto known = json_opt_text(map, folder);
  return known && !known->empty();
}

void write_server_projects(const Json& map, const std::string& data_home) {
  (void)ensure_dir(local_store_dir(data_home));
  (void)write_file_atomic(server_projects_path(data_home), stringify(map) + "\n");
}

// What of the data folder decides an outcome from the files alone: config.json and the
// server-less flag. Taken before a round, so that a change while the round ran or the
// watch was being set up is not missed.
struct PollFilesMark {
  std::optional<FileStamp> config;
  bool serverless = false;

  bool operator==(const PollFilesMark&) const = default;
};

PollFilesMark poll_files_mark(const std::string& data_home) {
  PollFilesMark mark;
  mark.config = file_stamp(config_path(data_home));
  mark.serverless = is_serverless_mode(data_home);
  return mark;
}

// Sleeps until config.json or the server-less flag may have changed, a message comes on
// `wake` or `stop` is requested. Without a watch on the data folder (it is missing, or
// inotify is used up) this is the timed wait.
void wait_for_poll_files(const std::string& data_home, const PollFilesMark& before, WakeupChannel& wake,
                         std::stop_token stop, std::chrono::milliseconds every) {
  const std::string local = join_path(data_home, "local");
  bool unwatched = false;
  // `unwatched` is set inside the callback and tells a failed watch from a relevant change: only
  // the first leads to the timed wait below.
  const bool woken = wake.wait_while(stop, [&](std::stop_token token) {
    auto set = os::watch_folders(token);
    if (!set) {
      unwatched = true;
      return;
    }
    // In-place writes of config.json count too, not only the atomic replacement.
    auto home = (*set)->add(data_home, os::FolderSet::Watch::Contents);
    if (!home) {
      unwatched = true;
      return;
    }
    // The folder may not exist yet; its creation is an entry of the data folder.
    auto flags = (*set)->add(local, os::FolderSet::Watch::Entries);
    // Compared only after the watches are set up: an earlier change shows up as a different mark,
    // a later one as a watch event, so none falls between.
    if (poll_files_mark(data_home) != before) return;
    while (!token.stop_requested()) {
      if (!(*set)->wait(os::kNoLimit)) {
        // Not a stop: the watch failed, and the timed wait takes over.
        unwatched = !token.stop_requested();
        return;
      }
      os::FolderSet::Changes changes = (*set)->take_changes();
      // Lost events could have included the one that matters, so this counts as a change, at the
      // price of a possibly needless round.
      if (changes.lost) return;
      for (const os::FolderSet::Change& change : changes.items) {
        if (change.gone) return;
        // The creation of `local` ends the wait too, since its own watch could not be added while
        // it was missing.
        if (change.folder == *home && (change.name == "config.json" || change.name == "local")) return;
        if (flags && change.folder == *flags && change.name == "enabled") return;
      }
    }
  });
  // After a wake-up the round must run at once, so the timed wait is skipped; a relevant file
  // change also falls through without waiting.
  if (!woken && unwatched) (void)wake.wait(stop, every);
}

void default_stop_worker(ShellState& shell) { stop_agent_worker(shell.worker, read_agent_lock); }

// Starts the core library's agent worker into the shell's slot (the slot is empty here).
void default_start_worker(ShellState& shell) {
  WorkerServices services;
  services.data_home = shell.data_home;
  const LogPath log = shell.log_path;
  services.app_log = [log](std::string_view line) { append_app_log(log, line); };
  services.worker_log = services.app_log;
  services.focus_app = []() -> ApiResult<SwitchOutcome> { return focus_callback(); };
  std::optional<vl::WorkerHandle> handle = start_agent_worker(std::move(services), shell.worker_stood_down_pid);
  // The slot stays empty when no worker started, so the next dashboard outcome tries again.
  if (!handle) return;
  shell.worker.emplace();
  shell.worker->data_home = shell.data_home;
  shell.worker->running = std::make_shared<vl::WorkerHandle>(std::move(*handle));
}

}  // namespace

PollOutcome PollOutcome::failure(const ApiError& error) {
  PollOutcome outcome = text(api_error_user_text(error));
  if (std::string full = api_error_text(error); full != outcome.message) outcome.log_text = std::move(full);
  return outcome;
}

std::string no_projects_text() {
  return localize("아직 프로젝트가 없습니다. 대시보드에서 하나 만드세요.",
                  "No projects yet. Create one in the dashboard.");
}

// For projects b/Two and a/One in that order the result is "a:One|b:Two". A value that is not an
// array gives an empty signature, while a project lacking both texts still gives ":".
std::string project_list_signature(const Json& projects) {
  std::vector<std::string> parts;
  if (projects.is_array()) {
    for (const Json& project : projects) {
      parts.push_back(json_text(project, "id") + ":" + json_text(project, "name"));
    }
  }
  std::sort(parts.begin(), parts.end());
  std::string signature;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) signature += "|";
    signature += parts[i];
  }
  return signature;
}

void sync_server_projects(const ApiClient& client, const Json& projects, const std::string& machine_id,
                          const std::string& data_home, const LogPath& log) {
  const std::vector<KeptProject> kept = projects_with_folders(client, projects, machine_id);

  // Starts from the saved map, so entries of projects no longer listed stay; an unreadable file
  // counts as empty.
  Json map = read_json_map_file(server_projects_path(data_home)).value_or(Json::object());
  int registered = 0;
  for (const KeptProject& project : kept) {
    if (has_folder_entry(map, project.folder)) continue;
    // Updating the map inside the loop also covers two projects with one folder: the first takes
    // it and the second is skipped above.
    map[project.folder] = project.id;
    if (register_server_repo(project.folder, project.name, data_home)) ++registered;
  }
  write_server_projects(map, data_home);
  if (registered > 0) append_app_log(log, fmt::format("전환기: 서버 프로젝트 {}개를 고정 칸으로", registered));

  // An order already saved is left alone, and with no usable project nothing is written, so that a
  // later synchronisation can still set the first order.
  if (kept.empty() || !read_board_order(data_home).empty()) return;
  std::vector<std::string> order;
  std::set<std::string> placed;
  for (const KeptProject& project : kept) {
    if (placed.insert(project.folder).second) order.push_back(project.folder);
  }
  (void)write_board_order(order, data_home);
  append_app_log(log, "전환기: 칸 순서를 서버 목록 순서로");
}

PollOutcome run_poll_round(const std::string& data_home, const LogPath& log, PollMemory& memory,
                           const MachineIdSource& machine_id, std::stop_token stop) {
  if (is_serverless_mode(data_home)) return PollOutcome::serverless();
  auto config = read_config(data_home);
  if (!config || !config_session(*config)) {
    PollOutcome outcome = PollOutcome::signed_out();
    // Lets the loop sleep on the files instead of the clock, since without a session the server is
    // not asked.
    outcome.from_files = true;
    return outcome;
  }

  ApiOptions options;
  options.stop = stop;
  options.log = [log](std::string_view line) { append_app_log(log, line); };
  auto client = open_api_client(data_home, options);
  if (!client) {
    // This sign-out came from opening the client, so `from_files` stays false and the loop keeps
    // its timed rounds.
    if (client.error().kind == ApiErrorKind::Login) return PollOutcome::signed_out();
    return PollOutcome::failure(client.error());
  }
  auto answer = api_get(*client, "dashboard");
  if (!answer) return PollOutcome::failure(answer.error());
  if (!answer->is_object()) return PollOutcome::text(no_projects_text());

  const Json* projects = json_array(json_find(*answer, "projects"));
  const Json* workspace = json_object(json_find(*answer, "workspace"));
  const Json* workspace_id = workspace != nullptr ? json_find(*workspace, "id") : nullptr;
  // An empty project list in a known workspace is a valid dashboard; without a workspace id it
  // becomes the no-projects message.
  const bool workspace_known = workspace_id != nullptr && !workspace_id->is_null();
  if (projects == nullptr || projects->empty()) {
    if (workspace_known) return PollOutcome::answer(std::move(*answer));
    return PollOutcome::text(no_projects_text());
  }

  std::string signature = project_list_signature(*projects);
  // The remembered signature starts empty, and a list with at least one project never gives an
  // empty one, so the first round with projects goes on to synchronise.
  if (signature == memory.signature) return PollOutcome::answer(std::move(*answer));
  std::optional<std::string> machine = machine_id ? machine_id(data_home) : std::nullopt;
  // Without an identifier the next round tries again: the signature stays as it was.
  if (!machine || machine->empty()) return PollOutcome::answer(std::move(*answer));
  sync_server_projects(*client, *projects, *machine, data_home, log);
  // A round cut short by the stop has not synchronised; nothing to remember then.
  if (!stop.stop_requested()) memory.signature = std::move(signature);
  return PollOutcome::answer(std::move(*answer));
}

void run_poll_loop(const std::string& data_home, const LogPath& log, WakeupChannel& wake,
                   std::stop_token stop, const PollLoop& loop) {
  PollMemory memory;
  // The kind of the last outcome handed over when it was decided from the files alone.
  std::optional<PollOutcome::Kind> settled;
  while (!stop.stop_requested()) {
    const PollFilesMark before = poll_files_mark(data_home);
    PollOutcome outcome = run_poll_round(data_home, log, memory, loop.machine_id, stop);
    // The stop itself can turn a request into a failure, so this outcome is dropped instead of
    // being shown as an error.
    if (stop.stop_requested()) return;
    const bool from_files = outcome.from_files;
    // An empty `settled` equals no kind. Signed-out, signed-out, server-less from the files gives
    // two hand-overs, while a server round in between resets it, and the same kind is then handed
    // over again.
    const bool repeated = from_files && settled == outcome.kind;
    settled = from_files ? std::optional(outcome.kind) : std::nullopt;
    if (loop.deliver && !repeated) loop.deliver(std::move(outcome));
    if (from_files) {
      wait_for_poll_files(data_home, before, wake, stop, loop.every);
    } else {
      (void)wake.wait(stop, loop.every);
    }
    // Runs before the next round, so a message that arrives during that round stays queued and
    // cuts the following wait short.
    while (wake.wait(stop, std::chrono::milliseconds(0))) {
    }
  }
}

void run_server_poll(const std::string& data_home, const LogPath& log, WakeupChannel& wake,
                     std::stop_token stop) {
  PollLoop loop;
  loop.machine_id = ensure_machine_id;
  loop.deliver = [](PollOutcome outcome) {
    (void)post_to_ui([outcome = std::move(outcome)] { apply_poll_result(outcome); });
  };
  run_poll_loop(data_home, log, wake, stop, loop);
}

void poll_server_projects(const std::string& data_home, LogPath log, std::shared_ptr<WakeupChannel> wakeup,
                          std::stop_token stop) {
  run_server_poll(data_home, log, *wakeup, stop);
}

void apply_poll_outcome(ShellState& shell, const PollOutcome& outcome, const AgentWorkerControl& control) {
  VL_ASSERT_UI_THREAD();
  const auto stop_worker = [&] {
    if (control.stop) {
      control.stop(shell);
    } else {
      default_stop_worker(shell);
    }
  };
  switch (outcome.kind) {
    case PollOutcome::Kind::Serverless: {
      shell.server_snapshot.reset();
      shell.poll_error.reset();
      // Read before the stop, which empties the slot; the log line is then written once and not
      // with each repeat.
      const bool was_running = shell.worker.has_value();
      stop_worker();
      if (was_running) append_app_log(shell.log_path, "서버 없이 쓰기 — 중계·에이전트를 껐다");
      break;
    }
    case PollOutcome::Kind::SignedOut:
      shell.has_login_session = false;
      shell.server_snapshot.reset();
      shell.poll_error.reset();
      stop_worker();
      break;
    case PollOutcome::Kind::Message:
      // Logs a change of message only: three rounds failing with the same text give one line.
      if (shell.poll_error != outcome.message) {
        append_app_log(shell.log_path, "poll: " + (outcome.log_text.empty() ? outcome.message : outcome.log_text));
      }
      // A poll round gives a message only after it found a session, so the login flag is set even
      // though the server gave no dashboard. The last snapshot and the worker stay.
      shell.has_login_session = true;
      shell.poll_error = outcome.message;
      break;
    case PollOutcome::Kind::Dashboard:
      if (shell.poll_error) {
        shell.poll_error.reset();
        append_app_log(shell.log_path, "poll: 다시 됨");
      }
      shell.has_login_session = true;
      shell.server_snapshot = outcome.dashboard;
      // With `start` empty no worker is started here; apply_poll_result fills in the default
      // beforehand. A worker already in the slot is kept.
      if (!shell.worker && control.start) control.start(shell);
      break;
  }
}

void start_app_agent_worker(ShellState& shell) { default_start_worker(shell); }

void set_poll_result_services(ShellState& shell, PollResultServices services) {
  shell.poll_services = std::make_shared<const PollResultServices>(std::move(services));
}

void apply_poll_result(const PollOutcome& outcome) {
  auto context = ui_context();
  if (!context) return;
  // Held outside the borrow's scope, so that the services outlive it and the menu rebuild can
  // borrow the shell state itself.
  std::shared_ptr<const PollResultServices> services;
  {
    auto shell = context->shell_state->borrow_mut();
    services = shell->poll_services;
    AgentWorkerControl control = services ? services->worker : AgentWorkerControl{};
    if (!control.start) control.start = default_start_worker;
    apply_poll_outcome(*shell, outcome, control);
  }
  if (services && services->rebuild_status_menu) services->rebuild_status_menu(*context);
}

}  // namespace vl::app
