/*
 * Turns plain row structs into list models that views read by role name. Macros expand one list
 * per row type into names and getters, so a role number less Qt::UserRole is the field's position
 * in both. Row changes go through rows_ between Qt's begin and end calls, or are reported with
 * dataChanged. While a deferred change is pending, waits_ runs parallel to rows_, and reads
 * through data and steps of settle work its marks off until drop_change ends it. Cards keep their
 * plain fields in rows_ and their lists in child models, held at the same position in children_.
 */
#include "app/bridge/row_models.h"

#include <QBuffer>
#include <QString>

#include <algorithm>
#include <array>
#include <iterator>

namespace vl::app {

namespace {

// The size is passed on, so the text does not end at an embedded zero byte.
QString qs(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The icon as an address that an Image element loads directly.
QString image_url(const QImage& image) {
  // A null image gives an empty address instead of a data URL with no picture in it.
  if (image.isNull()) return {};
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

template <typename Row>
QHash<int, QByteArray> role_names() {
  QHash<int, QByteArray> names;
  const auto& fields = RowFields<Row>::names;
  for (std::size_t i = 0; i < fields.size(); ++i) names.insert(Qt::UserRole + static_cast<int>(i), fields[i]);
  return names;
}

// The roles whose values differ between two rows.
template <typename Row>
QList<int> changed_roles(const Row& before, const Row& after) {
  // Compares the values as the roles give them, so an icon is encoded to PNG for both rows.
  // Callers therefore test the whole rows for equality first. The result can be empty when rows
  // differ only in something no role shows; Qt reads an empty list in dataChanged as every role.
  QList<int> roles;
  for (std::size_t i = 0; i < RowFields<Row>::names.size(); ++i) {
    const int field = static_cast<int>(i);
    if (RowFields<Row>::value(before, field) != RowFields<Row>::value(after, field))
      roles.append(Qt::UserRole + field);
  }
  return roles;
}

}  // namespace

namespace {

// A field's value as its role gives it.
QVariant role_value(const std::string& text) { return qs(text); }
QVariant role_value(bool value) { return value; }
QVariant role_value(int value) { return value; }
QVariant role_value(const QImage& icon) { return image_url(icon); }

}  // namespace

// The trailing comma lets a roles list expand straight into an array initialiser. In the getter,
// the plus sign turns the lambda, which captures nothing, into a plain function pointer, so that
// all getters of a row fit one array. The overload of role_value is picked by the field's type; a
// field of a new type needs an overload above.
#define VL_ROLE_NAME(field) #field,
#define VL_ROLE_GETTER(field) +[](const Row& r) { return role_value(r.field); },

// The role names and values of `Type` from its roles list in rows.h.
#define VL_ROW_FIELDS(Type, ROLES)                                                      \
  template <>                                                                           \
  struct RowFields<Type> {                                                              \
    using Row = Type;                                                                   \
    static constexpr std::array names{ROLES(VL_ROLE_NAME)};                             \
    static constexpr std::array<QVariant (*)(const Row&), names.size()> getters{        \
        ROLES(VL_ROLE_GETTER)};                                                         \
    static QVariant value(const Row& r, int field) {                                    \
      return field >= 0 && field < static_cast<int>(names.size())                      \
                 ? getters[static_cast<std::size_t>(field)](r)                          \
                 : QVariant();                                                          \
    }                                                                                   \
  };

// These specialisations have to stand before the RowModel instantiations further down, which use
// them.
VL_ROW_FIELDS(SessionRow, VL_SESSION_ROW_ROLES)
VL_ROW_FIELDS(LinkChip, VL_LINK_CHIP_ROLES)
VL_ROW_FIELDS(AutoLink, VL_AUTO_LINK_ROLES)
VL_ROW_FIELDS(CardWord, VL_CARD_WORD_ROLES)
VL_ROW_FIELDS(TestPage, VL_TEST_PAGE_ROLES)
VL_ROW_FIELDS(LiveSessionRow, VL_LIVE_SESSION_ROW_ROLES)
VL_ROW_FIELDS(FolderRow, VL_FOLDER_ROW_ROLES)
VL_ROW_FIELDS(NoteRow, VL_NOTE_ROW_ROLES)
VL_ROW_FIELDS(HistoryItem, VL_HISTORY_ITEM_ROLES)
VL_ROW_FIELDS(StripItem, VL_STRIP_ITEM_ROLES)
VL_ROW_FIELDS(DockApp, VL_DOCK_APP_ROLES)

QVariantMap RowListModel::get(int row) const {
  QVariantMap out;
  const auto names = roleNames();
  // The row number comes from the views and may be negative or past the end. The map has the same
  // keys either way, so a binding finds each role it names. Going through data also gives the row
  // a deferred change that it waits for.
  const bool present = row >= 0 && row < rowCount();
  for (auto it = names.begin(); it != names.end(); ++it) {
    out.insert(QString::fromLatin1(it.value()), present ? data(index(row), it.key()) : empty_value(it.key()));
  }
  return out;
}

// Changes `rows` into `next` with the fewest model signals: rows that stay are changed in
// place, then rows are added or removed at the end.
template <typename Row>
void RowModel<Row>::set_rows(std::vector<Row> next) {
  // The marks in waits_ belong to the old rows by position, and the new rows must not be edited by
  // a change made for the old ones.
  drop_change();
  const int old_count = static_cast<int>(rows_.size());
  const int new_count = static_cast<int>(next.size());
  const int kept = std::min(old_count, new_count);
  for (int i = 0; i < kept; ++i) {
    auto& current = rows_[static_cast<std::size_t>(i)];
    auto& incoming = next[static_cast<std::size_t>(i)];
    if (current == incoming) continue;
    // Worked out before the move below, which leaves the incoming row without its contents and the
    // old values gone.
    const QList<int> roles = changed_roles(current, incoming);
    current = std::move(incoming);
    emit dataChanged(index(i), index(i), roles);
  }
  if (new_count > old_count) {
    // Qt takes the first and last new row, both included: growing from 3 rows to 5 announces rows
    // 3 and 4.
    beginInsertRows(QModelIndex(), old_count, new_count - 1);
    if (old_count == 0) {
      // The whole list is new: taken as it is. Moved over one by one, the 20,000 rows of a
      // first shelf took the thread tens of milliseconds under load.
      rows_ = std::move(next);
    } else {
      rows_.reserve(next.size());
      for (int i = old_count; i < new_count; ++i) rows_.push_back(std::move(next[static_cast<std::size_t>(i)]));
    }
    endInsertRows();
    emit countChanged();
  } else if (new_count < old_count) {
    beginRemoveRows(QModelIndex(), new_count, old_count - 1);
    rows_.resize(static_cast<std::size_t>(new_count));
    endRemoveRows();
    emit countChanged();
  }
}

template <typename Row>
void RowModel<Row>::set_row(std::size_t i, Row row) {
  if (i >= rows_.size()) return;
  // The mark goes before the equality test, because even an equal row counts as new and must not
  // be edited by the pending change later. When it was the last mark, the change ends here.
  if (!waits_.empty() && waits_[i]) {
    waits_[i] = false;
    if (--waiting_ == 0) drop_change();
  }
  if (rows_[i] == row) return;
  const QList<int> roles = changed_roles(rows_[i], row);
  rows_[i] = std::move(row);
  const int at = static_cast<int>(i);
  emit dataChanged(index(at), index(at), roles);
}

template <typename Row>
void RowModel<Row>::move_row(std::size_t from, std::size_t to) {
  if (from == to || from >= rows_.size() || to >= rows_.size()) return;
  const int first = static_cast<int>(from);
  // The destination names the row before which the moved one goes, counted before the move.
  const int before = static_cast<int>(to > from ? to + 1 : to);
  // Qt counts the destination with the moved row still in place. Moving row 1 to place 3 passes 4,
  // and moving row 3 to place 1 passes 1. Passing 3 in the first case would put the row at place 2
  // in the views.
  beginMoveRows(QModelIndex(), first, first, QModelIndex(), before);
  move_element(rows_, from, to);
  // The mark makes the same move as its row. With marks 1,0,0 and a move from 0 to 2, the erase
  // leaves 0,0 and the insert at 2 gives 0,0,1. The number of waiting rows stays the same.
  if (!waits_.empty()) {
    const bool waits = waits_[from];
    waits_.erase(waits_.begin() + static_cast<std::ptrdiff_t>(from));
    waits_.insert(waits_.begin() + static_cast<std::ptrdiff_t>(to), waits);
  }
  endMoveRows();
}

template <typename Row>
void RowModel<Row>::insert_row(std::size_t at, Row row) {
  // A place equal to the row count is allowed and appends.
  if (at > rows_.size()) return;
  const int first = static_cast<int>(at);
  beginInsertRows(QModelIndex(), first, first);
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
  // Keeps waits_ as long as rows_; the new row is unmarked, so waiting_ does not change.
  if (!waits_.empty()) waits_.insert(waits_.begin() + static_cast<std::ptrdiff_t>(at), false);
  endInsertRows();
  emit countChanged();
}

template <typename Row>
void RowModel<Row>::remove_row(std::size_t at) {
  if (at >= rows_.size()) return;
  const int first = static_cast<int>(at);
  beginRemoveRows(QModelIndex(), first, first);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
  // Without this the marks after the removed row would belong to their neighbours, and a count
  // still including the removed row would never reach zero.
  if (!waits_.empty()) {
    const bool waited = waits_[at];
    waits_.erase(waits_.begin() + static_cast<std::ptrdiff_t>(at));
    if (waited) --waiting_;
  }
  endRemoveRows();
  emit countChanged();
  // Removing the last waiting row ends the change. The marks are tested again because a slot run
  // by the signals above may have read rows and ended it already.
  if (!waits_.empty() && waiting_ == 0) drop_change();
}

template <typename Row>
std::uint64_t RowModel<Row>::defer_change(std::function<bool(std::size_t, Row&)> change, bool every_row) {
  // The new number makes settle turn away a caller still working on the change replaced here.
  change_ = std::move(change);
  ++change_id_;
  if (every_row) {
    waits_.assign(rows_.size(), true);
    waiting_ = rows_.size();
  }
  // Reached with an empty list, or when no row was left waiting from before. It also keeps the
  // signal below from naming row -1 as its last row. The number returned is the one after the
  // drop, for which settle reports the row count at once.
  if (waiting_ == 0) {
    drop_change();
    return change_id_;
  }
  // The views read again the rows they hold, which take the change as they are read.
  if (every_row) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
  // Read after the signal on purpose: if the views read every waiting row during it, the change
  // has ended and the number has moved on.
  return change_id_;
}

template <typename Row>
std::optional<std::size_t> RowModel<Row>::settle(std::uint64_t id, std::size_t from,
                                                 const std::function<bool()>& stop) {
  if (id != change_id_) return std::nullopt;
  if (waiting_ == 0) return rows_.size();
  // Starts past the end, so it doubles as the sign that no row was changed.
  std::size_t first = rows_.size();
  std::size_t last = 0;
  std::size_t i = from;
  for (; i < rows_.size() && waiting_ > 0; ++i) {
    if (!waits_[i]) continue;
    // Asked before the mark is cleared, so the row at which the step stops still waits and is the
    // place returned to go on from.
    if (stop()) break;
    waits_[i] = false;
    --waiting_;
    if (!change_(i, rows_[i])) continue;
    first = std::min(first, i);
    last = i;
  }
  // One signal spans the first to the last changed row: changes in rows 4 and 9 report 4 to 9,
  // with the rows between read again needlessly but harmlessly. No roles are named, since the
  // change may have touched several.
  if (first < rows_.size()) emit dataChanged(index(static_cast<int>(first)), index(static_cast<int>(last)));
  if (waiting_ == 0) {
    drop_change();
    return rows_.size();
  }
  // Rows before `from` may still wait (the list changed since the last step): start over.
  return i < rows_.size() ? i : 0;
}

// Works from const reads, hence the mutable members. No dataChanged goes out, as the reader that
// caused it gets the new value straight away.
template <typename Row>
void RowModel<Row>::take_change(std::size_t i) const {
  if (waits_.empty() || !waits_[i]) return;
  waits_[i] = false;
  --waiting_;
  (void)change_(i, rows_[i]);
  // Comes after the call has returned, because dropping the change destroys the function itself.
  if (waiting_ == 0) drop_change();  // let go of what it holds
}

template <typename Row>
void RowModel<Row>::drop_change() const {
  change_ = nullptr;
  waits_.clear();
  waiting_ = 0;
  // Raised even when nothing was pending, so a number handed out earlier no longer matches in
  // settle.
  ++change_id_;
}

template <typename Row>
void RowModel<Row>::splice_rows(std::vector<Row> next) {
  drop_change();
  // How far ahead a matching row is looked for: far enough for the rows one refresh adds
  // (a few turns and a day heading), short enough to stay linear.
  constexpr std::size_t kLookahead = 16;
  const int old_count = static_cast<int>(rows_.size());
  std::size_t at = 0;
  std::size_t j = 0;
  // Moves next[from] up to, but not including, next[to] in before row `at`, then steps `at` past
  // them. The caller advances `j` itself.
  auto insert = [&](std::size_t from, std::size_t to) {
    const int first = static_cast<int>(at);
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(to - from) - 1);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(from)),
                 std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(to)));
    endInsertRows();
    at += to - from;
  };
  // Leaves `at` alone, since the row after the removed ones slides into that place.
  auto remove = [&](std::size_t count) {
    const int first = static_cast<int>(at);
    beginRemoveRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at), rows_.begin() + static_cast<std::ptrdiff_t>(at + count));
    endRemoveRows();
  };
  // Rows before `at` are finished and equal the first `j` of the new list. Each turn either
  // matches, inserts, removes or changes in place, so one of the lists gets shorter.
  while (j < next.size() && at < rows_.size()) {
    if (rows_[at] == next[j]) {
      ++at;
      ++j;
      continue;
    }
    // Looks for the current row further on in the new list. With old A B and new A X B, B is found
    // one ahead of X, so X alone is inserted and B then matches. The test after the loop tells a
    // match from a search that ran out.
    std::size_t ahead = 1;
    while (ahead <= kLookahead && j + ahead < next.size() && !(next[j + ahead] == rows_[at])) ++ahead;
    if (ahead <= kLookahead && j + ahead < next.size()) {
      insert(j, j + ahead);
      j += ahead;
      continue;
    }
    // The opposite case: with old A X B and new A B, the new B is found one ahead of X, so X is
    // removed and B is matched on the next turn.
    ahead = 1;
    while (ahead <= kLookahead && at + ahead < rows_.size() && !(rows_[at + ahead] == next[j])) ++ahead;
    if (ahead <= kLookahead && at + ahead < rows_.size()) {
      remove(ahead);
      continue;
    }
    // No match within reach on either side, so the row is taken as the same one with new contents.
    const QList<int> roles = changed_roles(rows_[at], next[j]);
    rows_[at] = std::move(next[j]);
    emit dataChanged(index(static_cast<int>(at)), index(static_cast<int>(at)), roles);
    ++at;
    ++j;
  }
  // The loop ends when one list is used up, so at most one of these two lines does anything; after
  // the insert `at` equals the row count.
  if (j < next.size()) insert(j, next.size());
  if (at < rows_.size()) remove(rows_.size() - at);
  // Sent once at the end, and not at all when insertions and removals cancel out.
  if (static_cast<int>(rows_.size()) != old_count) emit countChanged();
}

