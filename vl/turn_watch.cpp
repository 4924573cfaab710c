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

// What one transcript line says of the turn: the user's prompt that opens it, the agent's
// text, or the user's interrupt.
struct LineNews {
  bool prompt = false;
  bool interrupted = false;
  std::optional<std::string> agent_text;
};

bool is_marker(const Json& block) {
  return block.is_object() && json_text(block, "type") == "text" &&
         json_text(block, "text").starts_with(kInterruptMarker);
}

LineNews read_line(const std::string& line) {
  // Most lines are neither: the agent's own bookkeeping, or its copies of what it sent.
  if (line.find("\"user\"") == std::string::npos && line.find("\"assistant\"") == std::string::npos) return {};
  auto parsed = parse_json(line, DuplicateKeys::LastWins);
  if (!parsed || !parsed->is_object()) return {};
  const std::string type = json_text(*parsed, "type");
  const Json* message = json_object(json_find(*parsed, "message"));
  if (!message) return {};
  const Json* content = json_find(*message, "content");
  if (type == "user") {
    if (json_bool(*parsed, "isMeta").value_or(false)) return {};  // the agent's note, not the user's
    // The marker is a text of its own; a prompt that merely quotes it is a prompt.
    if (content && content->is_string())
      return content->get_ref<const std::string&>().starts_with(kInterruptMarker) ? LineNews{false, true, {}}
                                                                                  : LineNews{true, false, {}};
    const Json* blocks = json_array(content);
    if (!blocks) return {};
    bool text = false;
    for (const auto& block : *blocks) {
      if (is_marker(block)) return {false, true, {}};
      if (!block.is_object()) continue;
      const std::string kind = json_text(block, "type");
      if (kind == "tool_result") return {};  // a tool's answer within the turn
      text = text || kind == "text";
    }
    return {text, false, {}};
  }
  if (type != "assistant") return {};
  std::string text = message_text(content);
  if (js_trim(text).empty()) return {};
  return {false, false, std::move(text)};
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
  // Where the lines read end, up to the marker: each is followed by its line feed.
  std::uint64_t read_to = watch.offset;
  watch.offset = tail->next_offset;
  bool interrupted = false;
  for (const auto& line : tail->lines) {
    read_to += line.size() + 1;
    LineNews news = read_line(line);
    // Lines before the turn's prompt belong to the turn before, which Claude Code may still be
    // writing when this turn's prompt hook runs.
    if (!watch.armed) {
      watch.armed = news.prompt;
      continue;
    }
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
  // A message typed during the turn that Claude Code still holds runs next.
  std::optional<std::string> next_prompt = json_opt_text(before->unknown, kQueuedPromptKey);
  if (next_prompt && !queued_in_transcript(watch.transcript, *next_prompt)) next_prompt.reset();
  SessionEvent event;
  event.id = before->id;
  event.tool = before->tool;
  event.cwd = before->cwd;
  event.kind = next_prompt ? SessionEventKind::Running : SessionEventKind::Waiting;
  event.turn = next_prompt ? TurnMark::Open : TurnMark::Close;
  if (next_prompt) event.task = prompt_task(*next_prompt);
  const SessionFinish end_turn = [&](LocalSession& record) {
    for (std::string_view key : {kTurnPromptIdKey, kQueuedPromptKey, kTurnWatchKey})
      record.unknown.erase(std::string(key));
    if (next_prompt) record.unknown[std::string(kTurnWatchKey)] = record.last_seen_at;
  };
  SessionEventResult result = record_session_event(event, watch.data_home, now_ms, true, end_turn);
  if (!result.recorded() || !result.session) return TurnLook::Over;
  const TurnLook look = next_prompt ? TurnLook::Next : TurnLook::Interrupted;
  std::optional<std::string> partial_reply = std::move(watch.partial_reply);
  watch.partial_reply.reset();
  if (next_prompt) {
    // The next turn's lines follow the marker.
    watch.mark = json_text(result.session->unknown, kTurnWatchKey);
    watch.offset = read_to;
    watch.armed = false;
  }
  auto path = turn_state_path(watch.data_home, before->id);
  if (!path) return look;
  // A turn the user interrupted while it ran: a turn of a hidden notification has no start.
  auto turn = open_turn(*path, session_turn_start(*before), before->task);
  if (!turn || !session_turn_start(*before)) return look;
  if (keeps_turn_history(watch.data_home, result.session->root)) {
    (void)write_turn_line(*path, *turn, *result.session, watch.data_home, format_iso_ms(now_ms),
                          summarize_reply(partial_reply, 200), true);
  } else {
    (void)remove_file(*path);
  }
  return look;
}

void follow_turn_watch(TurnWatch watch, std::int64_t limit_ms) {
  look_while(
      [&](std::int64_t now) {
        const TurnLook look = look_for_interrupt(watch, now);
        return look == TurnLook::Again || look == TurnLook::Next;
      },
      limit_ms);
}

void follow_turn_watch_detached(const TurnWatch& watch, std::int64_t limit_ms) {
  run_detached([&] { follow_turn_watch(watch, limit_ms); });
}

}  // namespace vl::cli
