#include "core/agent/browser_tabs.h"

#include <fcntl.h>
#include <lz4.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "core/agent/chromium_session.h"
#include "core/agent/procs.h"
#include "core/agent/session_file_memo.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "core/shared/paths.h"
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

// Where a Chromium-family browser keeps its user-data folder under the home folder: the
// folder's place under ~/.config, and the Flatpak and Snap names of its sandboxed builds.
struct ChromiumHomes {
  std::string_view config;
  std::string_view flatpak;
  std::string_view snap;  // empty: there is no Snap build
};

enum class SessionFormat { Firefox, Chromium };

// Browsers that may run here. A process is the browser whose path marker its first argument
// holds, else the one whose program name it has: the Snap build of Chromium runs a program
// named "chrome", which would otherwise pass for Google Chrome.
struct KnownBrowser {
  std::string_view name;
  std::vector<std::string_view> programs;
  std::vector<std::string_view> path_markers;
  SessionFormat format;
  ChromiumHomes homes;
};

const std::vector<KnownBrowser>& known_browsers() {
  static const std::vector<KnownBrowser> browsers = {
      {"Firefox", {"firefox", "firefox-esr", "firefox-bin"}, {}, SessionFormat::Firefox, {}},
      {"Google Chrome", {"chrome", "google-chrome"}, {}, SessionFormat::Chromium,
       {"google-chrome", "com.google.Chrome", ""}},
      {"Brave Browser", {"brave", "brave-browser"}, {}, SessionFormat::Chromium,
       {"BraveSoftware/Brave-Browser", "com.brave.Browser", "brave"}},
      {"Microsoft Edge", {"msedge", "microsoft-edge"}, {}, SessionFormat::Chromium,
       {"microsoft-edge", "com.microsoft.Edge", ""}},
      {"Chromium", {"chromium", "chromium-browser"}, {"/snap/chromium/", "/chromium-browser/"}, SessionFormat::Chromium,
       {"chromium", "org.chromium.Chromium", "chromium"}},
      {"Vivaldi", {"vivaldi-bin", "vivaldi"}, {}, SessionFormat::Chromium, {"vivaldi", "com.vivaldi.Vivaldi", "vivaldi"}},
  };
  return browsers;
}

const KnownBrowser* browser_of(const os::RawProcess& p) {
  if (p.zombie) return nullptr;
  if (p.argv0) {
    for (const KnownBrowser& browser : known_browsers()) {
      for (std::string_view marker : browser.path_markers)
        if (p.argv0->find(marker) != std::string::npos) return &browser;
    }
  }
  for (const KnownBrowser& browser : known_browsers()) {
    for (std::string_view program : browser.programs) {
      if (p.short_name == program || (p.argv0 && base_name(*p.argv0) == program)) return &browser;
    }
  }
  return nullptr;
}

// What is left of one scan's reading.
struct ScanBudget {
  std::stop_token stop;
  std::size_t profiles = kMaxScanProfiles;
  std::uint64_t bytes = kMaxScanSessionBytes;
  std::size_t tabs = kMaxScanTabs;

  bool spent() const { return stop.stop_requested() || profiles == 0 || bytes == 0 || tabs == 0; }
};

// What one browser's session files gave: their tabs, and whether any was read or failed, or
// left out for the scan's limits.
struct SessionReads {
  explicit SessionReads(ScanBudget& budget) : budget(budget) {}

  ScanBudget& budget;
  std::vector<BrowserTab> tabs;
  bool any_session = false;
  bool any_failure = false;
  bool cut = false;

  // Whether another profile may be looked into; taking it counts it.
  bool take_profile() {
    if (budget.spent()) {
      cut = cut || !budget.stop.stop_requested();
      return false;
    }
    --budget.profiles;
    return true;
  }

