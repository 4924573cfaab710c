// The background agent worker: what makes this machine a participant of a team server.
// It takes agent.lock (core/agent/agent_lock.h), relays the agents' queued hook records
// (the relays on jobs/mcp and jobs), tells the server which editor folders are open here
// (thread "agent-beat"), carries out the commands the server queues for this machine
// (thread "agent-commands", core/agent/commands.h) and, when cursor-watch.on exists at the
// start, reports Cursor's chat sessions (thread "cursor-watch", core/agent/cursor_history.h).
//
// The application starts it with start_agent_worker on its user-interface thread, passing
// what it supplies (log sinks, the notification, its focus function) in WorkerServices, and
// keeps the returned WorkerHandle in its worker slot. The handle owns every thread of the
// worker: stopping sets one stop flag, wakes every sleeper, aborts the team-server request
// in flight (through the request's stop token) and the relays' sends and git children, and
// joins. stop_agent_worker does that with a short deadline so that the user-interface thread
// never waits long; threads that are still finishing are handed to a list that the
// application destroys (joins) at exit.
//
// Log lines of the worker are Korean only, except where a text says otherwise.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/editor.h"
#include "core/agent/platform.h"
#include "core/agent/window_switch.h"
#include "core/server/error.h"
#include "core/server/machine_api.h"
#include "core/shared/json.h"

