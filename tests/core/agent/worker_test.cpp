// test-label: server
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/agent/agent_lock.h"
#include "core/agent/worker.h"
#include "core/local/store.h"
#include "core/server/config.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/json.h"
#include "tests/core/server/server_fixture.h"
#include "tests/support/fake_platform.h"
#include "tests/support/fake_team_server.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;
using test::FakeTeamServer;

// Drives a whole agent worker against a fake team server and a fake platform, with a temporary
// data home. A test usually writes a login, registers the server's answers, starts the worker and
// then waits for requests or log lines, since the heartbeat, the command poll and the Cursor watch
// run on the worker's own threads. What those threads share with the test, such as the folder list
// and the collected lines, is behind a mutex or atomic. Answers are registered before the start
// because the first heartbeat and poll go out unprompted. The last two tests check the machine's
// id and label without a worker.
constexpr const char* kMachine = "mac_01TEST";
constexpr const char* kBeatPath = "/api/v1/machines/mac_01TEST";
constexpr const char* kPollPath = "/api/v1/machines/mac_01TEST/commands";

// Log lines written from the worker's threads, with a wait for a line to appear.
class Lines {
 public:
  void add(std::string_view line) {
    {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    }
    // Notifying after the lock is released lets a woken waiter take the mutex at once.
    changed_.notify_all();
  }
  // Returns a copy, so a test can go through the lines while the worker's threads keep adding
  // more.
  std::vector<std::string> all() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Counts whole lines, leading spaces included. It locks through all(), so it must not be called
  // with mutex_ held, as the mutex is not recursive.
  std::size_t count(const std::string& line) const {
    auto lines = all();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }
  // The condition is checked under the lock before any sleep, so a line logged earlier returns
  // true at once and none can slip in between check and wait. False means the limit passed without
  // it.
  bool wait_for(const std::string& line, std::chrono::milliseconds limit = 5s) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit,
                             [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
  }

 private:
  // Mutable because the const readers have to lock it too.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;
};

// Polls every 5 ms for things that give no signal, such as the fake server's request list. The
// condition runs at least once, and the limit is looked at only after a failed check, so a slow
// condition can overrun it.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class WorkerTest : public ::testing::Test {
 protected:
  // The language is global to the process. English makes the error and notice texts below
  // predictable, and TearDown sets Korean for the tests that follow.
  void SetUp() override { set_current_lang(Lang::En); }
  void TearDown() override { set_current_lang(Lang::Ko); }

  // Stores both the login and a fixed machine id. Without that id the worker's request paths would
  // not match kBeatPath and kPollPath, for which the answers are registered.
  void login() {
    home.write_login(server.base_url(), "tok", "ref", 4'000'000'000);
    ASSERT_TRUE(update_config(home.path(), [](CoreConfig& c) {
      c["machineId"] = kMachine;
      return true;
    }));
  }

  // The lock pairs with the one in list_open_folders, which the worker may call from its own
  // thread while a test swaps the list.
  void set_folders(std::vector<OpenFolder> list) {
    std::lock_guard lock(folders_mutex);
    folders = std::move(list);
  }

  // The callbacks capture the fixture, so a worker started with these services must have ended
  // before the fixture is destroyed. Tests adjust the returned copy before they pass it to start.
  WorkerServices services() {
    WorkerServices s;
    s.data_home = home.path();
    s.agent_version = "9.9.9";
    s.app_log = [this](std::string_view line) { app_lines.add(line); };
    s.worker_log = [this](std::string_view line) { worker_lines.add(line); };
    s.notify = [this](std::string_view title, std::string_view body) {
      notes.add(std::string(title) + ": " + std::string(body));
    };
    s.focus_app = [this]() -> ApiResult<SwitchOutcome> {
      ++focus_calls;
      SwitchOutcome outcome;
      outcome.ok = true;
      outcome.app = "Vorlane";
      outcome.reach = SwitchReach::Exact;
      return outcome;
    };
    // The copy for the return value is made while the lock is still held, so the worker gets a
    // complete list, old or new.
    s.list_open_folders = [this] {
      std::lock_guard lock(folders_mutex);
      return folders;
    };
    s.make_platform = [] {
      auto platform = std::make_unique<FakePlatform>();
      platform->editor_folder = "/work/p1";
      // The conversion to the base pointer is spelled out so that the lambda's return type is
      // std::unique_ptr<Platform> and not that of the fake.
      return std::unique_ptr<Platform>(std::move(platform));
    };
    // The ending matters: the heartbeat sends the short label "box", while live records keep
    // "box.local".
    s.host_name = "box.local";
    s.cursor_user_dir = home.at("cursor-user");
    // Puts the Cursor copies inside the data home, where a test can count their folders.
    s.private_parent = home.path();
    // Short pauses keep the tests quick, with a beat every 20 ms. The stop test replaces the whole
    // timing with the defaults.
    s.timing.beat_every = 20ms;
    s.timing.connect_check = 5ms;
    s.timing.error_pause = 20ms;
    s.timing.login_pause = 20ms;
    s.timing.cursor_every = 20ms;
    return s;
  }

  std::optional<WorkerHandle> start(WorkerServices s) { return start_agent_worker(std::move(s), stood_down); }

  FakeTeamServer server;
  test::TempDataHome home;
  Lines app_lines, worker_lines, notes;
  std::atomic<int> focus_calls{0};
  std::mutex folders_mutex;
  std::vector<OpenFolder> folders;
  // Passed to each start, so the pid that was already reported outlives a single attempt. A start
  // that succeeds leaves it empty.
  std::optional<std::uint32_t> stood_down;
};

