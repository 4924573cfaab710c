// test-label: foundation
#include "core/shared/i18n.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vl {
namespace {

// Checks how Korean text is turned into other languages. A catalogue is built from JSON entries
// keyed by the Korean: static entries match a whole text, while dynamic ones are templates whose
// numbered placeholders capture values and carry them into the translation. A lookup gives a view
// of text the catalogue keeps, or nothing, in which case localize falls back on the English its
// caller passed. The later tests cover merging several files with a list of problems, reading a
// language from codes and environment variables, and the process-wide current language, which its
// test has to put back.
constexpr std::string_view kMain = R"json([
  {"ko": "불러오는 중…", "en": "Loading…", "dynamic": false, "at": "app/x.cpp:1",
   "ja": "読み込み中…", "de": "Wird geladen…", "fr": "Chargement…"},
  {"ko": "{0}분 전", "en": "{0} min ago", "dynamic": true,
   "ja": "{0}分前", "de": "vor {0} Min.", "fr": "il y a {0} min"},
  {"ko": "약 {0}분 전", "dynamic": true, "ja": "約{0}分前", "de": "etwa vor {0} Min.", "fr": "il y a environ {0} min"},
  {"ko": "창 {0}개 중 {1}개가 우리 프로젝트", "dynamic": true,
   "ja": "ウィンドウ{0}個中{1}個が登録プロジェクト", "de": "{1} von {0} Fenstern sind unsere Projekte",
   "fr": "{1} fenêtres sur {0} sont nos projets"},
  {"ko": "설정 {{기본}} 값", "ja": "設定 {{既定}} 値", "de": "Einstellung {Standard}", "fr": "réglage"},
  {"ko": "파일 {0}.* (총 {1}개) [확인]|^$", "dynamic": true,
   "ja": "ファイル{0}（{1}件）", "de": "Datei {0} ({1})", "fr": "fichier {0} ({1})"},
  {"ko": "가{0}", "dynamic": true, "ja": "前{0}", "de": "vorn {0}", "fr": "avant {0}"},
  {"ko": "{0}나", "dynamic": true, "ja": "後{0}", "de": "hinten {0}", "fr": "après {0}"},
  {"ko": "{{{0}}} 묶음", "dynamic": true, "ja": "{{{0}}}束", "de": "{{Bündel {00}}}", "fr": "paquet"},
  {"ko": "일본어 없음", "ja": "", "de": "kein Japanisch", "fr": "pas de japonais"},
  {"ko": "{0}개 남음", "dynamic": true, "ja": "", "de": "{7}{0} übrig {x} {} {", "fr": "{0} restant{"}
])json";

class CatalogueTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so files_ has to stay above
  // catalogue_; the other way round the catalogue would read a vector that does not exist yet.
  CatalogueTest() : files_{{{"main.json", kMain}}}, catalogue_(files_) {}
  std::vector<CatalogueSource> files_;
  MessageCatalogue catalogue_;
};

TEST_F(CatalogueTest, StaticLookupInEachLanguage) {
  EXPECT_EQ(catalogue_.translate(Lang::Ja, "불러오는 중…"), "読み込み中…");
  EXPECT_EQ(catalogue_.translate(Lang::De, "불러오는 중…"), "Wird geladen…");
  EXPECT_EQ(catalogue_.translate(Lang::Fr, "불러오는 중…"), "Chargement…");
  // translate answers for Japanese, German and French. Korean is the key itself, and English
  // yields nothing even though this entry has an "en" text, because callers pass their English to
  // localize.
  for (Lang lang : {Lang::Ko, Lang::En, Lang::Unknown}) {
    EXPECT_EQ(catalogue_.translate(lang, "불러오는 중…"), std::nullopt);
    EXPECT_EQ(catalogue_.translate(lang, "5분 전"), std::nullopt);
  }
  EXPECT_EQ(catalogue_.translate(Lang::Ja, "카탈로그에 없는 말"), std::nullopt);
  EXPECT_EQ(catalogue_.translate(Lang::Ja, ""), std::nullopt);
  // An empty translation counts as none; other languages of the entry still work.
  EXPECT_EQ(catalogue_.translate(Lang::Ja, "일본어 없음"), std::nullopt);
  EXPECT_EQ(catalogue_.translate(Lang::De, "일본어 없음"), "kein Japanisch");
}

