// test-label: hooks
// test-links: vl-cli
// The daily moves of a Claude Code user that no hook of their own announces, through `vl
// live` and the turn's watch, from what Claude Code 2.1.351 handed its hooks and wrote into
// its transcript (tests/vl/fixtures/claude-code-2.1.351): an Esc while a command runs or the
// reply streams, a message typed while the agent works, and the hidden notification that
// brings a background task's result.
#include <gtest/gtest.h>

#include <fstream>

#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/shared/i18n.h"
#include "tests/support/store_fixture.h"
#include "tests/vl/vl_test_env.h"
#include "vl/turn.h"
#include "vl/turn_watch.h"

namespace vl {
namespace {

using test::VlWorld;

std::string moves_fixture(std::string_view move, std::string_view name) {
  return std::string(VL_SOURCE_DIR) + "/tests/vl/fixtures/claude-code-2.1.351/" + std::string(move) + "/" +
         std::string(name);
}

std::vector<std::string> fixture_lines(std::string_view move, std::string_view name) {
  std::vector<std::string> lines;
  std::ifstream in(moves_fixture(move, name));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line + "\n");
  return lines;
}

void append_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::app | std::ios::binary);
  for (const auto& line : lines) out << line;
}

// One hook call, the transcript as it stood when the hook ran (empty: as it is), and the
// session as it should be afterwards.
struct MoveStep {
  const char* payload;
  std::vector<std::string> args;
  const char* transcript;
  std::string status;
  std::optional<std::string> task;
  std::size_t history_lines;
};

class VlClaudeMovesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_lang(Lang::En);
    app = world.registered_project("app");
    transcript = join_path(world.root.path(), "transcript.jsonl");
    world.follow_turn = [this](const cli::TurnWatch& w) { watches.push_back(w); };
  }
  void TearDown() override { set_current_lang(Lang::Ko); }

  Json payload(std::string_view move, std::string_view name) {
    auto parsed = parse_json(*try_read_file(moves_fixture(move, std::string(name) + ".json")), DuplicateKeys::LastWins);
    EXPECT_TRUE(parsed && parsed->is_object()) << name;
    Json p = parsed ? *parsed : Json::object();
    p["session_id"] = "sess-1";
    p["cwd"] = app;
    p["transcript_path"] = transcript;
    return p;
  }

  std::vector<TimelineEntry> history() const {
    // Oldest first, as the turns came.
    auto lines = load_timeline(timeline_file_path(world.data_home(), app), std::nullopt);
    std::reverse(lines.begin(), lines.end());
    return lines;
  }

  void run_moves(std::string_view move, const std::vector<MoveStep>& steps) {
    for (const MoveStep& step : steps) {
      SCOPED_TRACE(step.payload);
      if (*step.transcript) {
        ASSERT_TRUE(write_file_atomic(transcript, *try_read_file(moves_fixture(move, step.transcript))));
      }
      world.now_ms += 1000;
      auto run = world.live(step.args, payload(move, step.payload));
      EXPECT_EQ(run.code, 0);
      EXPECT_EQ(run.err, "");
      auto session = world.session("sess-1");
      ASSERT_TRUE(session);
      EXPECT_EQ(session->status, step.status);
      EXPECT_EQ(session->task, step.task);
      EXPECT_EQ(history().size(), step.history_lines);
    }
  }

  VlWorld world;
  std::string app;
  std::string transcript;
  std::vector<cli::TurnWatch> watches;
};

