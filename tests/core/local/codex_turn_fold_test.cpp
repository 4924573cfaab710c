// test-label: store
// The Codex watcher's turns against a rollout file that Codex writes in pieces while the
// watcher's passes and the history's delay fall anywhere in between: every turn that ended
// leaves one history line with its own prompt and reply, an interrupted one is marked, and
// no line starts after it ends. Once with the rollout recorded from an interactive Codex CLI
// 0.177.3 session, once with made-up turns in any timing; each from fixed seeds.
#include <gtest/gtest.h>

#include <random>

#include "core/local/codex_watch.h"
#include "core/local/timeline.h"
#include "core/shared/js.h"
#include "tests/support/codex_tree.h"

namespace vl {
namespace {

using test::CodexWatchHarness;

struct Expected {
  std::string prompt;
  std::optional<std::string> reply;
  bool interrupted = false;
};

std::int64_t line_time(const std::string& line) {
  auto parsed = parse_json(line);
  if (!parsed || !parsed->is_object()) return 0;
  return parse_js_date(json_text(*parsed, "timestamp")).value_or(0);
}

// Writes `lines` to a new rollout file in random pieces (cut anywhere, also inside a line),
// with a watcher pass after most pieces and the clock moved on by up to 2.5 s, never behind
// the last line written; then lets every queued turn fall due.
void write_in_pieces(CodexWatchHarness& h, std::string_view id, const std::vector<std::string>& lines,
                     std::uint32_t seed) {
  std::mt19937 rng(seed);
  const std::string path = h.write_today(id, {});
  const std::string all = test::joined_lines(lines);
  std::vector<std::size_t> ends;  // where each line ends, its line feed included
  for (std::size_t at = all.find('\n'); at != std::string::npos; at = all.find('\n', at + 1)) ends.push_back(at + 1);
  std::size_t written = 0;
  std::size_t complete = 0;  // lines written whole
  while (written < all.size()) {
    const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, 1'500)(rng);
    const std::size_t upto = std::min(all.size(), written + piece);
    ASSERT_TRUE(append_file(path, std::string_view(all).substr(written, upto - written)));
    written = upto;
    while (complete < ends.size() && ends[complete] <= written) ++complete;
    h.now += std::uniform_int_distribution<std::int64_t>(0, 2'500)(rng);
    if (complete > 0) h.now = std::max(h.now, line_time(lines[complete - 1]));
    test::set_mtime(path, h.now);
    if (rng() % 4 != 0) h.pass();
  }
  for (int i = 0; i < 4; ++i) {
    h.now += 2'000;
    h.pass();
  }
}

void expect_history(const CodexWatchHarness& h, const std::vector<Expected>& expected) {
  const std::vector<TimelineEntry> lines = h.history();
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].prompt, expected[i].prompt);
    EXPECT_EQ(lines[i].result, summarize_reply(expected[i].reply, 200));
    EXPECT_EQ(lines[i].interrupted, expected[i].interrupted);
    EXPECT_LE(lines[i].at, lines[i].done_at);
    if (i > 0) {
      EXPECT_LT(lines[i - 1].at, lines[i].at);
    }
  }
}

// The recorded session, its times moved to the harness's clock: a turn whose command needed
// approval and into which a second message was sent while the command ran, then interrupted
// (Esc); two turns with an approved command; a reply interrupted while it streamed; six
// prompts each sent the moment the previous reply showed (Codex answers them within one task).
std::vector<std::string> recorded_rollout(const CodexWatchHarness& h) {
  const test::CodexRecording recording = test::load_codex_recording("interactive-0.177.3.json", h.project);
  std::vector<std::string> out;
  std::optional<std::int64_t> shift;
  for (const std::string& text : recording.rollout) {
    Json line = *parse_json(text);
    const std::int64_t ts = *parse_js_date(line.at("timestamp").get<std::string>());
    if (!shift) shift = h.now - ts;
    line["timestamp"] = format_iso_ms(ts + *shift);
    out.push_back(stringify(line));
  }
  return out;
}

