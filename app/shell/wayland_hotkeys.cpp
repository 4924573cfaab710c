/*
 * Takes one global hot key through a desktop service on the session bus and reports its presses to
 * a handler. An opening function makes a private bus connection and hands it to a service object,
 * which closes it when destroyed. Registering turns the accelerator into the desktop's own key
 * form, subscribes to the press signal, asks for the key and judges the answer, by blocking calls
 * or by chained callbacks. Both services count attempts, so that an answer overtaken by a later
 * request is dropped. The remaining functions choose the route for a session and word the advice
 * for compositors that bind keys themselves.
 */
#include "app/shell/wayland_hotkeys.h"

#include <fmt/format.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "app/shell/gnome_extension.h"
#include "core/shared/env.h"
#include "core/shared/i18n.h"
#include "core/shared/text.h"

namespace vl::app {
namespace {

// Limit for each bus call on its own, not for a whole registration, which may make several calls
// in a row.
constexpr int kCallLimitMs = 3000;

// A row of the constant table below. The name is a plain pointer to a literal so that the table
// can be constexpr.
struct KeyNames {
  std::uint32_t keysym;
  int qt_key;
  const char* gtk_name;
};

// The named keys of the accelerator grammar (core/os/hotkey.h): X11 key symbol, Qt key and
// GTK's key name (X11's own name for the symbol).
constexpr std::array kKeys{
    KeyNames{0x0020, Qt::Key_Space, "space"},           KeyNames{0xff0d, Qt::Key_Return, "Return"},
    KeyNames{0xff09, Qt::Key_Tab, "Tab"},               KeyNames{0xff1b, Qt::Key_Escape, "Escape"},
    KeyNames{0xff08, Qt::Key_Backspace, "BackSpace"},   KeyNames{0xffff, Qt::Key_Delete, "Delete"},
    KeyNames{0xff63, Qt::Key_Insert, "Insert"},         KeyNames{0xff50, Qt::Key_Home, "Home"},
    KeyNames{0xff57, Qt::Key_End, "End"},               KeyNames{0xff55, Qt::Key_PageUp, "Page_Up"},
    KeyNames{0xff56, Qt::Key_PageDown, "Page_Down"},    KeyNames{0xff51, Qt::Key_Left, "Left"},
    KeyNames{0xff52, Qt::Key_Up, "Up"},                 KeyNames{0xff53, Qt::Key_Right, "Right"},
    KeyNames{0xff54, Qt::Key_Down, "Down"},             KeyNames{0xff8d, Qt::Key_Enter, "KP_Enter"},
    KeyNames{0x002d, Qt::Key_Minus, "minus"},           KeyNames{0x003d, Qt::Key_Equal, "equal"},
    KeyNames{0x005b, Qt::Key_BracketLeft, "bracketleft"}, KeyNames{0x005d, Qt::Key_BracketRight, "bracketright"},
    KeyNames{0x003b, Qt::Key_Semicolon, "semicolon"},   KeyNames{0x0027, Qt::Key_Apostrophe, "apostrophe"},
    KeyNames{0x0060, Qt::Key_QuoteLeft, "grave"},       KeyNames{0x005c, Qt::Key_Backslash, "backslash"},
    KeyNames{0x002c, Qt::Key_Comma, "comma"},           KeyNames{0x002e, Qt::Key_Period, "period"},
    KeyNames{0x002f, Qt::Key_Slash, "slash"},
};

// The result of a lookup. It owns its text because the names of letters, digits and function keys
// are built on the spot rather than taken from the table.
struct KeyName {
  int qt_key = 0;
  std::string gtk_name;
};

// Looks up a key symbol in three steps: letters and digits by arithmetic, function keys by offset,
// the rest by a linear search of kKeys. Symbols outside these give nullopt, including capital
// letters such as 0x41, so letters must come in lower case.
std::optional<KeyName> key_name(std::uint32_t keysym) {
  if ((keysym >= 'a' && keysym <= 'z') || (keysym >= '0' && keysym <= '9')) {
    const char c = static_cast<char>(keysym);
    // Qt numbers letter keys by their capitals while GTK's name stays in lower case: 'c' (0x63)
    // gives key 0x43 and "c". Digits lie below the letters, so the test against '9' tells the two
    // apart, and '7' keeps its code 0x37.
    return KeyName{keysym <= '9' ? static_cast<int>(c) : static_cast<int>(c - 'a' + 'A'), std::string(1, c)};
  }
  if (keysym >= 0xffbe && keysym <= 0xffd5) {  // F1 to F24
    // The symbols run without gaps, as Qt's key values do, so one offset serves both: 0xffc9 gives
    // n = 11, hence Qt::Key_F12 and "F12". The upper bound 0xffd5 gives n = 23, F24.
    const int n = static_cast<int>(keysym - 0xffbe);
    return KeyName{Qt::Key_F1 + n, "F" + std::to_string(n + 1)};
  }
  for (const KeyNames& key : kKeys) {
    if (key.keysym == keysym) return KeyName{key.qt_key, key.gtk_name};
  }
  return std::nullopt;
}

QString qt_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A private connection to the bus at `address` (empty: the session bus's address), under a
// name of its own so that closing it touches no other connection.
std::optional<std::pair<QDBusConnection, QString>> connect_bus(const std::string& address) {
  // An empty address falls back to the environment; if that is empty too, there is no bus to try
  // and the caller gets nullopt.
  const std::string bus_address = address.empty() ? env_or_empty("DBUS_SESSION_BUS_ADDRESS") : address;
  if (bus_address.empty()) return std::nullopt;
  // Qt can only put a QList<int> into a message once the type is registered with its D-Bus layer,
  // and setShortcut carries one. The static initializer does this a single time, before the first
  // connection is made.
  static const bool registered = [] {
    qDBusRegisterMetaType<QList<int>>();
    return true;
  }();
  (void)registered;
  static std::atomic<int> serial{0};
  // Qt keeps connections by name and would hand back an existing one for a name already in use, so
  // each call counts up: "vorlane-hotkeys-1", then "vorlane-hotkeys-2".
  const QString name = QStringLiteral("vorlane-hotkeys-%1").arg(++serial);
  QDBusConnection bus = QDBusConnection::connectToBus(qt_text(bus_address), name);
  // The interface is checked here because service_reachable and the GnomeShellHotkeys constructor
  // use bus.interface() without a null test. A failed connection is still filed under its name and
  // has to be removed.
  if (!bus.isConnected() || bus.interface() == nullptr) {
    QDBusConnection::disconnectFromBus(name);
    return std::nullopt;
  }
  // The name travels with the connection because disconnectFromBus takes the name; whoever
  // receives the pair must close it.
  return std::make_pair(bus, name);
}

// A service counts as reachable if it runs now or if the bus can start it on demand, since a
// method call to an activatable name launches it. A failed query for the activatable names counts
// as not reachable.
bool service_reachable(QDBusConnection& bus, const QString& service) {
  QDBusConnectionInterface* names = bus.interface();
  if (names->isServiceRegistered(service)) return true;
  const QDBusReply<QStringList> activatable = names->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(service);
}

// Blocks the calling thread for up to kCallLimitMs without running the event loop, so no press is
// delivered meanwhile. A timeout comes back as an error message, which callers detect by the
// reply's type.
QDBusMessage call(QDBusConnection& bus, const QDBusMessage& message) {
  return bus.call(message, QDBus::Block, kCallLimitMs);
}

// Sends `message` without waiting and hands its answer (or the error of a peer that did not
// answer in time) to `then` on `owner`'s thread; nothing once `owner` is gone.
void call_then(QDBusConnection& bus, const QDBusMessage& message, QObject* owner,
               std::function<void(const QDBusMessage&)> then) {
  // The watcher is a child of the owner, and the owner is also the context of the connection.
  // Destroying the owner therefore removes both, and lambdas that capture the owner's `this`
  // cannot run afterwards.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kCallLimitMs), owner);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                   [then = std::move(then)](QDBusPendingCallWatcher* done) {
                     // The watcher is the sender of the signal being handled, so it must not be
                     // deleted directly here; it goes once control is back in the event loop.
                     done->deleteLater();
                     then(done->reply());
                   });
}

std::string error_text(const QDBusMessage& reply) {
  return (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString();
}

// kglobalaccel's flags of setShortcut: the keys are set as given (not loaded from its own
// configuration) and the action is present.
constexpr uint kSetPresent = 2, kNoAutoloading = 4;
const QString kKdeService = QStringLiteral("org.kde.kglobalaccel");
const QString kKdePath = QStringLiteral("/kglobalaccel");
const QString kKdeInterface = QStringLiteral("org.kde.KGlobalAccel");
// These two names identify the action when it is registered, and pressed() compares each incoming
// signal with them.
const QString kKdeComponent = QStringLiteral("vorlane");
const QString kKdeAction = QStringLiteral("show-board");

// Holds the key through kglobalaccel in three steps: register the action, find and listen to its
// component's object, then set the keys. registered_ is true only after the service has confirmed
// the exact key. listening_, once set, stays set for the object's life, so later registrations
// skip the second step.
class KGlobalAccelHotkeys final : public QObject, public os::HotkeyService {
  Q_OBJECT

 public:
  KGlobalAccelHotkeys(QDBusConnection bus, QString connection, os::HotkeyHandler handler)
      : bus_(std::move(bus)), connection_(std::move(connection)), handler_(std::move(handler)) {}

  // The key is given up before the connection closes, because clearing it is itself a call over
  // that connection.
  ~KGlobalAccelHotkeys() override {
    unregister_hotkey();
    QDBusConnection::disconnectFromBus(connection_);
  }

  bool available() const override { return true; }

  // Releases the key held so far before anything else, so a failure at any step leaves no key
  // registered. Raising attempt_ also makes answers to an earlier asynchronous request stale.
  Status register_hotkey(std::string_view accelerator) override {
    unregister_hotkey();
    ++attempt_;
    const auto parsed = os::parse_accelerator(accelerator);
    const std::optional<int> code = parsed ? kglobalaccel_key_code(*parsed) : std::nullopt;
    if (!code) return fail(ErrorKind::Invalid, "not a key combination: " + std::string(accelerator));
    if (auto registered = registered_action(call(bus_, do_register())); !registered) return registered;
    if (!listening_) {
      if (auto listening = listen(call(bus_, get_component())); !listening) return listening;
    }
    return keys_set(call(bus_, set_shortcut(*code)), *code, accelerator);
  }

  // The same three calls, each sent once the one before has answered.
  void register_hotkey_async(std::string_view accelerator, std::function<void(Status)> done) override {
    unregister_hotkey();
    const std::uint64_t attempt = ++attempt_;
    const auto parsed = os::parse_accelerator(accelerator);
    const std::optional<int> code = parsed ? kglobalaccel_key_code(*parsed) : std::nullopt;
    // A bad accelerator is reported at once, so `done` can run before this method returns.
    if (!code) return done(fail(ErrorKind::Invalid, "not a key combination: " + std::string(accelerator)));
    // Compares the number taken at the start with the latest one. Say this request is attempt 2
    // and unregister_hotkey() raises the count to 3: the next answer finds 2 != 3 and the chain
    // stops. `done` is then not called at all, so a caller must not wait for it after starting
    // another request.
    auto current = [this, attempt] { return attempt == attempt_; };
    // The last step is kept as a function of its own because it is reached two ways: directly when
    // the component is already listened to, or after getComponent has answered. The accelerator is
    // copied to a string, since the caller's view may be gone by then.
    auto set = [this, current, code = *code, text = std::string(accelerator), done] {
      call_then(bus_, set_shortcut(code), this, [this, current, code, text, done](const QDBusMessage& reply) {
        if (current()) done(keys_set(reply, code, text));
      });
    };
    call_then(bus_, do_register(), this, [this, current, set, done](const QDBusMessage& reply) {
      if (!current()) return;
      if (auto registered = registered_action(reply); !registered) return done(registered);
      if (listening_) return set();
      call_then(bus_, get_component(), this, [this, current, set, done](const QDBusMessage& component) {
        if (!current()) return;
        if (auto listening = listen(component); !listening) return done(listening);
        set();
      });
    });
  }

  // The count goes up even when no key is held, which is what cancels a registration still on its
  // way. The bus call is made only for a confirmed key.
  void unregister_hotkey() override {
    ++attempt_;
    if (!registered_) return;
    registered_ = false;
    clear_keys();
  }

 public slots:
  // The signal can still arrive after the key is given up, because the subscription stays;
  // registered_ filters that out. The parameter types must match the SLOT text in listen(), which
  // Qt checks at run time and not when compiling.
  void pressed(const QString& component, const QString& action, qlonglong) {
    if (registered_ && component == kKdeComponent && action == kKdeAction && handler_) {
      handler_(os::HotkeyEvent::Pressed);
    }
  }

 private:
  // kglobalaccel's four-part action id: the unique names of component and action, then the names
  // shown to the user for each.
  static QStringList action_id() {
    return {kKdeComponent, kKdeAction, QStringLiteral("Vorlane"), QStringLiteral("Show the board")};
  }

  static QDBusMessage do_register() {
    QDBusMessage message = QDBusMessage::createMethodCall(kKdeService, kKdePath, kKdeInterface, "doRegister");
    message << action_id();
    return message;
  }
  static QDBusMessage get_component() {
    QDBusMessage message = QDBusMessage::createMethodCall(kKdeService, kKdePath, kKdeInterface, "getComponent");
    message << kKdeComponent;
    return message;
  }
  static QDBusMessage set_shortcut(int code) {
    QDBusMessage message = QDBusMessage::createMethodCall(kKdeService, kKdePath, kKdeInterface, "setShortcut");
    // The addition binds tighter than <<, so both flags go out as one unsigned value, 6. The
    // constants are uint so that the argument has the D-Bus type the method expects.
    message << action_id() << QVariant::fromValue(QList<int>{code}) << kSetPresent + kNoAutoloading;
    return message;
  }

  // Only an error matters here: doRegister has no result to read, so an empty reply is a success,
  // unlike in listen() and keys_set().
  static Status registered_action(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage)
      return fail(ErrorKind::Unavailable, "kglobalaccel refused the registration: " + error_text(reply));
    return {};
  }

  // setShortcut's answer: the keys the action holds now; a key another action holds is not
  // among them.
  Status keys_set(const QDBusMessage& reply, int code, std::string_view accelerator) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      return fail(ErrorKind::Unavailable, "kglobalaccel did not set the shortcut: " + error_text(reply));
    }
    const QList<int> keys = qdbus_cast<QList<int>>(reply.arguments().front());
    // The answer must start with the very code asked for. With Control+Shift+Space, 0x06000020 was
    // sent; an empty list or another first key means that the request was not granted. The action
    // is then emptied, so that it does not keep some other key, and registered_ stays false.
    if (keys.isEmpty() || keys.front() != code) {
      clear_keys();
      return fail(ErrorKind::Rejected, "another program holds " + std::string(accelerator));
    }
    registered_ = true;
    return {};
  }

  // The component's object (getComponent's answer) exists once an action of it is registered;
  // its presses are heard from then on.
  Status listen(const QDBusMessage& reply) {
    if (listening_) return {};
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      return fail(ErrorKind::Unavailable, "kglobalaccel has no component for us: " + error_text(reply));
    }
    // The path is taken from the service's answer rather than built here, and the press signal is
    // subscribed to on that object alone.
    const QString path = qdbus_cast<QDBusObjectPath>(reply.arguments().front()).path();
    listening_ = bus_.connect(kKdeService, path, QStringLiteral("org.kde.kglobalaccel.Component"),
                              QStringLiteral("globalShortcutPressed"), this,
                              SLOT(pressed(QString, QString, qlonglong)));
    if (!listening_) return fail(ErrorKind::Unavailable, "cannot listen to kglobalaccel's presses");
    return {};
  }

  // The action keeps no key, so that the combination is free for others.
  void clear_keys() {
    // Sends setShortcut with an empty key list; the action itself stays registered. The call waits
    // for its answer, so in the destructor the request is dealt with, or has timed out, before the
    // connection closes.
    QDBusMessage set = QDBusMessage::createMethodCall(kKdeService, kKdePath, kKdeInterface, "setShortcut");
    set << action_id() << QVariant::fromValue(QList<int>{}) << kSetPresent + kNoAutoloading;
    (void)call(bus_, set);
  }

  QDBusConnection bus_;
  QString connection_;
  os::HotkeyHandler handler_;
  bool registered_ = false;
  bool listening_ = false;
  std::uint64_t attempt_ = 0;  // the latest registration or unregistration
};

