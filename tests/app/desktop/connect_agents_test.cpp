// test-label: app
// test-links: vl-app
// Connecting the agents in a temporary home: the hook entries land in Claude Code's,
// Codex's and Gemini CLI's settings beside the user's own, a second run changes nothing,
// unreadable files are left alone; which `vl` the hooks run; the connection prompt and its
// answers; and switching server-less mode.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stop_token>
#include <string>
#include <vector>

#include "app/base/state.h"
#include "app/shell/connect.h"
#include "app/shell/desktop_fake.h"
#include "core/local/registry.h"
#include "core/server/config.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/json.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

// Runs the agent connection code against a temporary home and judges it by what is left behind:
// the settings files, the marker files under the data folder, app.log, and the questions and
// notifications kept by a recording desktop. The fixture builds the shell state around that home;
// a test then seeds files, flags or environment variables, calls the connect, prompt or
// mode-switch function and reads the results. The log and the recorded lists keep growing within a
// test, so counts are running totals and the order of calls matters. A file that cannot be read
// counts as empty text here, so checks that a file is absent use path_exists instead.
std::string text_of(const std::string& path) { return try_read_file(path).value_or(std::string()); }

// The search resumes one character after a hit, not after the whole match, so overlapping matches
// count too: "aa" in "aaa" gives 2.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Member order matters here. data_ is built from home_, and scoped_ is given desktop_ in the
// constructor, so home_ and desktop_ must be declared first. Destruction runs backwards, so
// scoped_ goes before the desktop it refers to.
class ConnectTest : public ::testing::Test {
 protected:
  ConnectTest() : scoped_(desktop_) {
    env_.set("HOME", home_.path());
    env_.unset("CODEX_HOME");
    env_.unset("GEMINI_CLI_HOME");
    // A value left over from the shell that runs the tests would answer the prompt with no
    // question recorded; VORLANE_VARIANT below is cleared for a like reason, since "test" there
    // suppresses the prompt altogether.
    env_.unset("VORLANE_CONNECT_ANSWER");
    env_.unset("VORLANE_VARIANT");
    env_.unset("VORLANE_QUIET_NOTIFY");
    // Keeps a vl on the developer's own PATH from being found through it.
    env_.set("PATH", "/nonexistent");
    // The expected questions, notifications and result messages are compared as English text,
    // while the log's own prefixes stay Korean in the same run.
    set_current_lang(Lang::En);
    ShellState state;
    state.data_home = data_;
    // The middle entry is the .codex folder itself; the outer two are the home that contains
    // .claude and .gemini. That is why the tests look for .codex/hooks.json but
    // .claude/settings.json and .gemini/settings.json.
    state.agent_homes = AgentHomes{home_.path(), home_.at(".codex"), home_.path()};
    state.log_path = make_log_path(data_);
    state.poll_wakeup = std::make_shared<WakeupChannel>();
    shell_ = make_state(std::move(state));
  }
  // The language is not part of the shell state and outlives the fixture, so it is put back for
  // tests that run later in the same process.
  ~ConnectTest() override { set_current_lang(Lang::Ko); }

  std::string log() const { return text_of(data_ + "/app.log"); }
  std::string claude() const { return home_.at(".claude/settings.json"); }
  std::string later() const { return data_ + "/local/connect.later"; }
  // The zero timeout makes this a check, not a wait: it reports whether the poll loop has been
  // signalled by the time of the call.
  bool woken() { return shell_->borrow()->poll_wakeup->wait(std::stop_token{}, std::chrono::milliseconds(0)); }

  test::TempDir home_;
  std::string data_ = home_.at(".vorlane");
  test::EnvGuard env_;
  RecordingDesktop desktop_;
  ScopedDesktop scoped_;
  ShellStateHandle shell_;
};

