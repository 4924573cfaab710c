// test-label: app
// test-links: vl-app
// Request flags and the requests behind them: signals raise flags that one take clears (quit
// excepted), connect URLs are checked before anything is done with them, and the instance
// lock tells a live instance from a stale file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include "app/base/flags.h"
#include "app/base/log.h"
#include "app/runtime/timers.h"
#include "app/shell/single_instance.h"
#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

TEST(RequestFlags, RefreshTimerTakesStoreChangesAndLookupResultsApart) {
  // Without a shown board nothing is rebuilt, but each flag is taken by the refresh tick alone,
  // whichever of the two raised it.
  TimerCaptures captures;
  // One pass for each flag. Both are lowered first because they are global to the program and
  // could still be raised from the pass before or from another test.
  for (auto* raised : {&STORE_CHANGED, &LOOKUPS_UPDATED}) {
    STORE_CHANGED.store(false);
    LOOKUPS_UPDATED.store(false);
    raised->store(true);
    refresh_board_if_changed(captures);
    // Both flags must be down after a single call, whichever one was raised, or the next tick
    // would refresh again for the same change.
    EXPECT_FALSE(STORE_CHANGED.load());
    EXPECT_FALSE(LOOKUPS_UPDATED.load());
  }
}

TEST(RequestFlags, SignalsRaiseFlagsThatOneTakeClears) {
  // The handlers must be in place before the first raise, since the default action of SIGUSR1 and
  // SIGUSR2 ends the program. The take that follows throws away whatever was already pending.
  // raise() returns only after the handler has run, so the flags are up without any waiting.
  install_signal_handlers();
  (void)take_requests();
  ::raise(SIGUSR1);
  ::raise(SIGUSR1);  // two requests within one tick show the board once
  ::raise(SIGUSR2);
  // The queue takes any text and keeps its order; "second" is no URL at all and still comes out,
  // because checking is left to the handling of the URL.
  push_pending_url("vorlane://connect?project=a");
  push_pending_url("second");
  RequestBatch batch = take_requests();
  EXPECT_TRUE(batch.show);
  EXPECT_TRUE(batch.hide);
  EXPECT_FALSE(batch.quit);
  EXPECT_FALSE(batch.reopen);
  EXPECT_EQ(batch.urls, (std::vector<std::string>{"vorlane://connect?project=a", "second"}));
  // The second take comes back empty, which shows that the first one cleared the flags and the
  // queue together.
  RequestBatch next = take_requests();
  EXPECT_FALSE(next.show || next.hide || next.reopen || next.quit);
  EXPECT_TRUE(next.urls.empty());
}