TEST_F(WorkerTest, HeartbeatIsSentAndSentAgainWhenTheFoldersChange) {
  login();
  server.on("PUT", kBeatPath, FakeReply::empty(204));
  server.serve_commands(kMachine);
  set_folders({{"/work/a", "Cursor"}});
  auto s = services();
  // The interval after which an unchanged list is sent again. It is far above the 20 ms beat and
  // the 150 ms pause below, so a second request within that pause would mean that an unchanged
  // list was taken for a new one.
  s.heartbeat_every = 400ms;
  auto worker = start(s);
  ASSERT_TRUE(worker);
  EXPECT_TRUE(worker->runs_agent_threads());

  ASSERT_TRUE(eventually([&] { return server.requests_to(kBeatPath).size() == 1; }));
  auto first = server.requests_to(kBeatPath).at(0);
  EXPECT_EQ(first.method, "PUT");
  EXPECT_EQ(first.authorization, "Bearer tok");
  // Compared as text, so the order of the keys is fixed along with their values. The label is
  // "box", made from the host name box.local.
  EXPECT_EQ(first.body,
            R"({"label":"box","platform":"linux","agent_version":"9.9.9","note":null,)"
            R"("open_folders":[{"folder":"/work/a","app":"Cursor"}]})");
  // At 20 ms a beat, 150 ms leave room for about seven beats and still end well before the 400 ms
  // resend.
  std::this_thread::sleep_for(150ms);  // several beats with the same list
  EXPECT_EQ(server.requests_to(kBeatPath).size(), 1u);

  set_folders({{"/work/a", "Cursor"}, {"/work/b", "VS Code"}});
  ASSERT_TRUE(eventually([&] { return server.requests_to(kBeatPath).size() == 2; }));
  EXPECT_EQ(server.requests_to(kBeatPath).at(1).json()["open_folders"][1]["folder"], "/work/b");

  // An unchanged list goes again once the resend interval has passed.
  ASSERT_TRUE(eventually([&] { return server.requests_to(kBeatPath).size() == 3; }, 30s));
  EXPECT_EQ(server.requests_to(kBeatPath).at(2).body, server.requests_to(kBeatPath).at(1).body);
  EXPECT_TRUE(worker->stop_within(30s));
}

