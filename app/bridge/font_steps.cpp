#include "app/bridge/font_steps.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTextLayout>

#include <algorithm>
#include <utility>

namespace vl::app {

namespace {

// Characters of the sample per piece, at most: each character that a face lacks makes the
// toolkit open the face that has it, a millisecond or more, so a font starts with one
// character a piece and takes longer pieces as they come back quickly.
constexpr qsizetype kLongestPiece = 64;

bool shows_text(const QQuickItem* item) {
  return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

void collect_fonts(QQuickItem* item, std::vector<QFont>& fonts) {
  if (shows_text(item)) fonts.push_back(item->property("font").value<QFont>());
  for (QQuickItem* child : item->childItems()) collect_fonts(child, fonts);
}

void collect_texts(QQuickItem* item, std::deque<QPointer<QQuickItem>>& texts) {
  if (shows_text(item)) texts.emplace_back(item);
  for (QQuickItem* child : item->childItems()) collect_texts(child, texts);
}

}  // namespace

FontSteps::FontSteps(QQuickItem* root, std::function<bool()> making, QObject* parent)
    : QObject(parent), root_(root), making_(std::move(making)) {
  timer_.setInterval(0);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { step(); });
}

void FontSteps::ready(const QString& family, const QString& sample) {
  QString& chars = pending_[family];
  for (QChar c : sample)
    if (!chars.contains(c)) chars.append(c);
  if (!asked_.contains(family)) asked_.append(family);
  if (!timer_.isActive()) timer_.start();
}

void FontSteps::view_completed() {
  if (samples_.isEmpty() && asked_.isEmpty()) return;
  if (!timer_.isActive()) timer_.start();
}

bool FontSteps::look() {
  // The font database is asked here rather than as the steps are asked for: a few tenths of
  // a millisecond a family.
  for (const QString& family : std::exchange(asked_, {})) {
    const QString chars = pending_.take(family);
    if (!samples_.contains(family) && !QFontDatabase::hasFamily(family)) continue;
    QString& sample = samples_[family];
    bool added = false;
    for (QChar c : chars) {
      if (!sample.contains(c)) {
        sample.append(c);
        added = true;
      }
    }
    // New characters: the family's fonts go through its sample again.
    if (added) {
      for (auto it = seen_.begin(); it != seen_.end();)
        it = it->startsWith(family + QLatin1Char(',')) ? seen_.erase(it) : std::next(it);
    }
  }
  if (root_.isNull() || samples_.isEmpty()) return false;
  std::vector<QFont> fonts;
  collect_fonts(root_, fonts);
  bool found = false;
  const QString plain = QGuiApplication::font().family();
  for (const QFont& font : fonts) {
    // Only the texts that take the window's face (not the monospaced tags and paths).
    if (font.family() != plain && !samples_.contains(font.family())) continue;
    for (auto it = samples_.cbegin(); it != samples_.cend(); ++it) {
      if (it.value().isEmpty()) continue;
      QFont made = font;
      made.setFamily(it.key());
      const QString key = made.key();
      if (seen_.contains(key)) continue;
      seen_.insert(key);
      pieces_.push_back(Piece{made, it.value(), 0});
      found = true;
    }
  }
  return found;
}

void FontSteps::step() {
  const auto until = std::chrono::steady_clock::now() + kStep;
  if (pieces_.empty() && !look()) {
    // A view still being made has texts to come: looked at again a frame later. Once nothing
    // new is found, the work is done.
    if (making_ && making_()) {
      timer_.setInterval(16);
    } else {
      timer_.stop();
      timer_.setInterval(0);
    }
    return;
  }
  timer_.setInterval(0);
  while (!pieces_.empty() && std::chrono::steady_clock::now() < until) {
    Piece& piece = pieces_.front();
    const auto start = std::chrono::steady_clock::now();
    QTextLayout layout(piece.sample.mid(piece.at, piece.length), piece.font);
    layout.beginLayout();
    (void)layout.createLine();
    layout.endLayout();
    piece.at += piece.length;
    // A piece that opened faces was slow: the next one is shorter; one that found everything
    // open, longer.
    const auto spent = std::chrono::steady_clock::now() - start;
    if (spent > kStep / 4)
      piece.length = std::max<qsizetype>(1, piece.length / 2);
    else if (spent < kStep / 16)
      piece.length = std::min<qsizetype>(kLongestPiece, piece.length * 2);
    if (piece.at >= piece.sample.size()) {
      // The line height every text asks for, then the font kept with what it found.
      (void)QFontMetricsF(piece.font).height();
      kept_.insert(piece.font.key(), piece.font);
      pieces_.pop_front();
    }
  }
}

FaceSteps::FaceSteps(QQuickItem* root, QObject* parent) : QObject(parent), root_(root) {
  timer_.setInterval(0);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { step(); });
}

FaceSteps::~FaceSteps() {
  for (auto& done : std::exchange(done_, {})) done();
}

void FaceSteps::move(const QString& from, const QString& to, std::function<void()> done) {
  if (!to_.isEmpty() && to_ != to) from_.insert(to_);
  from_.insert(from);
  from_.remove(to);
  to_ = to;
  done_.push_back(std::move(done));
  // Every text is looked at again: one seen for the face before may show a left one now.
  texts_.clear();
  if (!root_.isNull()) collect_texts(root_, texts_);
  if (!timer_.isActive()) timer_.start();
}

void FaceSteps::step() {
  const auto until = std::chrono::steady_clock::now() + kStep;
  while (!texts_.empty() && std::chrono::steady_clock::now() < until) {
    QPointer<QQuickItem> text = texts_.front();
    texts_.pop_front();
    if (text.isNull()) continue;
    QFont font = text->property("font").value<QFont>();
    if (!from_.contains(font.family())) continue;
    font.setFamily(to_);
    text->setProperty("font", font);
  }
  if (!texts_.empty()) return;
  timer_.stop();
  from_.clear();
  to_.clear();
  for (auto& done : std::exchange(done_, {})) done();
}

}  // namespace vl::app
