// The application log, app.log in the data folder: one line per event, "<ISO time> <message>".
//
// Every part of the application writes it through append_app_log, from any thread; nothing
// is ever reported back to the caller. A message may hold text from outside (a compositor's
// reply, an agent's payload, a server's answer): it is written as one line, its control
// characters escaped and cut to kAppLogLineBytes with "…". Before a line is added to a file
// larger than 1,048,576 bytes the file is moved aside to "app.log.1" (one old generation is
// kept).
// With VORLANE_DEBUG set (to valid UTF-8, empty counts) every message is also copied to
// standard error without the time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vl::app {

// The shared path of app.log, handed to every thread that logs. Read-only once made.
using LogPath = std::shared_ptr<const std::string>;

// The longest message a line keeps.
inline constexpr std::size_t kAppLogLineBytes = 8192;

// Size above which the next append first rotates the file.
inline constexpr unsigned long long kAppLogRotateBytes = 1'048'576;

// Makes sure the data folder exists (created with its parents, mode 0700) and is private
// (group and other bits are cleared when set), sets an existing app.log to 0600, and returns
// the path of app.log in the folder. Never fails: file-system errors are ignored.
std::string resolve_app_log_path(const std::string& data_home);

// resolve_app_log_path as the shared handle.
LogPath make_log_path(const std::string& data_home);

// Appends "<format_iso_ms(now)> <message>\n" to `log_path` (file mode 0600 when created),
// rotating first as described above. Failures drop the line silently. Any thread.
void append_app_log(const std::string& log_path, std::string_view message);
inline void append_app_log(const LogPath& log_path, std::string_view message) {
  if (log_path) append_app_log(*log_path, message);
}

// True when VORLANE_DEBUG is set to valid UTF-8 (an empty value counts as set).
bool debug_enabled();

// Writes `message` and a line feed to standard error when debug_enabled(); nothing goes to
// app.log. For traces that only a developer (or an end-to-end test) wants. Any thread.
void debug_log(std::string_view message);

}  // namespace vl::app
