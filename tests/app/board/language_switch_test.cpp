// test-label: app
// test-links: vl-app
// A language switch from the settings view on a real (offscreen) root window: no frame drawn
// shows two languages (labels, face and the texts made from the records change together), the
// settings' tabs and the language selector's rows are relabelled where they stand (the same
// items, not made anew), a newer switch while the first one's turns and the faces' readying
// are pending wins, and a view opened later comes up in the language then chosen. A view made
// after the faces were readied has its texts readied too. Readying the faces ends, also for a
// face the font database lacks, and a hold of the frames never lasts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/board/handlers.h"
#include "app/board/labels.h"
#include "app/board/language.h"
#include "app/board/settings_actions.h"
#include "tests/app/board/settings_window_fixture.h"

namespace vl::app {
namespace {

using vl::ui::UiLabel;

QQuickItem* find_named(QQuickItem* item, const QString& name) {
  if (item == nullptr || item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = find_named(child, name)) return found;
  return nullptr;
}

void named_under(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& out) {
  if (item == nullptr) return;
  if (item->objectName() == name) out.push_back(item);
  for (QQuickItem* child : item->childItems()) named_under(child, name, out);
}

void texts_under(QQuickItem* item, std::vector<QQuickItem*>& out) {
  if (item == nullptr) return;
  if (item->inherits("QQuickText")) out.push_back(item);
  for (QQuickItem* child : item->childItems()) texts_under(child, out);
}

// Counts the expose events of a window, seen before the window itself gets them.
struct ExposeCount : QObject {
  explicit ExposeCount(QWindow* window) { window->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Expose) ++count;
    return false;
  }
  int count = 0;
};

const char* const kTabs[] = {"tab_general", "tab_behavior", "tab_projects", "tab_data", "tab_legal"};
const UiLabel kTabLabels[] = {UiLabel::general_tab, UiLabel::behavior_tab, UiLabel::projects_tab, UiLabel::data_tab,
                              UiLabel::legal_tab};

class LanguageSwitchTest : public test::SettingsWindowTest {
 protected:
  void SetUp() override {
    SettingsWindowTest::SetUp();
    if (IsSkipped()) return;
    resolve_language(window_, state);
  }
  QQuickItem* root() { return window_.window()->contentItem(); }
  bool settings_made() { return find_named(root(), "tab_legal") != nullptr; }

  // The texts that take the window's face (not the monospaced ones) in `family`, where the
  // font database has it.
  void expect_face(std::string_view family) {
    const std::string installed = installed_font_family(family);
    if (installed.empty()) return;
    std::vector<QQuickItem*> texts;
    texts_under(root(), texts);
    const std::set<QString> faces = {"Inter", "Noto Sans CJK KR", "Noto Sans CJK JP"};
    for (QQuickItem* text : texts) {
      const QString shown = text->property("font").value<QFont>().family();
      if (faces.contains(shown)) {
        EXPECT_EQ(shown.toStdString(), installed) << text->property("text").toString().toStdString();
      }
    }
  }

  // No text in the window reads a label of `lang` that differs from its wording in `now`.
  void expect_none_of(Lang lang, Lang now) {
    std::set<QString> old;
    for (std::size_t i = 0; i < vl::ui::kUiLabelCount; ++i) {
      const auto label = static_cast<UiLabel>(i);
      const std::string then = join_hangul_words(ui_label_text(label, lang));
      if (then != join_hangul_words(ui_label_text(label, now))) old.insert(QString::fromStdString(then));
    }
    std::vector<QQuickItem*> texts;
    texts_under(root(), texts);
    for (QQuickItem* text : texts) {
      const QString shown = text->property("text").toString();
      EXPECT_FALSE(old.contains(shown)) << shown.toStdString() << " is still shown in " << lang_code(lang);
    }
  }

  void expect_tabs(Lang lang) {
    for (std::size_t i = 0; i < std::size(kTabs); ++i) {
      QQuickItem* tab = find_named(root(), kTabs[i]);
      ASSERT_NE(tab, nullptr) << kTabs[i];
      EXPECT_EQ(tab->property("label").toString().toStdString(), join_hangul_words(ui_label_text(kTabLabels[i], lang)))
          << kTabs[i];
    }
  }

