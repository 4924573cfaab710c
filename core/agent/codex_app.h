// The ChatGPT desktop application's view of Codex threads: whether it shows a thread as
// active, judged from the session's last user turn in its transcript and the application's
// own logs (~/Library/Logs/com.openai.codex/<a>/<b>/<c>/*.log, the last 3 days).
//
// Readers only; anything missing or unreadable counts as "not active". Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/os/services.h"

namespace vl {

// The transcript path of the session's record (load_session); none when there is no record
// or it names no transcript.
std::optional<std::string> session_transcript(std::string_view data_home, std::string_view session_id);

// The time of the last user turn in a Codex transcript's text: the last line that is an
// "event_msg" whose payload type is "user_message" or "task_started" with a readable
// "timestamp". None when there is no such line.
std::optional<std::int64_t> last_user_turn_ms(std::string_view transcript_text);

// Whether the application's last activity change for `thread_id`, stamped at most 3 s after
// the last user turn, said " active=true". False when the application is not running.
// `home` is the home folder whose Library/Logs are read (empty: a relative path).
bool codex_thread_active(std::string_view data_home, std::string_view thread_id, std::string_view home,
                         const os::Services& os = os::system_services());

}  // namespace vl
