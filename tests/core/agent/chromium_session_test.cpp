// test-label: platform
// The Chromium-family session log: hand-built logs for the cases that decide what is open, a
// log that a real Chromium wrote (a loopback page, a page navigated forward and back, a closed
// tab, a closed window), and the scan reading it from the browsers' profile homes.
#include "core/agent/chromium_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stop_token>

#include "core/agent/browser_tabs.h"
#include "core/shared/fs.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Builds a session log command by command, as the browser lays them out.
class Snss {
 public:
  explicit Snss(std::string_view magic = "SNSS", std::uint32_t version = 3) : out_(magic) { put_u32(out_, version); }

  Snss& command(std::uint8_t id, const std::string& payload) {
    const std::size_t size = payload.size() + 1;
    out_.push_back(static_cast<char>(size & 0xff));
    out_.push_back(static_cast<char>(size >> 8));
    out_.push_back(static_cast<char>(id));
    out_ += payload;
    return *this;
  }
  Snss& ints(std::uint8_t id, std::initializer_list<std::int32_t> fields) {
    std::string payload;
    for (std::int32_t f : fields) put_u32(payload, static_cast<std::uint32_t>(f));
    return command(id, payload);
  }
  Snss& tab_window(std::int32_t window, std::int32_t tab) { return ints(0, {window, tab}); }
  Snss& place(std::int32_t tab, std::int32_t index) { return ints(2, {tab, index}); }
  Snss& shown(std::int32_t tab, std::int32_t index) { return ints(7, {tab, index}); }
  Snss& tab_closed(std::int32_t tab) { return ints(16, {tab, 0, 1, 2}); }
  Snss& window_closed(std::int32_t window) { return ints(17, {window, 0, 1, 2}); }
  Snss& pruned(std::int32_t tab, std::int32_t index, std::int32_t count) { return ints(24, {tab, index, count}); }
  // A navigation entry; `claimed` overrides the pickle's own payload size.
  Snss& nav(std::int32_t tab, std::int32_t index, std::string_view url, std::u16string_view title,
            std::optional<std::uint32_t> claimed = std::nullopt) {
    std::string body;
    put_u32(body, static_cast<std::uint32_t>(tab));
    put_u32(body, static_cast<std::uint32_t>(index));
    put_u32(body, static_cast<std::uint32_t>(url.size()));
    body += url;
    while (body.size() % 4 != 0) body.push_back('\0');
    put_u32(body, static_cast<std::uint32_t>(title.size()));
    for (char16_t u : title) {
      body.push_back(static_cast<char>(u & 0xff));
      body.push_back(static_cast<char>(u >> 8));
    }
    while (body.size() % 4 != 0) body.push_back('\0');
    put_u32(body, 0x12345678);  // the fields that follow, not read
    std::string payload;
    put_u32(payload, claimed.value_or(static_cast<std::uint32_t>(body.size())));
    return command(6, payload + body);
  }
  Snss& raw(std::string_view bytes) {
    out_ += bytes;
    return *this;
  }
  const std::string& bytes() const { return out_; }

 private:
  std::string out_;
};

using Tabs = std::vector<std::pair<std::string, std::string>>;

std::optional<Tabs> tabs_of(std::string_view bytes) {
  auto tabs = snss_tabs(bytes);
  if (!tabs) return std::nullopt;
  Tabs out;
  for (const BrowserTab& t : *tabs) out.emplace_back(t.url, t.title);
  return out;
}

// Two windows of open tabs, the second window's tabs placed in reverse of their creation.
Snss two_windows() {
  Snss s;
  s.tab_window(1, 10).place(10, 0).shown(10, 0).nav(10, 0, "http://localhost:3000/", u"Shop");
  s.tab_window(1, 11).place(11, 1).shown(11, 0).nav(11, 0, "http://127.0.0.1:5173/admin", u"Admin");
  s.tab_window(2, 21).place(21, 1).shown(21, 0).nav(21, 0, "https://example.com/", u"Elsewhere");
  s.tab_window(2, 20).place(20, 0).shown(20, 0).nav(20, 0, "http://app.localhost:8080/", u"App");
  return s;
}

const std::string kFixture =
    std::string(VL_SOURCE_DIR) + "/tests/core/agent/fixtures/chromium-Session_13441870123577252";