  // Reads one session file of at most `limit` bytes; a missing file counts for nothing. A file
  // unchanged since a scan read it gives what it gave then, at the same cost to the budget,
  // without a read.
  template <typename Parse>
  void add(const std::string& path, std::uint64_t limit, Parse parse) {
    const std::uint64_t allowed = std::min(limit, budget.bytes);
    const std::optional<SessionFileStamp> stamp = session_file_stamp(path);
    if (stamp && static_cast<std::uint64_t>(stamp->size) <= allowed) {
      if (auto known = remembered_session_file(path, *stamp)) {
        budget.bytes -= std::min(known->cost, budget.bytes);
        take(known->tabs.get());
        return;
      }
    }
    const std::uint64_t before = budget.bytes;
    auto bytes = read_session_file(path, allowed);
    if (!bytes && bytes.error().code == ENOENT) return;
    if (!bytes && bytes.error().code == EFBIG && allowed < limit) {
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0 && st.st_size >= 0 && static_cast<std::uint64_t>(st.st_size) <= limit) {
        // Within the reader's limit, over what this scan may still read.
        cut = true;
        budget.bytes = 0;
        return;
      }
    }
    if (bytes) budget.bytes -= std::min<std::uint64_t>(bytes->size(), budget.bytes);
    std::optional<std::vector<BrowserTab>> read = bytes ? parse(*bytes) : std::nullopt;
    if (budget.stop.stop_requested()) return;
    std::shared_ptr<const std::vector<BrowserTab>> parsed;
    if (read) parsed = std::make_shared<const std::vector<BrowserTab>>(std::move(*read));
    // Kept only when the file did not change while it was read.
    if (bytes && stamp && session_file_stamp(path) == stamp)
      remember_session_file(path, {*stamp, before - budget.bytes, parsed});
    take(parsed.get());
  }

  // One file's tabs (none: it could not be parsed), within the scan's tab limit.
  void take(const std::vector<BrowserTab>* read) {
    if (!read) {
      any_failure = true;
      return;
    }
    any_session = true;
    std::size_t taken = read->size();
    if (taken > budget.tabs) {
      taken = budget.tabs;
      cut = true;
    }
    budget.tabs -= taken;
    tabs.insert(tabs.end(), read->begin(), read->begin() + static_cast<std::ptrdiff_t>(taken));
  }

  BrowserTabsRead finish(std::string_view browser) && {
    BrowserTabsRead read;
    read.tabs = std::move(tabs);
    if (!any_session && !cut) {
      read.errors.push_back(
          fmt::format("{}: {}", browser, any_failure ? "세션 파일을 읽지 못함" : "세션 파일이 없음"));
      read.unread.emplace_back(browser);
    }
    if (cut) read.errors.push_back(fmt::format("{}: 한 번에 읽는 양을 넘어 일부 프로필은 읽지 않음", browser));
    return read;
  }
};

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

// Where Firefox keeps its profiles under the home folder: the old place, the XDG one of
// newer releases (which a profile moves to on upgrade), and both of them inside the Flatpak
// and Snap sandboxes (the Flatpak's XDG folder is its own config, the Snap's its common home).
constexpr std::string_view kFirefoxBases[] = {
    ".mozilla/firefox",
    ".config/mozilla/firefox",
    ".var/app/org.mozilla.firefox/.mozilla/firefox",
    ".var/app/org.mozilla.firefox/config/mozilla/firefox",
    "snap/firefox/common/.mozilla/firefox",
    "snap/firefox/common/.config/mozilla/firefox",
};

// Every profile folder that one of the places' profiles.ini names, each once: a place that
// is a link to another, or two lists naming one folder, give it once.
std::vector<std::string> firefox_profile_folders(const std::string& home) {
  std::vector<std::string> out;
  std::vector<std::string> seen;  // their real paths
  for (std::string_view base : kFirefoxBases) {
    for (std::string& profile : firefox_profiles(join_path(home, base))) {
      std::string key = resolve_real_path(profile);
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(std::move(key));
      out.push_back(std::move(profile));
    }
  }
  return out;
}

BrowserTabsRead read_firefox(const std::string& home, ScanBudget& budget) {
  SessionReads reads(budget);
  for (const std::string& profile : firefox_profile_folders(home)) {
    if (!reads.take_profile()) break;
    // The running browser keeps its live session in the recovery file.
    reads.add(join_path(profile, "sessionstore-backups/recovery.jsonlz4"), kMaxSessionFileBytes,
              [&budget](std::string_view bytes) -> std::optional<std::vector<BrowserTab>> {
                auto text = decode_mozlz4(bytes);
                if (!text || budget.stop.stop_requested()) return std::nullopt;
                // The text counts too: a small file may hold much.
                budget.bytes -= std::min<std::uint64_t>(text->size(), budget.bytes);
                return session_tabs(*text);
              });
  }
  return std::move(reads).finish("Firefox");
}

