// test-label: platform
// The browser-tab scan on fixtures: the project that owns a listening process's folder, the
// local pages of its ports among the open tabs, Firefox's compressed session store written
// here, and the browsers whose tabs cannot be read.
#include "core/agent/browser_tabs.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include <fmt/format.h>

#include "core/os/fake/fake_os.h"
#include "core/os/fake/fake_ports.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

// A Firefox "mozLz4" file of `text`.
std::string mozlz4(const std::string& text) {
  std::string block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(text.size()))), '\0');
  const int n = LZ4_compress_default(text.data(), block.data(), static_cast<int>(text.size()), static_cast<int>(block.size()));
  EXPECT_GT(n, 0);
  block.resize(static_cast<std::size_t>(n));
  std::string out("mozLz40\0", 8);
  const auto size = static_cast<std::uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((size >> (8 * i)) & 0xff));
  return out + block;
}

// A session text with one window per list of (url, title) tabs.
std::string session(const std::vector<std::vector<std::pair<std::string, std::string>>>& windows) {
  Json out = Json::object();
  out["windows"] = Json::array();
  for (const auto& tabs : windows) {
    Json window = Json::object();
    window["tabs"] = Json::array();
    for (const auto& [url, title] : tabs) {
      Json entry = Json::object();
      entry["url"] = url;
      entry["title"] = title;
      Json tab = Json::object();
      tab["entries"] = Json::array({entry});
      tab["index"] = 1;
      window["tabs"].push_back(tab);
    }
    out["windows"].push_back(window);
  }
  return stringify(out);
}

os::RawProcess process(std::int64_t pid, std::string name) {
  os::RawProcess p;
  p.pid = pid;
  p.short_name = std::move(name);
  return p;
}

TEST(OwningRoot, PicksTheLongestRootThatHoldsTheFolder) {
  const std::vector<std::string> roots = {"/home/dev/app", "/home/dev/app/web", "/srv/", "/home/dev/other"};
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/home/dev/app", "/home/dev/app"},
      {"/home/dev/app/src", "/home/dev/app"},
      {"/home/dev/app/web/pages", "/home/dev/app/web"},  // nested roots: the longer wins
      {"/home/dev/app2", std::nullopt},                  // a sibling with a longer name is no child
      {"/srv/site", "/srv/"},                            // a root ending in "/" is a prefix
      {"/", std::nullopt},
      {"/home/dev", std::nullopt},
      {"/home/dev/app/web/", "/home/dev/app/web"},       // a trailing "/" on the folder
      {"/srv/", "/srv/"},
      {"/srv", std::nullopt},
      {"relative/app", std::nullopt},
  };
  for (const auto& [folder, expected] : cases) EXPECT_EQ(owning_root(roots, folder), expected) << folder;
}

