// sway and i3 over their IPC socket: a message is "i3-ipc", the payload's length and the
// message type (32-bit, the machine's byte order), then the payload; the reply has the same
// header. GET_TREE (4) gives the tree of containers, whose views carry "pid", "name" and
// "app_id" (Wayland) or "window_properties" (X11); RUN_COMMAND (0) runs a command and answers
// a list of {"success": bool}. GET_OUTPUTS (3) gives the outputs' rectangles and which has
// the focus (sway), GET_WORKSPACES (1) each visible workspace's rectangle: its output less
// the bars, the area windows may use.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/os/linux/unix_socket.h"
#include "core/os/linux/window_systems.h"

namespace vl::os {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

constexpr std::string_view kMagic = "i3-ipc";
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kGetWorkspaces = 1;
constexpr std::uint32_t kGetOutputs = 3;
constexpr std::uint32_t kGetTree = 4;
constexpr auto kLimit = 3s;
constexpr std::size_t kMaxReply = 64u << 20;

Result<Json> request(const std::string& socket_path, std::uint32_t type, std::string_view payload) {
  auto s = UnixSocket::connect(socket_path, kLimit);
  if (!s) return std::unexpected(s.error());
  std::string msg(kMagic);
  const auto len = static_cast<std::uint32_t>(payload.size());
  msg.append(reinterpret_cast<const char*>(&len), 4);
  msg.append(reinterpret_cast<const char*>(&type), 4);
  msg.append(payload);
  if (auto ok = s->write_all(msg); !ok) return std::unexpected(ok.error());
  auto header = s->read_exact(kMagic.size() + 8);
  if (!header) return std::unexpected(header.error());
  if (!header->starts_with(kMagic)) return fail(ErrorKind::Parse, "the window manager's answer is not i3-ipc");
  std::uint32_t body_len = 0, body_type = 0;
  std::memcpy(&body_len, header->data() + kMagic.size(), 4);
  std::memcpy(&body_type, header->data() + kMagic.size() + 4, 4);
  if (body_type != type || body_len > kMaxReply)
    return fail(ErrorKind::Parse, "the window manager answered another request");
  auto body = s->read_exact(body_len);
  if (!body) return std::unexpected(body.error());
  Json j = Json::parse(*body, nullptr, false);
  if (j.is_discarded()) return fail(ErrorKind::Parse, "the window manager's answer is not JSON");
  return j;
}

std::string text_of(const Json& node, const char* key) {
  auto it = node.find(key);
  return it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A view: a container that shows a program's window (it has a process id, or an X11 window).
bool is_view(const Json& node) {
  auto pid = node.find("pid");
  if (pid != node.end() && pid->is_number_integer() && pid->get<std::int64_t>() > 0) return true;
  auto xw = node.find("window");
  return xw != node.end() && xw->is_number_integer() && xw->get<std::int64_t>() > 0;
}

SystemWindow view_of(const Json& node) {
  SystemWindow w;
  auto id = node.find("id");
  if (id != node.end() && id->is_number_integer()) w.id = std::to_string(id->get<std::int64_t>());
  auto pid = node.find("pid");
  if (pid != node.end() && pid->is_number_integer()) {
    auto v = pid->get<std::int64_t>();
    if (v > 0 && v <= UINT32_MAX) w.pid = static_cast<std::uint32_t>(v);
  }
  w.title = text_of(node, "name");
  w.app_class = text_of(node, "app_id");
  if (w.app_class.empty()) {
    auto props = node.find("window_properties");
    if (props != node.end() && props->is_object()) w.app_class = text_of(*props, "class");
  }
  return w;
}

// Walks the tree with each container's children in its focus order (most recent first), so
// the views come out most recently focused first.
void collect(const Json& node, std::vector<SystemWindow>& out, std::optional<SystemWindow>* focused) {
  if (!node.is_object()) return;
  if (is_view(node)) {
    SystemWindow w = view_of(node);
    if (w.id.empty()) return;
    auto f = node.find("focused");
    if (focused && f != node.end() && f->is_boolean() && f->get<bool>()) *focused = w;
    out.push_back(std::move(w));
    return;
  }
  std::vector<const Json*> children;
  for (const char* key : {"nodes", "floating_nodes"}) {
    auto list = node.find(key);
    if (list == node.end() || !list->is_array()) continue;
    for (const auto& c : *list) children.push_back(&c);
  }
  std::vector<std::int64_t> order;
  if (auto f = node.find("focus"); f != node.end() && f->is_array())
    for (const auto& id : *f)
      if (id.is_number_integer()) order.push_back(id.get<std::int64_t>());
  auto rank = [&](const Json* c) {
    auto id = c->find("id");
    if (id == c->end() || !id->is_number_integer()) return order.size();
    auto at = std::find(order.begin(), order.end(), id->get<std::int64_t>());
    return static_cast<std::size_t>(at - order.begin());
  };
  std::stable_sort(children.begin(), children.end(), [&](const Json* a, const Json* b) { return rank(a) < rank(b); });
  for (const Json* c : children) collect(*c, out, focused);
}

std::optional<DesktopRect> rect_of(const Json& node) {
  auto r = node.find("rect");
  if (r == node.end() || !r->is_object()) return std::nullopt;
  auto number = [&](const char* key) -> std::optional<int> {
    auto it = r->find(key);
    if (it == r->end() || !it->is_number_integer()) return std::nullopt;
    const auto v = it->get<std::int64_t>();
    if (v < -1'000'000 || v > 1'000'000) return std::nullopt;
    return static_cast<int>(v);
  };
  auto x = number("x"), y = number("y"), w = number("width"), h = number("height");
  if (!x || !y || !w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  return DesktopRect{*x, *y, *w, *h};
}

bool flag_of(const Json& node, const char* key) {
  auto it = node.find(key);
  return it != node.end() && it->is_boolean() && it->get<bool>();
}

// Whether a RUN_COMMAND reply says that every command succeeded.
bool command_succeeded(const Json& reply) {
  if (!reply.is_array() || reply.empty()) return false;
  return std::all_of(reply.begin(), reply.end(), [](const Json& r) { return r.is_object() && flag_of(r, "success"); });
}

class I3WindowSystem final : public WindowSystem {
 public:
  explicit I3WindowSystem(std::string socket_path) : socket_(std::move(socket_path)) {}

  Result<std::vector<SystemWindow>> windows() override {
    auto tree = request(socket_, kGetTree, "");
    if (!tree) return std::unexpected(tree.error());
    std::vector<SystemWindow> out;
    collect(*tree, out, nullptr);
    return out;
  }

  Result<std::optional<SystemWindow>> active() override {
    auto tree = request(socket_, kGetTree, "");
    if (!tree) return std::unexpected(tree.error());
    std::vector<SystemWindow> all;
    std::optional<SystemWindow> focused;
    collect(*tree, all, &focused);
    return focused;
  }

  Status activate(const WindowId& id) override {
    // The id goes into a command text: only a container number may.
    if (id.empty() || id.size() > 19 || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return fail(ErrorKind::NotFound, "not a window of this window manager", id);
    auto reply = request(socket_, kRunCommand, "[con_id=" + id + "] focus");
    if (!reply) return std::unexpected(reply.error());
    if (command_succeeded(*reply)) return {};
    return fail(ErrorKind::NotFound, "the window manager found no such window", id);
  }

  Result<DesktopOutputs> outputs() override {
    auto outputs = request(socket_, kGetOutputs, "");
    if (!outputs) return std::unexpected(outputs.error());
    auto spaces = request(socket_, kGetWorkspaces, "");
    if (!spaces) return std::unexpected(spaces.error());
    if (!outputs->is_array() || !spaces->is_array())
      return fail(ErrorKind::Parse, "the window manager's outputs are not a list");
    DesktopOutputs out;
    for (const Json& o : *outputs) {
      if (!o.is_object() || !flag_of(o, "active")) continue;
      auto frame = rect_of(o);
      if (!frame) continue;
      if (flag_of(o, "focused")) out.current = out.outputs.size();
      out.outputs.push_back(DesktopOutput{text_of(o, "name"), *frame, *frame});
    }
    for (const Json& ws : *spaces) {
      if (!ws.is_object() || !flag_of(ws, "visible")) continue;
      const std::string output = text_of(ws, "output");
      auto area = rect_of(ws);
      for (std::size_t i = 0; i < out.outputs.size(); ++i) {
        if (out.outputs[i].name != output) continue;
        if (area) out.outputs[i].free = *area;
        // i3 marks the focused workspace only.
        if (flag_of(ws, "focused")) out.current = i;
      }
    }
    return out;
  }

  Status place_window(std::uint32_t pid, int x, int y) override {
    return run_on_process(pid, "move absolute position " + std::to_string(x) + " " + std::to_string(y));
  }

  Status size_window(std::uint32_t pid, int width, int height) override {
    if (width <= 0 || height <= 0) return fail(ErrorKind::Invalid, "not a window size");
    return run_on_process(pid, "resize set " + std::to_string(width) + " " + std::to_string(height));
  }

  Result<DesktopRect> window_frame(std::uint32_t pid) override {
    if (pid == 0) return fail(ErrorKind::NotFound, "no process to find the window of");
    auto tree = request(socket_, kGetTree, "");
    if (!tree) return std::unexpected(tree.error());
    // Depth first with a list of its own: a deep tree costs no stack.
    std::vector<const Json*> pending{&*tree};
    while (!pending.empty()) {
      const Json* node = pending.back();
      pending.pop_back();
      if (!node->is_object()) continue;
      if (auto p = node->find("pid"); p != node->end() && p->is_number_integer() && p->get<std::int64_t>() == pid) {
        if (auto rect = rect_of(*node)) return *rect;
      }
      for (const char* key : {"nodes", "floating_nodes"}) {
        auto list = node->find(key);
        if (list == node->end() || !list->is_array()) continue;
        for (const Json& child : *list) pending.push_back(&child);
      }
    }
    return fail(ErrorKind::NotFound, "the window manager found no window of the process", std::to_string(pid));
  }

 private:
  // One command for the windows of a process (the command is ours; only the number varies).
  Status run_on_process(std::uint32_t pid, const std::string& command) {
    if (pid == 0) return fail(ErrorKind::NotFound, "no process to place the window of");
    auto reply = request(socket_, kRunCommand, "[pid=" + std::to_string(pid) + "] " + command);
    if (!reply) return std::unexpected(reply.error());
    if (command_succeeded(*reply)) return {};
    return fail(ErrorKind::NotFound, "the window manager found no window of the process", std::to_string(pid));
  }

  std::string socket_;
};

}  // namespace

std::shared_ptr<WindowSystem> make_i3_window_system(std::string socket_path) {
  return std::make_shared<I3WindowSystem>(std::move(socket_path));
}

}  // namespace vl::os
