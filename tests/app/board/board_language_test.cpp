// test-label: app
// test-links: vl-app
// Language and appearance: where the language comes from (setting, preferred languages,
// then the variables), the appearance, the word joiners of Korean text, the per-language
// texts of a notice field, and every label text: in English as the table says, translated
// for the other three languages, and written to the window so that a change of language
// leaves nothing of the one before.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/board/labels.h"
#include "app/board/language.h"
#include "core/agent/editor.h"
#include "core/shared/text.h"
#include "tests/app/board/board_fixture.h"

namespace vl::app {
namespace {

using vl::ui::UiLabel;

LanguageSources sources(std::string preferred, std::map<std::string, std::string> env,
                        std::optional<bool> dark = std::nullopt) {
  LanguageSources s;
  s.preferred_languages = [preferred] { return preferred; };
  s.env = [env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  s.system_dark = [dark] { return dark; };
  return s;
}

TEST(ChooseLanguage, SettingThenPreferredLanguagesThenVariables) {
  struct Case {
    std::string setting;
    std::string preferred;
    std::map<std::string, std::string> env;
    Lang expected;
  };
  const std::vector<Case> cases = {
      {"de", "ko_KR:ko", {{"VORLANE_LANG", "fr"}}, Lang::De},
      {"system", "ko_KR:en", {{"VORLANE_LANG", "fr"}}, Lang::Ko},
      {"system", "zh_CN:ko", {{"VORLANE_LANG", "ko"}}, Lang::En},    // the first one decides alone
      {"system", "(\n    \"ja-JP\",\n    en\n)", {}, Lang::Ja},       // a printed list works too
      {"xx", "", {{"VORLANE_LANG", "ja"}}, Lang::Ja},                 // an unknown setting is "system"
      {"system", "C", {{"LANG", "de_DE.UTF-8"}}, Lang::De},           // a one-letter token is skipped
      {"system", "", {{"VORLANE_LANG", ""}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, Lang::Fr},
      {"system", "", {{"LC_ALL", "C"}, {"LANG", "ko_KR.UTF-8"}}, Lang::En},
      {"system", "", {{"VORLANE_LANG", "\xff\xfe"}, {"LANG", "ko"}}, Lang::Ko},  // not UTF-8: skipped
      {"system", "", {}, Lang::En},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_language(c.setting, sources(c.preferred, c.env)), c.expected)
        << c.setting << " / " << c.preferred;
  }
}

TEST(ChooseLanguage, AppearanceFromTheSettingElseTheDesktop) {
  EXPECT_TRUE(choose_dark("dark", sources("", {}, false)));
  EXPECT_FALSE(choose_dark("light", sources("", {}, true)));
  EXPECT_TRUE(choose_dark("system", sources("", {}, true)));
  EXPECT_FALSE(choose_dark("system", sources("", {}, std::nullopt)));
  EXPECT_FALSE(choose_dark("other", sources("", {}, false)));
  EXPECT_EQ(font_family_for(Lang::Ja), "Noto Sans CJK JP");
  EXPECT_EQ(font_family_for(Lang::Ko), "Noto Sans CJK KR");
  EXPECT_EQ(font_family_for(Lang::De), "Inter");
}

TEST(JoinHangulWords, JoinsSyllablesButNotAcrossSpaces) {
  const std::string wj = "\u2060";
  EXPECT_EQ(join_hangul_words("+ 폴더 추가"), "+ 폴" + wj + "더 추" + wj + "가");
  EXPECT_EQ(join_hangul_words("AI 가"), "AI 가");
  EXPECT_EQ(join_hangul_words("a가."), "a" + wj + "가" + wj + ".");
  EXPECT_EQ(join_hangul_words("Claude Code"), "Claude Code");
  EXPECT_EQ(join_hangul_words("가\u3000나"), "가\u3000나");
  EXPECT_EQ(join_hangul_words(""), "");
}

TEST(LanguageTexts, OnlyNonEmptyStringsInCodeOrder) {
  Json notice = Json::parse(R"({"title":{"fr":3,"ko":"","en":"Hello","de":"Hallo"},"body":"text"})");
  auto pairs = language_texts(notice, "title");
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"en", "Hello"}, {"de", "Hallo"}}));
  EXPECT_TRUE(language_texts(notice, "body").empty());
  EXPECT_TRUE(language_texts(notice, "missing").empty());
}

