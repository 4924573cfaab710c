// test-label: server
#include <gtest/gtest.h>

#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "core/agent/commands.h"
#include "core/shared/json.h"
#include "tests/support/fake_platform.h"

namespace vl {
namespace {

// Feeds lists of JSON commands to run_agent_commands and checks what comes back out: the results
// reported to the server, the order of server calls and the log lines. The fixture joins a
// scripted server API, a fake platform and a focus callback that only counts its calls, so no real
// window or network is involved. Its clock stands still at this instant, which makes the expiry
// decisions and the queue and run times exact. Two tests work without the fixture, one on reading
// a command and one on writing a result.
constexpr std::int64_t kNow = 1'700'000'000'000;  // 2023-11-14T22:13:20.000Z

// A MachineApi whose answers the test sets; records every call as one line.
class ScriptedMachineApi final : public MachineApi {
 public:
  std::map<std::string, ApiResult<std::optional<std::string>>> repo_paths;  // project -> answer
  ApiResult<LiveSessionInfo> live = LiveSessionInfo{};
  std::vector<std::string> calls;
  struct Finish {
    std::string id, state;
    Json result;
  };
  std::vector<Finish> finished;

  ApiResult<void> put_machine(const std::string&, const Json&) override { return {}; }
  ApiResult<std::vector<Json>> poll_commands(const std::string&, std::uint32_t) override { return {}; }
  // Recorded twice: calls keeps the order relative to the look-ups, finished keeps the state and
  // result for the tests to inspect.
  ApiResult<void> finish_command(const std::string& id, const std::string& state, const Json& result) override {
    calls.push_back("finish " + id);
    finished.push_back({id, state, result});
    return {};
  }
  ApiResult<std::optional<std::string>> repo_path(const std::string& project, const std::string& machine) override {
    calls.push_back("repo_path " + project + " " + machine);
    auto it = repo_paths.find(project);
    // A project the test did not set up answers success with no folder, which is a different case
    // from an ApiError stored in the map.
    return it == repo_paths.end() ? ApiResult<std::optional<std::string>>(std::nullopt) : it->second;
  }
  ApiResult<LiveSessionInfo> get_live_session(const std::string& project, const std::optional<std::string>& tool,
                                              const std::optional<std::string>& origin) override {
    // An absent tool or origin is written as "-", so "live p2 - -" means that neither was passed.
    calls.push_back("live " + project + " " + tool.value_or("-") + " " + origin.value_or("-"));
    return live;
  }
};

class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() : log([this](std::string_view line) { lines.emplace_back(line); }) {
    config.machine_id = "mac_1";
    // Reads the member at each call; as no test moves it, runMs comes out as 0 throughout.
    config.now_ms = [this] { return now; };
    config.focus_app = [this]() -> ApiResult<SwitchOutcome> {
      ++focus_calls;
      SwitchOutcome outcome;
      outcome.ok = true;
      outcome.app = "Vorlane";
      outcome.reach = SwitchReach::Exact;
      return outcome;
    };
  }
  // The default stop token has no stop state, so a list run without one is never stopped.
  ApiResult<void> run(const std::vector<Json>& commands, std::stop_token stop = {}) {
    return run_agent_commands(commands, api, "mac_1", platform, config, log, stop);
  }
  static Json command(std::string id, std::string kind, Json extra = Json::object()) {
    Json c = {{"id", id}, {"kind", kind}, {"expires_at", "2030-01-01T00:00:00Z"}};
    // Copied last, so a test can replace the default expiry, which lies well after kNow, as well
    // as add fields.
    for (auto& [k, v] : extra.items()) c[k] = v;
    return c;
  }