TEST(RequestFlags, QuitStaysRaised) {
  // In a child, so that this test program does not carry the quit flag.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child reports through its exit status alone. It leaves by _exit, so it runs neither the
    // destructors nor the rest of the test program it was copied from.
    install_signal_handlers();
    ::raise(SIGTERM);
    // Two takes in a row must both see the quit. The flag is then lowered by hand, so that the
    // last take can be true only through SIGINT and not through the earlier SIGTERM.
    bool first = take_requests().quit;
    bool second = take_requests().quit;
    QUIT_REQUESTED.store(false);
    ::raise(SIGINT);
    ::_exit(first && second && take_requests().quit ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal, for instance because no handler was installed, fails at WIFEXITED
  // rather than passing with a zero status.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ConnectRequest, OnlyAWellFormedProjectIdCounts) {
  struct Case {
    std::string url;
    std::optional<std::string> project;
  };
  // The value is percent-decoded before it is checked: ab%2Dc becomes ab-c and passes, while a%2Fb
  // becomes a/b and is refused just like a plain slash. The first project parameter wins over a
  // later one, an id has 1 to 64 characters, and the scheme is matched without regard to case.
  const std::vector<Case> cases = {
      {"vorlane://connect?project=team-1_x", "team-1_x"},
      {"vorlane://connect?a=1&project=abc&project=def", "abc"},
      {"vorlane://connect?project=ab%2Dc", "ab-c"},
      {"VORLANE://connect?project=abc", "abc"},
      {"vorlane://connect?project=a/b", std::nullopt},
      {"vorlane://connect?project=a%2Fb", std::nullopt},
      {"vorlane://connect?project=", std::nullopt},
      {"vorlane://connect?project", std::nullopt},
      {"vorlane://connect?project=" + std::string(64, 'a'), std::string(64, 'a')},
      {"vorlane://connect?project=" + std::string(65, 'a'), std::nullopt},
      {"vorlane://connect?name=abc", std::nullopt},
      {"vorlane://connect", std::nullopt},
      {"vorlane://other?project=abc", std::nullopt},
      {"https://connect?project=abc", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(connect_request_project(c.url), c.project) << c.url;
}

TEST(ConnectRequest, UnknownUrlsAreLoggedCut) {
  test::TempDir dir;
  LogPath log = make_log_path(dir.path());
  // The address has 20 characters before the x's, 220 in all, so the cut at 120 leaves 100 of the
  // 200 x's in the log.
  std::string url = "https://example.com/" + std::string(200, 'x');
  handle_pending_url(dir.path(), log, url);
  auto text = read_file(*log);
  ASSERT_TRUE(text);
  // The first 24 characters are the time stamp, as long as 2024-01-01T00:00:00.000Z, and differ on
  // each run, so the comparison starts after them.
  EXPECT_EQ(text->substr(24), " 모르는 주소를 받음: " + url.substr(0, 120) + "\n");
}

TEST(ConnectRequest, ServerlessModeExplainsInsteadOfLookingUp) {
  test::TempDir dir;
  // The presence of local/enabled puts this data folder into server-less mode before the URL is
  // handled.
  dir.write("local/enabled", "2024-01-01T00:00:00.000Z\n");
  LogPath log = make_log_path(dir.path());
  handle_pending_url(dir.path(), log, "vorlane://connect?project=p1");
  // The comparison covers everything after the time stamp, so a further log line, such as one
  // about a failed lookup, would break it.
  EXPECT_EQ(read_file(*log)->substr(24), " 웹에서 폴더 잇기 — 프로젝트 p1\n");
}

// White space around the number and a leading plus are accepted, a minus or trailing letters are
// not. The limit is that of 32 bits: 4294967295 is the largest value, and 4294967296 gives nothing
// instead of wrapping round to 0.
TEST(InstanceLock, PidText) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> pid;
  };
  for (const Case& c : std::vector<Case>{{" 1234\n", 1234},
                                         {"+1234", 1234},
                                         {"4294967295", 4294967295u},
                                         {"4294967296", std::nullopt},
                                         {"-1234", std::nullopt},
                                         {"12a", std::nullopt},
                                         {"+", std::nullopt},
                                         {"", std::nullopt}}) {
    EXPECT_EQ(parse_lock_pid(c.text), c.pid) << c.text;
  }
}

TEST(InstanceLock, StaleFileIsTakenOverAndReleasedAtQuit) {
  test::TempDir dir;
  std::string home = dir.at("data");
  std::string path = home + "/app.lock";
  // The content of the file does not decide whether it is stale; that nobody holds the lock on it
  // does. The program's own pid stands for a number that was given out again after a crash, and
  // junk for a file that can't be parsed.
  for (std::string stale : {std::to_string(::getpid()), std::string("1"), std::string("junk")}) {
    SCOPED_TRACE(stale);
    dir.write("data/app.lock", stale);  // pid 1 is alive, but holds no lock: stale
    InstanceCheck check = take_instance_lock(home);
    EXPECT_FALSE(check.other_running);
    ASSERT_TRUE(check.lock.held());
    // Taking the lock over also replaces the stale text with the own pid, which the release
    // afterwards looks for before it deletes the file.
    EXPECT_EQ(*read_file(path), std::to_string(::getpid()));
    release_instance_lock(home, check.lock);
    EXPECT_FALSE(path_exists(path));
  }
  // A lock file that names another process by now is left alone at quit.
  InstanceCheck check = take_instance_lock(home);
  // The text changes while the lock is still held, so the release finds a pid that is not its own
  // and leaves the file.
  dir.write("data/app.lock", "1");
  release_instance_lock(home, check.lock);
  EXPECT_TRUE(path_exists(path));
}

TEST(InstanceLock, LiveHolderIsReportedAndNotTouched) {
  test::TempDir dir;
  std::string path = dir.write("app.lock", "");
  // The pipe makes the parent wait until the child holds the lock and has written its pid. Without
  // it the parent could get to the lock first and find no other instance.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The lock belongs to this open file, so it lasts as long as the child keeps it open. The
    // child then sleeps in pause() until the parent kills it.
    int fd = ::open(path.c_str(), O_RDWR);
    ::flock(fd, LOCK_EX);
    std::string pid = std::to_string(::getpid());
    (void)::write(fd, pid.data(), pid.size());
    (void)::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  InstanceCheck check = take_instance_lock(dir.path());
  EXPECT_TRUE(check.other_running);
  EXPECT_EQ(check.other_pid, static_cast<std::uint32_t>(child));
  EXPECT_FALSE(check.lock.held());
  // The file still names the child: a failed attempt must not write its own pid over that of the
  // live instance.
  EXPECT_EQ(*read_file(path), std::to_string(child));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(HistoryPrune, KeepsEverythingAtZeroAndLogsWhatWentOtherwise) {
  test::TempDir dir;
  const std::int64_t day = 86'400'000;
  const auto now = static_cast<std::int64_t>(now_ms());
  std::string timeline = timeline_file_path(dir.path(), "/p");
  ASSERT_TRUE(ensure_dir(local_timeline_dir(dir.path())));
  // One entry on each side of the 30-day limit used below: the one of 40 days goes, the one of 1
  // day stays.
  for (std::int64_t age : {40, 1}) {
    TimelineEntry entry;
    entry.at = entry.done_at = format_iso_ms(now - age * day);
    entry.session_id = "s";
    entry.tool = "codex";
    ASSERT_TRUE(append_timeline_entry(timeline, entry));
  }
  LogPath log = make_log_path(dir.path());
  prune_history(dir.path(), 0, log);
  EXPECT_EQ(load_timeline(timeline, std::nullopt).size(), 2u);
  // Zero days means no limit. Not even a log file is made, so a prune that has nothing to do
  // leaves no trace.
  EXPECT_FALSE(path_exists(*log));

  prune_history(dir.path(), 30, log);
  EXPECT_EQ(load_timeline(timeline, std::nullopt).size(), 1u);
  EXPECT_EQ(read_file(*log)->substr(24), " 설정: 작업 내역 1건을 보관 기간이 지나 지움\n");
}

}  // namespace
}  // namespace vl::app
