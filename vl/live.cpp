#include "vl/live.h"


#include <fmt/format.h>

#include "core/agent/agents.h"
#include "core/agent/procs.h"
#include "core/local/events.h"
#include "core/local/repo.h"
#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/nodepath.h"
#include "core/shared/paths.h"
#include "core/shared/text.h"
#include "core/transcripts/tools.h"
#include "vl/agent_process.h"
#include "vl/jobs.h"
#include "vl/turn.h"

namespace vl::cli {
namespace {

// Keeps the first failure of a run.
class FirstFailure {
 public:
  void note(std::string line) {
    if (!line_) line_ = std::move(line);
  }
  void note_error(const Error& error) {
    note(localize(fmt::format("vl live: 기록하지 못했습니다: {}", error.message),
                  fmt::format("vl live: could not record the hook call: {}", error.message)));
  }
  void check(const Status& status) {
    if (!status) note_error(status.error());
  }
  std::optional<std::string> take() { return std::move(line_); }

 private:
  std::optional<std::string> line_;
};

SessionEventKind event_kind(LiveStep step) {
  switch (step) {
    case LiveStep::Start:
      return SessionEventKind::Start;
    case LiveStep::Running:
      return SessionEventKind::Running;
    case LiveStep::Tool:
    case LiveStep::Tick:
      return SessionEventKind::Tick;
    case LiveStep::Ask:
    case LiveStep::Waiting:
      return SessionEventKind::Waiting;
    case LiveStep::End:
      break;
  }
  return SessionEventKind::End;
}

// The step as the relay knows it: a tool about to run is a tick, a question to the user a
// wait.
std::string_view relay_action(LiveStep step) {
  switch (step) {
    case LiveStep::Start:
      return "start";
    case LiveStep::Running:
      return "running";
    case LiveStep::Tool:
    case LiveStep::Tick:
      return "tick";
    case LiveStep::Ask:
    case LiveStep::Waiting:
      return "waiting";
    case LiveStep::End:
      break;
  }
  return "end";
}

// The agent of a `vl live` source: Claude Code's for any source that no agent's hooks pass.
const AgentRow& source_agent(std::string_view source) {
  const AgentRow* row = agent_of_source(source);
  return row != nullptr && row->hook_agent ? *row : agent_row(Agent::Claude);
}

bool is_source(std::string_view source, Agent agent) { return source_agent(source).agent == agent; }

// The source that a queued record names: "claude-code", "codex" or "gemini".
std::string_view job_source(std::string_view source) { return source_agent(source).queue_source; }

// Whether an `ask` hook call is the agent asking the user's permission: Claude Code's
// PermissionRequest and its permission notification, Gemini CLI's tool-permission
// notification. The agents' other notifications (Claude Code's idle reminder after a turn,
// a finished login) say nothing about the session's state.
bool asks_permission(const Json& payload) {
  const std::string event = json_text(payload, "hook_event_name");
  if (event != "Notification") return true;
  const std::string type = json_text(payload, "notification_type");
  if (type.empty()) return json_text(payload, "message").find("permission") != std::string::npos;
  return type == "permission_prompt" || type == "ToolPermission";
}

// The turn's reply as the stop hook hands it over: Claude Code's last_assistant_message,
// Gemini CLI's prompt_response.
std::optional<std::string> payload_reply(const Json& payload) {
  for (std::string_view key : {"last_assistant_message", "prompt_response"})
    if (auto text = json_opt_text(payload, key); text && !js_trim(*text).empty()) return text;
  return std::nullopt;
}

// What a Claude Code prompt hook brings. Claude Code hands every hook of a turn the turn's
// prompt_id; a message the user types while the turn runs reaches the prompt hook at once,
// with the running turn's id, whether Claude Code then folds it into that turn or runs it as
// the next one. A background task's result comes back as a hidden <task-notification>
// message that runs the prompt hook too.
enum class PromptKind {
  NewTurn,       // the user's prompt of a new turn
  IntoTurn,      // typed while the turn runs: the turn and its prompt go on
  Notification,  // a hidden notification: the agent works on it, without a prompt or a turn
};

bool is_hidden_notification(const Json& payload) {
  return js_trim(json_text(payload, "prompt")).starts_with("<task-notification>");
}

PromptKind prompt_kind(const Json& payload, const std::optional<LocalSession>& before) {
  const std::string prompt_id = json_text(payload, "prompt_id");
  const bool in_running_turn = before && session_turn_start(*before) && !prompt_id.empty() &&
                               json_text(before->unknown, kTurnPromptIdKey) == prompt_id;
  if (in_running_turn) return PromptKind::IntoTurn;
  return is_hidden_notification(payload) ? PromptKind::Notification : PromptKind::NewTurn;
}

// What a Claude Code hook does to the turn that the record `before` (as the hook found it)
// holds, beyond opening and closing it.
struct ClaudeTurn {
  PromptKind prompt = PromptKind::NewTurn;  // of a prompt hook
  // A stop hook with another prompt_id than the turn recorded: the turn of a message typed
  // during that one, which Claude Code ran once the user interrupted it, before the turn's
  // watch saw the interrupt. The recorded turn ended there; this one is the typed message's,
  // `turn_before` (none when the message is not known).
  bool typed_turn_stops = false;
  std::optional<LocalSession> turn_before;
  // A message typed during the turn that Claude Code still holds: it runs as the next turn
  // as soon as this one stops, and no prompt hook comes for it.
  std::optional<std::string> next_prompt;
  // The recorded turn is over without its stop hook: the typed message's turn stops, or the
  // typed message comes to the prompt hook a second time, with a prompt_id of its own, as
  // Claude Code runs it after the interrupt.
  bool ends_interrupted = false;
};

ClaudeTurn plan_claude_turn(LiveStep step, const Json& payload, const std::optional<LocalSession>& before,
                            const LiveEnv& env) {
  ClaudeTurn plan;
  const bool turn_open = before && session_turn_start(*before);
  const std::optional<std::string> typed = before ? json_opt_text(before->unknown, kQueuedPromptKey) : std::nullopt;
  if (step == LiveStep::Running) {
    plan.prompt = prompt_kind(payload, before);
    plan.ends_interrupted =
        plan.prompt == PromptKind::NewTurn && turn_open && typed && typed == json_opt_text(payload, "prompt");
    return plan;
  }
  if (step != LiveStep::Waiting || !before) return plan;
  const std::string turn_prompt_id = json_text(before->unknown, kTurnPromptIdKey);
  const std::string prompt_id = json_text(payload, "prompt_id");
  if (turn_open && !turn_prompt_id.empty() && !prompt_id.empty() && prompt_id != turn_prompt_id) {
    plan.typed_turn_stops = plan.ends_interrupted = true;
    if (typed) {
      plan.turn_before = *before;
      plan.turn_before->task = prompt_task(*typed);
      plan.turn_before->unknown[std::string(kTurnStartKey)] = format_iso_ms(env.now_ms);
    }
    return plan;
  }
  if (typed) {
    std::string transcript = json_text(payload, "transcript_path");
    if (transcript.empty() && before->transcript) transcript = *before->transcript;
    if (!transcript.empty() && queued_in_transcript(transcript, *typed)) plan.next_prompt = typed;
  }
  return plan;
}

// The command that Codex's approval request or Gemini CLI's confirmation asks about.
std::optional<std::string> asked_command(const Json& payload, std::string_view source) {
  if (is_source(source, Agent::Codex) && json_text(payload, "hook_event_name") == "PermissionRequest")
    return tool_command(json_find(payload, "tool_input"));
  if (is_source(source, Agent::Gemini)) {
    const Json* details = json_object(json_find(payload, "details"));
    if (details && json_text(*details, "type") == "exec") return json_opt_text(*details, "command");
  }
  return std::nullopt;
}

// Claude Code's permission request names the tool and its input, whose start its
// transcript tells; Codex's and Gemini CLI's name the command, whose process tells.
void watch_for_approval(const Json& payload, const LocalSession& session, std::string_view source,
                        const LiveEnv& env) {
  if (!env.follow_approval) return;
  ApprovalWatch watch;
  watch.data_home = env.data_home;
  watch.session_id = session.id;
  watch.asked_at = session.last_seen_at;
  if (!is_source(source, Agent::Claude)) {
    auto command = asked_command(payload, source);
    if (!command || js_trim(*command).empty() || !env.processes) return;
    auto agent = likely_agent_process(env.self_pid, *env.processes);
    if (!agent || !agent->pid) return;
    watch.command = std::string(js_trim(*command));
    watch.agent_pid = *agent->pid;
    watch.activity = std::string(classify_tool("Bash", watch.command));
    env.follow_approval(watch);
    return;
  }
  const std::string tool_name = json_text(payload, "tool_name");
  const Json* tool_input = json_find(payload, "tool_input");
  if (json_text(payload, "hook_event_name") != "PermissionRequest" || tool_name.empty() || !tool_input ||
      !session.transcript)
    return;
  auto size = file_status(*session.transcript);
  if (!size) return;
  watch.transcript = *session.transcript;
  watch.tool_use_id = json_text(payload, "tool_use_id");
  watch.tool_name = tool_name;
  watch.tool_input = *tool_input;
  watch.activity = std::string(classify_tool(tool_name, tool_command(tool_input)));
  watch.offset = size->size;
  env.follow_approval(watch);
}

// The history line of the turn that the record `before` was in, which the user interrupted
// after its last hook; the turn's watch may be writing it too.
void end_interrupted_turn(const LocalSession& before, const LocalSession& session, const LiveEnv& env) {
  auto path = turn_state_path(env.data_home, session.id);
  if (!path || !keeps_turn_history(env.data_home, session.root)) return;
  const std::string ended = before.last_seen_at.empty() ? format_iso_ms(env.now_ms) : before.last_seen_at;
  if (auto turn = open_turn(*path, session_turn_start(before), before.task))
    (void)write_turn_line(*path, *turn, session, env.data_home, ended, std::nullopt, true);
}

// A Claude Code turn's interrupt shows only in its transcript, from where it now ends.
void watch_for_interrupt(const LocalSession& session, const LiveEnv& env) {
  const std::string mark = json_text(session.unknown, kTurnWatchKey);
  if (!env.follow_turn || !session.transcript || mark.empty()) return;
  TurnWatch watch;
  watch.data_home = env.data_home;
  watch.session_id = session.id;
  watch.transcript = *session.transcript;
  watch.mark = mark;
  // Claude Code makes the transcript with the session's first prompt, after its hook.
  if (auto status = file_status(watch.transcript)) watch.offset = status->size;
  env.follow_turn(watch);
}

void remove_if_present(const std::optional<std::string>& path) {
  if (path) (void)remove_file(*path);
}

// The turn's state file after a tick whose edit tool named `files`, for the session record
// `session` that the tick saves: none when the tick adds nothing to the turn.
std::optional<FileWrite> turn_after_tick(const LocalSession& session, std::vector<std::string> files,
                                         const LiveEnv& env) {
  auto path = turn_state_path(env.data_home, session.id);
  if (!path || files.empty()) return std::nullopt;
  auto turn = open_turn(*path, session_turn_start(session), session.task);
  if (!turn || !add_turn_files(*turn, std::move(files), session.root)) return std::nullopt;
  // A folder that cannot be made fails the write, which tells why.
  (void)ensure_dir(dirname(*path));
  return turn_state_write(std::move(*path), *turn);
}

// Keeps the turn of a recorded session up to date past a tick (which saves it with the
// session's record); on the stop hook writes its history line. `before` is the record as the
// stop hook found it, which still names the turn's start.
void follow_turn(LiveStep step, bool interrupted, const LocalSession& session,
                 const std::optional<LocalSession>& before, const Json& payload, std::string_view source,
                 const LiveEnv& env, FirstFailure& failures) {
  auto path = turn_state_path(env.data_home, session.id);
  if (!path) return;
  switch (step) {
    case LiveStep::Running:
      // The session record holds the new turn; a state file left by a turn that was
      // interrupted before its stop hook would only be in the way.
      (void)remove_file(*path);
      return;
    case LiveStep::Waiting: {
      std::optional<TurnState> turn =
          before ? open_turn(*path, session_turn_start(*before), before->task) : read_turn_state(*path);
      if (!turn) return;
      // Codex writes its own history from its rollout files; a second line would repeat it.
      if (!is_source(source, Agent::Codex) && keeps_turn_history(env.data_home, session.root)) {
        std::optional<std::string> reply = payload_reply(payload);
        if (!reply && !is_source(source, Agent::Gemini)) {
          // Claude Code may append the final message after the stop hook has started.
          std::string transcript = json_text(payload, "transcript_path");
          if (transcript.empty() && session.transcript) transcript = *session.transcript;
          if (!transcript.empty()) reply = final_reply_text(transcript, env.transcript_wait_ms);
        }
        if (auto written = write_turn_line(*path, *turn, session, env.data_home, format_iso_ms(env.now_ms),
                                           summarize_reply(reply, 200), interrupted);
            !written)
          failures.note_error(written.error());
        return;
      }
      (void)remove_file(*path);
      return;
    }
    case LiveStep::Start:
    case LiveStep::Tick:  // saved with the session's record
    case LiveStep::Tool:  // the files it names come with its tick
    case LiveStep::Ask:   // the turn goes on once the user has answered
    case LiveStep::End:
      return;
  }
}

void queue_records(const LiveOptions& options, const Json& payload, std::string_view cwd, std::string_view tool_name,
                   const Json* tool_input, const AgentProcess& agent, const LiveEnv& env, FirstFailure& failures) {
  auto project = queue_project(env.data_home, cwd);
  if (!project) {
    failures.note(localize(fmt::format("vl live: 연결 파일을 읽지 못했습니다: {}", project.error().message),
                           fmt::format("vl live: could not read the link file: {}", project.error().message)));
    return;
  }
  if (!*project) return;
  const std::string& project_id = **project;
  const std::string_view source = job_source(options.source);
  auto queue = [&](std::string_view kind, const Json& body, std::optional<std::string> action) {
    failures.check(queue_record(env.data_home, job_record(kind, env.now_ms, body, project_id, source, agent.origin,
                                                          std::move(action))));
  };

  // The relay reads nothing of a tool's answer for live status; leave the bulk out.
  Json live_payload = payload;
  live_payload.erase("tool_response");
  queue("live", live_payload, std::string(relay_action(options.step)));

  if (options.step == LiveStep::Tick) {
    if (is_task_list_tool(tool_name)) queue("capture", payload, std::nullopt);
    std::string_view category = classify_tool(tool_name, std::nullopt);
    auto command = tool_command(tool_input);
    if ((category == "command" || category == "test") && command && runs_git_commit(*command)) {
      if (auto root = find_repo_root(cwd)) {
        if (auto commit = moved_head(env.data_home, *root, env.now_ms)) {
          Json record = job_record("git", env.now_ms, payload, project_id, source, agent.origin, commit->sha);
          record["repoRoot"] = commit->repo_root;
          record["repoHash"] = repo_key(commit->repo_root);
          failures.check(queue_record(env.data_home, record));
        }
      }
    }
  }
  if (options.step == LiveStep::End && options.ingest) queue("ingest", payload, std::nullopt);
}

}  // namespace

std::string_view live_tool_name(std::string_view source) { return source_agent(source).tool; }

std::optional<std::string> run_live(const LiveOptions& given, const HookInput& input, const LiveEnv& env) {
  LiveOptions options = given;
  FirstFailure failures;
  if (input.error) failures.note_error(*input.error);
  ParsedHookInput parsed = parse_hook_input(input.text, input.truncated);
  if (!parsed.complete && !parsed.salvaged) {
    failures.note(localize("vl live: 훅 입력이 JSON 객체가 아닙니다", "vl live: the hook input is not a JSON object"));
    return failures.take();
  }
  const Json& payload = parsed.object;
  if (options.step == LiveStep::Ask && !asks_permission(payload)) return failures.take();
  const std::string session_id = json_text(payload, "session_id");
  if (session_id.empty()) {
    failures.note(localize("vl live: 훅 입력에 session_id 가 없습니다", "vl live: the hook input has no session_id"));
    return failures.take();
  }
  // Claude Code reminds of a question still open a few seconds after asking it: the session
  // waits already, and the watch for the answer goes on.
  if (options.step == LiveStep::Ask && json_text(payload, "hook_event_name") == "Notification")
    if (auto known = load_session(env.data_home, session_id); known && known->status == "waiting")
      return failures.take();
  std::string cwd = json_text(payload, "cwd");
  if (cwd.empty()) cwd = env.cwd;
  // Gemini CLI runs no stop hook for a turn stopped during a command, only the command's
  // AfterTool, after its record of the stop.
  if (options.step == LiveStep::Tick && is_source(options.source, Agent::Gemini))
    if (auto chat = json_opt_text(payload, "transcript_path"); chat && !chat->empty() && gemini_turn_cancelled(*chat)) {
      options.step = LiveStep::Waiting;
      options.interrupted = true;
    }
  const std::string tool_name = json_text(payload, "tool_name");
  const Json* tool_input = json_find(payload, "tool_input");

  // The agent process behind the hook goes into the session's record, found once the
  // project's touch and the record as it stood are written (the process table takes a while
  // to read). From the second hook of a session on, its host record names the agent, and
  // only the processes between it and this one are looked at.
  std::optional<AgentProcess> found_agent;
  bool agent_as_recorded = false;  // the host record names it as it is
  const auto agent = [&]() -> const AgentProcess& {
    if (!found_agent) {
      found_agent.emplace();
      if (env.processes) {
        if (auto recorded = recorded_agent_process(env.data_home, session_id, env.self_pid, *env.processes)) {
          *found_agent = std::move(*recorded);
          agent_as_recorded = true;
        } else {
          *found_agent = find_agent_process(read_process_table(*env.processes), env.self_pid, env.processes);
        }
      }
      if (found_agent->codex_server && env.all_processes)
        *found_agent = find_codex_client(read_process_table(*env.all_processes), *env.all_processes, cwd,
                                         env.data_home, session_id);
    }
    return *found_agent;
  };

  SessionEvent event;
  event.id = session_id;
  event.tool = std::string(live_tool_name(options.source));
  event.cwd = cwd;
  event.kind = event_kind(options.step);
  if (auto transcript = json_opt_text(payload, "transcript_path"); transcript && !transcript->empty())
    event.transcript = std::move(transcript);
  if ((options.step == LiveStep::Tool || options.step == LiveStep::Tick) && !tool_name.empty())
    event.activity = std::string(classify_tool(tool_name, tool_command(tool_input)));

  // A prompt opens a turn and the stop hook closes it; the stop hook needs the record as it
  // was, which still names the turn's start, and so does a Claude Code prompt, which may
  // belong to the running turn.
  const bool claude = options.source == agent_row(Agent::Claude).source;
  std::optional<LocalSession> before;
  if (options.step == LiveStep::Waiting || (claude && options.step == LiveStep::Running))
    before = load_session(env.data_home, session_id);
  const ClaudeTurn plan = claude ? plan_claude_turn(options.step, payload, before, env) : ClaudeTurn{};
  const PromptKind prompt = plan.prompt;
  const std::optional<std::string>& next_prompt = plan.next_prompt;
  // The step as the turn sees it: a message into the running turn or a notification goes on
  // with the turn (and its prompt) as a tick does.
  LiveStep turn_step = options.step;
  bool watch_turn = false;  // a watch for the interrupt follows what this hook starts
  if (options.step == LiveStep::Running && prompt == PromptKind::NewTurn) {
    event.turn = TurnMark::Open;
    event.task = prompt_task(json_opt_text(payload, "prompt"));
    watch_turn = claude;
  } else if (options.step == LiveStep::Running) {
    event.kind = SessionEventKind::Tick;
    turn_step = LiveStep::Tick;
    if (prompt == PromptKind::Notification) {
      event.activity = "thinking";
      watch_turn = !before || !json_opt_text(before->unknown, kTurnWatchKey);
    }
  } else if (options.step == LiveStep::Waiting && next_prompt) {
    event.kind = SessionEventKind::Running;
    event.turn = TurnMark::Open;
    event.task = prompt_task(*next_prompt);
    watch_turn = true;
  } else if (options.step == LiveStep::Waiting) {
    event.turn = TurnMark::Close;
    if (plan.turn_before) event.task = plan.turn_before->task;  // the typed message, run last
  }
  // What the record keeps of a Claude Code turn beside its start (vl/turn.h).
  const std::string prompt_id = json_text(payload, "prompt_id");
  const auto mark_turn = [&](LocalSession& record) {
    if (!claude) return;
    Json& kept = record.unknown;
    if (options.step == LiveStep::Running && prompt == PromptKind::NewTurn) {
      kept.erase(std::string(kQueuedPromptKey));
      if (prompt_id.empty()) {
        kept.erase(std::string(kTurnPromptIdKey));
      } else {
        kept[std::string(kTurnPromptIdKey)] = prompt_id;
      }
    } else if (options.step == LiveStep::Running && prompt == PromptKind::IntoTurn &&
               !is_hidden_notification(payload)) {
      kept[std::string(kQueuedPromptKey)] = json_text(payload, "prompt");
    } else if (options.step == LiveStep::Waiting) {
      for (std::string_view key : {kTurnPromptIdKey, kQueuedPromptKey, kTurnWatchKey}) kept.erase(std::string(key));
    }
    if (watch_turn) kept[std::string(kTurnWatchKey)] = record.last_seen_at;
  };
  // As the event's own origin and pid would be merged.
  const SessionFinish add_agent = [&](LocalSession& record) {
    mark_turn(record);
    if (agent().origin) record.origin = agent().origin;
    if (agent().pid) record.pid = agent().pid;
  };
  // The turn's files and the agent's host record go to the disk with the session's record.
  SessionCompanions companions;
  if (options.step == LiveStep::Tick)
    companions.before_finish = [&](const LocalSession& merged) {
      std::vector<FileWrite> writes;
      if (auto turn = turn_after_tick(merged, edited_files(tool_name, tool_input), env))
        writes.push_back(std::move(*turn));
      return writes;
    };
  // A session that names no agent yet goes to the disk with the one its hook most likely runs
  // under, found in a few status files, while the whole look-up runs: a right guess spares the
  // record a second flush.
  companions.guess = [&](LocalSession& record) {
    mark_turn(record);
    if (record.pid || !env.processes) return;
    if (auto likely = likely_agent_process(env.self_pid, *env.processes)) {
      if (likely->origin) record.origin = likely->origin;
      record.pid = likely->pid;
    }
  };
  if (options.step != LiveStep::End)
    companions.after_finish = [&](const LocalSession&) {
      std::vector<FileWrite> writes;
      // Without a process source nothing is known of the agent: its record stays.
      if (!env.processes) return writes;
      const AgentProcess& found = agent();
      if (agent_as_recorded) return writes;  // the record says just this already
      if (auto host = host_record_write(env.data_home, session_id, found)) writes.push_back(std::move(*host));
      return writes;
    };
  SessionEventResult result = record_session_event(event, env.data_home, env.now_ms, true, add_agent, companions);
  if (result.error) failures.note_error(*result.error);

  if (options.step == LiveStep::End) {
    remove_if_present(host_record_path(env.data_home, session_id));
    remove_if_present(turn_state_path(env.data_home, session_id));
  } else if (result.recorded() && result.session) {
    if (plan.ends_interrupted) end_interrupted_turn(*before, *result.session, env);
    follow_turn(turn_step, options.interrupted, *result.session, plan.typed_turn_stops ? plan.turn_before : before,
                payload, options.source, env, failures);
  }
  if (options.step == LiveStep::Running && is_source(options.source, Agent::Gemini) && env.follow_cancel &&
      result.recorded() && result.session && result.session->transcript) {
    if (auto size = file_status(*result.session->transcript)) {
      CancelWatch watch{.data_home = env.data_home,
                        .session_id = result.session->id,
                        .chat = *result.session->transcript,
                        .offset = size->size,
                        .turn_start = session_turn_start(*result.session).value_or("")};
      env.follow_cancel(watch);
    }
  }
  if (watch_turn && result.recorded() && result.session) watch_for_interrupt(*result.session, env);

  if (options.step == LiveStep::Ask && result.recorded() && result.session)
    watch_for_approval(payload, *result.session, options.source, env);

  queue_records(options, payload, cwd, tool_name, tool_input, agent(), env, failures);
  return failures.take();
}

void end_stopped_gemini_turn(const CancelWatch& watch, const LiveEnv& env) {
  const auto session = load_session(env.data_home, watch.session_id);
  if (!session) return;
  Json payload = {{"session_id", watch.session_id},
                  {"transcript_path", watch.chat},
                  {"cwd", session->cwd},
                  {"hook_event_name", "AfterAgent"}};
  LiveOptions options;
  options.step = LiveStep::Waiting;
  options.source = agent_row(Agent::Gemini).source;
  options.interrupted = true;
  (void)run_live(options, HookInput{stringify(payload), false, std::nullopt}, env);
}

}  // namespace vl::cli
