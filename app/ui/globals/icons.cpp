/*
 * Builds small SVG documents as strings and returns them as base64 data URLs. The link icons go
 * through link_kind_svg, which looks the kind up in a table of filled marks, then tries three grey
 * glyphs, and ends with a chain link for what is left. The compose and pin glyphs are built
 * directly by their methods. document supplies the outer element for all of them and svg_url the
 * final encoding, so a change in either reaches each icon. No state is kept, and the same
 * arguments give the same URL.
 */
#include "app/ui/globals/icons.h"

#include <QByteArray>

#include <array>
#include <string_view>

namespace vl::ui {

namespace {

// Base64 spares the URL from escaping the characters SVG is full of, such as "#", quotes and
// spaces; a bare "#" would start the URL's fragment. The encoded text is pure ASCII, so fromLatin1
// loses nothing.
QUrl svg_url(const QString& svg) {
  return QUrl(QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toUtf8().toBase64()));
}

// A paint for SVG: the colour's RGB and, when it is translucent, its opacity.
QString paint(const QColor& color, const char* attribute) {
  // An invalid colour becomes black, and other colour models such as HSV are converted, so the
  // lines below can rely on RGB.
  const QColor rgb = color.isValid() ? color.toRgb() : QColor(Qt::black);
  QString out = QStringLiteral("%1=\"%2\"").arg(QLatin1String(attribute), rgb.name(QColor::HexRgb));
  // HexRgb leaves the alpha out, so it travels in a separate attribute: for attribute "stroke" and
  // alpha 128, stroke-opacity is about 0.502. An opaque colour gets no such attribute.
  if (rgb.alpha() < 255) out += QStringLiteral(" %1-opacity=\"%2\"").arg(QLatin1String(attribute)).arg(rgb.alphaF());
  return out;
}

// The image is 16 by 16 whatever the view box, so a 24-unit drawing is scaled by 16/24. The view
// box fills both %1 markers first; attributes and body are then put in by one arg call, so a
// percent sign inside either isn't taken for a marker.
QString document(int view_box, const QString& attributes, const QString& body) {
  return QStringLiteral(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 %1 %1\" %2>%3</svg>")
      .arg(view_box)
      .arg(attributes, body);
}

// For paths drawn in 24 units. The even-odd rule makes a shape lying inside another a hole
// whatever direction it is drawn in, so one colour is enough for a mark with cut-outs.
QString filled_mark(std::string_view path, const QString& fill) {
  return document(24, QString(),
                  QStringLiteral("<path fill=\"%1\" fill-rule=\"evenodd\" d=\"%2\"/>")
                      .arg(fill, QLatin1String(path.data(), static_cast<qsizetype>(path.size()))));
}

// Single-colour marks of the services, drawn for this program in the services' shapes.
struct Mark {
  // Both views point at string literals, which live as long as the program, so copying a Mark is
  // cheap and leaves nothing dangling.
  std::string_view kind;
  std::string_view path;
};

// The size is deduced from the entries, so adding a mark needs no count. The kinds are distinct,
// so their order doesn't affect the lookup.
constexpr std::array kMarks = {
    Mark{"appstore",
         "M12 0a12 12 0 1 0 0 24 12 12 0 1 0 0-24zM10.9 5.6h2.2l5.6 10.2h2.1v2h-1l1.2 2.1h-2.3L13.1 9.7"
         "l-1.1-2-1.1 2-2.6 4.6h2.6l-1.1 2H7.1l-1.6 2.9H3.2l1.7-2.9H3.3v-2h2.8z"},
    Mark{"googleplay", "M3.6 1.2 13.5 11 3.6 22.8c-.4-.2-.6-.6-.6-1.1V2.3c0-.5.2-.9.6-1.1zM14.6 12.1l2.8 2.8-11.9 "
                       "6.9zM14.6 9.9 5.5 2.2l11.9 6.9zM18.6 9.8l2.6 1.5c.9.5.9 1.8 0 2.4l-2.6 1.5-3-3z"},
    Mark{"expo", "M11.2 3.3c.4-.6 1.2-.6 1.6 0l10.1 16c.5.8-.1 1.7-1 1.4-1.9-.7-3.4-2.6-5.2-5.6L12 8.4l-4.7 6.7c-1.8 3-3.3"
                 " 4.9-5.2 5.6-.9.3-1.5-.6-1-1.4z"},
    Mark{"vercel", "m12 1.608 12 20.784H0Z"},
    Mark{"supabase",
         "M11.9 1.036c-.015-.986-1.26-1.41-1.874-.637L.764 12.05C-.33 13.427.65 15.455 2.409 15.455h9.579l.113 7.51c"
         ".014.985 1.259 1.408 1.873.636l9.262-11.653c1.093-1.375.113-3.403-1.645-3.403h-9.642z"},
    Mark{"firebase", "M3.9 19.2 6.7 1.8c.1-.5.7-.6.9-.2l3 5.6 1.2-2.3c.2-.4.8-.4 1 0L20.3 19.2 12.6 23.5c-.4.2-.9.2"
                     "-1.3 0z"},
    Mark{"googlecloud", "M12.2 4.5a6.7 6.7 0 0 1 6.3 4.4 5.3 5.3 0 0 1-.8 10.6H6.6a5.1 5.1 0 0 1-.9-10.1 6.7 6.7 0 0 1 "
                        "6.5-4.9zM12.2 7.3a4 4 0 0 0-3.9 3.3l-.2 1.1-1.1.2a2.4 2.4 0 0 0 .4 4.8h10.3a2.6 2.6 0 0 0 .1-5.2"
                        "l-1.1-.1-.4-1a4 4 0 0 0-4.1-3.1z"},
    Mark{"aws", "M6.6 19.5a4.6 4.6 0 0 1-.9-9.1 6.6 6.6 0 0 1 12.6-1.5 5.3 5.3 0 0 1-.6 10.6z"},
    Mark{"cloudflare", "M16.6 17.6H2.1c-.1-.4-.1-.7-.1-1.1a3.9 3.9 0 0 1 4.6-3.8 5.9 5.9 0 0 1 11.3-.7l-1.1 3.7c-.1.5-.3"
                       ".9-.2 1.9zM18.4 11.3a3.7 3.7 0 0 1 3.6 4.6l-.5 1.7h-3.4l.9-3.1c.2-.8 0-1.4-.6-1.8z"},
    Mark{"sentry", "M13.7 2.9a2 2 0 0 0-3.4 0L7.5 7.7a12.6 12.6 0 0 1 6.9 10.5h-2a10.6 10.6 0 0 0-5.9-8.7L3.9 13.9a6.4"
                   " 6.4 0 0 1 3.5 4.3H2.9c-.2 0-.3-.2-.2-.4l1.2-2.1-.7-.4-1.2 2.1c-.6 1.1.2 2.4 1.4 2.4h6.2v-.9a8.4"
                   " 8.4 0 0 0-3.4-6.7l1-1.7a10.4 10.4 0 0 1 4.1 8.4v.9h5.2v-.9a14.5 14.5 0 0 0-7-12.4l2-3.4c.1-.2.4"
                   "-.2.5 0l8.8 15.3c.1.2 0 .4-.2.4h-2.1v.9h2.1c1.2 0 2-1.3 1.4-2.4z"},
    Mark{"figma", "M8.3 1.5h3.7v6.9H8.3a3.45 3.45 0 0 1 0-6.9zM12 1.5h3.7a3.45 3.45 0 0 1 0 6.9H12zM8.3 8.4H12v6.9H8.3"
                  "a3.45 3.45 0 0 1 0-6.9zM15.7 8.4a3.45 3.45 0 1 1 0 6.9 3.45 3.45 0 0 1 0-6.9zM8.3 15.3H12v3.45a3.45"
                  " 3.45 0 1 1-3.7-3.45z"},
    Mark{"notion", "M4.5 2.2 16.4 1.3c1.5-.1 1.9 0 2.8.7l3.8 2.7c.6.5.8.6.8 1.1v15c0 .9-.3 1.5-1.5 1.6L8.5 23.2c-.9 0"
                   "-1.3-.1-1.8-.7l-2.8-3.6c-.5-.7-.7-1.2-.7-1.8V3.7c0-.8.3-1.4 1.3-1.5zM9.1 7.2v12.6c0 .7.3.9 1 .9l11.2"
                   "-.7V6.6zM11.7 9l6.9-.4v.8l-1.2.3v8.6c-.6.3-1.1.4-1.6.4-.7 0-.9-.2-1.4-.9l-3.6-5.6v5.4l1.4.3v.9l-3.5.2"
                   "v-.8l.9-.2v-7.3l-1.3-.1v-.8l3.4-.2 3.8 5.8V10.2l-1.1-.1z"},
    Mark{"linear", "M2.2 14.1 9.9 21.8A10 10 0 0 1 2.2 14.1zM2 11.2 12.8 22a10 10 0 0 0 2-.3L2.3 9.2A10 10 0 0 0 2 11.2z"
                   "M3.2 7.1 16.9 20.8a10 10 0 0 0 1.7-1.2L4.4 5.4a10 10 0 0 0-1.2 1.7zM5.8 4A10 10 0 1 1 20 18.2z"},
};

constexpr const char* kGrey = "#8d9099";

}  // namespace

