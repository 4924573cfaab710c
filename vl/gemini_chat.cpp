/*
 * Chat lines are sorted into prompts, stops and everything else, and two readers use that. One
 * scans the file's tail backwards for the last prompt or stop; the other follows new lines from an
 * offset while the stored session is still in the watched turn. The follower keeps its offset in
 * the watch and hands a found stop to the caller's callback.
 */
#include "vl/gemini_chat.h"

#include <chrono>
#include <thread>

#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/json.h"
#include "vl/detached.h"
#include "vl/turn.h"

namespace vl::cli {
namespace {

enum class ChatRecord { Other, Prompt, Cancel };

// Gemini CLI's records: a prompt is a user record with text (a tool's answer is a user
// record too, with a function response); a stop is the info record.
ChatRecord chat_record(std::string_view line) {
  // Most lines hold neither word and are dropped without a parse.
  const bool info = line.find("\"info\"") != std::string_view::npos;
  if (!info && line.find("\"user\"") == std::string_view::npos) return ChatRecord::Other;
  auto parsed = parse_json(line, DuplicateKeys::LastWins);
  if (!parsed || !parsed->is_object()) return ChatRecord::Other;
  const std::string type = json_text(*parsed, "type");
  // The text must match exactly; other info records say nothing about the turn.
  if (type == "info") return json_text(*parsed, "content") == "Request cancelled." ? ChatRecord::Cancel : ChatRecord::Other;
  if (type != "user") return ChatRecord::Other;
  const Json* content = json_array(json_find(*parsed, "content"));
  if (content == nullptr) return ChatRecord::Other;
  for (const Json& part : *content)
    if (part.is_object() && json_find(part, "text")) return ChatRecord::Prompt;
  return ChatRecord::Other;
}

}  // namespace

bool gemini_turn_cancelled(const std::string& chat_path) {
  auto tail = read_tail_lines(chat_path, std::nullopt);
  if (!tail) return false;
  // The newest prompt or stop decides: a stop followed by other records gives true, a stop
  // followed by a new prompt gives false.
  for (auto line = tail->lines.rbegin(); line != tail->lines.rend(); ++line) {
    const ChatRecord record = chat_record(*line);
    if (record != ChatRecord::Other) return record == ChatRecord::Cancel;
  }
  return false;
}

CancelLook look_for_cancel(CancelWatch& watch) {
  const auto session = load_session(watch.data_home, watch.session_id);
  // The start is compared too, because a later turn is also "running".
  if (!session || session->status != "running" || session_turn_start(*session) != watch.turn_start)
    return CancelLook::Over;
  auto tail = read_tail_lines(watch.chat, watch.offset);
  if (!tail) return CancelLook::Over;
  watch.offset = tail->next_offset;
  for (const std::string& line : tail->lines)
    if (chat_record(line) == ChatRecord::Cancel) return CancelLook::Stopped;
  return CancelLook::Again;
}

void follow_cancel(CancelWatch watch, std::int64_t limit_ms, const std::function<void(const CancelWatch&)>& stopped) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (true) {
    // The look comes before the deadline test, so even a limit of 0 gives one look. Stopped and
    // Over both end the loop, so the callback runs at most once.
    const CancelLook look = look_for_cancel(watch);
    if (look == CancelLook::Stopped) stopped(watch);
    if (look != CancelLook::Again || std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
}

void follow_cancel_detached(const CancelWatch& watch, std::int64_t limit_ms,
                            const std::function<void(const CancelWatch&)>& stopped) {
  run_detached([&] { follow_cancel(watch, limit_ms, stopped); });
}

}  // namespace vl::cli