TEST_F(ConnectTest, FirstRunCreatesTheSettingsAndASecondRunChangesNothing) {
  (void)ensure_dir(data_ + "/local");
  (void)write_file_atomic(later(), "earlier\n");

  // No .claude folder exists yet, and it is created along with its file. For Codex and Gemini CLI
  // a missing folder means the agent is passed over, hence the single log line expected below. The
  // "later" marker written above must be gone afterwards, because connecting overrides an earlier
  // postponement.
  connect_agents(shell_);
  const std::string first = text_of(claude());
  auto parsed = parse_json(first, DuplicateKeys::LastWins);
  ASSERT_TRUE(parsed && parsed->is_object()) << first;
  EXPECT_TRUE(has_vl_hooks((*parsed)["hooks"]));
  EXPECT_FALSE(path_exists(claude() + ".bak")) << "nothing to back up";
  EXPECT_NE(log().find("연결 · " + claude() + " — update (8 hooks added)"), std::string::npos) << log();
  EXPECT_EQ(count_of(log(), "연결 · "), 1u) << "no Codex or Gemini CLI folder: no line for them";
  EXPECT_FALSE(path_exists(later()));
  EXPECT_TRUE(shell_->borrow()->first_session_since.has_value());
  ASSERT_EQ(desktop_.notifications.size(), 1u);
  EXPECT_EQ(desktop_.notifications[0].title, "Vorlane");
  EXPECT_EQ(desktop_.notifications[0].body,
            "Connected. Restart any open Claude Code sessions — you'll be told when the first one arrives.");

  connect_agents(shell_);
  // Comparing the whole text, not just the presence of hooks, catches a second run that adds
  // duplicates or merely reformats the file.
  EXPECT_EQ(text_of(claude()), first);
  EXPECT_FALSE(path_exists(claude() + ".bak"));
  EXPECT_NE(log().find("연결 · " + claude() + " — skip (already installed)"), std::string::npos) << log();
  ASSERT_EQ(desktop_.notifications.size(), 2u) << "the notification comes after every run";
  EXPECT_EQ(desktop_.notifications[1].body, desktop_.notifications[0].body);
}

TEST_F(ConnectTest, UsersEntriesStayFirstAndTheOldFileIsBackedUp) {
  const std::string before =
      R"({"model":"opus","hooks":{"Stop":[{"hooks":[{"type":"command","command":"say done"}]}]},"theme":"dark"})";
  (void)home_.write(".claude/settings.json", before);
  connect_agents(shell_);
  EXPECT_EQ(text_of(claude() + ".bak"), before);
  auto after = parse_json(text_of(claude()), DuplicateKeys::LastWins);
  ASSERT_TRUE(after);
  std::vector<std::string> keys;
  for (const auto& [key, value] : after->items()) keys.push_back(key);
  // The expected order is the file's own, not the alphabetical one, which would put "hooks" before
  // "model". A rewrite through a JSON type that sorts its keys would fail here.
  EXPECT_EQ(keys, (std::vector<std::string>{"model", "hooks", "theme"}));
  const Json& stop = (*after)["hooks"]["Stop"];
  ASSERT_TRUE(stop.is_array());
  // One entry is the user's and at least one more was added. The user's must stay at index 0, so
  // new entries are appended to the event's array and not put in front.
  ASSERT_GE(stop.size(), 2u);
  EXPECT_EQ(stop[0]["hooks"][0]["command"], "say done");
  EXPECT_TRUE(has_vl_hooks((*after)["hooks"]));
}

