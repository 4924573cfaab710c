#include "app/shell/desktop_appearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QString>

#include <cstdlib>
#include <memory>

#include <atomic>
#include <utility>

#include "app/base/ui_thread.h"
#include "app/shell/desktop_linux.h"
#include "core/os/linux/xcb_library.h"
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
    if (space != QStringLiteral("org.freedesktop.appearance") || key != QStringLiteral("color-scheme")) return;
    bool ok = false;
    const std::uint32_t number = value.variant().toUInt(&ok);
    if (changed_) changed_(ok ? portal_color_scheme_dark(number) : std::nullopt);
  }

 private:
  QString connection_;
  std::function<void(std::optional<bool>)> changed_;
};

// A connection of our own to an X display, with the atoms of the X settings: the settings
// manager owns _XSETTINGS_S<screen> and keeps its settings in _XSETTINGS_SETTINGS of the
// owner window; a new manager says so with a MANAGER message to the root window.
class XSettingsDisplay {
 public:
  static std::unique_ptr<XSettingsDisplay> open(const std::string& display) {
    const os::XcbLibrary& x = os::xcb_library();
    if (!x.ok) return nullptr;
    const std::string name = display.empty() ? env_or_empty("DISPLAY") : display;
    if (name.empty()) return nullptr;
    int screen_number = 0;
    xcb_connection_t* conn = x.connect(name.c_str(), &screen_number);
    if (conn == nullptr || x.has_error(conn)) {
      if (conn != nullptr) x.disconnect(conn);
      return nullptr;
    }
    auto out = std::unique_ptr<XSettingsDisplay>(new XSettingsDisplay(conn));
    xcb_screen_iterator_t it = x.roots(x.get_setup(conn));
    for (int i = 0; i < screen_number && it.rem > 0; ++i) x.screen_next(&it);
    if (it.rem == 0) return nullptr;
    out->root_ = it.data->root;
    out->selection_ = out->atom("_XSETTINGS_S" + std::to_string(screen_number));
    out->settings_ = out->atom("_XSETTINGS_SETTINGS");
    out->manager_ = out->atom("MANAGER");
    if (out->selection_ == XCB_ATOM_NONE || out->settings_ == XCB_ATOM_NONE) return nullptr;
    return out;
  }
  ~XSettingsDisplay() { os::xcb_library().disconnect(conn_); }
  XSettingsDisplay(const XSettingsDisplay&) = delete;
  XSettingsDisplay& operator=(const XSettingsDisplay&) = delete;

