// A temporary folder for tests: made 0700 under the system's temporary folder, removed with
// everything in it when the object goes.
#pragma once

#include <string>
#include <string_view>

namespace vl::test {

class TempDir {
 public:
  // A new folder inside `parent`, or inside the system's temporary folder when `parent` is
  // empty. Fails the running test when the folder cannot be made.
  explicit TempDir(std::string_view parent = {});
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `relative` joined onto the folder.
  std::string at(std::string_view relative) const;
  // Writes `text` to `relative` (replacing it), making missing folders first (0700), and
  // returns the full path. The file gets mode 0600.
  std::string write(std::string_view relative, std::string_view text) const;

 private:
  std::string path_;
};

// Waits (10 s at most, then fails the running test) until a change made now would give
// `path` another change time than the one it has: the file system takes the change time from
// a clock that moves in ticks, so two changes within one tick would look alike.
void wait_past_change_time(const std::string& path);

}  // namespace vl::test
