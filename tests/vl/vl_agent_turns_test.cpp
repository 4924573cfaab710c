// test-label: hooks
// test-links: vl-cli
// Whole interactive turns of Claude Code and Gemini CLI through `vl live`, from the payloads
// the real agents handed their hooks (tests/vl/fixtures), with a permission question in
// the middle: the session record after each hook call and the work-history line at the end.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/shared/i18n.h"
#include "core/shared/paths.h"
#include "tests/support/store_fixture.h"
#include "tests/vl/vl_test_env.h"
#include "vl/approval_watch.h"
#include "vl/turn.h"

namespace vl {
namespace {

using test::VlWorld;

std::string fixture_path(std::string_view agent, std::string_view name) {
  return std::string(VL_SOURCE_DIR) + "/tests/vl/fixtures/" + std::string(agent) + "/" + std::string(name);
}

// A missing or malformed file fails the test here but still yields an object, empty if nothing
// could be parsed, so callers can set keys on it and the failure names the fixture.
Json fixture(std::string_view agent, std::string_view name) {
  auto text = try_read_file(fixture_path(agent, name));
  EXPECT_TRUE(text) << name;
  auto parsed = parse_json(text ? *text : std::string("{}"), DuplicateKeys::LastWins);
  EXPECT_TRUE(parsed && parsed->is_object()) << name;
  return parsed ? *parsed : Json::object();
}

// The stream closes on return, so the text is in the file before the next hook or look reads it.
// Nothing adds a newline: callers pass whole lines that carry their own.
void append_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::app | std::ios::binary);
  out << text;
}

// These are folder names under tests/vl/fixtures, so a newer recording needs both its folder and
// the constant changed.
constexpr const char* kClaude = "claude-code-2.1.349";
constexpr const char* kGemini = "gemini-cli-0.72.0";

// One hook call and the session as it should be afterwards (status empty: no record).
struct Step {
  // The fixture's file name without ".json"; payload() adds the ending.
  const char* payload;
  std::vector<std::string> args;
  std::string status;
  std::optional<std::string> activity;
  std::optional<std::string> task;
  // The total number of lines after the step, not how many the step added.
  std::size_t history_lines;
};

// Holds one project, one transcript path and one session, "sess-1", for a whole test. The state
// carries over from one hook call to the next, so the order of steps matters, and a test that
// loops over cases has to put back whatever an earlier case left behind.
class VlAgentTurnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_lang(Lang::En);
    app = world.registered_project("app");
    // Only the path is set here; the file does not exist until a test writes it.
    transcript = join_path(world.root.path(), "transcript.jsonl");
  }
  // Sets Korean outright instead of restoring a saved value, so tests that run later in the same
  // process do not inherit English.
  void TearDown() override { set_current_lang(Lang::Ko); }

  // The recorded payload, moved into the test's world: one session id, the project folder
  // and the transcript path.
  Json payload(std::string_view agent, std::string_view name) {
    // The recorded id and paths belong to the session that was recorded. Without these
    // replacements the lookups of "sess-1" and of this project's history would find nothing, and
    // the hook would be pointed at a transcript the test does not control.
    Json p = fixture(agent, std::string(name) + ".json");
    p["session_id"] = "sess-1";
    p["cwd"] = app;
    p["transcript_path"] = transcript;
    return p;
  }

  // Reads the file afresh on each call, so it shows what the latest hook left. The tests here
  // expect one line at most, so they do not depend on the order of entries.
  std::vector<TimelineEntry> history() const {
    return load_timeline(timeline_file_path(world.data_home(), app), std::nullopt);
  }

  // Plays the hooks in order against the same session and checks record and history after each
  // one, so a failure names the step that caused it and not just a wrong end state.
  void run_steps(std::string_view agent, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.payload);
      // The clock moves before the call, so each hook runs a second later than the one before it.
      world.now_ms += 1000;
      auto run = world.live(step.args, payload(agent, step.payload));
      EXPECT_EQ(run.code, 0);
      // A hook has to stay silent as well as succeed: any text on standard error fails the step.
      EXPECT_EQ(run.err, "");
      auto session = world.session("sess-1");
      // An empty status expects the record to be gone, so activity and task are not compared.
      if (step.status.empty()) {
        EXPECT_FALSE(session);
      } else {
        // A failed ASSERT returns from this helper only. The remaining steps are skipped, but the
        // test body goes on after run_steps.
        ASSERT_TRUE(session);
        EXPECT_EQ(session->status, step.status);
        EXPECT_EQ(session->activity, step.activity);
        EXPECT_EQ(session->task, step.task);
      }
      EXPECT_EQ(history().size(), step.history_lines);
    }
  }

  VlWorld world;
  std::string app;
  std::string transcript;
};