// Holds the key through the Shell extension, which may come and go while this object lives.
// running_ follows the owner of the extension's bus name, while registered_ remembers the wanted
// combination across an absence so that owner_changed() can ask for it again.
class GnomeShellHotkeys final : public QObject, public os::HotkeyService {
  Q_OBJECT

 public:
  GnomeShellHotkeys(QDBusConnection bus, QString connection, os::HotkeyHandler handler,
                    std::function<void(bool)> changed)
      : bus_(std::move(bus)), connection_(std::move(connection)), handler_(std::move(handler)),
        changed_(std::move(changed)), watcher_(service(), bus_, QDBusServiceWatcher::WatchForOwnerChange) {
    // Sets the starting state; the watcher reports only later changes. A failed query counts as
    // not running.
    running_ = bus_.interface()->isServiceRegistered(service());
    // The extension comes when the user turns it on and goes when it is turned off; GNOME also
    // turns user extensions off while the screen is locked and on again after, which drops the
    // grab with the extension's bus name: the key is taken again when it is back.
    QObject::connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                     [this](const QString&, const QString&, const QString& owner) { owner_changed(!owner.isEmpty()); });
  }

  ~GnomeShellHotkeys() override {
    unregister_hotkey();
    QDBusConnection::disconnectFromBus(connection_);
  }

  // Can change during the object's life, in step with the `changed` callback.
  bool available() const override { return running_; }

  // As with KDE, the old key is released first, so a failed attempt leaves none held.
  Status register_hotkey(std::string_view accelerator) override {
    unregister_hotkey();
    ++attempt_;
    const auto gtk = prepare(accelerator);
    if (!gtk) return std::unexpected(gtk.error());
    return grabbed(call(bus_, grab_message(*gtk)), *gtk, accelerator);
  }

  void register_hotkey_async(std::string_view accelerator, std::function<void(Status)> done) override {
    unregister_hotkey();
    const std::uint64_t attempt = ++attempt_;
    const auto gtk = prepare(accelerator);
    if (!gtk) return done(std::unexpected(gtk.error()));
    call_then(bus_, grab_message(*gtk), this,
              [this, attempt, gtk = *gtk, text = std::string(accelerator), done](const QDBusMessage& reply) {
                // An answer overtaken by a later registration or unregistration is ignored:
                // neither grabbed() nor `done` runs, so registered_ is left to the newer request.
                if (attempt == attempt_) done(grabbed(reply, gtk, text));
              });
  }

  void unregister_hotkey() override {
    ++attempt_;
    if (!registered_) return;
    // Forgotten even while the extension is away, otherwise owner_changed() would take the key
    // again on its return. Without a running extension there is nobody to send the ungrab to.
    registered_.reset();
    if (running_) (void)call(bus_, QDBusMessage::createMethodCall(service(), path(), interface(), "UngrabAccelerator"));
  }

 public slots:
  void activated() {
    if (registered_ && handler_) handler_(os::HotkeyEvent::Pressed);
  }

 private:
  // The key in GTK's form, with the extension's presses heard from now on.
  Result<std::string> prepare(std::string_view accelerator) {
    // The accelerator is checked before the extension's state, so a malformed one is Invalid even
    // when the extension is off.
    const auto parsed = os::parse_accelerator(accelerator);
    const std::optional<std::string> gtk = parsed ? gtk_accelerator(*parsed) : std::nullopt;
    if (!gtk) return fail(ErrorKind::Invalid, "not a key combination: " + std::string(accelerator));
    if (!running_) return fail(ErrorKind::Unavailable, "the Vorlane GNOME Shell extension is not running");
    // Subscribing comes before the grab is sent, so that a press right after the grab is not
    // missed. It is done once, and activated() drops presses that arrive while no key is held.
    if (!listening_) {
      listening_ = bus_.connect(service(), path(), interface(), QStringLiteral("AcceleratorActivated"), this,
                                SLOT(activated()));
      if (!listening_) return fail(ErrorKind::Unavailable, "cannot listen to the GNOME Shell extension");
    }
    return *gtk;
  }

  static QDBusMessage grab_message(const std::string& gtk) {
    QDBusMessage message = QDBusMessage::createMethodCall(service(), path(), interface(), "GrabAccelerator");
    message << qt_text(gtk);
    return message;
  }

  Status grabbed(const QDBusMessage& reply, const std::string& gtk, std::string_view accelerator) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      return fail(ErrorKind::Unavailable, "the GNOME Shell extension did not answer: " + error_text(reply));
    }
    // A reply of false is a refusal, which is kept apart from no usable reply at all: the first
    // gives Rejected, the second Unavailable.
    if (!reply.arguments().front().toBool()) {
      return fail(ErrorKind::Rejected, "another program holds " + std::string(accelerator));
    }
    // The GTK form is stored, not just a flag, because it is what owner_changed() sends again.
    registered_ = gtk;
    return {};
  }

  // The key held is taken again without waiting: the extension comes back while the board is
  // in use.
  void owner_changed(bool running) {
    // Updated before `changed_` is called, so a callback that asks available() sees the new state.
    // When the extension goes, registered_ is left alone on purpose: it is the request to repeat.
    running_ = running;
    if (running && registered_) call_then(bus_, grab_message(*registered_), this, [](const QDBusMessage&) {});
    if (changed_) changed_(running);
  }

  static QString service() { return qt_text(kGnomeShellService); }
  static QString path() { return qt_text(kGnomeShellPath); }
  static QString interface() { return qt_text(kGnomeShellInterface); }

  QDBusConnection bus_;
  QString connection_;
  os::HotkeyHandler handler_;
  std::function<void(bool)> changed_;
  // Declared after bus_ because its initializer uses bus_, and members are initialized in the
  // order of declaration.
  QDBusServiceWatcher watcher_;
  std::optional<std::string> registered_;  // the combination held, in GTK's form
  bool running_ = false;                   // the extension's name has an owner
  bool listening_ = false;
  std::uint64_t attempt_ = 0;  // the latest registration or unregistration
};

}  // namespace

