/*
 * Rebuilds the open tabs of a Chromium-family browser from its session command log, and finds that
 * log on disk. snss_tabs checks the header and replays the commands through apply into a Log,
 * where later commands overwrite, prune or close what earlier ones set up. What remains is
 * filtered, ordered by window and position, and passed through checked_tab. The folder functions
 * form a chain: chromium_user_data_folders gives the folders for chromium_profiles, whose paths
 * chromium_session_file takes to pick a log.
 */
#include "core/agent/chromium_session.h"

#include <dirent.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "core/shared/fs.h"
#include "core/shared/text.h"

namespace vl {
namespace {

constexpr std::string_view kMagic = "SNSS";

enum CommandId : std::uint8_t {
  kTabWindow = 0,
  kTabIndexInWindow = 2,
  kNavigation = 6,
  kSelectedNavigation = 7,
  kTabClosed = 16,
  kWindowClosed = 17,
  kNavigationsPruned = 24,
};

// Reads little-endian fields from a byte range; every read past the end fails and leaves
// the reader failed.
class Fields {
 public:
  explicit Fields(std::string_view bytes) : bytes_(bytes) {}

  std::optional<std::uint32_t> u32() {
    if (bytes_.size() < 4) return fail();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data());
    const std::uint32_t v = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                            static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    bytes_.remove_prefix(4);
    return v;
  }
  std::optional<std::int32_t> i32() {
    auto v = u32();
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
  }
  // `n` bytes, then the padding that brings the field to a multiple of four.
  std::optional<std::string_view> bytes(std::uint64_t n) {
    // Computed in 64 bits, so rounding up a length near the 32-bit limit cannot wrap. A length of
    // 5 takes 8 bytes from the range.
    const std::uint64_t padded = (n + 3) & ~std::uint64_t{3};
    if (n > bytes_.size()) return fail();
    std::string_view out = bytes_.substr(0, static_cast<std::size_t>(n));
    // The last field may come without its padding; taking at most what is left accepts that
    // instead of failing.
    bytes_.remove_prefix(static_cast<std::size_t>(std::min<std::uint64_t>(padded, bytes_.size())));
    return out;
  }
  std::optional<std::string> string8() {
    auto n = u32();
    if (!n) return std::nullopt;
    auto b = bytes(*n);
    if (!b) return std::nullopt;
    return std::string(*b);
  }
  // A UTF-16 string as UTF-8; unpaired surrogates become U+FFFD.
  std::optional<std::string> string16() {
    auto n = u32();
    if (!n) return std::nullopt;
    // The count is in 16-bit units and is widened before doubling, so a huge one fails the length
    // check instead of wrapping to a small one.
    auto b = bytes(std::uint64_t{*n} * 2);
    if (!b) return std::nullopt;
    std::string out;
    out.reserve(b->size());
    const auto unit = [&](std::size_t i) {
      return static_cast<char16_t>(static_cast<unsigned char>((*b)[2 * i]) | static_cast<unsigned char>((*b)[2 * i + 1])
                                                                                 << 8);
    };
    for (std::size_t i = 0; i < *n; ++i) {
      const char16_t u = unit(i);
      // A high surrogate is joined only with a low one right after it: D83D DE00 gives 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600. A half without its partner falls through to the
      // replacement character.
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < *n) {
        const char16_t low = unit(i + 1);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
          ++i;
          continue;
        }
      }
      append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? U'\uFFFD' : static_cast<char32_t>(u));
    }
    return out;
  }

 private:
  std::nullopt_t fail() {
    // Dropping the rest makes every later integer read fail as well, so apply can test just the
    // last field of a record and then use the earlier ones.
    bytes_ = {};
    return std::nullopt;
  }
  std::string_view bytes_;
};

struct NavigationEntry {
  std::string url;
  std::string title;
};

struct Tab {
  std::optional<std::int32_t> window;
  std::int32_t place = 0;
  std::optional<std::int32_t> shown;
  std::map<std::int32_t, NavigationEntry> entries;
  std::size_t first_seen = 0;
};

// What one log may hold while it is read, whatever its size: the tabs it follows and their
// entries (each entry is a map node and two strings, several times the bytes the log took
// for a short one). Later tabs and entries past these are left out.
constexpr std::size_t kMaxLogTabs = 10'000;
constexpr std::size_t kMaxLogEntries = 50'000;
// How many commands are read between two looks at the stop token.
constexpr std::size_t kCommandsPerStopCheck = 4096;

// The state left by the commands read so far. The entries count must equal the sum over the tabs'
// own maps, so code that adds or drops an entry has to adjust it; kMaxLogEntries is checked
// against it.
struct Log {
  std::map<std::int32_t, Tab> tabs;
  std::size_t entries = 0;  // over every tab
  std::set<std::int32_t> closed_tabs;
  std::set<std::int32_t> closed_windows;
  std::map<std::int32_t, std::size_t> window_order;  // window -> the first command that named it
  std::size_t tabs_seen = 0;

