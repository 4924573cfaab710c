// The `Icons` global: the small vector images of the root window and of the link icons,
// embedded in the program and handed to `Image` elements as data addresses of SVG documents.
// Nothing is loaded from disk or the network.
//
// Tinted icons take their colour as an argument: the shape is drawn in that colour instead of
// black, which is what tinting a black image gives. All functions are pure; user-interface
// thread only (one instance per QML engine).
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace vl::ui {

// The SVG document of a link kind's icon (see Icons::link_kind), drawn in `color` when it is
// valid.
QString link_kind_svg(const QString& kind, const QColor& color = QColor());

class Icons : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit Icons(QObject* parent = nullptr);

  // The icon of a link kind, compared exactly and case-sensitively: the service marks
  // ("appstore", "googleplay", "expo", "vercel", "supabase", "firebase", "googlecloud", "aws",
  // "cloudflare", "sentry", "figma", "notion", "linear"; 24 × 24, black), "github", "git" and
  // "home" (16 × 16, grey #8D9099); any other kind, the empty one included, gives the chain
  // link (24 × 24, black).
  Q_INVOKABLE QUrl link_kind(const QString& kind) const;
  // The same icon drawn wholly in `color` (the tinted icons of the cards' link buttons).
  Q_INVOKABLE QUrl tinted_link_kind(const QString& kind, const QColor& color) const;
  // The new-note button's compose glyph and the pin of the pin button (16 × 16), in `color`.
  Q_INVOKABLE QUrl compose(const QColor& color) const;
  Q_INVOKABLE QUrl pin(const QColor& color) const;
};

}  // namespace vl::ui
