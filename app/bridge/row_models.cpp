#include "app/bridge/row_models.h"

#include <QBuffer>
#include <QString>

#include <algorithm>
#include <array>
#include <iterator>

namespace vl::app {

namespace {

QString qs(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The icon as an address that an Image element loads directly.
QString image_url(const QImage& image) {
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
  QList<int> roles;
  for (std::size_t i = 0; i < RowFields<Row>::names.size(); ++i) {
    const int field = static_cast<int>(i);
    if (RowFields<Row>::value(before, field) != RowFields<Row>::value(after, field))
      roles.append(Qt::UserRole + field);
  }
  return roles;
}

}  // namespace

template <>
struct RowFields<SessionRow> {
  static constexpr std::array<const char*, 6> names{"session_id", "activity", "task", "agent", "ago", "waiting"};
  static QVariant value(const SessionRow& r, int field) {
    switch (field) {
      case 0: return qs(r.session_id);
      case 1: return qs(r.activity);
      case 2: return qs(r.task);
      case 3: return qs(r.agent);
      case 4: return qs(r.ago);
      case 5: return r.waiting;
    }
    return {};
  }
};

template <>
struct RowFields<LinkChip> {
  static constexpr std::array<const char*, 4> names{"kind", "label", "url", "index"};
  static QVariant value(const LinkChip& r, int field) {
    switch (field) {
      case 0: return qs(r.kind);
      case 1: return qs(r.label);
      case 2: return qs(r.url);
      case 3: return r.index;
    }
    return {};
  }
};

template <>
struct RowFields<AutoLink> {
  static constexpr std::array<const char*, 5> names{"key", "label", "url", "kind", "hidden"};
  static QVariant value(const AutoLink& r, int field) {
    switch (field) {
      case 0: return qs(r.key);
      case 1: return qs(r.label);
      case 2: return qs(r.url);
      case 3: return qs(r.kind);
      case 4: return r.hidden;
    }
    return {};
  }
};

template <>
struct RowFields<CardWord> {
  static constexpr std::array<const char*, 2> names{"text", "window_open"};
  static QVariant value(const CardWord& r, int field) {
    switch (field) {
      case 0: return qs(r.text);
      case 1: return r.window_open;
    }
    return {};
  }
};

template <>
struct RowFields<TestPage> {
  static constexpr std::array<const char*, 3> names{"label", "title", "url"};
  static QVariant value(const TestPage& r, int field) {
    switch (field) {
      case 0: return qs(r.label);
      case 1: return qs(r.title);
      case 2: return qs(r.url);
    }
    return {};
  }
};

template <>
struct RowFields<LiveSessionRow> {
  static constexpr std::array<const char*, 7> names{"project_name", "activity", "project_path", "session_id",
                                                    "agent",        "ago",      "waiting"};
  static QVariant value(const LiveSessionRow& r, int field) {
    switch (field) {
      case 0: return qs(r.project_name);
      case 1: return qs(r.activity);
      case 2: return qs(r.project_path);
      case 3: return qs(r.session_id);
      case 4: return qs(r.agent);
      case 5: return qs(r.ago);
      case 6: return r.waiting;
    }
    return {};
  }
};

template <>
struct RowFields<FolderRow> {
  static constexpr std::array<const char*, 7> names{"name", "short_path", "path", "ai_label",
                                                    "ai_task", "has_ai", "ai_waiting"};
  static QVariant value(const FolderRow& r, int field) {
    switch (field) {
      case 0: return qs(r.name);
      case 1: return qs(r.short_path);
      case 2: return qs(r.path);
      case 3: return qs(r.ai_label);
      case 4: return qs(r.ai_task);
      case 5: return r.has_ai;
      case 6: return r.ai_waiting;
    }
    return {};
  }
};

template <>
struct RowFields<NoteRow> {
  static constexpr std::array<const char*, 3> names{"id", "preview", "updated_ago"};
  static QVariant value(const NoteRow& r, int field) {
    switch (field) {
      case 0: return qs(r.id);
      case 1: return qs(r.preview);
      case 2: return qs(r.updated_ago);
    }
    return {};
  }
};

template <>
struct RowFields<HistoryItem> {
  static constexpr std::array<const char*, 7> names{"kind", "badge", "agent_line", "result", "detail", "time", "text"};
  static QVariant value(const HistoryItem& r, int field) {
    switch (field) {
      case 0: return qs(r.kind);
      case 1: return qs(r.badge);
      case 2: return qs(r.agent_line);
      case 3: return qs(r.result);
      case 4: return qs(r.detail);
      case 5: return qs(r.time);
      case 6: return qs(r.text);
    }
    return {};
  }
};

template <>
struct RowFields<StripItem> {
  static constexpr std::array<const char*, 4> names{"activity", "text", "agent", "waiting"};
  static QVariant value(const StripItem& r, int field) {
    switch (field) {
      case 0: return qs(r.activity);
      case 1: return qs(r.text);
      case 2: return qs(r.agent);
      case 3: return r.waiting;
    }
    return {};
  }
};

template <>
struct RowFields<DockApp> {
  static constexpr std::array<const char*, 4> names{"icon", "name", "path", "running"};
  static QVariant value(const DockApp& r, int field) {
    switch (field) {
      case 0: return image_url(r.icon);
      case 1: return qs(r.name);
      case 2: return qs(r.path);
      case 3: return r.running;
    }
    return {};
  }
};

QVariantMap RowListModel::get(int row) const {
  QVariantMap out;
  const auto names = roleNames();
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
  const int old_count = static_cast<int>(rows_.size());
  const int new_count = static_cast<int>(next.size());
  const int kept = std::min(old_count, new_count);
  for (int i = 0; i < kept; ++i) {
    auto& current = rows_[static_cast<std::size_t>(i)];
    auto& incoming = next[static_cast<std::size_t>(i)];
    if (current == incoming) continue;
    const QList<int> roles = changed_roles(current, incoming);
    current = std::move(incoming);
    emit dataChanged(index(i), index(i), roles);
  }
  if (new_count > old_count) {
    beginInsertRows(QModelIndex(), old_count, new_count - 1);
    for (int i = old_count; i < new_count; ++i) rows_.push_back(std::move(next[static_cast<std::size_t>(i)]));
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
  if (i >= rows_.size() || rows_[i] == row) return;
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
  beginMoveRows(QModelIndex(), first, first, QModelIndex(), before);
  const auto at = [this](std::size_t i) { return rows_.begin() + static_cast<std::ptrdiff_t>(i); };
  if (from < to)
    std::rotate(at(from), at(from + 1), at(to + 1));
  else
    std::rotate(at(to), at(from), at(from + 1));
  endMoveRows();
}

template <typename Row>
void RowModel<Row>::splice_rows(std::vector<Row> next) {
  // How far ahead a matching row is looked for: far enough for the rows one refresh adds
  // (a few turns and a day heading), short enough to stay linear.
  constexpr std::size_t kLookahead = 16;
  const int old_count = static_cast<int>(rows_.size());
  std::size_t at = 0;
  std::size_t j = 0;
  auto insert = [&](std::size_t from, std::size_t to) {
    const int first = static_cast<int>(at);
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(to - from) - 1);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(from)),
                 std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(to)));
    endInsertRows();
    at += to - from;
  };
  auto remove = [&](std::size_t count) {
    const int first = static_cast<int>(at);
    beginRemoveRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at), rows_.begin() + static_cast<std::ptrdiff_t>(at + count));
    endRemoveRows();
  };
  while (j < next.size() && at < rows_.size()) {
    if (rows_[at] == next[j]) {
      ++at;
      ++j;
      continue;
    }
    std::size_t ahead = 1;
    while (ahead <= kLookahead && j + ahead < next.size() && !(next[j + ahead] == rows_[at])) ++ahead;
    if (ahead <= kLookahead && j + ahead < next.size()) {
      insert(j, j + ahead);
      j += ahead;
      continue;
    }
    ahead = 1;
    while (ahead <= kLookahead && at + ahead < rows_.size() && !(rows_[at + ahead] == next[j])) ++ahead;
    if (ahead <= kLookahead && at + ahead < rows_.size()) {
      remove(ahead);
      continue;
    }
    const QList<int> roles = changed_roles(rows_[at], next[j]);
    rows_[at] = std::move(next[j]);
    emit dataChanged(index(static_cast<int>(at)), index(static_cast<int>(at)), roles);
    ++at;
    ++j;
  }
  if (j < next.size()) insert(j, next.size());
  if (at < rows_.size()) remove(rows_.size() - at);
  if (static_cast<int>(rows_.size()) != old_count) emit countChanged();
}

