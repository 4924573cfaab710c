#include "core/agent/browser_tabs.h"

#include <lz4.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "core/shared/text.h"
#include "core/shared/url.h"

namespace vl {
namespace {

constexpr std::string_view kMozLz4Magic{"mozLz40\0", 8};
constexpr std::size_t kMaxSessionText = 64u << 20;
// The most a session file of kMaxSessionText can take compressed, with its header; a larger
// file could not be decoded anyway and is not read.
constexpr std::size_t kMaxSessionFileBytes = LZ4_COMPRESSBOUND(kMaxSessionText) + kMozLz4Magic.size() + 4;
constexpr std::size_t kMaxProfilesIniBytes = 1u << 20;

// Browsers that may run here, by the program name of their main process. Only Firefox keeps
// its tabs in a format read here.
struct KnownBrowser {
  std::string_view name;
  std::vector<std::string_view> programs;
  bool readable;
};

const std::vector<KnownBrowser>& known_browsers() {
  static const std::vector<KnownBrowser> browsers = {
      {"Firefox", {"firefox", "firefox-esr", "firefox-bin"}, true},
      {"Google Chrome", {"chrome", "google-chrome"}, false},
      {"Brave Browser", {"brave", "brave-browser"}, false},
      {"Microsoft Edge", {"msedge", "microsoft-edge"}, false},
      {"Chromium", {"chromium", "chromium-browser"}, false},
      {"Vivaldi", {"vivaldi-bin", "vivaldi"}, false},
  };
  return browsers;
}

std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool runs(const KnownBrowser& browser, const std::vector<os::RawProcess>& processes) {
  for (const os::RawProcess& p : processes) {
    if (p.zombie) continue;
    for (std::string_view program : browser.programs) {
      if (p.short_name == program || (p.argv0 && base_name(*p.argv0) == program)) return true;
    }
  }
  return false;
}

// The profile folders that profiles.ini under `base` names.
std::vector<std::string> firefox_profiles(const std::string& base) {
  std::vector<std::string> out;
  auto ini = try_read_file_limited(join_path(base, "profiles.ini"), kMaxProfilesIniBytes);
  if (!ini) return out;
  std::string path;
  bool relative = true;
  bool in_profile = false;
  auto flush = [&] {
    if (in_profile && !path.empty()) out.push_back(relative ? join_path(base, path) : path);
    path.clear();
    relative = true;
  };
  std::size_t start = 0;
  while (start <= ini->size()) {
    std::size_t end = ini->find('\n', start);
    if (end == std::string::npos) end = ini->size();
    std::string_view line = js_trim(std::string_view(*ini).substr(start, end - start));
    start = end + 1;
    if (line.starts_with("[")) {
      flush();
      in_profile = line.starts_with("[Profile");
    } else if (line.starts_with("Path=")) {
      path = std::string(line.substr(5));
    } else if (line.starts_with("IsRelative=")) {
      relative = line.substr(11) != "0";
    }
  }
  flush();
  return out;
}

BrowserTabsRead read_firefox(const std::string& home) {
  BrowserTabsRead read;
  bool any_session = false;
  bool any_failure = false;
  for (const std::string& profile : firefox_profiles(join_path(home, ".mozilla/firefox"))) {
    // The running browser keeps its live session in the recovery file.
    auto bytes = read_file_limited(join_path(profile, "sessionstore-backups/recovery.jsonlz4"), kMaxSessionFileBytes);
    if (!bytes) {
      // A FIFO or an oversized file there is refused unread, and says so.
      if (bytes.error().code != ENOENT) any_failure = true;
      continue;
    }
    auto text = decode_mozlz4(*bytes);
    auto tabs = text ? session_tabs(*text) : std::nullopt;
    if (!tabs) {
      any_failure = true;
      continue;
    }
    any_session = true;
    read.tabs.insert(read.tabs.end(), tabs->begin(), tabs->end());
  }
  if (!any_session) {
    read.errors.push_back(any_failure ? "Firefox: 세션 파일을 읽지 못함" : "Firefox: 세션 파일이 없음");
  }
  return read;
}

}  // namespace

std::optional<std::string> owning_root(const std::vector<std::string>& roots, std::string_view folder) {
  if (folder == "/") return std::nullopt;
  const std::string* best = nullptr;
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    const bool owns = folder == root || (root.back() == '/' && folder.starts_with(root)) ||
                      (folder.size() > root.size() && folder.starts_with(root) && folder[root.size()] == '/');
    if (owns && (best == nullptr || root.size() > best->size())) best = &root;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

bool is_local_page(std::string_view url, std::uint16_t port) {
  auto parsed = parse_url(url);
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) return false;
  std::string_view host = parsed->hostname();
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  constexpr std::string_view kLocalSuffix = ".localhost";
  const bool local = host == "localhost" || host == "127.0.0.1" || host == "0.0.0.0" || host == "::1" ||
                     (host.size() >= kLocalSuffix.size() && host.ends_with(kLocalSuffix));
  return local && parsed->port_or_default() == std::optional<std::uint16_t>(port);
}

std::map<std::string, std::vector<TabPage>> match_pages(const std::map<std::string, std::vector<std::uint16_t>>& ports,
                                                        const std::vector<BrowserTab>& tabs) {
  std::map<std::string, std::vector<TabPage>> pages;
  for (const auto& [root, listening] : ports) {
    std::vector<std::uint16_t> sorted = listening;
    std::sort(sorted.begin(), sorted.end());
    std::vector<TabPage> found;
    for (std::uint16_t port : sorted) {
      for (const BrowserTab& tab : tabs) {
        if (!is_local_page(tab.url, port)) continue;
        if (std::any_of(found.begin(), found.end(), [&](const TabPage& p) { return p.url == tab.url; })) continue;
        const std::string_view title = js_trim(tab.title);
        found.push_back(TabPage{tab.url, title.empty() ? std::nullopt : std::optional<std::string>(title), port});
      }
    }
    if (found.size() > kMaxTestPages) found.resize(kMaxTestPages);
    if (!found.empty()) pages.emplace(root, std::move(found));
  }
  return pages;
}

std::optional<std::string> decode_mozlz4(std::string_view bytes) {
  if (bytes.size() < kMozLz4Magic.size() + 4 || !bytes.starts_with(kMozLz4Magic)) return std::nullopt;
  const auto* size_bytes = reinterpret_cast<const unsigned char*>(bytes.data() + kMozLz4Magic.size());
  const std::uint32_t size = static_cast<std::uint32_t>(size_bytes[0]) | static_cast<std::uint32_t>(size_bytes[1]) << 8 |
                             static_cast<std::uint32_t>(size_bytes[2]) << 16 | static_cast<std::uint32_t>(size_bytes[3]) << 24;
  if (size > kMaxSessionText) return std::nullopt;
  const std::string_view block = bytes.substr(kMozLz4Magic.size() + 4);
  if (block.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) return std::nullopt;
  std::string text(size, '\0');
  const int n = LZ4_decompress_safe(block.data(), text.data(), static_cast<int>(block.size()), static_cast<int>(size));
  if (n < 0 || static_cast<std::uint32_t>(n) != size) return std::nullopt;
  return text;
}

std::optional<std::vector<BrowserTab>> session_tabs(std::string_view json) {
  auto session = parse_json(json, DuplicateKeys::LastWins);
  if (!session || !session->is_object()) return std::nullopt;
  const Json* windows = json_array(json_find(*session, "windows"));
  if (windows == nullptr) return std::nullopt;
  std::vector<BrowserTab> tabs;
  for (const Json& window : *windows) {
    const Json* window_tabs = window.is_object() ? json_array(json_find(window, "tabs")) : nullptr;
    if (window_tabs == nullptr) continue;
    for (const Json& tab : *window_tabs) {
      const Json* entries = tab.is_object() ? json_array(json_find(tab, "entries")) : nullptr;
      if (entries == nullptr || entries->empty()) continue;
      // "index" counts the tab's history from 1; without it the newest entry is the shown one.
      std::size_t current = entries->size();
      if (auto index = json_uint(json_find(tab, "index")); index && *index >= 1 && *index <= entries->size())
        current = static_cast<std::size_t>(*index);
      const Json& entry = (*entries)[current - 1];
      if (!entry.is_object()) continue;
      auto url = json_opt_text(json_find(entry, "url"));
      if (!url || url->empty()) continue;
      tabs.push_back(BrowserTab{*url, json_text(json_find(entry, "title"))});
    }
  }
  return tabs;
}

BrowserTabsRead read_open_tabs(const std::vector<os::RawProcess>& processes, const std::string& home) {
  BrowserTabsRead read;
  for (const KnownBrowser& browser : known_browsers()) {
    if (!runs(browser, processes)) continue;
    if (!browser.readable) {
      read.errors.push_back(fmt::format("{}: 이 시스템에서는 탭을 읽을 수 없음", browser.name));
      continue;
    }
    BrowserTabsRead firefox = read_firefox(home);
    read.tabs.insert(read.tabs.end(), firefox.tabs.begin(), firefox.tabs.end());
    read.errors.insert(read.errors.end(), firefox.errors.begin(), firefox.errors.end());
  }
  return read;
}

TabScanResult scan_browser_tabs(const TabScanJob& job, os::ProcessSource& processes, os::PortSource& ports) {
  TabScanResult result;
  result.setting = job.setting;
  if (job.roots.empty()) return result;
  std::map<std::uint32_t, std::optional<std::string>> cwd_of;
  for (const os::ListeningPort& pair : ports.listening()) {
    if (pair.pid == 0 || pair.port == 0) continue;
    auto [it, fresh] = cwd_of.try_emplace(pair.pid);
    if (fresh) it->second = processes.cwd(pair.pid);
    if (!it->second) continue;  // gone, or hidden from us
    auto root = owning_root(job.roots, *it->second);
    if (!root) continue;
    std::vector<std::uint16_t>& list = result.ports[*root];
    if (std::find(list.begin(), list.end(), pair.port) == list.end()) list.push_back(pair.port);
  }
  if (result.ports.empty() || job.setting != std::optional<bool>(true)) return result;
  BrowserTabsRead read = read_open_tabs(processes.list(), job.home);
  result.errors = std::move(read.errors);
  result.pages = match_pages(result.ports, read.tabs);
  return result;
}

}  // namespace vl
