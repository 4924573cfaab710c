// test-label: store
#include "core/local/board_order.h"
#include "core/local/scan.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/text.h"
#include "tests/support/stale_temp.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

using test::TempDir;

constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr std::int64_t kScanMinute = 60'000;
constexpr std::int64_t kDay = 86'400'000;

std::string ago(std::int64_t ms) { return format_iso_ms(kNow - ms); }

std::vector<std::string> roots_of(const std::vector<LocalRepo>& repos) {
  std::vector<std::string> out;
  for (const LocalRepo& r : repos) out.push_back(r.root);
  return out;
}

std::vector<std::string> ids_of(const std::vector<LocalSession>& sessions) {
  std::vector<std::string> out;
  for (const LocalSession& s : sessions) out.push_back(s.id);
  return out;
}

const LocalSession* find_session(const LocalScan& scan, std::string_view id) {
  for (const auto* list : {&scan.sessions, &scan.open_sessions})
    for (const LocalSession& s : *list)
      if (s.id == id) return &s;
  return nullptr;
}

const LocalRepo* find_repo(const std::vector<LocalRepo>& repos, std::string_view root) {
  for (const LocalRepo& r : repos)
    if (r.root == root) return &r;
  return nullptr;
}

class ScanTest : public ::testing::Test {
 protected:
  // Writes a session file; `fields` override the defaults of a waiting Codex session in
  // its root, seen a second ago.
  void session(std::string_view id, std::string_view root, Json fields = Json::object()) const {
    Json s = Json::object();
    s["id"] = id;
    s["tool"] = "codex";
    s["origin"] = nullptr;
    s["cwd"] = root;
    s["root"] = root;
    s["status"] = "waiting";
    s["task"] = nullptr;
    s["activity"] = nullptr;
    s["pid"] = nullptr;
    s["transcript"] = nullptr;
    s["startedAt"] = ago(1000);
    s["lastSeenAt"] = ago(1000);
    for (const auto& [k, v] : fields.items()) s[k] = v;
    data_.write("local/sessions/" + std::string(id) + ".json", stringify(s) + "\n");
  }
  std::string session_path(std::string_view id) const {
    return data_.at("local/sessions/" + std::string(id) + ".json");
  }

  // Writes a project record under its repo key (or under `file` when given).
  void repo(std::string_view root, Json fields = Json::object(), std::string file = {}) const {
    Json r = Json::object();
    r["root"] = root;
    r["name"] = base_name(root);
    r["firstSeenAt"] = ago(kDay);
    r["lastSeenAt"] = ago(kScanMinute);
    for (const auto& [k, v] : fields.items()) r[k] = v;
    if (file.empty()) file = repo_key(root) + ".json";
    data_.write("local/repos/" + file, stringify(r) + "\n");
  }
  void registered(std::string_view root, Json fields = Json::object()) const {
    fields["registered"] = true;
    repo(root, std::move(fields));
  }

  LocalScan scan(std::string_view home = "/Users/u") {
    return scan_local_projects(data_.path(), kNow, [this](std::uint32_t pid) { return alive_.contains(pid); },
                               home, cache_);
  }

  std::shared_ptr<const LocalScan> shared_scan(std::string_view home = "/Users/u") {
    return scan_local_projects_shared(data_.path(), kNow,
                                      [this](std::uint32_t pid) { return alive_.contains(pid); }, home, cache_);
  }

  TempDir data_;
  std::set<std::uint32_t> alive_;
  ScanCache cache_{0};
};

TEST_F(ScanTest, EmptyStoreGivesEmptyLists) {
  const LocalScan s = scan();
  EXPECT_TRUE(s.sessions.empty() && s.open_sessions.empty() && s.board_repos.empty() && s.suggestions.empty() &&
              s.ignored_repos.empty());
}

