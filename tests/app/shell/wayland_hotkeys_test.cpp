// test-label: app
// test-links: vl-app
// The global hot key on Wayland: which way a session takes it (a table of environments), the
// key in kglobalaccel's and GNOME's forms, and both services against stand-ins on a private
// session bus run by gjs: a fake kglobalaccel (tests/support/fake_kglobalaccel.js), and the
// extension's own shared part inside a stand-in for GNOME Shell
// (tests/support/gnome_shell_stand_in.js). The bus parts are skipped with a message where
// gjs or dbus-daemon is missing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/gnome_extension.h"
#include "app/shell/wayland_hotkeys.h"
#include "core/os/child.h"
#include "core/os/linux/window_systems.h"
#include "core/shared/i18n.h"
#include "core/shared/fs.h"
#include "tests/app/ui/quick_app.h"
#include "tests/support/env_guard.h"
#include "tests/support/gnome_settings.h"
#include "tests/support/private_bus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace vl::app {
namespace {

using vl::test::eventually;

TEST(HotkeyRoute, FollowsTheSession) {
  struct Case {
    os::SessionEnv session;
    HotkeyRoute want;
  };
  const Case cases[] = {
      {{.display = ":0", .wayland_display = "", .session_type = "x11", .current_desktop = "KDE"}, HotkeyRoute::X11},
      {{.display = ":0", .wayland_display = "", .session_type = "", .current_desktop = "GNOME"}, HotkeyRoute::X11},  // GNOME on Xorg grabs on X11
      {{.display = "", .wayland_display = "", .session_type = "", .current_desktop = ""}, HotkeyRoute::X11},         // no display: X11 says it is unreachable
      {{.display = ":1", .wayland_display = "wayland-0", .session_type = "wayland", .current_desktop = "KDE"}, HotkeyRoute::KGlobalAccel},
      {{.display = ":1", .wayland_display = "wayland-0", .session_type = "", .current_desktop = "ubuntu:GNOME"}, HotkeyRoute::GnomeShell},
      {{.display = "", .wayland_display = "", .session_type = "wayland", .current_desktop = "gnome"}, HotkeyRoute::GnomeShell},
      {{.display = ":2", .wayland_display = "wayland-1", .session_type = "wayland", .current_desktop = "sway"}, HotkeyRoute::Compositor},
      {{.display = "", .wayland_display = "wayland-1", .session_type = "", .current_desktop = "Hyprland"}, HotkeyRoute::Compositor},
      {{.display = "", .wayland_display = "wayland-1", .session_type = "", .current_desktop = ""}, HotkeyRoute::Compositor},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_hotkey_route(c.session), c.want) << c.session.wayland_display << "|" << c.session.current_desktop;
  }
}

TEST(HotkeyRoute, KeysInKdeAndGnomeForms) {
  struct Case {
    const char* accelerator;
    QKeyCombination kde;
    const char* gtk;
  };
  const Case cases[] = {
      {"Control+Shift+Space", Qt::CTRL | Qt::SHIFT | Qt::Key_Space, "<Control><Shift>space"},
      {"Control+Alt+W", Qt::CTRL | Qt::ALT | Qt::Key_W, "<Control><Alt>w"},
      {"Alt+Space", Qt::ALT | Qt::Key_Space, "<Alt>space"},
      {"Alt+Command+K", Qt::ALT | Qt::META | Qt::Key_K, "<Alt><Super>k"},
      {"F5", QKeyCombination(Qt::Key_F5), "F5"},
      {"Shift+F24", Qt::SHIFT | Qt::Key_F24, "<Shift>F24"},
      {"Control+7", Qt::CTRL | Qt::Key_7, "<Control>7"},
      {"Control+PageDown", Qt::CTRL | Qt::Key_PageDown, "<Control>Page_Down"},
      {"Control+Quote", Qt::CTRL | Qt::Key_Apostrophe, "<Control>apostrophe"},
      {"Control+NumpadEnter", QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Enter), "<Control>KP_Enter"},
  };
  for (const Case& c : cases) {
    const auto parsed = os::parse_accelerator(c.accelerator);
    ASSERT_TRUE(parsed) << c.accelerator;
    EXPECT_EQ(kglobalaccel_key_code(*parsed), c.kde.toCombined()) << c.accelerator;
    EXPECT_EQ(gtk_accelerator(*parsed), std::optional<std::string>(c.gtk)) << c.accelerator;
  }
}

