// bench-links: vl-app vl-ui vl-uiplugin Qt6::Quick
// The cost of the board's card faces on the user-interface thread: ten cards whose sessions
// all work, drawn offscreen with the software renderer in a 900 × 500 window, their rows in
// the application's card model.
//
//   frame_10_working:     one frame while the pulse clock runs: the clock moves by 16 ms,
//                         the bindings that read it follow, the window is drawn
//   refresh_one_task:     one board refresh that changes one card's task (the row model
//                         compares the rows and updates one role), then a frame
//   refresh_unchanged:    the same refresh with nothing changed, then a frame
//
// Each frame is drawn into an image (`grabWindow`), which includes reading the pixels back.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/bridge/row_models.h"

namespace {

using vl::app::ProjectCard;
using vl::app::ProjectCardModel;

QGuiApplication& app() {
  static QGuiApplication* instance = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    static int argc = 1;
    static char name[] = "bench_card_faces";
    static char* argv[] = {name, nullptr};
    auto* a = new QGuiApplication(argc, argv);
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    return a;
  }();
  return *instance;
}

std::vector<ProjectCard> working_cards(int task_suffix) {
  std::vector<ProjectCard> cards;
  for (int i = 0; i < 10; ++i) {
    ProjectCard card;
    card.name = fmt::format("project-{}", i);
    card.folder = fmt::format("/home/user/src/project-{}", i);
    card.status = "running";
    card.activity = "Editing files";
    card.agent = i % 3 == 0 ? "Codex" : "Claude";
    card.task = fmt::format("Make the settings page load faster ({})", i == 4 ? task_suffix : 0);
    card.ago = "just now";
    card.has_session = true;
    card.registered = true;
    card.sessions.push_back({fmt::format("s{}", i), card.activity, card.task, card.agent, card.ago, false});
    if (i % 2 == 0) {
      card.sessions.push_back({fmt::format("t{}", i), "Waiting for input", "", "Codex", "3m ago", true});
      card.more_sessions = "+1 Waiting";
      card.other_waiting = true;
    }
    card.repo_label = "Open on GitHub";
    card.github = true;
    card.links.push_back({"vercel", "Preview", "https://example.vercel.app/", 0});
    cards.push_back(std::move(card));
  }
  return cards;
}

// The ten faces in the 5 × 2 grid of the board, fed from the card model.
struct Board {
  QGuiApplication& application = app();  // before the engine
  QQmlEngine engine;
  ProjectCardModel model;
  std::unique_ptr<QQuickWindow> window;
  QObject* root = nullptr;

  Board() {
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("cards_model"), &model);
    model.set_rows(working_cards(0));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Window
import Vorlane.Ui
Window {
    width: 900; height: 500; visible: true
    color: Theme.window_bg
    property real clock: 0
    Repeater {
        model: cards_model
        delegate: CardFace {
            required property var model
            required property int index
            card: model
            card_index: index
            x: 10 + (index % 5) * 177.6
            y: 10 + Math.floor(index / 5) * 228
            width: 169.6
            height: 220
            pulse_clock: clock
        }
    }
}
)",
                      QUrl(QStringLiteral("qrc:/bench/CardFaces.qml")));
    root = component.create();
    if (root == nullptr) {
      std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
      std::exit(1);
    }
    window.reset(qobject_cast<QQuickWindow*>(root));
    frame();
  }

  QImage frame() {
    QCoreApplication::processEvents();
    return window->grabWindow();
  }
};

void frame_10_working(benchmark::State& state) {
  Board board;
  double clock = 0;
  for (auto _ : state) {
    clock += 16;
    board.root->setProperty("clock", clock);
    benchmark::DoNotOptimize(board.frame());
  }
}
BENCHMARK(frame_10_working)->Unit(benchmark::kMicrosecond);

void refresh_one_task(benchmark::State& state) {
  Board board;
  int suffix = 0;
  for (auto _ : state) {
    board.model.set_rows(working_cards(++suffix));
    benchmark::DoNotOptimize(board.frame());
  }
}
BENCHMARK(refresh_one_task)->Unit(benchmark::kMicrosecond);

void refresh_unchanged(benchmark::State& state) {
  Board board;
  for (auto _ : state) {
    board.model.set_rows(working_cards(0));
    benchmark::DoNotOptimize(board.frame());
  }
}
BENCHMARK(refresh_unchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
