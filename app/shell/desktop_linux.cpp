/*
 * Carries out the board's desktop requests on Linux through Qt dialogs, the session bus and
 * command-line tools. LinuxDesktop looks up the bus, the application object or the tool anew in
 * each call, and where one is absent it answers with an error, none or a default. Dark mode is
 * asked of several sources in turn, each tried only when the one before states no preference. The
 * free functions at the end that interpret answers work on their arguments alone, without asking
 * the desktop, so they can be called with literal input.
 */
#include "app/shell/desktop_linux.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QVariant>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/shell/desktop.h"
#include "app/shell/desktop_appearance.h"
#include "core/os/child.h"
#include "core/shared/env.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

using namespace std::chrono_literals;

// How long the desktop may take to answer a question about its settings; these run on the
// user-interface thread, so a desktop that hangs must not hang the board.
constexpr int kPortalTimeoutMs = 500;
// Longer than the bus limit because a whole process has to start and finish. prefers_dark can use
// up both limits in turn, about 1.5 s, before it turns to the GTK theme.
constexpr auto kSettingsToolLimit = 1000ms;
// How long an opener may take to say whether it found a handler.
constexpr auto kOpenerLimit = 3000ms;

// The size is passed because a string_view need not end in a null byte.
QString qt_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The session bus, only when its address is known: asking without one could start a bus.
std::optional<QDBusConnection> session_bus() {
  if (env_or_empty("DBUS_SESSION_BUS_ADDRESS").empty()) return std::nullopt;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  return bus;
}

bool dialogs_available() {
  // Widgets need a QApplication, not just a QGuiApplication. On a back end that shows nothing, a
  // modal dialog would wait for an answer that nobody can give.
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
         is_visible_back_end(QGuiApplication::platformName().toStdString());
}

// Shows `dialog` on top with `title` and `prompt` on its accept button; the one path chosen,
// none when cancelled.
std::optional<std::string> run_file_dialog(QFileDialog& dialog, std::string_view title, std::string_view prompt) {
  dialog.setWindowTitle(qt_text(title));
  dialog.setLabelText(QFileDialog::Accept, qt_text(prompt));
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
  // exec runs a nested event loop, so other events of this thread are still handled while the
  // dialog is open.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return chosen.front().toStdString();
}

// `gsettings get <schema> <key>`, trimmed; none when it cannot run or fails.
std::optional<std::string> read_gsetting(const char* schema, const char* key) {
  // The same condition as in session_bus, so the tool is not started where no session bus is
  // known.
  if (env_or_empty("DBUS_SESSION_BUS_ADDRESS").empty()) return std::nullopt;
  auto tool = os::find_executable("gsettings", env_or_empty("PATH"));
  if (!tool) return std::nullopt;
  std::vector<std::string> argv{*tool, "get", schema, key};
  os::ChildOptions options;
  options.limit = kSettingsToolLimit;
  options.max_output = 4096;
  auto ran = os::run_process(argv, options);
  if (!ran || !ran->success()) return std::nullopt;
  return std::string(unicode_trim(ran->out));
}

// The portal's answer to Settings.Read: a variant that may wrap further variants.
std::optional<std::uint32_t> portal_number(QVariant value) {
  // An answer of 1 can arrive as a variant within a variant, which takes two rounds to unwrap. The
  // bound ends the loop on deeper nesting, and toUInt then decides whether what is left is a
  // number.
  for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>() &&
                      value.metaType() == QMetaType::fromType<QDBusVariant>();
       ++depth) {
    value = qvariant_cast<QDBusVariant>(value).variant();
  }
  bool ok = false;
  std::uint32_t number = value.toUInt(&ok);
  if (!ok) return std::nullopt;
  return number;
}

// Holds no state of its own, so the order of calls does not matter.
class LinuxDesktop final : public Desktop {
 public:
  Status notify(std::string_view title, std::string_view body) override {
    auto bus = session_bus();
    if (!bus) return fail(ErrorKind::Unavailable, "no session bus");
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The bus matches arguments by type and order, hence the explicit casts. The 0 asks for a new
    // notification instead of replacing one, and -1 leaves the display time to the service.
    call << QStringLiteral("Vorlane") << static_cast<uint>(0) << QStringLiteral("vorlane") << qt_text(title)
         << qt_text(body) << QStringList() << QVariantMap() << static_cast<int>(-1);
    // Sent without waiting for the reply: the service may be slow to start, and a missing
    // service is answered by the bus with an error that nobody needs.
    if (!bus->send(call)) return fail(ErrorKind::Unavailable, "the notification could not be sent");
    // Success means that the message was queued, not that anyone saw it.
    return {};
  }

  bool alert(std::string_view message, std::string_view informative, std::string_view first,
             std::string_view second) override {
    // Without a visible dialog the answer is the second button, the one with the reject role, so
    // nothing is agreed to unseen.
    if (!dialogs_available()) return true;
    QMessageBox box;
    // Titled by its question, not "Vorlane" as the board is: the window system tells the two
    // apart by their titles (a board shown over it puts it back above).
    box.setWindowTitle(qt_text(message));
    box.setText(qt_text(message));
    box.setInformativeText(qt_text(informative));
    QPushButton* first_button = box.addButton(qt_text(first), QMessageBox::AcceptRole);
    box.addButton(qt_text(second), QMessageBox::RejectRole);
    box.setDefaultButton(first_button);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    // Only a press of the first button gives false; closing the box or pressing Escape counts as
    // the second.
    return box.clickedButton() != first_button;
  }

