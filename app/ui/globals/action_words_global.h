// The `ActionWords` global: the words of action_words.h as constant text properties, so that
// QML sends `ActionWords.card_hide` instead of writing the word again (and qmllint catches a
// mistyped name). One instance per QML engine; user-interface thread only.
#pragma once

#include "app/ui/globals/action_words.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vl::ui {

class ActionWords : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
#define VL_ACTION_WORD_PROPERTY(group, name, word) Q_PROPERTY(QString group##_##name READ group##_##name CONSTANT)
  VL_ACTION_WORDS(VL_ACTION_WORD_PROPERTY)
#undef VL_ACTION_WORD_PROPERTY

 public:
  explicit ActionWords(QObject* parent = nullptr) : QObject(parent) {}

#define VL_ACTION_WORD_GETTER(group, name, word) \
  QString group##_##name() const { return QStringLiteral(word); }
  VL_ACTION_WORDS(VL_ACTION_WORD_GETTER)
#undef VL_ACTION_WORD_GETTER
};

}  // namespace vl::ui
