// test-label: app
// test-links: vl-app
// app-settings.json: what each value reads as, keys kept in place across saves, the atomic
// private write in the order asked for, the default shortcut row, the handoff marker and the
// list text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "app/base/settings.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "tests/support/full_disk.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

// Checks how the settings file is read and saved, how the dock row is chosen, the handoff marker
// and a list formatter. Unusable text gives the default settings, while a single bad value falls
// back alone and leaves the other fields as read. The file tests go in a circle: raw JSON is
// written to a temporary folder, loaded, changed, saved and looked at again, so that keys the
// program does not know must survive the trip. Saves carry a number from one shared counter, and
// each data folder compares it with what it already has on disk.
TEST(AppSettingsRead, AcceptsOnlyKnownValues) {
  struct Case {
    const char* name;
    const char* text;
    std::function<void(const AppSettings&)> check;
  };
  // Values are matched exactly: 365 and 0 days are taken, while 45, a number written as 30.0 and
  // the text "30" all read as 90. In the same way "Dark" and "ko-KR" read as "system".
  const std::vector<Case> cases = {
      {"missing keys", "{}", [](const AppSettings& s) { EXPECT_EQ(s, AppSettings{}); }},
      {"45 days", R"({"retentionDays":45})", [](const AppSettings& s) { EXPECT_EQ(s.retentionDays, 90); }},
      {"365 days", R"({"retentionDays":365})", [](const AppSettings& s) { EXPECT_EQ(s.retentionDays, 365); }},
      {"0 days", R"({"retentionDays":0})", [](const AppSettings& s) { EXPECT_EQ(s.retentionDays, 0); }},
      {"30.0 days", R"({"retentionDays":30.0})", [](const AppSettings& s) { EXPECT_EQ(s.retentionDays, 90); }},
      {"days as text", R"({"retentionDays":"30"})", [](const AppSettings& s) { EXPECT_EQ(s.retentionDays, 90); }},
      {"Dark", R"({"theme":"Dark"})", [](const AppSettings& s) { EXPECT_EQ(s.theme, "system"); }},
      {"dark", R"({"theme":"dark"})", [](const AppSettings& s) { EXPECT_EQ(s.theme, "dark"); }},
      {"ko-KR", R"({"lang":"ko-KR"})", [](const AppSettings& s) { EXPECT_EQ(s.lang, "system"); }},
      {"fr", R"({"lang":"fr"})", [](const AppSettings& s) { EXPECT_EQ(s.lang, "fr"); }},
      {"bools of the wrong type", R"({"autoAdd":1,"updateCheck":"no","colorSafe":null,"dockShow":0})",
       [](const AppSettings& s) {
         // A value of the wrong type is not converted: 1 does not switch autoAdd on and 0 does not
         // switch dockShow off. Each field takes its own default, which is on for some and off for
         // others.
         EXPECT_FALSE(s.autoAdd);
         EXPECT_TRUE(s.updateCheck);
         EXPECT_FALSE(s.colorSafe);
         EXPECT_TRUE(s.dockShow);
       }},
      {"bools", R"({"autoAdd":true,"boardSuggest":false,"usageShare":false,"browserTabs":false})",
       [](const AppSettings& s) {
         EXPECT_TRUE(s.autoAdd);
         EXPECT_FALSE(s.boardSuggest);
         EXPECT_FALSE(s.usageShare);
         // Compared as an optional, so an unset value fails here: unset and false are different
         // answers.
         EXPECT_EQ(s.browserTabs, false);
       }},
      {"browserTabs not a bool", R"({"browserTabs":"yes"})",
       [](const AppSettings& s) { EXPECT_FALSE(s.browserTabs.has_value()); }},
      {"empty dock", R"({"dock":[]})", [](const AppSettings& s) {
         // An empty list is a choice of its own and must not read as unset, because an unset dock
         // gets the default row.
         ASSERT_TRUE(s.dock.has_value());
         EXPECT_TRUE(s.dock->empty());
       }},
      {"dock with a number", R"({"dock":["/usr/bin/a",3]})", [](const AppSettings& s) {
         // Only the entry that is not text is dropped; the rest of the list stays.
         EXPECT_EQ(s.dock, std::vector<std::string>{"/usr/bin/a"});
       }},
      {"dock not a list", R"({"dock":"/usr/bin/a"})", [](const AppSettings& s) { EXPECT_FALSE(s.dock); }},
      {"top level array", "[1,2]", [](const AppSettings& s) { EXPECT_EQ(s, AppSettings{}); }},
      {"not json", "{theme", [](const AppSettings& s) { EXPECT_EQ(s, AppSettings{}); }},
      {"invalid utf-8", "{\"theme\":\"dark\xff\"}", [](const AppSettings& s) { EXPECT_EQ(s, AppSettings{}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(parse_app_settings(c.text));
  }
}

TEST(AppSettingsFile, UnknownKeysKeepTheirPlaceAcrossSaves) {
  test::TempDir dir;
  dir.write("app-settings.json", R"({"zeta":1,"theme":"light","nested":{"a":[1]},"retentionDays":45})");
  AppSettings settings = load_app_settings(dir.path());
  settings.lang = "de";
  ASSERT_TRUE(save_app_settings(settings, dir.path()));
  // Saving what was just loaded must not move or lose a key, so the text below has to hold after
  // two rounds.
  ASSERT_TRUE(save_app_settings(load_app_settings(dir.path()), dir.path()));
  std::string text = *read_file(app_settings_path(dir.path()));
  // Keys found in the file keep their position, with 45 rewritten as 90, and the missing ones
  // follow in a fixed order. The unset browserTabs and dock are not written at all.
  EXPECT_EQ(text,
            "{\n"
            "  \"zeta\": 1,\n"
            "  \"theme\": \"light\",\n"
            "  \"nested\": {\n"
            "    \"a\": [\n"
            "      1\n"
            "    ]\n"
            "  },\n"
            "  \"retentionDays\": 90,\n"
            "  \"lang\": \"de\",\n"
            "  \"autoAdd\": false,\n"
            "  \"updateCheck\": true,\n"
            "  \"boardSuggest\": true,\n"
            "  \"dockShow\": true,\n"
            "  \"usageShare\": true,\n"
            "  \"colorSafe\": false\n"
            "}\n");
}

TEST(AppSettingsFile, FreshFileHasNineKeysInOrderAndIsPrivate) {
  test::TempDir dir;
  // An array at the top level has no keys to keep, so the save starts from nothing.
  dir.write("app-settings.json", R"([{"theme":"dark"}])");
  ASSERT_TRUE(save_app_settings(load_app_settings(dir.path()), dir.path()));
  auto parsed = parse_json(*read_file(app_settings_path(dir.path())));
  ASSERT_TRUE(parsed);
  std::vector<std::string> keys;
  // This order is the file's own only because parse_json keeps keys as they were read instead of
  // sorting them.
  for (const auto& [key, value] : parsed->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"theme", "lang", "autoAdd", "retentionDays", "updateCheck",
                                            "boardSuggest", "dockShow", "usageShare", "colorSafe"}));
  struct stat st {};
  ASSERT_EQ(::stat(app_settings_path(dir.path()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(list_file_names(dir.path()), std::vector<std::string>{"app-settings.json"});  // no temporary left
}

TEST(AppSettingsFile, UnsetAndAbsentKeysAreRemoved) {
  test::TempDir dir;
  dir.write("app-settings.json", R"({"browserTabs":"maybe","dock":["/a"],"x":true})");
  AppSettings settings = load_app_settings(dir.path());
  // The load already left browserTabs unset, since "maybe" is no bool. The save must delete both
  // keys, or the old values would stay in the file among the kept ones.
  settings.dock.reset();
  ASSERT_TRUE(save_app_settings(settings, dir.path()));
  auto parsed = parse_json(*read_file(app_settings_path(dir.path())));
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->contains("browserTabs"));
  EXPECT_FALSE(parsed->contains("dock"));
  EXPECT_TRUE(parsed->contains("x"));

  settings.browserTabs = true;
  settings.dock = std::vector<std::string>{};
  ASSERT_TRUE(save_app_settings(settings, dir.path()));
  AppSettings again = load_app_settings(dir.path());
  EXPECT_EQ(again.browserTabs, true);
  // The empty list comes back as an empty list, not as unset.
  EXPECT_EQ(again.dock, std::vector<std::string>{});
}

TEST(AppSettingsFile, FailedWriteIsReported) {
  test::TempDir dir;
  EXPECT_FALSE(save_app_settings(AppSettings{}, dir.at("missing")));
  // Saving does not create the data folder.
  EXPECT_FALSE(path_exists(dir.at("missing")));
}

// Writes run on jobs and may reach the disk out of order: one asked for before a write that is
// already on disk is dropped, as the later one holds everything it held. A failed write does
// not count as on disk.
TEST(AppSettingsFile, WritesLandInTheOrderAskedFor) {
  test::TempDir dir;
  AppSettings light;
  light.theme = "light";
  AppSettings dark;
  dark.theme = "dark";
  // Both numbers are drawn before anything is written, and the writes then run in reverse, as when
  // one job overtakes another.
  const std::uint64_t first = next_settings_write();
  const std::uint64_t second = next_settings_write();
  EXPECT_LT(first, second);
  // This is the last number handed out, not the last one on disk: nothing has been written yet.
  EXPECT_EQ(last_settings_write(), second);

  ASSERT_TRUE(save_app_settings_in_order(dark, dir.path(), second));
  // A dropped write still returns success, since newer settings are already on disk.
  ASSERT_TRUE(save_app_settings_in_order(light, dir.path(), first));
  EXPECT_EQ(load_app_settings(dir.path()).theme, "dark");
  // Another data folder keeps its own order.
  test::TempDir other;
  // The same number that was dropped above lands here, because nothing newer is on disk in this
  // folder.
  ASSERT_TRUE(save_app_settings_in_order(light, other.path(), first));
  EXPECT_EQ(load_app_settings(other.path()).theme, "light");

  // A write asked for after the ones above fails: the one asked for between still lands.
  const std::uint64_t third = next_settings_write();
  const std::uint64_t fourth = next_settings_write();
  {
    test::FullDisk full;
    // The disk is full only inside this block, so the next write can succeed.
    EXPECT_FALSE(save_app_settings_in_order(dark, dir.path(), fourth));
  }
  // The third number is above the second, the newest on disk. Had the failed fourth write counted,
  // this one would be dropped and the theme would stay dark.
  ASSERT_TRUE(save_app_settings_in_order(light, dir.path(), third));
  EXPECT_EQ(load_app_settings(dir.path()).theme, "light");
  // A write without an order number takes the next one.
  ASSERT_TRUE(save_app_settings(dark, dir.path()));
  EXPECT_EQ(load_app_settings(dir.path()).theme, "dark");
  // The save just above drew a number after the fourth, so the fourth is now too old and is
  // dropped.
  ASSERT_TRUE(save_app_settings_in_order(light, dir.path(), fourth));
  EXPECT_EQ(load_app_settings(dir.path()).theme, "dark");
}

TEST(DockApps, DefaultsSkipMissingAndSameNamedAppsUpToSix) {
  std::set<std::string> installed = {"/apps/files.desktop", "/opt/b/firefox.desktop", "/apps/firefox.desktop",
                                     "/apps/b1", "/apps/b2", "/apps/b3", "/apps/b4", "/apps/b5"};
  DockDefaults defaults;
  defaults.file_manager = "/apps/files.desktop";
  defaults.default_browser = "/opt/b/firefox.desktop";
  // The first entry exists but has the same file name as the default browser, and the second is
  // not installed. Both are skipped, b1 to b4 fill the row up to six and b5 is left out.
  defaults.known_browsers = {"/apps/firefox.desktop", "/apps/missing", "/apps/b1", "/apps/b2",
                             "/apps/b3", "/apps/b4", "/apps/b5"};
  // The set is captured by reference, so replacing it further down changes what counts as
  // installed.
  defaults.exists = [&](const std::string& path) { return installed.count(path) > 0; };
  EXPECT_EQ(resolve_dock_apps(AppSettings{}, defaults),
            (std::vector<std::string>{"/apps/files.desktop", "/opt/b/firefox.desktop", "/apps/b1", "/apps/b2",
                                      "/apps/b3", "/apps/b4"}));

  defaults.default_browser.reset();
  installed = {"/apps/files.desktop"};
  EXPECT_EQ(resolve_dock_apps(AppSettings{}, defaults), std::vector<std::string>{"/apps/files.desktop"});

  AppSettings chosen;
  chosen.dock = std::vector<std::string>{};
  // A chosen empty row stays empty and is not filled with the defaults.
  EXPECT_TRUE(resolve_dock_apps(chosen, defaults).empty());
  chosen.dock = std::vector<std::string>{"/not/installed"};
  // Chosen paths are returned without asking whether they exist; that filter applies to the
  // defaults only.
  EXPECT_EQ(resolve_dock_apps(chosen, defaults), std::vector<std::string>{"/not/installed"});
}

TEST(HandoffSwitch, MarkerComesAndGoes) {
  test::TempDir dir;
  std::string marker = dir.at("local/handoff.off");
  // The marker means off, so switching on with no marker present has nothing to remove and must
  // still succeed.
  ASSERT_TRUE(set_handoff_enabled(dir.path(), true));
  EXPECT_FALSE(path_exists(marker));
  ASSERT_TRUE(set_handoff_enabled(dir.path(), false));
  auto text = read_file(marker);
  ASSERT_TRUE(text);
  // Only the length and the final newline are checked, not the text itself.
  EXPECT_EQ(text->size(), 25u);
  EXPECT_EQ(text->back(), '\n');
  ASSERT_TRUE(set_handoff_enabled(dir.path(), true));
  EXPECT_FALSE(path_exists(marker));
}

TEST(ListText, TitleThenBulletLines) {
  // The title alone ends with a newline, but a list does not end with one after its last bullet.
  EXPECT_EQ(format_list_text("Title", {}), "Title\n");
  EXPECT_EQ(format_list_text("T", {"a", "b"}), "T\n\u2022  a\n\u2022  b");
}

}  // namespace
}  // namespace vl::app