QString link_kind_svg(const QString& kind, const QColor& color) {
  // The marks are black and the three small glyphs grey unless a colour is asked for.
  const QString ink = color.isValid() ? color.toRgb().name(QColor::HexRgb) : QStringLiteral("#000");
  // With a colour given, ink and grey are the same; without one, the grey glyphs keep their own
  // tone.
  const QString grey = color.isValid() ? ink : QLatin1String(kGrey);
  for (const Mark& mark : kMarks) {
    // The length is passed along because a string_view promises no terminating zero.
    if (kind == QLatin1String(mark.kind.data(), static_cast<qsizetype>(mark.kind.size()))) return filled_mark(mark.path, ink);
  }
  // Not sent through filled_mark, which is fixed to a 24-unit box and a fill by the even-odd rule;
  // this path is drawn in 16 units.
  if (kind == QLatin1String("github")) {
    return document(16, QString(),
                    QStringLiteral("<path fill=\"%1\" d=\"M8 .2a8 8 0 0 0-2.5 15.6c.4 0 .5-.2.5-.4v-1.5c-2.2.5-2.7-1"
                                   "-2.7-1-.4-.9-.9-1.2-.9-1.2-.7-.5.1-.5.1-.5.8.1 1.2.8 1.2.8.7 1.3 1.9.9 2.3.7.1-.5.3"
                                   "-.9.5-1.1-1.8-.2-3.6-.9-3.6-4 0-.9.3-1.6.8-2.1-.1-.2-.4-1 .1-2.1 0 0 .7-.2 2.2.8a7.6"
                                   " 7.6 0 0 1 4 0c1.5-1 2.2-.8 2.2-.8.4 1.1.2 1.9.1 2.1.5.6.8 1.3.8 2.1 0 3.1-1.9 3.7"
                                   "-3.6 3.9.3.3.6.8.6 1.5v2.2c0 .2.1.5.6.4A8 8 0 0 0 8 .2z\"/>")
                        .arg(grey));
  }
  if (kind == QLatin1String("git")) {
    // Fill and stroke are set on the outer element, and the path inherits them.
    return document(16,
                    QStringLiteral("fill=\"none\" stroke=\"%1\" stroke-width=\"1.6\" stroke-linecap=\"round\" "
                                   "stroke-linejoin=\"round\"")
                        .arg(grey),
                    QStringLiteral("<path d=\"M5.5 4 1.5 8l4 4M10.5 4l4 4-4 4\"/>"));
  }
  if (kind == QLatin1String("home")) {
    return document(16,
                    QStringLiteral("fill=\"none\" stroke=\"%1\" stroke-width=\"1.5\" stroke-linejoin=\"round\"")
                        .arg(grey),
                    QStringLiteral("<path d=\"M2 7.2 8 2.3l6 4.9V14h-4.2v-4H6.2v4H2z\"/>"));
  }
  // Reached by a kind that matched nothing above. It takes ink rather than grey, so it is black by
  // default. The 2.2 stroke is in 24 units, about 1.47 in the 16-pixel image.
  return document(24,
                  QStringLiteral("fill=\"none\" stroke=\"%1\" stroke-width=\"2.2\" stroke-linecap=\"round\" "
                                 "stroke-linejoin=\"round\"")
                      .arg(ink),
                  QStringLiteral("<path d=\"M10 14a4.2 4.2 0 0 0 5.9 0l3.2-3.2a4.2 4.2 0 0 0-5.9-5.9l-1.3 1.3\"/>"
                                 "<path d=\"M14 10a4.2 4.2 0 0 0-5.9 0l-3.2 3.2a4.2 4.2 0 0 0 5.9 5.9l1.3-1.3\"/>"));
}

