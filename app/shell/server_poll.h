// The team-server project poll and what its results do.
//
// The "poll" thread (poll_server_projects) reads the team server's dashboard every 20 s, or
// at once when its wake-up channel gets a message, and hands each round's PollOutcome to the
// user-interface thread (apply_poll_result). When the server's project list changed since
// the last synchronisation, the round first registers each team project whose folder this
// machine knows as a local project (via "server"), remembers the folder-to-project mapping in
// local/server-projects.json, and, when no card order is saved yet, lays the cards out in the
// server's order.
//
// apply_poll_result keeps ShellState in step with the outcome: the login flag, the last
// dashboard for the status menu, one log line when the server is lost (or its error changes)
// and one when it is back; it starts the background agent worker on a successful poll and
// stops it in server-less mode or without a login. Failed polls leave the worker running.
//
// Nothing here reports a failure to the caller: network and server errors become a Message
// outcome, file errors while synchronising are ignored (the next change of the project list
// tries again), and per-project lookups that fail simply give that project no card.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "app/base/jobs.h"
#include "app/base/log.h"
#include "core/server/api.h"
#include "core/shared/json.h"

namespace vl::app {

struct ShellState;
struct UiContext;

// The outcome of one poll round.
struct PollOutcome {
  enum class Kind {
    Serverless,  // server-less mode is on; nothing was asked
    SignedOut,   // no configuration, no login session, or the server says nobody is logged in
    Message,     // an error or the no-projects text, to show and log instead of a dashboard
    Dashboard,   // the server's dashboard answer, as received
  };
  Kind kind = Kind::SignedOut;
  std::string message;           // Message, in the current language
  std::string log_text;          // Message: what the log says instead, when it says more
  Json dashboard = Json::object();  // Dashboard
  // Decided from this machine's files alone (server-less mode, or no login session in
  // config.json), without asking the server: only a change of those files can change it.
  bool from_files = false;

  static PollOutcome serverless() { return {Kind::Serverless, {}, {}, Json::object(), true}; }
  static PollOutcome signed_out() { return {Kind::SignedOut, {}, {}, Json::object()}; }
  static PollOutcome text(std::string message) { return {Kind::Message, std::move(message), {}, Json::object()}; }
  // The failure told in the user's words; the log keeps the transport's own.
  static PollOutcome failure(const ApiError& error);
  static PollOutcome answer(Json dashboard) { return {Kind::Dashboard, {}, {}, std::move(dashboard)}; }
};

// What the poll remembers across rounds: the project-list signature of the last completed
// synchronisation (empty before the first).
struct PollMemory {
  std::string signature;
};

// This machine's identifier for the team server; none when it cannot be had (no
// config.json). Called on the poll thread.
using MachineIdSource = std::function<std::optional<std::string>(const std::string& data_home)>;

// The user text of a dashboard without projects, in the current language.
std::string no_projects_text();

// The signature of a project list: "id:name" of each project (each part empty unless a
// text), sorted by bytes, joined with "|". Two lists that differ only in order are equal.
std::string project_list_signature(const Json& projects);

// Brings the local store in step with the server's projects (the array of the dashboard's
// "projects"): looks up each project's folder on this machine, registers the folders not yet
// in server-projects.json, writes that file, and writes the card order when none is saved.
// Folders are taken only as absolute paths of existing folders. Logs what it registered and
// when it set the order. Any thread; blocks for one request per project.
void sync_server_projects(const ApiClient& client, const Json& projects, const std::string& machine_id,
                          const std::string& data_home, const LogPath& log);

// One round of the poll (without the hand-over and the wait). `stop` aborts a request in
// flight (the round then ends with a Message). Any thread; blocks for the requests.
PollOutcome run_poll_round(const std::string& data_home, const LogPath& log, PollMemory& memory,
                           const MachineIdSource& machine_id, std::stop_token stop = {});

// The loop of the "poll" thread: a round at once, each outcome handed to `deliver`, then a
// wait of at most `every` on `wake`; a message ends the wait early and every further message
// already queued is taken out, so a burst of wake-ups costs one round. After an outcome
// decided from the files alone, the loop sleeps instead until config.json or the server-less
// flag changes or a message comes (every `every` when the data folder cannot be watched),
// and such an outcome is handed over only when it differs from the one before. Returns when
// `stop` is requested.
struct PollLoop {
  std::chrono::milliseconds every{20'000};
  MachineIdSource machine_id;
  std::function<void(PollOutcome)> deliver;
};
void run_poll_loop(const std::string& data_home, const LogPath& log, WakeupChannel& wake,
                   std::stop_token stop, const PollLoop& loop);

// The application's body of the "poll" thread: run_poll_loop with the 20-s wait, this
// machine's identifier, and each outcome posted to apply_poll_result on the user-interface
// thread (dropped when no event loop exists).
void run_server_poll(const std::string& data_home, const LogPath& log, WakeupChannel& wake,
                     std::stop_token stop);

// The "poll" thread's body as start-up runs it: run_server_poll on the channel that
// ShellState::poll_wakeup shares with the menus that ask for a poll at once.
void poll_server_projects(const std::string& data_home, LogPath log,
                          std::shared_ptr<WakeupChannel> wakeup, std::stop_token stop);

// How poll results start and stop the background agent worker. `start` fills
// ShellState::worker (or leaves it empty when the worker stands down); `stop` stops the
// worker in the slot and empties it. Both run on the user-interface thread with ShellState
// borrowed and must not touch other user-interface state.
struct AgentWorkerControl {
  std::function<void(ShellState&)> start;
  std::function<void(ShellState&)> stop;
};

// Applies one outcome to `shell` (the body of apply_poll_result, without the menu).
// User-interface thread.
void apply_poll_outcome(ShellState& shell, const PollOutcome& outcome, const AgentWorkerControl& control);

// What apply_poll_result uses beyond ShellState: the worker control and the rebuild of the
// status menu. Start-up may install them once on the user-interface thread, in the shell
// state (ShellState::poll_services); without a start the core library's agent worker is
// started into the slot, without a stop stop_agent_worker (app/base/jobs.h) is used, and
// without a rebuild no menu is rebuilt.
struct PollResultServices {
  AgentWorkerControl worker;
  std::function<void(const UiContext&)> rebuild_status_menu;
};
void set_poll_result_services(ShellState& shell, PollResultServices services);

// Starts the core library's agent worker into ShellState::worker (empty beforehand), as a
// successful poll does. User-interface thread.
void start_app_agent_worker(ShellState& shell);

// The posted continuation of the "poll" thread: without a UiContext (not the user-interface
// thread, or the application is not running) the outcome is dropped; otherwise it is applied
// with ShellState borrowed, the borrow is released, and the status menu is rebuilt.
void apply_poll_result(const PollOutcome& outcome);

}  // namespace vl::app