TEST_F(ConnectTest, UnreadableSettingsAreLeftAloneAndTheOthersHandled) {
  (void)home_.write(".claude/settings.json", "{not json");
  // An empty folder is enough for an agent to count as present; its settings file is then created.
  // One unreadable file must not stop the run before it reaches the agents after it.
  ASSERT_TRUE(ensure_dir(home_.at(".codex")));
  ASSERT_TRUE(ensure_dir(home_.at(".gemini")));
  connect_agents(shell_);
  EXPECT_EQ(text_of(claude()), "{not json");
  EXPECT_NE(log().find("연결 · " + claude() + " — skip (cannot read the settings file)"), std::string::npos) << log();
  EXPECT_NE(log().find("연결 · " + home_.at(".codex/hooks.json") +
                       " — update (6 hooks added — trust them once with /hooks in Codex)"),
            std::string::npos)
      << log();
  EXPECT_NE(log().find("연결 · " + home_.at(".gemini/settings.json") + " — update (7 hooks added)"), std::string::npos);
  // Three agents were handled but only one notification is sent. Its text gains the Codex wording
  // and the /hooks advice because Codex hooks were added in this run; compare the shorter body in
  // the first test.
  ASSERT_EQ(desktop_.notifications.size(), 1u);
  EXPECT_EQ(desktop_.notifications[0].body,
            "Connected. Restart any open Claude Code or Codex sessions — you'll be told when the first one arrives. "
            "In Codex, trust the hooks once with /hooks.");
}

TEST_F(ConnectTest, SettingsThatAreThereButNotReadableTextAreNotReplaced) {
  ASSERT_TRUE(ensure_dir(claude()));  // a folder where the file should be
  ConnectResult folder = install_agent_hooks(claude(), HookAgent::Claude, "vl");
  EXPECT_FALSE(folder.updated);
  EXPECT_EQ(folder.message, "cannot read the settings file");
  // The byte 0xff never occurs in valid UTF-8, so this file opens and reads normally but is not
  // text that could be written back unchanged. It must be refused with its bytes intact.
  const std::string bad = home_.write("bad.json", "{\"a\":\"\xff\"}");
  ConnectResult invalid = install_agent_hooks(bad, HookAgent::Claude, "vl");
  EXPECT_FALSE(invalid.updated);
  EXPECT_EQ(text_of(bad), "{\"a\":\"\xff\"}");
}

TEST_F(ConnectTest, HooksOfAnotherKindLeaveTheFileAlone) {
  // Three shapes that parse as JSON but give no place to append an entry. The first even contains
  // the text of a vl command, which must not be mistaken for installed hooks.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"hooks not an object", R"({"hooks": ["vl live start"], "model": "opus"})"},
      {"an event not an array", R"({"hooks": {"Stop": {"command": "say done"}}})"},
      {"an event that is text", R"({"hooks": {"SessionStart": "say hi"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)home_.write(".claude/settings.json", c.text);
    ConnectResult result = install_agent_hooks(claude(), HookAgent::Claude, "/d/bin/vl");
    // The whole result is compared, so both flags must be false as well as the message matching.
    // With the two checks after it, this shows that a refusal writes neither the settings nor a
    // backup.
    EXPECT_EQ(result, (ConnectResult{claude(), "left as it is: its hooks are not in a shape Vorlane knows", false, false}));
    EXPECT_EQ(text_of(claude()), c.text);
    EXPECT_FALSE(path_exists(claude() + ".bak"));
  }
  // Values the rewrite would change, and a read-only file, are reported the same way.
  (void)home_.write(".claude/settings.json", R"({"cleanupPeriodDays": 30.0})");
  // 30.0 is valid JSON, but the rewrite would not keep that spelling. The installer gives up the
  // hooks rather than alter a value the user wrote.
  EXPECT_EQ(install_agent_hooks(claude(), HookAgent::Claude, "vl").message,
            "left as it is: rewriting it would change how a number is written");
  EXPECT_EQ(text_of(claude()), R"({"cleanupPeriodDays": 30.0})");
}