namespace vl {

using LogSink = std::function<void(std::string_view line)>;
using MachineApiOpener = std::function<ApiResult<std::unique_ptr<MachineApi>>()>;
// Brings the application's own board to the front.
using FocusApp = std::function<ApiResult<SwitchOutcome>()>;

// The pauses of the worker's threads. Tests shorten them; the application keeps these.
struct WorkerTiming {
  std::chrono::milliseconds beat_every{2'000};      // heartbeat cycle
  std::chrono::milliseconds connect_check{200};     // command thread, before the first heartbeat
  std::chrono::milliseconds error_pause{2'000};     // after a failed poll
  std::chrono::milliseconds login_pause{15'000};    // after a poll that found no login
  std::chrono::milliseconds cursor_every{2'000};    // Cursor watcher cycle
  std::chrono::milliseconds cursor_rescan{30'000};  // Cursor workspace list
  std::chrono::milliseconds relay_sweep{5'000};     // the relays' longest time between sweeps
};

// The settings that the heartbeat and command threads share; immutable once built.
struct WorkerConfig {
  std::string machine_id;
  std::string label;     // host name without one trailing ".local"
  std::string platform;  // the operating system as sent to the server: "linux"
  std::string agent_version;
  std::chrono::milliseconds heartbeat_every{60'000};  // resend an unchanged list after more than this
  MachineApiOpener open_machine_api;                  // a fresh client per call
  std::function<std::vector<OpenFolder>()> list_open_folders;
  PlatformFactory make_platform;
  FocusApp focus_app;
  LogSink log;
  std::uint32_t poll_wait = 25;  // seconds the server may hold the command poll
  WorkerTiming timing;
  std::function<std::int64_t()> now_ms;  // wall clock in ms since the epoch
};

// The log sink shared by the heartbeat and command threads, with the last error line, so
// that one error repeated every cycle is written once. Thread-safe: the lock is held while a
// line is written.
class WorkerLog {
 public:
  explicit WorkerLog(LogSink sink) : sink_(std::move(sink)) {}
  void write(std::string_view line);
  // "  (<text>)" with the error's text cut to 80 UTF-16 units, unless it repeats the last.
  void error_once(const ApiError& error);
  // After a logged error: "  (다시 서버에 닿음)" once, and the last error forgotten.
  void reached_again();

 private:
  LogSink sink_;
  std::mutex mutex_;
  std::string last_;  // guarded by mutex_
};

// Sleeps for `d` unless stop is requested first; false when stop was requested.
bool sleep_or_stop(std::stop_token stop, std::chrono::milliseconds d);

// The host name with one trailing ".local" removed.
std::string machine_label(std::string_view host);

// The heartbeat body: {"label", "platform", "agent_version", "note": null, "open_folders":
// [{"folder", "app"}...]}.
Json machine_heartbeat(const WorkerConfig& config, const std::vector<OpenFolder>& folders);

// `machineId` of config.json when it is a non-empty text; otherwise a new "mac_" + ULID is
// stored there (in place, or appended as the last key) and returned. None when config.json
// is missing or no object, or the new identifier could not be written.
std::optional<std::string> ensure_machine_id(const std::string& data_home);

// Body of "agent-beat": every beat_every, lists the open folders and sends the heartbeat when
// none was sent yet, the list changed, or more than heartbeat_every passed since the last
// successful send; the first success sets `connected`. Returns when stop is requested.
void heartbeat_loop(std::stop_token stop, const WorkerConfig& config, std::atomic<bool>& connected,
                    WorkerLog& log);

// What the application lends the worker. The empty optional members are the machine's own.
struct WorkerServices {
  std::string data_home;
  std::string agent_version = VORLANE_VERSION;
  LogSink app_log;     // one line into app.log
  LogSink worker_log;  // the worker's and relays' log sink (also into app.log)
  std::function<void(std::string_view title, std::string_view body)> notify;
  FocusApp focus_app;

  std::function<std::vector<OpenFolder>()> list_open_folders;  // default: list_open_folders()
  PlatformFactory make_platform;                                // default: open_platform(data_home)
  std::optional<std::string> host_name;                         // default: host_name()
  std::optional<std::string> cursor_user_dir;                   // default: cursor_user_dir()
  // Where the Cursor watcher makes its private folder; default XDG_RUNTIME_DIR when it is an
  // absolute folder, else the data folder.
  std::optional<std::string> private_parent;
  std::function<std::int64_t()> now_ms;  // default: the system clock
  std::chrono::milliseconds heartbeat_every{60'000};
  std::uint32_t poll_wait = 25;
  WorkerTiming timing;
};

// A running worker. Movable; the destructor stops and joins it.
class WorkerHandle {
 public:
  WorkerHandle(WorkerHandle&&) noexcept;
  WorkerHandle& operator=(WorkerHandle&&) noexcept;
  ~WorkerHandle();

  const std::string& data_home() const;
  // Whether the heartbeat and command threads run (a machine identifier existed).
  bool runs_agent_threads() const;
  bool watches_cursor() const;

  // Sets the stop flags, wakes every sleeper, aborts the requests in flight and releases
  // agent.lock (deleting it when it names this process). Returns at once; idempotent.
  void request_stop();
  // request_stop, then waits at most `deadline` for every thread to end. True when all have
  // ended and are joined; false when some still run (destroy or join() the handle later).
  bool stop_within(std::chrono::milliseconds deadline);
  // request_stop and join every thread.
  void join();

  struct State;

 private:
  friend std::optional<WorkerHandle> start_agent_worker(WorkerServices services,
                                                        std::optional<std::uint32_t>& stood_down_pid);
  explicit WorkerHandle(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Starts the worker for services.data_home, or stands down when another live process (or
// another worker of this one) holds agent.lock: then nothing starts, `stood_down_pid` is set
// to the holder's pid, and the first stand-down for a holder writes one app.log line (and,
// for the companion program's agent, a notification). Otherwise takes the lock, starts both
// relays, the heartbeat and command threads when a machine identifier exists (else the log
// line "Not logged in; window requests are off"), the Cursor watcher when cursor-watch.on
// exists, clears `stood_down_pid` and writes "중계·에이전트를 켰다" to app.log.
// The caller stops the previous worker first. User-interface thread; blocks only for files.
std::optional<WorkerHandle> start_agent_worker(WorkerServices services,
                                               std::optional<std::uint32_t>& stood_down_pid);

// Stops the worker in `slot` (nothing when empty) and empties the slot, waiting at most
// `deadline`; a worker whose threads have not ended by then is moved to `late`, whose
// destruction (at exit) joins it.
void stop_agent_worker(std::optional<WorkerHandle>& slot, std::vector<WorkerHandle>& late,
                       std::chrono::milliseconds deadline = std::chrono::milliseconds(300));

}  // namespace vl
