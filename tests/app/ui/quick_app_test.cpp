// test-label: ui
// test-links: vl-app Qt6::Test
// The user-interface tests' application object: a QApplication where Qt Widgets is linked
// (QtTest's key and mouse helpers cast `qApp` to one), with a private runtime folder that
// is gone once the test program has exited.
#include "tests/app/ui/quick_app.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/shared/fs.h"
#include "tests/support/e2e_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

TEST(QuickApp, IsAQApplicationWithAPrivateRuntimeFolder) {
  vl::test::quick_app();
  EXPECT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(runtime, nullptr);
  struct stat info{};
  ASSERT_EQ(::stat(runtime, &info), 0) << runtime;
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(QuickApp, RuntimeFolderIsRemovedAtExit) {
  // This program once more, in a temporary folder of its own, running only the test above.
  vl::test::TempDir tmp;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string output = tmp.at("output.txt");
  const std::string inner = tmp.at("tmp");
  ASSERT_TRUE(vl::ensure_dir(inner));
  vl::test::Child child({self, "--gtest_filter=QuickApp.IsAQApplicationWithAPrivateRuntimeFolder"},
                        vl::test::child_environment({"TMPDIR=" + inner}), output);
  ASSERT_GT(child.pid(), 0);
  ASSERT_EQ(child.wait_exit(60s), std::optional<int>(0)) << vl::test::text_of(output);
  std::string left;
  for (const auto& entry : std::filesystem::directory_iterator(inner)) left += entry.path().string() + " ";
  EXPECT_EQ(left, "");
}

}  // namespace
