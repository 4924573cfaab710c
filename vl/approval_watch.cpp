#include "vl/approval_watch.h"

#include "core/local/events.h"
#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/json.h"
#include "vl/detached.h"

namespace vl::cli {
namespace {

bool is_call_start(const std::string& line, const ApprovalWatch& watch) {
  if (line.find("\"call-started\"") == std::string::npos) return false;
  auto parsed = parse_json(line, DuplicateKeys::LastWins);
  if (!parsed || !parsed->is_object() || json_text(*parsed, "type") != "call-started") return false;
  if (!watch.tool_use_id.empty()) return json_text(*parsed, "toolUseId") == watch.tool_use_id;
  const Json* input = json_find(*parsed, "input");
  return json_text(*parsed, "name") == watch.tool_name && input && *input == watch.tool_input;
}

}  // namespace

ApprovalLook look_for_approval(ApprovalWatch& watch, std::int64_t now_ms) {
  auto still_asked = [&] {
    auto session = load_session(watch.data_home, watch.session_id);
    return session && session->status == "waiting" && session->last_seen_at == watch.asked_at ? session
                                                                                               : std::nullopt;
  };
  if (!still_asked()) return ApprovalLook::Over;
  auto tail = read_tail_lines(watch.transcript, watch.offset);
  if (!tail) return ApprovalLook::Over;
  watch.offset = tail->next_offset;
  bool started = false;
  for (const auto& line : tail->lines) started = started || is_call_start(line, watch);
  if (!started) return ApprovalLook::Again;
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
  run_detached([&] { follow_approval(watch, limit_ms); });
}

}  // namespace vl::cli
