// GNOME Shell lets no program list or activate other programs' windows; our extension's
// service does the one thing needed: ActivateWindow(u pid, s word) -> (b activated) finds the
// nearest process from pid up its parents that owns windows, prefers the window whose title
// holds word, and activates it; Outputs() -> (s json) gives the monitors with their work areas,
// the pointer and the monitor that has it (desktop_outputs_from_json). Without the extension (not installed, not enabled yet) the
// service has no owner and every request is Unavailable.
#include "core/os/linux/dbus.h"
#include "core/os/linux/window_systems.h"
#include "core/shared/text.h"

namespace vl::os {
namespace {

using namespace std::chrono_literals;

constexpr auto kGnomeCallLimit = 3s;

class GnomeWindowSystem final : public WindowSystem {
 public:
  explicit GnomeWindowSystem(std::string bus) : bus_(std::move(bus)) {}

  Result<std::vector<SystemWindow>> windows() override { return no_list(); }
  Result<std::optional<SystemWindow>> active() override { return no_list(); }
  Status activate(const WindowId& id) override {
    return fail(ErrorKind::Unavailable, "GNOME Shell activates windows by process only", id);
  }

  Status activate_process(std::uint32_t pid, std::string_view word) override {
    // A word that is not UTF-8 cannot travel; the process alone still finds a window.
    std::string w = is_valid_utf8(word) && word.find('\0') == std::string_view::npos ? std::string(word) : "";
    auto answer = call("ActivateWindow", {pid, w});
    if (!answer) return std::unexpected(answer.error());
    if (!answer->empty()) {
      if (auto* b = std::get_if<bool>(&answer->front()); b && *b) return {};
    }
    return fail(ErrorKind::NotFound, "GNOME Shell found no window of that process");
  }

  Result<DesktopOutputs> outputs() override {
    auto answer = call("Outputs", {});
    if (!answer) return std::unexpected(answer.error());
    auto* text = answer->empty() ? nullptr : std::get_if<std::string>(&answer->front());
    if (text == nullptr) return fail(ErrorKind::Parse, "GNOME Shell's outputs are not a text");
    return desktop_outputs_from_json(*text);
  }

 private:
  // One method of the extension's service; Unavailable while the extension does not run (an
  // extension of an older version without the method answers UnknownMethod: Unavailable too).
  Result<DBusArgs> call(const char* method, DBusArgs args) {
    auto link = DBusLink::open(bus_);
    if (!link) return std::unexpected(link.error());
    const std::string service(kGnomeShellService);
    if (!link->name_has_owner(service))
      return fail(ErrorKind::Unavailable, "the Vorlane extension of GNOME Shell is not running");
    auto answer = link->call(service, std::string(kGnomeShellPath), std::string(kGnomeShellInterface), method,
                             std::move(args), kGnomeCallLimit);
    if (!answer) {
      const std::string& detail = answer.error().detail;
      if (detail == "org.freedesktop.DBus.Error.ServiceUnknown" || detail == "org.freedesktop.DBus.Error.UnknownMethod")
        return fail(ErrorKind::Unavailable, "the Vorlane extension of GNOME Shell is not running");
      return std::unexpected(answer.error());
    }
    return answer;
  }

  static std::unexpected<Error> no_list() {
    return fail(ErrorKind::Unavailable, "GNOME Shell does not list windows to other programs");
  }
  std::string bus_;
};

}  // namespace

std::shared_ptr<WindowSystem> make_gnome_window_system(std::string bus_address) {
  return std::make_shared<GnomeWindowSystem>(std::move(bus_address));
}

}  // namespace vl::os
