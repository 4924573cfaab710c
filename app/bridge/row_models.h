// List models that publish the board's rows (rows.h) to the views.
//
// Each model is a QAbstractListModel whose roles are the row's field names. `set_rows`
// updates in place: rows that stay are compared and changed with dataChanged (only the roles
// that differ), rows beyond the old count are inserted and surplus rows removed at the end,
// so a list whose count is unchanged is never reset and the views keep their delegates.
// `count` notifies when the number of rows changes, so bindings can read it; `get(row)`
// gives a row as a map of its roles, and an absent row gives every role's empty value.
//
// A card's own lists (`links`, `more_links`, `place_words`, `sessions`, `test_pages`) are
// child models that belong to the card row: the role hands out the same model object for
// as long as the row exists and updates it in place too.
//
// User-interface thread only. The models own no window; the root window holds them.
#pragma once

#include "app/bridge/rows.h"

#include <algorithm>

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vl::app {

// Element `from` of `list` moved to place `to` (both within the list), the elements between
// closing up: each of them is moved once. (std::rotate swaps them, three moves apiece, which
// for rows of several strings made the move of one row near the end of a list of 200,000 to
// its front cost milliseconds.)
template <typename T>
void move_element(std::vector<T>& list, std::size_t from, std::size_t to) {
  if (from == to || from >= list.size() || to >= list.size()) return;
  const auto at = [&list](std::size_t i) { return list.begin() + static_cast<std::ptrdiff_t>(i); };
  T moving = std::move(list[from]);
  if (from < to)
    std::move(at(from + 1), at(to + 1), at(from));
  else
    std::move_backward(at(to), at(from), at(from + 1));
  list[to] = std::move(moving);
}

// The part shared by every row model: the `count` property and `get`.
class RowListModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  using QAbstractListModel::QAbstractListModel;

  int count() const { return rowCount(); }
  // Every role of `row` by name; for a row outside the list each role's empty value.
  Q_INVOKABLE QVariantMap get(int row) const;

 signals:
  void countChanged();

 protected:
  // The empty value of each role, by role number (Qt::UserRole + field).
  virtual QVariant empty_value(int role) const = 0;
};

// What a row model knows of a row type: its role names and one field as a QVariant.
template <typename Row>
struct RowFields;

template <typename Row>
class RowModel final : public RowListModel {
 public:
  explicit RowModel(QObject* parent = nullptr) : RowListModel(parent) {}

  void set_rows(std::vector<Row> rows);
  // Like set_rows, but for long lists that grow or shrink in the middle (a new turn under the
  // day heading of a history): a row equal to one a few places further on in the other list
  // is matched with it, and the rows between are inserted or removed there, so the rows
  // after them are neither changed nor moved in the view. Rows that differ in place are
  // changed with dataChanged.
  void splice_rows(std::vector<Row> rows);
  // Row `i` of the list (nothing when there is none) made `row` as set_rows would change it:
  // for a long list of which the caller knows the few rows that changed.
  void set_row(std::size_t i, Row row);
  // Row `from` moved to place `to` (both within the list), the rows between closing up.
  void move_row(std::size_t from, std::size_t to);
  // A change of every row that need not be made in one go (every label of thousands of rows
  // in another language): `change(i, row)` edits row `i` and tells whether it did. No row is
  // changed now. A row takes the change when it is read (`data`, `get`: the views read again
  // the rows they show, as one dataChanged over the list goes out, and read every row that
  // comes into sight later) or when `settle` reaches it. With `every_row` every row waits
  // for it; without, only the rows that still waited for the change before (the same change
  // made anew from newer records). It replaces any change still pending; `set_rows` and
  // `splice_rows` drop it (the rows are new), `set_row` settles its row (the row given is
  // new), a moved row takes its mark along, an inserted row waits for nothing. Returns the
  // change's number for `settle`.
  std::uint64_t defer_change(std::function<bool(std::size_t, Row&)> change, bool every_row);
  // Makes change `id` on the rows from `from` on that wait for it, until `stop()` (asked
  // before each row) says to stop, with one dataChanged over the rows it changed. Returns the
  // place to go on from (the row count once no row waits); none when `id` is no longer the
  // pending change.
  std::optional<std::size_t> settle(std::uint64_t id, std::size_t from, const std::function<bool()>& stop);
  // Whether a row still waits for a deferred change.
  bool change_pending() const { return waiting_ > 0; }
  // Row `row` put in before row `at` (at most the row count).
  void insert_row(std::size_t at, Row row);
  // Row `at` (within the list) taken out.
  void remove_row(std::size_t at);
  // The rows as they stand: a row that waits for a deferred change does not have it yet.
  const std::vector<Row>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 protected:
  QVariant empty_value(int role) const override;

 private:
  // Gives row `i` the deferred change when it waits for it.
  void take_change(std::size_t i) const;
  void drop_change() const;

  // Mutable: a row takes a deferred change when it is read, and the change is let go once
  // the last row has it.
  mutable std::vector<Row> rows_;
  mutable std::vector<bool> waits_;  // by row: waits for `change_`; empty with no change pending
  mutable std::size_t waiting_ = 0;
  mutable std::function<bool(std::size_t, Row&)> change_;
  mutable std::uint64_t change_id_ = 0;
};

using SessionRowModel = RowModel<SessionRow>;
using LinkChipModel = RowModel<LinkChip>;
using AutoLinkModel = RowModel<AutoLink>;
using CardWordModel = RowModel<CardWord>;
using TestPageModel = RowModel<TestPage>;
using LiveSessionRowModel = RowModel<LiveSessionRow>;
using FolderRowModel = RowModel<FolderRow>;
using NoteRowModel = RowModel<NoteRow>;
using HistoryItemModel = RowModel<HistoryItem>;
using StripItemModel = RowModel<StripItem>;
using DockAppModel = RowModel<DockApp>;

// The board's cards; the card lists are child models (see the top of this file).
class ProjectCardModel final : public RowListModel {
  Q_OBJECT

 public:
  explicit ProjectCardModel(QObject* parent = nullptr);
  ~ProjectCardModel() override;

  void set_rows(std::vector<ProjectCard> rows);
  const std::vector<ProjectCard>& rows() const { return rows_; }

  // The child models of card `row`; nullptr outside the list.
  LinkChipModel* links(int row) const;
  LinkChipModel* more_links(int row) const;
  CardWordModel* place_words(int row) const;
  SessionRowModel* sessions(int row) const;
  TestPageModel* test_pages(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 protected:
  QVariant empty_value(int role) const override;

 private:
  struct Children;
  std::vector<ProjectCard> rows_;
  std::vector<std::unique_ptr<Children>> children_;
};

}  // namespace vl::app