TEST_F(CatalogueTest, StaticKeyIsTheTextWithSingleBraces) {
  // The translation of a static entry is handed out unchanged, doubled braces and all.
  EXPECT_EQ(catalogue_.translate(Lang::Ja, "설정 {기본} 값"), "設定 {{既定}} 値");
  // Doubled braces in the JSON key stand for single ones, so the entry is stored under the text as
  // a user would see it and the raw JSON spelling finds nothing.
  EXPECT_EQ(catalogue_.translate(Lang::Ja, "설정 {{기본}} 값"), std::nullopt);
}

TEST_F(CatalogueTest, DynamicTemplatesCarryValuesOver) {
  struct Case {
    Lang lang;
    std::string ko;
    // Without a value, the text must find no translation in that language.
    std::optional<std::string> want;
  };
  // Each row is matched against the templates of kMain. For "창 5개 중 2개가 우리 프로젝트" placeholder 0
  // captures 5 and placeholder 1 captures 2, and the French text, which names {1} first, becomes
  // "2 fenêtres sur 5 sont nos projets".
  const Case cases[] = {
      {Lang::De, "5분 전", "vor 5 Min."},
      {Lang::Ja, "12분 전", "12分前"},
      {Lang::Fr, "분 전", "il y a  min"},  // an empty value
      // Longest literal part first: "약 5분 전" would also fit "{0}분 전".
      {Lang::Fr, "약 5분 전", "il y a environ 5 min"},
      // Placeholders in another order than the Korean template.
      {Lang::Fr, "창 5개 중 2개가 우리 프로젝트", "2 fenêtres sur 5 sont nos projets"},
      {Lang::De, "창 5개 중 2개가 우리 프로젝트", "2 von 5 Fenstern sind unsere Projekte"},
      // Values that look like patterns, placeholders or line breaks are taken as they are.
      {Lang::Fr, "창 .*(개 중 $1\\개가 우리 프로젝트", "$1\\ fenêtres sur .*( sont nos projets"},
      {Lang::Fr, "창 {1}개 중 {{0}}개가 우리 프로젝트", "{{0}} fenêtres sur {1} sont nos projets"},
      {Lang::Fr, "창 a\nb개 중 \n개가 우리 프로젝트", "\n fenêtres sur a\nb sont nos projets"},
      {Lang::De, "\xff\xfe분 전", "vor \xff\xfe Min."},  // bytes that are not UTF-8
      // The template's own regex-special characters match only themselves.
      {Lang::De, "파일 a.b.* (총 3개) [확인]|^$", "Datei a.b (3)"},
      {Lang::De, "파일 a.bXX (총 3개) [확인]|^$", std::nullopt},
      {Lang::De, "파일 a.b.* (총 3개) 확", std::nullopt},
      // Anchored at both ends.
      {Lang::De, "5분 전입니다", std::nullopt},
      // Equal literal length: the earlier entry wins.
      {Lang::De, "가x나", "vorn x나"},
      // Doubled braces in templates; "{00}" is placeholder 0.
      {Lang::Ja, "{v} 묶음", "{v}束"},
      {Lang::De, "{v} 묶음", "{Bündel v}"},
      {Lang::Ja, "v 묶음", std::nullopt},
      // Unknown numbers vanish; "{x}", "{}" and a lone "{" stay.
      {Lang::De, "3개 남음", "3 übrig {x} {} {"},
      {Lang::Fr, "3개 남음", "3 restant{"},
      {Lang::Ja, "3개 남음", std::nullopt},
      {Lang::Ko, "3개 남음", std::nullopt},
      {Lang::En, "3개 남음", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ko);
    auto got = catalogue_.translate(c.lang, c.ko);
    // ASSERT leaves the test at once, so the dereference below cannot reach an empty optional.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << (got ? std::string(*got) : "none");
    if (got) {
      EXPECT_EQ(*got, *c.want);
    }
    // The memo answers the second time with the same text.
    auto again = catalogue_.translate(c.lang, c.ko);
    ASSERT_EQ(again.has_value(), got.has_value());
    if (got) {
      // Comparing addresses rather than characters shows that the second call returned the stored
      // text and did not build an equal copy.
      EXPECT_EQ(again->data(), got->data());
    }
  }
}