TEST_F(ConnectTest, AConnectionThatStoppedHalfwayIsFinishedAtTheNextStart) {
  // The prompt does nothing for a user who is not server-less, so the flag has to be set before
  // the first call.
  ASSERT_TRUE(write_serverless_flag(true, data_));
  ASSERT_TRUE(ensure_dir(home_.at(".gemini")));
  const std::string codex = home_.write(".codex/hooks.json", R"({"hooks": {}})");
  // Read-only Codex settings are what stops this connection halfway: Claude Code is connected,
  // Codex is refused, and the run still counts as begun.
  ASSERT_EQ(::chmod(codex.c_str(), 0444), 0);
  env_.set("VORLANE_CONNECT_ANSWER", "connect");

  prompt_connect_agents(shell_, false);
  EXPECT_TRUE(claude_hooks_installed(home_.path()));
  EXPECT_EQ(text_of(codex), R"({"hooks": {}})");
  EXPECT_NE(log().find("연결 · " + codex + " — skip (left as it is: the file is read-only)"), std::string::npos)
      << log();
  // The marker stays because one agent is still missing. It is what later starts go by to carry on
  // without asking again.
  ASSERT_TRUE(path_exists(data_ + "/local/connect.pending"));

  // The next start: still read-only, so it is said again and nothing else is logged.
  env_.unset("VORLANE_CONNECT_ANSWER");
  // Counted before the second start so that the growth can be checked: exactly one more line, for
  // Codex, and none for the agents already connected.
  const std::size_t lines = count_of(log(), "연결 · ");
  prompt_connect_agents(shell_, false);
  EXPECT_EQ(count_of(log(), "연결 · "), lines + 1) << log();
  EXPECT_EQ(count_of(log(), "read-only"), 2u);
  // The one notification is from the first run. A retry that adds no hooks stays silent, unlike a
  // direct connect_agents call, which notifies after every run.
  EXPECT_EQ(desktop_.notifications.size(), 1u) << "nothing was added";
  EXPECT_TRUE(desktop_.questions.empty());

  // The user makes the file writable: the start after that finishes the connection.
  ASSERT_EQ(::chmod(codex.c_str(), 0644), 0);
  prompt_connect_agents(shell_, false);
  EXPECT_NE(text_of(codex).find("vl live start --source codex"), std::string::npos) << text_of(codex);
  EXPECT_NE(log().find("연결 · " + codex + " — update (6 hooks added — trust them once with /hooks in Codex)"),
            std::string::npos)
      << log();
  // A resumed connection leaves out the connected agents before installing. Had it run the
  // installer on them again, each would have logged a skip with this text.
  EXPECT_EQ(count_of(log(), "already installed"), 0u) << "only the agents still missing are logged";
  EXPECT_FALSE(path_exists(data_ + "/local/connect.pending"));
  ASSERT_EQ(desktop_.notifications.size(), 2u);
  EXPECT_NE(desktop_.notifications[1].body.find("Codex"), std::string::npos);
  EXPECT_TRUE(desktop_.questions.empty());

  // Connected everywhere: a hook the user takes out by hand later is not put back.
  (void)home_.write(".codex/hooks.json", "{}");
  // With the pending marker gone and Claude Code's hooks in place, a start has nothing to resume
  // and nothing to ask, so the emptied Codex file stays as the user left it.
  prompt_connect_agents(shell_, false);
  EXPECT_EQ(text_of(codex), "{}");
}

TEST_F(ConnectTest, AConnectionCutShortBeforeItsLastFileIsFinished) {
  // What a kill after Claude Code's file leaves: the marker and one connected agent.
  ASSERT_TRUE(write_serverless_flag(true, data_));
  ASSERT_TRUE(ensure_dir(home_.at(".codex")));
  (void)ensure_dir(data_ + "/local");
  (void)write_file_atomic(data_ + "/local/connect.pending", "x\n");
  // Only Claude Code's file is written, by calling the installer directly. Its hooks alone would
  // make the prompt treat the user as connected; the marker is what makes the next start go on to
  // Codex.
  ASSERT_TRUE(install_agent_hooks(claude(), HookAgent::Claude, "vl").updated);

  prompt_connect_agents(shell_, false);
  EXPECT_NE(text_of(home_.at(".codex/hooks.json")).find("vl live waiting --source codex"), std::string::npos);
  EXPECT_FALSE(path_exists(data_ + "/local/connect.pending"));
  EXPECT_TRUE(desktop_.questions.empty());
  EXPECT_EQ(desktop_.notifications.size(), 1u);
  // A resumed connection must start the wait for a first session just as a complete one does.
  EXPECT_TRUE(shell_->borrow()->first_session_since.has_value());
}