  std::int64_t now = kNow;
  int focus_calls = 0;
  // Declared before log, whose callback appends here: members are built in this order and
  // destroyed in reverse, so the callback's target outlives the log.
  std::vector<std::string> lines;
  WorkerConfig config;
  WorkerLog log;
  ScriptedMachineApi api;
  FakePlatform platform;
};

TEST(AgentCommandRead, ObjectsAndSevenElementArrays) {
  auto full = read_agent_command(Json::parse(
      R"({"id":"c1","kind":"switch","project_id":"p","tool":null,"origin":"cli","expires_at":"x","created_at":"y","other":1})"));
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, (AgentCommand{"c1", "switch", "p", std::nullopt, "cli", "x", "y"}));
  // The array form goes by position: id, kind, project, tool, origin, expiry, creation time. A
  // null in an optional place reads as absent, and the expiry "x" shows that reading does not
  // check the date.
  EXPECT_EQ(read_agent_command(Json::parse(R"(["c1","focus",null,null,null,"x",null])")),
            (AgentCommand{"c1", "focus", std::nullopt, std::nullopt, std::nullopt, "x", std::nullopt}));
  // Refused: a missing id, kind or expiry, a tool or id that is a number, an array of six
  // elements, and a bare string.
  for (const char* bad : {R"({"kind":"focus","expires_at":"x"})", R"({"id":"c","expires_at":"x"})",
                          R"({"id":"c","kind":"focus"})", R"({"id":"c","kind":"focus","expires_at":"x","tool":3})",
                          R"({"id":1,"kind":"focus","expires_at":"x"})", R"(["c1","focus",null,null,null,"x"])",
                          R"("c1")"})
    EXPECT_FALSE(read_agent_command(Json::parse(bad))) << bad;
}

TEST_F(CommandsTest, ExpiredInvalidAndFocusCommandsInOneList) {
  std::vector<Json> list = {
      command("c1", "focus", {{"expires_at", "2023-11-14T22:13:19.999Z"}}),  // 1 ms ago
      Json::parse(R"({"kind":"focus","expires_at":"2030-01-01T00:00:00Z"})"),   // no id: skipped
      command("c2", "focus", {{"project_id", "p1"}, {"created_at", "2023-11-14T22:13:15.000Z"}}),
      command("c3", "focus", {{"expires_at", "soon"}}),  // unreadable expiry: carried out
  };
  ASSERT_TRUE(run(list));
  // Only c2 and c3 reach the callback. The expired c1 is still reported, but without timing and
  // without a log line.
  EXPECT_EQ(focus_calls, 2);
  ASSERT_EQ(api.finished.size(), 3u);
  EXPECT_EQ(api.finished[0].state, "expired");
  EXPECT_EQ(stringify(api.finished[0].result), R"({"ok":false,"code":"err.expired"})");
  EXPECT_EQ(api.finished[1].state, "done");
  // Created at 22:13:15 and run at 22:13:20 gives queuedMs 5000. The next command has no creation
  // time, so its result leaves queuedMs out and its log line shows "?".
  EXPECT_EQ(stringify(api.finished[1].result),
            R"({"ok":true,"app":"Vorlane","reach":"exact","timing":{"queuedMs":5000,"runMs":0}})");
  EXPECT_EQ(stringify(api.finished[2].result), R"({"ok":true,"app":"Vorlane","reach":"exact","timing":{"runMs":0}})");
  EXPECT_EQ(api.calls, (std::vector<std::string>{"finish c1", "finish c2", "finish c3"}));  // no project look-up
  EXPECT_EQ(lines, (std::vector<std::string>{"focus p1", "  → ok exact (대기 5000ms · 실행 0ms)", "focus",
                                             "  → ok exact (대기 ?ms · 실행 0ms)"}));
}

TEST_F(CommandsTest, WindowSwitchesReachThePlatform) {
  api.repo_paths["p1"] = std::optional<std::string>("/work/p1");
  api.live = LiveSessionInfo{"cursor", "", "s9"};
  platform.editor_folder = "/work/p1";
  ASSERT_TRUE(run({command("c1", "switch", {{"project_id", "p1"}, {"tool", "codex"}}),
                   command("c2", "switch", {{"project_id", "p1"}, {"tool", "editor"}}),
                   command("c3", "switch", {{"created_at", "2024-01-01T00:00:00Z"}})}));
  // The first switch asks for the folder, then for the live session with the tool it was given.
  // The "editor" switch needs only the folder, and the one without a project asks the server
  // nothing.
  EXPECT_EQ(api.calls, (std::vector<std::string>{"repo_path p1 mac_1", "live p1 codex -", "finish c1",
                                                 "repo_path p1 mac_1", "finish c2", "finish c3"}));
  ASSERT_EQ(api.finished.size(), 3u);
  EXPECT_EQ(api.finished[0].state, "done");
  EXPECT_EQ(api.finished[0].result["how"], "app");
  EXPECT_EQ(api.finished[0].result["path"], "/work/p1");
  EXPECT_EQ(api.finished[1].state, "done");
  // Without a project there is no folder: a failure result, not an error; created after the
  // start counts as no wait.
  EXPECT_EQ(api.finished[2].state, "failed");
  // The creation time in 2024 is later than kNow, and the negative wait is reported as 0.
  EXPECT_EQ(stringify(api.finished[2].result), R"({"ok":false,"code":"err.noRepo","timing":{"queuedMs":0,"runMs":0}})");
  EXPECT_EQ(lines.back(), "  → err.noRepo (대기 0ms · 실행 0ms)");
  ASSERT_FALSE(platform.calls.empty());
  EXPECT_EQ(platform.calls.front(), "editor_for_folder(/work/p1)");
}