// All threads ask for the same 300 texts on one catalogue, so first-time lookups of a text can
// collide. The views they got are then compared with the address a later lookup returns.
TEST_F(CatalogueTest, MemoIsConsistentAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kTexts = 300;
  // Sized before the threads start, so that each thread appends to its own inner vector and the
  // outer one never reallocates under them. That is why no lock is needed here.
  std::vector<std::vector<std::string_view>> seen(kThreads);
  {
    // A jthread joins when it is destroyed, so the closing brace of this block waits for all the
    // threads. Without the inner block, the checks below would read seen while it is still being
    // filled.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kTexts; ++i) {
          // The key is a temporary that is gone after this statement, so the view kept in seen
          // must point into the catalogue's storage and not into the argument.
          auto got = catalogue_.translate(Lang::De, std::to_string(i) + "분 전");
          // A miss is recorded as an empty view with a null address. It keeps the index i aligned
          // with the text number and fails the address comparison below.
          seen[t].push_back(got.value_or(std::string_view()));
        }
      });
    }
  }
  for (int i = 0; i < kTexts; ++i) {
    auto now = catalogue_.translate(Lang::De, std::to_string(i) + "분 전");
    ASSERT_TRUE(now);
    EXPECT_EQ(*now, "vor " + std::to_string(i) + " Min.");
    // Every thread was handed the one stored text, still valid after the race.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t][i].data(), now->data());
  }
}

// Korean and English return the matching argument without needing an entry. The other languages
// try the catalogue first and take the English argument when the text is absent ("예"), when its
// translation is empty ("일본어 없음"), or when the language is Unknown.
TEST_F(CatalogueTest, LocalizeChoosesByLanguage) {
  EXPECT_EQ(catalogue_.localize(Lang::Ko, "불러오는 중…", "Loading…"), "불러오는 중…");
  EXPECT_EQ(catalogue_.localize(Lang::En, "불러오는 중…", "Loading…"), "Loading…");
  EXPECT_EQ(catalogue_.localize(Lang::Ja, "불러오는 중…", "Loading…"), "読み込み中…");
  EXPECT_EQ(catalogue_.localize(Lang::Fr, "7분 전", "7 min ago"), "il y a 7 min");
  EXPECT_EQ(catalogue_.localize(Lang::Ja, "예", "Yes"), "Yes");
  EXPECT_EQ(catalogue_.localize(Lang::Ja, "일본어 없음", "No Japanese"), "No Japanese");
  EXPECT_EQ(catalogue_.localize(Lang::Unknown, "불러오는 중…", "Loading…"), "Loading…");
}

