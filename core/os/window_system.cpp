/*
 * Turns a JSON report of outputs and the session's environment variables into the window layer's
 * plain values. The report is read field by field, and an output without a usable frame is dropped
 * instead of failing the whole report. The pointer then decides the current output, with the
 * reported active index as fallback. Separately, the session variables are copied into a record,
 * and the route is chosen from that record alone, so it can be tried with made-up values.
 */
#include "core/os/window_system.h"

#include <nlohmann/json.hpp>

#include "core/shared/env.h"
#include "core/shared/text.h"

namespace vl::os {

bool names_desktop(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    auto colon = list.find(':');
    // With no colon left, substr takes the whole rest, so the last name is compared before the
    // loop ends.
    if (to_lower_ascii(list.substr(0, colon)) == to_lower_ascii(name)) return true;
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return false;
}

namespace {

using Json = nlohmann::ordered_json;

std::optional<int> coordinate(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  // The bound keeps the cast, and later sums such as f.x + f.w, well inside int.
  if (!(v > -1e6 && v < 1e6)) return std::nullopt;
  // The cast cuts toward zero, so the half is added away from zero first: 10.5 gives 11 and -10.5
  // gives -11.
  return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5);
}

std::optional<DesktopRect> rect_in(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_object()) return std::nullopt;
  auto x = coordinate(*it, "x"), y = coordinate(*it, "y"), w = coordinate(*it, "width"), h = coordinate(*it, "height");
  if (!x || !y || !w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  return DesktopRect{*x, *y, *w, *h};
}

}  // namespace

Result<DesktopOutputs> desktop_outputs_from_json(std::string_view text) {
  const Json j = Json::parse(text, nullptr, false);
  if (!j.is_object()) return fail(ErrorKind::Parse, "the outputs are not an object");
  auto list = j.find("outputs");
  if (list == j.end() || !list->is_array()) return fail(ErrorKind::Parse, "the outputs are not a list");
  DesktopOutputs out;
  std::optional<std::size_t> active;
  const auto wanted = coordinate(j, "active");
  for (std::size_t i = 0; i < list->size(); ++i) {
    const Json& o = (*list)[i];
    if (!o.is_object()) continue;
    auto frame = rect_in(o, "frame");
    if (!frame) continue;
    DesktopOutput output{"", *frame, rect_in(o, "free").value_or(*frame)};
    if (auto name = o.find("name"); name != o.end() && name->is_string()) output.name = name->get<std::string>();
    // "active" counts entries as reported, skipped ones included, while `current` indexes the kept
    // ones. If entry 0 has no frame, a reported 1 becomes index 0. An active entry that is itself
    // skipped leaves none.
    if (wanted && *wanted >= 0 && static_cast<std::size_t>(*wanted) == i) active = out.outputs.size();
    out.outputs.push_back(std::move(output));
  }
  if (auto p = j.find("pointer"); p != j.end() && p->is_object()) {
    auto x = coordinate(*p, "x"), y = coordinate(*p, "y");
    if (x && y) set_pointer_output(out, *x, *y);
  }
  if (!out.current) out.current = active;
  return out;
}

void set_pointer_output(DesktopOutputs& outputs, int x, int y) {
  for (std::size_t i = 0; i < outputs.outputs.size(); ++i) {
    const DesktopRect& f = outputs.outputs[i].frame;
    // Right and bottom edges are exclusive: of two 1920-wide outputs side by side, x = 1920
    // belongs only to the second. Where frames overlap, the first listed wins.
    if (x >= f.x && x < f.x + f.w && y >= f.y && y < f.y + f.h) {
      outputs.current = i;
      outputs.by_pointer = true;
      return;
    }
  }
}

SessionEnv session_env_from_process() {
  SessionEnv env;
  env.display = env_or_empty("DISPLAY");
  env.wayland_display = env_or_empty("WAYLAND_DISPLAY");
  env.session_type = env_or_empty("XDG_SESSION_TYPE");
  env.current_desktop = env_or_empty("XDG_CURRENT_DESKTOP");
  env.swaysock = env_or_empty("SWAYSOCK");
  env.i3sock = env_or_empty("I3SOCK");
  env.hyprland_signature = env_or_empty("HYPRLAND_INSTANCE_SIGNATURE");
  env.runtime_dir = env_or_empty("XDG_RUNTIME_DIR");
  return env;
}

WindowRoute choose_window_route(const SessionEnv& env) {
  const bool wayland = !env.wayland_display.empty() || env.session_type == "wayland";
  if (!env.swaysock.empty()) return WindowRoute::Sway;
  // i3's tree names no process ids, while i3 itself speaks EWMH; sway sets I3SOCK as well.
  if (!env.i3sock.empty() && (wayland || env.display.empty())) return WindowRoute::Sway;
  if (!env.hyprland_signature.empty()) return WindowRoute::Hyprland;
  if (wayland) {
    if (names_desktop(env.current_desktop, "KDE")) return WindowRoute::KWin;
    if (names_desktop(env.current_desktop, "GNOME")) return WindowRoute::Gnome;
    // Other compositors keep XWayland windows out of reach of EWMH activation as well.
    return WindowRoute::None;
  }
  if (!env.display.empty()) return WindowRoute::X11;
  return WindowRoute::None;
}

}  // namespace vl::os
