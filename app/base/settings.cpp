/*
 * Reads and writes the preferences file, builds the shortcut row and switches the handoff marker.
 * Loading passes the text through parse_app_settings, which starts from the defaults and replaces
 * only what it accepts; saving merges the fields into the kept raw object. Each save carries an
 * order number from a process-wide counter, and a mutex-guarded table of the newest number written
 * per data folder lets a late, older save be dropped.
 */
#include "app/base/settings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

// A stored number outside this list, such as 45, leaves retentionDays at its default of 90.
constexpr std::array<std::int64_t, 4> kRetentions = {0, 30, 90, 365};
constexpr std::size_t kDockMax = 6;

// The first entry of `allowed` doubles as the fallback, so "system" must stay first in both tables
// passed here.
template <std::size_t N>
std::string pick_text(const Json& object, std::string_view key,
                      const std::array<std::string_view, N>& allowed) {
  const Json* value = json_find(object, key);
  if (value != nullptr && value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    if (std::find(allowed.begin(), allowed.end(), text) != allowed.end()) return text;
  }
  return std::string(allowed.front());
}

bool pick_bool(const Json& object, std::string_view key, bool fallback) {
  return json_bool(object, key).value_or(fallback);
}

std::string_view last_component(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string app_settings_path(const std::string& data_home) {
  return join_path(data_home, "app-settings.json");
}

AppSettings parse_app_settings(std::string_view text) {
  AppSettings settings;
  if (!is_valid_utf8(text)) return settings;
  // A repeated key is not an error: with "theme" given as "dark" and then "light", the result is
  // "light".
  auto parsed = parse_json(text, DuplicateKeys::LastWins);
  if (!parsed || !parsed->is_object()) return settings;
  const Json& object = *parsed;
  settings.theme = pick_text(object, "theme", kThemeSettings);
  settings.lang = pick_text(object, "lang", kLanguageSettings);
  settings.autoAdd = pick_bool(object, "autoAdd", false);
  if (auto days = json_int(json_find(object, "retentionDays"));
      days && std::find(kRetentions.begin(), kRetentions.end(), *days) != kRetentions.end()) {
    settings.retentionDays = *days;
  }
  settings.updateCheck = pick_bool(object, "updateCheck", true);
  settings.boardSuggest = pick_bool(object, "boardSuggest", true);
  // Read without a fallback, because an absent value must stay distinct from false.
  settings.browserTabs = json_bool(object, "browserTabs");
  settings.dockShow = pick_bool(object, "dockShow", true);
  settings.usageShare = pick_bool(object, "usageShare", true);
  settings.colorSafe = pick_bool(object, "colorSafe", false);
  // Items that are not strings are dropped. An array left with none still sets an empty list,
  // which resolve_dock_apps treats as the user's choice, not as a missing one.
  if (const Json* dock = json_array(json_find(object, "dock"))) {
    std::vector<std::string> paths;
    for (const Json& item : *dock) {
      if (item.is_string()) paths.push_back(item.get<std::string>());
    }
    settings.dock = std::move(paths);
  }
  // Raw also holds values refused above; the next save overwrites those with the defaults now in
  // the fields.
  settings.raw = object;
  return settings;
}

AppSettings load_app_settings(const std::string& data_home) {
  auto text = try_read_file(app_settings_path(data_home));
  if (!text) return AppSettings{};
  return parse_app_settings(*text);
}

std::string app_settings_text(const AppSettings& settings) {
  Json object = settings.raw.is_object() ? settings.raw : Json::object();
  object["theme"] = settings.theme;
  object["lang"] = settings.lang;
  object["autoAdd"] = settings.autoAdd;
  object["retentionDays"] = settings.retentionDays;
  object["updateCheck"] = settings.updateCheck;
  object["boardSuggest"] = settings.boardSuggest;
  if (settings.browserTabs) {
    object["browserTabs"] = *settings.browserTabs;
  } else {
    // The copy of raw may still hold an old value, which would come back at the next load if it
    // were not erased.
    object.erase("browserTabs");
  }
  object["dockShow"] = settings.dockShow;
  object["usageShare"] = settings.usageShare;
  object["colorSafe"] = settings.colorSafe;
  if (settings.dock) {
    Json paths = Json::array();
    for (const auto& path : *settings.dock) paths.push_back(path);
    object["dock"] = std::move(paths);
  } else {
    object.erase("dock");
  }
  return stringify_pretty(object) + "\n";
}

namespace {

std::atomic<std::uint64_t> settings_writes{0};

}  // namespace

// fetch_add returns the value before the addition, so the first number given is 1 and no two
// callers share one.
std::uint64_t next_settings_write() { return settings_writes.fetch_add(1) + 1; }
std::uint64_t last_settings_write() { return settings_writes.load(); }

Status save_app_settings(const AppSettings& settings, const std::string& data_home) {
  return save_app_settings_in_order(settings, data_home, next_settings_write());
}

// If writes 1 and 2 are asked for and 2 gets here first, the table holds 2, and 1 then returns
// success without touching the file.
Status save_app_settings_in_order(const AppSettings& settings, const std::string& data_home, std::uint64_t order) {
  // One write at a time, so that the newest written is known when the next one comes.
  static std::mutex mutex;
  static std::unordered_map<std::string, std::uint64_t> written;  // guarded by mutex
  std::lock_guard lock(mutex);
  // A folder seen for the first time gets 0, below every number given out, so its first write goes
  // ahead.
  std::uint64_t& newest = written[data_home];
  if (order < newest) return {};
  // The lock stays held during the disk write; otherwise an older write could pass the check and
  // still finish after a newer one.
  Status saved = write_file_atomic(app_settings_path(data_home), app_settings_text(settings), 0600);
  // A failed write leaves the file as the newest write made it, so a later one is still due.
  if (saved) newest = order;
  return saved;
}

// An empty `exists` function rejects every path, as calling it would throw. Entries are compared
// by last component, so after "/a/x" the path "/b/x" is refused, and the order of offers decides
// which copy stays.
void add_dock_candidate(std::vector<std::string>& list, const std::string& path,
                        const std::function<bool(const std::string&)>& exists) {
  if (path.empty() || !exists || !exists(path)) return;
  std::string_view name = last_component(path);
  for (const auto& entry : list) {
    if (last_component(entry) == name) return;
  }
  if (list.size() >= kDockMax) return;
  list.push_back(path);
}

std::vector<std::string> resolve_dock_apps(const AppSettings& settings, const DockDefaults& defaults) {
  if (settings.dock) return *settings.dock;
  std::vector<std::string> list;
  add_dock_candidate(list, defaults.file_manager, defaults.exists);
  if (defaults.default_browser) add_dock_candidate(list, *defaults.default_browser, defaults.exists);
  for (const auto& browser : defaults.known_browsers) add_dock_candidate(list, browser, defaults.exists);
  return list;
}

Status set_handoff_enabled(const std::string& data_home, bool enabled) {
  std::string local = local_store_dir(data_home);
  std::string marker = join_path(local, "handoff.off");
  if (enabled) {
    // Switching on when no marker exists is already done, so it succeeds without attempting a
    // removal.
    if (!link_status(marker)) return {};
    return remove_file(marker);
  }
  // The marker's folder may not exist yet, and the write below needs it.
  if (Status made = ensure_dir(local); !made) return made;
  return write_file_atomic(marker, now_iso() + "\n", 0600);
}

bool handoff_enabled(const std::string& data_home) {
  return !link_status(join_path(local_store_dir(data_home), "handoff.off")).has_value();
}

std::string format_list_text(std::string_view title, const std::vector<std::string>& items) {
  std::string out(title);
  out.push_back('\n');
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The line feed goes before each item except the first, so none follows the last.
    if (i > 0) out.push_back('\n');
    out.append("\u2022  ");
    out.append(items[i]);
  }
  return out;
}

}  // namespace vl::app