  // The tab's record, or none once the log closed it: a late command does not reopen it.
  Tab* tab(std::int32_t id) {
    if (closed_tabs.contains(id)) return nullptr;
    auto it = tabs.find(id);
    if (it == tabs.end()) {
      if (tabs.size() >= kMaxLogTabs) return nullptr;
      it = tabs.emplace(id, Tab{}).first;
      // tabs_seen only grows, so first_seen stays unique even after tabs are closed.
      it->second.first_seen = tabs_seen++;
    }
    return &it->second;
  }

  void close(std::int32_t id) {
    if (auto it = tabs.find(id); it != tabs.end()) {
      entries -= it->second.entries.size();
      tabs.erase(it);
    }
    // Recorded even for a tab the log has not named yet, so that a later command cannot create it.
    closed_tabs.insert(id);
  }
};

// One command; a payload too short for its record, or a pickle claiming more than the
// command holds, is skipped like an unknown command.
void apply(Log& log, std::uint8_t id, std::string_view payload, std::size_t at) {
  Fields f(payload);
  switch (id) {
    case kTabWindow: {
      auto window = f.i32();
      auto tab_id = f.i32();
      if (!tab_id) return;
      // The first command that names a window fixes its rank. It is set before any tab gets that
      // window, which the at() lookup in snss_tabs relies on.
      log.window_order.try_emplace(*window, at);
      if (Tab* tab = log.tab(*tab_id)) tab->window = *window;
      return;
    }
    case kTabIndexInWindow: {
      auto tab_id = f.i32();
      auto place = f.i32();
      if (!place) return;
      if (Tab* tab = log.tab(*tab_id)) tab->place = *place;
      return;
    }
    case kSelectedNavigation: {
      auto tab_id = f.i32();
      auto index = f.i32();
      if (!index) return;
      if (Tab* tab = log.tab(*tab_id)) tab->shown = *index;
      return;
    }
    case kNavigation: {
      auto size = f.u32();
      // The size was read, so the payload holds at least 4 bytes and the subtraction cannot wrap.
      if (!size || *size > payload.size() - 4) return;
      Fields pickle(payload.substr(4, *size));
      auto tab_id = pickle.i32();
      auto index = pickle.i32();
      auto url = pickle.string8();
      auto title = pickle.string16();
      if (!title) return;
      Tab* tab = log.tab(*tab_id);
      if (tab == nullptr) return;
      // Replacing an entry leaves the count as it is, so it still works when the log is at its
      // limit; only new indexes are refused there.
      if (auto it = tab->entries.find(*index); it != tab->entries.end()) {
        it->second = NavigationEntry{std::move(*url), std::move(*title)};
      } else if (log.entries < kMaxLogEntries) {
        tab->entries.emplace(*index, NavigationEntry{std::move(*url), std::move(*title)});
        ++log.entries;
      }
      return;
    }
    case kTabClosed: {
      auto tab_id = f.i32();
      if (!tab_id) return;
      log.close(*tab_id);
      return;
    }
    case kWindowClosed: {
      auto window = f.i32();
      // Only noted here: snss_tabs filters at the end, by the window each tab was last assigned
      // to, so a tab moved elsewhere outlives its old window.
      if (window) log.closed_windows.insert(*window);
      return;
    }
    case kNavigationsPruned: {
      auto tab_id = f.i32();
      auto index = f.i32();
      auto count = f.i32();
      if (!count || *index < 0 || *count <= 0) return;
      Tab* tab = log.tab(*tab_id);
      if (tab == nullptr) return;
      std::map<std::int32_t, NavigationEntry> kept;
      // Entries before the range keep their index, those inside it go, and later ones move down by
      // count. With index 1 and count 2, entries 0 to 4 leave the old 0, 3 and 4 as 0, 1 and 2.
      for (auto& [i, entry] : tab->entries) {
        if (i < *index) {
          kept.emplace(i, std::move(entry));
        } else if (i - *index >= *count) {
          kept.emplace(i - *count, std::move(entry));
        }
      }
      log.entries -= tab->entries.size() - kept.size();
      tab->entries = std::move(kept);
      return;
    }
    default:
      return;
  }
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The names in a folder; empty when it cannot be listed.
std::vector<std::string> folder_names(const std::string& folder) {
  // The names include "." and ".." and come in no set order, so callers filter them and sort or
  // compare for themselves.
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir.get())) names.emplace_back(e->d_name);
  return names;
}