TEST_F(ScanTest, RemovesTheTemporaryFilesOfKilledWritersBesideTheRecords) {
  registered("/w/app");
  const std::int32_t gone = vl::test::gone_pid();
  const std::string repos = local_repos_dir(data_.path());
  const std::string sessions = local_sessions_dir(data_.path());
  const std::string stale_repo = vl::test::put_temp_file(repos, repo_key("/w/app") + ".json", gone);
  const std::string stale_session = vl::test::put_temp_file(sessions, "s1.json", gone);
  const std::string young = vl::test::put_temp_file(repos, "young.json", gone, 1'000);
  const std::string live = vl::test::put_temp_file(sessions, "s2.json", static_cast<std::int32_t>(::getpid()));
  const LocalScan s = scan();
  ASSERT_EQ(s.board_repos.size(), 1u);
  EXPECT_FALSE(path_exists(stale_repo));
  EXPECT_FALSE(path_exists(stale_session));
  EXPECT_TRUE(path_exists(young));
  EXPECT_TRUE(path_exists(live));
}

TEST_F(ScanTest, SessionExpiry) {
  alive_ = {100};
  session("a-alive", "/w/a", {{"pid", 100}, {"lastSeenAt", ago(30 * kDay)}});
  session("b-dead", "/w/a", {{"pid", 200}});
  session("c-12h", "/w/a", {{"lastSeenAt", ago(43'200'000)}});
  session("d-12h1", "/w/a", {{"lastSeenAt", ago(43'200'001)}});
  session("e-pid0", "/w/a", {{"pid", 0}, {"lastSeenAt", ago(43'200'001)}});
  session("f-undated", "/w/a", {{"lastSeenAt", "yesterday"}});
  session("g-noroot", "", {{"lastSeenAt", ago(50 * kDay)}});
  session("h-noid", "/w/a", {{"id", ""}, {"lastSeenAt", ago(50 * kDay)}});
  data_.write("local/sessions/i-bad.json", "{\"id\":");
  data_.write("local/sessions/j.txt", "{}");

  const LocalScan s = scan();
  EXPECT_EQ(ids_of(s.sessions), (std::vector<std::string>{"a-alive", "c-12h", "f-undated"}));
  EXPECT_FALSE(path_exists(session_path("b-dead")));
  EXPECT_TRUE(path_exists(session_path("c-12h")));
  EXPECT_FALSE(path_exists(session_path("d-12h1")));
  EXPECT_FALSE(path_exists(session_path("e-pid0")));
  // Files that do not give a usable session stay untouched.
  EXPECT_TRUE(path_exists(session_path("g-noroot")));
  EXPECT_TRUE(path_exists(session_path("h-noid")));
  EXPECT_TRUE(path_exists(data_.at("local/sessions/i-bad.json")));
}

TEST_F(ScanTest, QuietRunningSessionsWaitAndFreshClaudeSessionsAreOpen) {
  session("r1", "/w/a", {{"status", "running"}, {"activity", "Bash"}, {"lastSeenAt", ago(1'800'000)}});
  session("r2", "/w/a", {{"status", "running"}, {"activity", "Bash"}, {"lastSeenAt", ago(1'800'001)}});
  const std::string seen = ago(5000);
  session("c1", "/w/a", {{"tool", "claude"}, {"startedAt", seen}, {"lastSeenAt", seen}});
  session("c2", "/w/a", {{"tool", "codex"}, {"startedAt", seen}, {"lastSeenAt", seen}});
  session("c3", "/w/a", {{"tool", "claude-code"}, {"task", "fix"}, {"startedAt", seen}, {"lastSeenAt", seen}});
  session("c4", "/w/a", {{"tool", "claude"}, {"lastTurnAt", seen}, {"startedAt", seen}, {"lastSeenAt", seen}});
  session("c5", "/w/a", {{"tool", "claude"}, {"startedAt", ago(9000)}, {"lastSeenAt", seen}});
  session("c6", "/w/a", {{"tool", "claude"}, {"status", "open"}});
  const std::string r2_file = *try_read_file(session_path("r2"));

  const LocalScan s = scan();
  EXPECT_EQ(ids_of(s.sessions), (std::vector<std::string>{"c2", "c3", "c4", "c5", "r1", "r2"}));
  EXPECT_EQ(ids_of(s.open_sessions), (std::vector<std::string>{"c1", "c6"}));
  EXPECT_EQ(find_session(s, "r1")->status, "running");
  EXPECT_EQ(find_session(s, "r1")->activity, "Bash");
  EXPECT_EQ(find_session(s, "r2")->status, "waiting");
  EXPECT_EQ(find_session(s, "r2")->activity, std::nullopt);
  EXPECT_EQ(try_read_file(session_path("r2")), r2_file);  // only the result changes
}

TEST_F(ScanTest, HomeFolderAndItsAncestorsAreNeverShown) {
  session("s1", "/Users/u");
  session("s2", "/");
  session("s3", "/Users/u/code");
  repo("/Users/u", {{"registered", true}});
  repo("/Users", {{"ignored", true}});
  repo("/Users/u/code", {{"registered", true}});
  LocalScan s = scan();
  EXPECT_EQ(ids_of(s.sessions), (std::vector<std::string>{"s3"}));
  EXPECT_EQ(roots_of(s.board_repos), (std::vector<std::string>{"/Users/u/code"}));
  EXPECT_TRUE(s.ignored_repos.empty());
  // Without a home folder the rules are off.
  s = scan("");
  EXPECT_EQ(ids_of(s.sessions), (std::vector<std::string>{"s1", "s2", "s3"}));
  EXPECT_EQ(roots_of(s.ignored_repos), (std::vector<std::string>{"/Users"}));
}

TEST_F(ScanTest, SessionsInsideARegisteredProjectAreShownUnderIt) {
  registered("/w/app");
  registered("/w/app/sub");  // the longest registered root wins
  repo("/w/app/lib");        // unregistered, inside a registered project: folded away
  repo("/w/app2");           // a sibling whose name merely begins with "app"
  session("s1", "/w/app/lib", {{"cwd", "/w/app/lib/src"}});          // root is a git repo inside
  session("s2", "/w/elsewhere", {{"cwd", "/w/app/sub/deep"}});       // cwd decides first
  session("s3", "/w/app/tools/x", {{"cwd", "/somewhere/else"}});     // else the root
  session("s4", "/w/app2", {{"cwd", "/w/app2/src"}});
  const LocalScan s = scan();
  EXPECT_EQ(find_session(s, "s1")->root, "/w/app");
  EXPECT_EQ(find_session(s, "s2")->root, "/w/app/sub");
  EXPECT_EQ(find_session(s, "s3")->root, "/w/app");
  EXPECT_EQ(find_session(s, "s4")->root, "/w/app2");
  EXPECT_EQ(roots_of(s.suggestions), (std::vector<std::string>{"/w/app2"}));
  EXPECT_EQ(find_repo(s.board_repos, "/w/app")->inner, std::nullopt);
}

TEST_F(ScanTest, RecordsAreMadeUpForSessionsWithoutOne) {
  session("s1", "/w/new/", {{"startedAt", ago(9000)}, {"lastSeenAt", ago(2000)}});
  session("s2", "/w/new/", {{"startedAt", ago(5000)}, {"lastSeenAt", ago(1000)}});
  const LocalScan s = scan();
  ASSERT_EQ(s.suggestions.size(), 1u);
  LocalRepo expected = empty_local_repo();
  expected.root = "/w/new/";
  expected.name = "new";
  expected.first_seen_at = ago(9000);
  expected.last_seen_at = ago(2000);
  EXPECT_EQ(s.suggestions[0], expected);
  EXPECT_FALSE(path_exists(repo_file_path(data_.path(), "/w/new/")));  // nothing is written
}

TEST_F(ScanTest, ProjectRetention) {
  repo("/w/old", {{"lastSeenAt", ago(31 * kDay)}});
  repo("/w/old-live", {{"lastSeenAt", ago(31 * kDay)}});
  repo("/w/old-ignored", {{"lastSeenAt", ago(31 * kDay)}, {"ignored", true}});
  repo("/w/old-registered", {{"lastSeenAt", ago(31 * kDay)}, {"registered", true}});
  repo("/w/edge", {{"lastSeenAt", ago(30 * kDay)}});
  repo("/w/undated", {{"lastSeenAt", "?"}});
  repo("/w/false", {{"lastSeenAt", ago(31 * kDay)}, {"registered", false}, {"ignored", false}});
  data_.write("local/repos/broken.json", "{\"root\":\"/w/broken\"");
  data_.write("local/repos/noroot.json", "{\"root\":\"\",\"registered\":true}");
  session("s1", "/w/old-live");
  const LocalScan s = scan();
  std::vector<std::string> suggested = roots_of(s.suggestions);
  std::sort(suggested.begin(), suggested.end());
  EXPECT_EQ(suggested, (std::vector<std::string>{"/w/edge", "/w/old-live", "/w/undated"}));
  EXPECT_EQ(roots_of(s.ignored_repos), (std::vector<std::string>{"/w/old-ignored"}));
  EXPECT_EQ(roots_of(s.board_repos), (std::vector<std::string>{"/w/old-registered"}));
}

TEST_F(ScanTest, TwoFilesWithOneRootGiveOneProjectFromTheLaterFile) {
  repo("/w/a", {{"lastSeenAt", ago(3000)}, {"name", "first"}}, "00-a.json");
  repo("/w/b", {{"lastSeenAt", ago(3000)}}, "01-b.json");
  repo("/w/a", {{"lastSeenAt", ago(3000)}, {"name", "second"}}, "02-a.json");
  const LocalScan s = scan();
  EXPECT_EQ(roots_of(s.suggestions), (std::vector<std::string>{"/w/a", "/w/b"}));  // equal times: list order
  EXPECT_EQ(s.suggestions[0].name, "second");
}

TEST_F(ScanTest, SuggestionsNewestFirstOutsideTemporaryFolders) {
  const std::string two_days = ago(2 * kDay);
  repo("/w/a", {{"lastSeenAt", ago(4 * kDay)}});
  repo("/w/b", {{"lastSeenAt", two_days}});
  repo("/w/c", {{"lastSeenAt", two_days}});
  repo("/w/d", {{"lastSeenAt", two_days.substr(0, two_days.size() - 1)}});  // a proper prefix sorts lower
  repo("/Users/u/Library/Caches/x", {{"lastSeenAt", ago(1)}});
  repo("/private/var/folders/ab/x", {{"lastSeenAt", ago(1)}});
  session("s1", "/Users/u/Library/Caches/x");
  session("s2", "/private/var/folders/ab/x");
  const LocalScan s = scan();
  // Among equal times the working-list order (file names) stays.
  std::vector<std::string> bc = {"/w/b", "/w/c"};
  if (repo_key("/w/c") < repo_key("/w/b")) std::swap(bc[0], bc[1]);
  EXPECT_EQ(roots_of(s.suggestions), (std::vector<std::string>{bc[0], bc[1], "/w/d", "/w/a"}));
  EXPECT_EQ(ids_of(s.sessions), (std::vector<std::string>{"s1", "s2"}));  // still shown
}

TEST_F(ScanTest, IgnoredFoldersSwallowTheirInsidesAndSessions) {
  repo("/w/ign", {{"ignored", true}});
  repo("/w/ign/inner");
  session("s1", "/w/ign/inner");
  session("s2", "/w/ign");
  session("s3", "/w/ign/other/place");
  session("s4", "/w/free");
  const LocalScan s = scan();
  EXPECT_EQ(roots_of(s.ignored_repos), (std::vector<std::string>{"/w/ign"}));
  EXPECT_EQ(s.ignored_repos[0].inner, std::nullopt);  // an ignored folder counts nothing
  EXPECT_EQ(roots_of(s.suggestions), (std::vector<std::string>{"/w/free"}));
  EXPECT_EQ(ids_of(s.sessions), (std::vector<std::string>{"s4"}));
}

TEST_F(ScanTest, BoardOrder) {
  registered("/w/A", {{"firstSeenAt", "2023-03-01T00:00:00.000Z"}});
  registered("/w/B", {{"firstSeenAt", "2023-04-01T00:00:00.000Z"}});
  registered("/w/old", {{"firstSeenAt", "2022-01-01T00:00:00.000Z"}});
  registered("/w/new", {{"firstSeenAt", "2024-01-01T00:00:00.000Z"}});
  registered("/w/ign", {{"ignored", true}});
  registered("/w/off", {{"firstSeenAt", "2021-01-01T00:00:00.000Z"}, {"offBoard", true}});
  data_.write("local/order.json", R"(["/w/B",7,"/w/gone","/w/A","/w/B"])");
  LocalScan s = scan();
  EXPECT_EQ(roots_of(s.board_repos), (std::vector<std::string>{"/w/B", "/w/A", "/w/off", "/w/old", "/w/new"}));
  data_.write("local/order.json", R"(["/w/B"] x)");
  s = scan();
  EXPECT_EQ(roots_of(s.board_repos), (std::vector<std::string>{"/w/off", "/w/old", "/w/A", "/w/B", "/w/new"}));
}

TEST(BoardRepoOrder, Rules) {
  auto repo = [](std::string root, std::string first_seen) {
    LocalRepo r;
    r.root = std::move(root);
    r.first_seen_at = std::move(first_seen);
    return r;
  };
  const std::vector<std::string> order = {"/b", "/a"};
  EXPECT_TRUE(board_repo_order(order, repo("/b", "2"), repo("/a", "1")));
  EXPECT_FALSE(board_repo_order(order, repo("/a", "1"), repo("/b", "2")));
  EXPECT_TRUE(board_repo_order(order, repo("/a", "9"), repo("/c", "1")));   // listed first
  EXPECT_FALSE(board_repo_order(order, repo("/c", "1"), repo("/a", "9")));
  EXPECT_FALSE(board_repo_order(order, repo("/a", "1"), repo("/a", "1")));  // same place
  EXPECT_TRUE(board_repo_order({}, repo("/z", "1"), repo("/a", "2")));      // older first
  EXPECT_TRUE(board_repo_order({}, repo("/z", "1"), repo("/z", "1.5")));    // a prefix is older
  EXPECT_TRUE(board_repo_order({}, repo("/a", "1"), repo("/B", "1")));      // lower-cased roots
  EXPECT_TRUE(board_repo_order({}, repo("/\xC3\xA1", "1"), repo("/\xC3\x89", "1")));  // á before É
  EXPECT_TRUE(board_repo_order({}, repo("/aB", "1"), repo("/Ab", "1")));    // then the greater root
  EXPECT_FALSE(board_repo_order({}, repo("/Ab", "1"), repo("/aB", "1")));
}

TEST(ReadBoardOrder, StringsOfOneArray) {
  TempDir dir;
  EXPECT_TRUE(read_board_order(dir.path()).empty());
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"[\"/a\",null,\"/b\",{\"x\":1,\"x\":2},[\"/c\"]] \n", {"/a", "/b"}},
      {"[]", {}},
      {"{\"a\":1}", {}},
      {"[\"/a\"] [", {}},
      {"\"/a\"", {}},
      {"[\"/\xFF\"]", {}},
  };
  for (const auto& [text, roots] : cases) {
    dir.write("local/order.json", text);
    EXPECT_EQ(read_board_order(dir.path()), roots) << text;
  }
}