template <typename Row>
int RowModel<Row>::rowCount(const QModelIndex& parent) const {
  // A list has no rows under a row, so a valid parent has none.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

template <typename Row>
QVariant RowModel<Row>::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size())) return {};
  // Must come before the value is read, or a view would show the row as it was before the deferred
  // change.
  take_change(static_cast<std::size_t>(index.row()));
  // A role below Qt::UserRole, such as Qt::DisplayRole, gives a negative field and so an invalid
  // QVariant.
  return RowFields<Row>::value(rows_[static_cast<std::size_t>(index.row())], role - Qt::UserRole);
}

template <typename Row>
QHash<int, QByteArray> RowModel<Row>::roleNames() const {
  return role_names<Row>();
}

template <typename Row>
QVariant RowModel<Row>::empty_value(int role) const {
  // Read from a default-made row, so each empty value has the type that a present row gives.
  return RowFields<Row>::value(Row{}, role - Qt::UserRole);
}

// The member bodies are in this source file, so other files link against these instantiations. A
// new row type needs a line here as well as its VL_ROW_FIELDS line.
template class RowModel<SessionRow>;
template class RowModel<LinkChip>;
template class RowModel<AutoLink>;
template class RowModel<CardWord>;
template class RowModel<TestPage>;
template class RowModel<LiveSessionRow>;
template class RowModel<FolderRow>;
template class RowModel<NoteRow>;
template class RowModel<HistoryItem>;
template class RowModel<StripItem>;
template class RowModel<DockApp>;

