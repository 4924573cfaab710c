// test-label: hooks
// test-links: vl-cli
// A real `codex exec` run (Codex CLI 0.177.3, recorded with trusted hooks against a loopback
// model API) replayed through `vl live` and the Codex watcher in the orders in which the two
// can meet: the session ends once, stays ended, and its one turn reaches the history once.
#include <gtest/gtest.h>

#include "core/local/codex_watch.h"
#include "core/local/events.h"
#include "core/os/fake/fake_os.h"
#include "core/shared/js.h"
#include "core/shared/paths.h"
#include "tests/support/codex_tree.h"
#include "tests/vl/codex_replay.h"
#include "vl/live.h"

namespace vl {
namespace {

using Recording = test::CodexRecording;

// How the hook calls and the watcher's passes meet.
enum class Order {
  // The watcher reads each hook's rollout before the next hook, so task_complete, written
  // between Stop and SessionEnd, is read after the end (the order recorded).
  PassAfterEachHook,
  LastReadBeforeTheEnd,  // the watcher reads task_complete, then SessionEnd runs
  NoPassUntilTheEnd,     // a busy machine: the watcher first looks after the run
  NoHooks,               // hooks not trusted: the watcher alone
};

struct OrderCase {
  const char* name;
  Order order;
};

class CodexExecReplay : public ::testing::TestWithParam<OrderCase>, protected test::CodexReplay {
 protected:
  void SetUp() override {
    load("exec-0.177.3.json");
    // `codex exec` runs its hooks itself through a shell: no terminal, no daemon.
    processes.add(90, 1, "node");
    processes.add(100, 90, "/usr/lib/node_modules/@openai/codex/vendor/x86_64-unknown-linux-musl/bin/codex");
    processes.add(200, 100, "/bin/bash");
    processes.add(300, 200, "/usr/local/bin/vl");
  }

  // A pass at `at_ms`, noting the session's status after it.
  void pass_at(std::int64_t at_ms) {
    h.now = std::max(h.now, at_ms);
    h.pass();
    auto s = h.session(id);
    EXPECT_FALSE(s && s->status == "running" && !s->task) << "running without its task at " << format_iso_ms(h.now);
    statuses.push_back(s ? s->status : "none");
  }

  std::vector<std::string> statuses;  // the session's status after each pass
};

TEST_P(CodexExecReplay, EndsOnceAndKeepsItsTurn) {
  const Order order = GetParam().order;
  const Recording::Hook& end = rec.hooks.back();
  ASSERT_EQ(end.event, "SessionEnd");
  h.now = rec.hooks.front().at_ms - 100;
  for (const Recording::Hook& hook : rec.hooks) {
    const bool is_end = &hook == &end;
    if (order == Order::LastReadBeforeTheEnd && is_end) {
      show_rollout(rec.rollout.size());
      pass_at(hook.at_ms - 1);
    }
    h.now = std::max(h.now, hook.at_ms);
    show_rollout(hook.rollout_lines);
    if (order != Order::NoHooks) run_hook(hook);
    if (order != Order::NoPassUntilTheEnd) pass_at(hook.at_ms + 1);
  }
  show_rollout(rec.rollout.size());
  // The watcher's passes over the next ten seconds.
  for (std::int64_t t = end.at_ms + 10; t <= end.at_ms + 10'000; t += 500) pass_at(t);

  EXPECT_FALSE(h.session(id)) << "the ended session came back";
  const auto lines = h.history();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].session_id, id);
  EXPECT_EQ(lines[0].prompt, "run echo");
  EXPECT_EQ(lines[0].result, "Done: the command ran.");
  // Once gone, the session stays gone: no ghost card in a later pass.
  const auto shown = std::find_if(statuses.begin(), statuses.end(), [](const std::string& s) { return s != "none"; });
  const auto gone = std::find(shown, statuses.end(), "none");
  const auto back = std::find_if(gone, statuses.end(), [](const std::string& s) { return s != "none"; });
  EXPECT_EQ(back, statuses.end()) << "back as " << (back == statuses.end() ? "" : *back);
}

INSTANTIATE_TEST_SUITE_P(Orders, CodexExecReplay,
                         ::testing::Values(OrderCase{"PassAfterEachHook", Order::PassAfterEachHook},
                                           OrderCase{"LastReadBeforeTheEnd", Order::LastReadBeforeTheEnd},
                                           OrderCase{"NoPassUntilTheEnd", Order::NoPassUntilTheEnd},
                                           OrderCase{"NoHooks", Order::NoHooks}),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl
