/*
 * Writes a GNOME Shell extension into the user's data folder, adds it to the shell's enabled list
 * through gsettings, and builds the texts that tell the user what is still missing. Set-up runs
 * from put_gnome_extension_in_place: find the shell's major version, write the files, then turn
 * the extension on unless a marker in the data folder shows that this was settled before. The same
 * marker's text steers notice_gnome_extension_once, so the turned-on notice can come only after
 * set-up has written it. The settings as last read sit in one mutex-guarded cache, so that the
 * hint runs gsettings only when nothing has been read yet.
 */
#include "app/shell/gnome_extension.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QString>

#include <array>
#include <cctype>
#include <mutex>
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
  // Without the mark, find gives npos: the first substr then takes the whole entry, the shared
  // part lands at its end, and the tail below is skipped, since npos plus the mark's length would
  // wrap round.
  const std::size_t mark = entry.find(kServiceMark);
  std::string out(entry.substr(0, mark));
  out += gnome_sources::kService;
  if (mark != std::string_view::npos) out += entry.substr(mark + kServiceMark.size());
  return out;
}

}  // namespace

bool is_gnome_desktop(std::string_view current_desktop) { return os::names_desktop(current_desktop, "gnome"); }

// Reads the digits right after the prefix and stops at the first other character, so "GNOME Shell
// 43.9" gives 43. The prefix may stand anywhere in the output, which lets other lines come before
// it.
std::optional<int> gnome_shell_major(std::string_view version_output) {
  constexpr std::string_view kPrefix = "GNOME Shell ";
  const std::size_t at = version_output.find(kPrefix);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = version_output.substr(at + kPrefix.size());
  int major = 0;
  std::size_t digits = 0;
  // The cap of four digits keeps the sum far from overflow. Reaching it counts as unreadable: 999
  // is accepted, while 1000 or anything longer gives none, as do 0 and a missing number.
  while (digits < rest.size() && digits < 4 && std::isdigit(static_cast<unsigned char>(rest[digits]))) {
    major = major * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits == 4 || major == 0) return std::nullopt;
  return major;
}

// A missing program, a failed run and an unreadable printout all come back as the same empty
// result, which put_gnome_extension_in_place takes as a reason to install nothing.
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
  // Skips a version that is already listed, so that adding the running shell's own version at the
  // end never makes a duplicate.
  auto add = [&versions](int v) {
    const std::string text = std::to_string(v);
    if (std::find(versions.begin(), versions.end(), text) == versions.end()) versions.push_back(text);
  };
  if (module) {
    for (int v : kModuleShells) add(v);
  } else {
    for (int v : kLegacyShells) add(v);
  }
  // The running version goes in last, whether or not the form's list knows it: 50 gives 45 to 49
  // and then 50, 42 gives 43, 44 and then 42, and 47 changes nothing.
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
  // A relative XDG_DATA_HOME is treated like an unset one; using it would make the folder depend
  // on the working directory.
  if (data.empty() || data.front() != '/') data = join_path(join_path(home, ".local"), "share");
  return join_path(join_path(join_path(data, "gnome-shell"), "extensions"), kGnomeExtensionUuid);
}