TEST(HotkeyRoute, CompositorsAreToldWhatToBind) {
  const Lang before = current_lang();
  set_current_lang(Lang::En);
  EXPECT_EQ(compositor_binding_hint("sway", "/opt/vorlane/bin/vorlane"),
            "This desktop doesn't let apps take a global shortcut — add this line to your compositor's "
            "configuration: bindsym Ctrl+Shift+space exec /opt/vorlane/bin/vorlane. Starting Vorlane again "
            "shows the board.");
  // The line binds the shortcut chosen in the settings.
  struct Case {
    const char* compositor;
    const char* shortcut;
    const char* line;
  };
  const Case cases[] = {
      {"sway", "Control+Alt+W", "bindsym Ctrl+Mod1+w exec /usr/bin/vorlane."},
      {"sway", "Alt+Command+F5", "bindsym Mod1+Mod4+F5 exec /usr/bin/vorlane."},
      {"sway", "Control+Banana", "bindsym Ctrl+Shift+space exec /usr/bin/vorlane."},
      {"hyprland", "", "bind = CTRL SHIFT, space, exec, /usr/bin/vorlane."},
      {"hyprland", "Alt+Space", "bind = ALT, space, exec, /usr/bin/vorlane."},
      {"hyprland", "Control+Shift+PageUp", "bind = CTRL SHIFT, Page_Up, exec, /usr/bin/vorlane."},
  };
  for (const Case& c : cases) {
    EXPECT_NE(compositor_binding_hint(c.compositor, "/usr/bin/vorlane", c.shortcut).find(c.line), std::string::npos)
        << c.compositor << " " << c.shortcut << ": " << compositor_binding_hint(c.compositor, "/usr/bin/vorlane", c.shortcut);
  }
  EXPECT_NE(compositor_binding_hint("", "/usr/bin/vorlane").find("bind a key to run /usr/bin/vorlane"),
            std::string::npos);
  set_current_lang(before);
}

// A stand-in started by gjs on a private bus, ready once each of `ready_names` is owned there.
// A stand-in asks for its names one after the other, but gjs may get the answers in another
// order: the service's own name can come after the test's name.
struct StandIn {
  StandIn(const test::PrivateSessionBus& bus, std::vector<std::string> script, std::vector<std::string> env,
          const std::vector<std::string>& ready_names) {
    std::vector<std::string> argv = bus.env_prefix();
    for (std::string& e : env) argv.push_back(std::move(e));
    argv.push_back("gjs");
    for (std::string& s : script) argv.push_back(std::move(s));
    process = std::make_unique<test::Background>(argv, std::vector<std::string>{});
    QDBusConnection probe = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "stand-in-probe");
    ready = probe.isConnected() && eventually([&] {
              if (!process->running()) return false;
              for (const std::string& name : ready_names) {
                if (!probe.interface()->isServiceRegistered(QString::fromStdString(name))) return false;
              }
              return true;
            }, std::chrono::seconds(30));
    QDBusConnection::disconnectFromBus("stand-in-probe");
  }
  std::unique_ptr<test::Background> process;
  bool ready = false;
};

// Calls `method` of a stand-in's test object and answers its boolean reply.
bool press(const test::PrivateSessionBus& bus, const char* service, const char* interface, QVariantList args,
           const char* method = "Press") {
  QDBusConnection c = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "stand-in-press");
  QDBusMessage call = QDBusMessage::createMethodCall(service, "/test", interface, method);
  call.setArguments(args);
  const QDBusMessage reply = c.call(call, QDBus::Block, 10000);
  QDBusConnection::disconnectFromBus("stand-in-press");
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() && reply.arguments().front().toBool();
}

