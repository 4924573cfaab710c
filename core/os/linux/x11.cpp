/*
 * Queries and steers an X11 window manager through the function table of the xcb library. Opening
 * connects, finds the root window of the chosen screen, looks up the atoms and checks for an EWMH
 * manager; the other methods rely on that root and those atoms. Reads go through property(), with
 * cardinals() on top for lists of 32-bit values, and each one waits for the server's reply. A
 * failed read shows as none or empty, so a vanished window looks like one without the property. A
 * moved-from display has no Impl and may just be assigned to or destroyed.
 */
#include "core/os/linux/x11.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/os/linux/xcb_library.h"

namespace vl::os {
namespace {

// A copy of a property's value that outlives the server's reply. `format` is the size of one item
// in bits (8, 16 or 32), and the readers check it before they interpret `bytes`.
struct Property {
  std::uint32_t type = 0;
  std::uint8_t format = 0;
  std::string bytes;
};

}  // namespace

struct X11Display::Impl {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  // Filled by open(); an atom stays 0 when the server did not answer for it.
  xcb_atom_t net_active = 0, net_clients = 0, net_stacking = 0, net_pid = 0;
  xcb_atom_t net_supported = 0, net_check = 0, net_wm_name = 0, utf8_string = 0;

  // Also covers the early returns in open(): xcb wants even a connection that failed to be
  // disconnected.
  ~Impl() {
    if (conn) xcb_library().disconnect(conn);
  }

  xcb_atom_t atom(const char* name) {
    const XcbLibrary& x = xcb_library();
    // The 0 asks the server to create the atom if it does not exist yet, so a name nobody has used
    // still gets a number.
    auto cookie = x.intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* r = x.intern_atom_reply(conn, cookie, nullptr);
    if (!r) return 0;
    xcb_atom_t a = r->atom;
    std::free(r);
    return a;
  }

  std::optional<Property> property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
    const XcbLibrary& x = xcb_library();
    // The length counts 4-byte units, so at most 262144 bytes are fetched and a longer value is
    // cut. The first 0 leaves the property on the window.
    auto cookie = x.get_property(conn, 0, w, prop, type, 0, 1u << 16);
    xcb_get_property_reply_t* r = x.get_property_reply(conn, cookie, nullptr);
    if (!r) return std::nullopt;  // the window is gone, or the request was refused
    std::optional<Property> out;
    // No type means the window lacks the property. A property of another type than the one asked
    // for comes back with its real type and no bytes, so it gives a Property with an empty value.
    if (r->type != XCB_NONE) {
      int len = x.property_length(r);
      const char* v = static_cast<const char*>(x.property_value(r));
      // The value lies inside the reply, so it has to be copied before the reply is freed.
      out = Property{r->type, r->format, std::string(v, v + std::max(len, 0))};
    }
    std::free(r);
    return out;
  }

  std::vector<std::uint32_t> cardinals(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
    std::vector<std::uint32_t> out;
    auto p = property(w, prop, type);
    if (!p || p->format != 32) return out;
    // xcb packs 32-bit items into 4 bytes each, whatever the size of a long: 12 bytes give 3
    // values.
    out.resize(p->bytes.size() / 4);
    // An empty list has no buffer, and memcpy takes no null pointer even for no bytes.
    if (!out.empty()) std::memcpy(out.data(), p->bytes.data(), out.size() * 4);
    return out;
  }
};

