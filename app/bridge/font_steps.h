// Readies the toolkit's fonts for a switch of the window's face, a few milliseconds at a time.
//
// The first text laid out in a face at a size makes the toolkit open the face, match it with
// fontconfig, find the faces that stand in for the characters it lacks, and read the advance
// of every glyph it shows: for the Noto CJK faces some 150 ms over the texts of the board and
// the settings, all at once in the turn of a language switch. Here that happens before: every
// face and size that the window's texts use, made in each of the families asked for, lays out
// that family's sample text (the label texts of the languages drawn in it) in short pieces, one
// step per turn of the loop; the fonts made are kept as long as the window lives, so that the toolkit's font cache
// keeps what they found (it lets go of fonts nobody holds after a few seconds). The family a
// switch leaves is readied too: every text asks its old font again as it takes the new one.
//
// A text of a view that is still being made in steps is seen once it is complete: the steps
// look at the window's texts again when they are through, until a look finds nothing new; so
// is one of a view completed later (view_completed).
// User-interface thread only.
#pragma once

#include <QFont>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

class QQuickItem;

namespace vl::app {

class FontSteps : public QObject {
 public:
  // `making` tells whether the window is still making a view in steps.
  FontSteps(QQuickItem* root, std::function<bool()> making, QObject* parent);

  // Readies `family` with `sample` (its characters added to those asked for before; new ones
  // make the family's fonts go through its sample again). A family the font database lacks
  // is left out. Starts the steps unless they run.
  void ready(const QString& family, const QString& sample);

  // A view was completed since: once fonts were asked for, its texts are looked at too, and
  // the faces and sizes not yet readied go through their samples. A view made after the
  // readying (the shelf opened while the settings show) would otherwise leave the next
  // switch to open them.
  void view_completed();

  // Whether steps are still to come.
  bool busy() const { return timer_.isActive(); }

  // The longest step, after which the loop goes on to its other events.
  static constexpr std::chrono::milliseconds kStep{2};

 private:
  struct Piece {
    QFont font;
    QString sample;        // its family's
    qsizetype at = 0;      // the sample's next piece
    qsizetype length = 1;  // its length
  };

  void step();
  // Adds a piece for every face and size of the window's texts in each family not yet
  // readied; false when there was none.
  bool look();

  QPointer<QQuickItem> root_;
  std::function<bool()> making_;
  QStringList asked_;               // not yet looked up in the font database
  QHash<QString, QString> samples_;  // by family the font database has, each character once
  QHash<QString, QString> pending_;  // characters asked for a family not yet looked up
  QSet<QString> seen_;               // the fonts (keys) readied or queued
  std::deque<Piece> pieces_;
  QHash<QString, QFont> kept_;  // by key
  QTimer timer_;
};

// Moves the window's texts to another face a few at a time, a share of a frame each turn of the
// loop: laying a text out again in a new face (and its ellipsis measure with it) takes some
// tens of microseconds, and a window has many hundreds of texts, more than a frame in one
// turn. Only the texts that show one of the faces a switch left are moved (the monospaced
// tags and paths keep theirs); a text's own binding to the window's face, when that changes
// at the end, then finds the face already in place and lays nothing out again.
// User-interface thread only.
class FaceSteps : public QObject {
 public:
  FaceSteps(QQuickItem* root, QObject* parent);
  // The callbacks still pending run, so that whatever waits for them ends.
  ~FaceSteps() override;

  // Moves every text showing `from` to `to`; `done` runs once every text seen shows `to`. A
  // call while steps are pending takes the newer face: the texts moved already go on to it,
  // and each `done` given runs at the end, in the order given.
  void move(const QString& from, const QString& to, std::function<void()> done);

  bool busy() const { return timer_.isActive(); }

  // The longest step, after which the loop goes on to its other events.
  static constexpr std::chrono::milliseconds kStep{4};

 private:
  void step();

  QPointer<QQuickItem> root_;
  QSet<QString> from_;  // the faces left, whose texts move
  QString to_;
  std::deque<QPointer<QQuickItem>> texts_;
  std::vector<std::function<void()>> done_;
  QTimer timer_;
};

}  // namespace vl::app