// ---- cards ----

namespace {

// The card's roles: first its child lists, then its plain fields, as rows.h lists them.
constexpr std::array kCardRoles{VL_PROJECT_CARD_LIST_ROLES(VL_ROLE_NAME) VL_PROJECT_CARD_ROLES(VL_ROLE_NAME)};
constexpr std::array kCardListNames{VL_PROJECT_CARD_LIST_ROLES(VL_ROLE_NAME)};
// Field numbers below this are child lists, the rest plain fields. With five list roles, field 5
// would read getters[0] in card_field, and fields 0 to 4 give it nothing.
constexpr int kCardListRoles = static_cast<int>(kCardListNames.size());

QVariant card_field(const ProjectCard& c, int field) {
  using Row = ProjectCard;
  static constexpr std::array<QVariant (*)(const Row&), kCardRoles.size() - kCardListRoles> getters{
      VL_PROJECT_CARD_ROLES(VL_ROLE_GETTER)};
  const int at = field - kCardListRoles;
  return at >= 0 && at < static_cast<int>(getters.size()) ? getters[static_cast<std::size_t>(at)](c) : QVariant();
}

}  // namespace

// A card's lists: models owned (as QObject children) by the card model.
struct ProjectCardModel::Children {
  // The models' parent is the card model, so these plain pointers own nothing: destroying a
  // Children deletes no model. They go with the parent, or through release.
  explicit Children(QObject* parent)
      : links(new LinkChipModel(parent)),
        more_links(new LinkChipModel(parent)),
        place_words(new CardWordModel(parent)),
        sessions(new SessionRowModel(parent)),
        test_pages(new TestPageModel(parent)) {}
  LinkChipModel* links;
  LinkChipModel* more_links;
  CardWordModel* place_words;
  SessionRowModel* sessions;
  TestPageModel* test_pages;