  BoardActionHandlers handlers;
};

// What one frame of the window showed, read as the window synchronized it for drawing.
struct Frame {
  std::string tab;        // the General tab's label
  std::string face;       // the face it is drawn in
  std::string retention;  // the last choice of the history's retention (made from the records)
};

TEST_F(LanguageSwitchTest, NoFrameShowsTwoLanguagesAndANewerSwitchWins) {
  window_.show();
  handlers.on_settings_open(context());
  ASSERT_TRUE(test::pump_until([&] { return settings_made() && window_.fonts_readying(); }));
  expect_tabs(Lang::En);
  // The faces' readying starts over with a character more, so the switches below come while
  // its steps are pending, whatever the machine's speed.
  for (const char* family : {"Inter", "Noto Sans CJK KR", "Noto Sans CJK JP"}) window_.ready_fonts(family, "\u03a9");
  ASSERT_TRUE(window_.fonts_readying());

  std::vector<QQuickItem*> tabs_before;
  for (const char* name : kTabs) tabs_before.push_back(find_named(root(), name));
  QQuickItem* tab_title = find_named(tabs_before.front(), "title");
  ASSERT_NE(tab_title, nullptr);
  QQuickItem* select = find_named(root(), "language_select");
  ASSERT_NE(select, nullptr);
  std::vector<QQuickItem*> rows_before;
  named_under(select, "shown_label", rows_before);
  ASSERT_FALSE(rows_before.empty());
  std::map<std::string, std::pair<std::string, std::string>> languages;  // tab label: face, retention
  languages[ui_label_text(UiLabel::general_tab, Lang::En)] = {installed_font_family("Inter"),
                                                              window_.get_retention_labels().back()};

  std::vector<Frame> frames;
  QObject::connect(
      window_.window(), &QQuickWindow::beforeSynchronizing, window_.window(),
      [&] {
        const auto labels = window_.get_retention_labels();
        frames.push_back({tab_title->property("text").toString().toStdString(),
                          tab_title->property("font").value<QFont>().family().toStdString(),
                          labels.empty() ? std::string() : labels.back()});
      },
      Qt::DirectConnection);

  handlers.on_setting_change(context(), "lang", "ko");
  EXPECT_TRUE(window_.frames_held());
  const std::string ko_tab = join_hangul_words(ui_label_text(UiLabel::general_tab, Lang::Ko));
  ASSERT_TRUE(test::pump_until([&] {
    return setting_changes_in_flight() == 0 && !window_.frames_held() && !frames.empty() && frames.back().tab == ko_tab;
  }));
  // The switch made the shown parts anew nowhere: the same tabs and selector rows, relabelled.
  expect_tabs(Lang::Ko);
  expect_face("Noto Sans CJK KR");
  expect_none_of(Lang::En, Lang::Ko);
  for (std::size_t i = 0; i < std::size(kTabs); ++i) EXPECT_EQ(find_named(root(), kTabs[i]), tabs_before[i]);
  std::vector<QQuickItem*> rows_after;
  named_under(select, "shown_label", rows_after);
  EXPECT_EQ(rows_after, rows_before);
  EXPECT_EQ(rows_after.front()->property("text").toString().toStdString(), window_.get_ui_text(UiLabel::theme_system_label));
  languages[ko_tab] = {installed_font_family("Noto Sans CJK KR"), window_.get_retention_labels().back()};
  const std::size_t korean_frames = frames.size();

  // A switch and a newer one before the first one's turns have run: the newer wins, and the
  // first never shows.
  handlers.on_setting_change(context(), "lang", "en");
  handlers.on_setting_change(context(), "lang", "ja");
  const std::string ja_tab = ui_label_text(UiLabel::general_tab, Lang::Ja);
  ASSERT_TRUE(test::pump_until([&] {
    return setting_changes_in_flight() == 0 && !window_.frames_held() && frames.back().tab == ja_tab;
  }));
  EXPECT_EQ(current_lang(), Lang::Ja);
  EXPECT_EQ(window_.get_setting_lang(), "ja");
  expect_tabs(Lang::Ja);
  expect_face("Noto Sans CJK JP");
  expect_none_of(Lang::Ko, Lang::Ja);
  expect_none_of(Lang::En, Lang::Ja);
  languages[ja_tab] = {installed_font_family("Noto Sans CJK JP"), window_.get_retention_labels().back()};

  // Every frame drawn showed one language whole: its labels, its face, its record texts.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& frame = frames[i];
    auto it = languages.find(frame.tab);
    ASSERT_NE(it, languages.end()) << "frame " << i << " shows the tab as " << frame.tab;
    if (!it->second.first.empty()) {
      EXPECT_EQ(frame.face, it->second.first) << "frame " << i << ": " << frame.tab;
    }
    EXPECT_EQ(frame.retention, it->second.second) << "frame " << i << ": " << frame.tab;
    if (i >= korean_frames) {
      EXPECT_NE(frame.tab, ui_label_text(UiLabel::general_tab, Lang::En)) << "frame " << i;
    }
  }
  ASSERT_TRUE(test::pump_until([&] { return !window_.fonts_readying(); }));
}

