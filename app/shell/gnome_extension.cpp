#include "app/shell/gnome_extension.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QString>

#include <array>
#include <cctype>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/shell/gnome_extension_sources.h"
#include "app/shell/desktop.h"
#include "core/os/child.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/text.h"

namespace vl::app {
namespace {

constexpr int kFirstModuleShell = 45;
// The shells each form was written for (and tried on, where one was at hand).
constexpr std::array<int, 2> kLegacyShells{43, 44};
constexpr std::array<int, 5> kModuleShells{45, 46, 47, 48, 49};
constexpr std::string_view kServiceMark = "/* service.js */";

// The entry file with the shared part put where it marks it.
std::string entry_with_service(std::string_view entry) {
  const std::size_t mark = entry.find(kServiceMark);
  std::string out(entry.substr(0, mark));
  out += gnome_sources::kService;
  if (mark != std::string_view::npos) out += entry.substr(mark + kServiceMark.size());
  return out;
}

}  // namespace

bool is_gnome_desktop(std::string_view current_desktop) { return os::names_desktop(current_desktop, "gnome"); }

std::optional<int> gnome_shell_major(std::string_view version_output) {
  constexpr std::string_view kPrefix = "GNOME Shell ";
  const std::size_t at = version_output.find(kPrefix);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = version_output.substr(at + kPrefix.size());
  int major = 0;
  std::size_t digits = 0;
  while (digits < rest.size() && digits < 4 && std::isdigit(static_cast<unsigned char>(rest[digits]))) {
    major = major * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits == 4 || major == 0) return std::nullopt;
  return major;
}

std::optional<int> installed_gnome_shell_major() {
  auto tool = os::find_executable("gnome-shell", env_or_empty("PATH"));
  if (!tool) return std::nullopt;
  const std::vector<std::string> argv{*tool, "--version"};
  os::ChildOptions options;
  options.limit = std::chrono::seconds(10);
  auto ran = os::run_process(argv, options);
  if (!ran || !ran->success()) return std::nullopt;
  return gnome_shell_major(ran->out);
}

GnomeExtensionFiles gnome_extension_files(int major) {
  const bool module = major >= kFirstModuleShell;
  std::vector<std::string> versions;
  auto add = [&versions](int v) {
    const std::string text = std::to_string(v);
    if (std::find(versions.begin(), versions.end(), text) == versions.end()) versions.push_back(text);
  };
  if (module) {
    for (int v : kModuleShells) add(v);
  } else {
    for (int v : kLegacyShells) add(v);
  }
  add(major);
  nlohmann::ordered_json metadata;
  metadata["uuid"] = std::string(kGnomeExtensionUuid);
  metadata["name"] = "Vorlane";
  metadata["description"] =
      "Lets the Vorlane board bring an agent's terminal to the front and open with its global shortcut.";
  metadata["shell-version"] = versions;
  metadata["url"] = "https://vorlane.app";
  return {metadata.dump(2) + "\n",
          entry_with_service(module ? gnome_sources::kModuleEntry : gnome_sources::kLegacyEntry)};
}

std::string gnome_extension_folder(std::string_view home) {
  std::string data = env_or_empty("XDG_DATA_HOME");
  if (data.empty() || data.front() != '/') data = join_path(join_path(home, ".local"), "share");
  return join_path(join_path(join_path(data, "gnome-shell"), "extensions"), kGnomeExtensionUuid);
}

Result<bool> install_gnome_extension(const std::string& folder, int major) {
  if (auto made = ensure_dir(folder); !made) return std::unexpected(made.error());
  const GnomeExtensionFiles files = gnome_extension_files(major);
  bool wrote = false;
  for (const auto& [name, text] : {std::pair<const char*, const std::string&>{"metadata.json", files.metadata},
                                   std::pair<const char*, const std::string&>{"extension.js", files.extension}}) {
    const std::string path = join_path(folder, name);
    if (try_read_file(path) == text) continue;
    // The shell reads the files as the user; nothing in them is private.
    if (auto written = write_file_atomic(path, text, 0644); !written) return std::unexpected(written.error());
    wrote = true;
  }
  return wrote;
}

bool gnome_extension_running(const std::string& address) {
  const std::string bus_address = address.empty() ? env_or_empty("DBUS_SESSION_BUS_ADDRESS") : address;
  if (bus_address.empty()) return false;
  const QString qaddress = QString::fromStdString(bus_address);
  QDBusConnection bus = QDBusConnection::connectToBus(qaddress, QStringLiteral("vorlane-gnome-") + qaddress);
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  return bus.interface()->isServiceRegistered(QString::fromUtf8(kGnomeShellService.data(),
                                                                static_cast<qsizetype>(kGnomeShellService.size())));
}

std::string gnome_extension_hint() {
  return localize(
      "GNOME 에서 창을 앞으로 가져오고 단축키를 잡으려면 Vorlane 의 GNOME Shell 확장을 켜세요: 터미널에서 "
      "gnome-extensions enable vorlane@vorlane.app — 다음에 로그인할 때부터 됩니다.",
      "To bring windows to the front and use the shortcut on GNOME, turn on Vorlane's GNOME Shell extension: run "
      "gnome-extensions enable vorlane@vorlane.app in a terminal — it takes effect after your next login.");
}

bool gnome_wayland_session() {
  const bool wayland = !env_or_empty("WAYLAND_DISPLAY").empty() || to_lower_ascii(env_or_empty("XDG_SESSION_TYPE")) == "wayland";
  return wayland && is_gnome_desktop(env_or_empty("XDG_CURRENT_DESKTOP"));
}

std::string gnome_extension_note() {
  if (!gnome_wayland_session() || gnome_extension_running()) return {};
  return gnome_extension_hint();
}

void notice_gnome_extension_once(const std::string& data_home) {
  const std::string marker = join_path(data_home, "gnome-extension.noticed");
  if (link_status(marker)) return;
  const std::string note = gnome_extension_note();
  if (note.empty()) return;
  post_notification("Vorlane", note);
  (void)write_file_atomic(marker, now_iso() + "\n");
}

void put_gnome_extension_in_place(std::string_view home, const std::function<void(std::string_view)>& log) {
  if (!is_gnome_desktop(env_or_empty("XDG_CURRENT_DESKTOP"))) return;
  const std::optional<int> major = installed_gnome_shell_major();
  if (!major) {
    log("GNOME Shell 판을 몰라 확장을 놓지 않았다");
    return;
  }
  const std::string folder = gnome_extension_folder(home);
  auto put = install_gnome_extension(folder, *major);
  if (!put) {
    log("GNOME Shell 확장을 못 놓았다: " + put.error().to_string());
  } else if (*put) {
    log("GNOME Shell " + std::to_string(*major) + " 확장 놓음 → " + folder);
  }
}

}  // namespace vl::app