// The history count goes from 0 to 1 at Stop and stays there through the reminder and SessionEnd,
// so ending with --ingest must not record the same turn a second time. The question clears the
// activity and the tool's end brings "command" back, while the task lasts from the prompt until
// the session ends.
TEST_F(VlAgentTurnsTest, ClaudeCodeTurnWithAPermissionQuestion) {
  // The transcript as it stood when the stop hook ran: the final message not yet in it,
  // the previous turn's reply the last text there.
  ASSERT_TRUE(write_file_atomic(transcript, *try_read_file(fixture_path(kClaude, "transcript-at-stop.jsonl"))));
  // Has to match the prompt recorded in the UserPromptSubmit payload.
  const std::string task = "Please run the check again";
  run_steps(kClaude, {
                         {"SessionStart", {"start"}, "open", std::nullopt, std::nullopt, 0},
                         {"UserPromptSubmit", {"running"}, "running", "thinking", task, 0},
                         {"PreToolUse", {"tool"}, "running", "command", task, 0},
                         {"PermissionRequest", {"ask"}, "waiting", std::nullopt, task, 0},
                         {"Notification-permission_prompt", {"ask"}, "waiting", std::nullopt, task, 0},
                         {"PostToolUse", {"tick"}, "running", "command", task, 0},
                         {"Stop", {"waiting"}, "waiting", std::nullopt, task, 1},
                     });
  auto lines = history();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].prompt, task);
  // Comes from the reply in the Stop payload, as the transcript written above does not hold the
  // final message yet.
  EXPECT_EQ(lines[0].result, "All done: the command printed hello-from-tool.");
  // No step here passes --source; the Gemini turn below does, and its line is named after it.
  EXPECT_EQ(lines[0].tool, "claude_vscode");

  // The reminder Claude Code sends a minute after the turn changes nothing.
  const std::string seen = world.session("sess-1")->last_seen_at;
  // run_steps moves the clock on by a second, so a hook that touched the record would show up as a
  // changed last_seen_at.
  run_steps(kClaude, {{"Notification-idle_prompt", {"ask"}, "waiting", std::nullopt, task, 1}});
  EXPECT_EQ(world.session("sess-1")->last_seen_at, seen);
  // The end removes the session's record and its file under state/turns, but the history line
  // stays.
  run_steps(kClaude, {{"SessionEnd", {"end", "--ingest"}, "", std::nullopt, std::nullopt, 1}});
  EXPECT_FALSE(path_exists(join_path(world.data_home(), "state/turns/sess-1.json")));
}

// No transcript is written in this test, so the prompt and the reply have to come from the hook
// payloads. SessionEnd belongs to the same run of steps: it removes the record and leaves the
// count at 1.
TEST_F(VlAgentTurnsTest, GeminiCliTurnWithAToolPermission) {
  const std::string task = "Please run the check";
  run_steps(kGemini, {
                         {"SessionStart", {"start", "--source", "gemini"}, "open", std::nullopt, std::nullopt, 0},
                         {"BeforeAgent", {"running", "--source", "gemini"}, "running", "thinking", task, 0},
                         {"BeforeTool", {"tool", "--source", "gemini"}, "running", "command", task, 0},
                         {"Notification", {"ask", "--source", "gemini"}, "waiting", std::nullopt, task, 0},
                         {"AfterTool", {"tick", "--source", "gemini"}, "running", "command", task, 0},
                         {"AfterAgent", {"waiting", "--source", "gemini"}, "waiting", std::nullopt, task, 1},
                         {"SessionEnd", {"end", "--source", "gemini", "--ingest"}, "", std::nullopt, std::nullopt, 1},
                     });
  auto lines = history();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].tool, "gemini");
  EXPECT_EQ(lines[0].prompt, task);
  EXPECT_EQ(lines[0].result, "All done: the command printed hello-from-tool.");
}