// Combines Qt's key value with one bit per modifier. Control+Shift+Space gives 0x20 | 0x04000000 |
// 0x02000000 = 0x06000020. An unknown key symbol gives nullopt, which the KDE service reports as
// Invalid.
std::optional<int> kglobalaccel_key_code(const os::Accelerator& a) {
  auto key = key_name(a.keysym);
  if (!key) return std::nullopt;
  int code = key->qt_key;
  if (a.control) code |= static_cast<int>(Qt::CTRL);
  if (a.alt) code |= static_cast<int>(Qt::ALT);
  if (a.shift) code |= static_cast<int>(Qt::SHIFT);
  if (a.command) code |= static_cast<int>(Qt::META);
  // Qt marks keys of the numeric pad with an extra modifier bit, so KP_Enter becomes 0x01000005 |
  // 0x20000000 = 0x21000005, distinct from the main Return key.
  if (a.keysym == 0xff8d) code |= static_cast<int>(Qt::KeypadModifier);
  return code;
}

// Puts the modifiers in a fixed order ahead of the key name, so equal combinations give equal
// text: Alt+Super+F5 becomes "<Alt><Super>F5". With no modifier the result is the bare key name.
std::optional<std::string> gtk_accelerator(const os::Accelerator& a) {
  auto key = key_name(a.keysym);
  if (!key) return std::nullopt;
  std::string out;
  if (a.control) out += "<Control>";
  if (a.alt) out += "<Alt>";
  if (a.shift) out += "<Shift>";
  if (a.command) out += "<Super>";
  return out + key->gtk_name;
}

