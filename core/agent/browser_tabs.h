// The browser-tab scan behind a card's test pages: the TCP ports on which processes listen,
// tied to a project by the listening process's working folder, and the open browser tabs
// whose address is a local one on such a port.
//
// Tabs are read only from a browser's own session file where this machine can read its
// format: Firefox keeps its open tabs as LZ4-compressed JSON in the profile's session store
// (its profiles under ~/.mozilla/firefox or ~/.config/mozilla/firefox, also in their Flatpak
// and Snap forms, as each place's profiles.ini names them);
// Google Chrome, Brave, Microsoft Edge and Chromium keep them in a command log
// (core/agent/chromium_session.h). A browser is read only while one of its processes runs,
// and its session files only when they are regular files within a size limit. A running
// browser whose tabs cannot be read here is named in the result's errors, never guessed.
// Nothing but the matching local pages leaves the scan.
//
// Any thread; the scan reads files and the operating-system layer only.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/os/ports.h"
#include "core/os/processes.h"
#include "core/shared/error.h"

namespace vl {

// A local page of a project: the tab's address as the browser gave it, its title trimmed
// (none when empty), and the project port it matched.
struct TabPage {
  std::string url;
  std::optional<std::string> title;
  std::uint16_t port = 0;

  bool operator==(const TabPage&) const = default;
};

// One open tab as a browser's session store lists it.
struct BrowserTab {
  std::string url;
  std::string title;
};

struct BrowserTabsRead {
  std::vector<BrowserTab> tabs;
  std::vector<std::string> errors;  // one line per browser whose tabs could not be read
  std::vector<std::string> unread;  // the running browsers none of whose tabs could be read
};

// A title longer than this many characters is cut there, with an ellipsis: the row shows a
// line of it at most.
inline constexpr std::size_t kMaxTabTitleChars = 200;
// An address longer than the links editor takes is not a test page.
inline constexpr std::size_t kMaxTabUrlBytes = 2048;

// The tab as the scan keeps it, from an address and a title as a session file holds them:
// none when the address holds a control character, a bidirectional mark, white space or
// ill-formed UTF-8, or is longer than kMaxTabUrlBytes (the links editor refuses such an
// address, and it would reach the opener and the row as it is). A title with any of those is
// left out (the row shows the address), a long one cut to kMaxTabTitleChars characters.
std::optional<BrowserTab> checked_tab(std::string url, std::string_view title);

// What one scan reads of the browsers' session files at most, whatever the machine holds:
// the profiles it looks into, the bytes of their session files, and the tabs it keeps. The
// rest waits for a scan on a machine with fewer; the result names the browser whose
// profiles were left out.
inline constexpr std::size_t kMaxScanProfiles = 64;
inline constexpr std::uint64_t kMaxScanSessionBytes = std::uint64_t{128} << 20;
inline constexpr std::size_t kMaxScanTabs = 10'000;

// What a scan found of the ports, kept by its caller for the next scan. While the roots and
// the system's listening sockets stay the same, the next scan takes its ports from here
// instead of looking at every process of the machine again: the same sockets are held by
// the same processes. For at most kPortsMemoAge, so that a listening process that moved to
// another folder is seen all the same.
struct TabPortsMemo {
  bool valid = false;
  std::vector<std::string> roots;
  std::vector<std::pair<std::uint64_t, std::uint16_t>> sockets;
  std::map<std::string, std::vector<std::uint16_t>> ports;
  std::chrono::steady_clock::time_point taken_at;
};

inline constexpr std::chrono::minutes kPortsMemoAge{2};

struct TabScanJob {
  std::vector<std::string> roots;  // the project folders
  std::optional<bool> setting;     // browserTabs: none while the user was not asked
  std::string home;                // the user's home folder (the browsers' profiles)
  // The memo the scan reads and updates (one scan at a time); none: every scan looks anew.
  TabPortsMemo* memo = nullptr;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  // Asked between profiles and within a session file: a stopped scan ends at once, with
  // what it had (which its caller drops).
  std::stop_token stop{};
  std::vector<std::uint32_t> agents{};  // the processes of the agents' live sessions
};

struct TabScanResult {
  std::vector<std::string> errors;
  std::vector<std::string> unread;  // BrowserTabsRead's, when tabs were read
  std::map<std::string, std::vector<TabPage>> pages;          // at most 8 per project, only non-empty
  std::map<std::string, std::vector<std::uint16_t>> ports;    // first-seen order, each port once
  // This desktop has no separate permission to give: reading needs the setting alone.
  bool allowed_already = false;
  std::optional<bool> setting;
};

inline constexpr std::size_t kMaxTestPages = 8;

// The project root that owns `folder`: equal to it, or a parent of it (a root that ends with
// "/" is a prefix); of several the longest. None for "/" and for folders outside every root.
std::optional<std::string> owning_root(const std::vector<std::string>& roots, std::string_view folder);

// The same question over a set of roots made once: the scan asks it for the folder of every
// process of the machine, against thousands of project roots, so an answer looks up only
// the folder's own parents.
class ProjectRoots {
 public:
  explicit ProjectRoots(const std::vector<std::string>& roots);
  std::optional<std::string> owner(std::string_view folder) const;

 private:
  std::unordered_set<std::string> roots_;
};

// Whether `url` is an http or https page on this machine (localhost, 127.0.0.1, 0.0.0.0,
// ::1 or a name under .localhost) on `port` (the explicit one, else the scheme's default).
bool is_local_page(std::string_view url, std::uint16_t port);

// The pages of each project: for its ports in ascending order, the tabs in their order that
// are local pages on that port, each address once, at most kMaxTestPages. Each tab's address
// is read once, whatever the number of projects and ports.
std::map<std::string, std::vector<TabPage>> match_pages(const std::map<std::string, std::vector<std::uint16_t>>& ports,
                                                        const std::vector<BrowserTab>& tabs);

// The whole content of a browser's session file of at most `max_bytes`: a file that another
// program owns and that must never stall or swamp the scan. It is opened without blocking
// (a pipe or a device at the path cannot hold the scan up), refused unless it is a regular
// file (EINVAL), and refused when its size is over the limit before anything is read, or it
// grows past the limit while being read (EFBIG). A missing file fails with ENOENT.
Result<std::string> read_session_file(const std::string& path, std::uint64_t max_bytes);

// The JSON text of a Firefox "mozLz4" file (the magic "mozLz40\0", the 32-bit little-endian
// size of the text, one LZ4 block); none for anything else or a size over 64 MiB.
std::optional<std::string> decode_mozlz4(std::string_view bytes);

// The current entry of every tab of every open window of a Firefox session text, as
// checked_tab keeps it; none when the text is not a session.
std::optional<std::vector<BrowserTab>> session_tabs(std::string_view json);

// The open tabs of the running browsers of `processes` (profiles under `home`), within the
// scan's limits (kMaxScanProfiles, kMaxScanSessionBytes, kMaxScanTabs); with `stop`
// requested, what was read until then.
BrowserTabsRead read_open_tabs(const std::vector<os::RawProcess>& processes, const std::string& home,
                               std::stop_token stop = {});

// The whole scan: ports only with roots, tabs only when some project listens and the
// setting is on. An agent's own listeners (is_agent_own_process over the job's agents) are
// no project's port: a dev server is what the agent's commands start. With a memo, the ports of the last scan while they cannot have changed
// (TabPortsMemo), and the memo updated.
TabScanResult scan_browser_tabs(const TabScanJob& job, os::ProcessSource& processes, os::PortSource& ports);

}  // namespace vl
