// test-label: app
// test-links: vl-app
// Project links: the repository address from the three forms of a git remote, the homepage
// of package.json, the icon kind by host, the links editor's suggestions for mobile and
// other projects, the look-up cache that keeps git off the user-interface thread, and the
// real look-up over a temporary git repository.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <thread>

#include "app/board/links.h"
#include "app/board/lookups.h"
#include "tests/app/board/board_fixture.h"
#include "tests/support/env_guard.h"
#include "tests/support/git_repo.h"
#include "tests/support/store_fixture.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

TEST(ParseGitRemote, FormsHostsAndPaths) {
  struct Case {
    std::string remote;
    std::string kind;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"git@github.com:acme/shop.git", "github", "https://github.com/acme/shop"},
      {"git@GitHub.com:acme/shop", "github", "https://github.com/acme/shop"},
      {"ssh://git@gitlab.com:2222/acme/shop.git", "gitlab", "https://gitlab.com/acme/shop"},
      {"https://user:token@github.com/acme/shop.git/", "github", "https://github.com/acme/shop"},
      {"https://bitbucket.org/team/repo", "bitbucket", "https://bitbucket.org/team/repo"},
      {"https://gitlab.example.com/acme/shop.git", "", ""},   // self-hosted: no link
      {"https://github.com/just-owner", "", ""},             // no owner/repository path
      {"https://github.com/acme/sh op", "", ""},
      {"/srv/git/shop.git", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    ProjectRemote remote = parse_git_remote(c.remote);
    EXPECT_EQ(remote.kind, c.kind) << c.remote;
    EXPECT_EQ(remote.repo_url, c.url) << c.remote;
  }
}