TEST(FindEnclosingRoot, LongestContainingRoot) {
  const std::vector<std::string> roots = {"/w", "/w/app/", "/w/app", "/x/\xED\x95\x9C", "/w/app/sub"};
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/w/app/sub/x", "/w/app/sub"}, {"/w/app/subway", "/w/app/"}, {"/w/app", "/w/app"},
      {"/w/app/", "/w/app/"},         {"/w/apple", "/w"},           {"/x/\xED\x95\x9C/y", "/x/\xED\x95\x9C"},
      {"/x", std::nullopt},           {"w/app", std::nullopt},      {"", std::nullopt},
  };
  for (const auto& [path, root] : cases) EXPECT_EQ(find_enclosing_root(roots, path), root) << path;
  EXPECT_EQ(find_enclosing_root({"/"}, "/any/thing"), "/");
  EXPECT_EQ(find_enclosing_root({}, "/a"), std::nullopt);
}

// The root searches look roots up by the path's prefixes; a plain walk over the list with
// the rules as stated must always agree.
std::optional<std::string> linear_enclosing(const std::vector<std::string>& roots, std::string_view path) {
  std::optional<std::string> best;
  for (const std::string& r : roots)
    if (is_same_or_inside(path, r) && (!best || utf16_length(r) > utf16_length(*best))) best = r;
  return best;
}

std::optional<std::string> linear_resolve(const std::vector<RootCandidate>& candidates, std::string_view home,
                                          std::string_view folder) {
  static const std::set<std::string> deps = {"node_modules", "vendor", "deps"};
  std::optional<std::string> best;
  for (const RootCandidate& c : candidates) {
    if (c.root == folder || !is_same_or_inside(folder, c.root)) continue;
    bool accepted = c.ignored;
    if (!accepted && !(!home.empty() && is_same_or_inside(home, c.root))) {
      std::string_view rest = folder.substr(c.root.size());
      while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        if (deps.contains(to_lower_unicode(rest.substr(0, slash)))) accepted = true;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
      }
      if (!accepted) accepted = path_exists(join_path(c.root, ".git"));
    }
    if (accepted && (!best || utf16_length(c.root) < utf16_length(*best))) best = c.root;
  }
  return best;
}

TEST(RootSearch, PrefixLookupsAgreeWithALinearWalk) {
  const char* pieces[] = {"a", "b", "", "node_modules", "Vendor", "\xED\x95\x9C", "\xFF"};
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  auto random_path = [&] {
    std::string p = next(8) == 0 ? "" : "/";
    const std::uint32_t depth = next(5);
    for (std::uint32_t i = 0; i < depth; ++i) {
      if (i > 0 || next(4) == 0) p += "/";
      p += pieces[next(std::size(pieces))];
    }
    if (next(4) == 0) p += "/";
    return p;
  };
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> roots;
    std::vector<RootCandidate> candidates;
    for (std::uint32_t i = 0, n = next(6); i < n; ++i) {
      roots.push_back(random_path());
      candidates.push_back({roots.back(), next(3) == 0});
    }
    const std::string path = random_path();
    const std::string home = next(2) ? "" : random_path();
    ASSERT_EQ(find_enclosing_root(roots, path), linear_enclosing(roots, path)) << path;
    std::string desc = "folder '" + path + "' home '" + home + "' candidates";
    for (const RootCandidate& c : candidates) desc += " '" + c.root + (c.ignored ? "' (ignored)" : "'");
    ASSERT_EQ(resolve_project_root(candidates, home, path), linear_resolve(candidates, home, path)) << desc;
  }
}

