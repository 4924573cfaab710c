// test-label: app
// test-links: vl-app
// The application log: line format, rotation at the size limit, private modes whatever the
// umask, the debug copy on standard error, and silence when the folder is gone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/base/log.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

// Checks the application log on real files in a temporary folder: the path is resolved first,
// which also creates the folder or tightens its modes, then lines are appended and the file is
// read back. The fixture clears the umask and the debug variable around the tests, so the modes
// seen come from the log code alone. Offsets of 24 recur because a line opens with a 24-character
// ISO time, which varies and is cut off before comparing.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class AppLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("VORLANE_DEBUG");
    // A umask of 0 masks nothing, so a mode of 0600 or 0700 found later must come from the log
    // code itself. The umask belongs to the whole process, so TearDown has to put it back.
    old_mask_ = ::umask(0);
  }
  void TearDown() override {
    ::umask(old_mask_);
    ::unsetenv("VORLANE_DEBUG");
  }
  test::TempDir dir_;
  mode_t old_mask_ = 0;
};

TEST_F(AppLogTest, LineIsIsoTimeSpaceMessageAndFilesArePrivate) {
  std::string home = dir_.at("data/home");
  std::string log = resolve_app_log_path(home);
  EXPECT_EQ(log, home + "/app.log");
  EXPECT_EQ(mode_of(dir_.at("data")), 0700u);
  EXPECT_EQ(mode_of(home), 0700u);

  append_app_log(log, "시작 · two");
  auto text = read_file(log);
  ASSERT_TRUE(text);
  // Sizes are in bytes: the two Hangul syllables take 6 and the middle dot 2, so the message with
  // its newline is 14 and the file 39.
  ASSERT_EQ(text->size(), 24u + 1 + std::string("시작 · two\n").size());
  EXPECT_TRUE(parse_js_date(text->substr(0, 24)).has_value()) << *text;
  EXPECT_EQ(text->substr(24), " 시작 · two\n");
  EXPECT_EQ(mode_of(log), 0600u);
}

// A message that carries a peer's text stays one line of bounded size: no forged line, no
// terminal escape, no rotation from one huge reply.
TEST_F(AppLogTest, OutsideTextBecomesOneCleanBoundedLine) {
  std::string log = resolve_app_log_path(dir_.path());
  // The NUL case passes its length, 24, as a plain literal would end at the NUL. C2 85 is valid
  // UTF-8 and is escaped as one code point; FF and FE cannot occur in UTF-8 and are escaped byte
  // by byte.
  const struct {
    std::string message;
    std::string line;
  } cases[] = {
      {"reply: ok\n2026-01-01T00:00:00.000Z forged", "reply: ok\\n2026-01-01T00:00:00.000Z forged"},
      {"title \x1b[2J\x07" "bell\r\tend", "title \\x1b[2J\\x07bell\\r\\tend"},
      {std::string("nul \0 del \x7f c1 \xc2\x85 bad \xff\xfe", 24), "nul \\x00 del \\x7f c1 \\u0085 bad \\xff\\xfe"},
      {"시작 · fine", "시작 · fine"},
  };
  for (const auto& c : cases) {
    (void)std::remove(log.c_str());
    append_app_log(log, c.message);
    const std::string text = *read_file(log);
    EXPECT_EQ(text.substr(24), " " + c.line + "\n") << c.line;
  }

  // A 10 MiB reply: one line of at most kAppLogLineBytes, cut with "…", and the log before it
  // stays where it is.
  dir_.write("app.log", "earlier\n");
  std::string huge(10u << 20, 'r');
  huge[5000] = '\n';
  append_app_log(log, "Hyprland answered: " + huge);
  EXPECT_FALSE(path_exists(log + ".1"));
  const std::string text = *read_file(log);
  ASSERT_TRUE(text.starts_with("earlier\n"));
  // Skips the 8 bytes of "earlier" and its newline.
  const std::string line = text.substr(8);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  // Time, space, text, newline: the "…" has to fit inside kAppLogLineBytes.
  EXPECT_LE(line.size(), 24 + 1 + kAppLogLineBytes + 1);
  EXPECT_TRUE(line.ends_with("r\u2026\n")) << line.substr(line.size() - 10);
}

TEST_F(AppLogTest, OpenFolderAndLogAreMadePrivate) {
  std::string home = dir_.at("open");
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  std::string log = dir_.write("open/app.log", "x\n");
  ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
  EXPECT_EQ(resolve_app_log_path(home), log);
  // Resolving the path is enough to tighten both modes; nothing is appended here.
  EXPECT_EQ(mode_of(home), 0700u);
  EXPECT_EQ(mode_of(log), 0600u);
}

TEST_F(AppLogTest, RotatesOnlyAboveTheLimitKeepingOneGeneration) {
  std::string log = resolve_app_log_path(dir_.path());
  std::string old_one = log + ".1";

  dir_.write("app.log", std::string(kAppLogRotateBytes, 'a'));
  append_app_log(log, "at the limit");
  EXPECT_FALSE(path_exists(old_one));
  // The size is compared before the new line is added, so a file exactly at the limit takes one
  // more line and ends above it.
  EXPECT_GT(read_file(log)->size(), kAppLogRotateBytes);

  dir_.write("app.log.1", "older generation");
  dir_.write("app.log", std::string(kAppLogRotateBytes + 1, 'b'));
  append_app_log(log, "after");
  // The rotated file replaces the older generation instead of being added to it.
  EXPECT_EQ(*read_file(old_one), std::string(kAppLogRotateBytes + 1, 'b'));
  std::string fresh = *read_file(log);
  EXPECT_EQ(fresh.size(), 24u + std::string(" after\n").size());
  EXPECT_EQ(fresh.substr(24), " after\n");
}

TEST_F(AppLogTest, DebugCopiesTheBareMessageToStandardError) {
  std::string log = resolve_app_log_path(dir_.path());
  ::setenv("VORLANE_DEBUG", "", 1);
  ::testing::internal::CaptureStderr();
  append_app_log(log, "보임");
  debug_log("only here");
  std::string err = ::testing::internal::GetCapturedStderr();
  // An empty value still turns the copy on. The copy carries no time, and debug_log's text goes
  // here but not to the file.
  EXPECT_EQ(err, "보임\nonly here\n");
  EXPECT_EQ(read_file(log)->substr(24), " 보임\n");

  ::setenv("VORLANE_DEBUG", "\xff", 1);  // not valid text: counts as unset
  ::testing::internal::CaptureStderr();
  append_app_log(log, "quiet");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(AppLogTest, MissingFolderDropsTheLineSilently) {
  std::string log = dir_.at("gone/app.log");
  append_app_log(log, "lost");
  EXPECT_FALSE(path_exists(log));
  // A default LogPath names no file, and the call has to return quietly.
  LogPath none;
  append_app_log(none, "nothing to write to");
}

}  // namespace
}  // namespace vl::app
