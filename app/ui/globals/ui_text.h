// The `UiText` global: one text property per fixed label of the interface (ui_labels.h),
// all empty until the application writes them. The views bind their labels to these
// properties; the application writes them through BoardWindowHandle::set_ui_text.
// One instance per QML engine; user-interface thread only.
#pragma once

#include "app/ui/globals/ui_labels.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vl::ui {

class UiText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
#define VL_UI_TEXT_PROPERTY(name, en, ko, has_value) Q_PROPERTY(QString name MEMBER name##_ NOTIFY name##_changed)
  VL_UI_LABELS(VL_UI_TEXT_PROPERTY)
#undef VL_UI_TEXT_PROPERTY

 public:
  explicit UiText(QObject* parent = nullptr);

  // The text of `label`; writing an unchanged text does nothing.
  QString text(UiLabel label) const;
  void set_text(UiLabel label, const QString& text);

 signals:
#define VL_UI_TEXT_SIGNAL(name, en, ko, has_value) void name##_changed();
  VL_UI_LABELS(VL_UI_TEXT_SIGNAL)
#undef VL_UI_TEXT_SIGNAL

 private:
#define VL_UI_TEXT_MEMBER(name, en, ko, has_value) QString name##_;
  VL_UI_LABELS(VL_UI_TEXT_MEMBER)
#undef VL_UI_TEXT_MEMBER
};

}  // namespace vl::ui