TEST(IsTempFolder, FixedFoldersTmpdirAndHome) {
  const char* saved = std::getenv("TMPDIR");
  const std::string saved_value = saved ? saved : "";
  ::setenv("TMPDIR", "/scratch/me///", 1);
  const std::pair<const char*, bool> cases[] = {
      {"/tmp", true},
      {"/tmp/x", true},
      {"/tmpx", false},
      {"/private/tmp/x", true},
      {"/var/tmp", true},
      {"/private/var/tmp/a", true},
      {"/var/folders/ab/cd", true},
      {"/private/var/folders", true},
      {"/scratch/me/p", true},
      {"/scratch/mex", false},
      {"/Users/u/tmp/a", true},
      {"/Users/u/temp", true},
      {"/Users/u/Temp/x", true},
      {"/Users/u/TEMP", false},
      {"/Users/u/.Trash/x", true},
      {"/Users/u/Library/Caches/y", true},
      {"/Users/u/Library", false},
      {"/Users/u/code", false},
  };
  for (const auto& [path, temp] : cases) EXPECT_EQ(is_temp_folder(path, "/Users/u"), temp) << path;
  EXPECT_FALSE(is_temp_folder("/Users/u/tmp/a", ""));
  ::setenv("TMPDIR", "/", 1);  // too short once its slash is gone
  EXPECT_FALSE(is_temp_folder("/anything", ""));
  ::unsetenv("TMPDIR");
  EXPECT_TRUE(is_temp_folder("/tmp/a", ""));
  if (saved) ::setenv("TMPDIR", saved_value.c_str(), 1);
}

// Folding needs real folders (".git" entries) outside every temporary folder, so these
// trees live in the build folder, or in the account's home folder when the build folder
// itself lies in a temporary folder (a clone checked out under /tmp).
std::string folding_parent() {
  if (!is_temp_folder(VL_BINARY_DIR, "")) return VL_BINARY_DIR;
  const passwd* account = ::getpwuid(::getuid());
  if (account != nullptr && account->pw_dir != nullptr && !is_temp_folder(account->pw_dir, ""))
    return account->pw_dir;
  return {};
}

class FoldingTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    if (parent_.empty()) GTEST_SKIP() << "no folder outside the temporary folders to build git trees in";
  }
  std::string dir(std::string_view relative) const {
    const std::string path = tree_->at(relative);
    EXPECT_TRUE(ensure_dir(path));
    return path;
  }
  std::string parent_ = folding_parent();
  std::optional<TempDir> tree_ = parent_.empty() ? std::nullopt : std::optional<TempDir>(std::in_place, parent_);
};

TEST_F(FoldingTest, InnerFolderOfAGitProjectIsFoldedIntoIt) {
  const std::string outer = dir("outer");
  dir("outer/.git");
  const std::string inner = dir("outer/pkg/inner");
  repo(outer, {{"lastSeenAt", ago(5000)}});
  repo(inner, {{"lastSeenAt", ago(1000)}});
  session("s1", inner);
  session("s2", inner + "/deeper/x");  // no record of its own: resolved to the outer project
  const LocalScan s = scan();
  ASSERT_EQ(roots_of(s.suggestions), (std::vector<std::string>{outer}));
  EXPECT_EQ(s.suggestions[0].inner, 1u);
  EXPECT_EQ(s.suggestions[0].last_seen_at, ago(1000));  // the later of the two
  EXPECT_EQ(find_session(s, "s1")->root, outer);
  EXPECT_EQ(find_session(s, "s2")->root, outer);
}

TEST_F(FoldingTest, WithoutGitOnlyDependencyFoldersAreFolded) {
  const std::string outer = dir("plain");
  const std::string dep = dir("plain/web/Node_Modules/lib");
  const std::string vendor = dir("plain/VENDOR/x");
  const std::string sub = dir("plain/tools");
  repo(outer, {{"lastSeenAt", ago(9000)}, {"inner", 4}});
  repo(dep, {{"lastSeenAt", ago(8000)}});
  repo(vendor, {{"lastSeenAt", ago(10000)}});
  repo(sub, {{"lastSeenAt", ago(7000)}});
  const LocalScan s = scan();
  EXPECT_EQ(roots_of(s.suggestions), (std::vector<std::string>{sub, outer}));
  EXPECT_EQ(find_repo(s.suggestions, outer)->inner, 6u);
  EXPECT_EQ(find_repo(s.suggestions, outer)->last_seen_at, ago(8000));
  EXPECT_EQ(find_repo(s.suggestions, sub)->inner, std::nullopt);
}

TEST_F(FoldingTest, OutermostGitProjectTakesTheFolder) {
  const std::string top = dir("top");
  dir("top/.git");
  const std::string mid = dir("top/mid");
  std::ignore = write_file_atomic(mid + "/.git", "gitdir: elsewhere\n");  // a .git file counts too
  const std::string leaf = dir("top/mid/leaf");
  repo(top);
  repo(mid);
  repo(leaf);
  const LocalScan s = scan();
  ASSERT_EQ(roots_of(s.suggestions), (std::vector<std::string>{top}));
  EXPECT_EQ(s.suggestions[0].inner, 2u);
  // resolve_project_root on its own: the outermost accepted candidate, never the folder
  // itself, never the home folder.
  const std::vector<RootCandidate> candidates = {{leaf, false}, {mid, false}, {top, false}};
  EXPECT_EQ(resolve_project_root(candidates, "", leaf), top);
  EXPECT_EQ(resolve_project_root(candidates, "", top), std::nullopt);
  EXPECT_EQ(resolve_project_root(candidates, top, leaf), mid);
  EXPECT_EQ(resolve_project_root({{top, true}}, top, leaf), top);  // ignored: always accepted
  EXPECT_EQ(resolve_project_root({{tree_->at("nowhere"), false}}, "", tree_->at("nowhere/node_modules/a")),
            tree_->at("nowhere"));
  EXPECT_EQ(resolve_project_root({{tree_->at("nowhere"), false}}, "", tree_->at("nowhere/a")), std::nullopt);
}

TEST_F(FoldingTest, AGitLinkIsFollowed) {
  const std::string real = dir("real-git");
  const std::string outer = dir("linked");
  ASSERT_EQ(::symlink(real.c_str(), (outer + "/.git").c_str()), 0);
  const std::string dangling = dir("dangling");
  ASSERT_EQ(::symlink(tree_->at("missing").c_str(), (dangling + "/.git").c_str()), 0);
  EXPECT_EQ(resolve_project_root({{outer, false}}, "", outer + "/a"), outer);
  EXPECT_EQ(resolve_project_root({{dangling, false}}, "", dangling + "/a"), std::nullopt);
}

TEST_F(ScanTest, CacheRereadsOnlyChangedFiles) {
  registered("/w/a");
  repo("/w/b");
  session("s1", "/w/b");
  LocalScan first = scan();
  const std::uint64_t after_first = cache_.files_read();
  EXPECT_EQ(after_first, 3u);
  LocalScan again = scan();
  EXPECT_EQ(cache_.files_read(), after_first);  // nothing changed, nothing read
  EXPECT_EQ(roots_of(again.board_repos), roots_of(first.board_repos));
  EXPECT_EQ(again.suggestions, first.suggestions);

  repo("/w/b", {{"name", "renamed"}});
  session("s2", "/w/c");
  LocalScan changed = scan();
  EXPECT_EQ(cache_.files_read(), after_first + 2);
  EXPECT_EQ(find_repo(changed.suggestions, "/w/b")->name, "renamed");
  EXPECT_EQ(ids_of(changed.sessions), (std::vector<std::string>{"s1", "s2"}));

  ASSERT_TRUE(remove_file(session_path("s2")));
  EXPECT_EQ(ids_of(scan().sessions), (std::vector<std::string>{"s1"}));
}