TEST(LocalPage, MatchesLoopbackHostsOnThePort) {
  const struct {
    const char* url;
    std::uint16_t port;
    bool local;
  } cases[] = {
      {"http://localhost:3000/cart", 3000, true},
      {"http://127.0.0.1:3000/", 3000, true},
      {"http://0.0.0.0:8080", 8080, true},
      {"http://[::1]:5173/", 5173, true},
      {"http://app.localhost:5173/", 5173, true},
      {"https://localhost/", 443, true},  // the scheme's default port
      {"http://localhost/", 80, true},
      {"http://localhost:3001/", 3000, false},
      {"http://192.168.1.5:3000/", 3000, false},
      {"http://localhost.example.com:3000/", 3000, false},
      {"ftp://localhost:3000/", 3000, false},
      {"not a url", 3000, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_page(c.url, c.port), c.local) << c.url;
}

TEST(MatchPages, OrdersByPortThenTabKeepsEachAddressOnceAndAtMostEight) {
  std::vector<BrowserTab> tabs = {
      {"http://localhost:5173/b", "  B page  "}, {"http://localhost:3000/a", ""},
      {"http://localhost:3000/a", "again"},       {"https://example.com/", "elsewhere"},
  };
  for (int i = 0; i < 10; ++i) tabs.push_back({"http://localhost:9000/" + std::to_string(i), ""});
  const auto pages = match_pages({{"/w/shop", {5173, 3000}}, {"/w/blog", {9000}}, {"/w/none", {4000}}}, tabs);
  ASSERT_EQ(pages.count("/w/none"), 0u);  // no page: no entry
  const auto& shop = pages.at("/w/shop");
  ASSERT_EQ(shop.size(), 2u);
  EXPECT_EQ(shop[0], (TabPage{"http://localhost:3000/a", std::nullopt, 3000}));
  EXPECT_EQ(shop[1], (TabPage{"http://localhost:5173/b", "B page", 5173}));
  ASSERT_EQ(pages.at("/w/blog").size(), kMaxTestPages);
  EXPECT_EQ(pages.at("/w/blog").back().url, "http://localhost:9000/7");
}

TEST(FirefoxSession, DecodesTheCompressedStoreAndReadsEachTabsCurrentEntry) {
  const std::string text = session({{{"http://localhost:3000/", "Shop"}, {"about:blank", ""}}, {{"http://x.test/", "X"}}});
  auto decoded = decode_mozlz4(mozlz4(text));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, text);
  auto tabs = session_tabs(*decoded);
  ASSERT_TRUE(tabs);
  ASSERT_EQ(tabs->size(), 3u);
  EXPECT_EQ((*tabs)[0].url, "http://localhost:3000/");
  EXPECT_EQ((*tabs)[0].title, "Shop");

  // A tab shows the entry its index names (counted from 1), else its newest one.
  auto moved = session_tabs(R"({"windows":[{"tabs":[
      {"entries":[{"url":"http://localhost:1/old"},{"url":"http://localhost:1/new"}],"index":1},
      {"entries":[{"url":"http://localhost:2/old"},{"url":"http://localhost:2/new"}]},
      {"entries":[{"url":"http://localhost:3/x"}],"index":7},
      {"entries":[]}, 5, {"entries":[{"title":"no url"}]}]}]})");
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->size(), 3u);
  EXPECT_EQ((*moved)[0].url, "http://localhost:1/old");
  EXPECT_EQ((*moved)[1].url, "http://localhost:2/new");
  EXPECT_EQ((*moved)[2].url, "http://localhost:3/x");

  // Anything else is no session.
  std::string truncated = mozlz4(text);
  truncated.resize(truncated.size() - 5);
  std::string oversized = mozlz4(text);
  oversized[11] = 0x7f;  // a claimed size far beyond the limit
  for (const std::string& bad : {std::string("mozLz40"), std::string("plain json"), truncated, oversized})
    EXPECT_FALSE(decode_mozlz4(bad)) << bad.size();
  EXPECT_FALSE(session_tabs("[1,2]"));
  EXPECT_FALSE(session_tabs("{not json"));
}

// Firefox's addresses and titles are checked as the links editor checks addresses: a tab
// whose address holds a control character or is not UTF-8 is left out, such a title too, and
// a long title is cut for the row.
TEST(FirefoxSession, AddressesAndTitlesAreCheckedAndLongTitlesCut) {
  const std::string huge(1u << 20, 'a');
  auto tabs = session_tabs(R"({"windows":[{"tabs":[
      {"entries":[{"url":"http://localhost:1/nul\u0000x","title":"a"}]},
      {"entries":[{"url":"http://localhost:1/esc\u001b[2J","title":"a"}]},
      {"entries":[{"url":"http://localhost:1/lf\n","title":"a"}]},
      {"entries":[{"url":"http://localhost:1/rlo\u202efdp","title":"a"}]},
      {"entries":[{"url":"http://localhost:1/ok","title":"bell\u0007"}]},
      {"entries":[{"url":"http://localhost:1/long","title":")" + huge + R"("}]}]}]})");
  ASSERT_TRUE(tabs);
  ASSERT_EQ(tabs->size(), 2u);
  EXPECT_EQ((*tabs)[0].url, "http://localhost:1/ok");
  EXPECT_EQ((*tabs)[0].title, "");
  EXPECT_EQ((*tabs)[1].url, "http://localhost:1/long");
  EXPECT_EQ((*tabs)[1].title, std::string(kMaxTabTitleChars, 'a') + "…");
}

class OpenTabs : public ::testing::Test {
 protected:
  // A Firefox profile of `home` whose live session holds `text` (raw bytes when not compressing).
  void profile(const std::string& bytes) {
    home.write(".mozilla/firefox/profiles.ini",
               "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\n");
    home.write(".mozilla/firefox/abc.default/sessionstore-backups/recovery.jsonlz4", bytes);
  }
  test::TempDir home;
};

