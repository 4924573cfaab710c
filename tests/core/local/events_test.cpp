// test-label: store
#include "core/local/events.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/local/record_lock.h"
#include "core/local/registry.h"
#include "core/local/repo.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/paths.h"
#include "core/shared/text.h"
#include "tests/support/store_fixture.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

using Kind = SessionEventKind;
using Outcome = SessionEventResult::Outcome;

constexpr std::int64_t kT0 = 1'704'164'645'678;  // 2024-01-02T03:04:05.678Z
constexpr std::int64_t kT1 = kT0 + 60'000;
const std::string kT0Text = "2024-01-02T03:04:05.678Z";
const std::string kT1Text = "2024-01-02T03:05:05.678Z";

class SessionEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* h = std::getenv("HOME")) saved_home_ = h;
    set_home("/Users/u");
  }
  void TearDown() override {
    if (saved_home_) ::setenv("HOME", saved_home_->c_str(), 1);
    else ::unsetenv("HOME");
  }
  static void set_home(const char* home) {
    if (home) ::setenv("HOME", home, 1);
    else ::unsetenv("HOME");
  }

  SessionEventResult record(Kind kind, std::string_view cwd, std::string_view id = "s1",
                            std::int64_t time = kT0, bool git = false) {
    return record(new_codex_session_event(id, kind, cwd), time, git);
  }
  SessionEventResult record(const SessionEvent& e, std::int64_t time = kT0, bool git = false) {
    return record_session_event(e, data_.path(), time, git);
  }
  std::optional<LocalSession> session(std::string_view id = "s1") const { return load_session(data_.path(), id); }
  std::optional<LocalRepo> repo(std::string_view root) const { return load_repo(repo_file_path(data_.path(), root)); }
  void registered(std::string_view root, bool ignored = false) const {
    test::put_repo(data_.path(), root, "2023-01-01T00:00:00.000Z", "2023-01-01T00:00:00.000Z", true, ignored);
  }
  std::string root_of(Kind kind, std::string_view cwd, std::string_view id = "s1", bool git = false) {
    auto r = record(kind, cwd, id, kT0, git);
    EXPECT_TRUE(r.recorded()) << cwd;
    return r.session ? r.session->root : std::string();
  }

  test::TempDir data_;
  std::optional<std::string> saved_home_;
};

TEST_F(SessionEvents, InvalidIdsAreSkippedBeforeAnyFolderIsMade) {
  for (const std::string& id : {std::string(".x"), std::string(), std::string(129, 'a'), std::string("a/b")}) {
    EXPECT_TRUE(record(Kind::Start, "/w/app", id).skipped()) << id;
  }
  EXPECT_FALSE(path_exists(data_.at("local")));
}

TEST_F(SessionEvents, FirstEventWritesTheSessionAndEntersTheProject) {
  registered("/w/app");
  SessionEvent e = new_codex_session_event("0199aa", Kind::Start, "/w/app/src");
  e.origin = "cli";
  e.transcript = "/h/.codex/sessions/2024/01/02/rollout-x.jsonl";
  auto r = record(e);
  ASSERT_TRUE(r.recorded());
  EXPECT_EQ(try_read_file(data_.at("local/sessions/0199aa.json")),
            R"({"id":"0199aa","tool":"codex","origin":"cli","cwd":"/w/app/src","root":"/w/app","status":"open",)"
            R"("task":null,"activity":null,"pid":null,"transcript":"/h/.codex/sessions/2024/01/02/rollout-x.jsonl",)"
            R"("startedAt":"2024-01-02T03:04:05.678Z","lastSeenAt":"2024-01-02T03:04:05.678Z"})"
            "\n");
  EXPECT_EQ(r.session, session("0199aa"));
  // The registered project keeps its fields; only lastSeenAt moves.
  auto app = repo("/w/app");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->first_seen_at, "2023-01-01T00:00:00.000Z");
  EXPECT_EQ(app->last_seen_at, kT0Text);
  EXPECT_EQ(app->registered, true);
  EXPECT_EQ(app->via, "user");

  // A folder no project claims becomes a new, unregistered record.
  ASSERT_TRUE(record(Kind::Tick, "/w/fresh/tool", "s2").recorded());
  EXPECT_EQ(try_read_file(data_.at("local/repos/" + repo_key("/w/fresh/tool") + ".json")),
            R"({"root":"/w/fresh/tool","name":"tool","firstSeenAt":"2024-01-02T03:04:05.678Z",)"
            R"("lastSeenAt":"2024-01-02T03:04:05.678Z"})"
            "\n");
}

