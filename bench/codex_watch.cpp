// The cost of the Codex watcher's passes over a developer's sessions folder: 2,000 rollout
// files over 90 day folders, three of them busy (20 MB each), plus a few files that can never
// report anything (internal sessions, a scratch folder, files without a session header).
//
//   nothing new:   an ordinary pass (four day folders) after everything is known
//   full pass:     every day folder, nothing new
//   first pass:    a new watcher over the whole folder (registers the recent files and reads
//                  the last MiB of each, records their sessions)
//   1 MB of lines: an ordinary pass after 1 MB of a turn was appended to a busy file
//   turn of 1 MB:  the work-history line of that turn, read from the session's offset
//   sweep:         the once-a-minute end sweep over the store the passes built
//
// The counters say how many rollout files a pass opened.
#include <benchmark/benchmark.h>

#include <ctime>

#include <fmt/format.h>

#include "core/local/codex_turns.h"
#include "core/local/codex_watch.h"
#include "tests/support/codex_tree.h"
#include "tests/support/store_fixture.h"

namespace {

using vl::Json;
namespace t = vl::test;

constexpr std::int64_t kDay = 86'400'000;
constexpr int kFiles = 2'000;
constexpr int kDays = 90;
constexpr std::size_t kBusyBytes = 20u << 20;
constexpr std::size_t kMegabyte = 1u << 20;

struct LocalDay {
  int year, month, day;
};

LocalDay local_day(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  ::localtime_r(&seconds, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// About `bytes` of one busy turn: a prompt, reasoning, shell calls with their output, token
// counts, patches and a closing reply. `complete` ends it with task_complete.
std::vector<std::string> turn_lines(std::int64_t ts, std::size_t bytes, const std::string& prompt, bool complete) {
  std::vector<std::string> lines = {t::event_line(ts, "task_started"), t::user_message_line(ts + 1, prompt)};
  std::size_t size = 0;
  for (int i = 0; size < bytes; ++i) {
    const std::int64_t at = ts + 2 + i;
    std::vector<std::string> step = {
        t::reasoning_line(at, 3'000),
        t::rollout_line(at, "event_msg", Json{{"type", "agent_reasoning"}, {"text", "**Looking at the code**"}}),
        t::function_call_line(at, "shell", Json{{"command", Json::array({"bash", "-lc", fmt::format("rg -n item{}", i)})},
                                               {"workdir", "/w/busy"}}),
        t::function_call_output_line(at, std::string(6'000, 'o')),
        t::event_line(at, "token_count"),
    };
    if (i % 5 == 4)
      step.push_back(t::custom_tool_call_line(at, "apply_patch", t::patch_input({fmt::format("src/f{}.rs", i)})));
    for (std::string& line : step) {
      size += line.size() + 1;
      lines.push_back(std::move(line));
    }
  }
  lines.push_back(t::assistant_message_line(ts + 100'000, "Done: the items are renamed."));
  if (complete) lines.push_back(t::event_line(ts + 100'001, "task_complete"));
  return lines;
}

struct Tree {
  t::BenchDataHome dir;
  std::string data_home;
  t::CodexTree codex{""};
  std::int64_t start = vl::watcher_clock_ms();
  std::vector<std::string> busy;

  Tree() : data_home(vl::join_path(dir.path(), "data")), codex(vl::join_path(dir.path(), "codex")) {
    const std::string turn_block = t::joined_lines(turn_lines(start - 3'600'000, kMegabyte, "Rename the items", true));
    int written = 0;
    for (int d = 0; d < kDays; ++d) {
      const LocalDay day = local_day(start - d * kDay);
      const int count = (kFiles - written) / (kDays - d);
      for (int i = 0; i < count; ++i, ++written) {
        const std::string id = fmt::format("019a{:04x}-{:02}-{:02}", written, d, i);
        const std::int64_t mtime = start - d * kDay - (i + 1) * 60'000;
        const std::string cwd = fmt::format("/w/p{:04}", written % 300);
        std::vector<std::string> lines;
        if (d == 0 && i < 4) {
          lines = {t::turn_context_line(mtime, cwd)};  // no session header
        } else if (d == 0 && i < 8) {
          lines = {t::session_meta_line({.id = id, .cwd = cwd, .ts_ms = mtime - 1'000,
                                         .extra = Json{{"source", Json{{"subagent", "review"}}}}}),
                   t::event_line(mtime, "task_started")};
        } else {
          lines = {t::session_meta_line({.id = id, .cwd = cwd, .ts_ms = mtime - 60'000}),
                   t::turn_context_line(mtime - 60'000, cwd),
                   t::event_line(mtime - 59'000, "task_started"),
                   t::user_message_line(mtime - 58'000, "Fix the failing test"),
                   t::function_call_line(mtime - 30'000, "shell", Json{{"command", "cargo test"}}),
                   t::function_call_output_line(mtime - 20'000, std::string(2'000, 'x')),
                   t::assistant_message_line(mtime - 1'000, "Fixed."),
                   t::event_line(mtime, "task_complete")};
        }
        if (d == 0 && i >= 8 && i < 11) {
          // A busy conversation: 20 MB of turns, the last one finished.
          const std::string path = codex.write_rollout(day.year, day.month, day.day, id,
                                                       {t::session_meta_line({.id = id, .cwd = "/w/busy", .ts_ms = start - 7'200'000})},
                                                       mtime);
          std::string body;
          while (body.size() < kBusyBytes) body += turn_block;
          (void)vl::append_file(path, body);
          t::set_mtime(path, mtime);
          busy.push_back(path);
          continue;
        }
        codex.write_rollout(day.year, day.month, day.day, id, lines, mtime);
      }
    }
    t::put_repo(data_home, "/w/busy", "2024-01-01T00:00:00.000Z", "2024-01-01T00:00:00.000Z", true);
  }

  vl::CodexWatchState state(std::int64_t* now) const {
    vl::CodexWatchState s;
    s.sessions_dir = codex.sessions_dir();
    s.data_home = data_home;
    s.home = "/nonexistent-home";
    s.clock = [now] { return *now; };
    s.desktop_start_source = [] { return std::optional<vl::DesktopAppStart>(); };
    return s;
  }
};

Tree& tree() {
  static Tree t;
  return t;
}

// A watcher that has seen everything once; ordinary passes from here on.
struct Warm {
  std::int64_t now = tree().start;
  vl::CodexWatchState state = tree().state(&now);
  Warm() {
    vl::scan_codex_sessions(state);
    now += 1'500;
    vl::scan_codex_sessions(state);  // writes the due turns
  }
  void quiet_pass(bool full) {
    now += 1'500;
    state.last_full_scan_ms = full ? 0 : now;
    state.last_sweep_ms = now;
    vl::scan_codex_sessions(state);
  }
};

void report_opens(benchmark::State& bench, std::uint64_t opened) {
  bench.counters["opened/pass"] = benchmark::Counter(static_cast<double>(opened), benchmark::Counter::kAvgIterations);
}

void BM_PassNothingNew(benchmark::State& bench) {
  Warm w;
  const std::uint64_t before = w.state.files_opened;
  for (auto _ : bench) w.quiet_pass(false);
  report_opens(bench, w.state.files_opened - before);
}
BENCHMARK(BM_PassNothingNew)->Unit(benchmark::kMicrosecond);

void BM_FullPassNothingNew(benchmark::State& bench) {
  Warm w;
  const std::uint64_t before = w.state.files_opened;
  for (auto _ : bench) w.quiet_pass(true);
  report_opens(bench, w.state.files_opened - before);
}
BENCHMARK(BM_FullPassNothingNew)->Unit(benchmark::kMicrosecond);

void BM_FirstPass(benchmark::State& bench) {
  std::uint64_t opened = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    std::int64_t now = tree().start;
    vl::CodexWatchState state = tree().state(&now);
    state.last_sweep_ms = now;
    bench.ResumeTiming();
    vl::scan_codex_sessions(state);
    opened += state.files_opened;
  }
  report_opens(bench, opened);
}
BENCHMARK(BM_FirstPass)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PassReadsMegabyte(benchmark::State& bench) {
  Warm w;
  const std::string& path = tree().busy.front();
  const std::uint64_t before = w.state.files_opened;
  for (auto _ : bench) {
    bench.PauseTiming();
    t::CodexTree::append(path, turn_lines(w.now, kMegabyte, "Rename more items", true), w.now + 1'000);
    w.state.pending_turns.clear();
    bench.ResumeTiming();
    w.quiet_pass(false);
  }
  report_opens(bench, w.state.files_opened - before);
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * kMegabyte));
}
BENCHMARK(BM_PassReadsMegabyte)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TurnOfMegabyte(benchmark::State& bench) {
  Warm w;
  const std::string& path = tree().busy[1];
  for (auto _ : bench) {
    bench.PauseTiming();
    t::CodexTree::append(path, turn_lines(w.now, kMegabyte, "Rename more items", true), w.now + 1'000);
    w.quiet_pass(false);
    std::vector<vl::PendingTurn> due = std::move(w.state.pending_turns);
    w.state.pending_turns.clear();
    bench.ResumeTiming();
    vl::write_due_turns(w.state, due, w.now);
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * kMegabyte));
}
BENCHMARK(BM_TurnOfMegabyte)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Sweep(benchmark::State& bench) {
  Warm w;
  for (auto _ : bench) {
    w.now += 1'500;
    w.state.last_full_scan_ms = w.now;
    w.state.last_sweep_ms = 0;
    vl::scan_codex_sessions(w.state);
  }
}
BENCHMARK(BM_Sweep)->Unit(benchmark::kMillisecond);

}  // namespace
