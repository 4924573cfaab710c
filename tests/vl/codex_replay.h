// A Codex session recorded from the real CLI (tests/core/local/codex_fixtures) replayed
// through `vl live`, with the hooks Vorlane installs for Codex, and the Codex watcher of a
// test harness: the rollout file grows as it grew, and each hook runs on the payload Codex
// gave it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/os/fake/fake_os.h"
#include "core/shared/js.h"
#include "tests/support/codex_tree.h"
#include "vl/live.h"

namespace vl::test {

// The step of the hook that Vorlane installs for a Codex event; none for the others.
inline std::optional<cli::LiveStep> installed_codex_step(std::string_view event) {
  if (event == "SessionStart") return cli::LiveStep::Start;
  if (event == "UserPromptSubmit") return cli::LiveStep::Running;
  if (event == "PostToolUse") return cli::LiveStep::Tick;
  if (event == "PermissionRequest") return cli::LiveStep::Ask;
  if (event == "Stop") return cli::LiveStep::Waiting;
  if (event == "SessionEnd") return cli::LiveStep::End;
  return std::nullopt;
}

struct CodexReplay {
  void load(std::string_view recording) {
    h.register_project();
    rec = load_codex_recording(recording, h.project);
    id = rec.hooks.front().payload.at("session_id").get<std::string>();
  }

  // The rollout file as it was with `lines` lines, written at the watcher's clock.
  void show_rollout(std::size_t lines) {
    lines = std::min(lines, rec.rollout.size());
    if (lines <= written && !path.empty()) return;
    const auto from = rec.rollout.begin();
    const std::vector<std::string> more(from + static_cast<std::ptrdiff_t>(written),
                                        from + static_cast<std::ptrdiff_t>(lines));
    if (path.empty()) {
      path = h.write_today(id, more);
    } else {
      h.append_now(path, more);
    }
    written = lines;
  }

  // Runs the hook as `vl` would under the process `self_pid` of `processes`, when Vorlane
  // installs one for its event.
  void run_hook(const CodexRecording::Hook& hook) {
    const auto step = installed_codex_step(hook.event);
    if (!step) return;
    Json payload = hook.payload;
    payload["transcript_path"] = path;
    cli::LiveOptions options;
    options.step = *step;
    options.source = "codex";
    options.ingest = *step == cli::LiveStep::End;
    cli::LiveEnv env;
    env.data_home = h.data_home;
    env.cwd = h.project;
    env.now_ms = hook.at_ms;
    env.processes = &processes;
    if (whole_table) env.all_processes = &processes;
    env.self_pid = 300;
    cli::HookInput input{stringify(payload), false, std::nullopt};
    EXPECT_EQ(cli::run_live(options, input, env), std::nullopt) << hook.event;
  }

  CodexWatchHarness h;
  os::FakeProcesses processes;
  bool whole_table = false;  // the hook may read every process (Codex's background server)
  CodexRecording rec;
  std::string id;
  std::string path;
  std::size_t written = 0;
};

}  // namespace vl::test