TEST_F(SessionEvents, EachKindSetsStatusTaskAndActivity) {
  struct Step {
    Kind kind;
    std::optional<std::string> task;
    std::optional<std::string> activity;
    std::string want_status;
    std::optional<std::string> want_task;
    std::optional<std::string> want_activity;
  };
  const std::vector<Step> steps = {
      {Kind::Start, {}, {}, "open", {}, {}},
      {Kind::Start, {}, "reading", "open", {}, "reading"},
      {Kind::Running, "fix tests", {}, "running", "fix tests", "thinking"},
      {Kind::Tick, {}, "edit a.cpp", "running", "fix tests", "edit a.cpp"},
      {Kind::Tick, {}, {}, "running", "fix tests", "edit a.cpp"},
      {Kind::Waiting, {}, "ignored", "waiting", "fix tests", {}},
      {Kind::Start, {}, {}, "waiting", "fix tests", {}},  // a known status stays
      {Kind::Running, {}, {}, "running", {}, "thinking"},  // a turn without a task clears it
      {Kind::Running, "next", "planning", "running", "next", "planning"},
      {Kind::Waiting, "later", {}, "waiting", "later", {}},
  };
  std::int64_t t = kT0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(i);
    SessionEvent e = new_codex_session_event("s1", s.kind, "/w/app");
    e.task = s.task;
    e.activity = s.activity;
    if (i == 0) {
      e.origin = "cli";
      e.pid = 42;
      e.transcript = "/t.jsonl";
    }
    auto r = record(e, t += 1000);
    ASSERT_TRUE(r.recorded());
    auto saved = session();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, s.want_status);
    EXPECT_EQ(saved->task, s.want_task);
    EXPECT_EQ(saved->activity, s.want_activity);
    // Set once, kept by events that do not carry them.
    EXPECT_EQ(saved->origin, "cli");
    EXPECT_EQ(saved->pid, 42u);
    EXPECT_EQ(saved->transcript, "/t.jsonl");
    EXPECT_EQ(saved->started_at, format_iso_ms(kT0 + 1000));
    EXPECT_EQ(saved->last_seen_at, format_iso_ms(t));
  }
  EXPECT_EQ(repo("/w/app")->first_seen_at, format_iso_ms(kT0 + 1000));
  EXPECT_EQ(repo("/w/app")->last_seen_at, format_iso_ms(t));

  // A record left with an empty status by another writer opens again; the first event of
  // each other kind creates the file in its own status.
  data_.write("local/sessions/s2.json", R"({"id":"s2","status":"","startedAt":"x"})");
  EXPECT_EQ(record(Kind::Start, "/w/app", "s2").session->status, "open");
  EXPECT_EQ(record(Kind::Tick, "/w/app", "s3").session->status, "running");
  EXPECT_EQ(record(Kind::Waiting, "/w/app", "s4").session->status, "waiting");
  EXPECT_EQ(session("s2")->started_at, "x");
}

TEST_F(SessionEvents, PreviousRecordKeepsItsExtraKeysAndTranscriptFields) {
  data_.write("local/sessions/s1.json",
            R"({"id":"s1","tool":"codex","cwd":"/w/app","root":"/w/app","status":"running","future":{"a":1},)"
            R"("startedAt":"2024-01-01T00:00:00.000Z","offset":99,"lastTurnAt":"2024-01-01T01:00:00.000Z",)"
            R"("title":"Fix","also":[1]})");
  for (Kind k : {Kind::Start, Kind::Running, Kind::Tick, Kind::Waiting}) ASSERT_TRUE(record(k, "/w/app").recorded());
  EXPECT_EQ(try_read_file(data_.at("local/sessions/s1.json")),
            R"({"id":"s1","tool":"codex","origin":null,"cwd":"/w/app","root":"/w/app","status":"waiting",)"
            R"("task":null,"activity":null,"pid":null,"transcript":null,"startedAt":"2024-01-01T00:00:00.000Z",)"
            R"("lastSeenAt":"2024-01-02T03:04:05.678Z","offset":99,"lastTurnAt":"2024-01-01T01:00:00.000Z",)"
            R"("title":"Fix","future":{"a":1},"also":[1]})"
            "\n");
}

// Every file under `folder` by relative path, with its content ("/" for a folder).
std::map<std::string, std::string> files_under(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string relative = std::filesystem::relative(entry.path(), folder).string();
    out[relative] = entry.is_directory() ? "/" : try_read_file(entry.path().string()).value_or("?");
  }
  return out;
}

// Events saved together leave exactly the files, and give the outcome, of one call per event.
TEST_F(SessionEvents, EventsSavedTogetherLeaveTheFilesOfOneCallEach) {
  const auto event = [](Kind kind, std::string_view cwd, std::optional<std::string> task = {},
                        std::optional<std::string> activity = {}) {
    SessionEvent e = new_codex_session_event("s1", kind, cwd);
    e.task = std::move(task);
    e.activity = std::move(activity);
    e.origin = "cli";
    e.transcript = "/h/.codex/sessions/rollout-s1.jsonl";
    return e;
  };
  const auto project = [](const test::TempDir& d, std::string_view root, bool ignored = false) {
    test::put_repo(d.path(), root, "2023-01-01T00:00:00.000Z", "2023-01-01T00:00:00.000Z", true, ignored);
  };
  struct Case {
    const char* name;
    std::function<void(const test::TempDir&)> setup;
    std::vector<SessionEvent> events;
  };
  const std::vector<Case> cases = {
      {"new session: start, prompt, tool", [&](const test::TempDir& d) { project(d, "/w/app"); },
       {event(Kind::Start, "/w/app/src"), event(Kind::Running, "/w/app/src", "Fix it"),
        event(Kind::Tick, "/w/app/src", {}, "edit")}},
      {"known session: next prompt and done",
       [](const test::TempDir& d) {
         d.write("local/sessions/s1.json",
                 R"({"id":"s1","tool":"codex","cwd":"/w/app","root":"/w/app","status":"running","task":"old",)"
                 R"("startedAt":"2024-01-01T00:00:00.000Z","offset":9,"extra":[1]})");
       },
       {event(Kind::Running, "/w/app", "New"), event(Kind::Waiting, "/w/app")}},
      {"rehome marker is read once", [](const test::TempDir& d) { d.write("local/rehome/s1", "/w/app"); },
       {event(Kind::Start, "/w/app/src"), event(Kind::Tick, "/w/app/src")}},
      {"ignored project", [&](const test::TempDir& d) { project(d, "/w/app", /*ignored=*/true); },
       {event(Kind::Start, "/w/app/src"), event(Kind::Running, "/w/app/src", "x")}},
      {"ignored marker", [](const test::TempDir& d) { d.write("local/ignored/s1", ""); },
       {event(Kind::Start, "/w/app"), event(Kind::Tick, "/w/app")}},
      {"home folder drops the old file",
       [](const test::TempDir& d) { d.write("local/sessions/s1.json", R"({"id":"s1","cwd":"/x","root":"/x"})"); },
       {event(Kind::Start, "/Users/u"), event(Kind::Tick, "/Users/u")}},
      {"end between", [](const test::TempDir&) {},
       {event(Kind::Start, "/w/a"), event(Kind::End, "/w/a"), event(Kind::Running, "/w/b", "again")}},
      {"end last", [](const test::TempDir&) {}, {event(Kind::Running, "/w/a", "x"), event(Kind::End, "/w/a")}},
      {"leaving the project", [&](const test::TempDir& d) { project(d, "/w/other"); },
       {event(Kind::Start, "/w/app"), event(Kind::Tick, "/w/other/x")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir one_by_one, together;
    c.setup(one_by_one);
    c.setup(together);
    SessionEventResult last;
    for (const SessionEvent& e : c.events) last = record_session_event(e, one_by_one.path(), kT1, false);
    const SessionEventResult r = record_session_events(c.events, together.path(), kT1, false);
    EXPECT_EQ(files_under(together.path()), files_under(one_by_one.path()));
    EXPECT_EQ(r.outcome, last.outcome);
    EXPECT_EQ(r.session, last.session);
  }

  // Nothing to record: no events, or events of two sessions.
  EXPECT_TRUE(record_session_events({}, data_.path(), kT0, false).skipped());
  const std::vector<SessionEvent> mixed = {new_codex_session_event("a", Kind::Start, "/w/app"),
                                           new_codex_session_event("b", Kind::Start, "/w/app")};
  EXPECT_TRUE(record_session_events(mixed, data_.path(), kT0, false).skipped());
  EXPECT_FALSE(session("a"));
  EXPECT_FALSE(session("b"));
}

TEST_F(SessionEvents, EndDeletesTheFileAndBothMarkers) {
  ASSERT_TRUE(record(Kind::Start, "/w/app").recorded());
  data_.write("local/ignored/s1", "/w/app");
  data_.write("local/rehome/s1", "/w/app");
  auto r = record(Kind::End, "/w/app");
  EXPECT_TRUE(r.skipped());
  EXPECT_FALSE(r.error);
  EXPECT_FALSE(path_exists(data_.at("local/sessions/s1.json")));
  EXPECT_FALSE(path_exists(data_.at("local/ignored/s1")));
  EXPECT_FALSE(path_exists(data_.at("local/rehome/s1")));
  EXPECT_TRUE(repo("/w/app"));  // the project stays

  // Also without a session file.
  data_.write("local/ignored/s9", "/w/x");
  EXPECT_TRUE(record(Kind::End, "/w/x", "s9").skipped());
  EXPECT_FALSE(path_exists(data_.at("local/ignored/s9")));
}

// An ended session keeps its last record aside: what was seen before the end (the rollout's
// last lines read late, a hook that started before the end) does not bring it back; a later
// event (a resumed session) does, and drops the ended record.
TEST_F(SessionEvents, AnEndedSessionStaysEndedUntilALaterEvent) {
  SessionEvent running = new_codex_session_event("s1", Kind::Running, "/w/app");
  running.task = "fix tests";
  ASSERT_TRUE(record(running, kT0).recorded());
  ASSERT_TRUE(record(Kind::End, "/w/app", "s1", kT0 + 500).skipped());
  EXPECT_FALSE(session());
  auto ended = load_ended_session(data_.path(), "s1");
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->ended_at_ms, kT0 + 500);
  EXPECT_EQ(ended->record.root, "/w/app");
  EXPECT_EQ(ended->record.task, "fix tests");

  for (Kind kind : {Kind::Start, Kind::Running, Kind::Tick, Kind::Waiting}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_TRUE(record(kind, "/w/app", "s1", kT0 + 499).skipped());
    EXPECT_FALSE(session());
  }
  // A second end keeps what the first one kept, at the later time.
  ASSERT_TRUE(record(Kind::End, "/w/app", "s1", kT0 + 600).skipped());
  ended = load_ended_session(data_.path(), "s1");
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->ended_at_ms, kT0 + 600);
  EXPECT_EQ(ended->record.task, "fix tests");
  // Later ticks and waits are the old turn finishing (Codex's background server after its
  // terminal closed): only a start or a new prompt brings the session back.
  for (Kind kind : {Kind::Tick, Kind::Waiting}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_TRUE(record(kind, "/w/app", "s1", kT0 + 5'000).skipped());
    EXPECT_FALSE(session());
  }

  ASSERT_TRUE(record(Kind::Start, "/w/app", "s1", kT0 + 600).recorded());
  EXPECT_EQ(session()->status, "open");
  EXPECT_FALSE(load_ended_session(data_.path(), "s1"));

  // A session whose process is gone ends the same way, while its record names that process.
  SessionEvent with_pid = new_codex_session_event("s1", Kind::Tick, "/w/app");
  with_pid.pid = 4242;
  ASSERT_TRUE(record(with_pid, kT0 + 700).recorded());
  end_session_of_gone_process(data_.path(), "s1", 4243, kT0 + 800);
  EXPECT_TRUE(session());
  end_session_of_gone_process(data_.path(), "s1", 4242, kT0 + 800);
  EXPECT_FALSE(session());
  ended = load_ended_session(data_.path(), "s1");
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->ended_at_ms, kT0 + 800);
  EXPECT_TRUE(record(Kind::Waiting, "/w/app", "s1", kT0 + 900).skipped());
  ASSERT_TRUE(record(Kind::Running, "/w/app", "s1", kT0 + 1'000).recorded());

  // Ended records are forgotten once nothing can still be late.
  ASSERT_TRUE(record(Kind::End, "/w/app", "s1", kT1).skipped());
  ASSERT_TRUE(record(Kind::End, "/w/b", "s2", kT1 + 10).skipped());
  forget_ended_sessions(data_.path(), kT1 + 1);
  EXPECT_FALSE(load_ended_session(data_.path(), "s1"));
  EXPECT_TRUE(load_ended_session(data_.path(), "s2"));
}

TEST_F(SessionEvents, RegistryChoosesTheDeepestRegisteredOrIgnoredProject) {
  registered("/w");
  registered("/w/app");
  test::put_repo(data_.path(), "/w/app/src", "2023-01-01T00:00:00.000Z", "2023-01-01T00:00:00.000Z", false);
  EXPECT_EQ(root_of(Kind::Tick, "/w/app/src", "a"), "/w/app");  // unregistered projects do not count
  EXPECT_EQ(root_of(Kind::Tick, "/w/apps", "b"), "/w");          // a sibling is not inside
  EXPECT_EQ(root_of(Kind::Tick, "/w/app", "c"), "/w/app");

  // Damaged records and names that are not record files are passed over.
  data_.write("local/repos/zzzz.json", R"({"root":"/w/app/src/deep","registered":true)");
  data_.write("local/repos/json", R"({"root":"/w/app/src/deep","registered":true})");
  (void)ensure_dir(data_.at("local/repos/folder.json"));
  data_.write("local/repos/x.jsn", R"({"root":"/w/app/src/deep","registered":true})");
  data_.write("local/repos/empty.json", R"({"root":"","registered":true})");
  EXPECT_EQ(root_of(Kind::Tick, "/w/app/src/deep/x", "d"), "/w/app");
}

// The registry answer as a read of every record gives it: the deepest registered or ignored
// root holding the folder, never the home folder or above it.
std::optional<std::string> full_scan_root(const std::string& data_home, std::string_view cwd,
                                          std::string_view home) {
  std::optional<std::string> best;
  for (const RepoFile& f : list_repos(data_home)) {
    const LocalRepo& r = f.record;
    if (!r.is_registered() && !r.is_ignored()) continue;
    if (!is_same_or_inside(cwd, r.root) || r.root == home || is_same_or_inside(home, r.root)) continue;
    if (!best || utf16_length(r.root) > utf16_length(*best)) best = r.root;
  }
  return best;
}

TEST_F(SessionEvents, RegistrySearchAgreesWithAFullReadOfTheRegistry) {
  test::StoreFixtureOptions filler;
  filler.projects_base = "/f";
  filler.projects = 60;
  filler.sessions = 0;
  test::build_store_fixture(data_.path(), filler);
  const std::string old = "2023-01-01T00:00:00.000Z";
  registered("/");
  registered("/w");
  registered("/w/app");
  test::put_repo(data_.path(), "/w/app/src", old, old, false);
  registered("/w/app/src/deep", /*ignored=*/true);
  registered("/w/lib/");  // only the slashed root is registered
  test::put_repo(data_.path(), "/w/lib", old, old, false);
  registered("/w/x/");
  registered("/w/a b/\xC3\xBC");
  registered("/Users/u/code");
  // Flags that do not decide the search: off the board, folded folders, links.
  data_.write("local/repos/" + repo_key("/w/app/tools") + ".json",
              R"({"root":"/w/app/tools","name":"tools","firstSeenAt":"x","lastSeenAt":"x","registered":true,)"
              R"("links":[{"name":"CI","url":"https://ci.example"}],"offBoard":true,"inner":3})");
  // A record reached through a symbolic link counts like any other.
  data_.write("elsewhere/linked.json", test::repo_record_text("/w/linked", old, old, true, false));
  ASSERT_EQ(::symlink(data_.at("elsewhere/linked.json").c_str(),
                      data_.at("local/repos/" + repo_key("/w/linked") + ".json").c_str()),
            0);
  const std::string long_cwd = "/w/app/" + std::string(5000, 'a');

  struct Case {
    std::string cwd;
    std::string want;  // the session's root; for an ignored project, the marker's text
  };
  const std::vector<Case> cases = {
      {"/w", "/w"},
      {"/w/", "/w"},
      {"/w/app", "/w/app"},
      {"/w/app/", "/w/app"},
      {"/w/apps", "/w"},
      {"/w/app/src/x", "/w/app"},  // an unregistered project does not count
      {"/w/app/src/deep/x", "/w/app/src/deep"},
      {"/w/app/tools/bin", "/w/app/tools"},
      {"/w/lib", "/w"},
      {"/w/lib/z", "/w/lib/"},
      {"/w/x//y/z", "/w/x/"},
      {"/w/a b/\xC3\xBC/k", "/w/a b/\xC3\xBC"},
      {"/w/linked/q", "/w/linked"},
      {"/Users/u/code/v", "/Users/u/code"},
      {"/elsewhere/q", "/elsewhere/q"},  // "/" is above the home folder
      {"relative/dir", "relative/dir"},
      {long_cwd, "/w/app"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.cwd.substr(0, 40));
    EXPECT_EQ(full_scan_root(data_.path(), c.cwd, "/Users/u").value_or(c.cwd), c.want);
    const std::string id = "t" + std::to_string(i);
    auto r = record(Kind::Tick, c.cwd, id);
    if (r.recorded()) {
      EXPECT_EQ(r.session->root, c.want);
    } else {
      EXPECT_EQ(read_store_text(data_.at("local/ignored/" + id)), c.want);
    }
  }
}

TEST_F(SessionEvents, ToolCallsWithinASecondLeaveTheProjectRecordAlone) {
  registered("/w/app");
  auto project_seen = [&] { return repo("/w/app")->last_seen_at; };
  struct Step {
    Kind kind;
    std::int64_t at;         // ms after kT0
    std::int64_t want_seen;  // the project's lastSeenAt afterwards, ms after kT0
  };
  const std::vector<Step> steps = {
      {Kind::Running, 0, 0},       // a turn begins: always written
      {Kind::Tick, 999, 0},        // within the second
      {Kind::Tick, 1000, 1000},    // a second later
      {Kind::Tick, 1500, 1000},
      {Kind::Waiting, 1600, 1600},  // the turn ends: always written
      {Kind::Tick, 1700, 1700},    // waiting -> running
      {Kind::Tick, 1800, 1700},
      {Kind::Running, 1900, 1900},  // the next turn
      {Kind::Tick, 1200, 1200},    // a clock that went back writes
      {Kind::Start, 1300, 1300},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    auto r = record(step.kind, "/w/app/src", "s1", kT0 + step.at);
    ASSERT_TRUE(r.recorded());
    EXPECT_EQ(session()->last_seen_at, format_iso_ms(kT0 + step.at));  // the session always
    EXPECT_EQ(project_seen(), format_iso_ms(kT0 + step.want_seen));
  }

  // A touch that would also fill a field writes; so does a new session's first tool call.
  const std::int64_t t = kT0 + 1300;
  data_.write("local/repos/" + repo_key("/w/app") + ".json",
              R"({"root":"/w/app","name":"","firstSeenAt":"x","lastSeenAt":")" + format_iso_ms(t) +
                  R"(","registered":true})");
  ASSERT_TRUE(record(Kind::Tick, "/w/app", "s1", t + 100).recorded());
  EXPECT_EQ(repo("/w/app")->name, "app");
  ASSERT_TRUE(record(Kind::Tick, "/w/app", "s2", t + 200).recorded());
  EXPECT_EQ(project_seen(), format_iso_ms(t + 200));
  // A session that moves to another project touches the new one at once.
  registered("/w/lib");
  ASSERT_TRUE(record(Kind::Tick, "/w/lib", "s1", t + 300).recorded());
  EXPECT_EQ(repo("/w/lib")->last_seen_at, format_iso_ms(t + 300));
}

TEST_F(SessionEvents, RootRulesInOrder) {
  // No project claims the folder: the caller's root, else the cwd.
  SessionEvent e = new_codex_session_event("a", Kind::Start, "/w/app/src");
  e.root = "/w/app";
  EXPECT_EQ(record(e).session->root, "/w/app");
  // The previous root is reused while the cwd stays inside it (or stays the same).
  EXPECT_EQ(root_of(Kind::Tick, "/w/app/lib", "a"), "/w/app");
  data_.write("local/sessions/b.json", R"({"id":"b","cwd":"/elsewhere","root":"/w/other"})");
  EXPECT_EQ(root_of(Kind::Tick, "/elsewhere", "b"), "/w/other");
  // ... and also before a registered project that is deeper.
  registered("/w/app/lib");
  EXPECT_EQ(root_of(Kind::Tick, "/w/app/lib", "a"), "/w/app");
  // Leaving the previous root, the registry decides.
  EXPECT_EQ(root_of(Kind::Tick, "/w/app/lib/x", "b"), "/w/app/lib");
  // A caller's root turns off the reuse, but the registry still comes first.
  SessionEvent f = new_codex_session_event("a", Kind::Tick, "/w/app/lib/y");
  f.root = "/w/mine";
  EXPECT_EQ(record(f).session->root, "/w/app/lib");
  f.cwd = "/w/app/z";
  EXPECT_EQ(record(f).session->root, "/w/mine");
  // Nothing at all: the cwd.
  EXPECT_EQ(root_of(Kind::Tick, "/w/plain", "c"), "/w/plain");
}

TEST_F(SessionEvents, GitRootOnlyWhenAsked) {
  test::TempDir tree;
  tree.write("repo/.git/HEAD", "ref: refs/heads/main\n");
  (void)ensure_dir(tree.at("repo/sub/deeper"));
  const std::string repo_root = resolve_real_path(tree.at("repo"));
  const std::string cwd = resolve_real_path(tree.at("repo/sub/deeper"));
  EXPECT_EQ(root_of(Kind::Start, cwd, "g1", /*git=*/true), repo_root);
  EXPECT_EQ(root_of(Kind::Start, cwd, "g2", /*git=*/false), cwd);
  // No repository above the folder: the cwd.
  EXPECT_EQ(root_of(Kind::Start, "/nonexistent/x", "g3", /*git=*/true), "/nonexistent/x");
}

TEST_F(SessionEvents, RehomeMarkerGivesTheOldRootOnce) {
  data_.write("local/rehome/a", "/w/app");
  EXPECT_EQ(root_of(Kind::Tick, "/w/app/src", "a"), "/w/app");
  EXPECT_FALSE(path_exists(data_.at("local/rehome/a")));

  // A marker that does not cover the cwd is dropped and the later rules decide.
  data_.write("local/rehome/b", "/w/app");
  EXPECT_EQ(root_of(Kind::Tick, "/w/other", "b"), "/w/other");
  EXPECT_FALSE(path_exists(data_.at("local/rehome/b")));

  // Unreadable markers (invalid UTF-8, empty) are dropped as well.
  data_.write("local/rehome/c", "/w/\xFF");
  EXPECT_EQ(root_of(Kind::Tick, "/w/\xFF/x", "c"), "/w/\xFF/x");
  EXPECT_FALSE(path_exists(data_.at("local/rehome/c")));

  // With a session file the marker is neither read nor deleted.
  data_.write("local/rehome/a", "/w/elsewhere");
  EXPECT_EQ(root_of(Kind::Tick, "/w/elsewhere/x", "a"), "/w/elsewhere/x");
  EXPECT_TRUE(path_exists(data_.at("local/rehome/a")));
}

TEST_F(SessionEvents, HomeFolderAndItsAncestorsAreNeverProjects) {
  registered("/Users");
  registered("/Users/u");
  EXPECT_EQ(root_of(Kind::Tick, "/Users/u/code/app", "a"), "/Users/u/code/app");

  // A session that lands on the home folder is dropped, and its old file goes.
  data_.write("local/sessions/b.json", R"({"id":"b","cwd":"/x","root":"/x"})");
  EXPECT_TRUE(record(Kind::Tick, "/Users/u", "b").skipped());
  EXPECT_FALSE(path_exists(data_.at("local/sessions/b.json")));
  EXPECT_EQ(repo("/Users/u")->last_seen_at, "2023-01-01T00:00:00.000Z");  // not touched
  SessionEvent up = new_codex_session_event("c", Kind::Tick, "/Users");
  EXPECT_TRUE(record(up).skipped());

  // Without a usable HOME there is no home rule.
  int n = 0;
  for (const char* home : {static_cast<const char*>(nullptr), "", "/Users/\xFF"}) {
    set_home(home);
    const std::string id = "d" + std::to_string(n++);  // an ended session's tick would stay ended
    EXPECT_EQ(root_of(Kind::Tick, "/Users/u/code/app", id), "/Users/u") << (home ? home : "unset");
    ASSERT_TRUE(record(Kind::End, "/", id).skipped());
  }
}

TEST_F(SessionEvents, IgnoredProjectWritesTheMarkerAndSkipsLaterEvents) {
  registered("/w/app", /*ignored=*/true);
  data_.write("local/sessions/a.json", R"({"id":"a","cwd":"/q","root":"/q"})");
  EXPECT_TRUE(record(Kind::Tick, "/w/app/src", "a").skipped());
  EXPECT_FALSE(path_exists(data_.at("local/sessions/a.json")));
  EXPECT_EQ(try_read_file(data_.at("local/ignored/a")), "/w/app");
  EXPECT_EQ(repo("/w/app")->last_seen_at, "2023-01-01T00:00:00.000Z");

  // While the marker exists, even a folder outside the project is skipped.
  EXPECT_TRUE(record(Kind::Running, "/w/elsewhere", "a").skipped());
  EXPECT_FALSE(path_exists(data_.at("local/sessions/a.json")));
  EXPECT_FALSE(repo("/w/elsewhere"));

  // The ignored flag of the chosen root's own record counts too, also where the registry
  // search did not find it (here the caller's root, which does not hold the cwd).
  test::put_repo(data_.path(), "/w/mine", "x", "x", false, /*ignored=*/true);
  SessionEvent e = new_codex_session_event("b", Kind::Start, "/elsewhere");
  e.root = "/w/mine";
  EXPECT_TRUE(record(e).skipped());
  EXPECT_EQ(try_read_file(data_.at("local/ignored/b")), "/w/mine");

  // Any object at the marker path counts as a marker.
  (void)ensure_dir(data_.at("local/ignored/c"));
  EXPECT_TRUE(record(Kind::Start, "/w/free", "c").skipped());
}

// A finishing step (vl's agent process) fills fields of the merged record before it is
// saved, once per saving call: with the project's touch written before it (a first event, a
// new turn) or without one (a tool call within the second). An event that
// saves nothing never calls it.
TEST_F(SessionEvents, AFinishingStepCompletesTheRecordBeforeItIsSaved) {
  registered("/w/app");
  struct Step {
    Kind kind;
    std::int64_t at;       // ms after kT0
    bool touches_project;  // the project's lastSeenAt moves to `at`
  };
  const std::vector<Step> steps = {{Kind::Tick, 0, true}, {Kind::Tick, 500, false}, {Kind::Running, 700, true}};
  std::uint32_t next_pid = 40;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    int calls = 0;
    const std::string seen_before = repo("/w/app")->last_seen_at;
    const SessionFinish finish = [&](LocalSession& s) {
      ++calls;
      EXPECT_EQ(s.last_seen_at, format_iso_ms(kT0 + step.at));  // merged already
      EXPECT_EQ(s.root, "/w/app");
      s.pid = ++next_pid;
      s.origin = "cli";
    };
    auto r = record_session_event(new_codex_session_event("s1", step.kind, "/w/app/src"), data_.path(),
                                  kT0 + step.at, false, finish);
    ASSERT_TRUE(r.recorded());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r.session->pid, next_pid);
    EXPECT_EQ(session()->pid, next_pid);
    EXPECT_EQ(session()->origin, "cli");
    EXPECT_EQ(repo("/w/app")->last_seen_at, step.touches_project ? format_iso_ms(kT0 + step.at) : seen_before);
  }
  for (const std::string& name : list_file_names(data_.at("local/repos")))
    EXPECT_TRUE(name == repo_key("/w/app") + ".json" || name.ends_with(".lock")) << name;

  int calls = 0;
  const SessionFinish count = [&](LocalSession&) { ++calls; };
  EXPECT_TRUE(record_session_event(new_codex_session_event("h", Kind::Tick, "/Users/u"), data_.path(), kT1, false,
                                   count)
                  .skipped());
  EXPECT_TRUE(record_session_event(new_codex_session_event("s1", Kind::End, "/w/app"), data_.path(), kT1, false,
                                   count)
                  .skipped());
  EXPECT_EQ(calls, 0);
}