// No hook runs when the user interrupts a turn: the turn's watch finds the marker Claude Code
// writes into the transcript and ends the turn with one line, marked as interrupted.
TEST_F(VlClaudeMovesTest, AnInterruptEndsTheTurn) {
  struct Case {
    const char* name;
    const char* move;
    bool tool;  // the command's PreToolUse ran before the Esc
    std::string task;
    std::string result;  // the reply as far as it came
  } cases[] = {
      {"Esc while a command runs", "interrupt-command", true, "please run sleep now", "I will run it."},
      {"Esc while the reply streams", "interrupt-reply", false, "please write slowly",
       "word0 word1 word2 word3 word4 word5 word6 word7 word8 word9 word10 word11 word12 word13 word14"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)remove_file(timeline_file_path(world.data_home(), app));
    watches.clear();
    // An earlier turn's interrupt is no news, also when Claude Code writes it only after the
    // new prompt's hook: it comes before the new prompt's line.
    const std::string earlier_marker = fixture_lines("interrupt-reply", "transcript.jsonl").back();
    ASSERT_TRUE(write_file_atomic(transcript, earlier_marker));
    ASSERT_EQ(world.live({"running"}, payload(c.move, "UserPromptSubmit")).err, "");
    ASSERT_EQ(watches.size(), 1u);
    cli::TurnWatch watch = watches[0];
    append_lines(transcript, {earlier_marker});
    EXPECT_EQ(cli::look_for_interrupt(watch, world.now_ms + 400), cli::TurnLook::Again);
    if (c.tool) {
      ASSERT_EQ(world.live({"tool"}, payload(c.move, "PreToolUse")).err, "");
    }

    std::vector<std::string> lines = fixture_lines(c.move, "transcript.jsonl");
    const std::string marker = lines.back();
    lines.pop_back();
    append_lines(transcript, lines);
    EXPECT_EQ(cli::look_for_interrupt(watch, world.now_ms + 500), cli::TurnLook::Again);
    EXPECT_EQ(world.session("sess-1")->status, "running");

    append_lines(transcript, {marker});
    EXPECT_EQ(cli::look_for_interrupt(watch, world.now_ms + 600), cli::TurnLook::Interrupted);
    auto session = world.session("sess-1");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->status, "waiting");
    EXPECT_EQ(session->task, c.task);
    EXPECT_FALSE(cli::session_turn_start(*session));
    auto lines_now = history();
    ASSERT_EQ(lines_now.size(), 1u);
    EXPECT_EQ(lines_now[0].prompt, c.task);
    EXPECT_EQ(lines_now[0].result, c.result);
    EXPECT_TRUE(lines_now[0].interrupted);
    EXPECT_EQ(cli::look_for_interrupt(watch, world.now_ms + 700), cli::TurnLook::Over) << "done once";

    // The next prompt is a turn of its own, with a watch of its own.
    world.now_ms += 1000;
    ASSERT_EQ(world.live({"running"}, payload("queued-during-reply", "UserPromptSubmit")).err, "");
    EXPECT_EQ(world.session("sess-1")->status, "running");
    EXPECT_EQ(world.session("sess-1")->task, "please write slowly again");
    ASSERT_EQ(watches.size(), 2u);
    EXPECT_NE(watches[1].mark, watch.mark);
    EXPECT_EQ(history().size(), 1u);
  }
}

// A message typed during the command, then Esc: Claude Code interrupts the turn and runs the
// message as the next turn at once, with no prompt hook of its own; the watch follows it.
TEST_F(VlClaudeMovesTest, AnInterruptRunsTheTypedMessageNext) {
  const std::string first = "please run sleep now";
  const std::string second = "say hello afterwards";
  run_moves("typed-then-interrupt", {
                                        {"UserPromptSubmit", {"running"}, "", "running", first, 0},
                                        {"UserPromptSubmit-typed", {"running"}, "", "running", first, 0},
                                    });
  ASSERT_EQ(watches.size(), 1u);
  cli::TurnWatch watch = watches[0];
  append_lines(transcript, fixture_lines("typed-then-interrupt", "transcript.jsonl"));
  EXPECT_EQ(cli::look_for_interrupt(watch, world.now_ms + 500), cli::TurnLook::Next);
  auto session = world.session("sess-1");
  ASSERT_TRUE(session);
  EXPECT_EQ(session->status, "running");
  EXPECT_EQ(session->task, second);
  EXPECT_EQ(cli::look_for_interrupt(watch, world.now_ms + 600), cli::TurnLook::Again) << "the next turn runs";

  run_moves("typed-then-interrupt", {{"Stop-next", {"waiting"}, "", "waiting", second, 2}});
  EXPECT_EQ(cli::look_for_interrupt(watch, world.now_ms + 500), cli::TurnLook::Over);
  auto lines = history();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].prompt, first);
  EXPECT_EQ(lines[0].result, "I will run it.");
  EXPECT_TRUE(lines[0].interrupted);
  EXPECT_EQ(lines[1].prompt, second);
  EXPECT_EQ(lines[1].result, "Reply to: say hello afterwards");
  EXPECT_FALSE(lines[1].interrupted);
}

