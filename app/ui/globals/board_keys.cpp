/*
 * Turns one key press and a snapshot of the board's state into a list of property writes and at
 * most one named call, without touching the window itself. BoardKeys::decide fills a BoardKeyState
 * from a map, decide_board_key picks the rule, and the result goes back as a map. Escape and an
 * open popover are settled in functions of their own, and each function collects its answer in an
 * Outcome. Nothing is kept between key presses, so the order of the tests alone decides which rule
 * wins for a given snapshot.
 */
#include "app/ui/globals/board_keys.h"

#include "app/ui/globals/action_words.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <array>
#include <optional>

namespace vl::ui {

namespace {

// Qt reports the main key as Key_Return and the keypad's as Key_Enter; both count here.
bool is_return(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
bool is_arrow(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// Collects an outcome step by step; write, write_after and call return the builder so that a rule
// fits in one statement, and used ends the chain.
class Outcome {
 public:
  Outcome& write(const char* property, QVariant value) {
    // Appending keeps the order of the write calls, which is the order in which the root applies
    // them.
    result_.writes.emplace_back(QString::fromLatin1(property), std::move(value));
    return *this;
  }
  // A write after the call: the value stands whatever the call wrote.
  Outcome& write_after(const char* property, QVariant value) {
    result_.writes_after.emplace_back(QString::fromLatin1(property), std::move(value));
    return *this;
  }
  Outcome& call(const char* name, QVariantList args = {}) {
    // There is one slot for a call, so a second call would replace the first.
    result_.call = QString::fromLatin1(name);
    result_.args = std::move(args);
    return *this;
  }
  BoardKeyOutcome used(bool used = true) {
    result_.used = used;
    // A member isn't moved implicitly on return, hence the std::move. The builder is emptied by it
    // and must not be used again afterwards.
    return std::move(result_);
  }

 private:
  BoardKeyOutcome result_;
};

// Escape: closes the first open thing; nothing open hides the application.
BoardKeyOutcome escape(const BoardKeyState& s) {
  // One press closes one thing: each branch returns, so with a menu open over an unfolded shelf
  // the first Escape closes the menu and the second the shelf.
  Outcome out;
  if (s.composing) return out.write("composing", false).used();
  if (s.menu_index >= 0) return out.write("menu_index", -1).used();
  if (s.sessions_index >= 0) return out.write("sessions_index", -1).used();
  if (s.tests_index >= 0) return out.write("tests_index", -1).used();
  // links_open is derived from links_project being non-empty, so clearing the project is what
  // closes the editor.
  if (s.links_open) return out.write("links_project", QString()).used();
  if (s.settings_shown) return out.write("settings_shown", false).used();
  if (s.more_links_index >= 0) return out.write("more_links_index", -1).used();
  if (s.extras_shown) return out.write("extras_shown", false).used();
  // Writes are applied before the call, so arrange_mode is already false when arrange_toggle runs.
  if (s.arrange_mode) return out.write("arrange_mode", false).call("arrange_toggle").used();
  if (s.view != QLatin1String("board")) {
    if (s.removing) return out.write("removing", false).used();
    if (s.renaming) return out.write("renaming", false).used();
    return out.call("board_back").used();
  }
  if (s.shelf_open) return out.write("shelf_open", false).used();
  return out.call("hide_app").used();
}

// Keys of an open card menu, sessions or test-pages popover; nullopt leaves the key to the
// board's rules.
std::optional<BoardKeyOutcome> popover_key(const BoardKeyState& s, int key) {
  Outcome out;
  if (key == Qt::Key_Down || key == Qt::Key_Tab) {
    // Stops at the last row instead of wrapping: with 5 rows, row 4 gives min(5, 4) = 4. From -1
    // the first press gives row 0.
    return out.write("popover_row", std::min(s.popover_row + 1, s.popover_rows - 1)).used();
  }
  if (key == Qt::Key_Up || key == Qt::Key_Backtab) {
    return out.write("popover_row", std::max(s.popover_row - 1, 0)).used();
  }
  // Used without effect, because otherwise the arrows would move the card selection behind the
  // popover.
  if (key == Qt::Key_Left || key == Qt::Key_Right) return out.used();
  if (!is_return(key)) return std::nullopt;
  const int row = s.popover_row;
  // With no valid row the key is swallowed and the popover stays open.
  if (row < 0 || row >= s.popover_rows) return out.used();
  if (s.menu_index >= 0) {
    // A row past the menu's entries is its last one.
    const auto entry = static_cast<std::size_t>(std::min<int>(row, static_cast<int>(kCardMenuWords.size()) - 1));
    // With the five words the header lists, row 6 is cut to entry 4, "remove".
    const std::string_view word = kCardMenuWords[entry];
    // The argument is taken from the snapshot, so it still holds the card's index although
    // menu_index is reset first.
    return out.write("menu_index", -1)
        .call("card_action", {s.menu_index, QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()))})
        .used();
  }
  if (s.sessions_index >= 0) {
    return out.write("sessions_index", -1).call("card_session", {s.sessions_index, s.popover_session}).used();
  }
  // The caller comes here only with one of the three popovers open, so after the two tests above
  // it is the test pages.
  return out.write("tests_index", -1)
      .call("link_open", {QString::fromLatin1(words::link_test_prefix.data(),
                                               static_cast<qsizetype>(words::link_test_prefix.size())) +
                              s.popover_url, s.tests_index, s.popover_folder})
      .used();
}

}  // namespace

BoardKeyOutcome decide_board_key(const BoardKeyState& s, int key, int modifiers, bool auto_repeat) {
  Outcome out;
  // Tested before Escape, so that Escape also reaches the rename field.
  if (s.card_renaming) return out.used(false);
  if (key == Qt::Key_Escape) return escape(s);
  if (s.view != QLatin1String("board") || s.settings_shown || s.links_open) return out.used(false);

  const bool popover_open = s.menu_index >= 0 || s.sessions_index >= 0 || s.tests_index >= 0;
  if (popover_open) {
    if (auto used = popover_key(s, key)) return std::move(*used);
  }
  const int n = s.card_count;
  // At least one column, so that Up and Down never have a step of zero.
  const int c = std::max(1, s.grid_columns);
  const int sel = s.selected_card;
  const bool alt = (modifiers & Qt::AltModifier) != 0;

  if (s.arrange_mode && alt && sel < s.extras_count && is_arrow(key)) {
    out.write("keyboard_nav", true);
    const int step = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : key == Qt::Key_Up ? -c : c;
    // Clamped to the registered cards: with 3 columns and 6 such cards, Down from 4 gives 7, cut
    // to 5. At an edge target equals sel and no move is called, but the key still counts as used.
    const int target = std::max(0, std::min(sel + step, s.extras_count - 1));
    if (target != sel) out.call("card_move", {sel, target}).write_after("selected_card", target);
    return out.used();
  }
  // The test for n > 0 also keeps the remainder below from dividing by zero.
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && n > 0) {
    // Adding n before the second remainder makes a negative result positive: with 5 cards, sel -3
    // and Tab give -2, then 3. Tab from 4 gives 0 and Backtab from 0 gives 4.
    const int next = key == Qt::Key_Tab ? ((sel + 1) % n + n) % n : ((sel + n - 1) % n + n) % n;
    return out.write("keyboard_nav", true).write("selected_card", next).used();
  }
  if (is_return(key)) {
    if (!s.arrange_mode) out.call("card_open", {sel});
    return out.used();
  }
  if (key == Qt::Key_Space) {
    const int held = Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier;
    // Ignoring repeats keeps a held Space from calling open_compose over and over.
    if ((modifiers & held) != 0 || auto_repeat || s.arrange_mode || popover_open) return out.used(false);
    return out.call("open_compose").used();
  }
  if (is_arrow(key)) {
    int next = sel;
    if (key == Qt::Key_Right) next = std::min(sel + 1, n - 1);
    if (key == Qt::Key_Left) next = std::max(sel - 1, 0);
    // A short last row is reached by clamping: with 8 cards in 3 columns, Down from 6 gives min(9,
    // 7) = 7.
    if (key == Qt::Key_Down) next = std::min(sel + c, n - 1);
    if (key == Qt::Key_Up) next = std::max(sel - c, 0);
    return out.write("keyboard_nav", true).write("selected_card", next).used();
  }
  if (key == Qt::Key_F2 || (key == Qt::Key_R && (modifiers & Qt::ControlModifier) != 0)) {
    if (sel >= 0 && sel < n && s.selected_registered) {
      // The text is written before the field opens, so the field starts with the card's current
      // name.
      out.write("card_rename_text", s.selected_name).write("card_renaming", true);
    }
    return out.used();
  }
  return out.used(false);
}

