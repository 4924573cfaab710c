// The main of a benchmark that draws with Qt Quick: one offscreen application with the
// software renderer, alive while Google Benchmark runs the registered cases.
#pragma once

#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace vl::bench {

inline int run_quick_benchmarks(int argc, char** argv, const char* program) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  static int qt_argc = 1;
  static char* qt_argv[] = {const_cast<char*>(program), nullptr};
  QGuiApplication application(qt_argc, qt_argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace vl::bench
