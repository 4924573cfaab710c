// sway and i3 over their IPC socket: a message is "i3-ipc", the payload's length and the
// message type (32-bit, the machine's byte order), then the payload; the reply has the same
// header. GET_TREE (4) gives the tree of containers, whose views carry "pid", "name" and
// "app_id" (Wayland) or "window_properties" (X11); RUN_COMMAND (0) runs a command and answers
// a list of {"success": bool}.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "core/os/linux/unix_socket.h"
#include "core/os/linux/window_systems.h"
#include "core/shared/text_checks.h"

namespace vl::os {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

constexpr std::string_view kMagic = "i3-ipc";
constexpr std::uint32_t kRunCommand = 0;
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
  w.title = shown_name_text(text_of(node, "name"), kWindowTitleUnits);
  std::string app_class = text_of(node, "app_id");
  if (app_class.empty()) {
    auto props = node.find("window_properties");
    if (props != node.end() && props->is_object()) app_class = text_of(*props, "class");
  }
  w.app_class = shown_name_text(app_class, kWindowClassUnits);
  return w;
}

// Walks the tree with each container's children in its focus order (most recent first), so
// the views come out most recently focused first. The walk keeps its own stack instead of
// recursing, since a peer may nest containers as deep as it likes, and ranks children through
// a map of the focus list, since a container may hold as many children as it likes.
void collect(const Json& root, std::vector<SystemWindow>& out, std::optional<SystemWindow>* focused) {
  std::vector<const Json*> stack{&root};
  std::vector<const Json*> children;
  std::unordered_map<std::int64_t, std::size_t> order;
  while (!stack.empty()) {
    const Json& node = *stack.back();
    stack.pop_back();
    if (!node.is_object()) continue;
    if (is_view(node)) {
      SystemWindow w = view_of(node);
      if (w.id.empty()) continue;
      auto f = node.find("focused");
      if (focused && f != node.end() && f->is_boolean() && f->get<bool>()) *focused = w;
      out.push_back(std::move(w));
      continue;
    }
    children.clear();
    for (const char* key : {"nodes", "floating_nodes"}) {
      auto list = node.find(key);
      if (list == node.end() || !list->is_array()) continue;
      for (const auto& c : *list) children.push_back(&c);
    }
    if (children.empty()) continue;
    order.clear();
    if (auto f = node.find("focus"); f != node.end() && f->is_array())
      for (const auto& id : *f)
        if (id.is_number_integer()) order.try_emplace(id.get<std::int64_t>(), order.size());
    auto rank = [&](const Json* c) {
      auto id = c->find("id");
      if (id == c->end() || !id->is_number_integer()) return order.size();
      auto at = order.find(id->get<std::int64_t>());
      return at == order.end() ? order.size() : at->second;
    };
    std::vector<std::pair<std::size_t, const Json*>> ranked;
    ranked.reserve(children.size());
    for (const Json* c : children) ranked.emplace_back(rank(c), c);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The stack gives back last in first: push the least recent first.
    for (auto it = ranked.rbegin(); it != ranked.rend(); ++it) stack.push_back(it->second);
  }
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
    if (reply->is_array() && !reply->empty() && (*reply)[0].is_object()) {
      auto ok = (*reply)[0].find("success");
      if (ok != (*reply)[0].end() && ok->is_boolean() && ok->get<bool>()) return {};
    }
    return fail(ErrorKind::NotFound, "the window manager found no such window", id);
  }

 private:
  std::string socket_;
};

}  // namespace

std::shared_ptr<WindowSystem> make_i3_window_system(std::string socket_path) {
  return std::make_shared<I3WindowSystem>(std::move(socket_path));
}

}  // namespace vl::os
