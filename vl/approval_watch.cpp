/*
 * Each look first checks that the stored session is still waiting on the same question, then
 * searches for a sign that the tool started: a transcript line when the watch names no command, or
 * a new process near the agent when it does. A sign is recorded as a tick of the session; without
 * one the caller looks again. The watch itself carries the read offset and the first process list
 * from look to look, so the same object must be passed each time.
 */
#include "vl/approval_watch.h"

#include <algorithm>

#include "core/local/events.h"
#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/os/linux/proc_processes.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/json.h"
#include "vl/detached.h"

namespace vl::cli {
namespace {

bool is_call_start(const std::string& line, const ApprovalWatch& watch) {
  // A cheap text test spares parsing most lines; the parse then confirms that the words are the
  // record's type and not some other value.
  if (line.find("\"call-started\"") == std::string::npos) return false;
  auto parsed = parse_json(line, DuplicateKeys::LastWins);
  if (!parsed || !parsed->is_object() || json_text(*parsed, "type") != "call-started") return false;
  // An id settles the match alone. Without one both name and input must be equal, and a record
  // without input never matches.
  if (!watch.tool_use_id.empty()) return json_text(*parsed, "toolUseId") == watch.tool_use_id;
  const Json* input = json_find(*parsed, "input");
  return json_text(*parsed, "name") == watch.tool_name && input && *input == watch.tool_input;
}

// The agent's children and grandchildren whose command line holds the command.
std::vector<std::int64_t> command_processes(const ApprovalWatch& watch) {
  std::vector<std::int64_t> out;
  const std::vector<os::RawProcess> all = os::make_proc_processes(watch.proc_root)->list();
  std::vector<std::int64_t> children;
  // Direct children are gathered first because the second pass needs the full set to recognise
  // grandchildren. With agent 100, shell 200 under it and command 300 under the shell, 300 passes
  // because its parent 200 is in the set; a child of 300 does not.
  for (const os::RawProcess& p : all)
    if (p.ppid == watch.agent_pid && !p.zombie) children.push_back(p.pid);
  for (const os::RawProcess& p : all) {
    if (p.zombie) continue;
    const bool child = std::find(children.begin(), children.end(), p.pid) != children.end();
    if (!child && std::find(children.begin(), children.end(), p.ppid) == children.end()) continue;
    const auto line = os::read_proc_command_line(watch.proc_root, static_cast<std::uint32_t>(p.pid));
    if (line && line->find(watch.command) != std::string::npos) out.push_back(p.pid);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Whether a process that runs the command started since the first look.
bool command_started(ApprovalWatch& watch) {
  std::vector<std::int64_t> now = command_processes(watch);
  // The first look only sets the baseline. If it holds 300 and a later look finds 300 and 412, 412
  // counts as the start.
  if (!watch.earlier) {
    watch.earlier = std::move(now);
    return false;
  }
  return std::any_of(now.begin(), now.end(), [&](std::int64_t pid) {
    return std::find(watch.earlier->begin(), watch.earlier->end(), pid) == watch.earlier->end();
  });
}

}  // namespace

ApprovalLook look_for_approval(ApprovalWatch& watch, std::int64_t now_ms) {
  auto still_asked = [&] {
    auto session = load_session(watch.data_home, watch.session_id);
    // Status alone is not enough: a later question also leaves the session waiting, but with
    // another last_seen_at.
    return session && session->status == "waiting" && session->last_seen_at == watch.asked_at ? session
                                                                                               : std::nullopt;
  };
  if (!still_asked()) return ApprovalLook::Over;
  if (!watch.command.empty()) {
    if (watch.agent_pid == 0) return ApprovalLook::Over;
    if (!command_started(watch)) return ApprovalLook::Again;
  } else {
    auto tail = read_tail_lines(watch.transcript, watch.offset);
    if (!tail) return ApprovalLook::Over;
    watch.offset = tail->next_offset;
    bool started = false;
    for (const auto& line : tail->lines) started = started || is_call_start(line, watch);
    if (!started) return ApprovalLook::Again;
  }
  // Looked at again just before writing, so that a hook recorded meanwhile is not undone.
  auto session = still_asked();
  if (!session) return ApprovalLook::Over;
  SessionEvent event;
  event.id = session->id;
  event.tool = session->tool;
  event.cwd = session->cwd;
  event.kind = SessionEventKind::Tick;
  event.activity = watch.activity;
  (void)record_session_event(event, watch.data_home, now_ms, true);
  return ApprovalLook::Running;
}

void follow_approval(ApprovalWatch watch, std::int64_t limit_ms) {
  look_while([&](std::int64_t now) { return look_for_approval(watch, now) == ApprovalLook::Again; }, limit_ms);
}

void follow_approval_detached(const ApprovalWatch& watch, std::int64_t limit_ms) {
  // Capturing by reference holds because the forked process has its own copy of the caller's
  // memory.
  run_detached([&] { follow_approval(watch, limit_ms); });
}

}  // namespace vl::cli
