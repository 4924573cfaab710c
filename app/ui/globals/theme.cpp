/*
 * Turns palette constants and the appearance switches into colours at the moment they are read; no
 * colour is cached. A getter either picks a constant by the switches or blends the results of
 * other getters through `mix_colors`, so changing one constant also moves the colours mixed from
 * it. Setters store the new value before they emit, because a binding woken by the signal may read
 * the getters at once. Mixed channels and replaced alphas all become bytes in `unit_to_byte`.
 */
#include "app/ui/globals/theme.h"

#include <algorithm>
#include <cmath>

namespace vl::ui {

int unit_to_byte(double value) {
  // NaN passes through a clamp unchanged, and converting it to int is undefined, so it is caught
  // first.
  if (std::isnan(value)) return 0;
  const double scaled = std::clamp(value, 0.0, 1.0) * 255.0;
  // Nearest integer with an exact half going down. The inputs are bytes and weights of two
  // decimals, so a computed half lies within far less than the margin of a true one.
  constexpr double kMargin = 1e-7;
  // Taking 0.5 off before rounding up sends halves down: 0.5 scales to 127.5, becomes 126.9999999
  // and gives 127, while 1.0 becomes 254.4999999 and gives 255. Without the margin, a half
  // computed a hair too high would give 128.
  return std::clamp(static_cast<int>(std::ceil(scaled - 0.5 - kMargin)), 0, 255);
}

QColor color_with_alpha(const QColor& color, double alpha) {
  QColor out = color.toRgb();
  out.setAlpha(unit_to_byte(alpha));
  return out;
}

QColor mix_colors(const QColor& a, const QColor& b, double w) {
  const QColor ca = a.toRgb();
  const QColor cb = b.toRgb();
  w = std::isnan(w) ? 0.0 : std::clamp(w, 0.0, 1.0);
  const double alpha_a = ca.alphaF();
  const double alpha_b = cb.alphaF();
  // The weight is shifted towards the more opaque colour; for two opaque colours it stays w.
  double g = 2.0 * w - 1.0;
  const double d = alpha_a - alpha_b;
  // The product is -1 when all the weight lies on a fully transparent colour and the other is
  // opaque; the division would then be by zero, so g keeps its value. Otherwise, with w = 0.5, `a`
  // opaque and `b` fully transparent, g goes from 0 to 1: the channels come from `a` alone and the
  // alpha is 127.
  if (g * d != -1.0) g = (g + d) / (1.0 + g * d);
  const double o = (g + 1.0) / 2.0;
  auto channel = [o](int x, int y) { return unit_to_byte((x / 255.0) * o + (y / 255.0) * (1.0 - o)); };
  return QColor(channel(ca.red(), cb.red()), channel(ca.green(), cb.green()), channel(ca.blue(), cb.blue()),
                unit_to_byte(alpha_a * w + alpha_b * (1.0 - w)));
}

Theme::Theme(QObject* parent) : QObject(parent) {}

void Theme::set_dark(bool value) {
  // Writing the current value again emits nothing, so bindings are not run for no change.
  if (dark_ == value) return;
  dark_ = value;
  emit appearance_changed();
}

void Theme::set_color_safe(bool value) {
  if (color_safe_ == value) return;
  color_safe_ = value;
  emit appearance_changed();
}

void Theme::set_glass(bool value) {
  if (glass_ == value) return;
  glass_ = value;
  emit appearance_changed();
}

void Theme::set_glass_card_alpha(double value) {
  // NaN has to be dropped before the comparison below: it equals nothing, so once stored it would
  // make every later write look like a change.
  if (std::isnan(value)) return;
  value = std::clamp(value, 0.0, 1.0);
  // Compared after clamping, so writing 1.5 while 1.0 is stored emits nothing.
  if (glass_card_alpha_ == value) return;
  glass_card_alpha_ = value;
  emit glass_card_alpha_changed();
}

QString Theme::mono_font() const { return QString::fromLatin1(kMonoFont); }

QColor Theme::pick(std::uint32_t light_rgba, std::uint32_t dark_rgba) const {
  return rgba_color(dark_ ? dark_rgba : light_rgba);
}

QColor Theme::pick_safe(std::uint32_t light_rgba, std::uint32_t dark_rgba, std::uint32_t safe_light_rgba,
                        std::uint32_t safe_dark_rgba) const {
  return color_safe_ ? pick(safe_light_rgba, safe_dark_rgba) : pick(light_rgba, dark_rgba);
}

// The accent family.
QColor Theme::accent() const { return pick_safe(0x0e6f74ff, 0x4fb3b8ff, 0x0072b2ff, 0x56b4e9ff); }
QColor Theme::accent_tint() const { return pick_safe(0xd9eeefff, 0x15353aff, 0xdbeaf6ff, 0x12304aff); }
QColor Theme::accent_bright() const { return pick_safe(0x209993ff, 0x4fb3b8ff, 0x0072b2ff, 0x56b4e9ff); }
QColor Theme::accent_tint_soft() const { return pick_safe(0xe0f4f1ff, 0x14343aff, 0xe3f1fbff, 0x12304aff); }
QColor Theme::accent_text() const { return pick_safe(0x0b6b66ff, 0x7fd5cdff, 0x005a8cff, 0x8fcdf5ff); }
QColor Theme::accent_border() const { return pick_safe(0xb2e0d9ff, 0x235960ff, 0xb3d6f1ff, 0x1f5079ff); }
QColor Theme::accent_light() const { return pick_safe(0x68d3caff, 0x4fb3b8ff, 0x8cc8f0ff, 0x56b4e9ff); }
QColor Theme::on_accent() const { return pick_safe(0x003738ff, 0x161e25ff, 0x002b4aff, 0x161e25ff); }
QColor Theme::danger() const { return pick_safe(0xb3261eff, 0xef7a72ff, 0xc4500aff, 0xf28b5bff); }
QColor Theme::accent_soft() const {
  // `accent_bright` already follows `color_safe_`, so the dark branch needs no test of its own;
  // the light constants do.
  if (dark_) return mix_colors(accent_bright(), surface(), 0.8);
  return rgba_color(color_safe_ ? 0x7db4ddff : 0x79c9c1ff);
}
QColor Theme::surface_accent() const {
  if (dark_) return mix_colors(accent_bright(), surface(), 0.08);
  return rgba_color(color_safe_ ? 0xf4f9fdff : 0xf6fcfbff);
}

// The neutrals.
QColor Theme::window_bg() const { return pick(0xeceff3ff, 0x0f1519ff); }
QColor Theme::surface() const { return pick(0xffffffff, 0x161e25ff); }
QColor Theme::surface_hover() const { return pick(0xeef1f5ff, 0x1f2931ff); }
QColor Theme::text_primary() const { return pick(0x1b2530ff, 0xe6ecf0ff); }
QColor Theme::border() const { return pick(0xdce2e8ff, 0x2a3641ff); }
// In light mode red is 255 × 0.7 + 236 × 0.3 = 249.3, so 249; the whole colour is #F9FAFB.
QColor Theme::surface_soft() const { return mix_colors(surface(), window_bg(), 0.7); }
QColor Theme::panel_bg() const { return dark_ ? mix_colors(surface(), window_bg(), 0.7) : rgba_color(0xffffffff); }
QColor Theme::surface_sunken() const {
  return dark_ ? mix_colors(surface(), window_bg(), 0.25) : rgba_color(0xf7f9fbff);
}
QColor Theme::border_strong() const {
  return dark_ ? mix_colors(text_primary(), window_bg(), 0.38) : rgba_color(0xc9d1daff);
}
QColor Theme::text_faint() const { return mix_colors(text_primary(), window_bg(), dark_ ? 0.62 : 0.68); }
QColor Theme::text_muted() const {
  if (!dark_) return rgba_color(0x5b6b7aff);
  // The glass switch changes this colour in dark mode only; light mode has returned above.
  return rgba_color(glass_ ? 0xb8c5cfff : 0x93a3b0ff);
}

// The amber family.
QColor Theme::waiting_fill() const { return pick(0xda942cff, 0xe0a84aff); }
QColor Theme::waiting_tint() const { return pick(0xfdefd2ff, 0x3a2c12ff); }
QColor Theme::waiting_text() const { return pick(0x8f5300ff, 0xf0c070ff); }
QColor Theme::waiting_border() const { return pick(0xf1d099ff, 0x66491cff); }
QColor Theme::on_waiting() const { return pick(0x522e0bff, 0x161e25ff); }
QColor Theme::waiting_tint_soft() const { return pick(0xfdecd1ff, 0x3a2d14ff); }
QColor Theme::waiting_light() const { return pick(0xf7c15fff, 0xe0a84aff); }
QColor Theme::waiting_strong() const { return pick(0x784817ff, 0xe0a84aff); }
QColor Theme::surface_waiting() const {
  return dark_ ? mix_colors(waiting_fill(), surface(), 0.08) : rgba_color(0xfffaf2ff);
}
QColor Theme::waiting_soft() const {
  return dark_ ? mix_colors(waiting_fill(), surface(), 0.8) : rgba_color(0xeabd70ff);
}

}  // namespace vl::ui
