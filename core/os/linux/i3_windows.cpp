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
#include <optional>
#include <string>
#include <vector>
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
constexpr std::uint32_t kGetWorkspaces = 1;
constexpr std::uint32_t kGetOutputs = 3;
constexpr std::uint32_t kGetTree = 4;
constexpr auto kI3CallLimit = 3s;
constexpr std::size_t kMaxReply = 64u << 20;

// One request and its answer's body, at most kMaxReply bytes.
Result<std::string> request_body(const std::string& socket_path, std::uint32_t type, std::string_view payload) {
  auto s = UnixSocket::connect(socket_path, kI3CallLimit);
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
  return s->read_exact(body_len);
}

Result<Json> request(const std::string& socket_path, std::uint32_t type, std::string_view payload) {
  auto body = request_body(socket_path, type, payload);
  if (!body) return std::unexpected(body.error());
  Json j = Json::parse(*body, nullptr, false);
  if (j.is_discarded()) return fail(ErrorKind::Parse, "the window manager's answer is not JSON");
  return j;
}

// A container of the tree with only what a look-up needs. A field that the container lacks,
// or holds with another type, reads as absent.
struct Container {
  std::optional<std::int64_t> id, pid, window;
  std::string name, app_id, x11_class;
  bool focused = false;
  std::vector<std::uint32_t> nodes, floating_nodes;  // children, as indexes of the tree
  std::vector<std::int64_t> focus;                   // children's ids, most recent first

  // A view: a container that shows a program's window (it has a process id, or an X11 window).
  bool is_view() const { return (pid && *pid > 0) || (window && *window > 0); }
};

// Reads GET_TREE's answer into Containers as the parser goes, without a document of every key
// of every container: a real tree carries dozens of keys per container that a look-up never
// reads. Nesting costs a frame on a stack of its own, never the thread's stack.
class TreeReader {
 public:
  std::vector<Container> tree;  // the root first, when the answer is an object

  bool null() { return scalar(Value{}); }
  bool boolean(bool v) { return scalar(Value{.is_bool = true, .flag = v}); }
  bool number_integer(std::int64_t v) { return scalar(Value{.is_int = true, .number = v}); }
  bool number_unsigned(std::uint64_t v) { return scalar(Value{.is_int = true, .number = static_cast<std::int64_t>(v)}); }
  bool number_float(double, const std::string&) { return scalar(Value{}); }
  bool string(std::string& v) { return scalar(Value{.text = &v}); }
  bool binary(Json::binary_t&) { return scalar(Value{}); }

  bool key(std::string& k) {
    if (!frames_.empty()) frames_.back().key = std::move(k);
    return true;
  }

  bool start_object(std::size_t) {
    if (frames_.empty()) return open(Frame::Node, add());
    Frame& top = frames_.back();
    if (top.kind == Frame::Children) {
      const std::uint32_t child = add();
      Container& parent = tree[frames_.back().at];
      (frames_.back().floating ? parent.floating_nodes : parent.nodes).push_back(child);
      return open(Frame::Node, child);
    }
    if (top.kind == Frame::Node && top.key == "window_properties") {
      tree[top.at].x11_class.clear();
      return open(Frame::Properties, top.at);
    }
    if (top.kind == Frame::Node) forget(top);
    return open(Frame::Skipped, 0);
  }

  bool start_array(std::size_t) {
    if (!frames_.empty() && frames_.back().kind == Frame::Node) {
      Frame& top = frames_.back();
      Container& node = tree[top.at];
      if (top.key == "nodes" || top.key == "floating_nodes") {
        const bool floating = top.key == "floating_nodes";
        (floating ? node.floating_nodes : node.nodes).clear();
        open(Frame::Children, top.at);
        frames_.back().floating = floating;
        return true;
      }
      if (top.key == "focus") {
        node.focus.clear();
        return open(Frame::Focus, top.at);
      }
      forget(top);
    }
    return open(Frame::Skipped, 0);
  }

  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  struct Value {
    bool is_bool = false, flag = false, is_int = false;
    std::int64_t number = 0;
    std::string* text = nullptr;
  };
  struct Frame {
    enum Kind { Node, Properties, Children, Focus, Skipped } kind;
    std::uint32_t at;  // the container it belongs to
    std::string key;   // the key of the value that comes next (Node, Properties)
    bool floating = false;
  };

