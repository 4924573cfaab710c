#include "app/ui/globals/ui_text.h"

#include <QMetaProperty>

namespace vl::ui {

UiText::UiText(QObject* parent) : QObject(parent) {}

// The properties are reached by name so that the label list stays the one source of names;
// a test checks that every label name has its property.
QString UiText::text(UiLabel label) const {
  const std::string_view name = ui_label_name(label);
  return property(QByteArray(name.data(), static_cast<qsizetype>(name.size())).constData())
      .toString();
}

void UiText::set_text(UiLabel label, const QString& text) {
  const std::string_view name = ui_label_name(label);
  setProperty(QByteArray(name.data(), static_cast<qsizetype>(name.size())).constData(), text);
}

}  // namespace vl::ui