// The caller's guess of what the finishing step adds goes to the disk while the step runs;
// what is saved is the step's record, whether the guess was right, shorter or longer.
TEST_F(SessionEvents, WhatIsSavedIsTheFinishingStepsRecordNotTheGuess) {
  registered("/w/app");
  const struct {
    const char* name;
    std::optional<std::uint32_t> pid;
    std::optional<std::string> origin;
  } guesses[] = {{"right", 9, std::nullopt}, {"shorter", 1, std::nullopt}, {"longer", 123456789, "claude_desktop"}};
  int n = 0;
  for (const auto& g : guesses) {
    SCOPED_TRACE(g.name);
    const std::string id = "g" + std::to_string(++n);
    SessionCompanions companions;
    companions.guess = [&](LocalSession& s) {
      s.pid = g.pid;
      s.origin = g.origin;
    };
    companions.after_finish = [&](const LocalSession& s) {
      EXPECT_EQ(s.pid, 9u);
      EXPECT_FALSE(s.origin);
      return std::vector<FileWrite>{};
    };
    const SessionFinish finish = [](LocalSession& s) { s.pid = 9; };
    auto r = record_session_event(new_codex_session_event(id, Kind::Tick, "/w/app/src"), data_.path(), kT0, false,
                                  finish, companions);
    ASSERT_TRUE(r.recorded());
    EXPECT_EQ(r.session->pid, 9u);
    EXPECT_FALSE(r.session->origin);
    EXPECT_EQ(read_file(data_.at("local/sessions/" + id + ".json")).value(), local_session_text(*r.session));
  }
}