TEST_F(OpenTabs, ReadsFirefoxOnlyWhileItRunsAndNamesTheBrowsersItCannotRead) {
  profile(mozlz4(session({{{"http://localhost:3000/", "Shop"}}})));
  // Not running: its last session is not what is open.
  BrowserTabsRead none = read_open_tabs({process(1, "bash")}, home.path());
  EXPECT_TRUE(none.tabs.empty());
  EXPECT_TRUE(none.errors.empty());

  BrowserTabsRead read = read_open_tabs({process(1, "firefox-esr"), process(2, "chrome"), process(3, "vivaldi-bin")},
                                        home.path());
  ASSERT_EQ(read.tabs.size(), 1u);
  EXPECT_EQ(read.tabs[0].url, "http://localhost:3000/");
  ASSERT_EQ(read.errors.size(), 2u);
  EXPECT_TRUE(read.errors[0].starts_with("Google Chrome: ")) << read.errors[0];
  EXPECT_TRUE(read.errors[1].starts_with("Vivaldi: ")) << read.errors[1];
}

TEST_F(OpenTabs, AnUnreadableSessionIsAnErrorNotAGuess) {
  profile(std::string("mozLz40\0garbage", 15));
  BrowserTabsRead read = read_open_tabs({process(1, "firefox")}, home.path());
  EXPECT_TRUE(read.tabs.empty());
  ASSERT_EQ(read.errors.size(), 1u);
  EXPECT_TRUE(read.errors[0].starts_with("Firefox: ")) << read.errors[0];

  // A pipe in the session file's place is refused at once, not waited on for a writer.
  const std::string live = home.at(".mozilla/firefox/abc.default/sessionstore-backups/recovery.jsonlz4");
  ASSERT_TRUE(remove_file(live));
  ASSERT_EQ(::mkfifo(live.c_str(), 0600), 0);
  EXPECT_EQ(read_open_tabs({process(1, "firefox")}, home.path()).errors,
            std::vector<std::string>{"Firefox: 세션 파일을 읽지 못함"});
}

// Firefox keeps its profiles in the old place or, from newer releases on, the XDG one, each
// also inside the Flatpak and Snap sandboxes; profiles.ini names a profile relative to itself
// or by its absolute path. Every form is read, and a browser that gives no tab is named.
TEST(FirefoxProfiles, EveryPlaceAndPathFormIsRead) {
  const std::string session_file = "sessionstore-backups/recovery.jsonlz4";
  const std::string bytes = mozlz4(session({{{"http://localhost:3000/", "Shop"}}}));
  for (const char* base : {".mozilla/firefox", ".config/mozilla/firefox", ".var/app/org.mozilla.firefox/.mozilla/firefox",
                           ".var/app/org.mozilla.firefox/config/mozilla/firefox", "snap/firefox/common/.mozilla/firefox",
                           "snap/firefox/common/.config/mozilla/firefox"}) {
    for (const bool relative : {true, false}) {
      SCOPED_TRACE(std::string(base) + (relative ? " relative" : " absolute"));
      test::TempDir home;
      const std::string folder = relative ? "x1y2.default-esr" : home.at("elsewhere/p");
      home.write(std::string(base) + "/profiles.ini",
                 fmt::format("[Install4F96D1932A9F858E]\nDefault=x1y2.default-esr\n\n[Profile0]\nName=default-esr\n"
                             "IsRelative={}\nPath={}\nDefault=1\n",
                             relative ? 1 : 0, folder));
      home.write(relative ? std::string(base) + "/" + folder + "/" + session_file : "elsewhere/p/" + session_file, bytes);
      BrowserTabsRead read = read_open_tabs({process(1, "firefox-esr")}, home.path());
      ASSERT_EQ(read.tabs.size(), 1u);
      EXPECT_EQ(read.tabs[0].url, "http://localhost:3000/");
      EXPECT_TRUE(read.errors.empty());
      EXPECT_TRUE(read.unread.empty());
    }
  }

  // One profile that two places name (the old place a link to the new) counts once; a
  // running Firefox without any session file is named as unread.
  test::TempDir home;
  home.write(".config/mozilla/firefox/profiles.ini", "[Profile0]\nIsRelative=1\nPath=p\n");
  home.write(".config/mozilla/firefox/p/" + session_file, bytes);
  ASSERT_TRUE(ensure_dir(home.at(".mozilla")));
  ASSERT_EQ(::symlink(home.at(".config/mozilla/firefox").c_str(), home.at(".mozilla/firefox").c_str()), 0);
  EXPECT_EQ(read_open_tabs({process(1, "firefox")}, home.path()).tabs.size(), 1u);
  ASSERT_TRUE(remove_file(home.at(".config/mozilla/firefox/p/" + session_file)));
  BrowserTabsRead none = read_open_tabs({process(1, "firefox")}, home.path());
  EXPECT_EQ(none.errors, std::vector<std::string>{"Firefox: 세션 파일이 없음"});
  EXPECT_EQ(none.unread, std::vector<std::string>{"Firefox"});
}

