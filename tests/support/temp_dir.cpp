#include "tests/support/temp_dir.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>

#include "core/shared/fs.h"

namespace vl::test {

TempDir::TempDir(std::string_view parent) {
  const std::filesystem::path base =
      parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(std::string(parent));
  std::string tmpl = (base / "vl-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder from " << tmpl;
    return;
  }
  ::chmod(tmpl.c_str(), 0700);
  path_ = std::move(tmpl);
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  // A process the test ran may still be at work in the folder: vl's deleter unlinks the old
  // files it replaced after vl has answered, and remove_all gives up when a file it listed is
  // gone before it gets to it (or one comes after it listed the folder). Such a removal is
  // begun again until the folder is gone.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::error_code ec;
  while (std::filesystem::remove_all(path_, ec), ec) {
    const bool raced = ec == std::errc::no_such_file_or_directory || ec == std::errc::directory_not_empty;
    if (!raced || std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "cannot remove the temporary folder " << path_ << ": " << ec.message();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string TempDir::at(std::string_view relative) const { return join_path(path_, relative); }

std::string TempDir::write(std::string_view relative, std::string_view text) const {
  const std::string full = at(relative);
  const std::string parent = std::filesystem::path(full).parent_path().string();
  if (auto made = ensure_dir(parent); !made) ADD_FAILURE() << made.error().to_string();
  if (auto written = write_file_atomic(full, text, 0600); !written) ADD_FAILURE() << written.error().to_string();
  return full;
}

void wait_past_change_time(const std::string& path) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (true) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec)) return;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::yield();
  }
}

}  // namespace vl::test