  // Finds the manager's window (none: XCB_WINDOW_NONE) and, when `follow`, asks for its
  // changes and its end.
  void find_owner(bool follow) {
    const os::XcbLibrary& x = os::xcb_library();
    owner_ = XCB_WINDOW_NONE;
    if (auto* reply = x.selection_owner_reply(conn_, x.selection_owner(conn_, selection_), nullptr)) {
      owner_ = reply->owner;
      std::free(reply);
    }
    if (follow && owner_ != XCB_WINDOW_NONE) {
      const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      std::free(x.request_check(conn_, x.change_window_attributes(conn_, owner_, XCB_CW_EVENT_MASK, &mask)));
    }
  }
  // Hears the MANAGER message of a manager that starts.
  void follow_root() {
    const os::XcbLibrary& x = os::xcb_library();
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::free(x.request_check(conn_, x.change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask)));
  }

  std::optional<bool> theme_dark() {
    if (owner_ == XCB_WINDOW_NONE) return std::nullopt;
    const os::XcbLibrary& x = os::xcb_library();
    auto* reply = x.get_property_reply(conn_, x.get_property(conn_, 0, owner_, settings_, settings_, 0, 1 << 16), nullptr);
    if (reply == nullptr) return std::nullopt;
    const std::string_view data(static_cast<const char*>(x.property_value(reply)),
                                static_cast<std::size_t>(std::max(0, x.property_length(reply))));
    std::optional<bool> dark = xsettings_theme_dark(data);
    std::free(reply);
    return dark;
  }

  // Reads the events that came; true when one of them may change the theme.
  bool settings_changed() {
    const os::XcbLibrary& x = os::xcb_library();
    bool changed = false;
    while (xcb_generic_event_t* event = x.poll_for_event(conn_)) {
      switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
          const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
          if (e->window == owner_ && e->atom == settings_) changed = true;
          break;
        }
        case XCB_DESTROY_NOTIFY:
          if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == owner_) {
            find_owner(true);
            changed = true;
          }
          break;
        case XCB_CLIENT_MESSAGE: {
          const auto* e = reinterpret_cast<const xcb_client_message_event_t*>(event);
          if (e->type == manager_ && e->data.data32[1] == selection_) {
            find_owner(true);
            changed = true;
          }
          break;
        }
        default:
          break;
      }
      std::free(event);
    }
    return changed;
  }

  int descriptor() const { return os::xcb_library().file_descriptor(conn_); }
  void flush() { os::xcb_library().flush(conn_); }

 private:
  explicit XSettingsDisplay(xcb_connection_t* conn) : conn_(conn) {}
  xcb_atom_t atom(const std::string& name) {
    const os::XcbLibrary& x = os::xcb_library();
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (auto* reply = x.intern_atom_reply(
            conn_, x.intern_atom(conn_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr)) {
      atom = reply->atom;
      std::free(reply);
    }
    return atom;
  }

  xcb_connection_t* conn_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_window_t owner_ = XCB_WINDOW_NONE;
  xcb_atom_t selection_ = XCB_ATOM_NONE;
  xcb_atom_t settings_ = XCB_ATOM_NONE;
  xcb_atom_t manager_ = XCB_ATOM_NONE;
};

class XSettingsWatch final : public QObject {
 public:
  XSettingsWatch(QObject* parent, std::unique_ptr<XSettingsDisplay> display,
                 std::function<void(std::optional<bool>)> changed)
      : QObject(parent), display_(std::move(display)), changed_(std::move(changed)),
        notifier_(display_->descriptor(), QSocketNotifier::Read, this) {
    last_ = display_->theme_dark();
    QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { read(); });
    // Events that arrived while the set-up waited for its replies are already in the queue,
    // where the notifier would not see them.
    read();
  }

 private:
  void read() {
    // Reading the settings waits for a reply, during which the next events may be read into
    // the connection's queue, where the notifier would not see them: they are taken there.
    while (display_->settings_changed()) {
      const std::optional<bool> dark = display_->theme_dark();
      if (dark == last_) continue;
      last_ = dark;
      if (changed_) changed_(dark);
    }
    display_->flush();
  }

  std::unique_ptr<XSettingsDisplay> display_;
  std::function<void(std::optional<bool>)> changed_;
  QSocketNotifier notifier_;
  std::optional<bool> last_;
};

}  // namespace

std::optional<bool> xsettings_prefers_dark(const std::string& display) {
  auto x = XSettingsDisplay::open(display);
  if (!x) return std::nullopt;
  x->find_owner(false);
  return x->theme_dark();
}

bool watch_xsettings_theme(QObject* context, std::function<void(std::optional<bool>)> changed,
                           const std::string& display) {
  VL_ASSERT_UI_THREAD();
  if (context == nullptr) return false;
  auto x = XSettingsDisplay::open(display);
  if (!x) return false;
  x->follow_root();
  x->find_owner(true);
  x->flush();
  new XSettingsWatch(context, std::move(x), std::move(changed));
  return true;
}

bool watch_color_scheme(QObject* context, std::function<void(std::optional<bool>)> changed,
                        const std::string& address) {
  VL_ASSERT_UI_THREAD();
  const std::string bus_address = address.empty() ? env_or_empty("DBUS_SESSION_BUS_ADDRESS") : address;
  if (context == nullptr || bus_address.empty()) return false;
  static std::atomic<int> serial{0};
  const QString name = QStringLiteral("vorlane-appearance-%1").arg(++serial);
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(bus_address), name);
  if (!bus.isConnected()) {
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

#include "desktop_appearance.moc"
