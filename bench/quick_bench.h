// The main of a benchmark that draws with Qt Quick: one offscreen application with the
// software renderer, alive while Google Benchmark runs the registered cases.
#pragma once

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vl::bench {

// The console's report, and at the end a table of each case's time per iteration beside the
// time of its first argument (the reference), with their ratio.
class ReferenceTableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (failed_or_skipped(run) || run.run_type != Run::RT_Iteration) continue;
      Case& c = find(run.run_name.function_name);
      c.times.emplace_back(run.run_name.args, run.GetAdjustedRealTime());
    }
  }
  void Finalize() override {
    benchmark::ConsoleReporter::Finalize();
    std::printf("\n%-34s %-12s %s\n", "case", "argument", "ms per iteration (reference, ratio)");
    for (const Case& c : cases_) {
      const double reference = c.times.front().second;
      for (const auto& [args, ms] : c.times)
        std::printf("%-34s %-12s %.3f (%.3f, %.2fx)\n", c.name.c_str(), args.c_str(), ms, reference,
                    reference > 0 ? ms / reference : 0.0);
    }
    std::fflush(stdout);
  }

 private:
  // Benchmark 1.8 replaced the run's `error_occurred` with `skipped`.
  template <class R>
  static bool failed_or_skipped(const R& run) {
    if constexpr (requires { run.skipped; })
      return static_cast<bool>(run.skipped);
    else
      return run.error_occurred;
  }
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, double>> times;  // argument, real time in the run's unit
  };
  Case& find(const std::string& name) {
    for (Case& c : cases_)
      if (c.name == name) return c;
    cases_.push_back(Case{name, {}});
    return cases_.back();
  }
  std::vector<Case> cases_;
};

// `reporter` null: the console's report alone.
inline int run_quick_benchmarks(int argc, char** argv, const char* program,
                                benchmark::BenchmarkReporter* reporter = nullptr) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  static int qt_argc = 1;
  static char* qt_argv[] = {const_cast<char*>(program), nullptr};
  QGuiApplication application(qt_argc, qt_argv);
  benchmark::Initialize(&argc, argv);
  if (reporter != nullptr)
    benchmark::RunSpecifiedBenchmarks(reporter);
  else
    benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace vl::bench