TEST(CodexTurnFold, RecordedSessionInPieces) {
  std::vector<Expected> expected = {
      {"please run the check", std::nullopt, true},
      {"run A", "Done: the command ran for \"run A\".", false},
      {"run B", "Done: the command ran for \"run B\".", false},
      {"a slow answer please", std::nullopt, true},
  };
  for (int i = 1; i <= 6; ++i)
    expected.push_back({fmt::format("quick prompt {}", i), fmt::format("Reply to \"quick prompt {}\".", i), false});
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    CodexWatchHarness h;
    h.register_project();
    const std::vector<std::string> lines = recorded_rollout(h);
    ASSERT_GT(lines.size(), 100u);
    write_in_pieces(h, "01a2878b-cee1-7562-84c7-c237598a241d", lines, seed);
    expect_history(h, expected);
    const auto session = h.session("01a2878b-cee1-7562-84c7-c237598a241d");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->status, "waiting");
    EXPECT_EQ(session->task, "quick prompt 6");
  }
}

// Codex's note to the model after an interrupt, in the user's name.
std::string aborted_note(std::int64_t ts) {
  Json payload = {{"type", "message"},
                  {"role", "user"},
                  {"content", Json::array({Json{{"type", "input_text"},
                                                {"text", "<turn_aborted>\nThe user interrupted the previous turn on "
                                                         "purpose.\n</turn_aborted>"}}})},
                  {"internal_chat_message_metadata_passthrough",
                   {{"content_item_metadata", Json::array({Json{{"provenance", {{"type", "harness"}}}}})}}}};
  return test::rollout_line(ts, "response_item", std::move(payload));
}

TEST(CodexTurnFold, MadeUpTurnsInAnyTiming) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    CodexWatchHarness h;
    h.register_project();
    std::int64_t ts = h.now;
    // Mostly a person's pace, sometimes the next line within a few milliseconds.
    const auto next = [&] {
      ts += chance(40) ? std::uniform_int_distribution<std::int64_t>(1, 40)(rng)
                       : std::uniform_int_distribution<std::int64_t>(100, 4'000)(rng);
      return ts;
    };
    std::vector<std::string> lines = {test::session_meta_line({.id = "fold", .cwd = h.project, .ts_ms = ts})};
    std::vector<Expected> expected;
    const int turns = std::uniform_int_distribution<int>(2, 8)(rng);
    for (int t = 0; t < turns; ++t) {
      lines.push_back(test::event_line(next(), "task_started"));
      lines.push_back(test::turn_context_line(next(), h.project));
      const std::string prompt = fmt::format("prompt {}", t);
      lines.push_back(test::user_message_line(next(), prompt));
      if (chance(50)) {
        lines.push_back(test::function_call_line(next(), "exec_command", Json{{"cmd", "make"}}));
        lines.push_back(test::function_call_output_line(next(), "ok"));
      }
      // A message sent while the agent works joins the turn.
      if (chance(30)) lines.push_back(test::user_message_line(next(), fmt::format("also {}", t)));
      if (chance(25)) {
        lines.push_back(aborted_note(next()));
        lines.push_back(test::event_line(next(), "turn_aborted"));
        expected.push_back({prompt, std::nullopt, true});
        continue;
      }
      const std::string reply = fmt::format("reply {}", t);
      lines.push_back(test::assistant_message_line(next(), reply));
      expected.push_back({prompt, reply, false});
      // A message sent once the reply showed: answered within the same task.
      if (chance(30)) {
        const std::string again = fmt::format("again {}", t);
        lines.push_back(test::user_message_line(next(), again));
        lines.push_back(test::assistant_message_line(next(), "reply to " + again));
        expected.push_back({again, "reply to " + again, false});
      }
      lines.push_back(test::event_line(next(), "token_count"));
      lines.push_back(test::event_line(next(), "task_complete"));
    }
    write_in_pieces(h, "fold", lines, seed * 7919);
    expect_history(h, expected);
  }
}

}  // namespace
}  // namespace vl
