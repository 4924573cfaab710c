// test-label: app
// test-links: vl-app
// The installed layout and desktop entries: Exec quoting, the autostart entry and start at
// login, display names, the desktop's colour-scheme answers, and the addresses of the
// "vorlane" scheme handed over from a second process through the data folder's socket (also
// past silent connections and many senders, and a sender that was not heard says so).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/base/flags.h"
#include "app/shell/desktop_entry.h"
#include "app/shell/desktop_linux.h"
#include "app/shell/desktop_urls.h"
#include "core/shared/fs.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;

// Checks the helpers that tie the program to a Linux desktop: tables of inputs for the functions
// that only compute, temporary folders for those that read or write files, and real Unix sockets
// for handing addresses over. In the socket tests the listener works from this thread's Qt event
// loop while senders block on other threads, so run_senders has to pump events until they finish.
// The application object must exist before listening starts, and addresses left from an earlier
// test are drained first because the pending list is shared by the process.
TEST(DesktopEntry, ExecValueQuotesReservedCharacters) {
  struct Case {
    std::string path;
    std::string exec;
  };
  // A single backslash in the path ends up as four: quoting makes it two, and the string escape
  // doubles both. An apostrophe needs quotes but no backslash. A percent sign is doubled because a
  // lone one starts a field code in Exec, and it does not call for quotes by itself.
  const Case cases[] = {
      {"/home/al/.local/bin/vorlane", "/home/al/.local/bin/vorlane"},
      {"/opt/My Apps/vorlane", "\"/opt/My Apps/vorlane\""},
      // Inside quotes " ` $ \ get a backslash; then every backslash is doubled once more.
      {"/x/a$b/vorlane", "\"/x/a\\\\$b/vorlane\""},
      {"/x/it's/vorlane", "\"/x/it's/vorlane\""},
      {"/x/q\"t/vorlane", "\"/x/q\\\\\"t/vorlane\""},
      {"/x/back\\slash/vorlane", "\"/x/back\\\\\\\\slash/vorlane\""},
      {"/x/100%/vorlane", "/x/100%%/vorlane"},
      {"/x/한글/vorlane", "/x/한글/vorlane"},
  };
  for (const Case& c : cases) {
    auto exec = desktop_exec_program(c.path);
    ASSERT_TRUE(exec) << c.path;
    EXPECT_EQ(*exec, c.exec) << c.path;
  }
  // A line break would end the Exec line and let the rest be read as another key. Such control
  // characters, and bytes that are not UTF-8, give no value at all instead of an escaped one.
  EXPECT_FALSE(desktop_exec_program("/x/line\nbreak"));
  EXPECT_FALSE(desktop_exec_program("/x/tab\there"));
  EXPECT_FALSE(desktop_exec_program("/x/\xff"));
}

// The conditions are met one at a time, so each nullopt has a single cause: first the marker is
// missing, then vl lacks its executable bit.
TEST(DesktopEntry, InstalledLayoutNeedsTheMarkerAndVl) {
  test::TempDir dir;
  const std::string bin = dir.at("bin");
  const std::string app = bin + "/vorlane";
  (void)dir.write("bin/vorlane", "#!/bin/sh\n");
  (void)dir.write("bin/vl", "#!/bin/sh\n");
  EXPECT_EQ(installed_layout_at(app), std::nullopt) << "no marker: a build folder";
  (void)dir.write("bin/.vorlane-installed", "installed\n");
  EXPECT_EQ(installed_layout_at(app), std::nullopt) << "vl is not executable";
  ASSERT_EQ(::chmod((bin + "/vl").c_str(), 0700), 0);
  EXPECT_EQ(installed_layout_at(app), (InstalledLayout{bin, app, bin + "/vl"}));
  // A bare name has no folder in which to look for the marker and vl.
  EXPECT_EQ(installed_layout_at("vorlane"), std::nullopt);
}

