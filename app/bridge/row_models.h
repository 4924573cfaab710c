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

#include <memory>
#include <span>
#include <vector>

namespace vl::app {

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
  // Changes rows where they stand: `change(i, row)` edits row `i` and tells whether it did.
  // One dataChanged goes out over the span of the changed rows rather than one a row: for a
  // long list whose rows change at once (every label in another language), which the views
  // take in one pass over the rows they show.
  template <typename Change>
  void change_rows(Change&& change) {
    std::size_t first = rows_.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (!change(i, rows_[i])) continue;
      first = std::min(first, i);
      last = i;
    }
    if (first < rows_.size()) emit dataChanged(index(static_cast<int>(first)), index(static_cast<int>(last)));
  }
  const std::vector<Row>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 protected:
  QVariant empty_value(int role) const override;

 private:
  std::vector<Row> rows_;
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