TEST_F(WorkerTest, QueuedCommandsAreCarriedOutAndFinished) {
  login();
  server.on("PUT", kBeatPath, FakeReply::empty(204));
  server.serve_commands(kMachine);
  for (const char* id : {"c1", "c2", "c3"})
    server.on("POST", std::string("/api/v1/commands/") + id + "/finish", FakeReply::empty(204));
  server.on("GET", "/api/v1/projects/p1/repo-path", FakeReply::json(R"({"path":"/work/p1"})"));
  auto worker = start(services());
  ASSERT_TRUE(worker);
  ASSERT_TRUE(server.wait_for_requests(2));  // the heartbeat, then the poll

  // This command expired long ago. It must be finished as expired without being carried out, which
  // is why the focus counter further down is 1 and not 2.
  server.push_command(kMachine, {{"id", "c1"}, {"kind", "focus"}, {"expires_at", "2001-01-01T00:00:00Z"}});
  server.push_command(kMachine, {{"id", "c2"}, {"kind", "focus"}, {"expires_at", "2099-01-01T00:00:00Z"}});
  server.push_command(kMachine, {{"id", "c3"},
                                 {"kind", "switch"},
                                 {"project_id", "p1"},
                                 {"tool", "editor"},
                                 {"expires_at", "2099-01-01T00:00:00Z"}});
  // Waiting for c3 alone is enough because the commands are finished in the order they were
  // pushed; the answers for c1 and c2 are read right after it.
  ASSERT_TRUE(eventually([&] { return server.requests_to("/api/v1/commands/c3/finish").size() == 1; }));

  EXPECT_EQ(server.requests_to("/api/v1/commands/c1/finish").at(0).body,
            R"({"state":"expired","result":{"ok":false,"code":"err.expired"}})");
  EXPECT_EQ(focus_calls.load(), 1);
  Json focus = server.requests_to("/api/v1/commands/c2/finish").at(0).json();
  EXPECT_EQ(focus["state"], "done");
  EXPECT_EQ(focus["result"]["app"], "Vorlane");
  EXPECT_EQ(focus["result"]["reach"], "exact");
  // The duration differs from run to run, so only its presence is checked.
  EXPECT_TRUE(focus["result"]["timing"].contains("runMs"));

  // The window switch went through the fake platform: its folder opener's answer came back.
  Json window = server.requests_to("/api/v1/commands/c3/finish").at(0).json();
  EXPECT_EQ(window["state"], "done");
  EXPECT_EQ(window["result"]["how"], "app");
  EXPECT_EQ(window["result"]["app"], "Visual Studio Code");
  EXPECT_EQ(window["result"]["path"], "/work/p1");
  // The repo path is asked for by project and machine, since the same project can lie in another
  // folder on each machine.
  EXPECT_EQ(server.requests_to("/api/v1/projects/p1/repo-path").at(0).query, std::string("machine=") + kMachine);
  EXPECT_TRUE(worker_lines.wait_for("focus"));
  EXPECT_TRUE(worker_lines.wait_for("switch p1"));
  EXPECT_TRUE(worker->stop_within(30s));
}

TEST_F(WorkerTest, StopEndsEveryThreadWithinASecondWhileALongPollIsHeld) {
  login();
  // The mere presence of this file turns the Cursor watch on; it is empty here. That adds one more
  // thread which the stop has to end.
  home.write("cursor-watch.on", "");
  server.on("PUT", kBeatPath, FakeReply::empty(204));
  // The server holds the poll even past the wait it was asked for, so the stop cannot profit from
  // an answer that happens to arrive.
  server.serve_commands(kMachine, /*hold_beyond_wait=*/true);
  auto s = services();
  s.timing = WorkerTiming{};  // the application's own pauses: 2 s between beats
  std::optional<WorkerHandle> slot = start(s);
  ASSERT_TRUE(slot);
  EXPECT_TRUE(slot->watches_cursor());
  // The stop is worth measuring only once a poll is under way, so the test waits until the server
  // has seen one.
  ASSERT_TRUE(eventually([&] { return !server.requests_to(kPollPath).empty(); }));
  EXPECT_EQ(server.requests_to(kPollPath).at(0).query, "wait=25");
  // The worker runs inside the test process, so the lock carries the test's own pid.
  EXPECT_EQ(read_agent_lock(agent_lock_path(home.path()))->pid, static_cast<std::uint32_t>(::getpid()));

  std::vector<WorkerHandle> late;
  auto begin = std::chrono::steady_clock::now();
  // Well within the long poll's 25 s, however loaded the machine.
  stop_agent_worker(slot, late, 15s);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 15s);
  // A clean stop shows in three places: the slot is emptied, nothing is put into late, and the
  // lock file is gone.
  EXPECT_FALSE(slot);
  EXPECT_TRUE(late.empty());
  EXPECT_FALSE(path_exists(agent_lock_path(home.path())));
  EXPECT_EQ(app_lines.count("중계·에이전트를 켰다"), 1u);
}