// Runs the event loop, which delivers the services' presses, until `condition` holds.
template <typename F>
bool delivered(F&& condition) {
  return eventually([&] {
    QCoreApplication::processEvents();
    return condition();
  }, std::chrono::seconds(20));
}

// Opens a hot-key service on the test's bus whose presses count up `presses`.
Result<std::shared_ptr<os::HotkeyService>> open_counting(
    Result<std::shared_ptr<os::HotkeyService>> (*open)(const std::string&, os::HotkeyHandler),
    const test::PrivateSessionBus& bus, std::atomic<int>& presses) {
  return open(bus.address(), [&presses](os::HotkeyEvent e) {
    if (e == os::HotkeyEvent::Pressed) ++presses;
  });
}

std::string log_of(const test::TempDir& dir) { return try_read_file(dir.at("log")).value_or(""); }

TEST(WaylandHotkeys, KGlobalAccelHoldsTheKeyAndReportsItsPresses) {
  test::quick_app();
  if (!test::on_path("gjs")) GTEST_SKIP() << "gjs is not installed; skipping the kglobalaccel stand-in";
  test::PrivateSessionBus bus;
  if (!bus.ok()) GTEST_SKIP() << bus.why;
  EXPECT_FALSE(open_kglobalaccel_hotkeys(bus.address(), {}));  // nobody answers yet

  test::TempDir dir;
  const int taken = (Qt::CTRL | Qt::ALT | Qt::Key_W).toCombined();
  StandIn kde(bus, {VL_SOURCE_DIR "/tests/support/fake_kglobalaccel.js", dir.at("log")},
              {"VL_KDE_TAKEN=" + std::to_string(taken)},
              {"org.kde.kglobalaccel", "org.kde.kglobalaccel.Test"});
  ASSERT_TRUE(kde.ready) << "the kglobalaccel stand-in did not start";

  std::atomic<int> presses{0};
  auto opened = open_counting(open_kglobalaccel_hotkeys, bus, presses);
  ASSERT_TRUE(opened) << opened.error().to_string();
  std::shared_ptr<os::HotkeyService> service = *opened;
  EXPECT_TRUE(service->available());

  const int key = (Qt::CTRL | Qt::SHIFT | Qt::Key_Space).toCombined();
  ASSERT_TRUE(service->register_hotkey("Control+Shift+Space"));
  EXPECT_NE(log_of(dir).find("register vorlane/show-board\nkeys vorlane/show-board " + std::to_string(key) + "\n"),
            std::string::npos)
      << log_of(dir);
  ASSERT_TRUE(press(bus, "org.kde.kglobalaccel.Test", "org.kde.kglobalaccel.Test", {QString("show-board")}));
  EXPECT_TRUE(delivered([&] { return presses.load() == 1; }));

  // A key another action holds is refused, and the action is left without a key.
  auto refused = service->register_hotkey("Control+Alt+W");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Rejected);
  EXPECT_FALSE(press(bus, "org.kde.kglobalaccel.Test", "org.kde.kglobalaccel.Test", {QString("show-board")}));
  EXPECT_EQ(service->register_hotkey("Control+Banana").error().kind, ErrorKind::Invalid);

  // Unregistering takes the key away; a press of the action then reaches nobody.
  ASSERT_TRUE(service->register_hotkey("Alt+Space"));
  service->unregister_hotkey();
  EXPECT_NE(log_of(dir).rfind("keys vorlane/show-board \n"), std::string::npos) << log_of(dir);
  EXPECT_FALSE(press(bus, "org.kde.kglobalaccel.Test", "org.kde.kglobalaccel.Test", {QString("show-board")}));
  QCoreApplication::processEvents();
  EXPECT_EQ(presses.load(), 1);
}

