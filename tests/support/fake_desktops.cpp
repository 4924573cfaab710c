/*
 * Stands in for the window systems that window code talks to: sway/i3 and Hyprland over Unix
 * sockets, KWin and GNOME Shell over a D-Bus session bus that PrivateBus starts. Each fake answers
 * from one thread of its own, working on a table of windows kept most recent first, so a
 * successful focus request changes what the next listing shows. That table and the recorded
 * requests are shared with the test thread, and mutex_ guards them. The socket fakes listen before
 * their thread starts, while the bus fakes claim their name inside the thread, so a test has to
 * wait for ready() before it calls them.
 */
#include "tests/support/fake_desktops.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <re2/re2.h>
#include <sstream>

#include "core/os/linux/dbus.h"
#include "core/os/window_system.h"
#include "tests/support/xvfb.h"

namespace vl::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Returns a listening stream socket, or -1 after failing the running test. The address starts
// zeroed and the copy leaves out the last byte, so sun_path stays terminated.
int listen_on(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
    ADD_FAILURE() << "cannot listen on " << path << ": " << std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// The next connection, or -1 once `stop` is asked for.
int accept_one(int listen_fd, const std::stop_token& stop) {
  // Polling in 50 ms slices lets the thread notice a stop request although no client connects. A
  // negative descriptor, from a failed listen_on, ends the loop at once.
  while (!stop.stop_requested() && listen_fd >= 0) {
    pollfd p{listen_fd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) return ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  return -1;
}

// Fills `out` with exactly `n` bytes, looping because a stream may deliver them in pieces. End of
// stream or an error gives false; `n` of 0 gives true and an empty string, which lets messages
// without a payload through.
bool read_n(int fd, std::string& out, std::size_t n) {
  out.assign(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, out.data() + got, n - got);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

// MSG_NOSIGNAL turns a write to a client that has hung up into an error return; otherwise SIGPIPE
// would end the whole test process. The rest of the bytes is then dropped.
void write_all(int fd, const std::string& bytes) {
  std::size_t put = 0;
  while (put < bytes.size()) {
    ssize_t w = ::send(fd, bytes.data() + put, bytes.size() - put, MSG_NOSIGNAL);
    if (w <= 0) return;
    put += static_cast<std::size_t>(w);
  }
}

// Frames a payload with the 14-byte header: 6 bytes of magic, then length and type as 4 bytes each
// in host byte order. A payload of "[]" makes a message of 16 bytes.
std::string i3_message(std::uint32_t type, const std::string& payload) {
  std::string msg = "i3-ipc";
  auto len = static_cast<std::uint32_t>(payload.size());
  msg.append(reinterpret_cast<const char*>(&len), 4);
  msg.append(reinterpret_cast<const char*>(&type), 4);
  return msg + payload;
}

}  // namespace

// Moves the window to the front, so that [a, b, c] becomes [c, a, b] when c is focused, and
// records the activation; an unknown id changes nothing. `id` is taken by value because a caller
// may pass the id of an element of `windows`, which the erase would invalidate. Takes no lock: the
// serving threads call it with mutex_ held.
bool WindowTable::focus(std::string id) {
  auto it = std::find_if(windows.begin(), windows.end(), [&](const FakeWindow& w) { return w.id == id; });
  if (it == windows.end()) return false;
  FakeWindow w = *it;
  windows.erase(it);
  windows.insert(windows.begin(), std::move(w));
  active = id;
  activated.push_back(id);
  return true;
}

// ---- sway / i3 ----

FakeI3::FakeI3(WindowTable table) : FakeWindowPeer(std::move(table)) {
  path_ = dir_.at("sway-ipc.sock");
  // Listening before the thread starts means a client can connect as soon as the constructor
  // returns; the connection waits in the backlog until it is accepted.
  listen_fd_ = listen_on(path_);
  thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
}

// The join comes before the close so that the thread never polls a closed descriptor. A stop is
// looked at only between connections, so clients must have closed theirs before the fake goes, or
// the join waits for them.
FakeI3::~FakeI3() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

// Returns a copy, since the serving thread may append while the caller reads.
std::vector<std::string> FakeI3::commands() {
  std::lock_guard lock(mutex_);
  return commands_;
}

// The answer shared by the KWin and GNOME fakes, both of which call it with mutex_ held. "free" is
// the frame without its bars: at y 0 and height 1080, a top bar of 30 and a bottom bar of 40 give
// y 30 and height 1010. "active" is an index into the list, and "pointer" is null when no position
// is set.
std::string FakeWindowPeer::outputs_json() const {
  Json list = Json::array();
  for (const FakeOutput& o : outputs_.outputs) {
    list.push_back({{"name", o.name},
                    {"frame", {{"x", o.x}, {"y", o.y}, {"width", o.w}, {"height", o.h}}},
                    {"free", {{"x", o.x}, {"y", o.y + o.bar_top}, {"width", o.w}, {"height", o.h - o.bar_top - o.bar_bottom}}}});
  }
  Json pointer = nullptr;
  if (outputs_.pointer) pointer = {{"x", outputs_.pointer->first}, {"y", outputs_.pointer->second}};
  return Json{{"outputs", list}, {"active", outputs_.focused}, {"pointer", pointer}}.dump();
}

// Unlike focus(), leaves the order of the table alone; it too relies on the caller holding mutex_.
bool FakeWindowPeer::knows_window(const std::string& id) const {
  return std::any_of(table_.windows.begin(), table_.windows.end(), [&](const FakeWindow& w) { return w.id == id; });
}

// A tree as sway gives it: root → output → workspace → a split container holding the tiled
// windows, whose focus list runs most recent first; the last window of the table floats.
// Views of Wayland programs carry app_id, those of XWayland ones window_properties.
void FakeI3::answer_tree(std::string payload) {
  // From now on tree() returns this text unchanged, whatever the table holds, which allows replies
  // that are not valid trees.
  std::lock_guard lock(mutex_);
  raw_tree_ = std::move(payload);
}

std::string FakeI3::tree() {
  std::lock_guard lock(mutex_);
  if (raw_tree_) return *raw_tree_;
  // With windows [10, 11, 12] the focus list is [10, 11, 12], the tiled nodes are [11, 10] and 12
  // floats. With two windows or fewer nothing floats.
  Json tiled = Json::array(), floating = Json::array(), focus = Json::array();
  for (std::size_t i = 0; i < table_.windows.size(); ++i) {
    const FakeWindow& w = table_.windows[i];
    // The ids must be decimal numbers here, as stoll throws on text that does not start with one.
    Json v = {{"id", std::stoll(w.id)}, {"type", "con"}, {"name", w.title}, {"pid", w.pid},
              {"focused", table_.active == w.id}, {"nodes", Json::array()}, {"floating_nodes", Json::array()},
              {"rect", {{"x", 100 * static_cast<int>(i)}, {"y", 50}, {"width", 400}, {"height", 300}}}};
    // The "X:" prefix is the table's mark for an XWayland window and is cut off in the answer:
    // "X:Gimp" gives the class "Gimp" and a null app_id.
    if (w.app_class.starts_with("X:")) {
      v["app_id"] = nullptr;
      v["window"] = 4194311 + i;
      v["window_properties"] = {{"class", w.app_class.substr(2)}, {"title", w.title}};
    } else {
      v["app_id"] = w.app_class;
    }
    focus.push_back(std::stoll(w.id));
    // Tree order is not focus order: put the windows in reverse.
    if (i + 1 == table_.windows.size() && table_.windows.size() > 2)
      floating.push_back(v);
    else
      tiled.insert(tiled.begin(), v);
  }
  Json split = {{"id", 90}, {"type", "con"}, {"name", nullptr}, {"nodes", tiled}, {"floating_nodes", Json::array()},
                {"focus", focus}};
  Json ws = {{"id", 80}, {"type", "workspace"}, {"name", "1"}, {"nodes", Json::array({split})},
             {"floating_nodes", floating}, {"focus", Json::array()}};
  Json output = {{"id", 70}, {"type", "output"}, {"name", "HEADLESS-1"}, {"nodes", Json::array({ws})}};
  Json root = {{"id", 1}, {"type", "root"}, {"name", "root"}, {"nodes", Json::array({output})}};
  return root.dump();
}

// GET_OUTPUTS (3) and GET_WORKSPACES (1): an inactive output, as a switched-off monitor
// shows, and a hidden workspace with another rectangle are in the lists as well.
std::string FakeI3::outputs(std::uint32_t type) {
  // Takes the lock itself, as tree() does, so serve() must call both without holding it.
  std::lock_guard lock(mutex_);
  Json list = Json::array();
  for (std::size_t i = 0; i < outputs_.outputs.size(); ++i) {
    const FakeOutput& o = outputs_.outputs[i];
    const bool focused = i == outputs_.focused;
    if (type == 3) {
      list.push_back({{"name", o.name}, {"active", true}, {"focused", focused}, {"scale", o.scale},
                      {"current_workspace", std::to_string(i + 1)},
                      {"rect", {{"x", o.x}, {"y", o.y}, {"width", o.w}, {"height", o.h}}}});
    } else {
      // The rectangle of a visible workspace leaves out the bars, while the one in the output list
      // covers the full output; the difference between the two is the space the bars take.
      list.push_back({{"name", std::to_string(i + 1)}, {"visible", true}, {"focused", focused}, {"output", o.name},
                      {"rect", {{"x", o.x}, {"y", o.y + o.bar_top}, {"width", o.w},
                                {"height", o.h - o.bar_top - o.bar_bottom}}}});
      // Output 0 gets the workspaces "1" and "11", output 1 gets "2" and "12". The names stay
      // distinct for up to ten outputs.
      list.push_back({{"name", std::to_string(i + 11)}, {"visible", false}, {"focused", false}, {"output", o.name},
                      {"rect", {{"x", o.x}, {"y", o.y}, {"width", 10}, {"height", 10}}}});
    }
  }
  if (type == 3)
    list.push_back({{"name", "DP-9"}, {"active", false}, {"focused", false}, {"current_workspace", nullptr},
                    {"rect", {{"x", 0}, {"y", 0}, {"width", 0}, {"height", 0}}}});
  return list.dump();
}

// Serves one connection at a time and any number of messages on it, until the client closes or
// sends a header without the magic. A second client waits in the backlog meanwhile.
void FakeI3::serve(std::stop_token stop) {
  static const RE2 focus_command(R"(\[con_id=(\d+)\] focus)");
  // Only the id is captured; the alternatives sit in a non-capturing group, so one output argument
  // is enough. Coordinates may be negative, sizes may not.
  static const RE2 move_command(R"(\[con_id=(\d+)\] (?:move absolute position -?\d+ -?\d+|resize set \d+ \d+))");
  for (;;) {
    int fd = accept_one(listen_fd_, stop);
    if (fd < 0) return;
    std::string header, payload;
    while (read_n(fd, header, 14) && header.starts_with("i3-ipc")) {
      std::uint32_t len = 0, type = 0;
      // The length lies at offset 6, right after the magic, and the type at offset 10. Copying the
      // bytes avoids a misaligned read from the string.
      std::memcpy(&len, header.data() + 6, 4);
      std::memcpy(&type, header.data() + 10, 4);
      if (!read_n(fd, payload, len)) break;
      if (type == 4) {
        write_all(fd, i3_message(4, tree()));
      } else if (type == 1 || type == 3) {
        write_all(fd, i3_message(type, outputs(type)));
      } else if (type == 0) {
        std::string id;
        bool ok = false;
        {
          std::lock_guard lock(mutex_);
          // Recorded before it is matched, so commands() also shows those that were refused.
          commands_.push_back(payload);
          if (RE2::FullMatch(payload, focus_command, &id)) ok = table_.focus(id);
          // A move or resize is only checked for a known window; the table and the rectangles in
          // tree() stay as they were. Tests see the request through commands().
          if (RE2::FullMatch(payload, move_command, &id)) ok = knows_window(id);
        }
        Json reply = Json::array({ok ? Json{{"success", true}}
                                     : Json{{"success", false}, {"error", "No matching node"}}});
        write_all(fd, i3_message(0, reply.dump()));
      } else {
        // Other message types get an empty list under their own type, so the client is not left
        // waiting for a reply.
        write_all(fd, i3_message(type, "[]"));
      }
    }
    ::close(fd);
  }
}

// ---- Hyprland ----

FakeHyprland::FakeHyprland(WindowTable table) : FakeWindowPeer(std::move(table)) {
  // bind() creates the socket file but not its directories, so the directory named after the
  // signature must exist first.
  std::filesystem::create_directories(dir_.at(std::string("hypr/") + kSignature));
  listen_fd_ = listen_on(dir_.at(std::string("hypr/") + kSignature + "/.socket.sock"));
  thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
}

// As with FakeI3, the thread is joined before its descriptor is closed.
FakeHyprland::~FakeHyprland() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::vector<std::string> FakeHyprland::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Handles one request per connection: a single read, a reply, then the close, which marks the end
// of the reply because no length is sent. A connection that brings no data is recorded as an empty
// request and answered as unknown.
void FakeHyprland::serve(std::stop_token stop) {
  for (;;) {
    int fd = accept_one(listen_fd_, stop);
    if (fd < 0) return;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    std::string request = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    std::string reply;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      // `history` is the window's index in the table, so 0 means used last.
      auto client = [&](const FakeWindow& w, int history) {
        return Json{{"address", w.id}, {"mapped", true}, {"hidden", false}, {"workspace", {{"id", 1}, {"name", "1"}}},
                    {"class", w.app_class}, {"title", w.title}, {"pid", w.pid}, {"focusHistoryID", history}};
      };
      if (request == "j/clients") {
        // Hyprland lists in its own order; the focus history says which was used last.
        Json list = Json::array();
        // Testing before the decrement lets an unsigned index run from size - 1 down to 0 and
        // skips an empty table.
        for (std::size_t i = table_.windows.size(); i-- > 0;)
          list.push_back(client(table_.windows[i], static_cast<int>(i)));
        reply = list.dump();
      } else if (request == "j/activewindow") {
        // The empty object stays as the answer when no window in the table is the active one.
        reply = "{}";
        for (const auto& w : table_.windows)
          if (table_.active == w.id) reply = client(w, 0).dump();
      } else if (request == "j/monitors") {
        Json list = Json::array();
        for (std::size_t i = 0; i < outputs_.outputs.size(); ++i) {
          const FakeOutput& o = outputs_.outputs[i];
          // Width and height are given in physical pixels while x and y remain logical: a logical
          // width of 1280 at scale 1.5 is sent as 1920. A client has to divide by the scale to get
          // back to the table's numbers.
          list.push_back({{"id", i}, {"name", o.name}, {"x", o.x}, {"y", o.y},
                          {"width", static_cast<int>(o.w * o.scale)}, {"height", static_cast<int>(o.h * o.scale)},
                          {"scale", o.scale}, {"reserved", {0, o.bar_top, 0, o.bar_bottom}},
                          {"focused", i == outputs_.focused}});
        }
        reply = list.dump();
      } else if (request == "j/cursorpos") {
        // Without a pointer position this request answers 0,0, whereas outputs_json() answers
        // null.
        const auto at = outputs_.pointer.value_or(std::pair{0, 0});
        reply = Json{{"x", at.first}, {"y", at.second}}.dump();
      } else if (request.starts_with("dispatch movewindowpixel exact ")) {
        // The address must be lower-case hexadecimal with its 0x, so ids in a Hyprland table need
        // that form for a move to succeed. As in FakeI3, nothing is moved.
        static const RE2 move(R"(dispatch movewindowpixel exact -?\d+ -?\d+,address:(0x[0-9a-f]+))");
        std::string address;
        reply = RE2::FullMatch(request, move, &address) && knows_window(address) ? "ok" : "No such window found";
      } else if (request.starts_with("dispatch focuswindow address:")) {
        reply = table_.focus(request.substr(std::strlen("dispatch focuswindow address:"))) ? "ok"
                                                                                          : "No such window found";
      } else {
        reply = "unknown request";
      }
    }
    write_all(fd, reply);
    ::close(fd);
  }
}

// ---- a private session bus ----

PrivateBus::PrivateBus() {
  // On each early return address_ stays unset and why_ tells the reason.
  if (!on_path("dbus-daemon")) {
    why_ = "dbus-daemon is not installed";
    return;
  }
  const std::string socket = dir_.at("bus");
  daemon_ = std::make_unique<Background>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket},
      std::vector<std::string>{});
  const std::string address = "unix:path=" + socket;
  // A started daemon need not have its socket ready yet, so connecting is retried for up to 20
  // seconds; address_ is set only once a connection has worked.
  if (!eventually([&] { return os::DBusLink::open(address).has_value(); }, 20s)) {
    why_ = "dbus-daemon did not start";
    return;
  }
  address_ = address;
}

