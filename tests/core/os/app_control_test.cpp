// test-label: platform
#include "core/os/app_control.h"

#include <gtest/gtest.h>

#include "core/os/fake/fake_os.h"

namespace vl::os {
namespace {

using namespace std::chrono_literals;

TEST(AppNames, NormaliseAndMatch) {
  struct Norm {
    const char* in;
    const char* out;
  };
  // Normalising drops a final ".app" in either case, lowers ASCII letters and keeps only these and
  // digits. A name written wholly in Korean or in dots ends up empty.
  const Norm norms[] = {{"My App 2.app", "myapp2"},
                        {"iTerm2", "iterm2"},
                        {"MYAPP.APP", "myapp"},
                        {"Visual Studio Code", "visualstudiocode"},
                        {"한글 앱", ""},
                        {"...", ""},
                        {"Gnome-terminal", "gnometerminal"}};
  for (const auto& n : norms) EXPECT_EQ(normalize_app_name(n.in), n.out) << n.in;

  struct Match {
    const char* wanted;
    FrontApp front;
    bool matches;
  };
  // The wanted name must equal the front app's name or the last part of its path after
  // normalising; a shared beginning isn't enough, so "iTerm" fails against "iTerm2". Names that
  // normalise to nothing never match, not even identical ones, or any two Korean names would count
  // as the same app.
  const Match matches[] = {
      {"iTerm", {"iTerm2", "/Applications/iTerm.app"}, true},  // through the bundle path only
      {"iTerm", {"iTerm2", "/Applications/iTerm2.app"}, false},
      {"Visual Studio Code", {"Code", "/Applications/Visual Studio Code.app"}, true},
      {"GNOME Terminal", {"GNOME Terminal", "/usr/libexec/gnome-terminal-server"}, true},
      {"kitty", {"kitty", ""}, true},
      {"!!!", {"", ""}, false},
      {"앱", {"앱", "/x/앱"}, false},
      {"Cursor", {"Code", "/usr/share/code/code"}, false},
  };
  for (const auto& m : matches) EXPECT_EQ(app_matches(m.wanted, m.front), m.matches) << m.wanted;
}

TEST(AppNames, TruncateCountsScalarValues) {
  std::string korean;
  for (int i = 0; i < 201; ++i) korean += "가";
  // Each syllable is one scalar value but three bytes in UTF-8, so 200 of the 201 leave 600 bytes.
  EXPECT_EQ(truncate_chars(korean, 200).size(), 600u);
  EXPECT_EQ(truncate_chars("abc", 0), "");
  EXPECT_EQ(truncate_chars("abc", 10), "abc");
  // The emoji counts as one here, and no ellipsis is added.
  EXPECT_EQ(truncate_chars("a😀b", 2), "a😀");
}

TEST(WaitUntilFrontmost, PollsUntilFrontOrLimit) {
  FakeOs fake;
  auto os = fake.services();
  // Another app is in front at first, so a true answer can't come from the starting state. All
  // waiting goes through the fake clock, whose slept total the checks read.
  fake.apps->front = FrontApp{"Finder", ""};
  fake.apps->running = {{"Cursor", "/usr/bin/cursor"}};

  // A zero limit checks exactly once.
  EXPECT_FALSE(wait_until_frontmost("Cursor", 0ms, os));
  // Even with no time to wait, the desktop is asked once, so an app already in front would be
  // found.
  EXPECT_EQ(fake.apps->frontmost_calls, 1);
  EXPECT_EQ(fake.clock->slept, 0ms);

  // Comes forward after 300 ms: found by the poll, well before the limit.
  fake.apps->front_delay = 300ms;
  ASSERT_TRUE(fake.apps->activate("Cursor"));
  EXPECT_TRUE(wait_until_frontmost("Cursor", 1500ms, os));
  EXPECT_GE(fake.clock->slept, 300ms);
  EXPECT_LT(fake.clock->slept, 400ms);

  // Never comes forward: false once the limit has passed, one poll interval late at most.
  fake.clock->slept = 0ms;
  // The slept total keeps adding up, which is why it is reset before each measured wait. The upper
  // bound of 1225 ms allows a single 25 ms poll to overrun the limit.
  EXPECT_FALSE(wait_until_frontmost("Warp", 1200ms, os));
  EXPECT_GE(fake.clock->slept, 1200ms);
  EXPECT_LE(fake.clock->slept, 1225ms);

  // A desktop that cannot tell answers at once instead of waiting out the limit.
  fake.clock->slept = 0ms;
  fake.apps->available = false;
  EXPECT_FALSE(wait_until_frontmost("Cursor", 1500ms, os));
  EXPECT_EQ(fake.clock->slept, 0ms);
}

// A result with its failure's message in place of the failure, to compare with a text.
template <typename T>
std::expected<T, std::string> with_message(const Result<T>& result) {
  if (result) return *result;
  return std::unexpected(result.error().message);
}

TEST(RunOsascript, Outcomes) {
  struct Case {
    const char* name;
    Result<ChildResult> answer;
    std::expected<std::string, std::string> expected;
  };
  ChildResult timed_out;
  timed_out.timed_out = true;
  std::string long_err(300, 'e');
  // The number -1743 anywhere in the error text is enough for "needsPermission"; other error texts
  // are trimmed and cut, here from 300 characters to 200. Output is trimmed of Unicode spaces such
  // as U+3000 as well. A failed start passes its own message on, except for Unavailable, which
  // becomes the fixed text "notSupportedOS".
  const Case cases[] = {
      {"empty success", child_exit(0), std::string()},
      {"trimmed output", child_exit(0, "\n  1 \u3000\n"), std::string("1")},
      {"invalid UTF-8 output reads empty", child_exit(0, "\xff\xfe"), std::string()},
      {"exit 1 without error text", child_exit(1), std::unexpected(std::string())},
      {"permission refused",
       child_exit(1, "", "execution error: Not authorized to send Apple events (-1743)"),
       std::unexpected(std::string("needsPermission"))},
      {"permission code alone", child_exit(1, "", "blah -1743 blah"),
       std::unexpected(std::string("needsPermission"))},
      {"other error trimmed and cut", child_exit(2, "", "  " + long_err + "  "),
       std::unexpected(std::string(200, 'e'))},
      {"timeout", timed_out, std::unexpected(std::string("timeout"))},
      {"start failure", fail(ErrorKind::Io, "No such file or directory"),
       std::unexpected(std::string("No such file or directory"))},
      {"no AppleScript here", fail(ErrorKind::Unavailable, "none"),
       std::unexpected(std::string("notSupportedOS"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each case keeps one queued answer and one recorded call, so the count below
    // also shows that a failure isn't retried.
    FakeOs fake;
    fake.scripts->answers.push_back(c.answer);
    const std::string args[] = {"-e", "script", "has", "/dev/ttys003"};
    EXPECT_EQ(with_message(run_osascript(args, fake.services())), c.expected);
    ASSERT_EQ(fake.scripts->calls.size(), 1u);
    EXPECT_EQ(fake.scripts->calls[0].back(), "/dev/ttys003");
  }
}

TEST(Openers, MessagesAndTimes) {
  FakeOs fake;
  auto os = fake.services();

  auto bad = open_url_string("Cursor", "not a url", os);
  EXPECT_EQ(with_message(bad), std::unexpected(std::string("주소가 아니다: not a url")));
  // The address is checked before the opener is reached, so a malformed one leaves no call behind.
  EXPECT_TRUE(fake.opener->calls.empty());

  ASSERT_TRUE(open_url_string("Cursor", "cursor://openai.chatgpt/local/0198-ab", os));
  ASSERT_EQ(fake.opener->calls.size(), 1u);
  EXPECT_EQ(fake.opener->calls[0].app, "Cursor");
  EXPECT_EQ(fake.opener->calls[0].target.url, "cursor://openai.chatgpt/local/0198-ab");

  // Queued answers replace the opener's default success. The "x" must not appear in the message,
  // which is built from the failure kind and the app name.
  fake.opener->answers.push_back(fail(ErrorKind::NotFound, "x"));
  EXPECT_EQ(with_message(open_url_string("ChatGPT", "codex://threads/1", os)),
            std::unexpected(std::string("앱을 찾지 못했다: ChatGPT")));
  // For a failed exit the message shows the code 4 and the label passed as third argument, not the
  // "exit status" text.
  fake.opener->answers.push_back(fail(ErrorKind::Io, "exit status: 4", "xdg-open", 4));
  EXPECT_EQ(with_message(open_urls_with_app(std::nullopt, OpenTarget{"file:///p", "/p"}, "/p", os)),
            std::unexpected(std::string("열지 못했다(4): /p")));
  fake.opener->answers.push_back(fail(ErrorKind::Unavailable, "x"));
  EXPECT_EQ(with_message(open_urls_with_app(std::nullopt, OpenTarget{"file:///p", "/p"}, "/p", os)),
            std::unexpected(std::string("notSupportedOS")));

  fake.apps->running = {{"Cursor", "/usr/bin/cursor"}};
  // Activation looks among the running apps, so Zed, which isn't listed, gives the same not-found
  // text as the opener.
  EXPECT_EQ(with_message(activate_app_by_name("Zed", os)), std::unexpected(std::string("앱을 찾지 못했다: Zed")));
  ASSERT_TRUE(activate_app_by_name("Cursor", os));
  EXPECT_EQ(fake.apps->front->name, "Cursor");
  fake.apps->available = false;
  EXPECT_EQ(with_message(activate_app_by_name("Cursor", os)), std::unexpected(std::string("notSupportedOS")));
  // The message is replaced but the kind survives, so callers can still branch on Unavailable.
  EXPECT_EQ(activate_app_by_name("Cursor", os).error().kind, ErrorKind::Unavailable);
  EXPECT_EQ(frontmost_window_app(os), std::nullopt);
}

}  // namespace
}  // namespace vl::os