// Compares before writing, so a repeated start with the same texts touches no file and returns
// false. The first failure ends the loop; metadata.json may then be in place already, and the next
// call skips it and goes on to extension.js.
Result<bool> install_gnome_extension(const std::string& folder, int major) {
  if (auto made = ensure_dir(folder); !made) return std::unexpected(made.error());
  const GnomeExtensionFiles files = gnome_extension_files(major);
  bool wrote = false;
  for (const auto& [name, text] : {std::pair<const char*, const std::string&>{"metadata.json", files.metadata},
                                   std::pair<const char*, const std::string&>{"extension.js", files.extension}}) {
    const std::string path = join_path(folder, name);
    // A file that could not be read holds no text to match, so it goes on to the write like one
    // with old contents.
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
  // The connection's name contains the address, because Qt keeps connections by name: asking about
  // another bus must not get the connection of the first one.
  QDBusConnection bus = QDBusConnection::connectToBus(qaddress, QStringLiteral("vorlane-gnome-") + qaddress);
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  // Asks the bus daemon whether the name has an owner and sends nothing to the extension itself.
  // The size is passed along because a string_view does not promise a terminating zero.
  return bus.interface()->isServiceRegistered(QString::fromUtf8(kGnomeShellService.data(),
                                                                static_cast<qsizetype>(kGnomeShellService.size())));
}

namespace {

constexpr std::string_view kShellSchema = "org.gnome.shell";
constexpr std::string_view kTurnedOnMarker = "gnome-extension.turned-on";

// `gsettings` with `args`; its printout when it ran and succeeded.
std::optional<std::string> run_gsettings(std::vector<std::string> args) {
  auto tool = os::find_executable("gsettings", env_or_empty("PATH"));
  if (!tool) return std::nullopt;
  // Callers pass only the arguments; the path found becomes the first element, as the program to
  // run.
  args.insert(args.begin(), *tool);
  os::ChildOptions options;
  options.limit = std::chrono::seconds(10);
  auto ran = os::run_process(args, options);
  if (!ran || !ran->success()) return std::nullopt;
  return ran->out;
}

std::optional<std::string> shell_key(std::string_view key) {
  return run_gsettings({"get", std::string(kShellSchema), std::string(key)});
}

bool listed(const std::vector<std::string>& list) {
  return std::find(list.begin(), list.end(), kGnomeExtensionUuid) != list.end();
}

}  // namespace

// Strict on purpose, because turn_on_gnome_extension writes the parsed list back: text not fully
// understood gives none rather than a shortened list. "['a', 'b']" gives a and b, while "[]" and
// "@as []" give an empty list, which is a success and not the same as none.
std::optional<std::vector<std::string>> parse_gvariant_strings(std::string_view text) {
  text = js_trim(text);
  if (text.starts_with("@as ")) text = js_trim(text.substr(4));
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  std::vector<std::string> items;
  std::size_t at = 0;
  auto skip_spaces = [&] {
    while (at < text.size() && text[at] == ' ') ++at;
  };
  skip_spaces();
  while (at < text.size()) {
    // Either quote may open an item, and only the same one closes it, so "it's" in double quotes
    // is read as one item with the apostrophe inside.
    const char quote = text[at];
    if (quote != '\'' && quote != '"') return std::nullopt;
    std::string item;
    ++at;
    bool closed = false;
    while (at < text.size()) {
      char c = text[at++];
      if (c == quote) {
        closed = true;
        break;
      }
      if (c == '\\') {
        // Only the escapes of quotes and the backslash are read; any other is left unread, so
        // that a list is never written back changed.
        if (at >= text.size() || (text[at] != '\\' && text[at] != '\'' && text[at] != '"')) return std::nullopt;
        c = text[at++];
      }
      item += c;
    }
    // The text ran out inside an item, as in ['a, where the closing bracket was cut off as the
    // list's end but no quote followed.
    if (!closed) return std::nullopt;
    items.push_back(std::move(item));
    skip_spaces();
    if (at == text.size()) break;
    // After an item only a comma or the end may follow, so ['a' 'b'] gives none.
    if (text[at] != ',') return std::nullopt;
    ++at;
    skip_spaces();
    if (at == text.size()) return std::nullopt;  // a trailing comma
  }
  return items;
}

// Writes each item in single quotes and escapes just the backslash and the single quote, the
// reverse of what parse_gvariant_strings undoes: it's becomes 'it\'s', and an empty list becomes
// [].
std::string gvariant_strings(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items) {
    // Longer than the opening bracket means an item was written before; even an empty item adds
    // its two quotes, so the separator is never missed.
    if (out.size() > 1) out += ", ";
    out += '\'';
    for (char c : item) {
      if (c == '\\' || c == '\'') out += '\\';
      out += c;
    }
    out += '\'';
  }
  return out + "]";
}

namespace {

// The settings as last read: the hint shows on the interface thread (the status menu, the
// settings), and each read runs gsettings three times.
struct ReadShellSettings {
  std::mutex mutex;
  // Kept apart from the settings because a failed read is remembered too: read is then true with
  // no settings, and the hint does not run gsettings again.
  bool read = false;
  std::optional<GnomeShellSettings> settings;
};

ReadShellSettings& read_shell_settings() {
  static ReadShellSettings last;
  return last;
}

void remember_shell_settings(const std::optional<GnomeShellSettings>& settings) {
  ReadShellSettings& last = read_shell_settings();
  std::lock_guard lock(last.mutex);
  last.read = true;
  last.settings = settings;
}

// All three keys must be readable, otherwise there is no result: with one missing, the caller
// could not tell whether the user had turned the extension off.
std::optional<GnomeShellSettings> read_shell_settings_now() {
  const auto enabled = shell_key("enabled-extensions");
  const auto disabled = shell_key("disabled-extensions");
  const auto off = shell_key("disable-user-extensions");
  if (!enabled || !disabled || !off) return std::nullopt;
  GnomeShellSettings settings;
  auto enabled_list = parse_gvariant_strings(*enabled);
  auto disabled_list = parse_gvariant_strings(*disabled);
  if (!enabled_list || !disabled_list) return std::nullopt;
  settings.enabled = std::move(*enabled_list);
  settings.disabled = std::move(*disabled_list);
  // The printout is trimmed first because gsettings ends it with a line feed, and "true" would not
  // match otherwise.
  settings.user_extensions_off = js_trim(*off) == "true";
  return settings;
}

std::optional<GnomeShellSettings> last_gnome_shell_settings() {
  {
    // The inner block ends the lock before read_gnome_shell_settings is called. That function
    // takes the same mutex to store its answer, and std::mutex cannot be locked twice by one
    // thread.
    ReadShellSettings& last = read_shell_settings();
    std::lock_guard lock(last.mutex);
    if (last.read) return last.settings;
  }
  return read_gnome_shell_settings();
}

}  // namespace

