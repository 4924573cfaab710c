#include "app/ui/globals/theme.h"

#include <algorithm>
#include <cmath>

namespace vl::ui {

namespace {

QColor pick(bool dark, std::uint32_t light_rgba, std::uint32_t dark_rgba) {
  return rgba_color(dark ? dark_rgba : light_rgba);
}

}  // namespace

Theme::Theme(QObject* parent) : QObject(parent) {}

void Theme::set_dark(bool value) {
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
  if (std::isnan(value)) return;
  value = std::clamp(value, 0.0, 1.0);
  if (glass_card_alpha_ == value) return;
  glass_card_alpha_ = value;
  emit glass_card_alpha_changed();
}

QString Theme::mono_font() const { return QString::fromLatin1(kMonoFont); }

QColor Theme::accent() const {
  return color_safe_ ? pick(dark_, 0x0072b2ff, 0x56b4e9ff) : pick(dark_, 0x0e6f74ff, 0x4fb3b8ff);
}

QColor Theme::accent_tint() const {
  return color_safe_ ? pick(dark_, 0xdbeaf6ff, 0x12304aff) : pick(dark_, 0xd9eeefff, 0x15353aff);
}

QColor Theme::muted() const {
  if (dark_ && glass_) return rgba_color(0xb8c5cfff);
  return pick(dark_, 0x5b6b7aff, 0x93a3b0ff);
}

QColor Theme::window_background() const {
  if (glass_) return rgba_color(0x00000000);
  return pick(dark_, 0xeceff3ff, 0x0f1519ff);
}

}  // namespace vl::ui