BoardKeys::BoardKeys(QObject* parent) : QObject(parent) {}

QVariantMap BoardKeys::decide(const QVariantMap& state, int key, int modifiers, bool auto_repeat) const {
  // A name absent from the map keeps its default, so a missing menu_index stays -1, which means
  // closed. A misspelt name has the same silent effect.
  BoardKeyState s;
  auto text = [&](const char* name, QString& field) {
    if (auto it = state.find(QLatin1String(name)); it != state.end()) field = it->toString();
  };
  auto flag = [&](const char* name, bool& field) {
    if (auto it = state.find(QLatin1String(name)); it != state.end()) field = it->toBool();
  };
  auto number = [&](const char* name, int& field) {
    if (auto it = state.find(QLatin1String(name)); it != state.end()) field = it->toInt();
  };
  text("view", s.view);
  flag("card_renaming", s.card_renaming);
  flag("settings_shown", s.settings_shown);
  flag("links_open", s.links_open);
  flag("composing", s.composing);
  number("menu_index", s.menu_index);
  number("sessions_index", s.sessions_index);
  number("tests_index", s.tests_index);
  number("more_links_index", s.more_links_index);
  flag("extras_shown", s.extras_shown);
  flag("arrange_mode", s.arrange_mode);
  flag("removing", s.removing);
  flag("renaming", s.renaming);
  flag("shelf_open", s.shelf_open);
  number("popover_row", s.popover_row);
  number("popover_rows", s.popover_rows);
  number("card_count", s.card_count);
  number("grid_columns", s.grid_columns);
  number("selected_card", s.selected_card);
  number("extras_count", s.extras_count);
  flag("selected_registered", s.selected_registered);
  text("selected_name", s.selected_name);
  text("popover_session", s.popover_session);
  text("popover_url", s.popover_url);
  text("popover_folder", s.popover_folder);

  const BoardKeyOutcome outcome = decide_board_key(s, key, modifiers, auto_repeat);
  auto pairs = [](const std::vector<std::pair<QString, QVariant>>& writes) {
    QVariantList out;
    // The QVariant wrapper keeps each pair nested; appending a bare QVariantList would splice its
    // two items into the outer list.
    for (const auto& [property, value] : writes) out.append(QVariant(QVariantList{property, value}));
    return out;
  };
  return {{QStringLiteral("used"), outcome.used},
          {QStringLiteral("writes"), pairs(outcome.writes)},
          {QStringLiteral("call"), outcome.call},
          {QStringLiteral("args"), outcome.args},
          {QStringLiteral("writes_after"), pairs(outcome.writes_after)}};
}

}  // namespace vl::ui