std::optional<GnomeShellSettings> read_gnome_shell_settings() {
  std::optional<GnomeShellSettings> settings = read_shell_settings_now();
  remember_shell_settings(settings);
  return settings;
}

// Always works from a fresh read, not the cache, since the whole list is written back and an older
// copy would undo changes made since. The order of the checks decides the answer: the general
// switch comes first, and an extension in both lists counts as turned off by the user.
GnomeExtensionSwitch turn_on_gnome_extension() {
  std::optional<GnomeShellSettings> settings = read_gnome_shell_settings();
  if (!settings) return GnomeExtensionSwitch::Unreadable;
  if (settings->user_extensions_off) return GnomeExtensionSwitch::UserExtensionsOff;
  if (listed(settings->disabled)) return GnomeExtensionSwitch::TurnedOffByUser;
  if (listed(settings->enabled)) return GnomeExtensionSwitch::AlreadyOn;
  settings->enabled.emplace_back(kGnomeExtensionUuid);
  // When the write fails, the cache still holds the list as it was read, because the new entry was
  // added only to this function's copy.
  if (!run_gsettings({"set", std::string(kShellSchema), "enabled-extensions", gvariant_strings(settings->enabled)})) {
    return GnomeExtensionSwitch::Unreadable;
  }
  // Stores the list with the new entry, so that the hint says the extension is turned on without
  // another read.
  remember_shell_settings(settings);
  return GnomeExtensionSwitch::TurnedOn;
}

// Picks one of three texts from the settings as last read. The last one covers everything else:
// settings that could not be read, an extension that is not listed, and one the user turned off.
std::string gnome_extension_hint() {
  const std::optional<GnomeShellSettings> settings = last_gnome_shell_settings();
  if (settings && settings->user_extensions_off) {
    return localize(
        "GNOME 에서 사용자 확장이 꺼져 있어 (org.gnome.shell 의 disable-user-extensions) Vorlane 의 GNOME Shell 확장이 "
        "창을 앞으로 가져오거나 단축키를 잡을 수 없습니다. 켜려면 터미널에서 gsettings set org.gnome.shell "
        "disable-user-extensions false 를 실행하고 Vorlane 를 다시 시작하세요.",
        "User extensions are turned off in GNOME (disable-user-extensions of org.gnome.shell), so Vorlane's GNOME "
        "Shell extension can't bring windows to the front or hold the shortcut. To allow it, run gsettings set "
        "org.gnome.shell disable-user-extensions false in a terminal and start Vorlane again.");
  }
  if (settings && listed(settings->enabled) && !listed(settings->disabled)) {
    return localize(
        "Vorlane 의 GNOME Shell 확장이 켜져 있습니다. 로그아웃했다가 다시 로그인하면 GNOME 이 확장을 시작하고, 그때부터 창을 "
        "앞으로 가져오고 단축키를 잡습니다.",
        "Vorlane's GNOME Shell extension is turned on. GNOME starts it when you log out and back in; from then on "
        "it brings windows to the front and holds the shortcut.");
  }
  return localize(
      "GNOME 에서 창을 앞으로 가져오고 단축키를 잡으려면 Vorlane 의 GNOME Shell 확장을 켜세요: 터미널에서 "
      "gnome-extensions enable vorlane@vorlane.app — 확장이 없다고 하면 로그아웃했다가 다시 로그인한 뒤 한 번 더 실행하세요.",
      "To bring windows to the front and use the shortcut on GNOME, turn on Vorlane's GNOME Shell extension: run "
      "gnome-extensions enable vorlane@vorlane.app in a terminal — if it says the extension does not exist, log out "
      "and back in and run it again.");
}

bool gnome_wayland_session() {
  // Either variable is enough to count as Wayland: a non-empty WAYLAND_DISPLAY, or wayland in any
  // case as the session type.
  const bool wayland = !env_or_empty("WAYLAND_DISPLAY").empty() || to_lower_ascii(env_or_empty("XDG_SESSION_TYPE")) == "wayland";
  return wayland && is_gnome_desktop(env_or_empty("XDG_CURRENT_DESKTOP"));
}

std::string gnome_extension_note() {
  if (!gnome_wayland_session() || gnome_extension_running()) return {};
  return gnome_extension_hint();
}