// Compares two digit strings as numbers.
bool number_less(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  // With leading zeros gone the longer number is the larger, so 9 comes before 10, and digit
  // strings too long for an integer type still compare.
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

std::optional<std::vector<BrowserTab>> snss_tabs(std::string_view bytes, std::stop_token stop) {
  if (bytes.size() < 8 || !bytes.starts_with(kMagic)) return std::nullopt;
  auto version = Fields(bytes.substr(4, 4)).i32();
  if (version != 1 && version != 3) return std::nullopt;
  Log log;
  std::size_t pos = 8;
  std::size_t commands = 0;
  // pos never passes the end, because a command that would overrun ends the loop first, so this
  // subtraction cannot wrap.
  while (bytes.size() - pos >= 2) {
    // The little-endian size counts the id byte but not itself: 09 00 means one id and 8 bytes of
    // payload, and pos moves on by 11.
    const auto size = static_cast<std::size_t>(static_cast<unsigned char>(bytes[pos]) |
                                               static_cast<unsigned char>(bytes[pos + 1]) << 8);
    // A command without its id, or one the browser has not finished writing, ends the log.
    if (size == 0 || size > bytes.size() - pos - 2) break;
    // Too many commands, like a stop request, gives none and not the tabs so far: a half-replayed
    // log could list tabs that it closes further on.
    if (++commands > kMaxChromiumSessionCommands) return std::nullopt;
    if (commands % kCommandsPerStopCheck == 0 && stop.stop_requested()) return std::nullopt;
    apply(log, static_cast<std::uint8_t>(bytes[pos + 2]), bytes.substr(pos + 3, size - 1), pos);
    pos += 2 + size;
  }

  struct Open {
    std::size_t window_order;
    std::int32_t place;
    std::size_t first_seen;
    // Points into log.tabs, which must stay unchanged until the tabs are built below.
    const NavigationEntry* entry;
  };
  std::vector<Open> open;
  for (const auto& [id, tab] : log.tabs) {
    if (!tab.window || log.closed_windows.contains(*tab.window)) continue;
    // This also keeps std::prev below off an empty map.
    if (tab.entries.empty()) continue;
    // Without a shown entry in the log the tab shows its newest one.
    auto entry = tab.shown ? tab.entries.find(*tab.shown) : std::prev(tab.entries.end());
    if (entry == tab.entries.end() || entry->second.url.empty()) continue;
    open.push_back(Open{log.window_order.at(*tab.window), tab.place, tab.first_seen, &entry->second});
  }
  // first_seen is unique, so tabs with equal window and place still get one fixed order.
  std::sort(open.begin(), open.end(), [](const Open& a, const Open& b) {
    return std::tie(a.window_order, a.place, a.first_seen) < std::tie(b.window_order, b.place, b.first_seen);
  });
  std::vector<BrowserTab> tabs;
  tabs.reserve(open.size());
  for (const Open& o : open) {
    if (auto tab = checked_tab(o.entry->url, o.entry->title)) tabs.push_back(std::move(*tab));
  }
  return tabs;
}

std::vector<std::string> chromium_user_data_folders(const std::string& home, std::string_view config,
                                                    std::string_view flatpak, std::string_view snap) {
  std::vector<std::string> candidates = {join_path(join_path(home, ".config"), config)};
  if (!flatpak.empty()) candidates.push_back(join_path(fmt::format("{}/.var/app/{}/config", home, flatpak), config));
  if (!snap.empty()) {
    candidates.push_back(join_path(fmt::format("{}/snap/{}/common", home, snap), config));
    candidates.push_back(join_path(fmt::format("{}/snap/{}/current/.config", home, snap), config));
  }
  // Only folders that exist are returned, the one under .config first, then Flatpak, then Snap.
  std::vector<std::string> out;
  for (std::string& folder : candidates)
    if (is_directory(folder)) out.push_back(std::move(folder));
  return out;
}

std::vector<std::string> chromium_profiles(const std::string& user_data) {
  std::vector<std::string> names;
  for (std::string& name : folder_names(user_data)) {
    const bool profile =
        name == "Default" || (name.starts_with("Profile ") && all_digits(std::string_view(name).substr(8)));
    if (profile && is_directory(join_path(user_data, name))) names.push_back(std::move(name));
  }
  // Sorted as text, so "Profile 10" comes before "Profile 2"; the result no longer depends on the
  // listing order.
  std::sort(names.begin(), names.end());
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& name : names) out.push_back(join_path(user_data, name));
  return out;
}

std::optional<std::string> chromium_session_file(const std::string& profile) {
  const std::string sessions = join_path(profile, "Sessions");
  std::optional<std::string> newest;
  for (std::string& name : folder_names(sessions)) {
    constexpr std::string_view kPrefix = "Session_";
    if (!name.starts_with(kPrefix) || !all_digits(std::string_view(name).substr(kPrefix.size()))) continue;
    if (!newest ||
        number_less(std::string_view(*newest).substr(kPrefix.size()), std::string_view(name).substr(kPrefix.size())))
      newest = std::move(name);
  }
  if (newest) return join_path(sessions, *newest);
  // Reached only when the Sessions folder is absent or holds no file with a matching name.
  const std::string current = join_path(profile, "Current Session");
  if (path_exists(current)) return current;
  return std::nullopt;
}

}  // namespace vl
