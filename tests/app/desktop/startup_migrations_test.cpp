// test-label: app
// test-links: vl-app
// The one-time start-up work on fixture data folders: the server-less default of a first
// start, the two registry migrations (nested folders, server and user projects, timelines
// and the board order), the notices about the former application and the removed web
// server, and that each runs once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/runtime/migrations.h"
#include "app/shell/desktop_fake.h"
#include "core/local/registry.h"
#include "core/local/repo.h"
#include "core/local/board_order.h"
#include "core/local/scan.h"
#include "core/local/store.h"
#include "core/server/config.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

// A file that is missing or can't be read gives empty text, so a check on a log line that was
// never written fails as a plain mismatch instead of stopping on an empty optional.
std::string migrated_text(const std::string& path) { return try_read_file(path).value_or(std::string()); }

class MigrationsTest : public ::testing::Test {
 protected:
  // The notification bodies below are compared as English text, so the language is set before each
  // test. The destructor sets Korean again, because the language outlives the fixture and would
  // otherwise carry over into the next test.
  MigrationsTest() : scoped_(desktop_) { set_current_lang(Lang::En); }
  ~MigrationsTest() override { set_current_lang(Lang::Ko); }

  // Writes one record straight to its file, without going through the application. The added flag
  // is always set, which gives the v2 migration something to clear in every record made here. An
  // ASSERT that fails in this helper leaves only the helper, so the test goes on and fails later
  // at its own checks.
  void save(const std::string& root, std::optional<bool> registered, std::optional<std::string> via = std::nullopt,
            std::optional<bool> hidden = std::nullopt) {
    LocalRepo repo = empty_local_repo();
    repo.root = root;
    repo.name = base_name(root);
    repo.registered = registered;
    repo.via = std::move(via);
    repo.hidden = hidden;
    repo.added = true;
    ASSERT_TRUE(ensure_dir(local_repos_dir(data_)));
    ASSERT_TRUE(save_repo(repo_file_path(data_, root), repo));
  }
  // A record that can't be loaded comes back as an empty one, so the checks compare default
  // fields. An expected nullopt therefore does not prove by itself that the file is still there.
  LocalRepo load(const std::string& root) { return load_repo(repo_file_path(data_, root)).value_or(empty_local_repo()); }
  std::string log() const { return migrated_text(data_ + "/app.log"); }

  // The order of these members matters: data_ is built from dir_, log_ from data_, and scoped_
  // from desktop_. Destruction runs the other way round, so scoped_ ends while the desktop it was
  // given still exists.
  test::TempDir dir_;
  std::string data_ = dir_.at("data");
  LogPath log_ = make_log_path(data_);
  RecordingDesktop desktop_;
  ScopedDesktop scoped_;
};

TEST_F(MigrationsTest, FirstStartWithoutLoginTurnsServerlessOnOnce) {
  run_startup_migrations(data_, log_);
  EXPECT_TRUE(is_serverless_mode(data_));
  EXPECT_NE(log().find("처음 — 서버 없이 시작한다"), std::string::npos);
  // Both markers are expected although there was no record to migrate, so records added later are
  // not taken for old ones.
  EXPECT_TRUE(path_exists(data_ + "/local/registry-v2"));
  EXPECT_TRUE(path_exists(data_ + "/local/registry-v3"));
}

TEST_F(MigrationsTest, ALoginOrAnEarlierChoiceKeepsTheServer) {
  // The session with its two tokens is what counts as a login here; no marker file is written in
  // this folder.
  ASSERT_TRUE(write_config(Json::parse(R"({"session":{"access_token":"a","refresh_token":"r"}})"), data_));
  default_to_serverless(data_, log_, false);
  EXPECT_FALSE(is_serverless_mode(data_)) << "logged in";

  test::TempDir other;
  // A second folder without any config, so that only the server.chosen marker can hold the default
  // back. Here the temporary folder itself is the data folder, hence the path without "data/".
  const std::string chosen_home = other.path();
  (void)other.write("local/server.chosen", "2026-01-01T00:00:00.000Z\n");
  default_to_serverless(chosen_home, log_, false);
  EXPECT_FALSE(is_serverless_mode(chosen_home)) << "the user chose the server once";
}