Result<std::shared_ptr<os::HotkeyService>> open_kglobalaccel_hotkeys(const std::string& address,
                                                                      os::HotkeyHandler handler) {
  auto bus = connect_bus(address);
  if (!bus) return fail(ErrorKind::Unavailable, "no session bus");
  // No service object exists yet whose destructor would close the connection, so this failure path
  // has to do it.
  if (!service_reachable(bus->first, kKdeService)) {
    QDBusConnection::disconnectFromBus(bus->second);
    return fail(ErrorKind::Unavailable, "kglobalaccel does not answer on the session bus");
  }
  return std::shared_ptr<os::HotkeyService>(
      std::make_shared<KGlobalAccelHotkeys>(bus->first, bus->second, std::move(handler)));
}

Result<std::shared_ptr<os::HotkeyService>> open_gnome_shell_hotkeys(const std::string& address,
                                                                     os::HotkeyHandler handler,
                                                                     std::function<void(bool)> changed) {
  // The extension's presence is not a condition here, unlike the check for kglobalaccel: the
  // object must exist to notice the extension being turned on later.
  auto bus = connect_bus(address);
  if (!bus) return fail(ErrorKind::Unavailable, "no session bus");
  return std::shared_ptr<os::HotkeyService>(
      std::make_shared<GnomeShellHotkeys>(bus->first, bus->second, std::move(handler), std::move(changed)));
}

