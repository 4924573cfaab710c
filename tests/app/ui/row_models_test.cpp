// test-label: app
// test-links: vl-app Qt6::Test
// Row models: role names, in-place updates (dataChanged with the changed roles, never a
// reset), growth and shrinkage at the end, `count`, `get`, and the cards' child lists.
#include "app/bridge/row_models.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vl::app;

QCoreApplication& core_app() {
  static int argc = 1;
  static char name[] = "vl-row-models-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

std::vector<QByteArray> role_list(const QAbstractItemModel& model) {
  const auto names = model.roleNames();
  std::vector<QByteArray> out;
  for (int role = Qt::UserRole; names.contains(role); ++role) out.push_back(names.value(role));
  return out;
}

class RowModelsTest : public ::testing::Test {
 protected:
  void SetUp() override { core_app(); }
};

TEST_F(RowModelsTest, RolesAreTheFieldNames) {
  EXPECT_EQ(role_list(SessionRowModel()),
            (std::vector<QByteArray>{"session_id", "activity", "task", "agent", "ago", "waiting"}));
  EXPECT_EQ(role_list(LinkChipModel()), (std::vector<QByteArray>{"kind", "label", "url", "index"}));
  EXPECT_EQ(role_list(LiveSessionRowModel()),
            (std::vector<QByteArray>{"project_name", "activity", "project_path", "session_id", "agent", "ago",
                                     "waiting"}));
  EXPECT_EQ(role_list(FolderRowModel()), (std::vector<QByteArray>{"name", "short_path", "path", "ai_label", "ai_task",
                                                                   "has_ai", "ai_waiting"}));
  EXPECT_EQ(role_list(DockAppModel()), (std::vector<QByteArray>{"icon", "name", "path", "running"}));
  const auto card_roles = role_list(ProjectCardModel());
  EXPECT_EQ(card_roles.size(), 26U);
  EXPECT_EQ(card_roles.front(), "links");
  EXPECT_EQ(card_roles.back(), "switch_warning");
}

TEST_F(RowModelsTest, SameCountChangesRowsInPlaceWithOnlyTheChangedRoles) {
  SessionRowModel model;
  model.set_rows({{.session_id = "a", .activity = "Working"}, {.session_id = "b", .activity = "Idle"}});
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy count(&model, &RowListModel::countChanged);

  model.set_rows({{.session_id = "a", .activity = "Working"}, {.session_id = "b", .activity = "Waiting", .waiting = true}});
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
  EXPECT_EQ(changed[0][2].value<QList<int>>(), (QList<int>{Qt::UserRole + 1, Qt::UserRole + 5}));
  EXPECT_EQ(reset.count() + inserted.count() + removed.count() + count.count(), 0);
  EXPECT_EQ(model.data(model.index(1), Qt::UserRole + 1).toString(), "Waiting");

  // The same rows again: nothing at all.
  model.set_rows(model.rows());
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(RowModelsTest, GrowingAndShrinkingTouchOnlyTheEnd) {
  NoteRowModel model;
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy count(&model, &RowListModel::countChanged);

  model.set_rows({{.id = "1"}, {.id = "2"}, {.id = "3"}});
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 0);
  EXPECT_EQ(inserted[0][2].toInt(), 2);
  EXPECT_EQ(model.count(), 3);

  model.set_rows({{.id = "1"}});
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed[0][1].toInt(), 1);
  EXPECT_EQ(removed[0][2].toInt(), 2);
  EXPECT_EQ(model.count(), 1);
  EXPECT_EQ(count.count(), 2);
  EXPECT_EQ(reset.count(), 0);

  model.set_rows({});
  EXPECT_EQ(model.count(), 0);
  EXPECT_EQ(model.data(model.index(0), Qt::UserRole), QVariant());
}