// Four records, one for each way through the migration: a top folder, a folder nested in it, a
// hidden one and an ignored one. Only the first may end up registered.
TEST_F(MigrationsTest, RegistryV2RegistersTopFoldersOnlyInServerlessMode) {
  save("/w/p", std::nullopt);
  save("/w/p/sub", std::nullopt);
  save("/w/hidden", std::nullopt, std::nullopt, true);
  save("/w/ignored", std::nullopt);
  {
    // save() has no parameter for the ignored flag, so the record is loaded, changed and written
    // back.
    LocalRepo ignored = load("/w/ignored");
    ignored.ignored = true;
    ASSERT_TRUE(save_repo(repo_file_path(data_, "/w/ignored"), ignored));
  }
  migrate_registry_v2(data_, log_, true);
  EXPECT_EQ(load("/w/p").registered, true);
  EXPECT_EQ(load("/w/p").via, "migrated");
  // The nested folder is not registered, since /w/p already covers it, but it still loses its
  // added flag like the top folder does.
  EXPECT_EQ(load("/w/p/sub").registered, std::nullopt);
  EXPECT_EQ(load("/w/p/sub").added, std::nullopt);
  EXPECT_EQ(load("/w/hidden").registered, std::nullopt) << "a hidden folder is not a top folder";
  EXPECT_EQ(load("/w/hidden").hidden, std::nullopt);
  EXPECT_EQ(load("/w/ignored").added, true) << "ignored projects are not touched";
  // The count in the log is 1 because only /w/p was registered; the nested and hidden records were
  // changed too but are not counted.
  EXPECT_NE(log().find("서버 없이 쓰기: 예전 칸 1개를 등록된 것으로 옮김"), std::string::npos) << log();

  // This folder lies in no other and would be registered on a first run, so a nullopt here can
  // only come from the second call doing nothing.
  save("/w/late", std::nullopt);
  migrate_registry_v2(data_, log_, true);
  EXPECT_EQ(load("/w/late").registered, std::nullopt) << "the marker makes it run once";
}

TEST_F(MigrationsTest, RegistryV2WithoutServerlessOnlyClearsTheFlags) {
  save("/w/p", std::nullopt);
  // With false as the last argument /w/p stays unregistered although it is a top folder; the flag
  // is cleared all the same, and no line about moved records is logged.
  migrate_registry_v2(data_, log_, false);
  EXPECT_EQ(load("/w/p").registered, std::nullopt);
  EXPECT_EQ(load("/w/p").added, std::nullopt);
  EXPECT_EQ(log().find("예전 칸"), std::string::npos);
}

