// Names of threads as the system shows them (ps, top, debuggers).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vl {

// Longest thread name the system keeps (without the terminating zero).
inline constexpr std::size_t kSystemThreadNameMax = 15;

// `name` cut to what the system keeps ("codex-watch-local" -> "codex-watch-loc"); a cut never
// splits a UTF-8 sequence.
std::string system_thread_name(std::string_view name);

// Gives the calling thread system_thread_name(name). A failure leaves the name as it was.
void name_this_thread(std::string_view name);

}  // namespace vl