TEST_F(CommandsTest, MissingFoldersFailWithNoRepo) {
  // "editor" without a project: no server look-up at all.
  ASSERT_TRUE(run({command("c1", "switch", {{"tool", "editor"}})}));
  // A project without a folder here: the live session is still asked for.
  ASSERT_TRUE(run({command("c2", "switch", {{"project_id", "p2"}})}));
  EXPECT_EQ(api.calls, (std::vector<std::string>{"finish c1", "repo_path p2 mac_1", "live p2 - -", "finish c2"}));
  for (const auto& f : api.finished) {
    EXPECT_EQ(f.state, "failed");
    EXPECT_EQ(f.result["code"], "err.noRepo");
  }
}

TEST_F(CommandsTest, ServerErrorAbandonsTheRestOfTheList) {
  api.repo_paths["p1"] = std::optional<std::string>("/p1");
  // A failed look-up, unlike a missing folder, is an error of the run and not a result of the
  // command.
  api.repo_paths["bad"] = std::unexpected(ApiError::network("down"));
  auto result = run({command("c1", "focus"), command("c2", "switch", {{"project_id", "bad"}}), command("c3", "focus")});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ApiError::network("down"));
  // The command whose look-up failed is not reported as finished, and c3 after it is never
  // started; the error reaches the caller unchanged.
  ASSERT_EQ(api.finished.size(), 1u);
  EXPECT_EQ(api.finished[0].id, "c1");
  EXPECT_EQ(focus_calls, 1);
}

TEST_F(CommandsTest, NothingRunsOnceStopIsRequested) {
  std::stop_source stop;
  config.focus_app = [&]() -> ApiResult<SwitchOutcome> {
    ++focus_calls;
    stop.request_stop();  // the worker is stopped while this command runs
    SwitchOutcome outcome;
    outcome.ok = true;
    return outcome;
  };
  // Being stopped is not an error: the run returns success although c2 was neither run nor
  // reported.
  ASSERT_TRUE(run({command("c1", "focus"), command("c2", "focus")}, stop.get_token()));
  EXPECT_EQ(focus_calls, 1);
  ASSERT_EQ(api.finished.size(), 1u);  // the command in hand is still reported
  EXPECT_EQ(api.finished[0].id, "c1");
}

TEST_F(CommandsTest, FocusErrorIsReturned) {
  config.focus_app = []() -> ApiResult<SwitchOutcome> { return std::unexpected(ApiError::login()); };
  auto result = run({command("c1", "focus")});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ApiErrorKind::Login);
  // An error from the callback ends the run with no report for the command, whereas an outcome
  // that merely failed would be reported.
  EXPECT_TRUE(api.finished.empty());
}

TEST(CommandResult, KeysInOrderAndOnlyWhenPresent) {
  SwitchOutcome outcome;
  outcome.ok = true;
  outcome.code = "x";
  outcome.how = "tab";
  outcome.ms = 12;
  outcome.path = "/p";
  outcome.app = "Terminal";
  outcome.error = "e";
  outcome.reach = SwitchReach::Unverified;
  outcome.note = SwitchNote::NeedsPermission;
  // Compared as text, so the order of the keys counts too. The arguments 3 and 4 become queuedMs
  // and runMs, and the enum values are written as camel-case words.
  EXPECT_EQ(stringify(command_result(outcome, 3, 4)),
            R"({"ok":true,"code":"x","how":"tab","ms":12,"path":"/p","app":"Terminal","error":"e",)"
            R"("reach":"unverified","note":"needsPermission","timing":{"queuedMs":3,"runMs":4}})");
}

}  // namespace
}  // namespace vl