// Only the records the migration changes are written: the others keep their file.
TEST_F(MigrationsTest, RegistryV2LeavesRecordsItDoesNotChangeAsTheyAre) {
  ASSERT_TRUE(ensure_dir(local_repos_dir(data_)));
  // Three starting points: plain has no flag to clear and is already in the saved form, flagged
  // has the added flag, and loose has nothing to clear but is spaced differently from what
  // local_repo_text gives.
  LocalRepo plain = empty_local_repo();
  plain.root = "/w/plain";
  plain.name = "plain";
  ASSERT_TRUE(save_repo(repo_file_path(data_, plain.root), plain));
  save("/w/flagged", std::nullopt);
  const std::string loose_path = repo_file_path(data_, "/w/loose");
  ASSERT_TRUE(write_file_atomic(loose_path, "{ \"root\": \"/w/loose\", \"name\": \"loose\" }\n"));
  // The inode is compared because equal contents would not show a rewrite: a file replaced by
  // rename has the same text but a new inode.
  struct stat before {};
  ASSERT_EQ(::stat(repo_file_path(data_, plain.root).c_str(), &before), 0);

  migrate_registry_v2(data_, log_, false);
  struct stat after {};
  ASSERT_EQ(::stat(repo_file_path(data_, plain.root).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged record is not written again";
  EXPECT_EQ(load("/w/flagged").added, std::nullopt);
  // So "unchanged" is a matter of the text on disk, not of the fields: loose has no flag to drop
  // and is still brought into the standard form.
  EXPECT_EQ(migrated_text(loose_path), local_repo_text(load("/w/loose"))) << "a record in another form is written as before";
}

// Folders nest by path: a sibling whose name only starts alike is no outer folder, and the
// root folder holds every other.
TEST_F(MigrationsTest, RegistryV2TopFoldersByPathNotByName) {
  // The folder /x/y/ is stored with its trailing slash. A comparison that simply added another
  // slash would look for /x/y// and miss that /x/y/z lies inside. The chain /w/a, /w/a/b, /w/a/b/c
  // checks that depth makes no difference: only the outermost one counts.
  for (const char* root : {"/w/a", "/w/a/b", "/w/a/b/c", "/w/ab", "/x/y/", "/x/y/z"}) save(root, std::nullopt);
  migrate_registry_v2(data_, log_, true);
  for (const char* root : {"/w/a", "/w/ab", "/x/y/"}) EXPECT_EQ(load(root).registered, true) << root;
  for (const char* root : {"/w/a/b", "/w/a/b/c", "/x/y/z"}) EXPECT_EQ(load(root).registered, std::nullopt) << root;
}

// All six folders start out registered. Two are folded, /w/p/a and /w/p/a/deep; the user's and the
// server's project lie inside /w/p as well but are kept, one for its via value, the other for its
// entry in server-projects.json.
TEST_F(MigrationsTest, RegistryV3FoldsRegisteredSubfoldersIntoTheLongestOuterOne) {
  save("/w/p", true);
  save("/w/p/a", true);
  save("/w/p/a/deep", true);
  save("/w/p/user", true, "user");
  save("/w/p/server", true);
  save("/w/pother", true);
  (void)dir_.write("data/local/server-projects.json", R"({"/w/p/server": "team-1"})");
  const std::string deep_timeline = timeline_file_path(data_, "/w/p/a/deep");
  const std::string middle_timeline = timeline_file_path(data_, "/w/p/a");
  const std::string outer_timeline = timeline_file_path(data_, "/w/p");
  ASSERT_TRUE(ensure_dir(local_timeline_dir(data_)));
  // Each timeline gets its own "at" value, so the merged file shows which of the three every line
  // came from.
  ASSERT_TRUE(write_file_atomic(outer_timeline, "{\"at\":\"0\"}\n"));
  ASSERT_TRUE(write_file_atomic(middle_timeline, "{\"at\":\"1\"}\n"));
  ASSERT_TRUE(write_file_atomic(deep_timeline, "{\"at\":\"2\"}\n"));
  // The order names one folder that will be folded, between two that stay, so the check below sees
  // both the removal and that the rest keep their sequence.
  const std::vector<std::string> order{"/w/p", "/w/p/a/deep", "/w/pother"};
  ASSERT_TRUE(write_board_order(order, data_));

  migrate_registry_v3(data_, log_);
  EXPECT_EQ(load("/w/p").registered, true);
  EXPECT_EQ(load("/w/p/a").registered, std::nullopt);
  EXPECT_EQ(load("/w/p/a/deep").registered, std::nullopt);
  EXPECT_EQ(load("/w/p/user").registered, true) << "added by the user";
  EXPECT_EQ(load("/w/p/server").registered, true) << "the server's project";
  EXPECT_EQ(load("/w/pother").registered, true) << "a sibling with a longer name is not inside";
  // Both nested projects end in /w/p, the longest folder around them that stays registered.
  const std::string merged = migrated_text(outer_timeline);
  EXPECT_TRUE(merged.starts_with("{\"at\":\"0\"}\n")) << merged;
  EXPECT_NE(merged.find("{\"at\":\"1\"}\n"), std::string::npos) << merged;
  EXPECT_NE(merged.find("{\"at\":\"2\"}\n"), std::string::npos) << merged;
  // The source timelines are gone after the merge; if they stayed, the same entries would exist in
  // two places.
  EXPECT_FALSE(path_exists(deep_timeline));
  EXPECT_FALSE(path_exists(middle_timeline));
  // The folded folder drops out of the order and is not replaced by a second /w/p.
  EXPECT_EQ(read_board_order(data_), (std::vector<std::string>{"/w/p", "/w/pother"}));
  EXPECT_NE(log().find("서버 없이 쓰기: 하위 폴더 칸 2개를 바깥 칸으로 접음"), std::string::npos) << log();
}

// Inside is strict: a folder does not lie in itself, otherwise every record would count as nested
// and none as a top folder. The prefix must also end at a slash, so /w/pother is not in /w/p, and
// a trailing slash on the outer folder changes nothing.
TEST(Inside, FolderBoundaries) {
  EXPECT_TRUE(lies_inside("/w/p/sub", "/w/p"));
  EXPECT_TRUE(lies_inside("/w/p/sub", "/w/p/"));
  EXPECT_FALSE(lies_inside("/w/p", "/w/p"));
  EXPECT_FALSE(lies_inside("/w/pother", "/w/p"));
}

TEST_F(MigrationsTest, RemovedWebServerIsNoticedOnce) {
  (void)dir_.write("data/local-server.json", R"({"autoStart": "yes"})");
  notice_removed_web_server(data_, log_);
  // The autoStart value is the string "yes", not a JSON true, so it is read as false and the body
  // is the one without the remark about launch.
  ASSERT_EQ(desktop_.notifications.size(), 1u);
  EXPECT_EQ(desktop_.notifications[0].body,
            "The menu that started and stopped a web server on this computer is gone. Servers already running are left alone.")
      << "a text is not true";
  EXPECT_NE(log().find("옛 판의 웹 서버 설정이 있음(autoStart false) — 그 기능은 빠졌다고 알린다"), std::string::npos);
  EXPECT_FALSE(migrated_text(data_ + "/local-server.noticed").ends_with("\n"));
  notice_removed_web_server(data_, log_);
  EXPECT_EQ(desktop_.notifications.size(), 1u);

  // A fresh folder has not been noticed yet, so it gets its own notification. The recorder is
  // shared with the first part, which is why the size goes from 1 to 2.
  test::TempDir other;
  (void)other.write("local-server.json", R"({"autoStart": true})");
  notice_removed_web_server(other.path(), log_);
  ASSERT_EQ(desktop_.notifications.size(), 2u);
  EXPECT_NE(desktop_.notifications[1].body.find("no longer starts it at launch"), std::string::npos);
}

TEST_F(MigrationsTest, FormerApplicationIsNoticedAtEveryStart) {
  // An empty second argument falls back to .local/share below the given home; a set one, such as
  // /xdg, takes its place.
  const std::vector<std::string> places = former_app_locations(dir_.path(), "");
  ASSERT_FALSE(places.empty());
  EXPECT_EQ(places.front(), dir_.at(".local/share/applications/trevalon.desktop"));
  EXPECT_EQ(former_app_locations(dir_.path(), "/xdg").front(), "/xdg/applications/trevalon.desktop");
  // Only the first place is passed on. It lies in the fixture folder, so whatever else the list
  // holds cannot affect the result. The file does not exist yet, so nothing is shown.
  notice_former_app(log_, {places.front()});
  EXPECT_TRUE(desktop_.notifications.empty());
  (void)dir_.write(".local/share/applications/trevalon.desktop", "[Desktop Entry]\n");
  notice_former_app(log_, {places.front()});
  notice_former_app(log_, {places.front()});
  // Two calls give two notifications: unlike the web server notice, this one repeats for as long
  // as the file is there.
  ASSERT_EQ(desktop_.notifications.size(), 2u);
  EXPECT_EQ(desktop_.notifications[0].body,
            "Trevalon is now Vorlane. Please quit Trevalon and move it from Applications to the Trash.");
  EXPECT_NE(log().find("옛 앱이 남아 있음: " + places.front()), std::string::npos);
}

}  // namespace
}  // namespace vl::app
