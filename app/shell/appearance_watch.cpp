/*
 * Listens on D-Bus for changes of the desktop's colour scheme and passes each one to a callback.
 * watch_color_scheme opens a connection of its own and hangs a ColorSchemeWatch on the caller's
 * context object; the bus signal then runs the watch's slot, which filters and converts the value.
 * Destroying the context ends the watch and closes its connection.
 */
#include "app/shell/appearance_watch.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QString>

#include <atomic>
#include <utility>

#include "app/shell/desktop_linux.h"
#include "core/shared/env.h"

namespace vl::app {
namespace {

class ColorSchemeWatch final : public QObject {
  Q_OBJECT

 public:
  ColorSchemeWatch(QObject* parent, QString connection, std::function<void(std::optional<bool>)> changed)
      : QObject(parent), connection_(std::move(connection)), changed_(std::move(changed)) {}
  ~ColorSchemeWatch() override { QDBusConnection::disconnectFromBus(connection_); }

 public slots:
  void setting_changed(const QString& space, const QString& key, const QDBusVariant& value) {
    // SettingChanged carries other settings too, told apart by namespace and key.
    if (space != QStringLiteral("org.freedesktop.appearance") || key != QStringLiteral("color-scheme")) return;
    bool ok = false;
    const std::uint32_t number = value.variant().toUInt(&ok);
    // A value that does not convert to a number is still reported, as nullopt, not dropped.
    if (changed_) changed_(ok ? portal_color_scheme_dark(number) : std::nullopt);
  }

 private:
  QString connection_;
  std::function<void(std::optional<bool>)> changed_;
};

}  // namespace

bool watch_color_scheme(QObject* context, std::function<void(std::optional<bool>)> changed,
                        const std::string& address) {
  const std::string bus_address = address.empty() ? env_or_empty("DBUS_SESSION_BUS_ADDRESS") : address;
  if (context == nullptr || bus_address.empty()) return false;
  // Numbers each connection ("vorlane-appearance-1", then 2), because connectToBus returns the
  // existing connection for a name already in use, and one watch's destructor would then cut off
  // another.
  static std::atomic<int> serial{0};
  const QString name = QStringLiteral("vorlane-appearance-%1").arg(++serial);
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(bus_address), name);
  if (!bus.isConnected()) {
    // No watch exists yet whose destructor would release the name.
    QDBusConnection::disconnectFromBus(name);
    return false;
  }
  // The slot's variant is found by its type's name, which only a registered type has.
  qRegisterMetaType<QDBusVariant>();
  auto* watch = new ColorSchemeWatch(context, name, std::move(changed));
  // Matched on the portal's name, so that no other program on the bus can switch the style.
  return bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                     QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), watch,
                     SLOT(setting_changed(QString,QString,QDBusVariant)));
}

}  // namespace vl::app

#include "appearance_watch.moc"