// A kglobalaccel that answers nothing until the test lets it: the registration at start sends
// its calls and returns, the event loop stays free, and the outcome arrives once it answers.
TEST(WaylandHotkeys, AHangingKGlobalAccelHoldsNothingUp) {
  test::quick_app();
  if (!test::on_path("gjs")) GTEST_SKIP() << "gjs is not installed; skipping the kglobalaccel stand-in";
  test::PrivateSessionBus bus;
  if (!bus.ok()) GTEST_SKIP() << bus.why;
  test::TempDir dir;
  StandIn kde(bus, {VL_SOURCE_DIR "/tests/support/fake_kglobalaccel.js", dir.at("log")}, {"VL_KDE_HOLD=1"},
              {"org.kde.kglobalaccel", "org.kde.kglobalaccel.Test"});
  ASSERT_TRUE(kde.ready) << "the kglobalaccel stand-in did not start";
  QDBusConnection control = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "kde-control");
  auto test_call = [&](const char* method) {
    return control.call(QDBusMessage::createMethodCall("org.kde.kglobalaccel.Test", "/test",
                                                       "org.kde.kglobalaccel.Test", method),
                        QDBus::Block, 10000);
  };

  std::atomic<int> presses{0};
  auto opened = open_counting(open_kglobalaccel_hotkeys, bus, presses);
  ASSERT_TRUE(opened) << opened.error().to_string();
  std::shared_ptr<os::HotkeyService> service = *opened;
  std::optional<Status> outcome;
  service->register_hotkey_async("Control+Shift+Space", [&](Status done) { outcome = std::move(done); });
  EXPECT_FALSE(outcome) << "no answer can have come yet";
  EXPECT_TRUE(delivered([&] { return test_call("Held").arguments().value(0).toUInt() == 1; }))
      << "the first call waits in kglobalaccel";
  EXPECT_FALSE(outcome);

  (void)test_call("Release");
  ASSERT_TRUE(delivered([&] { return outcome.has_value(); }));
  EXPECT_TRUE(*outcome) << outcome->error().to_string();
  ASSERT_TRUE(press(bus, "org.kde.kglobalaccel.Test", "org.kde.kglobalaccel.Test", {QString("show-board")}));
  EXPECT_TRUE(delivered([&] { return presses.load() == 1; }));

  // A registration that another one overtakes reports nothing.
  std::optional<Status> overtaken;
  service->register_hotkey_async("Alt+Space", [&](Status done) { overtaken = std::move(done); });
  ASSERT_TRUE(service->register_hotkey("Control+Alt+K"));
  // Answers come in the order of the calls: once a later registration has its outcome, the
  // overtaken one's answer has come too.
  std::optional<Status> later;
  service->register_hotkey_async("Control+Alt+J", [&](Status done) { later = std::move(done); });
  ASSERT_TRUE(delivered([&] { return later.has_value(); }));
  EXPECT_TRUE(*later);
  EXPECT_FALSE(overtaken);
  QDBusConnection::disconnectFromBus("kde-control");
}

// A GNOME Shell extension that holds its answer to a grab until told: the grab is sent, the
// event loop stays free, and the outcome arrives with the answer.
TEST(WaylandHotkeys, ASilentShellExtensionHoldsNothingUp) {
  test::quick_app();
  if (!test::on_path("gjs")) GTEST_SKIP() << "gjs is not installed; skipping the silent extension";
  test::PrivateSessionBus bus;
  if (!bus.ok()) GTEST_SKIP() << bus.why;
  test::TempDir dir;
  const std::string script = dir.write("silent.js", R"(
const {Gio, GLib} = imports.gi;
const held = [];
const shell = Gio.DBusExportedObject.wrapJSObject(`<node><interface name="app.vorlane.Shell">
  <method name="GrabAccelerator"><arg type="s" direction="in"/><arg type="b" direction="out"/></method>
  <method name="UngrabAccelerator"/><signal name="AcceleratorActivated"/></interface></node>`, {
    GrabAcceleratorAsync(args, invocation) { held.push(invocation); },
    UngrabAccelerator() {},
});
const test = Gio.DBusExportedObject.wrapJSObject(`<node><interface name="app.vorlane.ShellTest">
  <method name="Press"><arg type="b" direction="out"/></method></interface></node>`, {
    Press() {
        const waiting = held.length;
        for (const invocation of held.splice(0))
            invocation.return_value(new GLib.Variant('(b)', [true]));
        return waiting > 0;
    },
});
Gio.bus_own_name(Gio.BusType.SESSION, 'app.vorlane.Shell', 0, c => shell.export(c, '/app/vorlane/Shell'), null, null);
Gio.bus_own_name(Gio.BusType.SESSION, 'app.vorlane.ShellTest', 0, c => test.export(c, '/test'), null, null);
new GLib.MainLoop(null, false).run();
)");
  StandIn silent(bus, {script}, {}, {"app.vorlane.Shell", "app.vorlane.ShellTest"});
  ASSERT_TRUE(silent.ready) << "the silent extension did not start";
  std::atomic<int> presses{0};
  auto opened = open_counting(open_gnome_shell_hotkeys, bus, presses);
  ASSERT_TRUE(opened) << opened.error().to_string();
  std::optional<Status> outcome;
  (*opened)->register_hotkey_async("Control+Shift+Space", [&](Status done) { outcome = std::move(done); });
  EXPECT_FALSE(outcome);
  // "Press" answers the held grabs: true once the grab has arrived and is answered.
  EXPECT_TRUE(delivered([&] { return press(bus, "app.vorlane.ShellTest", "app.vorlane.ShellTest", {}); }));
  ASSERT_TRUE(delivered([&] { return outcome.has_value(); }));
  EXPECT_TRUE(*outcome) << outcome->error().to_string();
}