// Claude Code may run the prompt hook for the typed message again, with a prompt_id of its
// own, as it runs it after the interrupt: the interrupted turn gets its one line, whether the
// watch sees the interrupt before that hook, after it, or while it runs.
TEST_F(VlClaudeMovesTest, ATypedMessageThatRunsAfterAnInterruptEndsTheTurnOnce) {
  const std::string first = "please run sleep now";
  const std::string second = "say hello afterwards";
  enum class Order { HookFirst, WatchFirst, Together, StopFirst };
  struct Case {
    const char* name;
    Order order;
    std::optional<std::string> result;  // of the interrupted turn
  } cases[] = {
      {"the prompt hook comes first", Order::HookFirst, std::nullopt},
      {"the watch sees the interrupt first", Order::WatchFirst, "I will run it."},
      // The hook read the record before the watch wrote it.
      {"both at once", Order::Together, "I will run it."},
      // Claude Code wrote the interrupt into the transcript only after the typed message's
      // turn had stopped, and ran no second prompt hook.
      {"the typed message's turn stops first", Order::StopFirst, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)remove_file(timeline_file_path(world.data_home(), app));
    (void)remove_file(transcript);
    watches.clear();
    run_moves("typed-then-interrupt", {
                                          {"UserPromptSubmit", {"running"}, "", "running", first, 0},
                                          {"UserPromptSubmit-typed", {"running"}, "", "running", first, 0},
                                      });
    cli::TurnWatch watch = watches.at(0);
    if (c.order != Order::StopFirst)
      append_lines(transcript, fixture_lines("typed-then-interrupt", "transcript.jsonl"));
    const std::string record_path = *session_file_path(world.data_home(), "sess-1");
    const std::string record_before = *try_read_file(record_path);
    if (c.order == Order::WatchFirst || c.order == Order::Together) {
      EXPECT_EQ(cli::look_for_interrupt(watch, world.now_ms + 100), cli::TurnLook::Next);
      if (c.order == Order::Together) {
        ASSERT_TRUE(write_file_atomic(record_path, record_before));
      }
    }
    if (c.order != Order::StopFirst)
      run_moves("typed-then-interrupt", {{"UserPromptSubmit-again", {"running"}, "", "running", second, 1}});
    if (c.order == Order::StopFirst) {
      run_moves("typed-then-interrupt", {{"Stop-next", {"waiting"}, "", "waiting", second, 2}});
      append_lines(transcript, fixture_lines("typed-then-interrupt", "transcript.jsonl"));
      EXPECT_EQ(cli::look_for_interrupt(watch, world.now_ms + 100), cli::TurnLook::Over);
    }
    if (c.order == Order::HookFirst) {
      EXPECT_EQ(cli::look_for_interrupt(watch, world.now_ms + 100), cli::TurnLook::Over);
    }
    if (c.order != Order::StopFirst)
      run_moves("typed-then-interrupt", {{"Stop-again", {"waiting"}, "", "waiting", second, 2}});
    auto lines = history();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].prompt, first);
    EXPECT_EQ(lines[0].result, c.result);
    EXPECT_TRUE(lines[0].interrupted);
    EXPECT_EQ(lines[1].prompt, second);
    EXPECT_EQ(lines[1].result, "Reply to: say hello afterwards");
    EXPECT_FALSE(lines[1].interrupted);
  }
}

// A watch whose turn a hook has ended, or another turn has replaced, leaves the session alone.
TEST_F(VlClaudeMovesTest, AWatchEndsWithItsTurn) {
  const std::vector<std::string> lines = fixture_lines("interrupt-command", "transcript.jsonl");
  struct Case {
    const char* name;
    const char* hook;  // run after the prompt, before the marker is written
    std::vector<std::string> args;
    std::string status;
    std::size_t history_lines;
  } cases[] = {
      {"the turn stopped", "Stop", {"waiting"}, "waiting", 1},
      {"another turn began", "UserPromptSubmit", {"running"}, "running", 0},
      {"the session ended", "Stop", {"end"}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)remove_file(timeline_file_path(world.data_home(), app));
    (void)remove_file(transcript);
    watches.clear();
    // A new session: Claude Code makes the transcript after the first prompt's hook.
    ASSERT_EQ(world.live({"running"}, payload("interrupt-command", "UserPromptSubmit")).err, "");
    ASSERT_EQ(watches.size(), 1u);
    cli::TurnWatch watch = watches[0];
    EXPECT_EQ(cli::look_for_interrupt(watch, world.now_ms + 100), cli::TurnLook::Again);
    world.now_ms += 1000;
    Json hook = payload(std::string(c.hook) == "Stop" ? "typed-during-command" : "interrupt-reply", c.hook);
    ASSERT_EQ(world.live(c.args, hook).err, "");
    append_lines(transcript, lines);
    EXPECT_EQ(cli::look_for_interrupt(watch, world.now_ms + 500), cli::TurnLook::Over);
    auto session = world.session("sess-1");
    EXPECT_EQ(session ? session->status : "", c.status);
    EXPECT_EQ(history().size(), c.history_lines);
  }
}