PrivateBus::~PrivateBus() = default;

// ---- peers on a bus ----

bool FakeBusPeer::ready() {
  // ready_ is 0 while undecided, 1 once the name is owned and -1 after a failure, so a failure
  // ends the wait early. The lock is held only for each check, which leaves set_ready() room to
  // get in.
  eventually([&] {
    std::lock_guard lock(ready_mutex_);
    return ready_ != 0;
  }, 20s);
  // Read again because the wait may have run out: a value still at 0 counts as not ready.
  std::lock_guard lock(ready_mutex_);
  return ready_ == 1;
}

void FakeBusPeer::set_ready(bool owned) {
  std::lock_guard lock(ready_mutex_);
  ready_ = owned ? 1 : -1;
}

// ---- KWin ----

FakeKWin::FakeKWin(const std::string& bus_address, WindowTable table) : FakeBusPeer(std::move(table)) {
  // The address is captured by value, since the thread can outlive the constructor's argument.
  thread_ = std::jthread([this, bus_address](std::stop_token stop) { serve(stop, bus_address); });
}

FakeKWin::~FakeKWin() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}


// Counts what is loaded at the moment, so a test can tell whether a client unloaded its scripts;
// scripts() keeps those already unloaded too.
int FakeKWin::loaded_scripts() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(loaded_.size());
}