// The windows of one terminal program (owned by this test's process) and a child standing in
// for an agent that runs in one of them.
struct TerminalWindows {
  explicit TerminalWindows(const test::TempDir& dir) {
    const std::string me = std::to_string(::getpid());
    path = dir.write("windows.json", "[{\"pid\": 1, \"title\": \"not ours\"}, {\"pid\": " + me +
                                         ", \"title\": \"shop — Terminal\"}, {\"pid\": " + me +
                                         ", \"title\": \"blog — Terminal\"}]");
    agent = std::make_unique<test::Background>(std::vector<std::string>{"sleep", "600"}, std::vector<std::string>{});
  }
  std::string path;
  std::unique_ptr<test::Background> agent;
};

TEST(WaylandHotkeys, TheGnomeExtensionRaisesTheAgentsWindowAndHoldsTheKey) {
  test::quick_app();
  if (!test::on_path("gjs")) GTEST_SKIP() << "gjs is not installed; skipping the GNOME Shell stand-in";
  test::PrivateSessionBus bus;
  if (!bus.ok()) GTEST_SKIP() << bus.why;
  EXPECT_FALSE(gnome_extension_running(bus.address()));
  // The service opens before the extension is there (it may be turned on while the
  // application runs): unavailable, and a key asked for is refused as such.
  std::atomic<int> presses{0};
  std::vector<bool> comings;
  auto opened = open_gnome_shell_hotkeys(
      bus.address(),
      [&](os::HotkeyEvent e) {
        if (e == os::HotkeyEvent::Pressed) ++presses;
      },
      [&](bool running) { comings.push_back(running); });
  ASSERT_TRUE(opened) << opened.error().to_string();
  std::shared_ptr<os::HotkeyService> service = *opened;
  EXPECT_FALSE(service->available());
  auto early = service->register_hotkey("Control+Shift+Space");
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().kind, ErrorKind::Unavailable);
  // GNOME on Wayland without the extension: the settings and the notice say how to turn it on.
  test::PrivateGnomeSettings gnome;
  if (!gnome.ok()) GTEST_SKIP() << gnome.why;
  test::EnvGuard env;
  env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
  env.set("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  env.set("WAYLAND_DISPLAY", "wayland-0");
  EXPECT_EQ(gnome_extension_note(), gnome_extension_hint());

  test::TempDir dir;
  TerminalWindows windows(dir);
  auto start_shell = [&] {
    return std::make_unique<StandIn>(
        bus,
        std::vector<std::string>{VL_SOURCE_DIR "/tests/support/gnome_shell_stand_in.js",
                                 VL_SOURCE_DIR "/app/gnome/service.js", windows.path, dir.at("log")},
        std::vector<std::string>{"VL_GNOME_TAKEN=<Control><Alt>w"},
        std::vector<std::string>{"app.vorlane.Shell", "app.vorlane.ShellTest"});
  };
  auto shell = start_shell();
  ASSERT_TRUE(shell->ready) << "the GNOME Shell stand-in did not start";
  EXPECT_TRUE(gnome_extension_running(bus.address()));
  EXPECT_EQ(gnome_extension_note(), "");
  // Its bus name coming is heard at once.
  EXPECT_TRUE(delivered([&] { return comings == std::vector<bool>{true}; }));
  EXPECT_TRUE(service->available());

  // Window activation: from the agent up to the first process that owns windows, the window
  // whose title holds the word, else the top one; arguments out of bounds are refused.
  QDBusConnection c = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "gnome-activate");
  auto activate = [&](std::uint32_t pid, const QString& word) {
    QDBusMessage call = QDBusMessage::createMethodCall("app.vorlane.Shell", "/app/vorlane/Shell", "app.vorlane.Shell",
                                                       "ActivateWindow");
    call << pid << word;
    const QDBusMessage reply = c.call(call, QDBus::Block, 10000);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
  };
  const auto agent = static_cast<std::uint32_t>(windows.agent->pid());
  struct Case {
    std::uint32_t pid;
    QString word;
    bool activated;
    const char* title;
  };
  const Case cases[] = {
      {agent, "shop", true, "shop — Terminal"},
      {agent, "BLOG", true, "blog — Terminal"},
      {agent, "", true, "blog — Terminal"},       // the top window of the owner
      {agent, "wiki", true, "blog — Terminal"},   // no title holds it
      {2, "shop", false, nullptr},                // no owner up its chain
      {1, "", false, nullptr},                    // init is nobody's terminal
      {0, "", false, nullptr},
      {agent, QString(300, 'x'), false, nullptr},  // a word far longer than a folder name
  };
  for (const Case& k : cases) {
    const std::size_t before = log_of(dir).size();
    EXPECT_EQ(activate(k.pid, k.word), k.activated) << k.pid << " " << k.word.toStdString();
    const std::string added = log_of(dir).substr(before);
    EXPECT_EQ(added, k.title ? std::string("activated ") + k.title + "\n" : std::string()) << k.word.toStdString();
  }
  QDBusConnection::disconnectFromBus("gnome-activate");

  // The monitors with their work areas, and the one with the pointer.
  auto outputs = os::make_gnome_window_system(bus.address())->outputs();
  ASSERT_TRUE(outputs) << outputs.error().to_string();
  ASSERT_EQ(outputs->outputs.size(), 2u);
  EXPECT_EQ(outputs->outputs[0].free, (os::DesktopRect{0, 32, 1280, 768}));
  EXPECT_EQ(outputs->outputs[1].frame, (os::DesktopRect{1280, 0, 1920, 1080}));
  EXPECT_EQ(outputs->current, std::optional<std::size_t>(1));
  EXPECT_TRUE(outputs->by_pointer);

  // The hot key through the extension.
  ASSERT_TRUE(service->register_hotkey("Control+Shift+Space"));
  EXPECT_NE(log_of(dir).find("grab <Control><Shift>space\n"), std::string::npos) << log_of(dir);
  ASSERT_TRUE(press(bus, "app.vorlane.ShellTest", "app.vorlane.ShellTest", {}));
  EXPECT_TRUE(delivered([&] { return presses.load() == 1; }));

  // The shell turns the extension off and on again (as around a locked screen): the key is
  // taken again once the extension is back on the bus.
  shell.reset();
  shell = start_shell();
  ASSERT_TRUE(shell->ready) << "the GNOME Shell stand-in did not start again";
  EXPECT_TRUE(delivered([&] { return comings == std::vector<bool>{true, false, true}; }));
  EXPECT_TRUE(delivered([&] {
    return log_of(dir).find("grab <Control><Shift>space\ngrab <Control><Shift>space\n") != std::string::npos;
  })) << log_of(dir);
  ASSERT_TRUE(press(bus, "app.vorlane.ShellTest", "app.vorlane.ShellTest", {}));
  EXPECT_TRUE(delivered([&] { return presses.load() == 2; }));

  auto refused = service->register_hotkey("Control+Alt+W");  // the shell's own
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Rejected);
  EXPECT_FALSE(press(bus, "app.vorlane.ShellTest", "app.vorlane.ShellTest", {}));

  // Letting go releases the key in the shell.
  ASSERT_TRUE(service->register_hotkey("Alt+F5"));
  service->unregister_hotkey();
  EXPECT_FALSE(press(bus, "app.vorlane.ShellTest", "app.vorlane.ShellTest", {}));
  service.reset();
  opened = {};
  QCoreApplication::processEvents();
  EXPECT_EQ(presses.load(), 2);

  // So does the end of a program that took a key and never let go (gdbus leaves at once).
  if (!test::on_path("gdbus")) return;
  auto grabbed = os::run_process(std::vector<std::string>{
      "gdbus", "call", "--address", bus.address(), "--dest", "app.vorlane.Shell", "--object-path",
      "/app/vorlane/Shell", "--method", "app.vorlane.Shell.GrabAccelerator", "<Alt>F6"});
  ASSERT_TRUE(grabbed && grabbed->success()) << (grabbed ? grabbed->err : grabbed.error().to_string());
  EXPECT_EQ(grabbed->out, "(true,)\n");
  EXPECT_TRUE(eventually([&] { return !press(bus, "app.vorlane.ShellTest", "app.vorlane.ShellTest", {}); },
                         std::chrono::seconds(20)));
  EXPECT_NE(log_of(dir).find("grab <Alt>F6\nungrab\n"), std::string::npos) << log_of(dir);
}