TEST_F(SessionEvents, SaveFailuresAreReported) {
  for (const bool finishing : {false, true}) {
    SCOPED_TRACE(finishing ? "with a finishing step" : "without");
    const SessionFinish finish = finishing ? SessionFinish([](LocalSession& s) { s.pid = 5; }) : SessionFinish();
    const std::string a = finishing ? "fa" : "a", b = finishing ? "fb" : "b";
    // The session file cannot be replaced: Failed, and the project is not entered, nor is a
    // temporary file of its touch left behind.
    (void)ensure_dir(data_.at("local/sessions/" + a + ".json/blocker"));
    auto r = record_session_event(new_codex_session_event(a, Kind::Start, "/w/" + a), data_.path(), kT0, false, finish);
    ASSERT_TRUE(r.failed());
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->kind, ErrorKind::Io);
    EXPECT_FALSE(path_exists(data_.at("local/repos/" + repo_key("/w/" + a) + ".json")));
    for (const std::string& name : list_file_names(data_.at("local/repos")))
      EXPECT_FALSE(name.ends_with(".tmp")) << name;

    // The project record cannot be replaced: Failed, with the session already saved.
    (void)ensure_dir(data_.at("local/repos/" + repo_key("/w/" + b) + ".json/blocker"));
    auto p = record_session_event(new_codex_session_event(b, Kind::Start, "/w/" + b), data_.path(), kT0, false, finish);
    ASSERT_TRUE(p.failed());
    EXPECT_EQ(p.error->kind, ErrorKind::Io);
    ASSERT_TRUE(session(b));
    EXPECT_EQ(session(b)->pid, finishing ? std::optional<std::uint32_t>(5) : std::nullopt);
  }
}