TEST_F(LanguageSwitchTest, AViewOpenedAfterASwitchIsInTheLanguageThenChosen) {
  handlers.on_settings_open(context());
  ASSERT_TRUE(test::pump_until([&] { return settings_made(); }));
  window_.set_settings_shown(false);
  ASSERT_TRUE(test::pump_until([&] { return !settings_made(); }));
  handlers.on_setting_change(context(), "lang", "de");
  ASSERT_TRUE(test::pump_until([] { return setting_changes_in_flight() == 0; }));
  handlers.on_settings_open(context());
  ASSERT_TRUE(test::pump_until([&] { return settings_made(); }));
  expect_tabs(Lang::De);
  expect_face("Inter");
  expect_none_of(Lang::En, Lang::De);
  ASSERT_TRUE(test::pump_until([&] { return !window_.fonts_readying(); }));
}

// The faces are readied for the texts the window has when the settings open; a view made in
// steps after that (the shelf opened while the settings show) has its texts looked at once it
// is complete, so that the next switch finds their sizes open too.
TEST_F(LanguageSwitchTest, AViewMadeAfterTheReadyingIsReadiedToo) {
  window_.make_views_in_steps();
  window_.show();
  handlers.on_settings_open(context());
  ASSERT_TRUE(test::pump_until(
      [&] { return settings_made() && !window_.get_views_making() && !window_.fonts_readying(); }));
  window_.set_shelf_open(true);
  // One pass of the loop at a time, so that a readying of a few steps is seen under way.
  bool readied_again = false;
  bool shelf_made = false;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(shelf_made && readied_again) && std::chrono::steady_clock::now() < limit) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    shelf_made = shelf_made || (find_named(root(), "shelf_title_text") != nullptr && !window_.get_views_making());
    readied_again = readied_again || (shelf_made && window_.fonts_readying());
  }
  EXPECT_TRUE(shelf_made);
  EXPECT_TRUE(readied_again) << "the shelf's texts were not looked at";
  EXPECT_TRUE(test::pump_until([&] { return !window_.fonts_readying(); }));
}

TEST_F(LanguageSwitchTest, ReadyingAndHoldingEndForAFaceTheDatabaseLacksAndAHoldNeverLetGo) {
  window_.ready_fonts("No Such Face", "abc");
  EXPECT_TRUE(window_.fonts_readying());
  EXPECT_TRUE(test::pump_until([&] { return !window_.fonts_readying(); }));
  window_.ready_fonts("Inter", "");
  EXPECT_TRUE(test::pump_until([&] { return !window_.fonts_readying(); }));

  // Holds nest; one that is never let go ends by itself, and the window draws again.
  window_.show();
  window_.hold_frames();
  window_.hold_frames();
  window_.release_frames();
  EXPECT_TRUE(window_.frames_held());
  int drawn = 0;
  QObject::connect(window_.window(), &QQuickWindow::beforeSynchronizing, window_.window(), [&] { ++drawn; },
                   Qt::DirectConnection);
  window_.set_toast("a change to draw");
  EXPECT_TRUE(test::pump_until([&] { return !window_.frames_held() && drawn > 0; }));

  // The shown window exposed again (here by a resize, as a face whose metrics change the
  // board's size does) draws nothing while held either, and once let go.
  QQuickWindow* shown = window_.window();
  ASSERT_TRUE(test::pump_until([&] { return shown->isExposed(); }));
  ExposeCount exposes(shown);
  window_.hold_frames();
  drawn = 0;
  shown->resize(shown->width() + 8, shown->height());
  ASSERT_TRUE(test::pump_until([&] { return exposes.count > 0; }));
  EXPECT_EQ(drawn, 0);
  window_.release_frames();
  EXPECT_TRUE(test::pump_until([&] { return drawn > 0; }));
}

}  // namespace
}  // namespace vl::app