TEST(PackageHomepage, UsableAddressesOnly) {
  EXPECT_EQ(package_homepage(R"({"homepage":"  https://shop.example  "})"), "https://shop.example");
  EXPECT_EQ(package_homepage(R"({"homepage":"https://a"})"), "https://a");  // nine bytes
  EXPECT_EQ(package_homepage(R"({"homepage":"https://"})"), std::nullopt);
  EXPECT_EQ(package_homepage(R"({"homepage":"https://shop example"})"), std::nullopt);
  EXPECT_EQ(package_homepage(R"({"homepage":"ftp://shop.example"})"), std::nullopt);
  EXPECT_EQ(package_homepage(R"({"homepage":7})"), std::nullopt);
  EXPECT_EQ(package_homepage("[1]"), std::nullopt);
  EXPECT_EQ(package_homepage("{"), std::nullopt);
}

TEST(LinkKind, ByHostWithSubdomains) {
  EXPECT_TRUE(host_matches_domain("app.vercel.app", "vercel.app"));
  EXPECT_TRUE(host_matches_domain("vercel.app", "vercel.app"));
  EXPECT_FALSE(host_matches_domain("notvercel.app", "vercel.app"));
  EXPECT_EQ(link_kind("https://my-shop.vercel.app/"), "vercel");
  EXPECT_EQ(link_kind("https://notvercel.app/"), "link");
  EXPECT_EQ(link_kind("https://GitHub.com/acme"), "github");
  EXPECT_EQ(link_kind("https://console.firebase.google.com/u/0"), "firebase");
  EXPECT_EQ(link_kind("https://play.google.com/console"), "googleplay");
  EXPECT_EQ(link_kind("not an address"), "link");
  auto chips = classify_link({{"Docs", "https://www.notion.so/x"}, {"Odd", "::"}});
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0], (LinkChip{"notion", "Docs", "https://www.notion.so/x", 0}));
  EXPECT_EQ(chips[1].kind, "link");
  EXPECT_EQ(chips[1].index, 1);
}

TEST(CommonLinks, MobileServicesFirstForAMobileApp) {
  ProjectRemote github{"github", "https://github.com/acme/app/", "", {}};
  auto mobile = common_link_chips(github, true);
  std::vector<std::string> labels;
  for (const auto& chip : mobile) labels.push_back(chip.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"App Store Connect", "Play Console", "Expo", "Issues", "Pull requests",
                                              "Actions", "Vercel", "Supabase", "Firebase", "Google Cloud", "AWS",
                                              "Cloudflare", "Sentry", "Figma", "Notion", "Linear"}));
  EXPECT_EQ(mobile[3].url, "https://github.com/acme/app/issues");
  for (const auto& chip : mobile) EXPECT_EQ(chip.index, -1);
  auto other = common_link_chips(ProjectRemote{}, false);
  ASSERT_EQ(other.size(), 14u);
  EXPECT_EQ(other[0].label, "GitHub");
  EXPECT_EQ(other[1].label, "Vercel");
  EXPECT_EQ(other[11].label, "App Store Connect");
  for (const auto& chip : other) EXPECT_EQ(link_kind(chip.url), chip.kind) << chip.url;
}

TEST(MobileProject, MarkersInTheFolder) {
  test::TempDir dir;
  EXPECT_FALSE(is_mobile_project(dir.path()));
  dir.write("app.json", R"({"name":"x"})");
  EXPECT_FALSE(is_mobile_project(dir.path()));
  const std::string app_json = dir.write("app.json", R"({"expo":{"name":"x"}})");
  EXPECT_TRUE(is_mobile_project(dir.path()));
  // A manifest of megabytes is not read (sparse: it costs no disk).
  ASSERT_EQ(::truncate(app_json.c_str(), 2 << 20), 0);
  EXPECT_FALSE(is_mobile_project(dir.path()));
  test::TempDir ios;
  ASSERT_TRUE(ensure_dir(ios.at("ios")));
  EXPECT_TRUE(is_mobile_project(ios.path()));
}

// The fingerprint a remote look-up is skipped by: the same while nothing git or the manifest
// reads changed, another after any of them changed, and none where a `.git` file names the
// repository elsewhere.
TEST(ProjectRemoteFingerprint, FollowsWhatTheLookUpReads) {
  test::TempDir home;
  test::EnvGuard env;
  env.set("HOME", home.path());
  env.unset("XDG_CONFIG_HOME");
  test::TempDir top;
  const std::string project = top.at("work/app");
  ASSERT_TRUE(ensure_dir(project));
  const auto print = [&] { return project_remote_fingerprint(project); };
  const auto first = print();
  ASSERT_TRUE(first);
  EXPECT_EQ(print(), first);

  // Each change gives a new fingerprint; files are rewritten with another size, so the
  // change shows even within one tick of the file system's clock.
  std::optional<std::string> last = first;
  const auto changed = [&](const char* what) {
    const auto now = print();
    ASSERT_TRUE(now) << what;
    EXPECT_NE(now, last) << what;
    last = now;
  };
  top.write("work/.git/config", "[core]\n");  // a repository above the folder
  changed("a repository above");
  top.write("work/.git/config", "[remote \"origin\"]\n\turl = git@github.com:o/a.git\n");
  changed("the upper repository's config");
  top.write("work/app/.git/config", "[core]\n");
  changed("a repository of its own");
  top.write("work/app/.git/config", "[remote \"origin\"]\n\turl = https://gitlab.com/o/b\n");
  changed("its config");
  top.write("work/app/package.json", R"({"homepage":"https://a.example.com"})");
  changed("the manifest");
  home.write(".gitconfig", "[url \"https://example.com/\"]\n\tinsteadOf = gh:\n");
  changed("the user's git config");
  home.write(".config/git/config", "[core]\n");
  changed("the user's other git config");
  EXPECT_EQ(print(), last);

  test::TempDir worktree;
  worktree.write(".git", "gitdir: /elsewhere/.git/worktrees/w\n");
  EXPECT_FALSE(project_remote_fingerprint(worktree.path()));
}

TEST(BoardLookups, RemotesAreLookedUpOnceIn15SecondsAndWindowsEvery2) {
  test::FixedLookups fixed;
  fixed.remotes["/p/a"] = ProjectRemote{"github", "https://github.com/o/a", "", {}};
  fixed.windows = {OpenFolder{"/p/a", "Cursor"}};
  int updates = 0;
  BoardLookups lookups(
      LookupFetchers{[&](const std::string& folder, std::stop_token) {
                       ++fixed.remote_calls;
                       return fixed.remotes[folder];
                     },
                     [&] { return fixed.windows; }},
      [](std::function<void(std::stop_token)> job) { job(std::stop_token{}); }, [&] { ++updates; });
  const Instant t0{};
  EXPECT_FALSE(lookups.remote("/p/a"));
  lookups.refresh({"/p/a"}, t0);
  EXPECT_EQ(fixed.remote_calls, 1);
  ASSERT_TRUE(lookups.remote("/p/a"));
  EXPECT_EQ(lookups.remote("/p/a")->repo_url, "https://github.com/o/a");
  EXPECT_EQ(lookups.editor_windows(), fixed.windows);
  EXPECT_EQ(updates, 1);

  lookups.refresh({"/p/a"}, t0 + std::chrono::seconds(14));
  EXPECT_EQ(fixed.remote_calls, 1);
  EXPECT_EQ(lookups.lookups_made(), 3u);  // one remote, two window lists (the second 14 s later)
  EXPECT_EQ(updates, 1);                  // nothing changed

  fixed.remotes["/p/a"].homepage = "https://shop.example";
  lookups.refresh({"/p/a"}, t0 + std::chrono::seconds(15));
  EXPECT_EQ(fixed.remote_calls, 2);
  EXPECT_EQ(lookups.remote("/p/a")->homepage, "https://shop.example");
  EXPECT_EQ(updates, 2);
}

TEST(BoardLookups, JobsRunOffTheCallersThreadAndOneAtATime) {
  std::vector<std::function<void(std::stop_token)>> started;
  std::vector<std::string> asked;
  BoardLookups lookups(LookupFetchers{[&](const std::string& folder, std::stop_token) {
                                        asked.push_back(folder);
                                        return ProjectRemote{};
                                      },
                                      [] { return std::vector<OpenFolder>{}; }},
                       [&](std::function<void(std::stop_token)> job) { started.push_back(std::move(job)); }, {});
  lookups.refresh({"/p/a"}, Instant{});
  lookups.refresh({"/p/a", "/p/b"}, Instant{});
  ASSERT_EQ(started.size(), 1u);  // the second call only queued /p/b
  EXPECT_TRUE(asked.empty());     // nothing ran on this thread
  started[0](std::stop_token{});
  EXPECT_EQ(asked, (std::vector<std::string>{"/p/a", "/p/b"}));
  lookups.refresh({"/p/c"}, Instant{});
  EXPECT_EQ(started.size(), 2u);
}

// A still board checks thousands of discovered folders on every rebuild: through their
// parents, unchanged folders cost one status call each, while every way a folder can go
// (removed, its parent renamed, a link's target removed) is still found at the next check.
TEST(BoardLookups, DiscoveredFoldersAreCheckedThroughTheirParents) {
  test::TempDir top;
  const std::string found = top.at("found");
  const std::string other = top.at("other");
  std::vector<LocalRepo> repos;
  const auto add = [&](const std::string& root) { repos.emplace_back().root = root; };
  for (const std::string name : {"f0", "f1", "f2", "f3"}) {
    ASSERT_TRUE(ensure_dir(join_path(found, name)));
    add(join_path(found, name));
  }
  ASSERT_TRUE(ensure_dir(join_path(other, "g")));
  ASSERT_TRUE(ensure_dir(top.at("target")));
  ASSERT_EQ(::symlink(top.at("target").c_str(), join_path(found, "link").c_str()), 0);
  for (const std::string& extra : {join_path(other, "g"), join_path(found, "link"), join_path(found, "never")})
    add(extra);
  BoardLookups lookups(LookupFetchers{.remote = {}, .editor_windows = {}, .exists = {}, .folder_settle = {}},
                       [](std::function<void(std::stop_token)> job) { job(std::stop_token{}); }, {});
  // A list named as the scan names it: its roots are read once and kept, grouped by parent.
  FolderListId list{7};
  const auto missing = [&] {
    lookups.check_folders(std::make_shared<const std::vector<LocalRepo>>(repos), {}, list);
    const auto& set = *lookups.missing_folders();
    std::vector<std::string> names;
    for (const std::string& folder : set) names.push_back(folder.substr(top.path().size() + 1));
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const std::string& folder : {found, other, top.path()}) test::wait_past_change_time(folder);
  EXPECT_EQ(missing(), std::vector<std::string>{"found/never"});
  std::size_t calls = lookups.folder_status_calls();
  EXPECT_EQ(missing(), std::vector<std::string>{"found/never"});
  EXPECT_EQ(lookups.folder_status_calls() - calls, 3u);  // the two parents, and the link's target
  // A list that names nothing of its roots is read again and its entries looked up.
  list = FolderListId{};
  calls = lookups.folder_status_calls();
  EXPECT_EQ(missing(), std::vector<std::string>{"found/never"});
  EXPECT_EQ(lookups.folder_status_calls() - calls, 4u);  // the two parents, and the link twice
  list = FolderListId{8};

  std::filesystem::remove(join_path(found, "f1"));
  test::wait_past_change_time(found);
  EXPECT_EQ(missing(), (std::vector<std::string>{"found/f1", "found/never"}));
  std::filesystem::remove(top.at("target"));
  EXPECT_EQ(missing(), (std::vector<std::string>{"found/f1", "found/link", "found/never"}));
  std::filesystem::rename(other, top.at("moved"));
  EXPECT_EQ(missing(), (std::vector<std::string>{"found/f1", "found/link", "found/never", "other/g"}));
  ASSERT_TRUE(ensure_dir(join_path(found, "f1")));
  ASSERT_TRUE(ensure_dir(join_path(found, "never")));
  EXPECT_EQ(missing(), (std::vector<std::string>{"found/link", "other/g"}));
}

// Look-ups that take every folder but those in `gone` to exist, with the jobs they start
// held here until run_jobs runs them in turn on this thread.
struct QueuedLookups {
  std::set<std::string> gone;
  std::vector<std::function<void(std::stop_token)>> jobs;
  BoardLookups lookups{LookupFetchers{.remote = {},
                                      .editor_windows = {},
                                      .exists = [this](const std::string& folder) { return !gone.contains(folder); }},
                       [this](std::function<void(std::stop_token)> job) { jobs.push_back(std::move(job)); }, {}};

  void run_jobs() {
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.erase(jobs.begin());
      job(std::stop_token{});
    }
  }
};

// The job reads a list's roots only when they are not the ones it read last, so that it never
// holds a scan's list that the next scan would change in place: a list said to hold those
// roots is checked with them even once nobody holds it any more, while one of other roots
// that is gone before its turn is skipped.
TEST(BoardLookups, AListWithTheRootsReadLastIsCheckedWithoutReadingIt) {
  struct Case {
    const char* what;
    std::vector<FolderListId> queued;  // given in turn before the job runs; the last is checked
    bool checked;
  };
  const std::vector<Case> cases = {
      {"the same list", {{1, 0}}, true},
      {"patched from it", {{2, 1}}, true},
      {"patched from one patched from it", {{2, 1}, {3, 2}}, true},
      {"patched from one of other roots", {{7, 0}, {8, 7}}, false},
      {"other roots", {{4, 0}}, false},
      {"nothing known", {{0, 0}}, false},
  };
  for (const Case& c : cases) {
    QueuedLookups queued;
    BoardLookups& lookups = queued.lookups;
    std::vector<LocalRepo> repos(2);
    repos[0].root = "/p/a";
    repos[1].root = "/p/b";
    queued.gone = {"/p/a"};
    {
      const auto first = std::make_shared<const std::vector<LocalRepo>>(repos);  // held: read
      lookups.check_folders(first, {}, {1, 0});
      queued.run_jobs();
    }
    ASSERT_EQ(*lookups.missing_folders(), std::unordered_set<std::string>{"/p/a"}) << c.what;

    queued.gone = {"/p/b", "/p/card"};
    // The lists are let go as soon as they are queued.
    for (const FolderListId& list : c.queued)
      lookups.check_folders(std::make_shared<const std::vector<LocalRepo>>(repos), {"/p/card"}, list);
    queued.run_jobs();
    const std::unordered_set<std::string> found_gone = {"/p/b", "/p/card"};
    EXPECT_EQ(*lookups.missing_folders(), c.checked ? found_gone : std::unordered_set<std::string>{"/p/a"}) << c.what;
  }
}

// Lists queued from this thread while the jobs check on theirs, now with the roots read last,
// now with others, some let go at once: once the jobs are done, the answer is the last list's.
TEST(BoardLookups, ListsQueuedWhileJobsCheckEndWithTheLastListsAnswer) {
  const auto roots = [](const std::string& prefix) {
    std::vector<LocalRepo> repos(200);
    for (std::size_t i = 0; i < repos.size(); ++i) repos[i].root = fmt::format("{}{}", prefix, i);
    return repos;
  };
  const std::vector<LocalRepo> sets[] = {roots("/p/a"), roots("/q/b")};
  const std::set<std::string> gone = {"/p/a7", "/q/b42", "/q/b199"};
  std::vector<std::jthread> threads;  // started from this thread only, by the calls below
  BoardLookups lookups(LookupFetchers{.remote = {},
                                      .editor_windows = {},
                                      .exists = [&gone](const std::string& folder) { return !gone.contains(folder); }},
                       [&](std::function<void(std::stop_token)> job) { threads.emplace_back(std::move(job)); }, {});
  const auto join = [&] {
    for (std::jthread& t : threads)
      if (t.joinable()) t.join();
  };
  std::uint64_t id = 0;
  std::size_t set = 0;
  std::vector<std::shared_ptr<const std::vector<LocalRepo>>> held;
  for (int round = 0; round < 400; ++round) {
    // Every fifth list has the other roots; the others are patched from the list before.
    const bool switched = round % 5 == 0;
    if (switched) set = (set + 1) % 2;
    auto list = std::make_shared<const std::vector<LocalRepo>>(sets[set]);
    lookups.check_folders(list, {}, FolderListId{id + 1, switched ? 0 : id});
    ++id;
    if (round % 3 == 0) held.push_back(std::move(list));  // the others are let go at once
    if (round % 50 == 0) std::this_thread::yield();
  }
  join();
  std::unordered_set<std::string> wanted;
  for (const LocalRepo& repo : sets[set])
    if (gone.contains(repo.root)) wanted.insert(repo.root);
  // The last list is held, so it is checked even if the jobs skipped every other.
  auto last = std::make_shared<const std::vector<LocalRepo>>(sets[set]);
  lookups.check_folders(last, {}, FolderListId{id + 1, id});
  join();
  EXPECT_EQ(*lookups.missing_folders(), wanted);
}

// The same with the store's scans: a suggestion's lastSeenAt moved gives a scan patched from
// the last, whose roots the job already holds.
TEST(BoardLookups, APatchedScansSuggestionsAreCheckedWithTheRootsReadBefore) {
  test::TempDir data;
  test::StoreFixtureOptions options;
  options.projects = 40;
  options.sessions = 0;
  const test::StoreFixture fixture = test::build_store_fixture(data.path(), options);
  ScanCache cache(0);
  const std::int64_t now = options.now_ms + 60'000;
  const auto scan = [&] { return scan_local_projects_shared(data.path(), now, [](std::uint32_t) { return true; }, "", cache); };
  QueuedLookups queued;
  BoardLookups& lookups = queued.lookups;
  const auto check = [&](const std::shared_ptr<const LocalScan>& shown) {
    lookups.check_folders(std::shared_ptr<const std::vector<LocalRepo>>(shown, &shown->suggestions.get()), {},
                          FolderListId{shown->projects_id, shown->projects_base});
  };
  std::uint64_t first_id = 0;
  {
    const std::shared_ptr<const LocalScan> first = scan();
    ASSERT_GT(first->suggestions.size(), 2u);
    first_id = first->projects_id;
    check(first);
  }
  ASSERT_EQ(queued.jobs.size(), 1u);
  queued.run_jobs();

  const std::string moved = fixture.roots[1];  // an old suggestion, now the newest
  ASSERT_TRUE(touch_repo(data.path(), moved, format_iso_ms(now)));
  std::uint64_t patched_id = 0;
  {
    const std::shared_ptr<const LocalScan> patched = scan();
    ASSERT_EQ(patched->projects_base, first_id);
    patched_id = patched->projects_id;
    ASSERT_EQ(patched->suggestions.front().root, moved);
    check(patched);
  }
  // A later scan, not yet shown, takes the cache's hold of the one queued: nobody holds it.
  ASSERT_TRUE(touch_repo(data.path(), fixture.roots[2], format_iso_ms(now + 1)));
  ASSERT_EQ(scan()->projects_base, patched_id);
  queued.gone = {moved};
  ASSERT_EQ(queued.jobs.size(), 1u);
  queued.run_jobs();
  EXPECT_EQ(*lookups.missing_folders(), std::unordered_set<std::string>{moved});
}

TEST(ReadProjectRemote, AGitRepositoryWithOriginAndAPackageFile) {
  test::GitRepo repo;
  repo.git({"remote", "add", "origin", "git@github.com:acme/shop.git"});
  repo.write("package.json", R"({"name":"shop","homepage":"https://shop.example"})");
  ProjectRemote remote = read_project_remote(repo.root());
  EXPECT_EQ(remote.kind, "github");
  EXPECT_EQ(remote.repo_url, "https://github.com/acme/shop");
  EXPECT_EQ(remote.homepage, "https://shop.example");
  const std::string package = join_path(repo.root(), "package.json");
  ASSERT_EQ(::truncate(package.c_str(), 2 << 20), 0);  // a manifest of megabytes is not read
  EXPECT_EQ(read_project_remote(repo.root()).homepage, "");
  test::TempDir plain;
  ProjectRemote none = read_project_remote(plain.path());
  EXPECT_EQ(none.kind + none.repo_url + none.homepage, "");
}

// The forms a real repository's origin comes in: the web address never carries a user name
// or token, and only a usable package.json homepage is offered.
TEST(ReadProjectRemote, RemoteFormsAndPackageFilesOfARealRepository) {
  test::GitRepo repo;
  repo.git({"remote", "add", "origin", "placeholder"});
  const std::vector<std::pair<std::string, std::string>> remotes = {
      {"https://dev:ghp_secret@github.com/acme/shop.git", "https://github.com/acme/shop"},
      {"git@gitlab.com:group/sub/shop.git/", "https://gitlab.com/group/sub/shop"},
      {"ssh://git@bitbucket.org:22/team/shop.git", "https://bitbucket.org/team/shop"},
      {"https://github.com:443/acme/shop", ""},
      {"https://git.example.com/acme/shop", ""},
  };
  for (const auto& [origin, url] : remotes) {
    repo.git({"remote", "set-url", "origin", origin});
    ProjectRemote remote = read_project_remote(repo.root());
    EXPECT_EQ(remote.repo_url, url) << origin;
    EXPECT_EQ(remote.repo_url.find("secret"), std::string::npos);
  }
  const std::vector<std::pair<std::string, std::string>> packages = {
      {R"({"homepage":" https://shop.example/ "})", "https://shop.example/"},
      {R"({"homepage":"https://exa mple.com"})", ""},
      {R"({"homepage":"https://[::zz]/"})", ""},
      {R"x({"homepage":"javascript:alert(1)"})x", ""},
      {R"({"homepage":)", ""},
  };
  for (const auto& [text, homepage] : packages) {
    repo.write("package.json", text);
    EXPECT_EQ(read_project_remote(repo.root()).homepage, homepage) << text;
  }
}

}  // namespace
}  // namespace vl::app