// Files are read in the order given, and a problem in one does not stop the next. A file that is
// not valid JSON or not an array is dropped whole, while a faulty entry in a readable array costs
// at most that entry.
TEST(CatalogueFiles, MergesFilesAndReportsProblems) {
  const CatalogueSource files[] = {
      {"a.json", R"([{"ko": "하나", "ja": "一", "de": "eins", "fr": "un"},
                     {"ko": "{0}분", "dynamic": true, "ja": "{0}分", "de": "{0} Min.", "fr": "{0} min"}])"},
      {"b.json", "[{\"ko\": \"하나\", \"ja\": \"壱\", \"de\": \"eins\", \"fr\": \"un\"}"},  // cut off
      {"c.json", R"({"ko": "둘"})"},
      {"d.json", R"([{"ko": "하나", "ja": "壱", "de": "Eins", "fr": "Un"},
                     {"ko": "{1}분", "dynamic": true, "ja": "{1}分", "de": "{1} Min.", "fr": "{1} min"},
                     {"ko": "셋", "ja": "三", "de": "drei"},
                     {"ko": "{0}초", "ja": "{0}秒", "de": "{0} s", "fr": "{0} s"},
                     {"ko": "넷", "dynamic": true, "ja": "四", "de": "vier", "fr": "quatre"},
                     {"ko": "{0}일", "dynamic": true, "ja": "{0}日", "de": "{1} Tage", "fr": "{0} j"},
                     {"en": "no Korean"}, 5, {"ko": 7}])"},
      {"e.json", R"([{"ko": "다섯", "ja": "五", "ja": "伍", "de": "fünf", "fr": "cinq"}])"},
  };
  MessageCatalogue catalogue(files);
  // The first definition of a key counts; a broken file adds nothing.
  EXPECT_EQ(catalogue.translate(Lang::Ja, "하나"), "一");
  EXPECT_EQ(catalogue.translate(Lang::Fr, "5분"), "5 min");
  // The missing French is reported, yet the entry stays and still serves German.
  EXPECT_EQ(catalogue.translate(Lang::De, "셋"), "drei");
  EXPECT_EQ(catalogue.translate(Lang::Fr, "셋"), std::nullopt);
  // Not marked dynamic, so the placeholder is plain text: the key matches literally and the
  // translation comes back with its {0} intact.
  EXPECT_EQ(catalogue.translate(Lang::Ja, "{0}초"), "{0}秒");
  // The Korean captures 2 as placeholder 0, but the German asks for {1}. That has no value and is
  // written as nothing, which leaves the leading space.
  EXPECT_EQ(catalogue.translate(Lang::De, "2일"), " Tage");

  std::vector<std::string> got;
  for (const CatalogueProblem& p : catalogue.problems()) {
    // Only the start of a JSON reader's message is ours.
    std::string what = p.what.starts_with("not valid JSON") ? "not valid JSON" : p.what;
    // Index is the entry's zero-based place in its file's array, and 0 when the whole file is at
    // fault. The Korean text is empty where none could be read, hence the "#0 :" form below.
    got.push_back(p.file + "#" + std::to_string(p.index) + " " + p.ko + ": " + what);
  }
  // The order is compared too: by file, then by entry. "{1}분" counts as a repeat of "{0}분" from
  // a.json, so the number inside a placeholder does not make a template a different key.
  const std::vector<std::string> want = {
      "b.json#0 : not valid JSON",
      "c.json#0 : not a JSON array of entries",
      "d.json#0 하나: defined twice",
      "d.json#1 {1}분: defined twice",
      "d.json#2 셋: no translation \"fr\"",
      "d.json#3 {0}초: has a placeholder but is not marked \"dynamic\"",
      "d.json#4 넷: marked \"dynamic\" but has no placeholder",
      "d.json#5 {0}일: translation uses {1}, which the Korean lacks",
      "d.json#6 : no Korean text \"ko\"",
      "d.json#7 : not an object",
      "d.json#8 : no Korean text \"ko\"",
      "e.json#0 : not valid JSON",  // a key repeated inside an entry
  };
  EXPECT_EQ(got, want);
  // Two entries come from a.json and four from d.json: 셋, {0}초, 넷 and {0}일. The last three are
  // kept although each was reported.
  EXPECT_EQ(catalogue.entries().size(), 6u);
  EXPECT_EQ(catalogue.translate(Lang::Ja, "다섯"), std::nullopt);
}

