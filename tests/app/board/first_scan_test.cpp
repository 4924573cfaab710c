// test-label: app
// test-links: vl-app
// The start's first scan on a store large enough to be taken from its pictures unchecked: the
// job checks every file once the first result is out, and tells the board and the status menu
// when a record changed since the pictures were written, also one rewritten in place.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "app/base/flags.h"
#include "app/board/first_scan.h"
#include "app/board/folders.h"
#include "app/shell/watchers.h"
#include "core/local/repo.h"
#include "core/local/scan.h"
#include "core/local/store.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

TEST(FirstScanTest, TheCheckAfterAnUncheckedFirstScanFindsARecordRewrittenInPlace) {
  test::TempDir data;
  constexpr int kRecords = 10'000;  // the least a picture is taken unchecked from
  const std::string seen = format_iso_ms(static_cast<std::int64_t>(now_ms()) - 60'000);
  ASSERT_TRUE(ensure_dir(data.at("local/repos")));
  // Written without a flush: ten thousand flushes take longer than the rest of the test.
  const auto put = [](const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    ASSERT_EQ(std::fclose(file), 0);
  };
  for (int i = 0; i < kRecords; ++i) {
    const std::string root = fmt::format("/w/p{:05}", i);
    put(data.at("local/repos/" + repo_key(root) + ".json"),
        fmt::format(R"({{"root":"{}","name":"p{:05}","firstSeenAt":"{}","lastSeenAt":"{}","registered":true}})"
                    "\n",
                    root, i, seen, seen));
  }
  {
    ScanCache last_run(0);  // leaves the pictures, as the last run did
    (void)scan_local_projects_shared(data.path(), static_cast<std::int64_t>(now_ms()),
                                     [](std::uint32_t) { return true; }, home_folder(), last_run);
  }
  ASSERT_TRUE(path_exists(data.at("local/scan-cache/repos")));

  // Same size, same file: neither the folder nor the file's name tells. Written again until the
  // file system's clock has moved on, so that the file's own status does.
  const std::string path = data.at("local/repos/" + repo_key("/w/p00007") + ".json");
  std::string text = *try_read_file(path);
  const std::size_t at = text.find("\"name\":\"p00007\"");
  ASSERT_NE(at, std::string::npos);
  text[at + 8] = 'q';
  const std::optional<FileStamp> pictured = file_stamp(path);
  for (int round = 0; round < 500 && file_stamp(path) == pictured; ++round) {
    if (round > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    put(path, text);  // opened for writing, cut and written: the same inode
  }
  ASSERT_NE(file_stamp(path), pictured);

  STORE_CHANGED.store(false);
  const std::uint64_t changes = store_change_count();
  start_first_scan(data.path());
  (void)wait_for_first_scan();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!STORE_CHANGED.load() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(STORE_CHANGED.load());
  EXPECT_NE(store_change_count(), changes);

  const std::shared_ptr<const LocalScan> now = shared_project_scan(data.path());
  ASSERT_EQ(now->board_repos.size(), static_cast<std::size_t>(kRecords));
  int renamed = 0;
  for (const LocalRepo& repo : now->board_repos) renamed += repo.name == "q00007" ? 1 : 0;
  EXPECT_EQ(renamed, 1);
}

}  // namespace
}  // namespace vl::app