BrowserTabsRead read_chromium(const KnownBrowser& browser, const std::string& home, ScanBudget& budget) {
  SessionReads reads(budget);
  for (const std::string& user_data : chromium_user_data_folders(home, browser.homes.config, browser.homes.flatpak,
                                                                 browser.homes.snap)) {
    for (const std::string& profile : chromium_profiles(user_data)) {
      if (!reads.take_profile()) break;
      auto file = chromium_session_file(profile);
      if (file) {
        reads.add(*file, kMaxChromiumSessionBytes, [&budget](std::string_view bytes) {
          return snss_tabs(bytes, budget.stop);
        });
      }
    }
  }
  return std::move(reads).finish(browser.name);
}

}  // namespace

std::optional<std::string> owning_root(const std::vector<std::string>& roots, std::string_view folder) {
  return ProjectRoots(roots).owner(folder);
}

ProjectRoots::ProjectRoots(const std::vector<std::string>& roots) {
  for (const std::string& root : roots)
    if (!root.empty()) roots_.insert(root);
}

std::optional<std::string> ProjectRoots::owner(std::string_view folder) const {
  if (folder == "/") return std::nullopt;
  const auto find = [&](std::string_view candidate) -> std::optional<std::string> {
    std::string key(candidate);
    if (roots_.contains(key)) return key;
    return std::nullopt;
  };
  if (auto root = find(folder)) return root;
  // The longest first: at each "/" from the end, the part up to it with the "/" (a root that
  // ends with one is a prefix), then without it (a parent folder).
  for (std::size_t i = folder.size(); i-- > 0;) {
    if (folder[i] != '/') continue;
    if (i + 1 < folder.size())
      if (auto root = find(folder.substr(0, i + 1))) return root;
    if (i > 0)
      if (auto root = find(folder.substr(0, i))) return root;
  }
  return std::nullopt;
}

namespace {

// The port of `url` when it is an http or https page on this machine.
std::optional<std::uint16_t> local_page_port(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) return std::nullopt;
  std::string_view host = parsed->hostname();
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  constexpr std::string_view kLocalSuffix = ".localhost";
  const bool local = host == "localhost" || host == "127.0.0.1" || host == "0.0.0.0" || host == "::1" ||
                     (host.size() >= kLocalSuffix.size() && host.ends_with(kLocalSuffix));
  if (!local) return std::nullopt;
  return parsed->port_or_default();
}

}  // namespace

bool is_local_page(std::string_view url, std::uint16_t port) {
  return local_page_port(url) == std::optional<std::uint16_t>(port);
}

std::map<std::string, std::vector<TabPage>> match_pages(const std::map<std::string, std::vector<std::uint16_t>>& ports,
                                                        const std::vector<BrowserTab>& tabs) {
  // The tabs that are local pages, by port in their order: each address is parsed once.
  std::unordered_map<std::uint16_t, std::vector<const BrowserTab*>> on_port;
  for (const BrowserTab& tab : tabs) {
    if (const std::optional<std::uint16_t> port = local_page_port(tab.url)) on_port[*port].push_back(&tab);
  }
  std::map<std::string, std::vector<TabPage>> pages;
  for (const auto& [root, listening] : ports) {
    std::vector<std::uint16_t> sorted = listening;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<TabPage> found;
    std::unordered_set<std::string_view> seen;
    for (std::uint16_t port : sorted) {
      const auto local = on_port.find(port);
      if (local == on_port.end()) continue;
      for (const BrowserTab* tab : local->second) {
        if (found.size() == kMaxTestPages) break;
        if (!seen.insert(tab->url).second) continue;
        const std::string_view title = js_trim(tab->title);
        found.push_back(TabPage{tab->url, title.empty() ? std::nullopt : std::optional<std::string>(title), port});
      }
    }
    if (!found.empty()) pages.emplace(root, std::move(found));
  }
  return pages;
}

Result<std::string> read_session_file(const std::string& path, std::uint64_t max_bytes) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(last_io_error("cannot open", path));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(last_io_error("cannot read status of", path));
  if (!S_ISREG(st.st_mode)) return fail_io("not a regular file", path, EINVAL);
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > max_bytes)
    return fail_io("file too large", path, EFBIG);
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_io_error("cannot read", path));
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) return fail_io("file too large", path, EFBIG);
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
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
      if (auto checked = checked_tab(std::move(*url), json_text(json_find(entry, "title"))))
        tabs.push_back(std::move(*checked));
    }
  }
  return tabs;
}

