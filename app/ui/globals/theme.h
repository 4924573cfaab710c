// The `Theme` global: the appearance switches that the application writes (dark, the
// colour-blind friendly palette, the translucent look and the card opacity over it) and the
// named colours computed from them, which every screen reads.
//
// Colours are built from their bytes (written 0xRRGGBBAA here; QML colour strings are
// "#AARRGGBB"). Derived colours are mixes of two palette colours, rounded per channel to the
// nearest byte with an exact half rounding down, so they equal the design's values byte for
// byte. `with_alpha` and `mix` are the same rules for the views' own colours.
//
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

// A 0..1 value as a byte: value × 255 rounded to the nearest integer, an exact half rounding
// down (0.5 gives 127). Out-of-range values are clamped first.
int unit_to_byte(double value);

// `color` with its alpha replaced by `alpha` (0..1) as `unit_to_byte` rounds it; the alpha
// is replaced, not multiplied.
QColor color_with_alpha(const QColor& color, double alpha);

// The weighted mix of `a` and `b` with weight `w` of `a` (clamped to 0..1). With both colours
// opaque each channel is w × a + (1 − w) × b; translucent inputs shift the weight by their
// alpha difference, and the alpha is w × alpha(a) + (1 − w) × alpha(b). Bytes as
// `unit_to_byte` rounds them.
QColor mix_colors(const QColor& a, const QColor& b, double w);

class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // Written by the application.
  Q_PROPERTY(bool dark READ dark WRITE set_dark NOTIFY appearance_changed)
  Q_PROPERTY(bool color_safe READ color_safe WRITE set_color_safe NOTIFY appearance_changed)
  Q_PROPERTY(bool glass READ glass WRITE set_glass NOTIFY appearance_changed)
  Q_PROPERTY(double glass_card_alpha READ glass_card_alpha WRITE set_glass_card_alpha NOTIFY
                 glass_card_alpha_changed)
  Q_PROPERTY(QString mono_font READ mono_font CONSTANT)
  Q_PROPERTY(double border_width READ border_width CONSTANT)
  Q_PROPERTY(bool light READ light NOTIFY appearance_changed)
  // The palette: the accent family (blue while `color_safe`), the neutrals, and the amber
  // family that marks waiting.
  Q_PROPERTY(QColor accent READ accent NOTIFY appearance_changed)
  Q_PROPERTY(QColor accent_tint READ accent_tint NOTIFY appearance_changed)
  Q_PROPERTY(QColor window_bg READ window_bg NOTIFY appearance_changed)
  Q_PROPERTY(QColor surface_soft READ surface_soft NOTIFY appearance_changed)
  Q_PROPERTY(QColor panel_bg READ panel_bg NOTIFY appearance_changed)
  Q_PROPERTY(QColor border_strong READ border_strong NOTIFY appearance_changed)
  Q_PROPERTY(QColor surface_sunken READ surface_sunken NOTIFY appearance_changed)
  Q_PROPERTY(QColor surface_accent READ surface_accent NOTIFY appearance_changed)
  Q_PROPERTY(QColor surface_waiting READ surface_waiting NOTIFY appearance_changed)
  Q_PROPERTY(QColor danger READ danger NOTIFY appearance_changed)
  Q_PROPERTY(QColor text_primary READ text_primary NOTIFY appearance_changed)
  Q_PROPERTY(QColor border READ border NOTIFY appearance_changed)
  Q_PROPERTY(QColor text_muted READ text_muted NOTIFY appearance_changed)
  Q_PROPERTY(QColor text_faint READ text_faint NOTIFY appearance_changed)
  Q_PROPERTY(QColor accent_bright READ accent_bright NOTIFY appearance_changed)
  Q_PROPERTY(QColor accent_tint_soft READ accent_tint_soft NOTIFY appearance_changed)
  Q_PROPERTY(QColor accent_text READ accent_text NOTIFY appearance_changed)
  Q_PROPERTY(QColor accent_border READ accent_border NOTIFY appearance_changed)
  Q_PROPERTY(QColor accent_soft READ accent_soft NOTIFY appearance_changed)
  Q_PROPERTY(QColor accent_light READ accent_light NOTIFY appearance_changed)
  Q_PROPERTY(QColor on_accent READ on_accent NOTIFY appearance_changed)
  Q_PROPERTY(QColor surface READ surface NOTIFY appearance_changed)
  Q_PROPERTY(QColor surface_hover READ surface_hover NOTIFY appearance_changed)
  Q_PROPERTY(QColor waiting_fill READ waiting_fill NOTIFY appearance_changed)
  Q_PROPERTY(QColor waiting_tint READ waiting_tint NOTIFY appearance_changed)
  Q_PROPERTY(QColor waiting_text READ waiting_text NOTIFY appearance_changed)
  Q_PROPERTY(QColor waiting_border READ waiting_border NOTIFY appearance_changed)
  Q_PROPERTY(QColor waiting_soft READ waiting_soft NOTIFY appearance_changed)
  Q_PROPERTY(QColor on_waiting READ on_waiting NOTIFY appearance_changed)
  Q_PROPERTY(QColor waiting_tint_soft READ waiting_tint_soft NOTIFY appearance_changed)
  Q_PROPERTY(QColor waiting_light READ waiting_light NOTIFY appearance_changed)
  Q_PROPERTY(QColor waiting_strong READ waiting_strong NOTIFY appearance_changed)

 public:
  // The monospace family. The design names a macOS face; this is the face that the project
  // installs with the same role (fonts-dejavu-core).
  static constexpr const char* kMonoFont = "DejaVu Sans Mono";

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
  double border_width() const { return 1.0; }
  bool light() const { return !dark_; }

  QColor accent() const;
  QColor accent_tint() const;
  QColor window_bg() const;
  QColor surface_soft() const;
  QColor panel_bg() const;
  QColor border_strong() const;
  QColor surface_sunken() const;
  QColor surface_accent() const;
  QColor surface_waiting() const;
  QColor danger() const;
  QColor text_primary() const;
  QColor border() const;
  QColor text_muted() const;
  QColor text_faint() const;
  QColor accent_bright() const;
  QColor accent_tint_soft() const;
  QColor accent_text() const;
  QColor accent_border() const;
  QColor accent_soft() const;
  QColor accent_light() const;
  QColor on_accent() const;
  QColor surface() const;
  QColor surface_hover() const;
  QColor waiting_fill() const;
  QColor waiting_tint() const;
  QColor waiting_text() const;
  QColor waiting_border() const;
  QColor waiting_soft() const;
  QColor on_waiting() const;
  QColor waiting_tint_soft() const;
  QColor waiting_light() const;
  QColor waiting_strong() const;

  // The colour rules for the views' own colours: `color` with its alpha replaced, and the
  // weighted mix (see `color_with_alpha` and `mix_colors`).
  Q_INVOKABLE QColor with_alpha(const QColor& color, double alpha) const { return color_with_alpha(color, alpha); }
  Q_INVOKABLE QColor mix(const QColor& a, const QColor& b, double w) const { return mix_colors(a, b, w); }

 signals:
  void appearance_changed();
  void glass_card_alpha_changed();

 private:
  // light / dark, and the colour-safe pair where one exists.
  QColor pick(std::uint32_t light_rgba, std::uint32_t dark_rgba) const;
  QColor pick_safe(std::uint32_t light_rgba, std::uint32_t dark_rgba, std::uint32_t safe_light_rgba,
                   std::uint32_t safe_dark_rgba) const;

  bool dark_ = false;
  bool color_safe_ = false;
  bool glass_ = false;
  double glass_card_alpha_ = 0.44;
};

}  // namespace vl::ui
