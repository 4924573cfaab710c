// test-label: hooks
// test-links: vl-cli
// An interactive Codex CLI 0.177.3 session as recorded (the hooks Codex ran and its rollout
// file, line by line in time) replayed through `vl live` with the hooks we install and the
// Codex watcher's passes: a question for approval waits, a stop is not undone by the watcher,
// an interrupt (Esc) ends the turn, and every turn leaves its own history line.
#include <gtest/gtest.h>

#include "core/local/codex_watch.h"
#include "core/os/fake/fake_os.h"
#include "core/shared/js.h"
#include "tests/support/codex_tree.h"
#include "tests/vl/codex_replay.h"
#include "vl/live.h"

namespace vl {
namespace {

// How often the watcher looks: right after every change, or late (a busy machine, or a
// watcher without folder events that looks every 1.5 s), so that it reads a tool call only
// after the hook that came after it.
enum class Passes { Prompt, Late };

class CodexMovesReplay : public ::testing::TestWithParam<Passes>, protected test::CodexReplay {
 protected:
  void SetUp() override {
    load("interactive-0.177.3.json");
    whole_table = true;
    for (const std::string& line : rec.rollout) times.push_back(*parse_js_date(json_text(*parse_json(line), "timestamp")));
    // As recorded: tmux, a shell, npm's launcher, the Codex program in the project, and the
    // background server it started, which runs the turns and their hooks.
    const std::string daemon =
        "/h/.codex/packages/app-server-daemon/releases/0.177.3-x86_64-unknown-linux-musl/bin/codex";
    processes.add(10, 1, "tmux");
    processes.add(11, 10, "bash", "pts/1", h.project);
    processes.add(12, 11, "node", "pts/1", h.project);
    processes.add(13, 12, "/n/lib/node_modules/@openai/codex/vendor/x86_64-unknown-linux-musl/bin/codex", "pts/1",
                  h.project);
    processes.add(14, 13, daemon, std::nullopt, "/");
    processes.second_arguments[14] = "app-server";
    processes.add(200, 14, "/bin/bash", std::nullopt, h.project);
    processes.add(300, 200, "/usr/local/bin/vl", std::nullopt, h.project);
  }

  // Moves the clock to `t`: the rollout lines written by then appear, the hooks run by then
  // run (each with the rollout as it stood), and the watcher makes a pass.
  void advance_to(std::int64_t t) {
    h.now = std::max(h.now, t);
    while (next_hook < rec.hooks.size() && rec.hooks[next_hook].at_ms <= h.now) {
      const auto& hook = rec.hooks[next_hook++];
      std::size_t by_time = written;
      while (by_time < times.size() && times[by_time] <= hook.at_ms) ++by_time;
      show_rollout(std::max(by_time, hook.rollout_lines));
      run_hook(hook);
      last_hook = &hook;
    }
    std::size_t by_time = written;
    while (by_time < times.size() && times[by_time] <= h.now) ++by_time;
    show_rollout(by_time);
    if (GetParam() == Passes::Late && h.now - last_pass < 1'500) return;
    last_pass = h.now;
    h.pass();
    auto s = h.session(id);
    seen.push_back({h.now, last_hook ? last_hook->event : "", s ? s->status : "none", s ? s->task : std::nullopt});
  }

  struct Seen {
    std::int64_t at;
    std::string after;  // the last hook run
    std::string status;
    std::optional<std::string> task;
  };

  std::vector<std::int64_t> times;  // of the rollout lines
  std::size_t next_hook = 0;
  std::int64_t last_pass = 0;
  const test::CodexRecording::Hook* last_hook = nullptr;
  std::vector<Seen> seen;
};

TEST_P(CodexMovesReplay, QuestionsInterruptsAndFastPrompts) {
  // Every line and hook, and a pass every 250 ms for 3 s after each (the watcher's passes
  // follow the file's changes).
  std::vector<std::int64_t> moments(times.begin(), times.end());
  for (const auto& hook : rec.hooks) moments.push_back(hook.at_ms);
  std::sort(moments.begin(), moments.end());
  h.now = moments.front() - 100;
  std::int64_t until = 0;
  for (const std::int64_t at : moments) {
    for (std::int64_t t = h.now + 250; t < std::min(at, until); t += 250) advance_to(t);
    advance_to(at);
    until = at + 3'000;
  }
  for (std::int64_t t = h.now + 250; t < until + 2'000; t += 250) advance_to(t);

  for (const Seen& s : seen) {
    SCOPED_TRACE(format_iso_ms(s.at) + " after " + s.after);
    // Codex asks for approval: the session waits for the user (no hook tells the answer).
    if (s.after == "PermissionRequest") {
      EXPECT_EQ(s.status, "waiting");
    }
    // After a reply, no pass of the watcher makes the session work again.
    if (s.after == "Stop") {
      EXPECT_EQ(s.status, "waiting");
    }
    EXPECT_FALSE(s.status == "running" && !s.task);
  }
  // Esc: waiting within 2 s of the interrupt, with the turn's prompt.
  for (const auto& hook : rec.hooks) {
    if (hook.event != "Interrupt") continue;
    SCOPED_TRACE(format_iso_ms(hook.at_ms));
    const auto later = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.at >= hook.at_ms + 2'000; });
    ASSERT_NE(later, seen.end());
    EXPECT_EQ(later->status, "waiting");
    EXPECT_TRUE(later->task);
  }

  const std::vector<TimelineEntry> lines = h.history();
  std::vector<std::string> prompts;
  for (const TimelineEntry& line : lines) {
    SCOPED_TRACE(line.prompt.value_or("-"));
    prompts.push_back(line.prompt.value_or("-"));
    EXPECT_LE(line.at, line.done_at);
    const bool stopped = line.prompt == "please run the check" || line.prompt == "a slow answer please";
    EXPECT_EQ(line.interrupted, stopped);
    if (line.prompt && line.prompt->starts_with("quick prompt")) {
      EXPECT_EQ(line.result, "Reply to \"" + *line.prompt + "\".");
    }
  }
  EXPECT_EQ(prompts, (std::vector<std::string>{"please run the check", "run A", "run B", "a slow answer please",
                                               "quick prompt 1", "quick prompt 2", "quick prompt 3", "quick prompt 4",
                                               "quick prompt 5", "quick prompt 6"}));
}

INSTANTIATE_TEST_SUITE_P(Watcher, CodexMovesReplay, ::testing::Values(Passes::Prompt, Passes::Late),
                         [](const ::testing::TestParamInfo<Passes>& info) {
                           return info.param == Passes::Prompt ? std::string("Prompt") : std::string("Late");
                         });

}  // namespace
}  // namespace vl