  // Each list is copied, not moved, so the card is still whole when the caller stores it and can
  // be compared with the next one.
  void assign(ProjectCard& card) {
    links->set_rows(card.links);
    more_links->set_rows(card.more_links);
    place_words->set_rows(card.place_words);
    sessions->set_rows(card.sessions);
    test_pages->set_rows(card.test_pages);
  }

  QObject* list(int field) const {
    // The numbers are positions in VL_PROJECT_CARD_LIST_ROLES and must follow its order. Each list
    // role needs a case, because release calls through the result without a null test.
    switch (field) {
      case 0: return links;
      case 1: return more_links;
      case 2: return place_words;
      case 3: return sessions;
      case 4: return test_pages;
    }
    return nullptr;
  }

  // Removed rows' lists may still be read by delegates that are being torn down.
  void release() const {
    for (int field = 0; field < kCardListRoles; ++field) list(field)->deleteLater();
  }
};

ProjectCardModel::ProjectCardModel(QObject* parent) : RowListModel(parent) {}
// Defined here, where Children is complete, as the unique_ptr elements need that to delete it.
ProjectCardModel::~ProjectCardModel() = default;

// Cards are matched by position, not by identity: when two cards trade places, each child model
// stays with its row number and takes the other card's lists.
void ProjectCardModel::set_rows(std::vector<ProjectCard> next) {
  const int old_count = static_cast<int>(rows_.size());
  const int new_count = static_cast<int>(next.size());
  const int kept = std::min(old_count, new_count);
  for (int i = 0; i < kept; ++i) {
    auto& current = rows_[static_cast<std::size_t>(i)];
    auto& incoming = next[static_cast<std::size_t>(i)];
    if (current == incoming) continue;
    QList<int> roles;
    for (int field = kCardListRoles; field < static_cast<int>(kCardRoles.size()); ++field)
      if (card_field(current, field) != card_field(incoming, field)) roles.append(Qt::UserRole + field);
    // Has to run before the move below, which would leave the incoming lists empty.
    children_[static_cast<std::size_t>(i)]->assign(incoming);
    current = std::move(incoming);
    // The lists changed inside their own models; the card's role values (the model
    // objects) stay the same, so only plain fields are reported here.
    if (!roles.isEmpty()) emit dataChanged(index(i), index(i), roles);
  }
  if (new_count > old_count) {
    beginInsertRows(QModelIndex(), old_count, new_count - 1);
    for (int i = old_count; i < new_count; ++i) {
      auto& card = next[static_cast<std::size_t>(i)];
      // rows_ and children_ grow together, since accessors check a row against the row count and
      // then index children_ with it.
      auto children = std::make_unique<Children>(this);
      children->assign(card);
      children_.push_back(std::move(children));
      rows_.push_back(std::move(card));
    }
    endInsertRows();
    emit countChanged();
  } else if (new_count < old_count) {
    beginRemoveRows(QModelIndex(), new_count, old_count - 1);
    rows_.resize(static_cast<std::size_t>(new_count));
    // Released before the resize, which destroys the only pointers kept here to these models.
    for (std::size_t i = static_cast<std::size_t>(new_count); i < children_.size(); ++i) children_[i]->release();
    children_.resize(static_cast<std::size_t>(new_count));
    endRemoveRows();
    emit countChanged();
  }
}

