// Work-history costs: the watcher's tail read of a rollout file every 1.5 s, the history
// view's read of one project's timeline, and the daily prune.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/local/timeline.h"
#include "core/shared/js.h"

namespace {

namespace fs = std::filesystem;

// A fixed time instead of the clock: the entries' times and the cutoffs passed to the load and the
// prune all count back from it, so every run works on the same text.
constexpr std::int64_t kNow = 1'700'000'000'000;

// mkdtemp fills in the X's within the string itself, so the returned pattern is the real path; the
// caller removes the folder.
std::string make_dir() {
  std::string pattern = (fs::temp_directory_path() / "vl-bench-timeline-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// Replaces what the file held, which the prune's rounds rely on; the stream closes on return, so
// the text is handed over before a read starts.
void write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string timeline_text(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    vl::TimelineEntry e;
    // Newest first, a minute apart: entry 0 is done at kNow, entry 3 at kNow - 180,000. The
    // product is an int, which holds up to i = 35,791.
    e.at = vl::format_iso_ms(kNow - i * 60'000 - 1000);
    e.done_at = vl::format_iso_ms(kNow - i * 60'000);
    e.session_id = "019a-" + std::to_string(i % 40);
    e.tool = "codex";
    e.prompt = "Fix the failing parser tests and tidy the error messages";
    e.result = "Fixed the parser tests.";
    e.files = {"src/parser.rs", "src/error.rs"};
    e.file_count = 2;
    text += vl::timeline_entry_line(e);
  }
  return text;
}

// A 17 MiB rollout file: the first read (no offset) and a read of the last few lines.
void BM_TailOf17MiB(benchmark::State& state) {
  const std::string dir = make_dir();
  const std::string path = dir + "/rollout.jsonl";
  std::string line(511, 'x');
  line += '\n';
  std::string text;
  while (text.size() < 17u * 1'048'576) text += line;
  write(path, text);
  const bool from_offset = state.range(0) != 0;
  // Lines are 512 bytes with their newline, so 34,816 of them make exactly 17 MiB and this offset,
  // 5,120 bytes before the end, falls on a line start.
  const std::uint64_t offset = text.size() - 10 * line.size();
  for (auto _ : state) {
    auto tail = vl::read_tail_lines(path, from_offset ? std::optional(offset) : std::nullopt);
    benchmark::DoNotOptimize(tail);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_TailOf17MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LoadTimeline(benchmark::State& state) {
  const std::string dir = make_dir();
  const std::string path = dir + "/t.jsonl";
  write(path, timeline_text(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto entries = vl::load_timeline(path, kNow - vl::kTimelineViewMs);
    benchmark::DoNotOptimize(entries);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_LoadTimeline)->Arg(1'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

// A prune that rewrites a 20,000-line file to its newer half.
void BM_PruneRewrite(benchmark::State& state) {
  const std::string dir = make_dir();
  const std::string path = dir + "/t.jsonl";
  const std::string text = timeline_text(20'000);
  for (auto _ : state) {
    // Each round needs the full file again, as the prune before it left a shortened one; the
    // rewrite is kept out of the time.
    state.PauseTiming();
    write(path, text);
    state.ResumeTiming();
    // The cutoff is the done time of entry 10,000, so entries 0 to 9,999 are newer than it.
    benchmark::DoNotOptimize(vl::prune_jsonl_file(path, kNow - 10'000 * 60'000, "doneAt"));
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_PruneRewrite)->Unit(benchmark::kMillisecond);

// The reply mixes a heading, list, bold, code, a link and a fenced block.
void BM_SummarizeReply(benchmark::State& state) {
  const std::string reply =
      "## Summary\n\n- **Added** the `parser` tests and [docs](http://x/y).\n- Moved helpers.\n\n```rust\nfn a() {}\n```\n";
  for (auto _ : state) benchmark::DoNotOptimize(vl::summarize_reply(reply, 120));
}
BENCHMARK(BM_SummarizeReply);

}  // namespace
