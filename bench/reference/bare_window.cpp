// The reference that the board's idle and animation costs are measured against: a bare Qt
// Quick window of the board's size, with nothing in it but a plain rectangle, still or (with
// "--animated") with one NumberAnimation running for ever. bench/idle_cpu.sh starts it beside
// the application under the same display and renderer.
//
//   bench_bare_window [--animated]
#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <cstring>

int main(int argc, char** argv) {
  bool animated = false;
  for (int i = 1; i < argc; ++i) animated = animated || std::strcmp(argv[i], "--animated") == 0;
  QGuiApplication application(argc, argv);
  QQmlApplicationEngine engine;
  const QByteArray qml = QByteArrayLiteral(R"(
import QtQuick
Window {
  width: 1100; height: 720; visible: true; color: "#1c1c1e"
  property bool animated: false
  Rectangle {
    width: 14; height: 14; radius: 7; x: 40; y: 40; color: "#34c759"
    NumberAnimation on opacity {
      running: animated; from: 1; to: 0.3; duration: 800
      loops: Animation.Infinite; easing.type: Easing.InOutQuad
    }
  }
}
)");
  engine.loadData(qml);
  if (engine.rootObjects().isEmpty()) return 1;
  engine.rootObjects().first()->setProperty("animated", animated);
  return QGuiApplication::exec();
}
