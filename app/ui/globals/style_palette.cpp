/*
 * Works out a dark or light scheme and a matching text colour from the lightness of the
 * application's palette, storing neither. The constructor hooks the object into the application's
 * events; a palette change seen there only emits the signal, and readers then compute both values
 * again.
 */
#include "app/ui/globals/style_palette.h"

#include "app/ui/globals/theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace vl::ui {

StylePalette::StylePalette(QObject* parent) : QObject(parent) {
  // Needs the application to exist already: an object built before it gets no filter and so never
  // notifies.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

StylePalette::ColorScheme StylePalette::color_scheme() const {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return ColorScheme::Unknown;
  const QPalette palette = QGuiApplication::palette();
  const int window = palette.color(QPalette::Window).lightness();
  const int text = palette.color(QPalette::WindowText).lightness();
  // Equal lightness counts as light.
  return text > window ? ColorScheme::Dark : ColorScheme::Light;
}

QColor StylePalette::foreground_for(ColorScheme scheme) {
  return scheme == ColorScheme::Dark ? rgba_color(0xffffffff) : rgba_color(0x000000e6);
}

QColor StylePalette::foreground() const { return foreground_for(color_scheme()); }

bool StylePalette::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the application passes here: the type test comes first.
  if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance()) {
    emit scheme_changed();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vl::ui
