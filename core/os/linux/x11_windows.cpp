// The X11 window system: EWMH over one short display connection per request.
#include <charconv>

#include "core/os/linux/window_systems.h"
#include "core/os/linux/x11.h"
#include "core/shared/text_checks.h"

namespace vl::os {
namespace {

// Takes only a whole nonzero decimal number, the form describe() writes. "4194305" parses;
// "0x400001" stops after its first 0, so the check on `end` rejects it, as it does "12 ". Empty
// text and numbers too large for the type come back as errors in `ec`, and 0 is refused because
// X11 uses it for no window.
std::optional<X11Display::Window> parse_x11_id(const WindowId& id) {
  X11Display::Window w = 0;
  auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), w);
  if (ec != std::errc() || end != id.data() + id.size() || w == 0) return std::nullopt;
  return w;
}

class X11WindowSystem final : public WindowSystem {
 public:
  explicit X11WindowSystem(std::string display) : display_(std::move(display)) {}

  Result<std::vector<SystemWindow>> windows() override {
    auto x = connect();
    if (!x) return std::unexpected(x.error());
    std::vector<SystemWindow> out;
    for (auto w : x->client_windows()) out.push_back(describe(*x, w));
    return out;
  }

  Result<std::optional<SystemWindow>> active() override {
    auto x = connect();
    if (!x) return std::unexpected(x.error());
    auto w = x->active_window();
    // No active window is a success with an empty value, so callers can tell it from a failed
    // connection.
    if (!w) return std::optional<SystemWindow>();
    return std::optional<SystemWindow>(describe(*x, *w));
  }

  Status activate(const WindowId& id) override {
    // Checked before connecting, so a malformed id gives NotFound even when the display is
    // unreachable.
    auto w = parse_x11_id(id);
    if (!w) return fail(ErrorKind::NotFound, "not a window of this display", id);
    auto x = connect();
    if (!x) return std::unexpected(x.error());
    return x->activate(*w);
  }

 private:
  Result<X11Display> connect() {
    // An empty name is not replaced by DISPLAY here, unlike in open_x11_hotkeys.
    if (display_.empty()) return fail(ErrorKind::Unavailable, "no X11 display");
    return X11Display::open(display_);
  }

  static SystemWindow describe(X11Display& x, X11Display::Window w) {
    SystemWindow out;
    out.id = std::to_string(w);
    // 0 stands for an unknown process.
    out.pid = x.window_pid(w).value_or(0);
    out.title = shown_name_text(x.window_title(w), kWindowTitleUnits);
    out.app_class = shown_name_text(x.window_class(w), kWindowClassUnits);
    out.machine = x.window_machine(w);
    return out;
  }

  std::string display_;
};

}  // namespace

std::shared_ptr<WindowSystem> make_x11_window_system(std::string display) {
  return std::make_shared<X11WindowSystem>(std::move(display));
}

}  // namespace vl::os
