// The `StylePalette` global: follows the colour scheme that the platform gives the window
// and supplies the default text colour of every `Label`.
//
// Qt 6.4 reports no colour scheme of its own, so the scheme is read from the application's
// palette: window text lighter than the window means dark. Without an application the scheme
// is unknown. A palette change of the application notifies both properties.
//
// One instance per QML engine; user-interface thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vl::ui {

class StylePalette : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(ColorScheme color_scheme READ color_scheme NOTIFY scheme_changed)
  Q_PROPERTY(QColor foreground READ foreground NOTIFY scheme_changed)

 public:
  enum class ColorScheme { Unknown, Dark, Light };
  Q_ENUM(ColorScheme)

  explicit StylePalette(QObject* parent = nullptr);

  // Read afresh on every call.
  ColorScheme color_scheme() const;
  // #FFFFFF while the scheme is dark, else black at alpha 0xE6.
  QColor foreground() const;
  static QColor foreground_for(ColorScheme scheme);

 signals:
  void scheme_changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace vl::ui