TEST(VlCommand, WhichVlTheHooksRun) {
  test::TempDir dir;
  const std::string linked = dir.write("data/bin/vl", "#!/bin/sh\n");
  const std::string on_path = dir.write("tools/vl", "#!/bin/sh\n");
  ASSERT_EQ(::chmod(linked.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(on_path.c_str(), 0700), 0);
  const std::string tools = dir.at("tools");
  struct Case {
    const char* name;
    // In order: the link in the data folder, the path of the running program, whether it is an
    // installed copy, and the PATH text to search.
    VlSearch search;
    std::string expected;
  };
  // The link wins for an installed program or one started through the link, even with another vl
  // in tools. From a build folder PATH is tried first and the link is the fallback. The entry
  // "relative" is not an absolute folder and is passed over, so the search goes on to tools. With
  // neither found, the bare name is returned.
  const Case cases[] = {
      {"installed: the link, even with another vl on PATH", {linked, "/opt/v/bin/vorlane", true, tools}, linked},
      {"run as the link itself", {linked, linked, false, tools}, linked},
      {"from a build folder: PATH first", {linked, "/src/build/app/vorlane", false, "relative:" + tools}, on_path},
      {"from a build folder without vl on PATH: the link", {linked, "/src/build/app/vorlane", false, "/nonexistent"}, linked},
      {"installed but no link yet: PATH", {dir.at("data/bin/none"), "/opt/v/bin/vorlane", true, tools}, on_path},
      {"nothing anywhere: the bare name", {dir.at("data/bin/none"), "/x/vorlane", false, "/nonexistent"}, "vl"},
  };
  for (const Case& c : cases) {
    // The search is not confined to the temporary folder: a vl in this system folder could be
    // found in the rows that expect the link or the bare name.
    if (path_exists("/usr/local/bin/vl")) GTEST_SKIP() << "a vl is installed";
    EXPECT_EQ(locate_vl_command(c.search), c.expected) << c.name;
  }
}

TEST_F(ConnectTest, PromptAsksOnlyAServerlessUserWithoutHooksAndRemembersLater) {
  prompt_connect_agents(shell_, false);
  EXPECT_TRUE(desktop_.questions.empty()) << "not server-less";

  ASSERT_TRUE(write_serverless_flag(true, data_));
  prompt_connect_agents(shell_, false);
  // The recording desktop gives the second answer unless choose_first is set, so this question is
  // answered "Later". That writes the marker checked below and installs nothing.
  ASSERT_EQ(desktop_.questions.size(), 1u);
  EXPECT_EQ(desktop_.questions[0].message, "Connect to Claude Code and Codex?");
  EXPECT_EQ(desktop_.questions[0].first, "Connect");
  EXPECT_EQ(desktop_.questions[0].second, "Later");
  EXPECT_NE(desktop_.questions[0].informative.find("\n\nRestart any Claude Code or Codex sessions that are already open."),
            std::string::npos);
  EXPECT_TRUE(path_exists(later()));
  EXPECT_FALSE(path_exists(claude()));

  prompt_connect_agents(shell_, false);
  EXPECT_EQ(desktop_.questions.size(), 1u) << "\"Later\" was answered: no question at start";

  desktop_.choose_first = true;
  // Forcing gets past the "later" marker but not past installed hooks, as the last call of this
  // test shows. Connecting also removes the marker.
  prompt_connect_agents(shell_, true);
  EXPECT_EQ(desktop_.questions.size(), 2u) << "forced: asked again";
  EXPECT_TRUE(claude_hooks_installed(home_.path()));
  EXPECT_FALSE(path_exists(later()));

  prompt_connect_agents(shell_, true);
  EXPECT_EQ(desktop_.questions.size(), 2u) << "hooks installed: never asked";
}

TEST_F(ConnectTest, TheAnswerVariableAnswersWithoutADialog) {
  ASSERT_TRUE(write_serverless_flag(true, data_));
  env_.set("VORLANE_CONNECT_ANSWER", "later");
  prompt_connect_agents(shell_, false);
  EXPECT_TRUE(path_exists(later()));
  EXPECT_FALSE(path_exists(claude()));

  env_.set("VORLANE_CONNECT_ANSWER", "connect");
  // This call has to be forced, because the first half of the test left a "later" marker that
  // would silence an ordinary start.
  prompt_connect_agents(shell_, true);
  EXPECT_TRUE(claude_hooks_installed(home_.path()));
  EXPECT_TRUE(desktop_.questions.empty());
}

TEST_F(ConnectTest, TheTestVariantIsNeverAsked) {
  ASSERT_TRUE(write_serverless_flag(true, data_));
  env_.set("VORLANE_VARIANT", "test");
  // Even a forced prompt is dropped for this variant, and no "later" marker is written, so nothing
  // is remembered as an answer.
  prompt_connect_agents(shell_, true);
  EXPECT_TRUE(desktop_.questions.empty());
  EXPECT_FALSE(path_exists(later()));
}

TEST_F(ConnectTest, SwitchingServerlessModeOnAndOff) {
  {
    // The inner block ends this mutable borrow before set_serverless_mode needs the same state.
    // The two values stand for what a server left behind, so the switch has something to clear.
    auto state = shell_->borrow_mut();
    state->server_snapshot = Json::object();
    state->poll_error = "down";
  }
  (void)ensure_dir(data_ + "/local");
  (void)write_file_atomic(data_ + "/local/server.chosen", "x\n");
  (void)write_file_atomic(later(), "x\n");

  set_serverless_mode(shell_, true);
  EXPECT_TRUE(is_serverless_mode(data_));
  EXPECT_FALSE(path_exists(data_ + "/local/server.chosen"));
  EXPECT_FALSE(shell_->borrow()->server_snapshot.has_value());
  EXPECT_FALSE(shell_->borrow()->poll_error.has_value());
  EXPECT_NE(log().find("서버 없이 쓰기 켬"), std::string::npos);
  EXPECT_EQ(desktop_.questions.size(), 1u) << "switching on asks even after \"Later\"";
  EXPECT_TRUE(woken());

  set_serverless_mode(shell_, false);
  EXPECT_FALSE(is_serverless_mode(data_));
  // Only the ending is compared, since the text before it is not fixed. The file is the
  // counterpart of the server-less flag: switching on removes it, switching off writes it.
  EXPECT_TRUE(text_of(data_ + "/local/server.chosen").ends_with("Z\n"));
  EXPECT_NE(log().find("서버 없이 쓰기 끔"), std::string::npos);
  EXPECT_TRUE(woken());
}

TEST_F(ConnectTest, AServerlessFlagTheDiskDidNotTakeIsLogged) {
  // Removing a file fails on a folder, and removing a folder fails while it has something in it,
  // so the extra level "held" makes the failure certain. The mode then still reads as on, and the
  // log must say that the change did not take.
  ASSERT_TRUE(ensure_dir(data_ + "/local/enabled/held"));  // a folder where the flag goes: it cannot be removed
  set_serverless_mode(shell_, false);
  EXPECT_TRUE(is_serverless_mode(data_));
  EXPECT_NE(log().find("서버 없이 쓰기 표시를 못 바꿨다: "), std::string::npos) << log();
}

}  // namespace
}  // namespace vl::app