void notice_gnome_extension_once(const std::string& data_home) {
  const std::string marker = join_path(data_home, "gnome-extension.noticed");
  // That it was turned on is said once of its own, also after a hint said what kept it off.
  const std::string turned_on_marker = join_path(data_home, "gnome-extension.turned-on.noticed");
  // Only a marker that begins with "turned on " counts. The other texts
  // put_gnome_extension_in_place writes there, "already on" and "turned off by the user", lead to
  // the ordinary note below.
  const bool turned_on = try_read_file(join_path(data_home, kTurnedOnMarker)).value_or("").starts_with("turned on ");
  if (turned_on && is_gnome_desktop(env_or_empty("XDG_CURRENT_DESKTOP"))) {
    if (link_status(turned_on_marker)) return;
    post_notification(
        "Vorlane",
        gnome_extension_running()
            ? localize("Vorlane 가 GNOME Shell 확장을 켰습니다: 창을 앞으로 가져오고 단축키를 잡습니다. 끄려면: "
                       "gnome-extensions disable vorlane@vorlane.app",
                       "Vorlane turned on its GNOME Shell extension, which brings windows to the front and holds the "
                       "shortcut. To turn it off: gnome-extensions disable vorlane@vorlane.app")
            : localize("Vorlane 가 GNOME Shell 확장을 켰습니다: 다음에 로그인할 때부터 창을 앞으로 가져오고 단축키를 "
                       "잡습니다. 끄려면 그 뒤에: gnome-extensions disable vorlane@vorlane.app",
                       "Vorlane turned on its GNOME Shell extension: from your next login it brings windows to the "
                       "front and holds the shortcut. To turn it off after that: gnome-extensions disable "
                       "vorlane@vorlane.app"));
    (void)write_file_atomic(turned_on_marker, now_iso() + "\n");
    (void)write_file_atomic(marker, now_iso() + "\n");
    // Both notice markers were written above, so the ordinary note does not follow later in this
    // data folder.
    return;
  }
  if (link_status(marker)) return;
  const std::string note = gnome_extension_note();
  // No marker is written when there is nothing to say, so the note can still appear at a later
  // call, for instance in the first Wayland session.
  if (note.empty()) return;
  post_notification("Vorlane", note);
  (void)write_file_atomic(marker, now_iso() + "\n");
}

void put_gnome_extension_in_place(std::string_view home, const std::string& data_home,
                                  const std::function<void(std::string_view)>& log) {
  if (!is_gnome_desktop(env_or_empty("XDG_CURRENT_DESKTOP"))) return;
  const std::optional<int> major = installed_gnome_shell_major();
  if (!major) {
    log("GNOME Shell 판을 몰라 확장을 놓지 않았다");
    return;
  }
  const std::string folder = gnome_extension_folder(home);
  // The files are brought up to date at every call, before the marker is looked at; the marker
  // only holds back turning the extension on.
  auto put = install_gnome_extension(folder, *major);
  if (!put) {
    log("GNOME Shell 확장을 못 놓았다: " + put.error().to_string());
    return;
  }
  if (*put) log("GNOME Shell " + std::to_string(*major) + " 확장 놓음 → " + folder);

  // Turned on once: a user who turns it off later keeps it off.
  const std::string marker = join_path(data_home, kTurnedOnMarker);
  if (link_status(marker)) {
    // Read here, off the interface thread, for the hint the settings and the menu show.
    (void)read_gnome_shell_settings();
    return;
  }
  // The first three outcomes settle the matter and write the marker, so later starts leave the
  // switch alone. The last two write none, and the next call tries again, for example after the
  // user has allowed user extensions.
  switch (turn_on_gnome_extension()) {
    case GnomeExtensionSwitch::TurnedOn:
      log("GNOME Shell 확장을 켰다 (enabled-extensions) — 셸이 아직 모르면 다음 로그인부터 돈다");
      (void)write_file_atomic(marker, "turned on " + now_iso() + "\n");
      break;
    case GnomeExtensionSwitch::AlreadyOn:
      (void)write_file_atomic(marker, "already on " + now_iso() + "\n");
      break;
    case GnomeExtensionSwitch::TurnedOffByUser:
      log("GNOME Shell 확장은 사용자가 껐다 — 그대로 둔다");
      (void)write_file_atomic(marker, "turned off by the user " + now_iso() + "\n");
      break;
    case GnomeExtensionSwitch::UserExtensionsOff:
      log("GNOME 의 사용자 확장이 꺼져 있다 (disable-user-extensions) — 확장을 켜지 않았다");
      break;
    case GnomeExtensionSwitch::Unreadable:
      log("GNOME Shell 설정을 못 읽어 확장을 켜지 않았다 (gsettings org.gnome.shell)");
      break;
  }
}

}  // namespace vl::app
