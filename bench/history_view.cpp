// bench-links: vl-app
// The work-history view on the user-interface thread, over a project with 30 days of history:
// 5,000 timeline lines (one a little under every nine minutes) and a git repository with 80
// commits, in a shown offscreen root window.
//
//   open_cold:      opening the view of a project whose files were not read before (two such
//                   projects take turns, so each opening reads its timeline and runs git),
//                   up to the first frame drawn
//   refresh_same:   a board refresh's rebuild of the open view with nothing changed
//   refresh_turn:   the same after one more turn was appended to the timeline
//
// The counters say how many history rows the model changed, inserted and removed per
// rebuild: a refresh that changed nothing touches no row; a new turn inserts one.
//
// The project folders live in the build folder (the history of a folder inside a temporary
// folder is fine, but the board fixtures keep them together).
#include <benchmark/benchmark.h>

#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/base/state.h"
#include "app/board/folders.h"
#include "app/board/history_view.h"
#include "app/bridge/board_window_handle.h"
#include "bench/quick_bench.h"
#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/os/child.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/json.h"

namespace {

constexpr int kLines = 5'000;
constexpr int kCommits = 80;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "bench_history_view: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

void git(const std::string& folder, std::vector<std::string> arguments, const std::string& date = {}) {
  std::vector<std::string> argv = {"git", "-C", folder, "-c", "user.name=Bench", "-c", "user.email=bench@example.com",
                                   "-c", "commit.gpgsign=false"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  if (!date.empty()) {
    ::setenv("GIT_AUTHOR_DATE", date.c_str(), 1);
    ::setenv("GIT_COMMITTER_DATE", date.c_str(), 1);
  }
  auto run = vl::os::run_process(argv);
  if (!run || !run->success()) fail("git " + arguments.front() + " failed");
}

vl::TimelineEntry entry(std::int64_t done_ms, int i) {
  vl::TimelineEntry e;
  e.at = vl::format_iso_ms(done_ms - 90'000);
  e.done_at = vl::format_iso_ms(done_ms);
  e.session_id = "session-" + std::to_string(i % 7);
  e.tool = i % 3 == 0 ? "codex" : "claude_vscode";
  e.title = "Make the login form remember the address, turn " + std::to_string(i);
  e.prompt = "the login form forgets the address after a failed attempt; keep it and add a test";
  e.result = "Kept the address in the form state and added a test for the failed attempt";
  e.files = {"src/login/form.ts", "src/login/state.ts", "tests/login.test.ts", "README.md"};
  e.file_count = 4 + static_cast<std::uint64_t>(i % 3);
  return e;
}

struct Fixture {
  std::string data_home;
  std::vector<std::string> projects;
  std::unique_ptr<QQmlEngine> engine;
  vl::app::BoardWindowHandle window;
  vl::app::AppStateHandle state;
  std::int64_t now = 0;

  Fixture() {
    const std::string parent = std::string(VL_BENCH_DIR) + "/history-view-data";
    (void)std::filesystem::remove_all(parent);
    data_home = parent + "/data";
    now = static_cast<std::int64_t>(vl::now_ms());
    for (const std::string& dir : {vl::local_repos_dir(data_home), vl::local_timeline_dir(data_home)}) {
      if (!vl::ensure_dir(dir)) fail("cannot make " + dir);
    }
    for (const char* name : {"shop-a", "shop-b"}) {
      const std::string root = parent + "/work/" + name;
      if (!vl::ensure_dir(root)) fail("cannot make " + root);
      vl::Json record = vl::Json::object();
      record["root"] = root;
      record["name"] = name;
      record["firstSeenAt"] = vl::format_iso_ms(now - 40LL * 86'400'000);
      record["lastSeenAt"] = vl::format_iso_ms(now - 60'000);
      record["registered"] = true;
      record["via"] = "user";
      if (!vl::write_store_file(vl::repo_file_path(data_home, root), vl::stringify(record) + "\n")) fail("no record");
      std::string lines;
      const std::int64_t step = vl::kTimelineViewMs / kLines;
      for (int i = 0; i < kLines; ++i) lines += vl::timeline_entry_line(entry(now - vl::kTimelineViewMs + 60'000 + step * i, i));
      if (!vl::write_store_file(vl::timeline_file_path(data_home, root), lines)) fail("no timeline");
      git(root, {"-c", "init.defaultBranch=main", "init", "-q"});
      for (int c = 0; c < kCommits; ++c) {
        const std::int64_t when = now - (kCommits - c) * 6LL * 3'600'000;
        git(root, {"commit", "-q", "--allow-empty", "-m", fmt::format("Commit number {} of the login work", c)},
            fmt::format("@{} +0000", when / 1000));
      }
      projects.push_back(root);
    }
    vl::set_current_lang(vl::Lang::En);
    engine = std::make_unique<QQmlEngine>();
    auto created = vl::app::BoardWindowHandle::create(*engine);
    if (!created) fail(created.error().to_string());
    window = *created;
    window.show();
    vl::app::AppState initial;
    initial.data_home = data_home;
    state = vl::app::make_state(std::move(initial));
  }

  // Lets the window draw its next frame.
  void draw() const { (void)window.snapshot(); }
};

Fixture& fixture() {
  static Fixture* f = new Fixture();
  return *f;
}

struct RowCounts {
  int changed = 0;
  int inserted = 0;
  int removed = 0;
};

RowCounts& watch_rows(vl::app::HistoryItemModel* model) {
  static RowCounts counts;
  static bool connected = false;
  if (!connected) {
    QObject::connect(model, &QAbstractItemModel::dataChanged, [] { ++counts.changed; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted,
                     [](const QModelIndex&, int first, int last) { counts.inserted += last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                     [](const QModelIndex&, int first, int last) { counts.removed += last - first + 1; });
    connected = true;
  }
  return counts;
}

void report(benchmark::State& s, const RowCounts& before, const RowCounts& after) {
  const double n = static_cast<double>(s.iterations());
  s.counters["rows_changed"] = (after.changed - before.changed) / n;
  s.counters["rows_inserted"] = (after.inserted - before.inserted) / n;
  s.counters["rows_removed"] = (after.removed - before.removed) / n;
}

void open_cold(benchmark::State& s) {
  Fixture& f = fixture();
  std::size_t turn = 0;
  for (auto _ : s) {
    f.window.set_view("board");
    const std::string& folder = f.projects[turn++ % f.projects.size()];
    vl::app::open_history_view(f.window, f.state, folder, "record");
    f.draw();
  }
  s.counters["rows"] = static_cast<double>(f.window.get_history_items()->rowCount());
}

void refresh_same(benchmark::State& s) {
  Fixture& f = fixture();
  vl::app::open_history_view(f.window, f.state, f.projects[0], "record");
  f.draw();
  const vl::LocalScan scan = vl::app::scan_project_folders(f.data_home);
  RowCounts& counts = watch_rows(f.window.get_history_items());
  const RowCounts before = counts;
  for (auto _ : s) vl::app::build_history_view(f.window, f.state, f.data_home, f.projects[0], scan);
  report(s, before, counts);
}

void refresh_turn(benchmark::State& s) {
  Fixture& f = fixture();
  vl::app::open_history_view(f.window, f.state, f.projects[0], "record");
  const vl::LocalScan scan = vl::app::scan_project_folders(f.data_home);
  const std::string path = vl::timeline_file_path(f.data_home, f.projects[0]);
  RowCounts& counts = watch_rows(f.window.get_history_items());
  RowCounts before = counts;
  int i = kLines;
  for (auto _ : s) {
    s.PauseTiming();
    if (!vl::append_timeline_entry(path, entry(static_cast<std::int64_t>(vl::now_ms()), i++))) fail("append");
    s.ResumeTiming();
    vl::app::build_history_view(f.window, f.state, f.data_home, f.projects[0], scan);
  }
  report(s, before, counts);
}

}  // namespace

BENCHMARK(open_cold)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(refresh_same)->Unit(benchmark::kMicrosecond);
BENCHMARK(refresh_turn)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return vl::bench::run_quick_benchmarks(argc, argv, "history_view_bench"); }
