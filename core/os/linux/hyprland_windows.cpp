// Hyprland over its request socket: one request per connection, the answer until the
// compositor closes it. "j/clients" lists the windows as JSON (address "0x…", pid, title,
// class, focusHistoryID: 0 for the most recently focused), "j/activewindow" gives the
// focused one (an empty object when none has focus), "dispatch focuswindow address:0x…"
// focuses one and answers "ok".
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/os/linux/unix_socket.h"
#include "core/os/linux/window_systems.h"
#include "core/shared/text_checks.h"

namespace vl::os {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

constexpr auto kLimit = 3s;
// The longest answers taken: the window list, one window, a command's answer ("ok").
constexpr std::size_t kMaxList = 64u << 20;
constexpr std::size_t kMaxWindow = 1u << 20;
constexpr std::size_t kMaxCommandReply = 4096;

Result<std::string> request(const std::string& socket_path, std::string_view what, std::size_t cap) {
  auto s = UnixSocket::connect(socket_path, kLimit);
  if (!s) return std::unexpected(s.error());
  if (auto ok = s->write_all(what); !ok) return std::unexpected(ok.error());
  return s->read_to_end(cap);
}

Result<Json> request_json(const std::string& socket_path, std::string_view what, std::size_t cap) {
  auto body = request(socket_path, what, cap);
  if (!body) return std::unexpected(body.error());
  Json j = Json::parse(*body, nullptr, false);
  if (j.is_discarded()) return fail(ErrorKind::Parse, "the compositor's answer is not JSON");
  return j;
}

bool is_address(std::string_view a) {
  if (a.size() < 3 || a.size() > 18 || !a.starts_with("0x")) return false;
  return std::all_of(a.begin() + 2, a.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

std::optional<SystemWindow> client_of(const Json& c) {
  if (!c.is_object()) return std::nullopt;
  auto text = [&](const char* key) {
    auto it = c.find(key);
    return it != c.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  SystemWindow w;
  w.id = text("address");
  if (!is_address(w.id)) return std::nullopt;
  if (auto m = c.find("mapped"); m != c.end() && m->is_boolean() && !m->get<bool>()) return std::nullopt;
  if (auto pid = c.find("pid"); pid != c.end() && pid->is_number_integer()) {
    auto v = pid->get<std::int64_t>();
    if (v > 0 && v <= UINT32_MAX) w.pid = static_cast<std::uint32_t>(v);
  }
  w.title = shown_name_text(text("title"), kWindowTitleUnits);
  w.app_class = shown_name_text(text("class"), kWindowClassUnits);
  return w;
}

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
      std::int64_t rank = INT64_MAX;
      if (auto f = c.find("focusHistoryID"); f != c.end() && f->is_number_integer() && f->get<std::int64_t>() >= 0)
        rank = f->get<std::int64_t>();
      ranked.emplace_back(rank, std::move(*w));
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SystemWindow> out;
    for (auto& [rank, w] : ranked) out.push_back(std::move(w));
    return out;
  }

  Result<std::optional<SystemWindow>> active() override {
    if (socket_.empty()) return fail(ErrorKind::Unavailable, "no Hyprland instance");
    auto w = request_json(socket_, "j/activewindow", kMaxWindow);
    if (!w) return std::unexpected(w.error());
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

 private:
  std::string socket_;
};

bool socket_exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::string hyprland_socket_path(const SessionEnv& env) {
  const std::string& sig = env.hyprland_signature;
  if (sig.empty() || sig == "." || sig == ".." || sig.find('/') != std::string::npos) return {};
  const std::string tail = "/hypr/" + sig + "/.socket.sock";
  if (!env.runtime_dir.empty()) {
    std::string runtime = env.runtime_dir + tail;
    if (socket_exists(runtime)) return runtime;
  }
  std::string legacy = "/tmp" + tail;
  if (socket_exists(legacy)) return legacy;
  return env.runtime_dir.empty() ? legacy : env.runtime_dir + tail;
}

std::shared_ptr<WindowSystem> make_hyprland_window_system(std::string socket_path) {
  return std::make_shared<HyprlandWindowSystem>(std::move(socket_path));
}

}  // namespace vl::os