TEST(DesktopEntry, StartAtLoginIsTheAutostartEntry) {
  test::TempDir home;
  test::EnvGuard env;
  env.set("HOME", home.path());
  env.unset("XDG_CONFIG_HOME");
  // Taken while XDG_CONFIG_HOME is unset and used for the rest of the test. It remains the right
  // path later because the relative value set below is ignored.
  const std::string entry = autostart_entry_path();
  EXPECT_EQ(entry, home.at(".config/autostart/vorlane.desktop"));
  env.set("XDG_CONFIG_HOME", home.at("cfg"));
  EXPECT_EQ(autostart_entry_path(), home.at("cfg/autostart/vorlane.desktop"));
  env.set("XDG_CONFIG_HOME", "relative");
  EXPECT_EQ(autostart_entry_path(), entry) << "a relative XDG_CONFIG_HOME is ignored";

  // These paths need not exist: the entry is made from the layout's text alone.
  const InstalledLayout layout{"/opt/v/bin", "/opt/v/bin/vorlane", "/opt/v/bin/vl"};
  EXPECT_EQ(login_item_status(std::nullopt, entry), LoginItemStatus::Unknown) << "not installed: cannot be told";
  EXPECT_EQ(login_item_status(layout, entry), LoginItemStatus::Off);
  // No path is passed in. The entry's place comes from the environment as it stands now, which is
  // why the checks can look for it at the path saved above.
  ASSERT_TRUE(register_login_item(layout));
  EXPECT_EQ(login_item_status(layout, entry), LoginItemStatus::On);
  auto text = try_read_file(entry);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\nExec=/opt/v/bin/vorlane\n"), std::string::npos) << *text;

  // Either key can switch an entry off, with or without spaces around the equals sign. It counts
  // only inside the [Desktop Entry] group, so Hidden=true under [Other] leaves the entry enabled.
  EXPECT_FALSE(autostart_entry_enabled("[Desktop Entry]\nHidden=true\n"));
  EXPECT_FALSE(autostart_entry_enabled("[Desktop Entry]\nX-GNOME-Autostart-enabled = false\n"));
  EXPECT_TRUE(autostart_entry_enabled("[Other]\nHidden=true\n[Desktop Entry]\nName=x\n"));
  ASSERT_TRUE(unregister_login_item());
  EXPECT_EQ(login_item_status(layout, entry), LoginItemStatus::Off);
  EXPECT_TRUE(unregister_login_item()) << "removing a missing entry is fine";
}

TEST(DesktopEntry, DisplayNames) {
  test::TempDir dir;
  const std::string named = dir.write("code.desktop", "[Desktop Entry]\nName=Visual Studio Code\nExec=code\n");
  const std::string nameless = dir.write("tool.desktop", "[Desktop Entry]\nExec=tool\n");
  EXPECT_EQ(read_display_name(named), "Visual Studio Code");
  // Without a Name the file name is used whole, extension included. The .app paths below go by
  // their text: a trailing slash is dropped and the suffix is removed repeatedly, so
  // "Odd.app.app/" becomes "Odd".
  EXPECT_EQ(read_display_name(nameless), "tool.desktop");
  EXPECT_EQ(read_display_name("/Applications/Safari.app"), "Safari");
  EXPECT_EQ(read_display_name("/x/Odd.app.app/"), "Odd");
}

TEST(DesktopSettings, ColourSchemeAnswers) {
  // The portal's number has three meanings: 1 asks for dark, 2 for light and 0 states no
  // preference. The last must stay nullopt, so that a caller can tell it from a wish for light.
  EXPECT_EQ(portal_color_scheme_dark(1), true);
  EXPECT_EQ(portal_color_scheme_dark(2), false);
  EXPECT_EQ(portal_color_scheme_dark(0), std::nullopt);
  // The input is what the gsettings tool prints: the value in single quotes, perhaps with a line
  // break after it. Both forms must be understood.
  EXPECT_EQ(gsettings_color_scheme_dark("'prefer-dark'\n"), true);
  EXPECT_EQ(gsettings_color_scheme_dark("'prefer-light'"), false);
  EXPECT_EQ(gsettings_color_scheme_dark("'default'"), std::nullopt);
  // The answer is the opposite of the input: the setting says whether animations are on, so
  // "false" means motion should be reduced.
  EXPECT_TRUE(gsettings_reduce_motion("false\n"));
  EXPECT_FALSE(gsettings_reduce_motion("true"));
  EXPECT_FALSE(is_visible_back_end("offscreen"));
  EXPECT_TRUE(is_visible_back_end("xcb"));
}

TEST(DesktopSettings, BoardRunsThroughXWaylandWhereAWaylandSessionOffersX11) {
  struct Case {
    const char* name;
    const char* qpa;
    const char* wayland;
    const char* display;
    bool platform_argument;
    bool expected;
  };
  // The first row meets the conditions and each later row breaks one of them: no X display, no
  // Wayland session, a platform from the environment, or one from the command line. A choice by
  // the user always wins in these rows.
  const Case cases[] = {
      {"Wayland session with XWayland", "", "wayland-0", ":0", false, true},
      {"Wayland without an X display", "", "wayland-0", "", false, false},
      {"plain X11", "", "", ":0", false, false},
      {"QT_QPA_PLATFORM chosen by the user", "wayland", "wayland-0", ":0", false, false},
      {"-platform given on the command line", "", "wayland-0", ":0", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_through_xwayland(c.qpa, c.wayland, c.display, c.platform_argument), c.expected) << c.name;
  }
}