TEST(SnssLog, KeepsTheShownEntryOfEveryTabStillOpen) {
  const Tabs all = {{"http://localhost:3000/", "Shop"},
                    {"http://127.0.0.1:5173/admin", "Admin"},
                    {"http://app.localhost:8080/", "App"},
                    {"https://example.com/", "Elsewhere"}};
  std::string cut = two_windows().nav(10, 1, "http://localhost:3000/cart", u"Cart").shown(10, 1).bytes();
  cut.resize(cut.size() - 3);  // the browser was still writing the last command
  std::string over_cap = Snss().tab_window(1, 10).nav(10, 0, "http://localhost:3000/", u"Shop").bytes();
  for (std::size_t i = 0; i <= kMaxChromiumSessionCommands; ++i) over_cap += std::string("\x01\x00\xfe", 3);

  const struct {
    const char* name;
    std::string bytes;
    std::optional<Tabs> expected;
  } cases[] = {
      {"several tabs in two windows", two_windows().bytes(), all},
      {"a closed tab", two_windows().tab_closed(11).bytes(), Tabs{all[0], all[2], all[3]}},
      {"a closed tab stays closed", two_windows().tab_closed(11).nav(11, 1, "http://localhost:3000/late", u"").bytes(),
       Tabs{all[0], all[2], all[3]}},
      {"a closed window", two_windows().window_closed(2).bytes(), Tabs{all[0], all[1]}},
      {"a tab navigated forward, then back",
       two_windows().nav(10, 1, "http://localhost:3000/cart", u"Cart").shown(10, 1).shown(10, 0).bytes(), all},
      {"a tab navigated forward", two_windows().nav(10, 1, "http://localhost:3000/cart", u"Cart").shown(10, 1).bytes(),
       Tabs{{"http://localhost:3000/cart", "Cart"}, all[1], all[2], all[3]}},
      {"a truncated last command", cut, all},
      {"entries dropped from the front of the history",
       Snss()
           .tab_window(1, 10)
           .nav(10, 0, "http://localhost:1/a", u"")
           .nav(10, 1, "http://localhost:1/b", u"")
           .nav(10, 2, "http://localhost:1/c", u"")
           .nav(10, 3, "http://localhost:1/d", u"")
           .pruned(10, 0, 2)
           .shown(10, 1)
           .bytes(),
       Tabs{{"http://localhost:1/d", ""}}},
      {"a shown entry the log never wrote",
       Snss().tab_window(1, 10).nav(10, 0, "http://localhost:1/", u"").shown(10, 4).bytes(), Tabs{}},
      {"no shown entry: the newest",
       Snss().tab_window(1, 10).nav(10, 0, "http://localhost:1/a", u"").nav(10, 1, "http://localhost:1/b", u"").bytes(),
       Tabs{{"http://localhost:1/b", ""}}},
      {"a tab in no window", Snss().nav(10, 0, "http://localhost:1/", u"").bytes(), Tabs{}},
      {"titles in UTF-16",
       Snss().tab_window(1, 10).nav(10, 0, "http://localhost:1/", u"장바구니 \U0001F6D2 \xD800!").bytes(),
       Tabs{{"http://localhost:1/", "장바구니 \xF0\x9F\x9B\x92 \xEF\xBF\xBD!"}}},
      {"a navigation claiming a huge size is skipped",
       two_windows().nav(10, 1, "http://localhost:3000/cart", u"Cart", 0xfffffff0u).shown(10, 1).shown(10, 0).bytes(),
       all},
      {"a string claiming more than its command holds is skipped",
       two_windows()
           .raw(std::string("\x11\x00\x06\x0c\x00\x00\x00\x0a\x00\x00\x00\x01\x00\x00\x00\xff\xff\xff\x7f", 19))
           .bytes(),
       all},
      {"a command of size zero ends the log", two_windows().raw(std::string("\x00\x00", 2)).tab_closed(10).bytes(),
       all},
      {"only the header", Snss().bytes(), Tabs{}},
      {"a wrong magic", std::string(two_windows().bytes()).replace(0, 4, "SNSX"), std::nullopt},
      {"an unknown version", Snss("SNSS", 2).tab_window(1, 10).bytes(), std::nullopt},
      {"a cut header", std::string("SNSS\x03", 5), std::nullopt},
      {"more commands than the limit", over_cap, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tabs_of(c.bytes), c.expected) << c.name;
}

// Addresses and titles come out of the log only as the links editor would take them: an
// address with a control character, a bidirectional mark, white space or ill-formed UTF-8
// drops its tab, such a title is left out, and a long title is cut for the row.
TEST(SnssLog, AddressesAndTitlesAreCheckedAsTheLinksEditorChecksThem) {
  const std::u16string long_title(30'000, u'가');
  const struct {
    const char* name;
    std::string url;
    std::u16string title;
    std::optional<std::pair<std::string, std::string>> expected;
  } cases[] = {
      {"a plain page", "http://localhost:1/a", u"Shop", std::pair{"http://localhost:1/a", "Shop"}},
      {"NUL in the address", std::string("http://localhost:1/a\0b", 22), u"x", std::nullopt},
      {"ESC in the address", "http://localhost:1/\x1b[31m", u"x", std::nullopt},
      {"a line feed in the address", "http://localhost:1/a\nb", u"x", std::nullopt},
      {"a line feed at the end", "http://localhost:1/a\n", u"x", std::nullopt},
      {"a space in the address", "http://localhost:1/a b", u"x", std::nullopt},
      {"ill-formed UTF-8", "http://localhost:1/\xff", u"x", std::nullopt},
      {"an override mark", "http://localhost:1/\xE2\x80\xAE" "fdp", u"x", std::nullopt},
      {"over 2,048 bytes", "http://localhost:1/" + std::string(2040, 'a'), u"x", std::nullopt},
      {"a title with ESC", "http://localhost:1/b", u"\x1b]0;owned\x07", std::pair{"http://localhost:1/b", ""}},
      {"a title with a line feed", "http://localhost:1/c", u"one\ntwo", std::pair{"http://localhost:1/c", ""}},
      {"a long title", "http://localhost:1/d", long_title,
       std::pair{"http://localhost:1/d", [] {
                   std::string cut;
                   for (std::size_t i = 0; i < kMaxTabTitleChars; ++i) cut += "가";
                   return cut + "…";
                 }()}},
  };
  for (const auto& c : cases) {
    const auto tabs = tabs_of(Snss().tab_window(1, 10).nav(10, 0, c.url, c.title).bytes());
    ASSERT_TRUE(tabs) << c.name;
    EXPECT_EQ(*tabs, c.expected ? Tabs{*c.expected} : Tabs{}) << c.name;
  }
}

// A log with more than the reader follows keeps its first tabs and stays readable; a stop
// asked for ends the read of a long log part-way.
TEST(SnssLog, TheReadIsBoundedAndStops) {
  Snss many;
  for (std::int32_t tab = 0; tab < 12'000; ++tab) {
    many.tab_window(1, tab).place(tab, tab).nav(tab, 0, "http://localhost:1/" + std::to_string(tab), u"");
  }
  const auto tabs = tabs_of(many.bytes());
  ASSERT_TRUE(tabs);
  ASSERT_EQ(tabs->size(), 10'000u);
  EXPECT_EQ(tabs->front().first, "http://localhost:1/0");
  EXPECT_EQ(tabs->back().first, "http://localhost:1/9999");

  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(snss_tabs(many.bytes(), stop.get_token()), std::nullopt);
}

TEST(SnssLog, ReadsTheOpenTabsOfALogChromiumWrote) {
  // Written by Chromium 156 with a fresh profile: it opened "/" and "/nav.html" of a loopback
  // server; nav.html went on to cart.html and back; a third tab was opened and closed, and a
  // second window with one page was opened and closed.
  auto bytes = read_session_file(kFixture, kMaxChromiumSessionBytes);
  ASSERT_TRUE(bytes) << kFixture;
  EXPECT_EQ(tabs_of(*bytes),
            (Tabs{{"http://127.0.0.1:38517/", ""}, {"http://127.0.0.1:38517/nav.html", "Start of nav"}}));
}

class ChromiumHomes : public ::testing::Test {
 protected:
  std::string put_fixture(const std::string& relative) {
    auto bytes = read_session_file(kFixture, kMaxChromiumSessionBytes);
    EXPECT_TRUE(bytes);
    return home.write(relative, bytes ? *bytes : std::string());
  }
  static os::RawProcess running(std::string name, std::optional<std::string> argv0 = std::nullopt) {
    os::RawProcess p;
    p.pid = 100;
    p.short_name = std::move(name);
    p.argv0 = std::move(argv0);
    return p;
  }
  BrowserTabsRead read(std::vector<os::RawProcess> processes) { return read_open_tabs(processes, home.path()); }
  test::TempDir home;
};

TEST_F(ChromiumHomes, ReadsTheNewestLogOfEveryProfileOfEachHome) {
  put_fixture(".config/chromium/Default/Sessions/Session_13441870123577252");
  // An older log of the same profile, by number (9 < 10 though "9" > "10" as text).
  home.write(".config/chromium/Profile 2/Sessions/Session_9",
             Snss().tab_window(1, 1).nav(1, 0, "http://localhost:3000/old", u"").bytes());
  home.write(".config/chromium/Profile 2/Sessions/Session_10",
             Snss().tab_window(1, 1).nav(1, 0, "http://localhost:3000/new", u"").bytes());
  home.write(".config/chromium/Guest Profile/Sessions/Session_1",
             Snss().tab_window(1, 1).nav(1, 0, "http://localhost:3000/guest", u"").bytes());
  // The Flatpak and Snap builds keep their profiles in their own homes; older builds write one
  // "Current Session" file.
  home.write("snap/chromium/common/chromium/Default/Current Session",
             Snss("SNSS", 1).tab_window(1, 1).nav(1, 0, "http://localhost:3000/snap", u"").bytes());
  home.write(".var/app/org.chromium.Chromium/config/chromium/Profile 1/Sessions/Session_5",
             Snss().tab_window(1, 1).nav(1, 0, "http://localhost:3000/flatpak", u"").bytes());

  BrowserTabsRead tabs = read({running("chromium", "/usr/lib/chromium/chromium")});
  std::vector<std::string> urls;
  for (const BrowserTab& t : tabs.tabs) urls.push_back(t.url);
  EXPECT_EQ(urls, (std::vector<std::string>{"http://127.0.0.1:38517/", "http://127.0.0.1:38517/nav.html",
                                            "http://localhost:3000/new", "http://localhost:3000/flatpak",
                                            "http://localhost:3000/snap"}));
  EXPECT_TRUE(tabs.errors.empty());

  // What the scan then keeps: the pages on a project's port.
  const auto pages = match_pages({{"/w/shop", {38517}}}, tabs.tabs);
  EXPECT_EQ(pages.at("/w/shop"), (std::vector<TabPage>{{"http://127.0.0.1:38517/", std::nullopt, 38517},
                                                       {"http://127.0.0.1:38517/nav.html", "Start of nav", 38517}}));
}

TEST_F(ChromiumHomes, EachRunningBrowserReadsItsOwnHomes) {
  home.write(".config/google-chrome/Default/Sessions/Session_1",
             Snss().tab_window(1, 1).nav(1, 0, "http://localhost:1/chrome", u"").bytes());
  home.write(".config/BraveSoftware/Brave-Browser/Default/Sessions/Session_1",
             Snss().tab_window(1, 1).nav(1, 0, "http://localhost:1/brave", u"").bytes());
  home.write("snap/brave/current/.config/BraveSoftware/Brave-Browser/Profile 3/Sessions/Session_1",
             Snss().tab_window(1, 1).nav(1, 0, "http://localhost:1/brave-snap", u"").bytes());
  home.write(".var/app/com.microsoft.Edge/config/microsoft-edge/Default/Sessions/Session_1",
             Snss().tab_window(1, 1).nav(1, 0, "http://localhost:1/edge", u"").bytes());
  home.write("snap/chromium/common/chromium/Default/Sessions/Session_1",
             Snss().tab_window(1, 1).nav(1, 0, "http://localhost:1/chromium-snap", u"").bytes());
  home.write(".config/vivaldi/Default/Sessions/Session_1",
             Snss().tab_window(1, 1).nav(1, 0, "http://localhost:1/vivaldi", u"").bytes());
  home.write(".var/app/com.vivaldi.Vivaldi/config/vivaldi/Profile 1/Sessions/Session_1",
             Snss().tab_window(1, 1).nav(1, 0, "http://localhost:1/vivaldi-flatpak", u"").bytes());

  const struct {
    std::vector<os::RawProcess> processes;
    std::vector<std::string> urls;
    std::vector<std::string> errors;
  } cases[] = {
      {{running("chrome", "/opt/google/chrome/chrome")}, {"http://localhost:1/chrome"}, {}},
      {{running("brave", "/opt/brave.com/brave/brave")},
       {"http://localhost:1/brave", "http://localhost:1/brave-snap"},
       {}},
      {{running("msedge")}, {"http://localhost:1/edge"}, {}},
      // The Snap build of Chromium runs a program named "chrome": it is Chromium, not Chrome.
      {{running("chrome", "/snap/chromium/2345/usr/lib/chromium-browser/chrome")},
       {"http://localhost:1/chromium-snap"},
       {}},
      {{running("chromium")}, {"http://localhost:1/chromium-snap"}, {}},
      {{running("vivaldi-bin", "/opt/vivaldi/vivaldi-bin")},
       {"http://localhost:1/vivaldi", "http://localhost:1/vivaldi-flatpak"},
       {}},
      {{running("bash")}, {}, {}},
  };
  for (const auto& c : cases) {
    BrowserTabsRead tabs = read(c.processes);
    std::vector<std::string> urls;
    for (const BrowserTab& t : tabs.tabs) urls.push_back(t.url);
    EXPECT_EQ(urls, c.urls) << c.processes[0].short_name;
    EXPECT_EQ(tabs.errors, c.errors) << c.processes[0].short_name;
  }
}

// One scan looks into at most kMaxScanProfiles profiles, says that it left some out, and a
// scan stopped before it starts reads none.
TEST_F(ChromiumHomes, AScanReadsABoundedShareOfManyProfilesAndStops) {
  for (int i = 1; i <= 100; ++i) {
    home.write(".config/chromium/Profile " + std::to_string(i) + "/Sessions/Session_1",
               Snss().tab_window(1, 1).nav(1, 0, "http://localhost:1/" + std::to_string(i), u"").bytes());
  }
  BrowserTabsRead tabs = read({running("chromium")});
  EXPECT_EQ(tabs.tabs.size(), kMaxScanProfiles);
  EXPECT_EQ(tabs.errors, std::vector<std::string>{"Chromium: 한 번에 읽는 양을 넘어 일부 프로필은 읽지 않음"});

  std::stop_source stop;
  stop.request_stop();
  BrowserTabsRead stopped = read_open_tabs({running("chromium")}, home.path(), stop.get_token());
  EXPECT_TRUE(stopped.tabs.empty());
}

// A scan reads only the logs that changed: a log with its stamp (size, time, file) as the last
// scan saw it gives the tabs it gave then, though its bytes were changed behind the stamp's back
// here to show that they were not read again.
TEST_F(ChromiumHomes, AnUnchangedLogIsNotReadAgain) {
  const std::string path = home.write(".config/chromium/Default/Sessions/Session_1",
                                      Snss().tab_window(1, 1).nav(1, 0, "http://localhost:1/aaaa", u"").bytes());
  auto urls = [&] {
    std::vector<std::string> out;
    for (const BrowserTab& t : read({running("chromium")}).tabs) out.push_back(t.url);
    return out;
  };
  ASSERT_EQ(urls(), std::vector<std::string>{"http://localhost:1/aaaa"});

  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const std::string same_size = Snss().tab_window(1, 1).nav(1, 0, "http://localhost:1/bbbb", u"").bytes();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);  // in place: the same file
    out << same_size;
  }
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(urls(), std::vector<std::string>{"http://localhost:1/aaaa"}) << "read again though unchanged";

  // A new time is a change.
  const struct timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 5, before.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
  EXPECT_EQ(urls(), std::vector<std::string>{"http://localhost:1/bbbb"});
  // So is a new size.
  home.write(".config/chromium/Default/Sessions/Session_1",
             Snss().tab_window(1, 1).nav(1, 0, "http://localhost:1/cc", u"").bytes());
  EXPECT_EQ(urls(), std::vector<std::string>{"http://localhost:1/cc"});
}

TEST_F(ChromiumHomes, ALogThatCannotBeReadIsAnErrorAndNothingWaitsOnIt) {
  // No profile at all.
  EXPECT_EQ(read({running("msedge")}).errors, std::vector<std::string>{"Microsoft Edge: 세션 파일이 없음"});

  // Not a session log.
  home.write(".config/microsoft-edge/Default/Sessions/Session_1", "SNSX");
  EXPECT_EQ(read({running("msedge")}).errors, std::vector<std::string>{"Microsoft Edge: 세션 파일을 읽지 못함"});

  // A pipe where the log should be: opened without waiting for a writer, and refused.
  ASSERT_TRUE(ensure_dir(home.at(".config/google-chrome/Default/Sessions")));
  ASSERT_EQ(::mkfifo(home.at(".config/google-chrome/Default/Sessions/Session_1").c_str(), 0600), 0);
  EXPECT_EQ(read({running("chrome")}).errors, std::vector<std::string>{"Google Chrome: 세션 파일을 읽지 못함"});

  // A log over the size limit is refused before it is read (a sparse file: no disk used).
  const std::string big = home.write(".config/chromium/Default/Sessions/Session_1", Snss().bytes());
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMaxChromiumSessionBytes + 1)), 0);
  EXPECT_EQ(read({running("chromium")}).errors, std::vector<std::string>{"Chromium: 세션 파일을 읽지 못함"});

  // One readable profile is enough: the broken one is not reported beside it.
  home.write(".config/chromium/Profile 1/Sessions/Session_1",
             Snss().tab_window(1, 1).nav(1, 0, "http://localhost:1/", u"").bytes());
  BrowserTabsRead tabs = read({running("chromium")});
  EXPECT_EQ(tabs.tabs.size(), 1u);
  EXPECT_TRUE(tabs.errors.empty());
}

}  // namespace
}  // namespace vl
