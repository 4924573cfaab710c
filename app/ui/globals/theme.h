// The `Theme` global: the appearance switches that the application writes (dark, the
// colour-blind friendly palette, the translucent look and the card opacity over it) and the
// colours computed from them. Colours are opaque and built from bytes written #RRGGBBAA.
// One instance per QML engine; user-interface thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace vl::ui {

// A colour from its bytes written as 0xRRGGBBAA.
inline QColor rgba_color(std::uint32_t rrggbbaa) {
  return QColor(static_cast<int>((rrggbbaa >> 24) & 0xff), static_cast<int>((rrggbbaa >> 16) & 0xff),
                static_cast<int>((rrggbbaa >> 8) & 0xff), static_cast<int>(rrggbbaa & 0xff));
}

class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool dark READ dark WRITE set_dark NOTIFY appearance_changed)
  Q_PROPERTY(bool color_safe READ color_safe WRITE set_color_safe NOTIFY appearance_changed)
  Q_PROPERTY(bool glass READ glass WRITE set_glass NOTIFY appearance_changed)
  Q_PROPERTY(double glass_card_alpha READ glass_card_alpha WRITE set_glass_card_alpha NOTIFY
                 glass_card_alpha_changed)
  Q_PROPERTY(QString mono_font READ mono_font CONSTANT)
  // The palette.
  Q_PROPERTY(QColor accent READ accent NOTIFY appearance_changed)
  Q_PROPERTY(QColor accent_tint READ accent_tint NOTIFY appearance_changed)
  Q_PROPERTY(QColor muted READ muted NOTIFY appearance_changed)
  Q_PROPERTY(QColor window_background READ window_background NOTIFY appearance_changed)

 public:
  // The monospace family: the generic name, which fontconfig resolves to the machine's face.
  static constexpr const char* kMonoFont = "monospace";

  explicit Theme(QObject* parent = nullptr);

  bool dark() const { return dark_; }
  void set_dark(bool value);
  bool color_safe() const { return color_safe_; }
  void set_color_safe(bool value);
  bool glass() const { return glass_; }
  void set_glass(bool value);
  double glass_card_alpha() const { return glass_card_alpha_; }
  void set_glass_card_alpha(double value);  // clamped to 0..1; NaN is ignored
  QString mono_font() const;

  QColor accent() const;
  QColor accent_tint() const;
  QColor muted() const;              // muted text
  QColor window_background() const;  // fully transparent while `glass` is on

 signals:
  void appearance_changed();
  void glass_card_alpha_changed();

 private:
  bool dark_ = false;
  bool color_safe_ = false;
  bool glass_ = false;
  double glass_card_alpha_ = 0.44;
};

}  // namespace vl::ui
