// bench-links: vl-app
// What the root window costs to make, and what each view or overlay that is closed at start
// costs the first time it is shown: every round takes a new engine, so nothing of the
// interface is compiled yet, makes the root window (the start's share), then shows one view
// and reads back that its slot holds it. Offscreen, with the software renderer; the window is
// not drawn, so the figures are the interface thread's compile and make only.
//
//   make_window:          the root window and the board view, as at start
//   first_open/<view>:    the show of one view right after (the window is made untimed)
#include <benchmark/benchmark.h>

#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickWindow>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/bridge/board_window_handle.h"
#include "bench/quick_bench.h"

namespace {

using vl::app::BoardWindowHandle;

struct View {
  const char* name;
  const char* slot;
  std::function<void(BoardWindowHandle&)> show;
};

const std::vector<View>& views() {
  static const std::vector<View> all = {
      {"settings", "settings_view_slot", [](BoardWindowHandle& w) { w.set_settings_shown(true); }},
      {"history", "timeline_view_slot", [](BoardWindowHandle& w) { w.set_view("timeline"); }},
      {"links", "links_editor_slot", [](BoardWindowHandle& w) { w.set_links_project("/w/p"); }},
      {"compose", "compose_dialog_slot", [](BoardWindowHandle& w) { w.set_composing(true); }},
      {"tooltip", "tooltip_bubble_slot", [](BoardWindowHandle& w) { w.set_tooltip_text("tip"); }},
  };
  return all;
}

bool slot_filled(BoardWindowHandle& window, const char* slot) {
  QQuickWindow* root = window.window();
  if (root == nullptr) return false;
  QQmlExpression expression(qmlContext(root), root, QString::fromUtf8(slot) + QStringLiteral(".item !== null"));
  return expression.evaluate().toBool();
}

void make_window(benchmark::State& state) {
  for (auto _ : state) {
    auto engine = std::make_unique<QQmlEngine>();
    auto created = BoardWindowHandle::create(*engine);
    if (!created) {
      state.SkipWithError("no window");
      return;
    }
    state.PauseTiming();
    created->destroy();
    engine.reset();
    state.ResumeTiming();
  }
}

void first_open(benchmark::State& state) {
  const View& view = views().at(static_cast<std::size_t>(state.range(0)));
  state.SetLabel(view.name);
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<QQmlEngine>();
    auto created = BoardWindowHandle::create(*engine);
    if (!created) {
      state.SkipWithError("no window");
      return;
    }
    BoardWindowHandle window = *created;
    state.ResumeTiming();
    view.show(window);
    const bool shown = slot_filled(window, view.slot);
    state.PauseTiming();
    if (!shown) {
      state.SkipWithError("the view was not made");
      return;
    }
    window.destroy();
    engine.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(make_window)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(first_open)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return vl::bench::run_quick_benchmarks(argc, argv, "bench_view_first_open"); }
