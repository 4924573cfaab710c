// test-label: server
// test-links: vl-app
// The team-server project poll against a fake team server over real HTTP: the outcome of a
// round for each server state, the synchronisation of the server's projects into the local
// store (registration, server-projects.json, the card order), the signature that keeps an
// unchanged list from being synchronised again, the loop's wake-ups and stop; and how poll
// outcomes change ShellState, the worker and app.log.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/base/log.h"
#include "app/base/state.h"
#include "app/shell/server_poll.h"
#include "core/local/registry.h"
#include "core/local/repo.h"
#include "core/local/board_order.h"
#include "core/local/scan.h"
#include "core/local/store.h"
#include "core/server/config.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "tests/support/fake_team_server.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;
using test::FakeTeamServer;
using Kind = PollOutcome::Kind;

constexpr const char* kDashboard = "/api/v1/dashboard";

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class ServerPollTest : public ::testing::Test {
 protected:
  void SetUp() override { set_current_lang(Lang::En); }
  void TearDown() override { set_current_lang(Lang::Ko); }

  void log_in(const Json& extra = Json::object()) {
    Json config = Json::object();
    config["webUrl"] = server.base_url();
    set_config_session(config, LoginSession{"access-1", "refresh-1", 4'000'000'000});
    for (const auto& [key, value] : extra.items()) config[key] = value;
    ASSERT_TRUE(write_config(config, home.path()));
  }
  // A project of the server whose folder on this machine is `folder`.
  void serve_project_folder(const std::string& id, const std::string& folder) {
    server.on("GET", "/api/v1/projects/" + id + "/repo-path", FakeReply::json(Json{{"path", folder}}.dump()));
  }
  void serve_dashboard(const std::string& body) { server.on("GET", kDashboard, FakeReply::json(body)); }
  PollOutcome round() {
    return run_poll_round(home.path(), log, memory, [](const std::string&) { return std::optional<std::string>("mac_1"); });
  }
  std::string app_log() const { return try_read_file(*log).value_or(""); }
  std::size_t repo_path_requests() const {
    std::size_t n = 0;
    for (const auto& request : server.requests()) n += request.path.ends_with("/repo-path") ? 1 : 0;
    return n;
  }

  FakeTeamServer server;
  test::TempDir home;
  test::TempDir folders;
  LogPath log = make_log_path(home.path());
  PollMemory memory;
};

TEST_F(ServerPollTest, RoundOutcomeFollowsTheServerState) {
  // Server-less mode and a missing login ask nothing.
  ASSERT_TRUE(write_serverless_flag(true, home.path()));
  log_in();
  EXPECT_EQ(round().kind, Kind::Serverless);
  ASSERT_TRUE(write_serverless_flag(false, home.path()));
  ASSERT_TRUE(write_config(Json{{"webUrl", server.base_url()}}, home.path()));
  EXPECT_EQ(round().kind, Kind::SignedOut);
  EXPECT_TRUE(server.requests().empty());

  log_in();
  struct Case {
    const char* name;
    FakeReply reply;
    Kind kind;
    std::string message;
  };
  const std::string none = "No projects yet. Create one in the dashboard.";
  const Case cases[] = {
      {"server error", FakeReply::error(500, "database down"), Kind::Message,
       "Could not reach the server — database down"},
      {"not an object", FakeReply::json("[]"), Kind::Message, none},
      {"no projects, no workspace", FakeReply::json(R"({"projects":[]})"), Kind::Message, none},
      {"no projects, workspace id null", FakeReply::json(R"({"projects":[],"workspace":{"id":null}})"),
       Kind::Message, none},
      {"no projects, workspace known", FakeReply::json(R"({"projects":[],"workspace":{"id":"w1"}})"),
       Kind::Dashboard, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("GET", kDashboard, c.reply);
    PollOutcome outcome = round();
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.message, c.message);
  }
  EXPECT_EQ(server.requests_to(kDashboard).back().authorization, "Bearer access-1");
  EXPECT_EQ(repo_path_requests(), 0u);
  EXPECT_FALSE(path_exists(server_projects_path(home.path())));
}

// A server that is down is told in the user's language, by what went wrong, not in the
// transport's English; the log keeps the transport's words.
TEST_F(ServerPollTest, AServerThatIsDownIsToldInTheUsersLanguage) {
  std::string address;
  {
    FakeTeamServer gone;
    address = gone.base_url();
  }  // nothing listens there any more
  Json config = Json::object();
  config["webUrl"] = address;
  set_config_session(config, LoginSession{"access-1", "refresh-1", 4'000'000'000});
  ASSERT_TRUE(write_config(config, home.path()));
  for (const Lang lang : {Lang::Ko, Lang::Fr, Lang::En}) {
    set_current_lang(lang);
    const PollOutcome outcome = round();
    ASSERT_EQ(outcome.kind, Kind::Message);
    EXPECT_EQ(outcome.message, localize("서버에 닿지 못했습니다 — 연결이 되지 않았습니다 (서버가 꺼져 있을 수 있습니다)",
                                        "Could not reach the server — no connection (the server may be down)"));
    EXPECT_EQ(outcome.message.find("connect to"), std::string::npos) << outcome.message;
    EXPECT_NE(outcome.log_text.find("127.0.0.1"), std::string::npos) << outcome.log_text;
  }
  set_current_lang(Lang::Fr);
  EXPECT_EQ(round().message, "Impossible de joindre le serveur — pas de connexion (le serveur est peut-être arrêté)");
}

TEST_F(ServerPollTest, NewProjectsAreRegisteredNamedAndOrderedAsTheServerOrdersThem) {
  log_in();
  const std::string alpha = folders.at("alpha"), beta = folders.at("beta");
  ASSERT_TRUE(ensure_dir(alpha));
  ASSERT_TRUE(ensure_dir(beta));
  serve_project_folder("p2", beta);
  serve_project_folder("p1", alpha);
  serve_project_folder("gone", folders.at("deleted-here"));
  serve_project_folder("rel", "alpha");
  folders.write("a-file", "x");
  serve_project_folder("file", folders.at("a-file"));
  serve_dashboard(R"({"projects":[{"id":"p2","name":"Beta  App"},{"id":"gone","name":"G"},)"
                  R"({"id":"p1","name":"Alpha"},{"id":"rel","name":"R"},{"id":"file","name":"F"},)"
                  R"({"id":7,"name":"no id"}],"workspace":{"id":"w1"},"live_sessions":[]})");

  PollOutcome outcome = round();
  ASSERT_EQ(outcome.kind, Kind::Dashboard);
  EXPECT_TRUE(outcome.dashboard.contains("live_sessions"));
  EXPECT_EQ(server.requests_to("/api/v1/projects/p1/repo-path").at(0).query, "machine=mac_1");
  EXPECT_EQ(repo_path_requests(), 5u);  // the project without a text id is not asked about

  for (const auto& [folder, name] : {std::pair{beta, "Beta App"}, std::pair{alpha, "Alpha"}}) {
    auto record = load_repo(repo_file_path(home.path(), folder));
    ASSERT_TRUE(record) << folder;
    EXPECT_TRUE(record->is_registered());
    EXPECT_EQ(record->via, "server");
    EXPECT_EQ(record->name, name);
  }
  for (const char* missing : {"deleted-here", "a-file"}) {
    EXPECT_FALSE(load_repo(repo_file_path(home.path(), folders.at(missing)))) << missing;
  }
  EXPECT_EQ(try_read_file(server_projects_path(home.path())).value_or(""),
            (Json{{beta, "p2"}, {alpha, "p1"}}.dump() + "\n"));
  EXPECT_EQ(file_status(server_projects_path(home.path()))->mode, 0600u);
  EXPECT_EQ(read_board_order(home.path()), (std::vector<std::string>{beta, alpha}));
  EXPECT_EQ(count_of(app_log(), "전환기: 서버 프로젝트 2개를 고정 칸으로"), 1u);
  EXPECT_EQ(count_of(app_log(), "전환기: 칸 순서를 서버 목록 순서로"), 1u);

  // The same list in another order is the same list: no second synchronisation.
  serve_dashboard(R"({"projects":[{"id":"file","name":"F"},{"id":"p1","name":"Alpha"},{"id":"rel","name":"R"},)"
                  R"({"id":"gone","name":"G"},{"id":7,"name":"no id"},{"id":"p2","name":"Beta  App"}]})");
  EXPECT_EQ(round().kind, Kind::Dashboard);
  EXPECT_EQ(repo_path_requests(), 5u);
}

TEST_F(ServerPollTest, ChangedListSynchronisesAgainButLeavesKnownFoldersAndSavedOrder) {
  log_in();
  const std::string alpha = folders.at("alpha"), beta = folders.at("beta"), mine = folders.at("mine");
  for (const auto& folder : {alpha, beta, mine}) ASSERT_TRUE(ensure_dir(folder));
  ASSERT_TRUE(write_board_order(std::vector<std::string>{mine}, home.path()));
  // Known before: alpha is listed already; beta was ignored by the user.
  ASSERT_TRUE(write_file_atomic(server_projects_path(home.path()), Json{{alpha, "p1"}}.dump()));
  ASSERT_TRUE(register_repo(beta, home.path(), "user").ok());
  ASSERT_TRUE(forget_repo(beta, true, home.path()));
  ASSERT_TRUE(write_board_order(std::vector<std::string>{mine}, home.path()));
  serve_project_folder("p1", alpha);
  serve_project_folder("p2", beta);

  serve_dashboard(R"({"projects":[{"id":"p1","name":"Alpha"},{"id":"p2","name":"Beta"}]})");
  ASSERT_EQ(round().kind, Kind::Dashboard);
  EXPECT_FALSE(load_repo(repo_file_path(home.path(), alpha)));  // listed: not registered again
  EXPECT_TRUE(load_repo(repo_file_path(home.path(), beta))->is_ignored());
  EXPECT_EQ(read_json_map_file(server_projects_path(home.path())), (Json{{alpha, "p1"}, {beta, "p2"}}));
  EXPECT_EQ(read_board_order(home.path()), std::vector<std::string>{mine});
  EXPECT_EQ(count_of(app_log(), "전환기:"), 0u);

  // A renamed project is a new list: asked about again, yet its listed folder stays as it was.
  serve_dashboard(R"({"projects":[{"id":"p1","name":"Alpha 2"},{"id":"p2","name":"Beta"}]})");
  ASSERT_EQ(round().kind, Kind::Dashboard);
  EXPECT_EQ(server.requests_to("/api/v1/projects/p1/repo-path").size(), 2u);
  EXPECT_FALSE(load_repo(repo_file_path(home.path(), alpha)));
}

TEST_F(ServerPollTest, WithoutMachineIdentifierTheNextRoundSynchronises) {
  log_in();
  const std::string alpha = folders.at("alpha");
  ASSERT_TRUE(ensure_dir(alpha));
  serve_project_folder("p1", alpha);
  serve_dashboard(R"({"projects":[{"id":"p1","name":"Alpha"}]})");
  auto no_id = [](const std::string&) { return std::optional<std::string>(); };
  EXPECT_EQ(run_poll_round(home.path(), log, memory, no_id).kind, Kind::Dashboard);
  EXPECT_EQ(repo_path_requests(), 0u);
  EXPECT_EQ(round().kind, Kind::Dashboard);
  EXPECT_TRUE(load_repo(repo_file_path(home.path(), alpha))->is_registered());
}

// run_poll_loop on a thread of its own, an hour between rounds, keeping the kind of every
// outcome it hands over.
class LoopRun {
 public:
  LoopRun(const std::string& data_home, const LogPath& log) {
    loop_.every = 1h;
    loop_.deliver = [this](PollOutcome outcome) {
      std::lock_guard lock(mutex_);
      kinds_.push_back(outcome.kind);
    };
    thread_ = std::jthread([this, data_home, log](std::stop_token stop) {
      run_poll_loop(data_home, log, wake, stop, loop_);
    });
  }
  // The kinds handed over so far, once there are `count` of them (or after 30 s).
  std::vector<Kind> kinds_after(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (kinds_.size() >= count || std::chrono::steady_clock::now() > deadline) return kinds_;
      }
      std::this_thread::sleep_for(5ms);
    }
  }
  // Stops the loop and gives the time the thread took to end.
  std::chrono::steady_clock::duration stop() {
    const auto asked = std::chrono::steady_clock::now();
    thread_.request_stop();
    thread_.join();
    return std::chrono::steady_clock::now() - asked;
  }

  WakeupChannel wake;

 private:
  PollLoop loop_;
  std::mutex mutex_;
  std::vector<Kind> kinds_;
  std::jthread thread_;
};

TEST_F(ServerPollTest, LoopRunsAtOnceWakesOnMessagesAndStops) {
  log_in();
  serve_dashboard(R"({"projects":[],"workspace":{"id":"w1"}})");
  LoopRun run(home.path(), log);
  ASSERT_TRUE(server.wait_for_requests(1));
  // Three messages sent together cost one more round, not three.
  run.wake.send();
  run.wake.send();
  run.wake.send();
  ASSERT_TRUE(server.wait_for_requests(2));
  // Until the second round has handed its outcome over: the loop then waits for the next
  // message or the hour, and the three wake-ups are spent.
  EXPECT_EQ(run.kinds_after(2), std::vector<Kind>({Kind::Dashboard, Kind::Dashboard}));
  std::this_thread::sleep_for(200ms);  // room for a third round, which must not come
  EXPECT_EQ(server.requests_to(kDashboard).size(), 2u);

  // The stop ends the hour's wait at once (the limit only allows for a loaded machine).
  EXPECT_LT(run.stop(), 10s);
}

// Signed out or in server-less mode nothing can change without a change of config.json or
// the server-less flag: the loop sleeps on them (the hour never passes here), runs a round
// as soon as one changes, and hands an outcome over only when it differs. A stop ends that
// sleep at once too.
TEST_F(ServerPollTest, LoopFollowsTheFilesThatDecideALocalOutcome) {
  serve_dashboard(R"({"projects":[],"workspace":{"id":"w1"}})");
  LoopRun run(home.path(), log);
  EXPECT_EQ(run.kinds_after(1), std::vector<Kind>({Kind::SignedOut}));

  ASSERT_TRUE(write_serverless_flag(true, home.path()));
  EXPECT_EQ(run.kinds_after(2), std::vector<Kind>({Kind::SignedOut, Kind::Serverless}));

  // A login while server-less changes config.json, but not the outcome.
  log_in();
  run.wake.send();
  ASSERT_TRUE(write_serverless_flag(false, home.path()));
  ASSERT_TRUE(server.wait_for_requests(1));
  EXPECT_EQ(run.kinds_after(3), std::vector<Kind>({Kind::SignedOut, Kind::Serverless, Kind::Dashboard}));

  // Logged in, a message still makes a round at once.
  run.wake.send();
  ASSERT_TRUE(server.wait_for_requests(2));
  EXPECT_EQ(run.kinds_after(4).size(), 4u);
}

TEST_F(ServerPollTest, StopEndsTheSleepOnTheFiles) {
  LoopRun run(home.path(), log);
  ASSERT_EQ(run.kinds_after(1), std::vector<Kind>({Kind::SignedOut}));
  EXPECT_LT(run.stop(), 10s);
}

TEST_F(ServerPollTest, StopAbortsARoundHeldByTheServer) {
  log_in();
  FakeReply held = FakeReply::json(R"({"projects":[]})");
  held.hang = true;
  server.on("GET", kDashboard, held);
  WakeupChannel wake;
  int delivered = 0;
  PollLoop loop;
  loop.deliver = [&](PollOutcome) { ++delivered; };
  std::jthread thread([&](std::stop_token stop) { run_poll_loop(home.path(), log, wake, stop, loop); });
  ASSERT_TRUE(server.wait_for_requests(1));
  auto asked = std::chrono::steady_clock::now();
  thread.request_stop();
  thread.join();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 30s);  // the held answer never comes
  EXPECT_EQ(delivered, 0);  // a round cut short by the stop hands nothing over
}

class PollResultTest : public ::testing::Test {
 protected:
  PollResultTest() {
    shell.data_home = home.path();
    shell.log_path = make_log_path(home.path());
    control.start = [this](ShellState& s) {
      ++starts;
      s.worker.emplace();
    };
    control.stop = [this](ShellState& s) {
      if (s.worker) ++stops;
      s.worker.reset();
    };
  }
  void apply(const PollOutcome& outcome) { apply_poll_outcome(shell, outcome, control); }
  std::string app_log() const { return try_read_file(*shell.log_path).value_or(""); }

  test::TempDir home;
  ShellState shell;
  AgentWorkerControl control;
  int starts = 0;
  int stops = 0;
};

TEST_F(PollResultTest, ErrorIsLoggedOnceAndRecoveryOnce) {
  apply(PollOutcome::answer(Json{{"projects", Json::array()}}));
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(shell.has_login_session);
  apply(PollOutcome::text("down"));
  apply(PollOutcome::text("down"));
  EXPECT_EQ(shell.poll_error, "down");
  apply(PollOutcome::text("other"));
  EXPECT_EQ(stops, 0);  // failed polls leave the worker running
  EXPECT_TRUE(shell.server_snapshot.has_value());
  apply(PollOutcome::answer(Json{{"projects", Json::array({Json{{"id", "p1"}}})}}));
  apply(PollOutcome::answer(Json::object()));
  EXPECT_EQ(shell.poll_error, std::nullopt);
  EXPECT_EQ(starts, 1);  // a running worker is kept
  EXPECT_EQ(count_of(app_log(), "poll: down\n"), 1u);
  EXPECT_EQ(count_of(app_log(), "poll: other\n"), 1u);
  EXPECT_EQ(count_of(app_log(), "poll: 다시 됨"), 1u);

  // The user's words are kept and compared; the log says what the transport said.
  PollOutcome down = PollOutcome::text("서버에 닿지 못했습니다");
  down.log_text = "Could not reach the server — Failed to connect to 127.0.0.1 port 9";
  apply(down);
  apply(down);
  EXPECT_EQ(shell.poll_error, "서버에 닿지 못했습니다");
  EXPECT_EQ(count_of(app_log(), "poll: Could not reach the server — Failed to connect to 127.0.0.1 port 9\n"), 1u);
}

TEST_F(PollResultTest, SignedOutAndServerlessStopTheWorker) {
  apply(PollOutcome::answer(Json::object()));
  apply(PollOutcome::text("down"));
  apply(PollOutcome::signed_out());
  EXPECT_FALSE(shell.worker);
  EXPECT_FALSE(shell.has_login_session);
  EXPECT_FALSE(shell.server_snapshot);
  EXPECT_FALSE(shell.poll_error);
  EXPECT_EQ(stops, 1);
  apply(PollOutcome::answer(Json::object()));
  EXPECT_EQ(starts, 2);  // a new worker after the login came back

  apply(PollOutcome::serverless());
  apply(PollOutcome::serverless());
  EXPECT_FALSE(shell.worker);
  EXPECT_FALSE(shell.server_snapshot);
  EXPECT_TRUE(shell.has_login_session);  // server-less mode says nothing about the login
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(count_of(app_log(), "서버 없이 쓰기 — 중계·에이전트를 껐다"), 1u);
}

}  // namespace
}  // namespace vl::app
