// test-label: ui
// test-links: vl-app vl-ui vl-uiplugin Qt6::Quick Qt6::QuickTest Qt6::Test
// With the faces the application names for English, the widest card texts of the five-column
// board read whole: a waiting card's status pill, its more-sessions chip and the card menu's
// "Remove project". Measured on the real root, not guessed.
#include "app/board/labels.h"
#include "app/board/language.h"
#include "app/runtime/snapshot.h"
#include "tests/app/board/board_fixture.h"

#include <QFontDatabase>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first visible text item under `from` whose text is `text`.
QQuickItem* find_text(QQuickItem* from, const QString& text) {
  if (!from->isVisible()) return nullptr;
  if (from->inherits("QQuickText") && from->property("text").toString() == text) return from;
  for (QQuickItem* child : from->childItems()) {
    if (QQuickItem* found = find_text(child, text)) return found;
  }
  return nullptr;
}

// The first visible item under `from` of the QML type `type`.
QQuickItem* find_type(QQuickItem* from, const std::string& type) {
  if (!from->isVisible()) return nullptr;
  if (std::string(from->metaObject()->className()).starts_with(type + "_QML")) return from;
  for (QQuickItem* child : from->childItems()) {
    if (QQuickItem* found = find_type(child, type)) return found;
  }
  return nullptr;
}

class CardFontFitTest : public vl::test::BoardWindowTest {};

TEST_F(CardFontFitTest, WaitingCardTextsReadWholeInEnglish) {
  ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Inter"))) << "fonts-inter is not installed";
  vl::test::BoardData data;
  std::vector<std::string> roots;
  for (int i = 0; i < 5; ++i) {
    roots.push_back(data.folder("shop-" + std::to_string(i)));
    data.repo({.root = roots.back()});
  }
  data.order(roots);
  data.session({.id = "w1", .root = roots[0], .status = "waiting", .seen_ago_ms = 5'000, .task = "Fix the cart"});
  data.session({.id = "w2", .root = roots[0], .status = "waiting", .seen_ago_ms = 6'000, .task = "Write notes"});
  vl::app::AppStateHandle state = data.state();

  vl::set_current_lang(vl::Lang::En);
  window_.set_font_family(vl::app::installed_font_family(vl::app::font_family_for(vl::Lang::En)));
  vl::app::apply_ui_texts(window_);
  (void)vl::app::refresh_board(window_, state, env(data));
  ASSERT_EQ(window_.get_grid_columns(), 5);
  vl::app::UiContext context;
  context.ui_thread = std::this_thread::get_id();
  context.root_window = window_;
  context.app_state = state;
  ASSERT_TRUE(vl::app::prepare_dev_view(context, "menu:0"));
  window_.show();
  QQuickWindow* w = window_.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
  ASSERT_TRUE(QQuickTest::qWaitForPolish(w, 30000));

  for (const char* text : {"Waiting for input", "Remove project"}) {
    SCOPED_TRACE(text);
    QQuickItem* item = find_text(w->contentItem(), QString::fromUtf8(text));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->property("truncated").toBool())
        << "width " << item->width() << ", needs " << item->property("implicitWidth").toReal();
  }
  // The more-sessions chip: the agent and "+1 Waiting" are two labels of one chip.
  QQuickItem* chip = find_type(w->contentItem(), "MoreSessionsChip");
  ASSERT_NE(chip, nullptr);
  const auto* agent = chip->findChild<QQuickItem*>(QStringLiteral("agent"));
  const auto* summary = chip->findChild<QQuickItem*>(QStringLiteral("summary"));
  ASSERT_NE(agent, nullptr);
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(agent->property("text").toString().toStdString() + " " + summary->property("text").toString().toStdString(),
            "Claude +1 Waiting");
  EXPECT_FALSE(agent->property("truncated").toBool());
  EXPECT_FALSE(summary->property("truncated").toBool());
}

}  // namespace