// A session file that is a FIFO (which would hold an open() for ever) or far larger than any
// session is refused unread.
TEST_F(OpenTabs, ASessionFileThatIsNoPlainFileOrTooLargeIsNotRead) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
  };
  const std::vector<Case> cases = {
      {"fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"200 MiB", [](const std::string& path) {
         ASSERT_TRUE(write_file_atomic(path, mozlz4(session({{{"http://localhost:3000/", "Shop"}}}))));
         ASSERT_EQ(::truncate(path.c_str(), 200 << 20), 0);  // sparse: costs no disk
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    profile("");
    const std::string path = home.at(".mozilla/firefox/abc.default/sessionstore-backups/recovery.jsonlz4");
    ASSERT_TRUE(remove_file(path));
    c.make(path);
    BrowserTabsRead read = read_open_tabs({process(1, "firefox")}, home.path());
    EXPECT_TRUE(read.tabs.empty());
    ASSERT_EQ(read.errors.size(), 1u);
    EXPECT_EQ(read.errors[0], "Firefox: 세션 파일을 읽지 못함");
    ASSERT_TRUE(remove_file(path));
  }
}

class Scan : public OpenTabs {
 protected:
  TabScanResult run(std::optional<bool> setting, std::vector<std::string> roots = {"/w/shop", "/w/shop/web", "/w/blog"}) {
    return scan_browser_tabs(TabScanJob{std::move(roots), setting, home.path()}, processes, ports);
  }
  os::FakeProcesses processes;
  os::FakePorts ports;
};

// An agent's own listener (Codex's loopback port, a helper server the agent starts itself)
// is no dev server; what the agent's commands start runs under their shell and is one.
TEST_F(Scan, AnAgentsOwnListenersAreNoDevServer) {
  processes.add(20, 1, "-bash");
  processes.add(21, 20, "node");  // the npm wrapper of Codex
  processes.add(22, 21, "/usr/lib/node_modules/@openai/codex/vendor/x86_64-unknown-linux-musl/codex/codex");
  processes.add(23, 22, "/bin/bash");  // a command Codex runs
  processes.add(24, 23, "node");       // its dev server
  processes.add(30, 20, "node");       // an agent known by its session's process only
  processes.add(31, 30, "node");       // a helper server that agent runs itself
  for (std::uint32_t pid : {22u, 24u, 30u, 31u}) processes.cwds[pid] = "/w/shop";
  ports.ports = {{22, 46677}, {24, 5173}, {30, 41000}, {31, 41001}};
  TabScanJob job{{"/w/shop"}, false, home.path()};
  job.agents = {30};
  const TabScanResult result = scan_browser_tabs(job, processes, ports);
  EXPECT_EQ(result.ports, (std::map<std::string, std::vector<std::uint16_t>>{{"/w/shop", {5173}}}));

  // Without the session's process the unnamed agent's ports count: only what is known is left out.
  job.agents.clear();
  EXPECT_EQ(scan_browser_tabs(job, processes, ports).ports,
            (std::map<std::string, std::vector<std::uint16_t>>{{"/w/shop", {5173, 41000, 41001}}}));
}