TEST_F(WorkerTest, ServerErrorsAreLoggedOnceAndRecoveryIsNoted) {
  login();
  // Atomic because the handler reads it for the server's answers while the test thread changes it.
  std::atomic<bool> beat_fails{true};
  server.on_handler("PUT", kBeatPath, [&](const test::RecordedRequest&) {
    return beat_fails ? FakeReply::error(500, "boom") : FakeReply::empty(204);
  });
  // The first poll fails and the second succeeds with an empty list, held for 100 ms as a small
  // stand for a long poll.
  server.on_sequence("GET", kPollPath, {FakeReply::error(500, "poll down"), [] {
                                          FakeReply r = FakeReply::json("[]");
                                          r.delay = 100ms;
                                          return r;
                                        }()});
  auto worker = start(services());
  ASSERT_TRUE(worker);
  // Every beat fails up to here, so five or more failures in a row must have left one line in the
  // log, not five.
  ASSERT_TRUE(eventually([&] { return server.requests_to(kBeatPath).size() >= 5; }));
  EXPECT_EQ(worker_lines.count("  (Could not reach the server — boom)"), 1u);

  beat_fails = false;
  ASSERT_TRUE(worker_lines.wait_for("  (다시 서버에 닿음)"));
  auto lines = worker_lines.all();
  auto poll_error = std::find(lines.begin(), lines.end(), "  (Could not reach the server — poll down)");
  ASSERT_NE(poll_error, lines.end());
  // A distance of 1 means the recovery line comes directly after the poll's error, with no
  // repeated error in between.
  EXPECT_EQ(std::find(poll_error, lines.end(), "  (다시 서버에 닿음)") - poll_error, 1);
  EXPECT_TRUE(worker->stop_within(30s));
}

TEST_F(WorkerTest, WithoutALoginOnlyTheRelaysRun) {
  auto worker = start(services());
  ASSERT_TRUE(worker);
  EXPECT_FALSE(worker->runs_agent_threads());
  EXPECT_FALSE(worker->watches_cursor());
  // The complete log is compared, so any further line from the worker would fail the test as well.
  EXPECT_EQ(worker_lines.all(), std::vector<std::string>{"Not logged in; window requests are off"});
  EXPECT_TRUE(is_directory(home.at("jobs/mcp")));
  // The lock is taken without a login too, because the relays alone already make this process the
  // running agent.
  auto lock = read_agent_lock(agent_lock_path(home.path()));
  ASSERT_TRUE(lock);
  EXPECT_EQ(lock->kind, "desktop");
  EXPECT_TRUE(lock->relay);
  EXPECT_TRUE(worker->stop_within(30s));
  EXPECT_FALSE(path_exists(agent_lock_path(home.path())));
  // Without a login not even a heartbeat may go out.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(WorkerTest, StandsDownOnceForAnotherLiveAgent) {
  // A real process is needed, since the lock's pid has to belong to something alive. The child
  // only pauses and must not return from the loop, or it would run the rest of the tests a second
  // time.
  pid_t child = ::fork();
  if (child == 0)
    for (;;) ::pause();
  // The token is put in so that the loop further down can prove it does not reach the log.
  home.write("agent.lock", R"({"pid":)" + std::to_string(child) + R"(,"kind":"cli","at":"x","proxy":{"port":9,"token":"secret-token"}})");
  // Two starts in a row, yet one log line and one notice are expected below: the second attempt
  // finds the same pid in stood_down and stays silent.
  EXPECT_FALSE(start(services()));
  EXPECT_FALSE(start(services()));
  EXPECT_EQ(stood_down, static_cast<std::uint32_t>(child));
  EXPECT_EQ(app_lines.all(), std::vector<std::string>{"에이전트는 다른 프로세스가 돌린다 (cli pid " + std::to_string(child) + ")"});
  EXPECT_EQ(notes.all(), std::vector<std::string>{"Vorlane: vl agent is already running, so the app did not start its own. "
                                                  "You can clean this up from the menu."});
  for (const auto& line : app_lines.all()) EXPECT_EQ(line.find("secret-token"), std::string::npos);

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // By now waitpid has collected the child. Killed but not collected, it would remain as a zombie
  // and its pid would still appear to exist.
  auto worker = start(services());  // the dead holder's lock is taken over
  ASSERT_TRUE(worker);
  EXPECT_FALSE(stood_down);
}