TEST(UiLabels, EnglishIsTheTableAndEveryOtherLanguageIsTranslated) {
  EXPECT_EQ(ui_label_text(UiLabel::add_folder_label, Lang::En), "+ Add folder");
  EXPECT_EQ(ui_label_text(UiLabel::no_hidden_projects, Lang::En),
            "No hidden projects. Use ⋯ › Hide project on a card to take it off the board.");
  EXPECT_EQ(ui_label_text(UiLabel::update_check_value, Lang::En), "Once a day to vorlane.app — nothing sent");
  EXPECT_EQ(ui_label_text(UiLabel::last_updated_format, Lang::En), "Last updated: 2026-10-28");
  EXPECT_EQ(ui_label_text(UiLabel::last_updated_format, Lang::De), "Zuletzt aktualisiert: 2026-10-28");
  EXPECT_EQ(ui_label_text(UiLabel::update_check_value, Lang::Ja), "1 日 1 回 vorlane.app へ — 送る値なし");
  for (std::size_t i = 0; i < vl::ui::kUiLabelCount; ++i) {
    auto label = static_cast<UiLabel>(i);
    const auto& wording = vl::ui::ui_label_wording(label);
    const std::string en = ui_label_text(label, Lang::En);
    for (Lang lang : {Lang::Ja, Lang::De, Lang::Fr}) {
      std::string ko(wording.ko);
      if (wording.has_value) ko.replace(ko.find("{0}"), 3, label == UiLabel::last_updated_format ? "2026-10-28" : "vorlane.app");
      EXPECT_TRUE(translate(lang, ko).has_value()) << vl::ui::ui_label_name(label) << " has no translation";
    }
    EXPECT_EQ(en.find("{0}"), std::string::npos) << vl::ui::ui_label_name(label);
  }
}

class LabelsOnTheWindow : public test::BoardWindowTest {};

TEST_F(LabelsOnTheWindow, ResolveLanguageWritesEveryLabelAndTheTheme) {
  AppState initial;
  initial.app_settings.lang = "ko";
  initial.app_settings.theme = "dark";
  initial.app_settings.colorSafe = true;
  AppStateHandle state = make_state(std::move(initial));
  resolve_language(window_, state, sources("", {}));
  EXPECT_EQ(current_lang(), Lang::Ko);
  EXPECT_EQ(window_.get_ui_text(UiLabel::add_folder_label), "+ 폴\u2060더 추\u2060가");
  EXPECT_TRUE(window_.get_theme_dark());
  EXPECT_TRUE(window_.get_theme_color_safe());

  state->borrow_mut()->app_settings.lang = "ja";
  resolve_language(window_, state, sources("", {}));
  EXPECT_EQ(window_.get_font_family(), "Noto Sans CJK JP");
  EXPECT_EQ(window_.get_ui_text(UiLabel::done_label), "完了");

  state->borrow_mut()->app_settings.lang = "en";
  state->borrow_mut()->app_settings.theme = "light";
  resolve_language(window_, state, sources("", {}));
  EXPECT_EQ(window_.get_font_family(), "Inter");
  // A face the desktop lacks leaves the window on its own sans.
  EXPECT_EQ(installed_font_family("No Such Face"), "");
  EXPECT_FALSE(window_.get_theme_dark());
  for (std::size_t i = 0; i < vl::ui::kUiLabelCount; ++i) {
    auto label = static_cast<UiLabel>(i);
    const std::string text = window_.get_ui_text(label);
    const std::string expected = label == UiLabel::no_editor_window ? no_editor_window_text(Lang::En, editor_installed())
                                                                    : ui_label_text(label, Lang::En);
    EXPECT_EQ(text, expected) << vl::ui::ui_label_name(label);
    EXPECT_EQ(text.find("\u2060"), std::string::npos) << vl::ui::ui_label_name(label);
  }
  set_current_lang(Lang::En);
}

TEST_F(LabelsOnTheWindow, TheIdleCardsTipPromisesWhatAClickOpensHere) {
  const struct {
    Lang lang;
    bool editor;
    std::string_view ends;
  } cases[] = {
      {Lang::En, true, "Click to open the folder in your editor"},
      {Lang::En, false, "Click to open the folder in the file manager"},
      {Lang::De, true, "Klicke, um den Ordner in deinem Editor zu öffnen"},
      {Lang::De, false, "Klicke, um den Ordner im Dateimanager zu öffnen"},
      {Lang::Ja, false, "クリックするとファイルマネージャでフォルダを開きます"},
  };
  for (const auto& c : cases) {
    set_current_lang(c.lang);
    apply_ui_texts(window_, c.editor);
    EXPECT_TRUE(window_.get_ui_text(UiLabel::no_editor_window).ends_with(c.ends))
        << window_.get_ui_text(UiLabel::no_editor_window);
  }
  set_current_lang(Lang::En);
}

}  // namespace
}  // namespace vl::app
