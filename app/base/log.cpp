/*
 * Appends bounded, timestamped lines to a log file and optionally copies them to standard error.
 * resolve_app_log_path prepares the folder and its permissions and yields the path that
 * append_app_log takes. Each append works from that path alone, so no state is shared between
 * calls except the file itself.
 */
#include "app/base/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/text.h"
#include "core/shared/text_checks.h"

namespace vl::app {

namespace {

// One write call, so that lines of several threads do not interleave.
void write_stderr(std::string_view message) {
  std::string line;
  line.reserve(message.size() + 1);
  line.append(message);
  line.push_back('\n');
  std::size_t done = 0;
  // write may accept only part of the line, so the loop resumes at `done`.
  while (done < line.size()) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) return;  // a closed or full standard error only loses the copy
    done += static_cast<std::size_t>(n);
  }
}

std::string rotated_path(const std::string& log_path) { return log_path + ".1"; }

}  // namespace

bool debug_enabled() {
  return env_text("VORLANE_DEBUG").has_value();
}

void debug_log(std::string_view message) {
  if (debug_enabled()) write_stderr(message);
}

std::string resolve_app_log_path(const std::string& data_home) {
  struct stat st {};
  // A folder mode of 0750 gives 0750 & 077 = 050 and is reset to 0700; 0700 gives 0 and is left
  // alone.
  if (::stat(data_home.c_str(), &st) != 0) {
    (void)ensure_dir(data_home);
  } else if ((st.st_mode & 077) != 0) {
    (void)::chmod(data_home.c_str(), 0700);
  }
  std::string path = join_path(data_home, "app.log");
  (void)::chmod(path.c_str(), 0600);
  return path;
}

LogPath make_log_path(const std::string& data_home) {
  return std::make_shared<const std::string>(resolve_app_log_path(data_home));
}

void append_app_log(const std::string& log_path, std::string_view raw) {
  const std::string message = log_line_text(raw, kAppLogLineBytes);
  debug_log(message);
  // The size is checked before the new line is added, so one line may carry the file past the
  // limit: at 1,048,576 bytes it still grows, at 1,048,577 it is renamed over any earlier rotated
  // file.
  struct stat st {};
  if (::stat(log_path.c_str(), &st) == 0 &&
      static_cast<unsigned long long>(st.st_size) > kAppLogRotateBytes) {
    (void)::rename(log_path.c_str(), rotated_path(log_path).c_str());
  }
  std::string line = format_iso_ms(static_cast<std::int64_t>(now_ms()));
  line.reserve(line.size() + message.size() + 2);
  line.push_back(' ');
  line.append(message);
  line.push_back('\n');
  (void)append_file(log_path, line, 0600);
}

}  // namespace vl::app