// A moved row travels with one move signal each way (a view keeps every delegate); a move
// outside the list or onto itself does nothing.
TEST_F(RowModelsTest, AMovedRowTravelsWithOneMoveSignal) {
  NoteRowModel model;
  model.set_rows({{.id = "a"}, {.id = "b"}, {.id = "c"}, {.id = "d"}});
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  const auto ids = [&] {
    std::string out;
    for (const NoteRow& row : model.rows()) out += row.id;
    return out;
  };
  model.move_row(3, 0);
  EXPECT_EQ(ids(), "dabc");
  model.move_row(0, 3);
  EXPECT_EQ(ids(), "abcd");
  model.move_row(1, 2);
  EXPECT_EQ(ids(), "acbd");
  ASSERT_EQ(moved.count(), 3);
  // The destination is counted before the move: the row before which it goes.
  EXPECT_EQ(moved[0][1].toInt(), 3);
  EXPECT_EQ(moved[0][4].toInt(), 0);
  EXPECT_EQ(moved[1][4].toInt(), 4);
  model.move_row(2, 2);
  model.move_row(4, 0);
  EXPECT_EQ(moved.count(), 3);
  EXPECT_EQ(changed.count(), 0);
}

// A deferred change reaches every row exactly once: a row that is read takes it then, the
// others as `settle` reaches them, a step at a time. A moved row takes its mark along, an
// inserted or set row waits for nothing, a removed one is no longer waited for.
TEST_F(RowModelsTest, ADeferredChangeReachesEveryRowWhenReadOrSettled) {
  FolderRowModel model;
  std::vector<FolderRow> rows;
  for (int i = 0; i < 10; ++i) rows.push_back({.name = "f" + std::to_string(i), .ai_label = "old"});
  model.set_rows(rows);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  std::vector<std::string> made;  // the names of the rows changed, in order
  const auto relabel = [&](std::string to) {
    return [&made, to](std::size_t, FolderRow& row) {
      made.push_back(row.name);
      if (row.ai_label == to) return false;
      row.ai_label = to;
      return true;
    };
  };
  const auto label = [&](int row) { return model.get(row).value("ai_label").toString().toStdString(); };

  const std::uint64_t id = model.defer_change(relabel("new"), true);
  // Nothing changed yet; one signal over the list has the views read their rows again.
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 9);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(model.rows()[3].ai_label, "old");
  EXPECT_EQ(label(3), "new");
  EXPECT_EQ(label(3), "new");
  EXPECT_EQ(made, std::vector<std::string>{"f3"});

  model.move_row(0, 9);                                   // f0 still waits, now last
  model.insert_row(2, {.name = "in", .ai_label = "in"});  // new: waits for nothing
  model.set_row(5, {.name = "set", .ai_label = "set"});   // made anew: waits for nothing
  model.remove_row(6);
  std::optional<std::size_t> at = 0;
  int steps = 0;
  while (model.change_pending() && steps < 100) {
    int budget = 1;  // one row a step
    at = model.settle(id, *at, [&] { return budget-- == 0; });
    ASSERT_TRUE(at.has_value());
    ++steps;
  }
  EXPECT_FALSE(model.change_pending());
  std::vector<std::string> labels;
  for (const FolderRow& row : model.rows()) labels.push_back(row.name + ":" + row.ai_label);
  EXPECT_EQ(labels, (std::vector<std::string>{"f1:new", "f2:new", "in:in", "f3:new", "f4:new", "set:set", "f7:new",
                                              "f8:new", "f9:new", "f0:new"}));
  EXPECT_EQ(made.size(), 8u);  // f3 and the seven that waited, each once; f6 went
  EXPECT_FALSE(model.settle(id, 0, [] { return false; }).has_value());

  // A newer change for every row replaces one that has not reached them all.
  const std::uint64_t first = model.defer_change(relabel("A"), true);
  EXPECT_EQ(label(0), "A");
  const std::uint64_t second = model.defer_change(relabel("B"), true);
  EXPECT_FALSE(model.settle(first, 0, [] { return false; }).has_value());
  EXPECT_EQ(model.settle(second, 0, [] { return false; }), model.rows().size());
  for (const FolderRow& row : model.rows()) EXPECT_EQ(row.ai_label, "B") << row.name;

  // Made anew for the rows still waiting only: a row that has it keeps it.
  (void)model.defer_change(relabel("C"), true);
  EXPECT_EQ(label(4), "C");
  const std::uint64_t again = model.defer_change(relabel("D"), false);
  EXPECT_EQ(model.settle(again, 0, [] { return false; }), model.rows().size());
  EXPECT_EQ(model.rows()[4].ai_label, "C");
  EXPECT_EQ(model.rows()[5].ai_label, "D");

  // New rows drop the change.
  (void)model.defer_change(relabel("E"), true);
  model.set_rows(rows);
  EXPECT_FALSE(model.change_pending());
  EXPECT_EQ(label(0), "old");
}