// The gnome-shell stand-in on a private bus, with Vorlane holding Control+Shift+Space
// through it; the presses Vorlane hears count up `presses`.
class GnomeStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    test::quick_app();
    if (!test::on_path("gjs")) GTEST_SKIP() << "gjs is not installed; skipping the GNOME Shell stand-in";
    if (!bus.ok()) GTEST_SKIP() << bus.why;
    windows = std::make_unique<TerminalWindows>(dir);
    shell = std::make_unique<StandIn>(
        bus,
        std::vector<std::string>{VL_SOURCE_DIR "/tests/support/gnome_shell_stand_in.js",
                                 VL_SOURCE_DIR "/app/gnome/service.js", windows->path, dir.at("log")},
        std::vector<std::string>{}, std::vector<std::string>{"app.vorlane.Shell", "app.vorlane.ShellTest"});
    ASSERT_TRUE(shell->ready) << "the GNOME Shell stand-in did not start";
    auto opened = open_counting(open_gnome_shell_hotkeys, bus, presses);
    ASSERT_TRUE(opened) << opened.error().to_string();
    vorlane = *opened;
    ASSERT_TRUE(vorlane->register_hotkey("Control+Shift+Space"));
  }

  test::PrivateSessionBus bus;
  test::TempDir dir;
  std::unique_ptr<TerminalWindows> windows;
  std::unique_ptr<StandIn> shell;
  std::atomic<int> presses{0};
  std::shared_ptr<os::HotkeyService> vorlane;
};