Result<std::shared_ptr<os::HotkeyService>> open_gnome_shell_hotkeys(const std::string& address,
                                                                     os::HotkeyHandler handler) {
  // The empty function is allowed because owner_changed() tests it before calling.
  return open_gnome_shell_hotkeys(address, std::move(handler), {});
}

HotkeyRoute choose_hotkey_route(const os::SessionEnv& session) {
  // Either sign is enough: a Wayland display, or a session type of "wayland" in any letter case.
  const bool wayland = !session.wayland_display.empty() || to_lower_ascii(session.session_type) == "wayland";
  if (!wayland) return HotkeyRoute::X11;
  // As the window route decides: KDE first.
  if (os::names_desktop(session.current_desktop, "kde")) return HotkeyRoute::KGlobalAccel;
  if (os::names_desktop(session.current_desktop, "gnome")) return HotkeyRoute::GnomeShell;
  return HotkeyRoute::Compositor;
}

// A session naming both is treated as sway, as its socket is tested first. The views point to
// literals, so they stay valid for the whole program.
std::string_view key_binding_compositor(const os::SessionEnv& session) {
  if (!session.swaysock.empty()) return "sway";
  if (!session.hyprland_signature.empty()) return "hyprland";
  return "";
}

std::string compositor_binding_hint(std::string_view compositor, std::string_view program, std::string_view shortcut) {
  auto parsed = os::parse_accelerator(shortcut);
  // Covers an empty shortcut, one that does not parse and one whose key has no name here. The next
  // line dereferences both lookups unchecked, so the fallback text must remain a combination that
  // parses and that key_name() knows.
  if (!parsed || !key_name(parsed->keysym)) parsed = os::parse_accelerator("Control+Shift+Space");
  const std::string key = key_name(parsed->keysym)->gtk_name;  // xkb's name, which both read
  std::string example;
  if (compositor == "sway") {
    std::string keys;
    // sway joins modifiers and key with plus signs, and Mod1 and Mod4 are X11's names for Alt and
    // Super. Control+Shift+Space for a program `p` gives "bindsym Ctrl+Shift+space exec p".
    for (const auto& [on, name] : {std::pair{parsed->control, "Ctrl+"}, std::pair{parsed->alt, "Mod1+"},
                                   std::pair{parsed->shift, "Shift+"}, std::pair{parsed->command, "Mod4+"}}) {
      if (on) keys += name;
    }
    example = fmt::format("bindsym {}{} exec {}", keys, key, program);
  } else if (compositor == "hyprland") {
    std::vector<std::string> mods;
    for (const auto& [on, name] : {std::pair{parsed->control, "CTRL"}, std::pair{parsed->alt, "ALT"},
                                   std::pair{parsed->shift, "SHIFT"}, std::pair{parsed->command, "SUPER"}}) {
      if (on) mods.emplace_back(name);
    }
    std::string joined;
    // Hyprland wants the modifiers in a field of their own, parted by spaces: "bind = CTRL SHIFT,
    // space, exec, p". Without modifiers the field stays empty but its comma remains, as in "bind
    // = , F9, exec, p".
    for (const std::string& m : mods) joined += (joined.empty() ? "" : " ") + m;
    example = fmt::format("bind = {}, {}, exec, {}", joined, key, program);
  }
  // No example was built because the compositor is neither of the two, so the advice names only
  // the program to run and leaves the syntax to the user.
  if (example.empty()) {
    return localize(fmt::format("이 데스크톱은 앱이 전역 단축키를 잡지 못하게 합니다 — 컴포지터 설정에서 키를 {} 실행에 묶으세요. "
                                "Vorlane 를 다시 실행하면 상황판이 뜹니다.",
                                program),
                    fmt::format("This desktop doesn't let apps take a global shortcut — bind a key to run {} in "
                                "your compositor's configuration. Starting Vorlane again shows the board.",
                                program));
  }
  return localize(fmt::format("이 데스크톱은 앱이 전역 단축키를 잡지 못하게 합니다 — 컴포지터 설정에 이 줄을 넣으세요: {}. "
                              "Vorlane 를 다시 실행하면 상황판이 뜹니다.",
                              example),
                  fmt::format("This desktop doesn't let apps take a global shortcut — add this line to your "
                              "compositor's configuration: {}. Starting Vorlane again shows the board.",
                              example));
}

}  // namespace vl::app

#include "wayland_hotkeys.moc"