template <typename Row>
int RowModel<Row>::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

template <typename Row>
QVariant RowModel<Row>::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size())) return {};
  return RowFields<Row>::value(rows_[static_cast<std::size_t>(index.row())], role - Qt::UserRole);
}

template <typename Row>
QHash<int, QByteArray> RowModel<Row>::roleNames() const {
  return role_names<Row>();
}

template <typename Row>
QVariant RowModel<Row>::empty_value(int role) const {
  return RowFields<Row>::value(Row{}, role - Qt::UserRole);
}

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

// The card's roles: first its five lists, then its plain fields, in the order of ProjectCard.
constexpr std::array<const char*, 26> kCardRoles{
    "links",          "more_links",     "place_words",  "sessions",   "test_pages",           "name",
    "more_sessions",  "activity",       "repo_label",   "folder",     "task",                 "tests_label",
    "status",         "agent",          "ago",          "waiting_recent", "cursor_session",   "has_session",
    "has_homepage",   "other_waiting_recent", "other_waiting", "registered", "github",        "in_editor",
    "switch_message", "switch_warning"};
constexpr int kCardListRoles = 5;

QVariant card_field(const ProjectCard& c, int field) {
  switch (field) {
    case 5: return qs(c.name);
    case 6: return qs(c.more_sessions);
    case 7: return qs(c.activity);
    case 8: return qs(c.repo_label);
    case 9: return qs(c.folder);
    case 10: return qs(c.task);
    case 11: return qs(c.tests_label);
    case 12: return qs(c.status);
    case 13: return qs(c.agent);
    case 14: return qs(c.ago);
    case 15: return c.waiting_recent;
    case 16: return c.cursor_session;
    case 17: return c.has_session;
    case 18: return c.has_homepage;
    case 19: return c.other_waiting_recent;
    case 20: return c.other_waiting;
    case 21: return c.registered;
    case 22: return c.github;
    case 23: return c.in_editor;
    case 24: return qs(c.switch_message);
    case 25: return c.switch_warning;
  }
  return {};
}

}  // namespace

// A card's lists: models owned (as QObject children) by the card model.
struct ProjectCardModel::Children {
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

  void assign(ProjectCard& card) {
    links->set_rows(card.links);
    more_links->set_rows(card.more_links);
    place_words->set_rows(card.place_words);
    sessions->set_rows(card.sessions);
    test_pages->set_rows(card.test_pages);
  }

  QObject* list(int field) const {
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
ProjectCardModel::~ProjectCardModel() = default;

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
    for (std::size_t i = static_cast<std::size_t>(new_count); i < children_.size(); ++i) children_[i]->release();
    children_.resize(static_cast<std::size_t>(new_count));
    endRemoveRows();
    emit countChanged();
  }
}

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
  if (field >= 0 && field < kCardListRoles) return QVariant::fromValue<QObject*>(nullptr);
  return card_field(ProjectCard{}, field);
}

}  // namespace vl::app