std::vector<std::string> FakeKWin::scripts() {
  std::lock_guard lock(mutex_);
  return all_;
}

// No script is executed. Patterns search its text for the callback target and for what it is
// after, and the matching effect and answer are produced here. A client script whose wording
// changes in those places needs the patterns changed with it.
void FakeKWin::serve(std::stop_token stop, std::string address) {
  auto link = os::DBusLink::open(address);
  const bool owned = link && link->request_name("org.kde.KWin");
  set_ready(owned);
  if (!owned) return;
  // What the scripts call back: callDBus("service", "path", "interface", "method", "token", …).
  static const RE2 target(R"re(callDBus\("([^"]+)", "([^"]+)", "([^"]+)", "([^"]+)", "([^"]+)")re");
  static const RE2 wanted(R"re(internalId\) !== "([^"]+)")re");
  int next_id = 0;
  while (!stop.stop_requested()) {
    auto in = link->next_call(100ms);
    if (!in) continue;
    // A missing argument and one of another type both read as an empty string.
    auto text_arg = [&](std::size_t i) {
      auto* s = i < in->args.size() ? std::get_if<std::string>(&in->args[i]) : nullptr;
      return s ? *s : std::string();
    };
    if (in->path != "/Scripting" || in->interface != "org.kde.kwin.Scripting") {
      (void)link->reply_error(*in, "org.freedesktop.DBus.Error.UnknownObject", "no such object");
    } else if (in->member == "loadScript") {
      // The file is read at load time and its text kept, so "start" does not need the file any
      // more.
      std::ifstream file(text_arg(0));
      std::stringstream body;
      body << file.rdbuf();
      std::lock_guard lock(mutex_);
      // An unreadable file or a name already loaded is answered with -1 and uses up no id; the
      // first success gets 0, the next 1. After an unload the same name can be loaded again.
      const bool fresh = file && !loaded_.contains(text_arg(1));
      if (fresh) {
        loaded_[text_arg(1)] = body.str();
        all_.push_back(body.str());
      }
      (void)link->reply(*in, {std::int32_t(fresh ? next_id++ : -1)});
    } else if (in->member == "unloadScript") {
      std::lock_guard lock(mutex_);
      const bool had = loaded_.erase(text_arg(0)) > 0;
      (void)link->reply(*in, {had});
    } else if (in->member == "start") {
      (void)link->reply(*in, {});
      // Runs every loaded script once: its effect, then its answer through callDBus.
      std::vector<std::string> scripts;
      {
        // The texts are copied so that the lock is not held over the calls back to the client.
        std::lock_guard lock(mutex_);
        for (auto& [name, text] : loaded_) scripts.push_back(text);
      }
      for (const auto& script : scripts) {
        std::string service, path, interface, method, token, id;
        // A script without a recognisable callDBus is skipped altogether, its effect included.
        if (!RE2::PartialMatch(script, target, &service, &path, &interface, &method, &token)) continue;
        std::string answer;
        {
          std::lock_guard lock(mutex_);
          // The order of the tests decides: a compared window id makes it a focus script,
          // otherwise a mention of clientArea asks for the outputs, and anything else gets the
          // window list.
          if (RE2::PartialMatch(script, wanted, &id)) {
            answer = table_.focus(id) ? "true" : "false";
          } else if (script.find("clientArea") != std::string::npos) {
            answer = outputs_json();
          } else {
            Json out = Json::array();
            // KWin lists in creation order; the stacking order says which lies on top.
            const auto n = static_cast<int>(table_.windows.size());
            // With three windows the last one is listed first with stack 0, and the most recent
            // one comes last with stack 2, on top. The index is signed so that the loop can end
            // below 0.
            for (int i = n - 1; i >= 0; --i) {
              const FakeWindow& w = table_.windows[static_cast<std::size_t>(i)];
              out.push_back({{"id", w.id}, {"pid", w.pid}, {"title", w.title}, {"cls", w.app_class},
                             {"active", table_.active == w.id}, {"stack", n - 1 - i}});
            }
            answer = out.dump();
          }
        }
        (void)link->send_call(service, path, interface, method, {token, answer});
      }
    } else {
      (void)link->reply_error(*in, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
    }
  }
}

// ---- GNOME Shell with our extension ----

FakeGnomeShell::FakeGnomeShell(const std::string& bus_address, WindowTable table,
                               std::map<std::uint32_t, std::uint32_t> parents)
    : FakeBusPeer(std::move(table)), parents_(std::move(parents)) {
  // parents_, which maps a process to its parent, is filled before the thread that reads it
  // starts.
  thread_ = std::jthread([this, bus_address](std::stop_token stop) { serve(stop, bus_address); });
}

FakeGnomeShell::~FakeGnomeShell() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}


std::vector<std::pair<std::uint32_t, std::string>> FakeGnomeShell::calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

// The outcome of claiming the name is reported before any call is served, and on failure too, so
// that ready() does not sit out its limit.
void FakeGnomeShell::serve(std::stop_token stop, std::string address) {
  auto link = os::DBusLink::open(address);
  const bool owned = link && link->request_name(std::string(os::kGnomeShellService));
  set_ready(owned);
  if (!owned) return;
  while (!stop.stop_requested()) {
    auto in = link->next_call(100ms);
    if (!in) continue;
    if (in->path == os::kGnomeShellPath && in->interface == os::kGnomeShellInterface && in->member == "Outputs") {
      std::string answer;
      {
        std::lock_guard lock(mutex_);
        answer = outputs_json();
      }
      (void)link->reply(*in, {answer});
      continue;
    }
    // Both pointers stay null unless there are exactly two arguments of the right types, and the
    // check below then answers with an error.
    const auto* pid = in->args.size() == 2 ? std::get_if<std::uint32_t>(&in->args[0]) : nullptr;
    const auto* word = in->args.size() == 2 ? std::get_if<std::string>(&in->args[1]) : nullptr;
    if (in->path != os::kGnomeShellPath || in->interface != os::kGnomeShellInterface ||
        in->member != "ActivateWindow" || !pid || !word) {
      (void)link->reply_error(*in, "org.freedesktop.DBus.Error.InvalidArgs", "ActivateWindow(u pid, s word)");
      continue;
    }
    bool activated = false;
    {
      std::lock_guard lock(mutex_);
      // Recorded even if no window is found afterwards, so calls() shows each well-formed request.
      calls_.emplace_back(*pid, *word);
      // Up the parents to the first process that owns windows; the word picks among them.
      for (std::uint32_t p = *pid, hops = 0; p > 1 && hops < 64; ++hops) {
        // With parents {300: 200, 200: 100} and a window owned by 100, a call for 300 climbs two
        // steps and focuses that window. The walk stops at process 1, and the limit of 64 hops
        // ends it if the map contains a cycle.
        std::vector<const FakeWindow*> owned_windows;
        for (const auto& w : table_.windows)
          if (w.pid == p) owned_windows.push_back(&w);
        if (!owned_windows.empty()) {
          // The table is ordered by use, so the front is this process's most recent window; it is
          // the choice when the word is empty or occurs in no title. The pointers go stale once
          // focus() reorders the table, hence the break right after it.
          const FakeWindow* chosen = owned_windows.front();
          for (const auto* w : owned_windows)
            if (!word->empty() && w->title.find(*word) != std::string::npos) {
              chosen = w;
              break;
            }
          activated = table_.focus(chosen->id);
          break;
        }
        auto up = parents_.find(p);
        // A process without a known parent ends the search, and the reply is false.
        if (up == parents_.end()) break;
        p = up->second;
      }
    }
    (void)link->reply(*in, {activated});
  }
}

}  // namespace vl::test