// A second program on the bus beside Vorlane: it gets no bare key, cannot take or release
// Vorlane's, and hears no press of Vorlane's key; Vorlane hears none of its. Its refusals are
// logged once, however often it asks.
TEST_F(GnomeStandIn, TheGnomeExtensionKeepsEachCallersKeyToItself) {
  // Another program, on a connection (a bus name) of its own.
  QDBusConnection other = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "second-caller");
  ASSERT_TRUE(other.isConnected());
  auto grab = [&](const char* accelerator) {
    QDBusMessage call = QDBusMessage::createMethodCall("app.vorlane.Shell", "/app/vorlane/Shell", "app.vorlane.Shell",
                                                       "GrabAccelerator");
    call << QString(accelerator);
    const QDBusMessage reply = other.call(call, QDBus::Block, 10000);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
  };
  auto press_key = [&](const char* accelerator) {
    return press(bus, "app.vorlane.ShellTest", "app.vorlane.ShellTest", {QString(accelerator)}, "PressKey");
  };
  auto vorlane_hears_its_key = [&] {
    const int before = presses.load();
    return press_key("<Control><Shift>space") && delivered([&] { return presses.load() == before + 1; });
  };

  const struct {
    const char* accelerator;
    bool granted;
  } cases[] = {
      {"a", false}, {"space", false}, {"Return", false}, {"BackSpace", false}, {"Tab", false}, {"F5", false},
      {"<Shift>a", false},               // Shift alone is typing
      {"<Control><Shift>space", false},  // Vorlane's
      {"<Control>q<Alt>", false},        // not the form
      {"<Alt>F7", true},
      {"<Control><Alt>k", true},  // its new key replaces its own old one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grab(c.accelerator), c.granted) << c.accelerator;
    EXPECT_TRUE(vorlane_hears_its_key()) << "after " << c.accelerator << ": " << log_of(dir);
  }
  EXPECT_FALSE(press_key("<Alt>F7")) << "replaced by the caller's next key";

  // Its ungrab lets go of its own key only.
  (void)other.call(QDBusMessage::createMethodCall("app.vorlane.Shell", "/app/vorlane/Shell", "app.vorlane.Shell",
                                                  "UngrabAccelerator"),
                   QDBus::Block, 10000);
  EXPECT_FALSE(press_key("<Control><Alt>k"));
  EXPECT_TRUE(vorlane_hears_its_key());

  // A third program that holds a key of its own: each press reaches its holder alone.
  std::atomic<int> third_presses{0};
  auto third = open_counting(open_gnome_shell_hotkeys, bus, third_presses);
  ASSERT_TRUE(third) << third.error().to_string();
  ASSERT_TRUE((*third)->register_hotkey("Alt+F8"));
  const int vorlane_before = presses.load();
  ASSERT_TRUE(press_key("<Alt>F8"));
  EXPECT_TRUE(delivered([&] { return third_presses.load() == 1; }));
  EXPECT_TRUE(vorlane_hears_its_key());
  EXPECT_EQ(presses.load(), vorlane_before + 1) << "Vorlane heard another program's key";
  EXPECT_EQ(third_presses.load(), 1) << "another program heard Vorlane's key";
  third = {};

  // A thousand more bad calls: one warning for this caller in all.
  for (int i = 0; i < 1000; ++i) (void)grab("space");
  const std::string log = log_of(dir);
  std::size_t warnings = 0;
  for (std::size_t at = log.find("warn "); at != std::string::npos; at = log.find("warn ", at + 1)) ++warnings;
  EXPECT_EQ(warnings, 1u) << log;
  QDBusConnection::disconnectFromBus("second-caller");
}