// A few project records that change only what the lists show of them are put into the last
// result (which the new one names); any change gives what a scan from scratch gives.
TEST_F(ScanTest, ChangedProjectRecordsGiveWhatAScanFromScratchGives) {
  const auto base = [this] {
    registered("/w/a");
    registered("/w/b", {{"offBoard", true}});
    registered("/w/h", {{"offBoard", true}, {"firstSeenAt", ago(2 * kDay)}});
    repo("/w/c", {{"lastSeenAt", ago(2 * kScanMinute)}});
    repo("/w/d", {{"lastSeenAt", ago(3 * kScanMinute)}});
    repo("/w/e", {{"lastSeenAt", ago(4 * kScanMinute)}});
    repo("/w/j", {{"lastSeenAt", ago(5 * kScanMinute)}});
    repo("/w/k", {{"lastSeenAt", ago(6 * kScanMinute)}});
    repo("/w/l", {{"lastSeenAt", ago(7 * kScanMinute)}});
    repo("/w/i", {{"ignored", true}});
    session("s1", "/w/x");                                       // a made-up suggestion
    session("s2", "/w/c", {{"lastSeenAt", ago(3 * kScanMinute)}});
    data_.write("local/order.json", R"(["/w/b","/w/a"])");
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    bool patched;
    std::function<void()> then = {};  // a second change, scanned after the first
  };
  const Case cases[] = {
      {"a suggestion becomes the newest", [&] { repo("/w/e", {{"lastSeenAt", ago(10)}}); }, true},
      {"a suggestion becomes the oldest", [&] { repo("/w/c", {{"lastSeenAt", ago(20 * kDay)}}); }, true},
      {"a suggestion as new as another", [&] { repo("/w/e", {{"lastSeenAt", ago(2 * kScanMinute)}}); }, true},
      {"the oldest suggestion becomes the newest", [&] { repo("/w/l", {{"lastSeenAt", ago(10)}}); }, true},
      {"the oldest suggestion moves up past two", [&] { repo("/w/l", {{"lastSeenAt", ago(4 * kScanMinute + 30'000)}}); }, true},
      {"a suggestion moves back past three", [&] { repo("/w/d", {{"lastSeenAt", ago(6 * kScanMinute + 30'000)}}); }, true},
      {"a suggestion as old as the oldest", [&] { repo("/w/c", {{"lastSeenAt", ago(7 * kScanMinute)}}); }, true},
      {"a suggestion becomes newer in its place", [&] { repo("/w/j", {{"lastSeenAt", ago(5 * kScanMinute - 1)}}); }, true},
      {"a suggestion is renamed", [&] { repo("/w/d", {{"name", "dee"}, {"lastSeenAt", ago(3 * kScanMinute)}}); }, true},
      {"a project is renamed", [&] { registered("/w/a", {{"name", "ay"}}); }, true},
      {"an ignored folder is renamed", [&] { repo("/w/i", {{"ignored", true}, {"name", "eye"}}); }, true},
      {"two suggestions move", [&] {
         repo("/w/d", {{"lastSeenAt", ago(5)}});
         repo("/w/c", {{"lastSeenAt", ago(6 * kScanMinute)}});
       }, true},
      {"two suggestions cross", [&] {
         repo("/w/l", {{"lastSeenAt", ago(5)}});
         repo("/w/c", {{"lastSeenAt", ago(8 * kScanMinute)}});
       }, true},
      {"the board order changes", [&] { data_.write("local/order.json", R"(["/w/h","/w/a","/w/b"])"); }, true},
      {"the board order changes and a project is renamed", [&] {
         data_.write("local/order.json", R"(["/w/a","/w/h","/w/b"])");
         registered("/w/a", {{"name", "ay"}});
       }, true},
      {"a card moves, then a project is renamed",
       [&] { (void)set_pending_board_order(data_.path(), std::vector<std::string>{"/w/a", "/w/h", "/w/b"}); }, true,
       [&] { registered("/w/h", {{"offBoard", true}, {"firstSeenAt", ago(2 * kDay)}, {"name", "aitch"}}); }},
      {"a card moves, then a session ends",
       [&] { (void)set_pending_board_order(data_.path(), std::vector<std::string>{"/w/h", "/w/b", "/w/a"}); }, true,
       [&] { ASSERT_TRUE(remove_file(session_path("s2"))); }},
      {"a suggestion is registered", [&] { registered("/w/d"); }, false},
      {"a suggestion ages out", [&] { repo("/w/e", {{"lastSeenAt", ago(40 * kDay)}}); }, false},
      {"a record is added", [&] { repo("/w/f"); }, false},
  };
  // Held: the last result's lists are copied before the patch changes them; let go: changed
  // in place.
  for (const bool hold : {true, false}) {
  SCOPED_TRACE(hold ? "the last result held" : "the last result let go");
  for (const Case& c : cases) {
    drop_pending_board_order(data_.path());
    (void)remove_file(data_.at("local/repos/" + repo_key("/w/f") + ".json"));
    base();
    std::optional<LocalScan> held = scan();
    LocalScan before_ids;
    before_ids.projects_id = held->projects_id;
    const LocalScan& before = hold ? *held : before_ids;
    if (!hold) held.reset();
    c.change();
    LocalScan after = scan();
    const auto same_as_from_scratch = [&](const char* when) {
      ScanCache fresh(0);
      const LocalScan whole = scan_local_projects(data_.path(), kNow, [](std::uint32_t) { return false; },
                                                  "/Users/u", fresh);
      EXPECT_EQ(after.board_repos, whole.board_repos) << c.what << when;
      EXPECT_EQ(after.suggestions, whole.suggestions) << c.what << when;
      EXPECT_EQ(after.ignored_repos, whole.ignored_repos) << c.what << when;
      EXPECT_EQ(after.sessions, whole.sessions) << c.what << when;
      EXPECT_EQ(after.open_sessions, whole.open_sessions) << c.what << when;
    };
    same_as_from_scratch("");
    EXPECT_NE(after.projects_id, before.projects_id) << c.what;
    EXPECT_EQ(after.projects_base, c.patched ? before.projects_id : 0) << c.what;
    if (c.patched) {
      EXPECT_FALSE(after.projects_changed.empty()) << c.what;
    }
    if (c.then) {
      c.then();
      after = scan();
      same_as_from_scratch(", then");
    }
  }
  }
  drop_pending_board_order(data_.path());
}

// Every small change of a kind that a hook or a tool call makes, repeated on one record after
// another (more than a chain of patches holds), gives a result that the board can follow
// from the one before it: the same project lists (a session alone), or lists patched from
// that result's, and what a scan from scratch gives. With the folders watched and without.
TEST_F(ScanTest, EachSmallChangeGivesAResultPatchedFromTheLastOne) {
  constexpr int kRounds = 80;  // more distinct records than one chain of patches replaces
  const auto suggestion = [](int i) { return fmt::format("/w/s{:03}", i); };
  const auto project = [](int i) { return fmt::format("/w/r{:03}", i); };
  struct Case {
    const char* what;
    std::function<void(int round)> change;  // writes files, noting their names in `written`
    bool same_projects;                     // the project lists stay those of the last result
  };
  std::vector<std::string> written;  // files written by the change, as a watcher names them
  const auto touch_repo_file = [&](std::string_view root, Json fields) {
    repo(root, std::move(fields));
    written.push_back("repos/" + repo_key(root) + ".json");
  };
  const auto touch_session = [&](std::string_view id, std::string_view root, Json fields) {
    session(id, root, std::move(fields));
    written.push_back("sessions/" + std::string(id) + ".json");
  };
  const Case cases[] = {
      {"a suggestion moves to the front", [&](int round) {
         touch_repo_file(suggestion(round % kRounds), {{"lastSeenAt", ago(kScanMinute - round)}});
       }, false},
      {"a suggestion moves back", [&](int round) {
         touch_repo_file(suggestion(round % kRounds), {{"lastSeenAt", ago(20 * kDay + round)}});
       }, false},
      {"a project on the board moves on", [&](int round) {
         touch_repo_file(project(round % kRounds), {{"registered", true}, {"lastSeenAt", ago(kScanMinute - round)}});
       }, false},
      {"a session moves on", [&](int round) {
         touch_session("s1", project(0), {{"status", round % 2 ? "running" : "waiting"},
                                          {"lastSeenAt", ago(1000 - round)}});
       }, true},
      {"a session and its project in one batch", [&](int round) {
         touch_session("s1", project(0), {{"status", "running"}, {"lastSeenAt", ago(1000 - round)}});
         touch_repo_file(suggestion(round % kRounds), {{"lastSeenAt", ago(kScanMinute - round)}});
       }, false},
      {"two suggestions in one batch", [&](int round) {
         touch_repo_file(suggestion(round % kRounds), {{"lastSeenAt", ago(kScanMinute - round)}});
         touch_repo_file(suggestion((round + kRounds / 2) % kRounds), {{"lastSeenAt", ago(10 * kDay + round)}});
       }, false},
  };
  const std::string repos = local_repos_dir(data_.path());
  const std::string sessions = local_sessions_dir(data_.path());
  for (const bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "the folders watched" : "the folders checked");
    for (const Case& c : cases) {
      for (int i = 0; i < kRounds; ++i) {
        repo(suggestion(i), {{"lastSeenAt", ago((i + 2) * kScanMinute)}});
        registered(project(i));
      }
      session("s1", project(0));
      ScanCache cache(0);
      if (watched) {
        for (const std::string& folder : {repos, sessions}) {
          struct stat st {};
          ASSERT_EQ(::stat(folder.c_str(), &st), 0);
          cache.watch_started(folder, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
        }
      }
      const auto scan_now = [&] {
        return scan_local_projects_shared(data_.path(), kNow, [](std::uint32_t) { return false; }, "/Users/u", cache);
      };
      std::shared_ptr<const LocalScan> last = scan_now();
      for (int round = 1; round <= kRounds; ++round) {
        written.clear();
        c.change(round);
        if (watched) {
          for (const std::string& name : written) {
            const bool in_repos = name.starts_with("repos/");
            cache.entry_changed(in_repos ? repos : sessions, name.substr(name.find('/') + 1));
          }
        }
        const std::uint64_t last_id = last->projects_id;
        last.reset();  // as the board holds it: not at all
        last = scan_now();
        if (c.same_projects) {
          ASSERT_EQ(last->projects_id, last_id) << c.what << ", round " << round;
        } else {
          ASSERT_NE(last->projects_id, last_id) << c.what << ", round " << round;
          ASSERT_EQ(last->projects_base, last_id) << c.what << ", round " << round << ": built anew, not patched";
        }
        if (round % 16 != 1 && round != kRounds) continue;  // 33, 65: where a chain is built anew
        ScanCache fresh(0);
        const LocalScan whole =
            scan_local_projects(data_.path(), kNow, [](std::uint32_t) { return false; }, "/Users/u", fresh);
        ASSERT_EQ(last->board_repos, whole.board_repos) << c.what << ", round " << round;
        ASSERT_EQ(last->suggestions, whole.suggestions) << c.what << ", round " << round;
        ASSERT_EQ(last->ignored_repos, whole.ignored_repos) << c.what << ", round " << round;
        ASSERT_EQ(last->sessions, whole.sessions) << c.what << ", round " << round;
        ASSERT_EQ(last->open_sessions, whole.open_sessions) << c.what << ", round " << round;
      }
      if (watched)
        for (const std::string& folder : {repos, sessions}) cache.watch_ended(folder);
    }
  }
}

// With the folders watched, a scan reads only the reported files: rewrites, additions,
// removals and broken records, many more than a snapshot keeps beside its entries, give what
// a scan from scratch gives.
TEST_F(ScanTest, ReportedChangesGiveWhatAScanFromScratchGives) {
  const std::string repos = local_repos_dir(data_.path());
  const std::string sessions = local_sessions_dir(data_.path());
  constexpr int kRecords = 300;
  const auto root_of = [](int i) { return fmt::format("/w/p{:03}", i); };
  for (int i = 0; i < kRecords; ++i)
    repo(root_of(i), {{"registered", i % 10 == 0}, {"lastSeenAt", ago(kScanMinute + i)}});
  session("s1", root_of(3));
  for (const std::string& folder : {repos, sessions}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    cache_.watch_started(folder, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
  }
  (void)scan();
  const auto report = [&](const std::string& root) { cache_.entry_changed(repos, repo_key(root) + ".json"); };
  for (int round = 0; round < 320; ++round) {
    const std::string root = root_of((round * 7) % kRecords);
    if (round % 50 == 49) {
      const std::string added = fmt::format("/w/new{:03}", round);
      repo(added, {{"lastSeenAt", ago(round)}});
      report(added);
    } else if (round % 70 == 69) {
      ASSERT_TRUE(remove_file(join_path(repos, repo_key(root) + ".json")));
      report(root);
    } else if (round % 90 == 89) {
      data_.write("local/repos/" + repo_key(root) + ".json", "{ not a record");
      report(root);
    } else {
      repo(root, {{"registered", round % 3 == 0}, {"lastSeenAt", ago(round)}});
      report(root);
    }
    const LocalScan after = scan();
    if (round % 10 != 9) continue;
    ScanCache fresh(0);
    const LocalScan whole = scan_local_projects(data_.path(), kNow, [](std::uint32_t) { return false; }, "/Users/u", fresh);
    ASSERT_EQ(after.board_repos, whole.board_repos) << "round " << round;
    ASSERT_EQ(after.suggestions, whole.suggestions) << "round " << round;
    ASSERT_EQ(after.ignored_repos, whole.ignored_repos) << "round " << round;
    ASSERT_EQ(after.sessions, whole.sessions) << "round " << round;
  }
  for (const std::string& folder : {repos, sessions}) cache_.watch_ended(folder);
}

// A change copies only the lists it changes: the others are shared with the last result, and
// a result handed out reads the same after later scans changed what it shares.
TEST_F(ScanTest, AChangeSharesTheListsItLeavesAsTheyWere) {
  registered("/w/a");
  registered("/w/b");
  repo("/w/c", {{"lastSeenAt", ago(2 * kScanMinute)}});
  repo("/w/d", {{"lastSeenAt", ago(3 * kScanMinute)}});
  repo("/w/i", {{"ignored", true}});
  session("s1", "/w/a");
  const auto deep = [](const LocalScan& s) {
    return std::vector<std::vector<LocalRepo>>{s.board_repos.get(), s.suggestions.get(), s.ignored_repos.get()};
  };
  const LocalScan first = scan();
  const auto first_lists = deep(first);

  session("s1", "/w/a", {{"status", "running"}});  // the sessions alone
  const LocalScan second = scan();
  EXPECT_TRUE(second.board_repos.shares_with(first.board_repos));
  EXPECT_TRUE(second.suggestions.shares_with(first.suggestions));
  EXPECT_TRUE(second.ignored_repos.shares_with(first.ignored_repos));

  registered("/w/a", {{"name", "ay"}});  // a project on the board
  const LocalScan third = scan();
  ASSERT_EQ(third.projects_base, second.projects_id);  // patched, not built anew
  EXPECT_FALSE(third.board_repos.shares_with(second.board_repos));
  EXPECT_EQ(find_repo(third.board_repos, "/w/a")->name, "ay");
  EXPECT_TRUE(third.suggestions.shares_with(second.suggestions));
  EXPECT_TRUE(third.ignored_repos.shares_with(second.ignored_repos));
  const auto third_lists = deep(third);

  repo("/w/d", {{"lastSeenAt", ago(10)}});  // a suggestion moves to the front
  const LocalScan fourth = scan();
  ASSERT_EQ(fourth.projects_base, third.projects_id);
  EXPECT_TRUE(fourth.board_repos.shares_with(third.board_repos));
  EXPECT_EQ(roots_of(fourth.suggestions), (std::vector<std::string>{"/w/d", "/w/c"}));
  EXPECT_TRUE(fourth.ignored_repos.shares_with(third.ignored_repos));

  // What was handed out stays as it was.
  EXPECT_EQ(deep(first), first_lists);
  EXPECT_EQ(deep(second), first_lists);
  EXPECT_EQ(deep(third), third_lists);

  // A list changed by hand is the changer's own.
  LocalScan mine = fourth;
  mine.suggestions.push_back(LocalRepo{});
  EXPECT_EQ(fourth.suggestions.size(), 2u);
  EXPECT_EQ(mine.suggestions.size(), 3u);
}

TEST_F(ScanTest, FreshlyWrittenFilesAreNotTrustedToTheCache) {
  // With the default settling time every file written just now is read on every scan.
  ScanCache cautious;
  repo("/w/a");
  session("s1", "/w/a");
  (void)scan_local_projects(data_.path(), kNow, [](std::uint32_t) { return true; }, "", cautious);
  (void)scan_local_projects(data_.path(), kNow, [](std::uint32_t) { return true; }, "", cautious);
  EXPECT_EQ(cautious.files_read(), 4u);
}

// Everything a result reads as, copied out of it.
struct ScanContent {
  std::vector<LocalRepo> board, suggestions, ignored;
  std::vector<LocalSession> sessions, open_sessions;
  bool operator==(const ScanContent&) const = default;
};
ScanContent content_of(const LocalScan& s) {
  return {s.board_repos.get(), s.suggestions.get(), s.ignored_repos.get(), s.sessions.get(), s.open_sessions.get()};
}

// A result that is held reads as it did however the next scans change what it shares; one
// that nobody holds any more has the changed list of the next result edited in place, not
// copied (at 200,000 records a copy costs more than the rest of the scan).
TEST_F(ScanTest, AHeldResultReadsAsBeforeAndAnUnheldOneGivesItsListsUp) {
  const auto base = [this] {
    registered("/w/a");
    registered("/w/b");
    repo("/w/c", {{"lastSeenAt", ago(2 * kScanMinute)}});
    repo("/w/d", {{"lastSeenAt", ago(3 * kScanMinute)}});
    repo("/w/e", {{"lastSeenAt", ago(4 * kScanMinute)}});
    repo("/w/i", {{"ignored", true}});
    session("s1", "/w/a");
    session("s2", "/w/x");  // a made-up suggestion
    data_.write("local/order.json", R"(["/w/b","/w/a"])");
  };
  enum class Edited { kNone, kBoard, kSuggestions, kIgnored };
  struct Case {
    const char* what;
    std::function<void(int round)> change;
    Edited edited;  // the list a second change of this kind edits
  };
  const Case cases[] = {
      {"a session changes", [&](int round) { session("s1", "/w/a", {{"task", fmt::format("task {}", round)}}); },
       Edited::kNone},
      {"a suggestion moves to the front", [&](int round) { repo("/w/e", {{"lastSeenAt", ago(10 + round)}}); },
       Edited::kSuggestions},
      {"a suggestion moves back", [&](int round) { repo("/w/c", {{"lastSeenAt", ago((5 + round) * kScanMinute)}}); },
       Edited::kSuggestions},
      {"a project on the board is renamed", [&](int round) { registered("/w/a", {{"name", fmt::format("a{}", round)}}); },
       Edited::kBoard},
      {"an ignored folder is renamed",
       [&](int round) { repo("/w/i", {{"ignored", true}, {"name", fmt::format("i{}", round)}}); }, Edited::kIgnored},
      {"a card moves", [&](int round) {
         data_.write("local/order.json", round % 2 ? R"(["/w/a","/w/b"])" : R"(["/w/b","/w/a"])");
       }, Edited::kNone},
  };
  const auto list_of = [](const LocalScan& s, Edited edited) -> const std::vector<LocalRepo>* {
    switch (edited) {
      case Edited::kBoard: return &s.board_repos.get();
      case Edited::kSuggestions: return &s.suggestions.get();
      case Edited::kIgnored: return &s.ignored_repos.get();
      case Edited::kNone: break;
    }
    return nullptr;
  };
  for (const Case& c : cases) {
    base();
    std::shared_ptr<const LocalScan> held = shared_scan();
    const ScanContent was = content_of(*held);

    c.change(1);
    std::shared_ptr<const LocalScan> next = shared_scan();
    EXPECT_EQ(content_of(*held), was) << c.what;
    ScanCache fresh(0);
    const LocalScan whole = scan_local_projects(data_.path(), kNow, [](std::uint32_t) { return false; },
                                                "/Users/u", fresh);
    EXPECT_EQ(content_of(*next), content_of(whole)) << c.what;
    held.reset();

    // Nobody holds `next` now but the cache: a change of the same kind edits its list.
    const std::vector<LocalRepo>* where = list_of(*next, c.edited);
    const ScanContent next_was = content_of(*next);
    const std::uint64_t next_id = next->projects_id;
    const std::weak_ptr<const LocalScan> seen = next;
    next.reset();
    c.change(2);
    std::shared_ptr<const LocalScan> last = shared_scan();
    EXPECT_TRUE(seen.expired()) << c.what;
    EXPECT_NE(content_of(*last), next_was) << c.what;
    if (where) {
      ASSERT_EQ(last->projects_base, next_id) << c.what << ": built anew, not patched";
      EXPECT_EQ(list_of(*last, c.edited), where) << c.what << ": copied, though nobody held it";
    }
    ScanCache fresh_again(0);
    EXPECT_EQ(content_of(*last),
              content_of(scan_local_projects(data_.path(), kNow, [](std::uint32_t) { return false; }, "/Users/u",
                                             fresh_again)))
        << c.what;
  }
}

// A reader on another thread that locks a weak_ptr to a result (as the board's refresh keeps
// them) while scans go on finds it either gone or reading as it did when it was made.
TEST_F(ScanTest, AResultLockedFromAWeakPointerDuringLaterScansReadsAsMade) {
  registered("/w/a");
  registered("/w/b");
  for (int i = 0; i < 20; ++i) repo(fmt::format("/w/s{:02}", i), {{"lastSeenAt", ago((i + 2) * kScanMinute)}});
  session("s1", "/w/a");

  struct Published {
    std::weak_ptr<const LocalScan> scan;
    std::shared_ptr<const ScanContent> content;
  };
  std::mutex mutex;
  Published published;
  std::atomic<bool> done{false};
  std::atomic<int> locked{0};
  std::atomic<int> differed{0};
  std::thread reader([&] {
    while (!done.load()) {
      Published p;
      {
        std::lock_guard lock(mutex);
        p = published;
      }
      if (std::shared_ptr<const LocalScan> scan = p.scan.lock()) {
        // Mostly the sizes, so that the reader holds a result only briefly; now and then
        // every record.
        const ScanContent& made = *p.content;
        const bool same = locked.fetch_add(1) % 16 == 0
                              ? content_of(*scan) == made
                              : scan->board_repos.size() == made.board.size() &&
                                    scan->suggestions.size() == made.suggestions.size() &&
                                    scan->ignored_repos.size() == made.ignored.size() &&
                                    scan->sessions.size() == made.sessions.size() &&
                                    scan->open_sessions.size() == made.open_sessions.size();
        if (!same) differed.fetch_add(1);
      }
    }
  });
  for (int round = 0; round < 300; ++round) {
    switch (round % 3) {
      case 0: repo(fmt::format("/w/s{:02}", round % 20), {{"lastSeenAt", ago(round)}}); break;
      case 1: registered("/w/b", {{"name", fmt::format("b{}", round)}}); break;
      default: session("s1", "/w/a", {{"task", fmt::format("task {}", round)}}); break;
    }
    std::shared_ptr<const LocalScan> scan = shared_scan();
    auto content = std::make_shared<const ScanContent>(content_of(*scan));
    std::lock_guard lock(mutex);
    published = Published{scan, std::move(content)};
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(differed.load(), 0) << "of " << locked.load() << " results locked";
}

// Scans of one store on several threads at once read each record once: while one lists a
// folder (on a few threads of its own, a large folder being read whole), the others wait for
// it and find the records it read; every one of them gives the store as it is.
TEST_F(ScanTest, ScansAtOnceReadEachRecordOnceAndAgree) {
  constexpr int kRecords = 1200;
  std::vector<std::string> on_board;
  for (int i = 0; i < kRecords; ++i) {
    const std::string root = fmt::format("/w/p{:04}", i);
    if (i % 4 == 0) {
      registered(root);
      on_board.push_back(root);
    } else {
      repo(root, {{"lastSeenAt", ago((i + 2) * kScanMinute)}});
    }
  }
  session("s1", "/w/p0000");

  std::vector<std::shared_ptr<const LocalScan>> results(4);
  std::vector<std::thread> scans;
  for (auto& result : results) scans.emplace_back([this, &result] { result = shared_scan(); });
  for (std::thread& t : scans) t.join();

  EXPECT_EQ(cache_.files_read(), static_cast<std::uint64_t>(kRecords + 1));
  std::vector<std::string> board = roots_of(results[0]->board_repos);
  std::sort(board.begin(), board.end());
  EXPECT_EQ(board, on_board);
  EXPECT_EQ(results[0]->suggestions.size() + board.size(), static_cast<std::size_t>(kRecords));
  EXPECT_NE(find_session(*results[0], "s1"), nullptr);
  for (const auto& result : results) EXPECT_EQ(content_of(*result), content_of(*results[0]));
}

// A new process (a new cache) opens only the record files that changed since the folder's
// picture was written, and gives what a scan that opens every file gives; a damaged picture
// counts as missing, and a pictured record that does not parse is read from its file.
TEST_F(ScanTest, ANewProcessOpensOnlyTheFilesChangedSinceThePicture) {
  registered("/w/a");
  repo("/w/b", {{"lastSeenAt", ago(2 * kScanMinute)}});
  repo("/w/c", {{"ignored", true}});
  session("s1", "/w/b");
  data_.write("local/repos/junk.json", "not a record\n");
  const LocalScan first = scan();
  ASSERT_EQ(cache_.files_read(), 5u);
  const std::string repos_picture = data_.at("local/scan-cache/repos");
  const std::string sessions_picture = data_.at("local/scan-cache/sessions");
  ASSERT_TRUE(path_exists(repos_picture));
  ASSERT_TRUE(path_exists(sessions_picture));

  const auto scan_with = [this](ScanCache& cache) {
    return scan_local_projects(data_.path(), kNow, [this](std::uint32_t pid) { return alive_.contains(pid); },
                               "/Users/u", cache);
  };
  // Every file opened: without pictures (the scan leaves new ones).
  const auto from_files = [&] {
    (void)remove_file(repos_picture);
    (void)remove_file(sessions_picture);
    ScanCache cache(0);
    LocalScan whole = scan_with(cache);
    EXPECT_EQ(cache.records_restored(), 0u);
    return whole;
  };
  {
    ScanCache next(0);
    const LocalScan restarted = scan_with(next);
    EXPECT_EQ(next.files_read(), 0u);
    EXPECT_EQ(next.records_restored(), 5u);
    EXPECT_EQ(content_of(restarted), content_of(first));
  }

  repo("/w/b", {{"name", "renamed"}, {"lastSeenAt", ago(2 * kScanMinute)}});
  session("s2", "/w/c2");
  {
    ScanCache next(0);
    const LocalScan restarted = scan_with(next);
    EXPECT_EQ(next.files_read(), 2u);
    EXPECT_EQ(find_repo(restarted.suggestions, "/w/b")->name, "renamed");
    EXPECT_EQ(content_of(restarted), content_of(from_files()));
  }

  const std::string picture = *try_read_file(repos_picture);
  const std::size_t root_at = picture.find("\"/w/a\"");
  ASSERT_NE(root_at, std::string::npos);
  const std::size_t record_at = picture.rfind('{', root_at);
  ASSERT_NE(record_at, std::string::npos);
  struct Damage {
    const char* what;
    std::string bytes;
    std::uint64_t reads;  // of the 4 repo files
  };
  std::string unparsable = picture;
  unparsable[record_at] = '[';
  const Damage damages[] = {
      {"cut short", picture.substr(0, picture.size() - 9), 4},
      {"its trailer changed", picture.substr(0, picture.size() - 1) + "x", 4},
      {"empty", "", 4},
      {"another layout", "vorlane scan image 9" + picture.substr(20), 4},
      {"a record that does not parse", unparsable, 1},
  };
  for (const Damage& damage : damages) {
    ASSERT_TRUE(write_file_atomic(repos_picture, damage.bytes));
    ScanCache next(0);
    const LocalScan restarted = scan_with(next);
    EXPECT_EQ(next.files_read(), damage.reads) << damage.what;
    EXPECT_EQ(content_of(restarted), content_of(from_files())) << damage.what;
  }
}

// A large folder's first scan in a new process shows its picture as it stands, without a file
// opened or checked; the scan after it checks every file, watched and unreported or not, and
// finds every change since the picture: a record rewritten in place (the folder's own status
// unchanged), one replaced, one added, one removed.
TEST_F(ScanTest, ALargeFolderFirstShowsItsPictureAndTheNextScanFindsEveryChangeSince) {
  registered("/w/a");
  repo("/w/b", {{"lastSeenAt", ago(2 * kScanMinute)}});
  repo("/w/c", {{"lastSeenAt", ago(3 * kScanMinute)}});
  session("s1", "/w/b");
  const LocalScan pictured = scan();
  const std::string b_path = data_.at("local/repos/" + repo_key("/w/b") + ".json");
  const std::string b_text = *try_read_file(b_path);

  // In place: same inode, same size, the folder untouched.
  std::string rewritten = b_text;
  rewritten.replace(rewritten.find("\"b\""), 3, "\"x\"");
  {
    std::FILE* file = std::fopen(b_path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(rewritten.data(), 1, rewritten.size(), file), rewritten.size());
    ASSERT_EQ(std::fclose(file), 0);
  }
  registered("/w/a", {{"name", "renamed"}});
  repo("/w/d");
  ASSERT_TRUE(remove_file(data_.at("local/repos/" + repo_key("/w/c") + ".json")));
  session("s2", "/w/d");

  for (const bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "watched" : "not watched");
    ScanCache next(0, 1);
    if (watched) {
      for (const char* folder : {"local/repos", "local/sessions"}) {
        struct stat st {};
        ASSERT_EQ(::stat(data_.at(folder).c_str(), &st), 0);
        next.watch_started(data_.at(folder), st.st_dev, st.st_ino);
      }
    }
    const auto scan_with = [this](ScanCache& cache) {
      return scan_local_projects_shared(data_.path(), kNow,
                                        [this](std::uint32_t pid) { return alive_.contains(pid); }, "/Users/u", cache);
    };
    const std::shared_ptr<const LocalScan> first = scan_with(next);
    EXPECT_EQ(next.files_read(), 0u);
    EXPECT_EQ(content_of(*first), content_of(pictured));

    const std::shared_ptr<const LocalScan> checked = scan_with(next);
    EXPECT_NE(checked, first);
    ScanCache fresh(0);
    EXPECT_EQ(content_of(*checked), content_of(*scan_with(fresh)));
    EXPECT_EQ(find_repo(checked->suggestions, "/w/b")->name, "x");
    EXPECT_EQ(find_repo(checked->board_repos, "/w/a")->name, "renamed");
    EXPECT_EQ(find_repo(checked->suggestions, "/w/c"), nullptr);
    ASSERT_NE(find_session(*checked, "s2"), nullptr);
    // Checked once: from then on an unchanged store gives the same result again.
    EXPECT_EQ(scan_with(next), checked);
  }
}

}  // namespace
}  // namespace vl
