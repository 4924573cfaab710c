/*
 * Runs the background worker from taking the agent lock to a stop with a deadline.
 * start_agent_worker takes the lock first, then starts the relays and the named threads, which
 * share one stop source, one activity count and, for heartbeat and commands, one config, log and
 * `connected` flag. The heartbeat loop raises that flag on a successful send, and the command loop
 * receives the same flag. On the way down, request_stop signals everything without waiting,
 * stop_within waits on the activity count, and only then are threads joined.
 */
#include "core/agent/worker.h"

#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <fmt/format.h>

#include <condition_variable>
#include <system_error>
#include <thread>
#include <variant>

#include "core/agent/agent_lock.h"
#include "core/agent/commands.h"
#include "core/agent/cursor_history.h"
#include "core/agent/procs.h"
#include "core/local/registry.h"
#include "core/server/config.h"
#include "core/server/processor.h"
#include "core/server/record_api.h"
#include "core/server/relay.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/ids.h"
#include "core/shared/js.h"
#include "core/shared/text.h"
#include "core/shared/thread_name.h"

namespace vl {
namespace {

constexpr std::size_t kErrorTextUnits = 80;

// Counts the worker's threads that still run and the relays' sends in flight, so that a
// stop can wait for them with a deadline (a jthread cannot be joined with one).
class Activity {
 public:
  void enter() {
    std::lock_guard lock(mutex_);
    ++busy_;
  }
  void leave() {
    {
      std::lock_guard lock(mutex_);
      --busy_;
    }
    idle_.notify_all();
  }
  // False when the deadline passes with something still counted. A count already at zero returns
  // at once, even with a zero deadline, because the predicate is tested before waiting.
  bool wait_idle(std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, deadline, [&] { return busy_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int busy_ = 0;  // guarded by mutex_
};

// Pairs enter with leave even when the counted work throws; a missed leave would make each later
// wait_idle run to its full deadline.
struct ActivityScope {
  explicit ActivityScope(Activity& a) : activity(a) { activity.enter(); }
  ~ActivityScope() { activity.leave(); }
  Activity& activity;
};

// Calling an empty std::function throws, so callers get a sink that can be called without a test.
LogSink quiet_unless(LogSink sink) {
  if (sink) return sink;
  return [](std::string_view) {};
}

// An unset or relative XDG_RUNTIME_DIR fails the '/' test and falls back to the data folder, as
// does a path that is no folder.
std::string private_parent_for(const std::string& data_home) {
  std::string runtime = env_or_empty("XDG_RUNTIME_DIR");
  if (runtime.starts_with('/') && is_directory(runtime)) return runtime;
  return data_home;
}

}  // namespace

// ---- log, sleep, heartbeat ------------------------------------------------------------

void WorkerLog::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (sink_) sink_(line);
}

void WorkerLog::error_once(const ApiError& error) {
  std::string full = api_error_text(error);
  // The cut comes before the comparison, so two errors that differ only after 80 units count as
  // the same one.
  std::string text(truncate_utf16(full, kErrorTextUnits));
  std::lock_guard lock(mutex_);
  if (text == last_) return;
  if (sink_) sink_("  (" + text + ")");
  // Remembered even when there is no sink. An error A, again A, reached_again, then A gives three
  // lines: the error, the recovery, the error.
  last_ = std::move(text);
}

void WorkerLog::reached_again() {
  std::lock_guard lock(mutex_);
  // An empty last_ means no error was logged since the last recovery, so callers may call this
  // after each success without filling the log.
  if (last_.empty()) return;
  if (sink_) sink_("  (다시 서버에 닿음)");
  last_.clear();
}

bool sleep_or_stop(std::stop_token stop, std::chrono::milliseconds d) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // The predicate is constantly false, so a spurious wake goes back to waiting; only the timeout
  // or the stop token ends it. Nobody else can reach the local mutex and condition, which is why
  // the stop token must do the waking.
  wake.wait_for(lock, stop, d, [] { return false; });
  return !stop.stop_requested();
}

std::string machine_label(std::string_view host) {
  constexpr std::string_view kLocal = ".local";
  // One suffix at most is removed: "box.local.local" becomes "box.local", and a bare ".local"
  // becomes an empty label.
  if (host.ends_with(kLocal)) host.remove_suffix(kLocal.size());
  return std::string(host);
}

Json machine_heartbeat(const WorkerConfig& config, const std::vector<OpenFolder>& folders) {
  Json body = Json::object();
  body["label"] = config.label;
  body["platform"] = config.platform;
  body["agent_version"] = config.agent_version;
  body["note"] = nullptr;
  Json list = Json::array();
  for (const OpenFolder& f : folders) list.push_back(Json{{"folder", f.folder}, {"app", f.app}});
  body["open_folders"] = std::move(list);
  return body;
}

std::optional<std::string> ensure_machine_id(const std::string& data_home) {
  std::optional<std::string> id;
  auto written = update_config(
      data_home,
      [&](CoreConfig& config) {
        // Returning false tells update_config that there is nothing to store; `id` stays empty
        // here, so the caller gets none.
        if (!config.is_object()) return false;  // no config.json: not logged in
        if (auto current = json_opt_text(config, "machineId"); current && !current->empty()) {
          id = current;
          return false;
        }
        id = "mac_" + new_ulid();
        config["machineId"] = *id;
        return true;
      },
      Json());
  // `id` is already set by the time the file is written, so this test keeps an identifier that was
  // never stored from being handed out.
  if (!written) return std::nullopt;
  return id;
}

void heartbeat_loop(std::stop_token stop, const WorkerConfig& config, std::atomic<bool>& connected,
                    WorkerLog& log) {
  // Both values live only as long as the loop, so a restarted worker sends its first heartbeat
  // without waiting for a change.
  std::optional<std::chrono::steady_clock::time_point> last_sent;
  std::string last_signature;
  while (!stop.stop_requested()) {
    std::vector<OpenFolder> folders = config.list_open_folders ? config.list_open_folders()
                                                               : std::vector<OpenFolder>{};
    Json body = machine_heartbeat(config, folders);
    // The signature is the serialized list, so a changed order or app counts as a change just as a
    // new folder does.
    std::string signature = stringify(body["open_folders"]);
    auto now = std::chrono::steady_clock::now();
    // With the defaults, an unchanged list is looked at every 2 s but sent about once a minute;
    // exactly 60 s is not yet enough.
    if (!last_sent || now - *last_sent > config.heartbeat_every || signature != last_signature) {
      // Folds a failure to open the client and a failure to send into one result, so both are
      // logged and retried alike.
      ApiResult<void> sent = [&]() -> ApiResult<void> {
        auto api = config.open_machine_api();
        if (!api) return std::unexpected(api.error());
        return (*api)->put_machine(config.machine_id, body);
      }();
      // Time and signature move on only after success. A failed send leaves them as they were, so
      // the next cycle tries again instead of waiting out heartbeat_every.
      if (sent) {
        last_sent = now;
        last_signature = std::move(signature);
        connected.store(true, std::memory_order_release);
      } else if (!stop.stop_requested()) {
        // A request cut short by a stop also ends in an error; the stop test above keeps that out
        // of the log.
        log.error_once(sent.error());
      }
    }
    sleep_or_stop(stop, config.timing.beat_every);
  }
}

// ---- the handle -----------------------------------------------------------------------

struct WorkerHandle::State {
  std::string data_home;
  std::stop_source stop;  // "agent-beat", "agent-commands", "cursor-watch" and their requests
  AgentLockHold lock;
  // Shared with the threads and the relay callbacks, so the counter outlives whichever of them
  // calls leave last.
  std::shared_ptr<Activity> activity = std::make_shared<Activity>();
  RelayHandle mcp_relay;
  RelayHandle jobs_relay;
  std::vector<std::jthread> threads;
  bool agent_threads = false;
  bool cursor = false;