// GNOME opens the overview at login, and it covers every window: a press of Vorlane's key
// leaves it, so that the board comes up where it is seen.
TEST_F(GnomeStandIn, APressOfTheKeyLeavesTheOverview) {
  auto test_call = [&](const char* method, QVariantList args = {}) {
    return press(bus, "app.vorlane.ShellTest", "app.vorlane.ShellTest", std::move(args), method);
  };

  // Without the overview there is nothing to leave.
  ASSERT_TRUE(test_call("PressKey", {QString("<Control><Shift>space")}));
  EXPECT_TRUE(delivered([&] { return presses.load() == 1; }));
  EXPECT_EQ(log_of(dir).find("overview hidden"), std::string::npos) << log_of(dir);

  // In the overview: it is left, and the press still reaches Vorlane.
  ASSERT_TRUE(test_call("ShowOverview"));
  ASSERT_TRUE(test_call("PressKey", {QString("<Control><Shift>space")}));
  EXPECT_TRUE(delivered([&] { return presses.load() == 2; }));
  EXPECT_NE(log_of(dir).find("overview hidden"), std::string::npos) << log_of(dir);

  // Left once: the next press, out of the overview, leaves nothing.
  ASSERT_TRUE(test_call("PressKey", {QString("<Control><Shift>space")}));
  EXPECT_TRUE(delivered([&] { return presses.load() == 3; }));
  const std::string log = log_of(dir);
  EXPECT_EQ(log.find("overview hidden"), log.rfind("overview hidden")) << log;
}

}  // namespace
}  // namespace vl::app