// Claude Code writes a "call-started" line into the transcript as the tool the user
// allowed starts; the question's watch then records the session as running it.
TEST_F(VlAgentTurnsTest, TheAllowedToolRunsBeforeItEnds) {
  const std::string call_started = *try_read_file(fixture_path(kClaude, "call-started.jsonl"));
  // The question names the tool and its input, not the call's id.
  const std::string other_call = [&] {
    std::string line = call_started;
    const std::string command = "sleep 8;";
    // Changes the tool's input and leaves the rest of the line, the call's id included, as
    // recorded. If the fixture no longer contains the command, find() gives npos and replace()
    // throws, so the case cannot pass by comparing two equal lines.
    line.replace(line.find(command), command.size(), "sleep 9;");
    return line;
  }();
  struct Case {
    const char* name;
    std::vector<std::string> appended;  // transcript lines after the question, in order
    const char* hook_meanwhile;         // a hook run before the watch looks, or none
    std::vector<std::string> hook_args;
    cli::ApprovalLook look;
    // The status after the look. Where a hook ended the question first, it is the status that hook
    // set, which the watch must leave alone.
    std::string status;
  } cases[] = {
      {"the allowed call starts", {call_started}, nullptr, {}, cli::ApprovalLook::Running, "running"},
      {"another call starts", {other_call}, nullptr, {}, cli::ApprovalLook::Again, "waiting"},
      {"nothing yet", {}, nullptr, {}, cli::ApprovalLook::Again, "waiting"},
      // The reminder Claude Code sends while the question is still open is no answer.
      {"allowed after the reminder", {call_started}, "Notification-permission_prompt", {"ask"},
       cli::ApprovalLook::Running, "running"},
      {"the tool ended first", {call_started}, "PostToolUse", {"tick"}, cli::ApprovalLook::Over, "running"},
      {"the turn ended first", {call_started}, "Stop", {"waiting"}, cli::ApprovalLook::Over, "waiting"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, so a call-started line from the case before cannot answer this
    // question.
    ASSERT_TRUE(write_file_atomic(transcript, *try_read_file(fixture_path(kClaude, "transcript-at-stop.jsonl"))));
    // A new prompt sets the session running again, whatever state the last case left it in.
    ASSERT_EQ(world.live({"running"}, payload(kClaude, "UserPromptSubmit")).err, "");
    std::optional<cli::ApprovalWatch> watch;
    // Keeps the watch instead of following it, so the test decides when to look and what has
    // happened by then.
    world.follow_approval = [&](const cli::ApprovalWatch& w) { watch = w; };
    Json ask = payload(kClaude, "PermissionRequest");
    world.now_ms += 1000;
    ASSERT_EQ(world.live({"ask"}, ask).err, "");
    // The callback refers to this case's local `watch`. Clearing it keeps later hooks, such as the
    // reminder, from replacing the captured watch or writing to it after the case has ended.
    world.follow_approval = nullptr;
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->activity, "command");
    EXPECT_EQ(world.session("sess-1")->status, "waiting");

    // Appended after the ask hook, so these lines come later than the point where the watch began.
    for (const auto& line : c.appended) append_file(transcript, line);
    if (c.hook_meanwhile) {
      world.now_ms += 1000;
      ASSERT_EQ(world.live(c.hook_args, payload(kClaude, c.hook_meanwhile)).err, "");
    }
    // Looks half a second after the latest hook by passing a later time; the world's own clock
    // does not move.
    EXPECT_EQ(cli::look_for_approval(*watch, world.now_ms + 500), c.look);
    auto session = world.session("sess-1");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->status, c.status);
    if (c.look == cli::ApprovalLook::Running) {
      EXPECT_EQ(session->activity, "command");
      EXPECT_EQ(session->task, "Please run the check again");
      // The first look has already recorded the session as running, so the same watch finds
      // nothing left to do and must not report the start twice.
      EXPECT_EQ(cli::look_for_approval(*watch, world.now_ms + 600), cli::ApprovalLook::Over) << "done once";
    }
  }

  // Gemini CLI's notification and Claude Code's names no tool call: no watch.
  bool watched = false;
  world.follow_approval = [&](const cli::ApprovalWatch&) { watched = true; };
  ASSERT_EQ(world.live({"ask"}, payload(kClaude, "Notification-permission_prompt")).err, "");
  ASSERT_EQ(world.live({"ask", "--source", "gemini"}, payload(kGemini, "Notification")).err, "");
  EXPECT_FALSE(watched);
}

// Sends each notice through the same `ask` hook in the middle of an open turn. Only the payload
// differs, so the hook has to tell a permission question from other notices by the type or, where
// there is none, by the message.
TEST_F(VlAgentTurnsTest, OnlyAPermissionQuestionMakesTheSessionWait) {
  struct Case {
    const char* name;
    Json payload;
    bool waits;
  } cases[] = {
      {"claude permission request", payload(kClaude, "PermissionRequest"), true},
      {"claude permission notification", payload(kClaude, "Notification-permission_prompt"), true},
      {"gemini tool permission", payload(kGemini, "Notification"), true},
      {"claude idle reminder", payload(kClaude, "Notification-idle_prompt"), false},
      {"claude login notice",
       Json::object({{"session_id", "sess-1"}, {"cwd", app}, {"hook_event_name", "Notification"},
                     {"message", "Logged in"}, {"notification_type", "auth_success"}}),
       false},
      // Claude Code before notifications had a type said it in the message only.
      {"permission message without a type",
       Json::object({{"session_id", "sess-1"}, {"cwd", app}, {"hook_event_name", "Notification"},
                     {"message", "Claude needs your permission to use Bash"}}),
       true},
      {"other message without a type",
       Json::object({{"session_id", "sess-1"}, {"cwd", app}, {"hook_event_name", "Notification"},
                     {"message", "Claude is waiting for your input"}}),
       false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json prompt = payload(kClaude, "UserPromptSubmit");
    // Opens a turn first, so the session is running before each notice. Otherwise a notice that
    // should change nothing would find the "waiting" left by an earlier case.
    ASSERT_EQ(world.live({"running"}, prompt).err, "");
    c.payload["session_id"] = "sess-1";
    auto run = world.live({"ask"}, c.payload);
    EXPECT_EQ(run.err, "");
    auto session = world.session("sess-1");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->status, c.waits ? "waiting" : "running");
    EXPECT_TRUE(history().empty());  // the turn is not over
    EXPECT_TRUE(cli::session_turn_start(*session));  // still open
  }
}