BrowserTabsRead read_open_tabs(const std::vector<os::RawProcess>& processes, const std::string& home,
                               std::stop_token stop) {
  std::set<const KnownBrowser*> running;
  for (const os::RawProcess& p : processes)
    if (const KnownBrowser* browser = browser_of(p)) running.insert(browser);
  BrowserTabsRead read;
  ScanBudget budget{std::move(stop)};
  for (const KnownBrowser& browser : known_browsers()) {
    if (!running.contains(&browser)) continue;
    if (budget.stop.stop_requested()) break;
    BrowserTabsRead one;
    switch (browser.format) {
      case SessionFormat::Firefox:
        one = read_firefox(home, budget);
        break;
      case SessionFormat::Chromium:
        one = read_chromium(browser, home, budget);
        break;
    }
    read.tabs.insert(read.tabs.end(), one.tabs.begin(), one.tabs.end());
    read.errors.insert(read.errors.end(), one.errors.begin(), one.errors.end());
    read.unread.insert(read.unread.end(), one.unread.begin(), one.unread.end());
  }
  return read;
}

namespace {

// The tabs of the projects that listen, when the setting allows reading them.
TabScanResult with_pages(TabScanResult result, const TabScanJob& job, os::ProcessSource& processes) {
  if (result.ports.empty() || job.setting != std::optional<bool>(true)) return result;
  BrowserTabsRead read = read_open_tabs(processes.list(), job.home, job.stop);
  if (job.stop.stop_requested()) return result;
  result.errors = std::move(read.errors);
  result.unread = std::move(read.unread);
  result.pages = match_pages(result.ports, read.tabs);
  return result;
}

}  // namespace

TabScanResult scan_browser_tabs(const TabScanJob& job, os::ProcessSource& processes, os::PortSource& ports) {
  TabScanResult result;
  result.setting = job.setting;
  if (job.roots.empty()) return result;
  std::optional<std::vector<std::pair<std::uint64_t, std::uint16_t>>> sockets;
  if (job.memo != nullptr) {
    // Taken before the processes are, so that a socket opened meanwhile shows next time.
    sockets = ports.listening_sockets();
    TabPortsMemo& memo = *job.memo;
    if (sockets && memo.valid && memo.sockets == *sockets && memo.roots == job.roots && job.now >= memo.taken_at &&
        job.now - memo.taken_at < kPortsMemoAge) {
      result.ports = memo.ports;
      return with_pages(std::move(result), job, processes);
    }
    memo.valid = false;
  }
  const ProjectRoots roots(job.roots);
  // Each process's project, from its working folder: only the sockets of processes that
  // work in a project can give a port, so no other process's descriptors are read.
  std::map<std::uint32_t, std::optional<std::string>> root_of;
  const auto project_of = [&](std::uint32_t pid) -> const std::optional<std::string>& {
    auto [it, fresh] = root_of.try_emplace(pid);
    if (fresh) {
      if (auto cwd = processes.cwd(pid)) it->second = roots.owner(*cwd);  // none: gone, or hidden from us
    }
    return it->second;
  };
  const std::function<bool(std::uint32_t)> in_a_project = [&](std::uint32_t pid) {
    return pid != 0 && project_of(pid).has_value();
  };
  std::map<std::uint32_t, bool> agent_own;
  for (const os::ListeningPort& pair : ports.listening_of(in_a_project)) {
    if (pair.pid == 0 || pair.port == 0) continue;
    const std::optional<std::string>& root = project_of(pair.pid);
    if (!root) continue;
    auto [own, fresh] = agent_own.try_emplace(pair.pid);
    if (fresh) own->second = is_agent_own_process(pair.pid, job.agents, processes);
    if (own->second) continue;
    std::vector<std::uint16_t>& list = result.ports[*root];
    if (std::find(list.begin(), list.end(), pair.port) == list.end()) list.push_back(pair.port);
  }
  if (job.memo != nullptr && sockets) *job.memo = TabPortsMemo{true, job.roots, std::move(*sockets), result.ports, job.now};
  return with_pages(std::move(result), job, processes);
}

}  // namespace vl
