#include "core/os/linux/x11_blur.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/os/linux/xcb_library.h"

namespace vl::os {
namespace {

constexpr const char* kBlurAtom = "_KDE_NET_WM_BLUR_BEHIND_REGION";

// A connection to one display, kept open from one call to the next (kept_connection).
struct Connection {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  int screen = 0;
  // An atom names the same thing for as long as the server runs: each is asked for once.
  std::map<std::string, xcb_atom_t> interned;

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (conn) xcb_library().disconnect(conn);
  }

  // An atom that need not exist yet is created; 0 when the server does not answer.
  xcb_atom_t atom(const std::string& name) {
    if (const auto it = interned.find(name); it != interned.end()) return it->second;
    const XcbLibrary& x = xcb_library();
    auto cookie = x.intern_atom(conn, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    xcb_intern_atom_reply_t* r = x.intern_atom_reply(conn, cookie, nullptr);
    if (!r) return 0;
    xcb_atom_t a = r->atom;
    std::free(r);
    if (a != 0) interned.emplace(name, a);
    return a;
  }

  // Whether window `w` carries property `prop` (of any type, also empty).
  bool has_property(xcb_window_t w, xcb_atom_t prop) {
    const XcbLibrary& x = xcb_library();
    xcb_list_properties_reply_t* r = x.list_properties_reply(conn, x.list_properties(conn, w), nullptr);
    if (!r) return false;
    const xcb_atom_t* names = x.list_properties_atoms(r);
    const int n = std::max(x.list_properties_atoms_length(r), 0);
    const bool found = std::find(names, names + n, prop) != names + n;
    std::free(r);
    return found;
  }

  std::vector<std::uint32_t> atoms(xcb_window_t w, xcb_atom_t prop) {
    const XcbLibrary& x = xcb_library();
    std::vector<std::uint32_t> out;
    auto cookie = x.get_property(conn, 0, w, prop, XCB_ATOM_ATOM, 0, 1u << 16);
    xcb_get_property_reply_t* r = x.get_property_reply(conn, cookie, nullptr);
    if (!r) return out;
    if (r->type == XCB_ATOM_ATOM && r->format == 32) {
      int len = std::max(x.property_length(r), 0);
      out.resize(static_cast<std::size_t>(len) / 4);
      if (!out.empty()) std::memcpy(out.data(), x.property_value(r), out.size() * 4);
    }
    std::free(r);
    return out;
  }
};

Status open_connection(Connection& c, const std::string& display) {
  const XcbLibrary& x = xcb_library();
  if (!x.ok) return fail(ErrorKind::Unavailable, "the X11 client library is not installed");
  c.conn = x.connect(display.empty() ? nullptr : display.c_str(), &c.screen);
  if (!c.conn || x.has_error(c.conn)) return fail(ErrorKind::Unavailable, "cannot reach the X11 display", display);
  auto it = x.roots(x.get_setup(c.conn));
  for (int i = 0; i < c.screen && it.rem > 0; ++i) x.screen_next(&it);
  if (it.rem <= 0 || !it.data) return fail(ErrorKind::Unavailable, "no X11 screen", display);
  c.root = it.data->root;
  return {};
}

// The connections kept open, by display name: opening one takes the server's whole setup
// and a handshake, which a busy display answers in milliseconds, on every opening of the
// board. Never closed: the process ends with them.
struct KeptConnections {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<Connection>> by_display;
};

KeptConnections& kept_connections() {
  static auto* kept = new KeptConnections;
  return *kept;
}

// Runs `ask` on the kept connection to `display` (opened when there is none yet, or the last
// one broke), under the lock; once more on a new connection when the kept one broke meanwhile
// (the server went away and another took its place), so that a broken connection's missing
// replies never read as answers.
template <typename Ask>
auto on_kept_connection(const std::string& display, Ask&& ask) -> decltype(ask(std::declval<Connection&>())) {
  const XcbLibrary& x = xcb_library();
  if (!x.ok) return fail(ErrorKind::Unavailable, "the X11 client library is not installed");
  const char* variable = display.empty() ? std::getenv("DISPLAY") : nullptr;
  const std::string name = display.empty() ? std::string(variable != nullptr ? variable : "") : display;
  KeptConnections& kept = kept_connections();
  std::lock_guard lock(kept.mutex);
  std::unique_ptr<Connection>& slot = kept.by_display[name];
  for (int attempt = 0;; ++attempt) {
    if (!slot || x.has_error(slot->conn)) {
      slot = std::make_unique<Connection>();
      if (auto ok = open_connection(*slot, display); !ok) {
        slot.reset();
        return std::unexpected(ok.error());
      }
    }
    auto answer = ask(*slot);
    if (!x.has_error(slot->conn) || attempt > 0) {
      if (x.has_error(slot->conn)) {
        slot.reset();
        return fail(ErrorKind::Unavailable, "the X11 display closed the connection", display);
      }
      return answer;
    }
  }
}

}  // namespace

Result<X11Compositing> x11_compositing(const std::string& display) {
  return on_kept_connection(display, [](Connection& c) -> Result<X11Compositing> {
    const XcbLibrary& x = xcb_library();
    X11Compositing out;
    if (xcb_atom_t cm = c.atom("_NET_WM_CM_S" + std::to_string(c.screen))) {
      auto cookie = x.selection_owner(c.conn, cm);
      if (xcb_get_selection_owner_reply_t* r = x.selection_owner_reply(c.conn, cookie, nullptr)) {
        out.composited = r->owner != XCB_NONE;
        std::free(r);
      }
    }
    if (out.composited) {
      const xcb_atom_t blur = c.atom(kBlurAtom);
      const auto supported = c.atoms(c.root, c.atom("_NET_SUPPORTED"));
      out.blur = blur != 0 && (std::find(supported.begin(), supported.end(), blur) != supported.end() ||
                               c.has_property(c.root, blur));
    }
    return out;
  });
}

Status set_x11_blur_behind(const std::string& display, std::uint32_t window, bool on) {
  return on_kept_connection(display, [window, on](Connection& c) -> Status {
    const XcbLibrary& x = xcb_library();
    const xcb_atom_t blur = c.atom(kBlurAtom);
    if (blur == 0) return fail(ErrorKind::Io, "the X11 server did not name the blur property");
    // No rectangles: the compositor blurs behind the whole window.
    auto cookie = on ? x.change_property(c.conn, XCB_PROP_MODE_REPLACE, window, blur, XCB_ATOM_CARDINAL, 32, 0, nullptr)
                     : x.delete_property(c.conn, window, blur);
    if (xcb_generic_error_t* e = x.request_check(c.conn, cookie)) {
      std::free(e);
      return fail(ErrorKind::Io, "the X11 server refused the blur property");
    }
    return {};
  });
}

}  // namespace vl::os