  std::optional<std::string> choose_folder(std::string_view title, std::string_view prompt,
                                           std::string_view folder) override {
    if (!dialogs_available()) return std::nullopt;
    QFileDialog dialog;
    // With no folder given, the dialog keeps the start folder that Qt picks.
    if (!folder.empty()) dialog.setDirectory(qt_text(folder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    return run_file_dialog(dialog, title, prompt);
  }

  std::optional<std::string> choose_app(std::string_view title, std::string_view prompt,
                                        const std::vector<AppChoice>& apps) override {
    if (!dialogs_available()) return std::nullopt;
    QDialog dialog;
    dialog.setWindowTitle(qt_text(title));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.resize(420, 520);
    // The dialog on the stack is the parent of the layout, the list and the buttons, and the list
    // owns its items, so all of them are freed on return.
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("apps"));
    list->setIconSize(QSize(32, 32));
    list->setUniformItemSizes(true);
    for (const AppChoice& app : apps) {
      auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(app.icon)), qt_text(app.name), list);
      // The path travels with the item because names may repeat; it is the path that is returned,
      // not the name.
      item->setData(Qt::UserRole, qt_text(app.path));
      item->setToolTip(qt_text(app.path));
    }
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* add = buttons->button(QDialogButtonBox::Ok);
    add->setText(qt_text(prompt));
    // The accept button stays off until the list has a current item, so that the dialog is not
    // accepted through it with nothing chosen.
    add->setEnabled(false);
    layout->addWidget(buttons);
    QObject::connect(list, &QListWidget::currentItemChanged,
                     [add](QListWidgetItem* item) { add->setEnabled(item != nullptr); });
    // Activating an entry, by Enter or a double click for instance, accepts the dialog at once
    // without the button.
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted || list->currentItem() == nullptr) return std::nullopt;
    return list->currentItem()->data(Qt::UserRole).toString().toStdString();
  }

  Status open_target(std::string_view target) override {
    if (target.empty()) return fail(ErrorKind::Invalid, "nothing to open");
    // Never hand an opener an argument that it could take for an option.
    if (target.starts_with('-')) return fail(ErrorKind::Invalid, "not a path or an address", std::string(target));
    const std::string path_list = env_or_empty("PATH");
    std::vector<std::vector<std::string>> openers;
    // The order is the preference: gio is tried only when xdg-open is absent or has failed.
    if (auto xdg = os::find_executable("xdg-open", path_list)) openers.push_back({*xdg, std::string(target)});
    if (auto gio = os::find_executable("gio", path_list)) openers.push_back({*gio, "open", std::string(target)});
    if (openers.empty()) return fail(ErrorKind::Unavailable, "neither xdg-open nor gio is installed");
    Status last;
    for (const auto& argv : openers) {
      os::ChildOptions options;
      options.limit = kOpenerLimit;
      options.capture = false;
      options.release_on_timeout = true;  // still running: it has become the opened program
      auto run = os::run_process(argv, options);
      // A run that outlasts the limit counts as opened, since some openers turn into the program
      // they start. Only an opener that cannot run or that ends with a failure within the limit
      // lets the next one try, so the caller may wait for both in turn.
      if (run && (run->timed_out || run->success())) return {};
      if (run) {
        last = fail(ErrorKind::Io, run->status_text(), argv.front());
      } else {
        last = std::unexpected(run.error());
      }
    }
    // The error of the opener tried last; the list is not empty here, so the loop has set it.
    return last;
  }

  Status set_clipboard_text(std::string_view text) override {
    // A QGuiApplication is enough here, and the offscreen back end is allowed, unlike for dialogs.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
      return fail(ErrorKind::Unavailable, "no clipboard without the application");
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return fail(ErrorKind::Unavailable, "no clipboard");
    clipboard->setText(qt_text(text));
    return {};
  }

  std::optional<bool> prefers_dark() override {
    if (auto bus = session_bus()) {
      QDBusMessage call = QDBusMessage::createMethodCall(
          QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
          QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
      call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
      QDBusMessage reply = bus->call(call, QDBus::Block, kPortalTimeoutMs);
      if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        if (auto number = portal_number(reply.arguments().front())) {
          // A number that states no preference does not end the search; it falls through to
          // gsettings, and a gsettings value without a preference falls through to the GTK theme.
          if (auto dark = portal_color_scheme_dark(*number)) return dark;
        }
      }
    }
    if (auto output = read_gsetting("org.gnome.desktop.interface", "color-scheme")) {
      if (auto dark = gsettings_color_scheme_dark(*output)) return dark;
    }
    // A desktop without the portal's scheme (Xfce, MATE) states it by its GTK theme.
    return xsettings_prefers_dark();
  }

  bool reduce_motion() override {
    auto output = read_gsetting("org.gnome.desktop.interface", "enable-animations");
    // When the setting cannot be read, motion stays on.
    return output && gsettings_reduce_motion(*output);
  }
};

}  // namespace