Icons::Icons(QObject* parent) : QObject(parent) {}

// Leaves the colour at its invalid default, which is what selects black marks and grey glyphs.
QUrl Icons::link_kind(const QString& kind) const { return svg_url(link_kind_svg(kind)); }

QUrl Icons::tinted_link_kind(const QString& kind, const QColor& color) const {
  // An invalid colour is replaced by black here, so "git" comes out black instead of the grey that
  // link_kind gives. link_kind_svg uses the RGB part alone, so a colour's alpha has no effect on
  // these icons.
  return svg_url(link_kind_svg(kind, color.isValid() ? color : QColor(Qt::black)));
}

// The outline colour sits on the outer element and applies to both paths, the sheet and the
// pencil. Being built with paint, it keeps a translucent colour's opacity.
QUrl Icons::compose(const QColor& color) const {
  return svg_url(document(
      16,
      paint(color, "stroke") + QStringLiteral(" fill=\"none\" stroke-width=\"1.4\" stroke-linecap=\"round\" stroke-linejoin=\"round\""),
      QStringLiteral("<path d=\"M7.4 2.6H4.1a1.5 1.5 0 0 0-1.5 1.5v7.8a1.5 1.5 0 0 0 1.5 1.5h7.8a1.5 1.5 0 0 0 1.5-1.5V8.6\"/>"
                     "<path d=\"M11.9 2a1.35 1.35 0 0 1 1.9 1.9L8.4 9.3l-2.5.7.7-2.5z\"/>")));
}

// The first path sets its own fill, which overrides the outer fill="none" and makes the head
// solid; the second, the needle, is a bare line. A translucent colour puts its opacity on fill and
// stroke separately.
QUrl Icons::pin(const QColor& color) const {
  return svg_url(document(
      16,
      paint(color, "stroke") + QStringLiteral(" fill=\"none\" stroke-width=\"1.4\" stroke-linecap=\"round\" stroke-linejoin=\"round\""),
      QStringLiteral("<path %1 d=\"M5.2 1.8h5.6M6.2 1.8v4.4L4 9.4h8L9.8 6.2V1.8\"/><path d=\"M8 9.4v4.8\"/>")
          .arg(paint(color, "fill"))));
}

}  // namespace vl::ui