TEST_F(Scan, TiesPortsToProjectsByTheListenersFolder) {
  processes.cwds = {{10, "/w/shop/web/src"}, {11, "/w/shop"}, {12, "/w/shop2"}, {13, "/"}, {14, "/w/blog"}};
  ports.ports = {{10, 5173}, {11, 3000}, {11, 3000}, {11, 3001}, {12, 4000}, {13, 80}, {14, 8080}, {15, 9999}};
  TabScanResult result = run(false);
  const std::map<std::string, std::vector<std::uint16_t>> expected = {
      {"/w/blog", {8080}}, {"/w/shop", {3000, 3001}}, {"/w/shop/web", {5173}}};
  EXPECT_EQ(result.ports, expected);
  EXPECT_TRUE(result.pages.empty());  // the setting is off: no tabs read
  EXPECT_EQ(processes.list_calls, 0);
  EXPECT_EQ(result.setting, std::optional<bool>(false));
  EXPECT_FALSE(result.allowed_already);

  // Without projects the sockets are not even looked at.
  const int calls = ports.calls;
  EXPECT_TRUE(run(true, {}).ports.empty());
  EXPECT_EQ(ports.calls, calls);
}

// With a memo, a scan takes the last ports while the listening sockets and the roots stay:
// the processes are looked at again once a socket is opened, other roots come, the memo is
// too old, or the sockets cannot be told.
TEST_F(Scan, KeepsThePortsWhileTheListeningSocketsStay) {
  using namespace std::chrono_literals;
  using Ports = std::map<std::string, std::vector<std::uint16_t>>;
  processes.cwds = {{11, "/w/shop"}};
  ports.ports = {{11, 3000}};
  ports.sockets = std::vector<std::pair<std::uint64_t, std::uint16_t>>{{501, 3000}};
  TabPortsMemo memo;
  const auto t0 = std::chrono::steady_clock::now();
  const auto ports_at = [&](std::chrono::seconds at, std::vector<std::string> roots) {
    return scan_browser_tabs(TabScanJob{std::move(roots), false, home.path(), &memo, t0 + at}, processes, ports).ports;
  };
  const std::vector<std::string> roots = {"/w/shop", "/w/blog"};
  EXPECT_EQ(ports_at(0s, roots), (Ports{{"/w/shop", {3000}}}));
  EXPECT_EQ(ports.calls, 1);
  processes.cwds = {{11, "/w/blog"}};  // the listener moved without a socket of its own
  EXPECT_EQ(ports_at(15s, roots), (Ports{{"/w/shop", {3000}}}));
  EXPECT_EQ(ports.calls, 1);
  EXPECT_EQ(ports_at(kPortsMemoAge, roots), (Ports{{"/w/blog", {3000}}}));
  EXPECT_EQ(ports.calls, 2);

  ports.ports.push_back({12, 4000});
  processes.cwds[12] = "/w/shop";
  ports.sockets->push_back({502, 4000});
  const auto later = std::chrono::duration_cast<std::chrono::seconds>(kPortsMemoAge) + 15s;
  EXPECT_EQ(ports_at(later, roots), (Ports{{"/w/blog", {3000}}, {"/w/shop", {4000}}}));
  EXPECT_EQ(ports.calls, 3);
  EXPECT_EQ(ports_at(later, {"/w/blog"}), (Ports{{"/w/blog", {3000}}}));
  EXPECT_EQ(ports.calls, 4);
  EXPECT_EQ(ports_at(later, {"/w/blog"}), (Ports{{"/w/blog", {3000}}}));
  EXPECT_EQ(ports.calls, 4);
  ports.sockets.reset();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(ports_at(later, {"/w/blog"}), (Ports{{"/w/blog", {3000}}}));
  EXPECT_EQ(ports.calls, 6);
}

TEST_F(Scan, ReadsTabsOnlyWithTheSettingOnAndAListeningProject) {
  profile(mozlz4(session({{{"http://localhost:3000/cart", "Cart"}, {"http://localhost:8080/", "Blog"}}})));
  processes.add(20, 1, "/usr/lib/firefox-esr/firefox-esr");
  processes.processes.back().short_name = "firefox-esr";
  processes.cwds = {{11, "/w/shop"}};
  ports.ports = {{11, 3000}};
  for (std::optional<bool> setting : {std::optional<bool>(), std::optional<bool>(false)}) {
    TabScanResult result = run(setting);
    EXPECT_EQ(result.ports.size(), 1u);
    EXPECT_TRUE(result.pages.empty());
  }
  TabScanResult on = run(true);
  ASSERT_EQ(on.pages.count("/w/shop"), 1u);
  EXPECT_EQ(on.pages.at("/w/shop"), (std::vector<TabPage>{{"http://localhost:3000/cart", "Cart", 3000}}));
  EXPECT_TRUE(on.errors.empty());
}

}  // namespace
}  // namespace vl
