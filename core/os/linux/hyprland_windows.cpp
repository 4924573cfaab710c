// Hyprland over its request socket: one request per connection, the answer until the
// compositor closes it. "j/clients" lists the windows as JSON (address "0x…", pid, title,
// class, focusHistoryID: 0 for the most recently focused), "j/activewindow" gives the
// focused one (an empty object when none has focus), "dispatch focuswindow address:0x…"
// focuses one and answers "ok". "j/monitors" lists the outputs (x, y in the layout, width and
// height in pixels, scale, and "reserved": the room its bars keep on the left, top, right and
// bottom), "j/cursorpos" says where the pointer is, and "dispatch movewindowpixel exact X Y,pid:N"
// moves a process's window.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/os/linux/unix_socket.h"
#include "core/os/linux/window_systems.h"
#include "core/shared/text_checks.h"

namespace vl::os {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Handed to the connection when it is opened; request passes no other limit.
constexpr auto kHyprlandCallLimit = 3s;
// The longest answers taken: the window list, one window, a command's answer ("ok").
constexpr std::size_t kMaxList = 64u << 20;
constexpr std::size_t kMaxWindow = 1u << 20;
constexpr std::size_t kMaxCommandReply = 4096;

// Each call opens its own connection, since the end of an answer is known only by the compositor
// closing it. An error from connecting, writing or reading goes to the caller unchanged. The text
// itself is not judged here: callers compare it with "ok" or parse it.
Result<std::string> request(const std::string& socket_path, std::string_view what, std::size_t cap) {
  auto s = UnixSocket::connect(socket_path, kHyprlandCallLimit);
  if (!s) return std::unexpected(s.error());
  if (auto ok = s->write_all(what); !ok) return std::unexpected(ok.error());
  return s->read_to_end(cap);
}

Result<Json> request_json(const std::string& socket_path, std::string_view what, std::size_t cap) {
  auto body = request(socket_path, what, cap);
  if (!body) return std::unexpected(body.error());
  // The last argument turns exceptions off: a body that does not parse, such as a plain error text
  // or nothing at all, comes back as a discarded value and becomes a Parse error.
  Json j = Json::parse(*body, nullptr, false);
  if (j.is_discarded()) return fail(ErrorKind::Parse, "the compositor's answer is not JSON");
  return j;
}

// Accepts "0x" and 1 to 16 hex digits (3 to 18 characters, enough for 64 bits). A space, comma or
// semicolon cannot pass, so an accepted id stays one argument of a dispatch command.
bool is_address(std::string_view a) {
  if (a.size() < 3 || a.size() > 18 || !a.starts_with("0x")) return false;
  return std::all_of(a.begin() + 2, a.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// None for anything without a usable address. The empty object that "j/activewindow" gives when
// nothing has focus ends here too: its address reads as empty text and is refused.
std::optional<SystemWindow> client_of(const Json& c) {
  if (!c.is_object()) return std::nullopt;
  auto text = [&](const char* key) {
    auto it = c.find(key);
    return it != c.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  SystemWindow w;
  w.id = text("address");
  if (!is_address(w.id)) return std::nullopt;
  // Only an explicit false drops the window; one without the field is kept.
  if (auto m = c.find("mapped"); m != c.end() && m->is_boolean() && !m->get<bool>()) return std::nullopt;
  if (auto pid = c.find("pid"); pid != c.end() && pid->is_number_integer()) {
    auto v = pid->get<std::int64_t>();
    // A pid outside 1 to UINT32_MAX, such as -1, leaves the field at its default and the window
    // still counts.
    if (v > 0 && v <= UINT32_MAX) w.pid = static_cast<std::uint32_t>(v);
  }
  w.title = shown_name_text(text("title"), kWindowTitleUnits);
  w.app_class = shown_name_text(text("class"), kWindowClassUnits);
  return w;
}

// Takes fractions as well and rounds them, so 1919.6 gives 1920. The bound is exclusive and keeps
// the callers' casts to int in range; written as a negated test, it would refuse a NaN too.
std::optional<std::int64_t> integer_of(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!(v > -1e6 && v < 1e6)) return std::nullopt;
  return static_cast<std::int64_t>(std::llround(v));
}

// A monitor of "j/monitors" in layout coordinates; none when it is malformed.
std::optional<DesktopOutput> monitor_of(const Json& m) {
  if (!m.is_object()) return std::nullopt;
  auto x = integer_of(m, "x"), y = integer_of(m, "y"), w = integer_of(m, "width"), h = integer_of(m, "height");
  if (!x || !y || !w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  double scale = 1;
  // Width and height come in pixels and are divided by the scale, while x and y are already layout
  // coordinates: 3840x2160 at scale 1.5 becomes 2560x1440. A missing or tiny scale counts as 1,
  // which also rules out a division by zero.
  if (auto s = m.find("scale"); s != m.end() && s->is_number() && s->get<double>() > 0.1) scale = s->get<double>();
  DesktopOutput out;
  if (auto name = m.find("name"); name != m.end() && name->is_string()) out.name = name->get<std::string>();
  out.frame = DesktopRect{static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(std::lround(*w / scale)),
                          static_cast<int>(std::lround(*h / scale))};
  out.free = out.frame;
  if (auto r = m.find("reserved"); r != m.end() && r->is_array() && r->size() == 4 &&
                                    std::all_of(r->begin(), r->end(), [](const Json& v) { return v.is_number(); })) {
    // A negative reservation counts as none, so the free area never reaches outside the frame.
    const auto edge = [&](std::size_t i) { return std::max(0, static_cast<int>(std::lround((*r)[i].get<double>()))); };
    const int left = edge(0), top = edge(1), right = edge(2), bottom = edge(3);
    // Bars that would leave no room are ignored and the whole frame stays free. With a 2560x1440
    // frame at 0,0 and [0, 40, 0, 0] reserved, the free area starts at 0,40 and measures
    // 2560x1400.
    if (left + right < out.frame.w && top + bottom < out.frame.h)
      out.free = DesktopRect{out.frame.x + left, out.frame.y + top, out.frame.w - left - right,
                             out.frame.h - top - bottom};
  }
  return out;
}

// Keeps only the socket path and no connection between calls. An empty path stands for no instance
// and makes the requests here Unavailable before anything is sent.
class HyprlandWindowSystem final : public WindowSystem {
 public:
  explicit HyprlandWindowSystem(std::string socket_path) : socket_(std::move(socket_path)) {}

  Result<std::vector<SystemWindow>> windows() override {
    if (socket_.empty()) return fail(ErrorKind::Unavailable, "no Hyprland instance");
    auto list = request_json(socket_, "j/clients", kMaxList);
    if (!list) return std::unexpected(list.error());
    if (!list->is_array()) return fail(ErrorKind::Parse, "the compositor's window list is not a list");
    std::vector<std::pair<std::int64_t, SystemWindow>> ranked;
    for (const auto& c : *list) {
      auto w = client_of(c);
      if (!w) continue;
      // A window without a valid focus rank goes behind the ranked ones: ranks 2, 0 and -1 come
      // out as 0, 2, -1.
      std::int64_t rank = INT64_MAX;
      if (auto f = c.find("focusHistoryID"); f != c.end() && f->is_number_integer() && f->get<std::int64_t>() >= 0)
        rank = f->get<std::int64_t>();
      ranked.emplace_back(rank, std::move(*w));
    }
    // Stable, so windows of equal rank, above all the unranked ones, keep the compositor's order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SystemWindow> out;
    for (auto& [rank, w] : ranked) out.push_back(std::move(w));
    return out;
  }

  Result<std::optional<SystemWindow>> active() override {
    if (socket_.empty()) return fail(ErrorKind::Unavailable, "no Hyprland instance");
    auto w = request_json(socket_, "j/activewindow", kMaxWindow);
    if (!w) return std::unexpected(w.error());
    // No focused window is a success without a value, not an error.
    return client_of(*w);
  }

  Status activate(const WindowId& id) override {
    if (socket_.empty()) return fail(ErrorKind::Unavailable, "no Hyprland instance");
    // The id goes into a command text: only an address may.
    if (!is_address(id)) return fail(ErrorKind::NotFound, "not a window of this compositor", id);
    auto reply = request(socket_, "dispatch focuswindow address:" + id, kMaxCommandReply);
    if (!reply) return std::unexpected(reply.error());
    if (*reply == "ok") return {};
    return fail(ErrorKind::NotFound, "the compositor did not focus the window", log_line_text(*reply, 256));
  }

  Result<DesktopOutputs> outputs() override {
    if (socket_.empty()) return fail(ErrorKind::Unavailable, "no Hyprland instance");
    auto list = request_json(socket_, "j/monitors", kMaxWindow);
    if (!list) return std::unexpected(list.error());
    if (!list->is_array()) return fail(ErrorKind::Parse, "the compositor's monitor list is not a list");
    DesktopOutputs out;
    std::optional<std::size_t> focused;
    for (const auto& m : *list) {
      auto output = monitor_of(m);
      if (!output) continue;
      // The index is taken before the push and counts accepted monitors only; the position in the
      // JSON list would be off after a skipped one.
      if (auto f = m.find("focused"); f != m.end() && f->is_boolean() && f->get<bool>()) focused = out.outputs.size();
      out.outputs.push_back(std::move(*output));
    }
    // The pointer is optional: when this request fails or its answer is malformed, the outputs are
    // still returned.
    if (auto cursor = request_json(socket_, "j/cursorpos", kMaxCommandReply); cursor && cursor->is_object()) {
      auto x = integer_of(*cursor, "x"), y = integer_of(*cursor, "y");
      if (x && y) set_pointer_output(out, static_cast<int>(*x), static_cast<int>(*y));
    }
    // The focused monitor is a fallback, used only when the pointer has not settled the current
    // one.
    if (!out.current) out.current = focused;
    return out;
  }

  Status place_window(std::uint32_t pid, std::string_view title, int x, int y) override {
    if (socket_.empty()) return fail(ErrorKind::Unavailable, "no Hyprland instance");
    if (pid == 0) return fail(ErrorKind::NotFound, "no process to place the window of");
    // By its address: a criterion of the process alone would move its dialogs with it.
    auto list = windows();
    if (!list) return std::unexpected(list.error());
    // The list is in focus order, so among several windows with the same pid and title the most
    // recently focused one is moved.
    auto it = std::find_if(list->begin(), list->end(),
                           [&](const SystemWindow& w) { return w.pid == pid && w.title == title; });
    if (it == list->end()) return fail(ErrorKind::NotFound, "the compositor has no such window", std::to_string(pid));
    auto reply = request(socket_,
                         "dispatch movewindowpixel exact " + std::to_string(x) + " " + std::to_string(y) +
                             ",address:" + it->id,
                         kMaxCommandReply);
    if (!reply) return std::unexpected(reply.error());
    if (*reply == "ok") return {};
    return fail(ErrorKind::NotFound, "the compositor did not move the window", *reply);
  }

 private:
  std::string socket_;
};

// Follows links and tells only that a socket file is there, not that a compositor still answers on
// it.
bool socket_exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::string hyprland_socket_path(const SessionEnv& env) {
  const std::string& sig = env.hyprland_signature;
  // The signature becomes one folder name in the path; a slash, "." or ".." would lead to a
  // different folder. The empty result is what the window system takes as no instance.
  if (sig.empty() || sig == "." || sig == ".." || sig.find('/') != std::string::npos) return {};
  const std::string tail = "/hypr/" + sig + "/.socket.sock";
  // The runtime folder is tried first, and /tmp only when no socket is found there.
  if (!env.runtime_dir.empty()) {
    std::string runtime = env.runtime_dir + tail;
    if (socket_exists(runtime)) return runtime;
  }
  std::string legacy = "/tmp" + tail;
  if (socket_exists(legacy)) return legacy;
  // With no socket in either place the path is still not empty, so later requests try to connect
  // and report that error instead of "no Hyprland instance".
  return env.runtime_dir.empty() ? legacy : env.runtime_dir + tail;
}

std::shared_ptr<WindowSystem> make_hyprland_window_system(std::string socket_path) {
  return std::make_shared<HyprlandWindowSystem>(std::move(socket_path));
}

}  // namespace vl::os
