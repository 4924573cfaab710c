#include "app/shell/desktop_tray.h"

#include "app/base/ui_thread.h"
#include "app/shell/board_calls.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWindow>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/base/continuation.h"
#include "app/base/log.h"
#include "app/shell/connect.h"
#include "core/server/config.h"
#include "core/shared/i18n.h"

namespace vl::app {

namespace {

constexpr int kIconSize = 44;

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

namespace {

bool same_kind(const QAction& action, const MenuEntry& entry) {
  if (entry.type == MenuEntry::Type::Separator) return action.isSeparator();
  if (entry.type == MenuEntry::Type::Submenu) return QMenu::menuInAction(&action) != nullptr;
  return !action.isSeparator() && QMenu::menuInAction(&action) == nullptr;
}

// The entry's text, state and identifier on an action of its kind.
void show_entry(QAction& action, const MenuEntry& entry) {
  const QString text = qt_text(entry.text);
  if (action.text() != text) action.setText(text);
  if (entry.type == MenuEntry::Type::Submenu) return;
  action.setEnabled(entry.enabled);
  action.setCheckable(entry.type == MenuEntry::Type::Check);
  action.setChecked(entry.type == MenuEntry::Type::Check && entry.checked);
  action.setData(qt_text(entry.id));
}

void add_entry(QMenu& menu, const MenuEntry& entry) {
  switch (entry.type) {
    case MenuEntry::Type::Separator:
      menu.addSeparator();
      return;
    case MenuEntry::Type::Submenu:
      update_status_menu(*menu.addMenu(qt_text(entry.text)), entry.children);
      return;
    default: {
      QAction* action = menu.addAction(qt_text(entry.text));
      show_entry(*action, entry);
      // The identifier is read at the click: an action shown again for another row carries
      // that row's.
      QObject::connect(action, &QAction::triggered, action, [action] {
        const std::string id = action->data().toString().toStdString();
        if (!id.empty()) defer(std::chrono::milliseconds(0), [id] { run_menu_event(id); });
      });
    }
  }
}

}  // namespace

void update_status_menu(QMenu& menu, const std::vector<MenuEntry>& entries) {
  const QList<QAction*> actions = menu.actions();
  std::size_t kept = 0;
  while (kept < entries.size() && kept < static_cast<std::size_t>(actions.size()) &&
         same_kind(*actions[static_cast<qsizetype>(kept)], entries[kept])) {
    QAction& action = *actions[static_cast<qsizetype>(kept)];
    show_entry(action, entries[kept]);
    if (QMenu* sub = QMenu::menuInAction(&action)) update_status_menu(*sub, entries[kept].children);
    ++kept;
  }
  for (qsizetype i = static_cast<qsizetype>(kept); i < actions.size(); ++i) {
    QAction* action = actions[i];
    menu.removeAction(action);
    if (QMenu* sub = QMenu::menuInAction(action)) {
      sub->deleteLater();  // takes its action with it
    } else if (action->parent() == &menu) {
      action->deleteLater();
    }
  }
  for (std::size_t i = kept; i < entries.size(); ++i) add_entry(menu, entries[i]);
}

namespace {

class TrayStatusItem final : public StatusItem {
 public:
  explicit TrayStatusItem(AppStateHandle state) : state_(std::move(state)) {
    icon_.setIcon(QIcon(QPixmap::fromImage(status_item_icon())));
    // The host shows this menu on the context click: a StatusNotifier host draws it itself
    // from the copy Qt exports over D-Bus, an XEmbed tray gets it as a popup at the icon.
    icon_.setContextMenu(&menu_);
    toggle_on_activation(icon_, [] { toggle_board_from_tray(); });
    // Parts of the menu follow files that other programs may change (the login item, the
    // hooks, an agent lock) while nothing here rebuilds it: it is brought up to date as it
    // opens.
    // The board stays as it is while the menu is open (the host's menu may take the focus from
    // it), so that a command chosen acts on the board as the user saw it.
    QObject::connect(&menu_, &QMenu::aboutToShow, [] {
      if (auto context = ui_context()) {
        context->app_state->borrow_mut()->status_menu_open = true;
        rebuild_status_menu(*context);
      }
    });
    QObject::connect(&menu_, &QMenu::aboutToHide, [] {
      if (auto context = ui_context()) context->app_state->borrow_mut()->status_menu_open = false;
    });
    icon_.show();
    // A tray item has no title beside its icon here, so the running count goes into the tooltip.
    set_status_text_sink(state_, [this](const std::string&, const std::string& tooltip) {
      icon_.setToolTip(qt_text(tooltip));
    });
  }
  ~TrayStatusItem() { set_status_text_sink(state_, {}); }
  TrayStatusItem(const TrayStatusItem&) = delete;
  TrayStatusItem& operator=(const TrayStatusItem&) = delete;

  void set_menu(const StatusMenu& menu) override {
    // An unchanged menu is left as it is; a changed one keeps the items that are still of the
    // same kind at their place and only changes their texts, so that an open menu does not
    // flicker under the pointer and a host that mirrors it gets only the rows that changed.
    if (shown_ && *shown_ == menu.items) return;
    update_status_menu(menu_, menu.items);
    shown_ = menu.items;
  }

 private:
  AppStateHandle state_;  // whose board ticks give this item its texts
  QMenu menu_;
  std::optional<std::vector<MenuEntry>> shown_;
  QSystemTrayIcon icon_;
};

}  // namespace

void toggle_on_activation(QSystemTrayIcon& icon, std::function<void()> toggle) {
  QObject::connect(&icon, &QSystemTrayIcon::activated, &icon,
                   [toggle = std::move(toggle)](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger) toggle();
                   });
}

bool popup_status_menu(QWindow* parent, QPoint global, const std::vector<MenuEntry>& entries,
                       std::function<void()> closed) {
  VL_ASSERT_UI_THREAD();
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
  static QPointer<QMenu> open;
  if (open) open->close();  // deletes it (WA_DeleteOnClose)
  auto* menu = new QMenu;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  update_status_menu(*menu, entries);
  QObject::connect(menu, &QMenu::aboutToHide, menu, [closed = std::move(closed)]() mutable {
    if (closed) std::exchange(closed, {})();
  });
  // A popup of the board's own window: on Wayland a popup needs the window it belongs to, and
  // under a window manager it stays with the board instead of opening as a window of its own.
  menu->winId();
  if (parent != nullptr && menu->windowHandle() != nullptr) menu->windowHandle()->setTransientParent(parent);
  open = menu;
  menu->popup(global);
  return true;
}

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
  VL_ASSERT_UI_THREAD();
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
    *context.status_item = std::make_unique<TrayStatusItem>(context.app_state);
    rebuild_status_menu(context);
  }
  if (is_serverless_mode(data_home)) prompt_connect_agents(context.shell_state, false);
}

}  // namespace vl::app