// The model is deleted some time after its card row is removed, so a caller should ask again
// rather than hold the pointer across set_rows.
LinkChipModel* ProjectCardModel::links(int row) const {
  return row >= 0 && row < count() ? children_[static_cast<std::size_t>(row)]->links : nullptr;
}

LinkChipModel* ProjectCardModel::more_links(int row) const {
  return row >= 0 && row < count() ? children_[static_cast<std::size_t>(row)]->more_links : nullptr;
}

CardWordModel* ProjectCardModel::place_words(int row) const {
  return row >= 0 && row < count() ? children_[static_cast<std::size_t>(row)]->place_words : nullptr;
}

SessionRowModel* ProjectCardModel::sessions(int row) const {
  return row >= 0 && row < count() ? children_[static_cast<std::size_t>(row)]->sessions : nullptr;
}

TestPageModel* ProjectCardModel::test_pages(int row) const {
  return row >= 0 && row < count() ? children_[static_cast<std::size_t>(row)]->test_pages : nullptr;
}

int ProjectCardModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ProjectCardModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const int field = role - Qt::UserRole;
  // Handed out as a QObject pointer, the same one on each read while the row exists, so a view
  // bound to it follows the child model's own signals.
  if (field >= 0 && field < kCardListRoles)
    return QVariant::fromValue(children_[static_cast<std::size_t>(index.row())]->list(field));
  return card_field(rows_[static_cast<std::size_t>(index.row())], field);
}

QHash<int, QByteArray> ProjectCardModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (std::size_t i = 0; i < kCardRoles.size(); ++i) names.insert(Qt::UserRole + static_cast<int>(i), kCardRoles[i]);
  return names;
}

// An absent card has empty lists: null, which a Repeater shows as no rows.
QVariant ProjectCardModel::empty_value(int role) const {
  const int field = role - Qt::UserRole;
  // The null is typed as a QObject pointer, to match what data gives for a present card.
  if (field >= 0 && field < kCardListRoles) return QVariant::fromValue<QObject*>(nullptr);
  return card_field(ProjectCard{}, field);
}

}  // namespace vl::app