TEST_F(VlAgentTurnsTest, TheStopHookTakesTheTurnsOwnReply) {
  const std::string at_stop = *try_read_file(fixture_path(kClaude, "transcript-at-stop.jsonl"));
  const std::string final_line = *try_read_file(fixture_path(kClaude, "transcript-after-stop.jsonl"));
  const std::string reply = "All done: the command printed hello-from-tool.";
  struct Case {
    const char* name;
    // False removes the reply from the Stop payload, which leaves the transcript as its only
    // source.
    bool payload_reply;
    bool final_line_comes;
    std::optional<std::string> result;
  } cases[] = {
      // The payload's reply wins over a transcript that still ends with the tool's result.
      {"reply in the payload", true, false, reply},
      // Without one, the transcript counts once it holds the turn's final message, which
      // Claude Code may append while the hook runs.
      {"final message appended while the hook runs", false, true, reply},
  };
  // Each case starts without a history file and with the transcript cut before the final message,
  // so the single line checked below can only come from its own turn.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)remove_file(timeline_file_path(world.data_home(), app));
    ASSERT_TRUE(write_file_atomic(transcript, at_stop));
    ASSERT_EQ(world.live({"running"}, payload(kClaude, "UserPromptSubmit")).err, "");
    Json stop = payload(kClaude, "Stop");
    if (!c.payload_reply) stop.erase("last_assistant_message");
    std::thread writer;
    // The append may land before the hook reads the transcript or while it waits. Either order has
    // to give the same reply, so the test does not depend on timing.
    if (c.final_line_comes) writer = std::thread([&] { append_file(transcript, final_line); });
    // EXPECT and not ASSERT: returning here would destroy a thread that is still joinable, which
    // ends the whole program.
    EXPECT_EQ(world.live({"waiting"}, stop).err, "");
    if (writer.joinable()) writer.join();
    auto lines = history();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].result, c.result);
  }
}

// Checks the transcript reader alone, without hooks. What counts is the last message: a tool
// result, a tool call or thinking at the end means the turn has no final reply yet, even when an
// earlier message had text, while lines that are no message are passed over.
TEST_F(VlAgentTurnsTest, ATranscriptGivesOnlyAFinalReply) {
  const std::string at_stop = *try_read_file(fixture_path(kClaude, "transcript-at-stop.jsonl"));
  const std::string final_line = *try_read_file(fixture_path(kClaude, "transcript-after-stop.jsonl"));
  // The newline is a separate literal because a raw string would keep \n as two characters, and
  // each transcript entry needs a line of its own.
  const std::string text_then_tool =
      R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"Let me run it."},{"type":"tool_use","id":"t","name":"Bash","input":{}}]}})"
      "\n";
  const std::string thinking =
      R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"thinking","thinking":"..."}]}})"
      "\n";
  struct Case {
    const char* name;
    // The complete content of the transcript, which replaces what the case before wrote.
    std::string text;
    std::optional<std::string> reply;
  } cases[] = {
      {"ends with the tool's result", at_stop, std::nullopt},
      {"ends with the final message", at_stop + final_line, "All done: the command printed hello-from-tool."},
      {"final message, then the agent's bookkeeping",
       at_stop + final_line + R"({"type":"system","subtype":"turn_duration"})" "\n",
       "All done: the command printed hello-from-tool."},
      {"ends with a text and a tool call", at_stop + text_then_tool, std::nullopt},
      {"ends with thinking", at_stop + final_line + thinking, std::nullopt},
      {"no message at all", R"({"type":"summary"})" "\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file_atomic(transcript, c.text));
    EXPECT_EQ(cli::final_reply_text(transcript, 100), c.reply);
  }
  // A transcript that does not exist gives no reply, just like one without a final message.
  EXPECT_EQ(cli::final_reply_text(join_path(world.root.path(), "missing.jsonl"), 100), std::nullopt);
}

}  // namespace
}  // namespace vl
