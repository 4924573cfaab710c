// The `BoardKeys` global: what a key pressed in the board's key scope does.
//
// The root window hands over the state a key decision depends on (BoardKeyState, read from
// its properties) and applies the outcome as it comes back: the property writes in order,
// then at most one call of a root function or callback, then the writes that follow it. All decisions live here, in
// decide_board_key; the window itself only gathers and applies.
//
// The rules, first match wins:
// - While the card's rename field is open no key is used here (the field has them).
// - Escape closes the first open thing, in this order: the new-note dialog, the card menu,
//   the sessions popover, the test-pages popover, the links editor, the settings, the
//   more-links popover, the extras popover, arrange mode (also calling arrange_toggle),
//   outside the board the removal panel, else the rename field, else the view itself
//   (board_back), then the new-folders shelf; with nothing open it hides the application.
// - Outside the board, with the settings or the links editor open, no other key is used.
// - With a card menu, sessions or test-pages popover open: Down/Tab and Up/Backtab move its
//   row (within its rows), Left/Right do nothing, Return/Enter picks the row (the menu's
//   "record", "rename", "links", "hide", then "remove"; a session; a test page), closing the
//   popover first. Other keys go on to the board's rules.
// - Alt+arrow in arrange mode moves a registered card (card_move) and keeps it selected.
// - Tab/Backtab select the next/previous card, wrapping; arrows move the selection within
//   the cards (Up/Down by a row of the grid); Return/Enter opens the selected card (not in
//   arrange mode); Space without modifiers or repeat opens the new-note dialog (not in arrange
//   mode nor over a popover); F2 or Control+R opens the rename field of a registered card.
//
// Pure; user-interface thread only (one instance per QML engine).
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <utility>
#include <vector>

namespace vl::ui {

// The root's state that key decisions read; the names are the root's properties, except the
// popover_* and selected_* facts, which the root reads off its row models.
struct BoardKeyState {
  QString view = QStringLiteral("board");
  bool card_renaming = false;
  bool settings_shown = false;
  bool links_open = false;  // links_project is not empty
  bool composing = false;
  int menu_index = -1;
  int sessions_index = -1;
  int tests_index = -1;
  int more_links_index = -1;
  bool extras_shown = false;
  bool arrange_mode = false;
  bool removing = false;
  bool renaming = false;
  bool shelf_open = false;
  int popover_row = -1;
  int popover_rows = 0;      // popover_row_count()
  int card_count = 0;
  int grid_columns = 3;
  int selected_card = 0;
  int extras_count = 0;
  bool selected_registered = false;  // the card at selected_card
  QString selected_name;
  QString popover_session;  // session_id of the sessions popover's row at popover_row
  QString popover_url;      // url of the test-pages popover's row at popover_row
  QString popover_folder;   // folder of the test-pages popover's card
};

struct BoardKeyOutcome {
  bool used = false;
  std::vector<std::pair<QString, QVariant>> writes;  // root properties, in order
  QString call;                                      // a root function or callback; empty: none
  QVariantList args;
  std::vector<std::pair<QString, QVariant>> writes_after;  // after the call, in order
};

BoardKeyOutcome decide_board_key(const BoardKeyState& state, int key, int modifiers, bool auto_repeat);

class BoardKeys : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit BoardKeys(QObject* parent = nullptr);

  // decide_board_key over a state given as a map of BoardKeyState's field names; the outcome
  // as {used: bool, writes: [[property, value], ...], call: string, args: [...],
  // writes_after: [[property, value], ...]}.
  Q_INVOKABLE QVariantMap decide(const QVariantMap& state, int key, int modifiers, bool auto_repeat) const;
};

}  // namespace vl::ui
