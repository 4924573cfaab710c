// test-label: app
// test-links: vl-app
// The settings view's model and actions on a real (offscreen) root window over a fixture data
// folder: what refresh_settings_view shows, the disclosure text's sections, each setting the
// view sends (stored bytes with unknown keys kept, applied at once, written on a job) and
// those it never sends (ignored), the legal documents and the data folder.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/state.h"
#include "app/board/handlers.h"
#include "app/board/labels.h"
#include "app/board/legal_documents.h"
#include "app/board/hotkey_actions.h"
#include "app/board/settings_actions.h"
#include "app/board/notes.h"
#include "app/board/settings_view.h"
#include "app/shell/desktop.h"
#include "app/shell/desktop_fake.h"
#include "core/agent/quick.h"
#include "core/local/repo.h"
#include "core/local/store.h"
#include "core/local/timeline.h"
#include "core/server/config.h"
#include "core/shared/fs.h"
#include "core/shared/text.h"
#include "tests/app/board/settings_window_fixture.h"
#include "tests/support/env_guard.h"
#include "tests/support/full_disk.h"

namespace vl::app {
namespace {

using test::BoardData;

class SettingsTest : public test::SettingsWindowTest {
 protected:
  // A change as the view sends it, until its write has answered and the views have followed.
  void change(BoardActionHandlers& handlers, const std::string& key, const std::string& value) {
    handlers.on_setting_change(context(), key, value);
    ASSERT_TRUE(test::pump_until([] { return setting_changes_in_flight() == 0; }));
  }
  std::string settings_file() { return try_read_file(app_settings_path(data.data_home())).value_or(""); }
  void write_settings(const std::string& text) {
    ASSERT_TRUE(write_file_atomic(app_settings_path(data.data_home()), text));
    state->borrow_mut()->app_settings = load_app_settings(data.data_home());
  }