  std::uint32_t add() {
    tree.emplace_back();
    return static_cast<std::uint32_t>(tree.size() - 1);
  }
  bool open(Frame::Kind kind, std::uint32_t at) {
    frames_.push_back(Frame{kind, at, {}, false});
    return true;
  }
  bool close() {
    if (!frames_.empty()) frames_.pop_back();
    return true;
  }

  // A key's later value replaces an earlier one, whatever its type.
  void forget(const Frame& top) {
    Container& node = tree[top.at];
    const std::string& k = top.key;
    if (k == "id") node.id.reset();
    else if (k == "pid") node.pid.reset();
    else if (k == "window") node.window.reset();
    else if (k == "name") node.name.clear();
    else if (k == "app_id") node.app_id.clear();
    else if (k == "focused") node.focused = false;
    else if (k == "window_properties") node.x11_class.clear();
    else if (k == "nodes") node.nodes.clear();
    else if (k == "floating_nodes") node.floating_nodes.clear();
    else if (k == "focus") node.focus.clear();
  }

  bool scalar(const Value& v) {
    if (frames_.empty()) return true;
    Frame& top = frames_.back();
    Container& node = tree[top.at];
    switch (top.kind) {
      case Frame::Node:
        forget(top);
        if (v.is_int && top.key == "id") node.id = v.number;
        else if (v.is_int && top.key == "pid") node.pid = v.number;
        else if (v.is_int && top.key == "window") node.window = v.number;
        else if (v.text && top.key == "name") node.name = std::move(*v.text);
        else if (v.text && top.key == "app_id") node.app_id = std::move(*v.text);
        else if (v.is_bool && top.key == "focused") node.focused = v.flag;
        break;
      case Frame::Properties:
        if (top.key == "class") node.x11_class = v.text ? std::move(*v.text) : std::string();
        break;
      case Frame::Focus:
        if (v.is_int) node.focus.push_back(v.number);
        break;
      case Frame::Children:
      case Frame::Skipped:
        break;
    }
    return true;
  }

  std::vector<Frame> frames_;
};

SystemWindow view_of(const Container& node) {
  SystemWindow w;
  if (node.id) w.id = std::to_string(*node.id);
  if (node.pid && *node.pid > 0 && *node.pid <= UINT32_MAX) w.pid = static_cast<std::uint32_t>(*node.pid);
  w.title = shown_name_text(node.name, kWindowTitleUnits);
  w.app_class = shown_name_text(node.app_id.empty() ? node.x11_class : node.app_id, kWindowClassUnits);
  return w;
}