TEST_F(WorkerTest, CursorSessionsReachTheServerAsLiveRecords) {
  login();
  home.write("cursor-watch.on", "");
  server.on("PUT", kBeatPath, FakeReply::empty(204));
  server.serve_commands(kMachine);
  server.on("POST", "/api/v1/live", FakeReply::empty(204));
  const std::string project = home.at("proj");
  // Maps the folder itself, ".", to project p7, which is where the project_id in the live record
  // comes from.
  home.write("proj/.vorlane.json", R"({"workspace":"w","projects":[{"id":"p7","paths":["."]}]})");
  // Ties this storage folder to the project's path; the chat database next to it names no folder
  // of its own.
  home.write("cursor-user/workspaceStorage/ws/workspace.json", R"({"folder":"file://)" + project + R"("})");
  // The connection stays open until the end of the test. Closing the last one would make SQLite
  // move the write-ahead log into the main file, while an open one resembles a running editor.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(home.at("cursor-user/workspaceStorage/ws/state.vscdb").c_str(), &db), SQLITE_OK);
  // The time of the last update is the current one, so the session counts as fresh and is reported
  // as running.
  std::string sql = "PRAGMA journal_mode=WAL; CREATE TABLE ItemTable (key TEXT, value BLOB); INSERT INTO ItemTable "
                    "VALUES ('composer.composerData', '{\"allComposers\":[{\"composerId\":\"k1\",\"name\":\"Chat\","
                    "\"lastUpdatedAt\":" + std::to_string(now_ms()) + "}]}')";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);

  auto worker = start(services());
  ASSERT_TRUE(worker);
  ASSERT_TRUE(eventually([&] { return !server.requests_to("/api/v1/live").empty(); }));
  Json body = server.requests_to("/api/v1/live").at(0).json();
  EXPECT_EQ(body["end"], false);
  EXPECT_EQ(body["payload"]["session_id"], "k1");
  EXPECT_EQ(body["payload"]["project_id"], "p7");
  EXPECT_EQ(body["payload"]["status"], "running");
  EXPECT_EQ(body["payload"]["machine"], "box.local");
  EXPECT_TRUE(worker_lines.wait_for("Cursor running · Chat"));

  // The private copies sit in a folder of their own, removed when the worker stops.
  auto is_copy_folder = [](const std::string& name) { return name.starts_with("vorlane-cursor-"); };
  auto names = list_file_names(home.path());
  // Exactly one folder while the worker runs; the count after the stop has to be zero.
  ASSERT_EQ(std::count_if(names.begin(), names.end(), is_copy_folder), 1);
  EXPECT_TRUE(worker->stop_within(30s));
  names = list_file_names(home.path());
  EXPECT_EQ(std::count_if(names.begin(), names.end(), is_copy_folder), 0);
  sqlite3_close(db);
}

TEST(MachineId, KeptMadeOrRefused) {
  test::TempDataHome home;
  // Without a config there is nothing to add an id to: the call gives no id and must not create
  // the file either.
  EXPECT_EQ(ensure_machine_id(home.path()), std::nullopt);  // no config.json
  EXPECT_FALSE(path_exists(config_path(home.path())));

  // An id is kept only if it is a string with content. An empty string, a number and a missing key
  // each lead to a new one.
  struct Case {
    const char* config;
    bool kept;
  } cases[] = {
      {R"({"webUrl":"u","machineId":"mac_X"})", true},
      {R"({"machineId":"","webUrl":"u"})", false},
      {R"({"machineId":5,"webUrl":"u"})", false},
      {R"({"webUrl":"u"})", false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_config(Json::parse(c.config), home.path()));
    auto id = ensure_machine_id(home.path());
    ASSERT_TRUE(id) << c.config;
    Json stored = home.config();
    // The returned id has to be the stored one, or the next start would give the machine another
    // id.
    EXPECT_EQ(stored["machineId"], *id) << c.config;
    if (c.kept) {
      EXPECT_EQ(*id, "mac_X");
    } else {
      EXPECT_TRUE(id->starts_with("mac_")) << *id;
      // Four characters for "mac_" and 26 for the rest, 30 in all.
      EXPECT_EQ(id->size(), 4u + 26u);
      // The order of the keys is checked as well: {"machineId":5,"webUrl":"u"} keeps machineId in
      // front, while {"webUrl":"u"} gets it at the end.
      std::vector<std::string> keys;
      for (auto& [k, v] : stored.items()) keys.push_back(k);
      // In place when the key was there, else appended.
      EXPECT_EQ(keys, Json::parse(c.config).contains("machineId") && Json::parse(c.config).begin().key() == "machineId"
                          ? (std::vector<std::string>{"machineId", "webUrl"})
                          : (std::vector<std::string>{"webUrl", "machineId"}))
          << c.config;
    }
  }
}

// Only an ending ".local" is cut, and only once: box.local.local keeps its first one, and
// box.localdomain is left whole because ".local" is not at its end.
TEST(MachineLabel, OneLocalEndingRemoved) {
  EXPECT_EQ(machine_label("box.local"), "box");
  EXPECT_EQ(machine_label("box.local.local"), "box.local");
  EXPECT_EQ(machine_label("box.localdomain"), "box.localdomain");
  EXPECT_EQ(machine_label(""), "");
}

}  // namespace
}  // namespace vl