// Typed while a command runs, the message is folded into the running turn: the turn keeps
// its first prompt and its own reply. The command goes on in the background, and its end
// comes back as a hidden notification that is no prompt.
TEST_F(VlClaudeMovesTest, AMessageTypedDuringACommandJoinsTheTurn) {
  const std::string task = "please run sleep again";
  run_moves("typed-during-command",
            {
                {"UserPromptSubmit", {"running"}, "", "running", task, 0},
                {"PreToolUse", {"tool"}, "", "running", task, 0},
                {"UserPromptSubmit-typed", {"running"}, "", "running", task, 0},
                {"PostToolUse", {"tick"}, "", "running", task, 0},
                {"Stop", {"waiting"}, "transcript-at-stop.jsonl", "waiting", task, 1},
                {"UserPromptSubmit-task-notification", {"running"}, "", "running", task, 1},
                {"Stop-task-notification", {"waiting"}, "", "waiting", task, 1},
            });
  auto lines = history();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].prompt, task);
  EXPECT_EQ(lines[0].result, "Reply to: The user sent a new message while you were working");
  EXPECT_EQ(watches.size(), 2u) << "the turn and the notification's";
}

// Typed while the reply streams, the message waits in Claude Code's queue and runs as the
// next turn once this one stops, with no prompt hook of its own: each turn keeps its own
// prompt and reply.
TEST_F(VlClaudeMovesTest, AMessageTypedDuringTheReplyIsTheNextTurn) {
  const std::string first = "please write slowly again";
  const std::string second = "next one please";
  run_moves("queued-during-reply", {
                                       {"UserPromptSubmit", {"running"}, "", "running", first, 0},
                                       {"UserPromptSubmit-typed", {"running"}, "", "running", first, 0},
                                       {"Stop", {"waiting"}, "transcript-at-stop.jsonl", "running", second, 1},
                                       {"Stop-next", {"waiting"}, "transcript-at-next-stop.jsonl", "waiting", second, 2},
                                   });
  auto lines = history();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].prompt, first);
  ASSERT_TRUE(lines[0].result);
  EXPECT_TRUE(lines[0].result->starts_with("word0 word1")) << *lines[0].result;
  EXPECT_EQ(lines[1].prompt, second);
  EXPECT_EQ(lines[1].result, "Reply to: next one please");
  EXPECT_EQ(watches.size(), 2u) << "one for each turn";
}

// A background agent's result runs the prompt hook as a hidden notification: the agent works
// on it, but the card keeps the user's prompt and the history gains no line without one. An
// Esc while it works ends it without a line either.
TEST_F(VlClaudeMovesTest, ASubAgentsResultIsNoPrompt) {
  const std::string task = "please use agent";
  run_moves("sub-agent", {
                             {"UserPromptSubmit", {"running"}, "", "running", task, 0},
                             {"PreToolUse", {"tool"}, "", "running", task, 0},
                             {"PostToolUse", {"tick"}, "", "running", task, 0},
                             {"Stop", {"waiting"}, "", "waiting", task, 1},
                             {"UserPromptSubmit-task-notification", {"running"}, "", "running", task, 1},
                         });
  EXPECT_EQ(world.session("sess-1")->activity, "thinking");
  ASSERT_EQ(watches.size(), 2u);
  cli::TurnWatch watch = watches[1];
  append_lines(transcript, fixture_lines("sub-agent", "transcript-notification.jsonl"));
  append_lines(transcript, {fixture_lines("interrupt-reply", "transcript.jsonl").back()});
  EXPECT_EQ(cli::look_for_interrupt(watch, world.now_ms + 500), cli::TurnLook::Interrupted);
  EXPECT_EQ(world.session("sess-1")->status, "waiting");
  EXPECT_EQ(world.session("sess-1")->task, task);
  EXPECT_EQ(history().size(), 1u);

  // Or it ends with its stop hook, which writes no line either.
  run_moves("sub-agent", {
                             {"UserPromptSubmit-task-notification", {"running"}, "", "running", task, 1},
                             {"Stop-task-notification", {"waiting"}, "", "waiting", task, 1},
                         });
  auto lines = history();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].prompt, task);
  EXPECT_EQ(lines[0].result, "The command finished and all is well.");
}

}  // namespace
}  // namespace vl