  RecordingDesktop desktop;
  ScopedDesktop scoped{desktop};
};

TEST(SettingsText, DisclosureSectionsFollowModeHandoffAndSharing) {
  set_current_lang(Lang::En);
  // Server-less, sharing off, handoff on, update check off: A (all five), D, E (title only), F.
  std::string text = privacy_text({.serverless = true, .handoff = true, .update_check = false, .usage_share = false});
  EXPECT_TRUE(text.starts_with("Stays on this computer only\n•  Session status — which AI is working or waiting in which folder\n"
                               "•  The first line of your question\n•  Work history"))
      << text;
  EXPECT_NE(text.find("they stay on this computer\n\nWhile AI handoff is on\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\nWhat Vorlane exchanges with vorlane.app\n\nWhat Vorlane reads on this computer\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Sent to the server"), std::string::npos);

  // A server, sharing on, handoff off, update check on: A (A3, A4), B, C, E (three items), F.
  text = privacy_text({.serverless = false, .handoff = false, .update_check = true, .usage_share = true});
  EXPECT_TRUE(text.starts_with("Stays on this computer only\n•  Work history")) << text;
  EXPECT_NE(text.find("save them on this computer; Vorlane only reads them\n\nSent to the server\n"), std::string::npos);
  EXPECT_NE(text.find("\n\nNot sent to the server\n•  Full AI conversations — unless a project turns on \"keep transcripts\"\n\n"
                      "What Vorlane exchanges with vorlane.app\n•  Update check"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n•  Usage stats — "), std::string::npos);
  EXPECT_EQ(text.find("While AI handoff is on"), std::string::npos);
  EXPECT_TRUE(text.ends_with("with gh")) << text;
}

TEST(SettingsText, DataFolderShortShortcutsAndRetention) {
  EXPECT_EQ(settings_data_text("/home/ann/.vorlane", "/home/ann"), "~/.vorlane/local");
  EXPECT_EQ(settings_data_text("/srv/data", "/home/ann"), "/srv/data/local");
  EXPECT_EQ(settings_data_text("/home/ann/.vorlane", ""), "/home/ann/.vorlane/local");
  EXPECT_EQ(settings_data_text("/home/ann/.vorlane", "\xff"), "/home/ann/.vorlane/local");

  struct Case {
    std::optional<std::string> stored;
    std::string key, label;
    bool custom;
  };
  for (const Case& c : std::vector<Case>{{"Control+Alt+W", "Control+Alt+W", "Ctrl+Alt+W", false},
                                         {"Control+Shift+K", "Control+Shift+K", "Ctrl+Shift+K", true},
                                         {std::nullopt, "", "", false}}) {
    ShortcutShown shown = shortcut_shown(c.stored);
    EXPECT_EQ(shown.key, c.key);
    EXPECT_EQ(shown.label, c.label);
    EXPECT_EQ(shown.custom, c.custom) << c.key;
  }

  set_current_lang(Lang::Ko);
  EXPECT_EQ(retention_labels(), (std::vector<std::string>{"30일", "90일", "1년", "계속"}));
  set_current_lang(Lang::En);
  EXPECT_EQ(retention_labels(), (std::vector<std::string>{"30 days", "90 days", "1 year", "Forever"}));
  EXPECT_EQ(retention_values(), (std::vector<std::string>{"30", "90", "365", "0"}));
}

TEST(SettingsText, OnlyTheValuesTheViewSendsChangeASetting) {
  struct Case {
    const char* key;
    const char* value;
    bool taken;
  };
  const Case cases[] = {
      {"theme", "dark", true},        {"theme", "Dark", false},          {"theme", "blue", false},
      {"lang", "ja", true},           {"lang", "system", true},          {"lang", "xx", false},
      {"colorSafe", "true", true},    {"colorSafe", "TRUE", false},      {"updateCheck", "false", true},
      {"browserTabs", "true", true},  {"handoff", "false", true},        {"handoff", "no", false},
      {"retentionDays", "30", true},  {"retentionDays", "+30", false},   {"retentionDays", "abc", false},
      {"retentionDays", "0", true},   {"dock", "true", false},           {"raw", "x", false},
  };
  for (const Case& c : cases) {
    AppSettings settings;
    const AppSettings before = settings;
    EXPECT_EQ(change_app_setting(settings, c.key, c.value), c.taken) << c.key << "=" << c.value;
    if (!c.taken || std::string(c.key) == "handoff") {
      EXPECT_EQ(settings, before) << c.key;
    }
  }
  AppSettings settings;
  ASSERT_TRUE(change_app_setting(settings, "retentionDays", "365"));
  EXPECT_EQ(settings.retentionDays, 365);
  ASSERT_TRUE(change_app_setting(settings, "browserTabs", "false"));
  EXPECT_EQ(settings.browserTabs, std::optional<bool>(false));
}

TEST_F(SettingsTest, RefreshShowsTheStoredSettingsAndKeepsATypedAddress) {
  write_settings(R"({"theme":"dark","lang":"de","colorSafe":true,"retentionDays":365,"usageShare":false})");
  ASSERT_TRUE(write_config(Json::parse(R"({"webUrl":"https://team.example/"})"), data.data_home()));
  ASSERT_TRUE(set_handoff_enabled(data.data_home(), false));
  ASSERT_TRUE(write_file_atomic(quick_board_key_path(data.data_home()), "Control+Shift+K\n"));

  refresh_settings_view(window_, state);
  EXPECT_EQ(window_.get_setting_theme(), "dark");
  EXPECT_EQ(window_.get_setting_lang(), "de");
  EXPECT_TRUE(window_.get_setting_color_safe());
  EXPECT_FALSE(window_.get_color_safe_forced());
  EXPECT_FALSE(window_.get_setting_browser_tabs());
  EXPECT_FALSE(window_.get_setting_handoff());
  EXPECT_FALSE(window_.get_setting_usage_share());
  EXPECT_EQ(window_.get_setting_retention_days(), 365);
  EXPECT_EQ(window_.get_retention_values(), retention_values());
  EXPECT_FALSE(window_.get_local_mode());
  EXPECT_EQ(window_.get_server_url(), "https://team.example");
  EXPECT_EQ(window_.get_server_address_input(), "https://team.example");
  EXPECT_EQ(window_.get_shortcut_key(), "Control+Shift+K");
  EXPECT_TRUE(window_.get_shortcut_custom());
  EXPECT_EQ(window_.get_shortcut_presets(), shortcut_presets());
  EXPECT_EQ(window_.get_shortcut_preset_labels(), (std::vector<std::string>{"Ctrl+Shift+Space", "Ctrl+Alt+W", "Alt+Space"}));
  // Nothing registered the key: the settings say why, "used by another app" only when another
  // program holds it.
  EXPECT_EQ(window_.get_shortcut_message(), hotkey_unavailable_message(state, "Control+Shift+K"));
  EXPECT_TRUE(window_.get_shortcut_message_warn());
  state->borrow_mut()->hotkey_taken = true;
  refresh_settings_view(window_, state);
  EXPECT_EQ(window_.get_shortcut_message(), "Ctrl+Shift+K is already used by another app");
  EXPECT_TRUE(window_.get_shortcut_message_warn());
  EXPECT_TRUE(window_.get_about_text().starts_with("Vorlane 1.0.6 · ")) << window_.get_about_text();
  EXPECT_TRUE(window_.get_data_text().ends_with("/local")) << window_.get_data_text();
  EXPECT_EQ(window_.get_privacy_text().find("While AI handoff is on"), std::string::npos);

  window_.set_server_address_input("https://typing.example");
  state->borrow_mut()->hotkey_message = "Recording…";
  refresh_settings_view(window_, state);
  EXPECT_EQ(window_.get_server_address_input(), "https://typing.example");
  EXPECT_EQ(window_.get_shortcut_message(), "Recording…");
  EXPECT_FALSE(window_.get_shortcut_message_warn());

  // An address stored with a user name and password is shown without them, in the field too.
  ASSERT_TRUE(write_config(Json::parse(R"({"webUrl":"https://ann:secret@team.example"})"), data.data_home()));
  window_.set_server_address_input("");
  refresh_settings_view(window_, state);
  EXPECT_EQ(window_.get_server_url(), "https://team.example");
  EXPECT_EQ(window_.get_server_address_input(), "https://team.example");
}

TEST_F(SettingsTest, OpeningFillsTheViewAndShowsIt) {
  ASSERT_TRUE(ensure_dir(local_store_dir(data.data_home())));
  ASSERT_TRUE(write_file_atomic(enabled_flag_path(data.data_home()), "x\n"));
  BoardActionHandlers handlers;
  handlers.on_settings_open(context());
  EXPECT_TRUE(window_.get_settings_shown());
  EXPECT_TRUE(window_.get_local_mode());
  EXPECT_EQ(window_.get_setting_theme(), "system");
  EXPECT_EQ(window_.get_retention_labels().size(), 4u);
}

TEST_F(SettingsTest, EachChangeIsStoredWithUnknownKeysKeptAndAppliedAtOnce) {
  write_settings("{\n  \"mine\": [1, 2],\n  \"theme\": \"light\"\n}\n");
  BoardActionHandlers handlers;

  change(handlers, "theme", "dark");
  EXPECT_EQ(settings_file(), "{\n  \"mine\": [\n    1,\n    2\n  ],\n  \"theme\": \"dark\",\n  \"lang\": \"system\",\n"
                             "  \"autoAdd\": false,\n  \"retentionDays\": 90,\n  \"updateCheck\": true,\n"
                             "  \"boardSuggest\": true,\n  \"dockShow\": true,\n  \"usageShare\": true,\n"
                             "  \"colorSafe\": false\n}\n");
  EXPECT_TRUE(window_.get_theme_dark());
  EXPECT_EQ(window_.get_setting_theme(), "dark");

  change(handlers, "colorSafe", "true");
  EXPECT_TRUE(window_.get_theme_color_safe());
  EXPECT_TRUE(window_.get_setting_color_safe());

  change(handlers, "lang", "ko");
  EXPECT_EQ(current_lang(), Lang::Ko);
  EXPECT_EQ(window_.get_setting_lang(), "ko");
  EXPECT_EQ(window_.get_retention_labels()[3], "계속");
  // Every label goes through the word joining that keeps Korean words whole.
  EXPECT_EQ(window_.get_ui_text(ui::UiLabel::settings_title), "설\u2060정");

  change(handlers, "handoff", "false");
  EXPECT_FALSE(handoff_enabled(data.data_home()));
  EXPECT_FALSE(window_.get_setting_handoff());
  EXPECT_EQ(settings_file().find("handoff"), std::string::npos);
  change(handlers, "handoff", "true");
  EXPECT_TRUE(handoff_enabled(data.data_home()));

  state->borrow_mut()->test_pages_by_folder["/x"] = {TestPage{}};
  change(handlers, "browserTabs", "false");
  EXPECT_TRUE(state->borrow()->test_pages_by_folder.empty());
  EXPECT_NE(settings_file().find("\"browserTabs\": false"), std::string::npos);

  // What the view never sends leaves the file and the window alone.
  const std::string before = settings_file();
  const std::vector<std::pair<std::string, std::string>> never_sent = {
      {"theme", "blue"}, {"updateCheck", "TRUE"}, {"retentionDays", "abc"}, {"mine", "1"}};
  for (const auto& [key, value] : never_sent) {
    change(handlers, key, value);
  }
  EXPECT_EQ(settings_file(), before);
  EXPECT_EQ(window_.get_setting_theme(), "dark");
}

// A full disk: a change that could not be written is taken back once its write answers, the
// page shows the stored value and the toast says why.
TEST_F(SettingsTest, AChangeTheDiskRefusesIsNotApplied) {
  write_settings("{\n  \"theme\": \"light\"\n}\n");
  BoardActionHandlers handlers;
  handlers.on_settings_open(context());
  const std::string before = settings_file();
  const auto not_saved = [this] { return window_.get_toast().rfind("Could not save the change: ", 0) == 0; };
  test::FullDisk full;

  change(handlers, "theme", "dark");
  EXPECT_TRUE(not_saved()) << window_.get_toast();
  EXPECT_EQ(window_.get_setting_theme(), "light");
  EXPECT_FALSE(window_.get_theme_dark());
  EXPECT_EQ(state->borrow()->app_settings.theme, "light");

  window_.set_toast("");
  change(handlers, "lang", "de");
  EXPECT_TRUE(not_saved()) << window_.get_toast();
  EXPECT_EQ(current_lang(), Lang::En);

  window_.set_toast("");
  change(handlers, "handoff", "false");
  EXPECT_TRUE(not_saved()) << window_.get_toast();
  EXPECT_TRUE(handoff_enabled(data.data_home()));
  EXPECT_TRUE(window_.get_setting_handoff());
  EXPECT_EQ(settings_file(), before);
}

// Changes in quick succession, each shown before its write is on disk: the file ends with all
// of them whatever order the writes ran in.
TEST_F(SettingsTest, QuickChangesShowAtOnceAndAllReachTheDisk) {
  write_settings("{\n  \"theme\": \"light\"\n}\n");
  BoardActionHandlers handlers;
  handlers.on_setting_change(context(), "theme", "dark");
  EXPECT_TRUE(window_.get_theme_dark());
  handlers.on_setting_change(context(), "lang", "de");
  EXPECT_EQ(current_lang(), Lang::De);
  // The labels follow a few a turn of the loop, under a held frame: wait for them, not for a time.
  EXPECT_TRUE(test::pump_until([&] {
    return window_.get_ui_text(ui::UiLabel::settings_title) == ui_label_text(ui::UiLabel::settings_title, Lang::De);
  })) << window_.get_ui_text(ui::UiLabel::settings_title);
  handlers.on_setting_change(context(), "colorSafe", "true");
  EXPECT_TRUE(window_.get_theme_color_safe());
  ASSERT_TRUE(test::pump_until([] { return setting_changes_in_flight() == 0; }));
  // The settings view follows at the next turn of the loop.
  EXPECT_EQ(window_.get_setting_theme(), "dark");
  EXPECT_EQ(window_.get_setting_lang(), "de");
  const AppSettings stored = load_app_settings(data.data_home());
  EXPECT_EQ(stored.theme, "dark");
  EXPECT_EQ(stored.lang, "de");
  EXPECT_TRUE(stored.colorSafe);
  EXPECT_EQ(window_.get_toast(), "");
}

TEST_F(SettingsTest, AShorterRetentionPrunesTheHistoryAndAutoAddRegistersFolders) {
  const std::string root = data.folder("old");
  data.repo({.root = root, .registered = false});
  const std::string path = timeline_file_path(data.data_home(), root);
  auto entry = [&](std::int64_t days_ago) {
    TimelineEntry e;
    e.at = e.done_at = format_iso_ms(data.now() - days_ago * 86'400'000);
    e.session_id = "s";
    e.tool = "claude";
    return e;
  };
  ASSERT_TRUE(append_timeline_entry(path, entry(40)));
  ASSERT_TRUE(append_timeline_entry(path, entry(2)));
  BoardActionHandlers handlers;

  change(handlers, "retentionDays", "0");  // keeps everything: no prune starts
  EXPECT_EQ(load_timeline(path, std::nullopt).size(), 2u);
  // The prune runs on a job; a stop request would end it early, so the test waits for what it
  // leaves: the shorter file and its log line.
  change(handlers, "retentionDays", "30");
  const std::string log = resolve_app_log_path(data.data_home());
  EXPECT_TRUE(test::pump_until([&] {
    return try_read_file(log).value_or("").find("작업 내역 1건") != std::string::npos;
  }));
  EXPECT_EQ(load_timeline(path, std::nullopt).size(), 1u);
  one_shot_jobs().stop_and_join();
  EXPECT_EQ(window_.get_setting_retention_days(), 30);

  change(handlers, "autoAdd", "true");
  auto added = load_repo(repo_file_path(data.data_home(), root));
  ASSERT_TRUE(added);
  EXPECT_TRUE(added->is_registered());
  EXPECT_EQ(added->via, "auto");
}

TEST_F(SettingsTest, LegalDocumentsComeFromFixedLists) {
  const std::string legal = join_path(data.data_home(), "legal");
  BoardActionHandlers handlers;
  ASSERT_TRUE(write_config(Json::parse(R"({"webUrl":"https://team.example/"})"), data.data_home()));

  // A name outside the lists opens nothing and writes nothing.
  const std::vector<std::pair<const char*, const char*>> refused = {
      {"../../etc/passwd", "app"}, {"", "app"}, {"Terms", "app"}, {"terms.en.html", "app"},
      {"../admin", "server"},     {"", "server"}, {"terms", "other"}, {"terms", ""}, {"privacy", "App"},
  };
  for (const auto& [doc, scope] : refused) {
    handlers.on_legal_open(context(), doc, scope);
    EXPECT_TRUE(desktop.opened.empty()) << doc << " " << scope;
  }
  EXPECT_FALSE(path_exists(legal));

  struct Case {
    Lang lang;
    const char* doc;
    const char* scope;
    std::string opened;
  };
  const std::vector<Case> cases = {
      {Lang::En, "terms", "app", join_path(legal, "terms.en.html")},
      {Lang::De, "privacy", "app", join_path(legal, "privacy.en.html")},
      {Lang::Ja, "refund", "app", join_path(legal, "terms.en.html")},  // the terms carry the refunds
      {Lang::Ko, "privacy", "app", join_path(legal, "privacy.ko.html")},
      {Lang::Ko, "refund", "app", join_path(legal, "terms.ko.html")},
      {Lang::Fr, "terms", "app", join_path(legal, "terms.fr.html")},
      {Lang::Fr, "privacy", "app", join_path(legal, "privacy.fr.html")},
      {Lang::En, "terms", "server", "https://team.example/legal/terms"},
      {Lang::En, "privacy", "server", "https://team.example/legal/privacy"},
      {Lang::Ko, "refund", "server", "https://team.example/legal/refund"},
  };
  for (const Case& c : cases) {
    set_current_lang(c.lang);
    desktop.opened.clear();
    handlers.on_legal_open(context(), c.doc, c.scope);
    EXPECT_EQ(desktop.opened, std::vector<std::string>{c.opened}) << c.doc << " " << c.scope;
  }
  for (const char* name : {"terms.ko.html", "privacy.ko.html", "terms.en.html", "privacy.en.html", "terms.fr.html",
                           "privacy.fr.html"}) {
    struct stat info{};
    ASSERT_EQ(::stat(join_path(legal, name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    EXPECT_NE(try_read_file(join_path(legal, name)).value_or("").find("<html lang=\""), std::string::npos);
  }

  // Without a configured server the vendor's site has the server's documents.
  std::filesystem::remove(config_path(data.data_home()));
  desktop.opened.clear();
  handlers.on_legal_open(context(), "terms", "server");
  EXPECT_EQ(desktop.opened, (std::vector<std::string>{"https://vorlane.app/legal/terms"}));

  // A folder where the documents go makes the writing fail: nothing opens.
  std::filesystem::remove_all(legal);
  ASSERT_TRUE(write_file_atomic(legal, "not a folder"));
  desktop.opened.clear();
  handlers.on_legal_open(context(), "terms", "app");
  EXPECT_TRUE(desktop.opened.empty());
}

// The elements of `html` that are opened and never closed, or closed without being open, in
// the order met; empty for a well-nested page.
std::vector<std::string> unbalanced_tags(std::string_view html) {
  std::vector<std::string> open, wrong;
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    if (html.substr(at, 2) == "<!") continue;
    const bool closing = html[at + 1] == '/';
    const std::size_t from = at + (closing ? 2 : 1);
    const std::string name(html.substr(from, html.find_first_of(" >", from) - from));
    if (name == "meta") continue;
    if (!closing) {
      open.push_back(name);
    } else if (!open.empty() && open.back() == name) {
      open.pop_back();
    } else {
      wrong.push_back("/" + name);
    }
  }
  wrong.insert(wrong.end(), open.begin(), open.end());
  return wrong;
}

// Every language opens a document that is supplied: its own where the table says the
// documents are written in it, else the English one.
TEST(LegalDocuments, EveryLanguageOpensOneThatIsSupplied) {
  const Lang before = current_lang();
  for (const LanguageRow& row : kLanguages) {
    set_current_lang(row.lang);
    const std::string code(row.legal_documents ? row.code : "en");
    for (const char* doc : {"terms", "privacy"}) {
      const std::optional<std::string> file = app_legal_file(doc);
      ASSERT_TRUE(file) << row.code;
      EXPECT_EQ(*file, std::string(doc) + "." + code + ".html");
      EXPECT_TRUE(std::any_of(legal_documents().begin(), legal_documents().end(),
                              [&](const LegalDocument& d) { return d.name == *file; }))
          << *file;
    }
  }
  set_current_lang(before);
}

TEST(LegalDocuments, EachIsAWholePageInItsLanguageWithTheBuildsDate) {
  const std::string date(js_trim(kLegalDocumentsDate));
  std::vector<std::string> names;
  for (const LegalDocument& document : legal_documents()) {
    const std::string name(document.name);
    names.push_back(name);
    const std::string code = name.substr(name.find('.') + 1, 2);
    SCOPED_TRACE(name);
    EXPECT_TRUE(document.html.starts_with("<!doctype html>\n<html lang=\"" + code + "\">"));
    EXPECT_TRUE(document.html.ends_with("</body>\n</html>\n"));
    EXPECT_NE(document.html.find("<meta charset=\"utf-8\">"), std::string_view::npos);
    EXPECT_NE(document.html.find(date), std::string_view::npos);
    EXPECT_TRUE(is_valid_utf8(document.html));
    EXPECT_EQ(unbalanced_tags(document.html), std::vector<std::string>{});
    // The application's refunds open its terms, which must say there is nothing to refund.
    if (name.starts_with("terms.")) {
      EXPECT_NE(document.html.find("<h2 id=\"refunds\">"), std::string_view::npos);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"terms.ko.html", "privacy.ko.html", "terms.en.html", "privacy.en.html",
                                              "terms.fr.html", "privacy.fr.html"}));
}

TEST_F(SettingsTest, DataFolderOpensTheLocalStore) {
  BoardActionHandlers handlers;
  handlers.on_data_folder_open(context());
  EXPECT_EQ(desktop.opened, (std::vector<std::string>{local_store_dir(data.data_home())}));
  // Before the first session there is no store folder: the data folder opens instead.
  std::filesystem::remove_all(local_store_dir(data.data_home()));
  desktop.opened.clear();
  handlers.on_data_folder_open(context());
  EXPECT_EQ(desktop.opened, (std::vector<std::string>{data.data_home()}));
}

TEST_F(SettingsTest, ALanguageSwitchMakesEveryTimeTextAgainAndTheToolkitsOwn) {
  const std::string seven_minutes_ago = format_iso_ms(static_cast<std::int64_t>(now_ms()) - 7 * 60'000 - 5'000);
  state->borrow_mut()->note_list = {Note{"n1", "Buy milk", seven_minutes_ago, seven_minutes_ago}};
  BoardActionHandlers handlers;
  change(handlers, "lang", "en");
  build_note_rows(window_, state);
  handlers.on_notes_open(context(), "n1");
  ASSERT_EQ(window_.get_note_rows()->rows().at(0).updated_ago, "7m ago");
  ASSERT_EQ(window_.get_open_note_meta(), "written 7m ago");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");

  const struct {
    const char* lang;
    const char* ago;     // the note row's time
    QString look_in;     // a text of the toolkit's own file dialog
  } cases[] = {{"de", "vor 7 Min.", "Suchen in:"}, {"ja", "7分前", "アドレス:"}, {"en", "7m ago", "Look in:"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    change(handlers, "lang", c.lang);
    EXPECT_EQ(window_.get_note_rows()->rows().at(0).updated_ago, c.ago);
    EXPECT_NE(window_.get_open_note_meta().find(c.ago), std::string::npos) << window_.get_open_note_meta();
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), c.look_in);
  }
}

TEST_F(SettingsTest, AnOpenThatFailsKeepsTheBoardAndSaysSo) {
  test::EnvGuard env;
  env.unset("VORLANE_QUIET_NOTIFY");
  UiContext ui;
  ui.ui_thread = std::this_thread::get_id();
  ui.root_window = window_;
  ui.app_state = state;
  set_ui_context(ui);
  set_current_lang(Lang::En);
  BoardActionHandlers handlers;
  const std::string log = resolve_app_log_path(data.data_home());

  desktop.open_fails = true;
  window_.show();
  handlers.on_legal_open(context(), "terms", "server");
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_TRUE(window_.is_visible());  // nothing hides before the open succeeded
  EXPECT_EQ(window_.get_toast(), "Could not open https://vorlane.app/legal/terms");
  EXPECT_NE(try_read_file(log).value_or("").find("Could not open https://vorlane.app/legal/terms ("), std::string::npos);
  EXPECT_TRUE(desktop.notifications.empty());

  // With the board away the message comes as a notification, in the current language.
  window_.hide();
  set_current_lang(Lang::Ko);
  handlers.on_data_folder_open(context());
  ASSERT_EQ(desktop.notifications.size(), 1u);
  EXPECT_EQ(desktop.notifications[0].body, "열지 못했습니다: " + local_store_dir(data.data_home()));
  set_current_lang(Lang::De);
  EXPECT_EQ(open_failed_message("https://x.example/login?state=secret#f"), "https://x.example/login konnte nicht geöffnet werden");

  // An open that succeeds hides an unpinned board, and only then.
  desktop.open_fails = false;
  window_.show();
  handlers.on_legal_open(context(), "terms", "app");
  EXPECT_FALSE(window_.is_visible());
  set_ui_context(std::nullopt);
}

}  // namespace
}  // namespace vl::app
