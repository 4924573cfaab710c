#include "vl/turn_watch.h"

#include "core/local/events.h"
#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/json.h"
#include "core/shared/text.h"
#include "core/transcripts/codex.h"
#include "vl/detached.h"
#include "vl/turn.h"

namespace vl::cli {
namespace {

constexpr std::string_view kInterruptMarker = "[Request interrupted by user";

// What one transcript line says of the turn: the agent's text, or the user's interrupt.
struct LineNews {
  bool interrupted = false;
  std::optional<std::string> agent_text;
};

LineNews read_line(const std::string& line) {
  // Most lines are neither: the agent's own bookkeeping, or its copies of what it sent.
  const bool marker = line.find(kInterruptMarker) != std::string::npos;
  if (!marker && line.find("\"assistant\"") == std::string::npos) return {};
  auto parsed = parse_json(line, DuplicateKeys::LastWins);
  if (!parsed || !parsed->is_object()) return {};
  const std::string type = json_text(*parsed, "type");
  const Json* message = json_object(json_find(*parsed, "message"));
  if (!message) return {};
  const Json* content = json_find(*message, "content");
  if (type == "user" && marker) {
    // The marker is a text of its own; a prompt that merely quotes it is a prompt.
    if (content && content->is_string()) return {content->get_ref<const std::string&>().starts_with(kInterruptMarker), {}};
    if (const Json* blocks = json_array(content))
      for (const auto& block : *blocks)
        if (block.is_object() && json_text(block, "type") == "text" &&
            json_text(block, "text").starts_with(kInterruptMarker))
          return {true, {}};
    return {};
  }
  if (type != "assistant") return {};
  std::string text = message_text(content);
  if (js_trim(text).empty()) return {};
  return {false, std::move(text)};
}

}  // namespace

TurnLook look_for_interrupt(TurnWatch& watch, std::int64_t now_ms) {
  auto followed = [&] {
    auto session = load_session(watch.data_home, watch.session_id);
    return session && json_text(session->unknown, kTurnWatchKey) == watch.mark ? session : std::nullopt;
  };
  if (!followed()) return TurnLook::Over;
  auto tail = read_tail_lines(watch.transcript, watch.offset);
  // The transcript of a new session comes a moment after its first prompt's hook.
  if (!tail) return watch.offset == 0 && !path_exists(watch.transcript) ? TurnLook::Again : TurnLook::Over;
  watch.offset = tail->next_offset;
  bool interrupted = false;
  for (const auto& line : tail->lines) {
    LineNews news = read_line(line);
    if (news.agent_text) watch.partial_reply = std::move(news.agent_text);
    if (news.interrupted) {
      interrupted = true;
      break;
    }
  }
  if (!interrupted) return TurnLook::Again;
  // Looked at again just before writing, so that a hook recorded meanwhile is not undone.
  auto before = followed();
  if (!before) return TurnLook::Over;
  SessionEvent event;
  event.id = before->id;
  event.tool = before->tool;
  event.cwd = before->cwd;
  event.kind = SessionEventKind::Waiting;
  event.turn = TurnMark::Close;
  const SessionFinish end_turn = [](LocalSession& record) {
    for (std::string_view key : {kTurnPromptIdKey, kQueuedPromptKey, kTurnWatchKey})
      record.unknown.erase(std::string(key));
  };
  SessionEventResult result = record_session_event(event, watch.data_home, now_ms, true, end_turn);
  if (!result.recorded() || !result.session) return TurnLook::Over;
  auto path = turn_state_path(watch.data_home, before->id);
  if (!path) return TurnLook::Interrupted;
  // A turn the user interrupted while it ran: a turn of a hidden notification has no start.
  auto turn = open_turn(*path, session_turn_start(*before), before->task);
  if (!turn || !session_turn_start(*before)) return TurnLook::Interrupted;
  if (keeps_turn_history(watch.data_home, result.session->root)) {
    (void)write_turn_line(*path, *turn, *result.session, watch.data_home, format_iso_ms(now_ms),
                          interrupted_result(watch.partial_reply));
  } else {
    (void)remove_file(*path);
  }
  return TurnLook::Interrupted;
}

void follow_turn_watch(TurnWatch watch, std::int64_t limit_ms) {
  look_while([&](std::int64_t now) { return look_for_interrupt(watch, now) == TurnLook::Again; }, limit_ms);
}

void follow_turn_watch_detached(const TurnWatch& watch, std::int64_t limit_ms) {
  run_detached([&] { follow_turn_watch(watch, limit_ms); });
}

}  // namespace vl::cli
