// Temporary files as a killed atomic write leaves them (temp_sibling_path's form), for the
// tests of the sweeps that remove them.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/shared/fs.h"
#include "core/shared/js.h"

namespace vl::test {

// The id of a process that has just ended (a child forked and reaped here).
inline std::int32_t gone_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return static_cast<std::int32_t>(child);
}

// Sets the modification time of `path` (not following a link) to `age_ms` before now.
inline void age_file(const std::string& path, std::int64_t age_ms) {
  const std::int64_t at = static_cast<std::int64_t>(now_ms()) - age_ms;
  struct timespec times[2] = {{at / 1000, (at % 1000) * 1'000'000}, {at / 1000, (at % 1000) * 1'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The name write_file_atomic gives the temporary sibling of `target` in process `pid`.
inline std::string temp_name_of(std::string_view target, std::int32_t pid, std::string_view counter = "0") {
  return std::string(target) + "." + std::to_string(pid) + ".lx1b2c." + std::string(counter) + ".tmp";
}

// Writes the temporary sibling of `folder`/`target` that process `pid` left `age_ms` ago
// and returns its path.
inline std::string put_temp_file(const std::string& folder, std::string_view target, std::int32_t pid,
                                 std::int64_t age_ms = 3'600'000) {
  EXPECT_TRUE(ensure_dir(folder));
  const std::string path = join_path(folder, temp_name_of(target, pid));
  EXPECT_TRUE(write_file_atomic(path, "{\"half\":"));
  age_file(path, age_ms);
  return path;
}

}  // namespace vl::test