// Walks the tree with each container's children in its focus order (most recent first), so
// the views come out most recently focused first. The walk keeps its own stack instead of
// recursing, since a peer may nest containers as deep as it likes, and ranks children through
// a map of the focus list, since a container may hold as many children as it likes.
void collect(const std::vector<Container>& tree, std::vector<SystemWindow>& out, std::optional<SystemWindow>* focused) {
  if (tree.empty()) return;
  std::vector<std::uint32_t> stack{0};
  std::unordered_map<std::int64_t, std::size_t> order;
  std::vector<std::pair<std::size_t, std::uint32_t>> ranked;
  while (!stack.empty()) {
    const Container& node = tree[stack.back()];
    stack.pop_back();
    if (node.is_view()) {
      if (!node.id) continue;
      SystemWindow w = view_of(node);
      if (focused && node.focused) *focused = w;
      out.push_back(std::move(w));
      continue;
    }
    if (node.nodes.empty() && node.floating_nodes.empty()) continue;
    order.clear();
    for (std::int64_t id : node.focus) order.try_emplace(id, order.size());
    ranked.clear();
    for (const auto* list : {&node.nodes, &node.floating_nodes}) {
      for (std::uint32_t c : *list) {
        const auto at = tree[c].id ? order.find(*tree[c].id) : order.end();
        ranked.emplace_back(at == order.end() ? order.size() : at->second, c);
      }
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The stack gives back last in first: push the least recent first.
    for (auto it = ranked.rbegin(); it != ranked.rend(); ++it) stack.push_back(it->second);
  }
}

Result<std::vector<Container>> get_tree(const std::string& socket_path) {
  auto body = request_body(socket_path, kGetTree, "");
  if (!body) return std::unexpected(body.error());
  TreeReader reader;
  // A container takes a few hundred bytes of the answer at the least.
  reader.tree.reserve(body->size() / 256);
  if (!Json::sax_parse(body->data(), body->data() + body->size(), &reader))
    return fail(ErrorKind::Parse, "the window manager's answer is not JSON");
  return std::move(reader.tree);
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

std::string string_of(const Json& node, const char* key) {
  auto it = node.find(key);
  return it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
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
    auto tree = get_tree(socket_);
    if (!tree) return std::unexpected(tree.error());
    std::vector<SystemWindow> out;
    collect(*tree, out, nullptr);
    return out;
  }

  Result<std::optional<SystemWindow>> active() override {
    auto tree = get_tree(socket_);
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
      out.outputs.push_back(DesktopOutput{string_of(o, "name"), *frame, *frame});
    }
    for (const Json& ws : *spaces) {
      if (!ws.is_object() || !flag_of(ws, "visible")) continue;
      const std::string output = string_of(ws, "output");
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

  Status place_window(std::uint32_t pid, std::string_view title, int x, int y) override {
    return run_on_view(pid, title, "move absolute position " + std::to_string(x) + " " + std::to_string(y));
  }

  Status size_window(std::uint32_t pid, std::string_view title, int width, int height) override {
    if (width <= 0 || height <= 0) return fail(ErrorKind::Invalid, "not a window size");
    return run_on_view(pid, title, "resize set " + std::to_string(width) + " " + std::to_string(height));
  }

  Result<DesktopRect> window_frame(std::uint32_t pid, std::string_view title) override {
    auto view = find_view(pid, title);
    if (!view) return std::unexpected(view.error());
    if (!view->rect) return fail(ErrorKind::NotFound, "the window manager gives the window no place", std::string(title));
    return *view->rect;
  }

 private:
  struct View {
    std::int64_t id = 0;
    std::optional<DesktopRect> rect;
  };

  // The view of process `pid` named `title`. A criterion of the process alone would also
  // take its dialogs: a question would be moved and sized with the board, under it.
  Result<View> find_view(std::uint32_t pid, std::string_view title) {
    if (pid == 0) return fail(ErrorKind::NotFound, "no process to find the window of");
    auto tree = request(socket_, kGetTree, "");
    if (!tree) return std::unexpected(tree.error());
    // Depth first with a list of its own: a deep tree costs no stack.
    std::vector<const Json*> pending{&*tree};
    while (!pending.empty()) {
      const Json* node = pending.back();
      pending.pop_back();
      if (!node->is_object()) continue;
      auto p = node->find("pid");
      auto id = node->find("id");
      if (p != node->end() && p->is_number_integer() && p->get<std::int64_t>() == pid && id != node->end() &&
          id->is_number_integer() && string_of(*node, "name") == title)
        return View{id->get<std::int64_t>(), rect_of(*node)};
      for (const char* key : {"nodes", "floating_nodes"}) {
        auto list = node->find(key);
        if (list == node->end() || !list->is_array()) continue;
        for (const Json& child : *list) pending.push_back(&child);
      }
    }
    return fail(ErrorKind::NotFound, "the window manager found no such window of the process", std::to_string(pid));
  }

  // One command for that view (the command is ours; only the numbers vary).
  Status run_on_view(std::uint32_t pid, std::string_view title, const std::string& command) {
    auto view = find_view(pid, title);
    if (!view) return std::unexpected(view.error());
    auto reply = request(socket_, kRunCommand, "[con_id=" + std::to_string(view->id) + "] " + command);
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