// Whitespace around the text is trimmed, Unicode spaces included, and then the first two letters
// decide, whatever their case. So "enx" is English and "ko" followed by a stray byte is Korean,
// while " e n" trims to "e n", whose first two characters name no language.
TEST(LangCode, ParsesSettingAndLocaleValues) {
  const std::pair<std::string_view, Lang> cases[] = {
      {"ko", Lang::Ko},           {"ko-KR", Lang::Ko},       {"ko_KR.UTF-8", Lang::Ko},
      {"en", Lang::En},           {"EN-us", Lang::En},       {"ja_JP.UTF-8", Lang::Ja},
      {" ja ", Lang::Ja},         {"de", Lang::De},          {"de_DE", Lang::De},
      {"fr-CA", Lang::Fr},        {"Fr", Lang::Fr},          {"\u3000fr\u0085", Lang::Fr},
      {"\u00a0\tko\u2028\n", Lang::Ko}, {"enx", Lang::En},   {"k", Lang::Unknown},
      {"", Lang::Unknown},        {" \u2003 ", Lang::Unknown}, {"pt", Lang::Unknown},
      {"zh-Hans", Lang::Unknown}, {"C", Lang::Unknown},      {"é", Lang::Unknown},
      {"\xff" "ko", Lang::Unknown}, {"ko\xff", Lang::Ko},    {" e n", Lang::Unknown},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(parse_lang_code(text), want) << "'" << text << "'";
  }
}

// The first variable set to a readable text decides; passing over the ones that name no
// language is what `vl` asks for.
TEST(LangCode, FromTheEnvironmentInItsOrder) {
  using Vars = std::map<std::string, std::string>;
  struct Case {
    Vars vars;
    // The first is the plain call, the second the call with true. With LC_ALL "C" and LANG
    // "ko_KR.UTF-8" the plain call stops at "C" and gives Unknown, while the other moves on to
    // LANG and gives Korean. If no variable names a language, the second gives nothing at all.
    std::optional<Lang> decides, skipping_unknown;
  };
  const Case cases[] = {
      {{}, std::nullopt, std::nullopt},
      {{{"LANG", "ko_KR.UTF-8"}}, Lang::Ko, Lang::Ko},
      {{{"VORLANE_LANG", "en"}, {"LANG", "ko_KR.UTF-8"}}, Lang::En, Lang::En},
      {{{"LC_ALL", "C"}, {"LANG", "ko_KR.UTF-8"}}, Lang::Unknown, Lang::Ko},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "fr_FR.UTF-8"}, {"LANG", "de_DE"}}, Lang::Fr, Lang::Fr},
      {{{"LC_MESSAGES", "\xff\xfe"}, {"LANG", "ja_JP"}}, Lang::Ja, Lang::Ja},
      {{{"LANG", "pt_BR"}}, Lang::Unknown, std::nullopt},
  };
  for (const Case& c : cases) {
    // Serves variables from the row's map, so the real environment plays no part. An absent name
    // gives nullopt, which is distinct from a variable set to an empty text.
    const EnvReader env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.vars.find(name);
      if (it == c.vars.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(lang_from_environment(env), c.decides) << c.vars.size();
    EXPECT_EQ(lang_from_environment(env, true), c.skipping_unknown) << c.vars.size();
  }
}

TEST(CurrentLang, DrivesLocalizeAndRefusesUnknown) {
  // The current language is shared by the whole process, so it is saved here and restored at the
  // end. The checks between are EXPECTs, which do not leave the test early and skip the restore.
  const Lang before = current_lang();
  // Must stay out of any catalogue: the results below then depend on the language alone, and
  // Japanese has to fall back on "Yes".
  constexpr std::string_view kAbsent = "카탈로그에 결코 없을 시험 문구 #i18n";
  set_current_lang(Lang::Ko);
  EXPECT_EQ(current_lang(), Lang::Ko);
  EXPECT_EQ(localize(kAbsent, "Yes"), kAbsent);
  set_current_lang(Lang::En);
  EXPECT_EQ(localize(kAbsent, "Yes"), "Yes");
  set_current_lang(Lang::Unknown);
  EXPECT_EQ(current_lang(), Lang::En);
  // A number that names no language is refused like Unknown, and English stays in force.
  set_current_lang(static_cast<Lang>(9));
  EXPECT_EQ(current_lang(), Lang::En);
  set_current_lang(Lang::Ja);
  EXPECT_EQ(localize(kAbsent, "Yes"), "Yes");
  EXPECT_EQ(translate(Lang::Ja, kAbsent), std::nullopt);
  set_current_lang(before);
}

}  // namespace
}  // namespace vl