  // Joins before any member is destroyed, while the lock, relays and threads are all still whole.
  ~State() { join(); }

  void request_stop() {
    // Reaches the named threads and their requests only; the relays have their own stop request,
    // made next.
    stop.request_stop();
    for (RelayHandle* relay : {&jobs_relay, &mcp_relay})
      if (relay->relay()) relay->relay()->request_stop();
    // Released before the threads have ended, so a worker still finishing in the `late` list does
    // not hold agent.lock.
    lock.release();
  }

  void join() {
    // Signals first, since joining threads that were never told to stop would block forever. A
    // second call finds no joinable thread.
    request_stop();
    for (std::jthread& t : threads)
      if (t.joinable()) t.join();
    jobs_relay.stop();
    mcp_relay.stop();
  }

  // Starts a named thread that runs `body` with the worker's stop token.
  bool spawn(const char* name, std::function<void(std::stop_token)> body, const LogSink& log) {
    std::shared_ptr<Activity> counter = activity;
    // Counted before the thread exists: if the thread did it itself, a stop right after the start
    // could see zero and take the worker for idle.
    counter->enter();
    try {
      // The body gets the token of State::stop, not the jthread's own, so one request reaches all
      // threads. `name` is kept as a pointer and must outlive the thread; the callers pass
      // literals.
      threads.emplace_back([counter, name, body = std::move(body), token = stop.get_token(), log] {
        name_this_thread(name);
        // An exception leaving a thread function would terminate the process; here it ends this
        // thread alone, and leave still runs.
        try {
          body(token);
        } catch (...) {
          log(fmt::format("{} 스레드가 예외로 끝났다", name));
        }
        counter->leave();
      });
      return true;
    } catch (const std::system_error&) {
      // No thread will run to undo the enter above, so it is undone here.
      counter->leave();
      log(fmt::format("agent thread: {}", name));
      return false;
    }
  }
};

WorkerHandle::WorkerHandle(std::unique_ptr<State> state) : state_(std::move(state)) {}
WorkerHandle::WorkerHandle(WorkerHandle&&) noexcept = default;
// Assigning over a running worker destroys its State, which blocks until its threads are joined.
WorkerHandle& WorkerHandle::operator=(WorkerHandle&&) noexcept = default;
WorkerHandle::~WorkerHandle() = default;

// This and the next two accessors use state_ unchecked, so they need a handle that has not been
// moved from; the stopping methods accept one.
const std::string& WorkerHandle::data_home() const { return state_->data_home; }
bool WorkerHandle::runs_agent_threads() const { return state_->agent_threads; }
bool WorkerHandle::watches_cursor() const { return state_->cursor; }

void WorkerHandle::request_stop() {
  if (state_) state_->request_stop();
}

bool WorkerHandle::stop_within(std::chrono::milliseconds deadline) {
  if (!state_) return true;
  state_->request_stop();
  // On false nothing is torn down: the handle still owns the running threads, and join or the
  // destructor must finish the work.
  if (!state_->activity->wait_idle(deadline)) return false;
  state_->join();  // everything has ended or is about to
  return true;
}

void WorkerHandle::join() {
  if (state_) state_->join();
}

// ---- start and stop -------------------------------------------------------------------

std::optional<WorkerHandle> start_agent_worker(WorkerServices services,
                                               std::optional<std::uint32_t>& stood_down_pid) {
  const std::string data_home = services.data_home;
  LogSink app_log = quiet_unless(services.app_log);
  LogSink worker_log = quiet_unless(services.worker_log);
  std::function<std::int64_t()> now = services.now_ms;
  if (!now) now = [] { return static_cast<std::int64_t>(now_ms()); };

  // Comes before anything is started, so standing down has nothing to undo.
  auto taken = take_agent_lock(data_home, now());
  if (auto* busy = std::get_if<AgentLockBusy>(&taken)) {
    // 0 stands for an unknown holder. An empty stood_down_pid differs from 0 too, so the first
    // such stand-down is logged and repeats stay silent.
    const std::uint32_t pid = busy->holder ? busy->holder->pid : 0;
    if (stood_down_pid != pid) {
      app_log(fmt::format("에이전트는 다른 프로세스가 돌린다 ({} pid {})",
                          busy->holder ? busy->holder->kind : "?",
                          busy->holder ? std::to_string(pid) : "?"));
      if (busy->holder && busy->holder->kind == "cli" && services.notify)
        services.notify("Vorlane",
                        localize("vl agent 가 따로 돌고 있어 앱은 에이전트를 켜지 않았습니다. 메뉴에서 정리할 수 있습니다.",
                                 "vl agent is already running, so the app did not start its own. You can "
                                 "clean this up from the menu."));
    }
    stood_down_pid = pid;
    return std::nullopt;
  }

  // Owns the lock and threads from here on; if a later step throws, its destructor stops and joins
  // what was already started.
  auto state = std::make_unique<WorkerHandle::State>();
  state->data_home = data_home;
  state->lock = std::move(std::get<AgentLockHold>(taken));
  const std::string host = services.host_name ? *services.host_name : host_name();
  const std::stop_token stop = state->stop.get_token();

  ProcessorContext processor{data_home, host, now};
  auto relay_config = [&](std::string folder) {
    RelayConfig config;
    config.folder = std::move(folder);
    config.sweep_interval = services.timing.relay_sweep;
    config.processor = [processor, activity = state->activity](const std::string& path, std::stop_token s) {
      // Counts the job being processed, so stop_within waits for it as it does for the named
      // threads.
      ActivityScope scope(*activity);
      return process_job_file(processor, path, s);
    };
    config.log = worker_log;
    config.owner_alive = [](std::int32_t pid) { return is_pid_alive(pid); };
    config.watch = true;
    return config;
  };
  const std::string jobs = join_path(data_home, "jobs");
  state->mcp_relay = start_relay(relay_config(join_path(jobs, "mcp")));
  state->jobs_relay = start_relay(relay_config(jobs));

  // The relays above run without a machine identifier; only the heartbeat and command threads
  // depend on it.
  if (auto machine_id = ensure_machine_id(data_home); !machine_id) {
    worker_log(localize("로그인 전이라 창 전환 부탁은 받지 않습니다", "Not logged in; window requests are off"));
  } else {
    auto config = std::make_shared<WorkerConfig>();
    config->machine_id = *machine_id;
    config->label = machine_label(host);
    config->platform = "linux";
    config->agent_version = services.agent_version;
    config->heartbeat_every = services.heartbeat_every;
    // Captures the worker's stop token by value, so a stop reaches a request in flight and the
    // closure needs no access to State.
    config->open_machine_api = [data_home, stop, worker_log] {
      ApiOptions options;
      options.log = worker_log;
      options.stop = stop;
      return open_machine_api(data_home, options);
    };
    config->list_open_folders = services.list_open_folders
                                    ? services.list_open_folders
                                    : std::function<std::vector<OpenFolder>()>([] { return list_open_folders(); });
    config->make_platform = services.make_platform ? services.make_platform : open_platform(data_home);
    config->focus_app = services.focus_app;
    if (!config->focus_app)
      config->focus_app = [] {
        // The default answers with a failed outcome inside a successful ApiResult, so the command
        // sees a code rather than a server error.
        SwitchOutcome outcome;
        outcome.code = "err.notSupportedOS";
        return ApiResult<SwitchOutcome>(outcome);
      };
    config->log = worker_log;
    config->poll_wait = services.poll_wait;
    config->timing = services.timing;
    config->now_ms = now;
    std::shared_ptr<const WorkerConfig> shared = config;
    auto log = std::make_shared<WorkerLog>(worker_log);
    auto connected = std::make_shared<std::atomic<bool>>(false);
    state->agent_threads = true;
    // The closures share ownership of config, log and flag, because the threads outlive this
    // function.
    state->spawn("agent-beat",
                 [shared, log, connected](std::stop_token s) { heartbeat_loop(s, *shared, *connected, *log); },
                 worker_log);
    state->spawn("agent-commands",
                 [shared, log, connected](std::stop_token s) { command_poll_loop(s, *shared, *connected, *log); },
                 worker_log);
  }

  // Independent of the machine identifier: the watcher can run while the heartbeat and command
  // threads do not.
  if (is_cursor_watch_on(data_home)) {
    CursorWatchContext context;
    context.user_dir = services.cursor_user_dir ? *services.cursor_user_dir : cursor_user_dir();
    context.host_name = host;
    context.private_parent = services.private_parent ? *services.private_parent : private_parent_for(data_home);
    context.log = worker_log;
    context.open_record_api = [data_home, stop, worker_log] {
      ApiOptions options;
      options.log = worker_log;
      options.stop = stop;
      return open_record_api(data_home, options);
    };
    context.now_ms = now;
    context.every = services.timing.cursor_every;
    context.rescan_every = services.timing.cursor_rescan;
    state->cursor = state->spawn(
        "cursor-watch", [context](std::stop_token s) { watch_cursor_history(context, s); }, worker_log);
  }

  // Forgetting the pid makes a later stand-down for the same holder logged again.
  stood_down_pid.reset();
  app_log("중계·에이전트를 켰다");
  return WorkerHandle(std::move(state));
}

void stop_agent_worker(std::optional<WorkerHandle>& slot, std::vector<WorkerHandle>& late,
                       std::chrono::milliseconds deadline) {
  if (!slot) return;
  WorkerHandle handle = std::move(*slot);
  // Moving out of an optional leaves it engaged, so the slot is emptied explicitly.
  slot.reset();
  if (!handle.stop_within(deadline)) late.push_back(std::move(handle));
}

}  // namespace vl