TEST(DesktopSettings, BoardRunsNativelyWhereTheCompositorPlacesItsWindow) {
  struct Case {
    const char* name;
    const char* qpa;
    const char* wayland;
    // places is true in the sway rows and false for the compositor that decides on positions
    // itself; installed says whether Qt's Wayland back end is available.
    bool platform_argument, places, installed, expected;
  };
  // Again only the first row has everything. Dropping any one condition, including the missing
  // back end, turns native Wayland off.
  const Case cases[] = {
      {"sway with Qt's Wayland back end", "", "wayland-1", false, true, true, true},
      {"sway without it: through XWayland", "", "wayland-1", false, true, false, false},
      {"a compositor that places windows itself", "", "wayland-0", false, false, true, false},
      {"no Wayland session", "", "", false, true, true, false},
      {"QT_QPA_PLATFORM chosen by the user", "xcb", "wayland-1", false, true, true, false},
      {"-platform given on the command line", "", "wayland-1", true, true, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run_natively_on_wayland(c.qpa, c.wayland, c.platform_argument, c.places, c.installed), c.expected)
        << c.name;
}

TEST(HandedUrls, OnlySchemeArgumentsAndCompleteCleanLines) {
  const std::vector<std::string> args{"/usr/bin/vorlane", "vorlane://connect?project=abc", "--verbose",
                                      "VORLANE://connect?project=B", "https://example.com", "vorlane:"};
  // The scheme is matched without regard to case, but the address is passed on as written. Other
  // schemes, options and the bare "vorlane:" are left out.
  EXPECT_EQ(scheme_urls_in(args), (std::vector<std::string>{"vorlane://connect?project=abc", "VORLANE://connect?project=B"}));
  // The first instance's own arguments meet the socket's checks.
  const std::vector<std::string> unclean{"vorlane",
                                         "vorlane://x\n2026-01-01T00:00:00.000Z forged line",
                                         "vorlane://x\ry",
                                         std::string("vorlane://x\0y", 13),
                                         "vorlane://\x1B[2J",
                                         "vorlane://\xff",
                                         "vorlane://" + std::string(kMaxHandedUrlBytes, 'a'),
                                         "vorlane://clean"};
  EXPECT_EQ(scheme_urls_in(unclean), std::vector<std::string>{"vorlane://clean"});
  std::vector<std::string> crowd{"vorlane"};
  for (int i = 0; i < 20; ++i) crowd.push_back("vorlane://x" + std::to_string(i));
  EXPECT_EQ(scheme_urls_in(crowd).size(), kMaxHandedUrls);

  std::string many;
  for (int i = 0; i < 20; ++i) many += "vorlane://x" + std::to_string(i) + "\n";
  EXPECT_EQ(parse_handed_urls(many).size(), kMaxHandedUrls);
  // Only the first line is complete and clean. The second has a tab, the third is not UTF-8, and
  // the last has no line break, so it may have been cut off in transit and is not used.
  EXPECT_EQ(parse_handed_urls("vorlane://a\nvorlane://b\tc\n\xff\nvorlane://cut"),
            (std::vector<std::string>{"vorlane://a"}));
  // An overlong line yields nothing; it is not shortened to fit.
  EXPECT_EQ(parse_handed_urls(std::string(kMaxHandedUrlBytes + 1, 'a') + "\n"), std::vector<std::string>{});
}

// Qt allows one application object per process and keeps references to argc and argv, so these are
// static. The object is created on the first call and deliberately stays alive to the end of the
// process, shared by the tests.
QCoreApplication& core_application() {
  static int argc = 1;
  static char name[] = "desktop_entry_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

// Runs `senders` on their own threads while this thread runs the listener's events, until
// they have returned and `want` addresses arrived (or a generous limit passed). Returns the
// addresses that arrived and, per sender, whether it succeeded.
struct Exchange {
  std::vector<std::string> arrived;
  // In the order of the senders, not the order in which they finished.
  std::vector<bool> sent;
};
// The two ends must run at the same time: a sender waits for an answer that the listener can give
// only while this thread processes events.
Exchange run_senders(const std::vector<std::function<Status()>>& senders, std::size_t want) {
  QCoreApplication& app = core_application();
  Exchange result;
  // An empty value means the sender is still running, which is different from false, a sender that
  // returned with an error.
  std::vector<std::optional<bool>> outcome(senders.size());
  std::mutex mutex;
  {
    // The threads join when this block ends, so outcome can be read afterwards without the lock.
    // The time limit below stops only the event loop; the join still waits for each sender to give
    // up by its own limit.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < senders.size(); ++i) {
      // i is copied because the loop variable changes, and is then gone, while the thread runs.
      // The send itself happens before the lock is taken, so senders do not wait for one another.
      threads.emplace_back([&, i] {
        bool ok = senders[i]().has_value();
        std::lock_guard lock(mutex);
        outcome[i] = ok;
      });
    }
    auto all_returned = [&] {
      std::lock_guard lock(mutex);
      return std::all_of(outcome.begin(), outcome.end(), [](const auto& o) { return o.has_value(); });
    };
    QElapsedTimer waited;
    waited.start();
    // Both conditions are needed: a sender may return before its address has been collected here,
    // and addresses may arrive before the sender has read its answer. With want at 0 the loop ends
    // once the senders have returned.
    while ((!all_returned() || result.arrived.size() < want) && waited.elapsed() < 30'000) {
      app.processEvents(QEventLoop::AllEvents, 20);
      for (auto& url : take_pending_urls()) result.arrived.push_back(url);
    }
  }
  for (const auto& o : outcome) result.sent.push_back(o.value_or(false));
  return result;
}

TEST(HandedUrls, SecondProcessHandsAddressesToTheListener) {
  (void)core_application();
  test::TempDir data;
  (void)take_pending_urls();
  ASSERT_TRUE(listen_for_urls(data.path()));
  struct stat info{};
  // lstat does not follow links, so a symbolic link at this path would fail the socket check. Mode
  // 0600 matters because Linux requires write permission on the socket file to connect.
  ASSERT_EQ(::lstat(url_socket_path(data.path()).c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const std::vector<std::string> urls{"vorlane://connect?project=abc", "vorlane://connect?project=x-1"};
  Exchange done = run_senders({[&] { return send_urls(data.path(), urls, 10s); }}, urls.size());
  EXPECT_EQ(done.sent, std::vector<bool>{true});
  // One sender's addresses keep the order in which they were given, so no sorting is needed here.
  EXPECT_EQ(done.arrived, urls);
  EXPECT_TRUE(listen_for_urls(data.path())) << "listening again while the socket is ours is a no-op";
}

// The path must fit in sun_path with room for a final zero, 108 bytes in total on Linux. No
// terminator is copied; it comes from the zeroed structure.
sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

// A connected socket that never sends anything and stays open.
int silent_peer(const std::string& path) {
  const sockaddr_un address = address_of(path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // On failure the descriptor is closed here and the caller gets -1. On success the caller owns it
  // and must close it.
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(HandedUrls, SilentPeersAndManySendersLoseNoAddress) {
  (void)core_application();
  test::TempDir data;
  (void)take_pending_urls();
  ASSERT_TRUE(listen_for_urls(data.path()));
  std::vector<int> silent;
  // These connect before the event loop runs, so they are ahead of the real senders in the queue.
  // A listener that waited for one peer to finish before serving the next would be held up by
  // them.
  for (int i = 0; i < 8; ++i) {
    silent.push_back(silent_peer(url_socket_path(data.path())));
    ASSERT_GE(silent.back(), 0);
  }
  std::vector<std::string> urls;
  std::vector<std::function<Status()>> senders;
  // With one address per connection, 24 is more than the 16 a single peer may hand over, which
  // shows that the limit applies to a connection and not to the listener as a whole.
  for (int i = 0; i < 24; ++i) urls.push_back("vorlane://connect?project=s" + std::to_string(i));
  for (const std::string& url : urls) {
    senders.push_back([&data, url] { return send_urls(data.path(), std::vector<std::string>{url}, 20s); });
  }
  Exchange done = run_senders(senders, urls.size());
  for (int fd : silent) ::close(fd);
  EXPECT_EQ(done.sent, std::vector<bool>(urls.size(), true));
  // The senders race, so arrival order is not fixed. Both lists are sorted as text and compared,
  // which still catches a lost or repeated address.
  std::sort(done.arrived.begin(), done.arrived.end());
  std::sort(urls.begin(), urls.end());
  EXPECT_EQ(done.arrived, urls);
}

// Listeners that do not take what was sent: the sender reports a failure within its limit.
TEST(HandedUrls, ASenderThatWasNotHeardSaysSo) {
  struct Case {
    const char* name;
    bool accept_and_close;
  };
  for (const Case& c : {Case{"never accepted", false}, Case{"closed unread", true}}) {
    SCOPED_TRACE(c.name);
    test::TempDir data;
    const sockaddr_un address = address_of(url_socket_path(data.path()));
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The kernel completes a connection into this queue without an accept. The sender can
    // therefore connect and write in both cases, and only the missing answer tells it that nobody
    // read the address.
    ASSERT_EQ(::listen(listener, 8), 0);
    std::jthread closer;
    if (c.accept_and_close) {
      closer = std::jthread([listener] {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) ::close(fd);
      });
    }
    const std::vector<std::string> urls{"vorlane://connect?project=abc"};
    auto sent = send_urls(data.path(), urls, 500ms);
    EXPECT_FALSE(sent);
    // The thread uses the listening descriptor, so it has to finish before that is closed. Its
    // accept returns once the sender has connected.
    if (closer.joinable()) closer.join();
    ::close(listener);
  }
}

// A peer that sends `payload`, ends its side and succeeds only when the listener answers "ok".
Status raw_send(const std::string& path, const std::string& payload) {
  const sockaddr_un address = address_of(path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return std::unexpected(Error{});
  }
  // Twenty seconds for a blocked read or write, which is shorter than the 30 seconds run_senders
  // allows, so a listener that never answers shows up as a failed sender.
  timeval limit{20, 0};
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  for (std::size_t sent = 0; sent < payload.size();) {
    // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
    // connection into an error return; otherwise SIGPIPE would end the test process.
    ssize_t n = ::send(fd, payload.data() + sent, payload.size() - sent, MSG_NOSIGNAL);
    // Stopping early is not yet a failure: the answer read below decides the result.
    if (n <= 0) break;  // the listener stopped reading
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  char answer[8] = {};
  ssize_t n = ::recv(fd, answer, sizeof answer, 0);
  ::close(fd);
  // An error, an end of stream without an answer and any other text all count as not being told
  // ok.
  if (n == 3 && std::string_view(answer, 3) == "ok\n") return {};
  return std::unexpected(Error{});
}

// "ok" only for what was taken: a peer that sent more than the limit is not told so.
TEST(HandedUrls, APeerThatSentTooMuchIsNotToldOk) {
  (void)core_application();
  // The scheme's ten characters and the filler make exactly the permitted length; the line break
  // comes on top. Sixteen such lines are therefore the largest payload that can be accepted in
  // full.
  const std::string longest = "vorlane://" + std::string(kMaxHandedUrlBytes - 10, 'a') + "\n";
  std::string sixteen;
  for (std::size_t i = 0; i < kMaxHandedUrls; ++i) sixteen += longest;
  struct Case {
    const char* name;
    std::string payload;
    bool ok;
    std::size_t arrived;
  };
  // In the two rows just over the limit, the sixteen complete lines still arrive although the
  // sender is refused, so a refusal does not mean nothing was taken. The megabyte has no line
  // break and yields no address. The short line comes last to show that the same listener still
  // serves peers after the refusals.
  const std::vector<Case> cases = {
      {"sixteen of the longest", sixteen, true, 16},
      {"one byte more", sixteen + "v", false, 16},
      {"one line more", sixteen + "vorlane://x\n", false, 16},
      {"a megabyte", std::string(1 << 20, 'a'), false, 0},
      {"a short line", "vorlane://connect?project=abc\n", true, 1},
  };
  test::TempDir data;
  (void)take_pending_urls();
  ASSERT_TRUE(listen_for_urls(data.path()));
  const std::string path = url_socket_path(data.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exchange done = run_senders({[&] { return raw_send(path, c.payload); }}, c.arrived);
    EXPECT_EQ(done.sent, std::vector<bool>{c.ok});
    EXPECT_EQ(done.arrived.size(), c.arrived);
  }
}

TEST(HandedUrls, NothingListeningFailsAfterTheWait) {
  test::TempDir data;
  const std::vector<std::string> urls{"vorlane://connect?project=abc"};
  // The folder exists but has no socket in it. The call must come back with an error once its wait
  // is over, so that a second process does not hang.
  auto sent = send_urls(data.path(), urls, 100ms);
  EXPECT_FALSE(sent);
}

}  // namespace
}  // namespace vl::app