std::optional<bool> portal_color_scheme_dark(std::uint32_t value) {
  // Any number other than 1 and 2 gives none, which lets prefers_dark ask its next source.
  if (value == 1) return true;
  if (value == 2) return false;
  return std::nullopt;
}

std::optional<bool> gsettings_color_scheme_dark(std::string_view output) {
  output = unicode_trim(output);
  // gsettings prints strings with their single quotes, so the quotes are part of the comparison.
  // 'default' matches neither text and gives none.
  if (output == "'prefer-dark'") return true;
  if (output == "'prefer-light'") return false;
  return std::nullopt;
}

// Walks the binary XSETTINGS property from front to back until it meets the theme name. Each
// setting has to be stepped over exactly, even an unwanted one, because the next begins where it
// ends.
std::optional<bool> xsettings_theme_dark(std::string_view property) {
  // The header takes 12 bytes: the byte order, three unused bytes, a serial and the number of
  // settings.
  if (property.size() < 12 || property[0] > 1) return std::nullopt;
  const bool big_endian = property[0] == 1;
  std::size_t at = 4;
  auto card = [&](std::size_t bytes) -> std::optional<std::uint32_t> {
    // `at` never passes the end, so this subtraction cannot wrap; every step forward has to be
    // checked against the remaining size first, as here.
    if (property.size() - at < bytes) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      // Takes the most significant byte first in either order. The little-endian bytes 01 00 00 00
      // are read from the last to the first and give 1.
      const auto byte = static_cast<std::uint8_t>(property[at + (big_endian ? i : bytes - 1 - i)]);
      value = (value << 8) | byte;
    }
    at += bytes;
    return value;
  };
  auto skip = [&](std::size_t bytes) {
    if (property.size() - at < bytes) return false;
    at += bytes;
    return true;
  };
  // Names and strings are filled up to a multiple of four: a length of 5 takes 8 bytes, and a
  // length of 8 stays 8.
  auto padded = [](std::size_t length) { return length + (4 - length % 4) % 4; };
  (void)card(4);  // the serial
  const auto count = card(4);
  if (!count) return std::nullopt;
  // The count comes from the property and may be too large, but each round uses up at least 12
  // bytes or returns, so the loop ends with the data.
  for (std::uint32_t n = 0; n < *count; ++n) {
    const auto type = card(1);
    if (!type || !skip(1)) return std::nullopt;
    const auto name_length = card(2);
    if (!name_length || property.size() - at < padded(*name_length)) return std::nullopt;
    // The view has the stated length, without the padding, so that the comparison with the
    // setting's name below can match.
    const std::string_view name = property.substr(at, *name_length);
    at += padded(*name_length);
    if (!card(4)) return std::nullopt;  // the serial of its last change
    if (*type == 0) {
      if (!skip(4)) return std::nullopt;
    } else if (*type == 1) {
      const auto length = card(4);
      if (!length || property.size() - at < padded(*length)) return std::nullopt;
      const std::string_view value = property.substr(at, *length);
      at += padded(*length);
      if (name == "Net/ThemeName") {
        // The first theme name found settles the answer: "Foo-Dark-Blue" and "Foo-darker" are
        // dark, while a name without such a mark gives false, not none.
        const std::string lower = to_lower_ascii(value);
        return lower.ends_with("-dark") || lower.ends_with("_dark") || lower.ends_with("-darker") ||
               lower.find("-dark-") != std::string::npos;
      }
    } else if (*type == 2) {
      // A colour, four 16-bit channels, is of no interest here and is stepped over.
      if (!skip(8)) return std::nullopt;
    } else {
      // The size of an unknown type is not known, so the start of the next setting cannot be
      // found.
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// A boolean is printed without quotes, unlike the colour scheme. Animations switched off mean
// reduced motion, so "false" gives true.
bool gsettings_reduce_motion(std::string_view output) { return unicode_trim(output) == "false"; }

bool is_visible_back_end(std::string_view platform_name) {
  return platform_name != "offscreen" && platform_name != "minimal";
}

bool run_through_xwayland(std::string_view qpa_platform, std::string_view wayland_display, std::string_view display,
                          bool platform_argument) {
  // A platform chosen by variable or argument is left alone. With nothing chosen, both displays
  // must be present: "wayland-0" with ":0" gives true, "wayland-0" alone gives false.
  return qpa_platform.empty() && !platform_argument && !wayland_display.empty() && !display.empty();
}

bool run_natively_on_wayland(std::string_view qpa_platform, std::string_view wayland_display, bool platform_argument,
                             bool compositor_places_windows, bool wayland_back_end_installed) {
  // The X display plays no part here, so this and run_through_xwayland can both be true for the
  // same session.
  return qpa_platform.empty() && !platform_argument && !wayland_display.empty() && compositor_places_windows &&
         wayland_back_end_installed;
}

std::unique_ptr<Desktop> make_linux_desktop() { return std::make_unique<LinuxDesktop>(); }

}  // namespace vl::app