X11Display::X11Display(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defined here because deleting an Impl needs its full
// definition, which the header does not have.
X11Display::X11Display(X11Display&&) noexcept = default;
X11Display& X11Display::operator=(X11Display&&) noexcept = default;
X11Display::~X11Display() = default;

Result<X11Display> X11Display::open(const std::string& display) {
  const XcbLibrary& x = xcb_library();
  if (!x.ok) return fail(ErrorKind::Unavailable, "the X11 client library is not installed");
  auto impl = std::make_unique<Impl>();
  int screen_no = 0;
  impl->conn = x.connect(display.c_str(), &screen_no);
  // xcb hands back a connection object even when connecting failed, so the error state has to be
  // asked for as well.
  if (!impl->conn || x.has_error(impl->conn))
    return fail(ErrorKind::Unavailable, "cannot reach the X11 display", display);
  auto it = x.roots(x.get_setup(impl->conn));
  // The screen number comes from the display name: ":0.1" gives 1 and steps once. A number past
  // the last screen runs `rem` down to 0 and fails below.
  for (int i = 0; i < screen_no && it.rem > 0; ++i) x.screen_next(&it);
  if (it.rem <= 0 || !it.data) return fail(ErrorKind::Unavailable, "no X11 screen", display);
  impl->root = it.data->root;

  impl->net_active = impl->atom("_NET_ACTIVE_WINDOW");
  impl->net_clients = impl->atom("_NET_CLIENT_LIST");
  impl->net_stacking = impl->atom("_NET_CLIENT_LIST_STACKING");
  impl->net_pid = impl->atom("_NET_WM_PID");
  impl->net_supported = impl->atom("_NET_SUPPORTED");
  impl->net_check = impl->atom("_NET_SUPPORTING_WM_CHECK");
  impl->net_wm_name = impl->atom("_NET_WM_NAME");
  impl->utf8_string = impl->atom("UTF8_STRING");

  // An EWMH window manager names a check window and lists _NET_ACTIVE_WINDOW as supported.
  auto check = impl->cardinals(impl->root, impl->net_check, XCB_ATOM_WINDOW);
  auto supported = impl->cardinals(impl->root, impl->net_supported, XCB_ATOM_ATOM);
  if (check.empty() || std::find(supported.begin(), supported.end(), impl->net_active) == supported.end())
    return fail(ErrorKind::Unavailable, "no EWMH window manager on the X11 display", display);
  return X11Display(std::move(impl));
}

std::optional<X11Display::Window> X11Display::active_window() {
  auto v = impl_->cardinals(impl_->root, impl_->net_active, XCB_ATOM_WINDOW);
  // The manager may keep the property and set it to 0 while no window is active.
  if (v.empty() || v[0] == 0) return std::nullopt;
  return v[0];
}

std::vector<X11Display::Window> X11Display::client_windows() {
  auto v = impl_->cardinals(impl_->root, impl_->net_stacking, XCB_ATOM_WINDOW);
  // Some managers offer just the plain client list. EWMH orders it by first mapping, oldest first,
  // so the reversal then puts the newest window first.
  if (v.empty()) v = impl_->cardinals(impl_->root, impl_->net_clients, XCB_ATOM_WINDOW);
  std::reverse(v.begin(), v.end());  // the stacking list runs bottom to top
  return v;
}

// The client sets this number itself, and it counts on the client's own host: compare
// window_machine() before matching it with a local process.
std::optional<std::uint32_t> X11Display::window_pid(Window w) {
  auto v = impl_->cardinals(w, impl_->net_pid, XCB_ATOM_CARDINAL);
  if (v.empty() || v[0] == 0) return std::nullopt;
  return v[0];
}

std::string X11Display::window_class(Window w) {
  auto p = impl_->property(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
  if (!p || p->format != 8) return {};
  // "instance\0class\0"
  const std::string& b = p->bytes;
  std::size_t nul = b.find('\0');
  if (nul == std::string::npos) return {};
  std::size_t end = b.find('\0', nul + 1);
  // For "xterm\0XTerm\0" the NULs are at 5 and 11, which gives five characters from 6, "XTerm".
  // Without the closing NUL the rest of the value is taken.
  return b.substr(nul + 1, (end == std::string::npos ? b.size() : end) - nul - 1);
}

std::string X11Display::window_title(Window w) {
  // Atom 0 is no valid property, and as a type it would mean any type, so both atoms must be known
  // before asking.
  if (impl_->net_wm_name && impl_->utf8_string) {
    auto p = impl_->property(w, impl_->net_wm_name, impl_->utf8_string);
    if (p && p->format == 8 && !p->bytes.empty()) return p->bytes;
  }
  // WM_NAME may come as STRING or COMPOUND_TEXT; any type is taken as it is.
  auto p = impl_->property(w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
  if (!p || p->format != 8) return {};
  return p->bytes;
}

std::string X11Display::window_machine(Window w) {
  auto p = impl_->property(w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_GET_PROPERTY_TYPE_ANY);
  if (!p || p->format != 8) return {};
  // Some clients count the closing NUL as part of the value; left in, it would spoil a comparison
  // with a host name.
  std::string host = p->bytes;
  while (!host.empty() && host.back() == '\0') host.pop_back();
  return host;
}

// Sends a request to the root window, where the manager listens through the two substructure
// masks. Success means the server took the event, not that the window is active now; the server
// does not check `w` inside it, so a stale window goes unnoticed here.
Status X11Display::activate(Window w) {
  const XcbLibrary& x = xcb_library();
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = w;
  ev.type = impl_->net_active;
  ev.data.data32[0] = 2;  // the request comes from a pager-like tool, which WMs honour
  ev.data.data32[1] = XCB_CURRENT_TIME;
  // The third value names the sender's own active window; 0 says it has none.
  ev.data.data32[2] = 0;
  auto cookie = x.send_event(impl_->conn, 0, impl_->root,
                             XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                             reinterpret_cast<const char*>(&ev));
  // Waits for the server's verdict; null means no error, and an error object is ours to free.
  if (xcb_generic_error_t* e = x.request_check(impl_->conn, cookie)) {
    std::free(e);
    return fail(ErrorKind::Io, "the window manager refused the activation");
  }
  return {};
}

}  // namespace vl::os