TEST_F(RowModelsTest, GetGivesARowByRoleNameAndEmptyValuesOutsideTheList) {
  StripItemModel strip;
  strip.set_rows({{.activity = "Working", .text = "Fix login", .agent = "Codex", .waiting = true}});
  const QVariantMap row = strip.get(0);
  EXPECT_EQ(row.value("activity").toString(), "Working");
  EXPECT_EQ(row.value("text").toString(), "Fix login");
  EXPECT_EQ(row.value("agent").toString(), "Codex");
  EXPECT_TRUE(row.value("waiting").toBool());
  for (int absent : {-1, 1, 99}) {
    const QVariantMap none = strip.get(absent);
    EXPECT_EQ(none.size(), 4);
    EXPECT_EQ(none.value("activity"), QVariant(QString()));
    EXPECT_EQ(none.value("text"), QVariant(QString()));
    EXPECT_EQ(none.value("agent"), QVariant(QString()));
    EXPECT_EQ(none.value("waiting"), QVariant(false));
  }
}

TEST_F(RowModelsTest, TextsArriveAsUtf8) {
  FolderRowModel model;
  model.set_rows({{.name = "한글 폴더 ✓", .path = "/home/u/é"}});
  EXPECT_EQ(model.get(0).value("name").toString(), QString::fromUtf8("한글 폴더 ✓"));
  EXPECT_EQ(model.get(0).value("path").toString(), QString::fromUtf8("/home/u/é"));
}

TEST_F(RowModelsTest, CardListsAreChildModelsKeptAndUpdatedInPlace) {
  ProjectCardModel cards;
  ProjectCard card{.name = "alpha", .folder = "/w/alpha"};
  card.sessions = {{.session_id = "s1"}};
  card.links = {{.kind = "github", .label = "Repo", .url = "https://h/r", .index = 0}};
  cards.set_rows({card});
  SessionRowModel* sessions = cards.sessions(0);
  ASSERT_NE(sessions, nullptr);
  EXPECT_EQ(qvariant_cast<QObject*>(cards.get(0).value("sessions")), sessions);
  EXPECT_EQ(cards.links(0)->rows().size(), 1U);

  QSignalSpy card_changed(&cards, &QAbstractItemModel::dataChanged);
  QSignalSpy sessions_inserted(sessions, &QAbstractItemModel::rowsInserted);
  card.sessions.push_back({.session_id = "s2", .waiting = true});
  cards.set_rows({card});
  EXPECT_EQ(cards.sessions(0), sessions);
  EXPECT_EQ(sessions_inserted.count(), 1);
  EXPECT_EQ(sessions->count(), 2);
  EXPECT_EQ(card_changed.count(), 0);  // the card's own fields did not change
  EXPECT_EQ(cards.rows()[0].sessions.size(), 2U);

  card.name = "beta";
  card.switch_warning = true;
  cards.set_rows({card});
  ASSERT_EQ(card_changed.count(), 1);
  const auto roles = card_changed[0][2].value<QList<int>>();
  const auto names = cards.roleNames();
  std::vector<QByteArray> changed_names;
  for (int role : roles) changed_names.push_back(names.value(role));
  EXPECT_EQ(changed_names, (std::vector<QByteArray>{"name", "switch_warning"}));

  // Rows that go take their lists with them (later, once the views have let go).
  QPointer<SessionRowModel> watched = sessions;
  cards.set_rows({});
  EXPECT_EQ(cards.sessions(0), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watched.isNull());
  EXPECT_EQ(qvariant_cast<QObject*>(cards.get(0).value("sessions")), nullptr);
  EXPECT_EQ(cards.get(0).value("status").toString(), "");
}

}  // namespace
