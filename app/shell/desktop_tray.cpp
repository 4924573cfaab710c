#include "app/shell/desktop_tray.h"

#include "app/board/status_tick.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

#include <memory>

#include "app/runtime/board_window.h"
#include "app/runtime/flags.h"
#include "app/shell/connect.h"
#include "app/shell/log.h"
#include "core/server/config.h"
#include "core/shared/i18n.h"

namespace vl::app {

namespace {

constexpr int kIconSize = 44;

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

class TrayStatusItem final : public StatusItem {
 public:
  TrayStatusItem() {
    show_action_ = menu_.addAction(qt_text(localize("상황판 띄우기", "Show quick board")));
    QObject::connect(show_action_, &QAction::triggered, [] { show_board_on_ui_thread(); });
    menu_.addSeparator();
    QAction* quit = menu_.addAction(qt_text(localize("종료", "Quit")));
    QObject::connect(quit, &QAction::triggered, [] { request_quit(); });
    icon_.setIcon(QIcon(QPixmap::fromImage(status_item_icon())));
    icon_.setContextMenu(&menu_);
    icon_.show();
    // A tray item has no title beside its icon here, so the running count goes into the tooltip.
    set_status_text_sink([this](const std::string&, const std::string& tooltip) {
      icon_.setToolTip(qt_text(tooltip));
    });
  }
  ~TrayStatusItem() { set_status_text_sink({}); }
  TrayStatusItem(const TrayStatusItem&) = delete;
  TrayStatusItem& operator=(const TrayStatusItem&) = delete;

 private:
  QMenu menu_;
  QAction* show_action_ = nullptr;
  QSystemTrayIcon icon_;
};

}  // namespace

QImage status_item_icon() {
  QImage image(kIconSize, kIconSize, QImage::Format_RGBA8888);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x4f, 0x6b, 0xed));
  painter.drawRoundedRect(QRectF(2, 2, kIconSize - 4, kIconSize - 4), 10, 10);
  QPainterPath mark;  // a "V" of two strokes
  mark.moveTo(12, 13);
  mark.lineTo(22, 32);
  mark.lineTo(32, 13);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(mark);
  return image;
}

void create_status_item(const UiContext& context) {
  std::string data_home;
  LogPath log;
  {
    auto shell = context.shell_state->borrow();
    data_home = shell->data_home;
    log = shell->log_path;
  }
  const bool widgets = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  if (!widgets || !QSystemTrayIcon::isSystemTrayAvailable()) {
    append_app_log(log, "메뉴 막대를 못 만들었다: 이 데스크톱에는 시스템 트레이가 없다");
  } else if (context.status_item) {
    *context.status_item = std::make_unique<TrayStatusItem>();
  }
  if (is_serverless_mode(data_home)) prompt_connect_agents(context.shell_state, false);
}

}  // namespace vl::app