// The caller's own files go with the saved record: those of before the finishing step see
// the merged record as it is before the step, those of after it see what the step added; an
// event that saves nothing writes none of them. A failing one leaves the session recorded,
// its project touched and the files before it written, and is told beside the record.
TEST_F(SessionEvents, CompanionFilesAreWrittenWithTheSavedRecord) {
  registered("/w/app");
  std::int64_t at = kT1;
  for (const bool finishing : {false, true}) {
    for (const bool first_event : {true, false}) {
      SCOPED_TRACE(std::string(finishing ? "finishing" : "no finishing step") + (first_event ? ", first" : ", later"));
      const std::string id = std::string(finishing ? "f" : "n") + (first_event ? "1" : "2");
      if (!first_event) {
        ASSERT_TRUE(record_session_event(new_codex_session_event(id, Kind::Start, "/w/app"), data_.path(), kT0, false)
                        .recorded());
      }
      const SessionFinish finish = finishing ? SessionFinish([](LocalSession& s) { s.pid = 9; }) : SessionFinish();
      SessionCompanions companions;
      companions.before_finish = [&](const LocalSession& s) {
        EXPECT_EQ(s.status, "running");
        EXPECT_EQ(s.root, "/w/app");
        EXPECT_FALSE(s.pid);
        return std::vector<FileWrite>{{data_.at(id + ".before"), s.status}};
      };
      companions.after_finish = [&](const LocalSession& s) {
        EXPECT_EQ(s.pid, finishing ? std::optional<std::uint32_t>(9) : std::nullopt);
        return std::vector<FileWrite>{{data_.at(id + ".after"), "after"}};
      };
      at += 1000;
      auto r = record_session_event(new_codex_session_event(id, Kind::Running, "/w/app/src"), data_.path(), at,
                                    false, finish, companions);
      ASSERT_TRUE(r.recorded());
      EXPECT_FALSE(r.error);
      EXPECT_EQ(read_file(data_.at(id + ".before")).value(), "running");
      EXPECT_EQ(read_file(data_.at(id + ".after")).value(), "after");
      EXPECT_EQ(repo("/w/app")->last_seen_at, format_iso_ms(at));

      // The failing one: the first of after the step, in a folder that is missing.
      companions.before_finish = [&](const LocalSession&) {
        return std::vector<FileWrite>{{data_.at(id + ".before"), "again"}};
      };
      companions.after_finish = [&](const LocalSession&) {
        return std::vector<FileWrite>{{data_.at("missing/" + id), "x"}, {data_.at(id + ".after"), "again"}};
      };
      at += 1000;
      auto failing = record_session_event(new_codex_session_event(id, Kind::Running, "/w/app/src"), data_.path(),
                                          at, false, finish, companions);
      ASSERT_TRUE(failing.recorded());
      ASSERT_TRUE(failing.error);
      EXPECT_EQ(failing.error->kind, ErrorKind::Io);
      EXPECT_EQ(session(id)->last_seen_at, format_iso_ms(at));
      EXPECT_EQ(repo("/w/app")->last_seen_at, format_iso_ms(at));
      EXPECT_EQ(read_file(data_.at(id + ".before")).value(), "again");
      EXPECT_EQ(read_file(data_.at(id + ".after")).value(), "after");
    }
  }
  int calls = 0;
  SessionCompanions counted;
  counted.before_finish = counted.after_finish = [&](const LocalSession&) {
    ++calls;
    return std::vector<FileWrite>{};
  };
  EXPECT_TRUE(record_session_event(new_codex_session_event("h", Kind::Tick, "/Users/u"), data_.path(), kT1, false, {},
                                   counted)
                  .skipped());
  EXPECT_EQ(calls, 0);
}

TEST_F(SessionEvents, AnEventWaitsForAnotherWriterOfTheSameSession) {
  ASSERT_TRUE(record(Kind::Start, "/w/app").recorded());
  const std::string path = *session_file_path(data_.path(), "s1");
  std::optional<SessionEventResult> result;
  {
    RecordLock held(path);
    std::jthread event([&] {
      SessionEvent e = new_codex_session_event("s1", Kind::Tick, "/w/app");
      e.pid = 7;
      result = record(e, kT1);
    });
    // Until the event thread waits for the lock (bounded, so that a regression fails
    // instead of hanging).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (record_lock_users(path) < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_EQ(record_lock_users(path), 2u) << "the event did not wait for the session's lock";
    // This thread's read-modify-write finishes while the event waits...
    LocalSession s = *session();
    s.title = "set by another writer";
    ASSERT_TRUE(save_session(path, s));
    held.unlock();
  }
  // ... and the event merges into it instead of overwriting it.
  ASSERT_TRUE(result && result->recorded());
  EXPECT_EQ(session()->title, "set by another writer");
  EXPECT_EQ(session()->pid, 7u);
  EXPECT_EQ(session()->last_seen_at, kT1Text);
}

}  // namespace
}  // namespace vl
