// test-label: ui
// test-links: vl-ui Qt6::Gui Qt6::Test
// The `Theme` palette byte for byte in the light, dark and colour-safe looks (the derived
// colours must equal the design's values exactly), the colour rules behind it, the default
// text colour of `StylePalette`, and the embedded icons.
#include "app/ui/globals/icons.h"
#include "app/ui/globals/style_palette.h"
#include "app/ui/globals/theme.h"
#include "tests/app/ui/quick_app.h"

#include <QByteArray>
#include <QImage>
#include <QPalette>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using vl::ui::Theme;

// QColor writes the alpha first and the digits in lower case, and expected strings must match that
// letter for letter. The literals given to `rgba_color` put the alpha last, so 0x0e6f74ff there is
// "#ff0e6f74" here.
std::string hex(const QColor& color) { return color.name(QColor::HexArgb).toStdString(); }

// Reads the colour through the meta-object by its property name, so a name in the table that the
// theme does not declare gives an invalid variant and fails here with that name. The check does
// not stop the test; the rows after it still run.
std::string colour_of(const Theme& theme, const char* name) {
  const QVariant value = theme.property(name);
  EXPECT_TRUE(value.isValid()) << name;
  return hex(value.value<QColor>());
}

// One property with its expected value in each look. The table fills the fields by position, so
// the order light, dark, colour-safe light, colour-safe dark must hold in every row.
struct Row {
  const char* name;
  const char* light;
  const char* dark;
  const char* safe_light;
  const char* safe_dark;
};

// #AARRGGBB, as QColor names them.
const std::vector<Row> kPalette = {
    {"accent", "#ff0e6f74", "#ff4fb3b8", "#ff0072b2", "#ff56b4e9"},
    {"accent_tint", "#ffd9eeef", "#ff15353a", "#ffdbeaf6", "#ff12304a"},
    {"window_bg", "#ffeceff3", "#ff0f1519", "#ffeceff3", "#ff0f1519"},
    {"surface_soft", "#fff9fafb", "#ff141b21", "#fff9fafb", "#ff141b21"},
    {"panel_bg", "#ffffffff", "#ff141b21", "#ffffffff", "#ff141b21"},
    {"border_strong", "#ffc9d1da", "#ff61676b", "#ffc9d1da", "#ff61676b"},
    {"surface_sunken", "#fff7f9fb", "#ff11171c", "#fff7f9fb", "#ff11171c"},
    {"surface_accent", "#fff6fcfb", "#ff1b2a31", "#fff4f9fd", "#ff1b2a35"},
    {"surface_waiting", "#fffffaf2", "#ff262928", "#fffffaf2", "#ff262928"},
    {"danger", "#ffb3261e", "#ffef7a72", "#ffc4500a", "#fff28b5b"},
    {"text_primary", "#ff1b2530", "#ffe6ecf0", "#ff1b2530", "#ffe6ecf0"},
    {"border", "#ffdce2e8", "#ff2a3641", "#ffdce2e8", "#ff2a3641"},
    {"text_muted", "#ff5b6b7a", "#ff93a3b0", "#ff5b6b7a", "#ff93a3b0"},
    {"text_faint", "#ff5e666e", "#ff949a9e", "#ff5e666e", "#ff949a9e"},
    {"accent_bright", "#ff209993", "#ff4fb3b8", "#ff0072b2", "#ff56b4e9"},
    {"accent_tint_soft", "#ffe0f4f1", "#ff14343a", "#ffe3f1fb", "#ff12304a"},
    {"accent_text", "#ff0b6b66", "#ff7fd5cd", "#ff005a8c", "#ff8fcdf5"},
    {"accent_border", "#ffb2e0d9", "#ff235960", "#ffb3d6f1", "#ff1f5079"},
    {"accent_soft", "#ff79c9c1", "#ff44959b", "#ff7db4dd", "#ff4996c2"},
    {"accent_light", "#ff68d3ca", "#ff4fb3b8", "#ff8cc8f0", "#ff56b4e9"},
    {"on_accent", "#ff003738", "#ff161e25", "#ff002b4a", "#ff161e25"},
    {"surface", "#ffffffff", "#ff161e25", "#ffffffff", "#ff161e25"},
    {"surface_hover", "#ffeef1f5", "#ff1f2931", "#ffeef1f5", "#ff1f2931"},
    {"waiting_fill", "#ffda942c", "#ffe0a84a", "#ffda942c", "#ffe0a84a"},
    {"waiting_tint", "#fffdefd2", "#ff3a2c12", "#fffdefd2", "#ff3a2c12"},
    {"waiting_text", "#ff8f5300", "#fff0c070", "#ff8f5300", "#fff0c070"},
    {"waiting_border", "#fff1d099", "#ff66491c", "#fff1d099", "#ff66491c"},
    {"waiting_soft", "#ffeabd70", "#ffb88c43", "#ffeabd70", "#ffb88c43"},
    {"on_waiting", "#ff522e0b", "#ff161e25", "#ff522e0b", "#ff161e25"},
    {"waiting_tint_soft", "#fffdecd1", "#ff3a2d14", "#fffdecd1", "#ff3a2d14"},
    {"waiting_light", "#fff7c15f", "#ffe0a84a", "#fff7c15f", "#ffe0a84a"},
    {"waiting_strong", "#ff784817", "#ffe0a84a", "#ff784817", "#ffe0a84a"},
};

// One theme serves all rows and walks the looks by flipping one switch at a time: light, dark,
// colour-safe dark, colour-safe light. Colours therefore have to follow each switch in both
// directions, not just come out right on a fresh object.
TEST(ThemePaletteTest, EveryColourInEveryLook) {
  Theme theme;
  for (const Row& row : kPalette) {
    theme.set_dark(false);
    // The row before ends light but colour-safe, so without this reset the next row would compare
    // its plain light value with the colour-safe one.
    theme.set_color_safe(false);
    EXPECT_EQ(colour_of(theme, row.name), row.light) << row.name << " light";
    theme.set_dark(true);
    EXPECT_EQ(colour_of(theme, row.name), row.dark) << row.name << " dark";
    theme.set_color_safe(true);
    EXPECT_EQ(colour_of(theme, row.name), row.safe_dark) << row.name << " colour-safe dark";
    theme.set_dark(false);
    EXPECT_EQ(colour_of(theme, row.name), row.safe_light) << row.name << " colour-safe light";
  }
  // Every colour property of the global is in the table.
  std::set<std::string> listed;
  for (const Row& row : kPalette) listed.insert(row.name);
  const QMetaObject* meta = theme.metaObject();
  // Starting at the offset leaves out the properties inherited from the base class. The loop above
  // catches a table name the theme lacks; this one catches a theme colour the table lacks, so a
  // new colour property needs a row too.
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    if (meta->property(i).metaType() == QMetaType::fromType<QColor>()) {
      EXPECT_TRUE(listed.contains(meta->property(i).name())) << meta->property(i).name();
    }
  }
}

// The light muted text keeps its table value under glass, while the dark one goes from #ff93a3b0
// to #ffb8c5cf. The window background stands in for the other dark colours and keeps its table
// value.
TEST(ThemePaletteTest, GlassChangesOnlyTheDarkMutedText) {
  Theme theme;
  theme.set_glass(true);
  EXPECT_EQ(hex(theme.text_muted()), "#ff5b6b7a");
  theme.set_dark(true);
  EXPECT_EQ(hex(theme.text_muted()), "#ffb8c5cf");
  EXPECT_EQ(hex(theme.window_bg()), "#ff0f1519");
  EXPECT_TRUE(theme.glass());
  EXPECT_FALSE(theme.light());
  EXPECT_DOUBLE_EQ(theme.border_width(), 1.0);
  EXPECT_EQ(theme.mono_font(), "DejaVu Sans Mono");
}

TEST(ThemePaletteTest, SwitchesNotifyOnlyWhenTheyChange) {
  Theme theme;
  QSignalSpy appearance(&theme, &Theme::appearance_changed);
  QSignalSpy alpha(&theme, &Theme::glass_card_alpha_changed);
  theme.set_dark(true);
  theme.set_dark(true);
  theme.set_color_safe(true);
  theme.set_glass(false);
  // Two signals from four calls: the first `set_dark` and `set_color_safe` change something, while
  // the repeated `set_dark` and turning off a glass that is already off stay silent.
  EXPECT_EQ(appearance.count(), 2);
  // 0.44 is the value a new theme already holds, so setting it sends no signal.
  theme.set_glass_card_alpha(0.44);
  EXPECT_EQ(alpha.count(), 0);
  // NaN compares unequal to everything, itself included, so a plain "has it changed" test would
  // let it in. It has to be dropped with the old value kept.
  theme.set_glass_card_alpha(std::nan(""));
  EXPECT_DOUBLE_EQ(theme.glass_card_alpha(), 0.44);
  // Values above the range are clamped to 1.0. This is the only one of the three alpha calls that
  // notifies.
  theme.set_glass_card_alpha(2.0);
  EXPECT_DOUBLE_EQ(theme.glass_card_alpha(), 1.0);
  EXPECT_EQ(alpha.count(), 1);
}

TEST(ThemePaletteTest, AlphaAndMixRoundAnExactHalfDown) {
  struct Case {
    double value;
    int byte;
  };
  // Rounding is to the nearest byte, and only an exact half goes down: 0.5 × 255 = 127.5 gives
  // 127, while 0.23 × 255 = 58.65 still goes up to 59. Inputs outside 0 to 1 are clamped first.
  for (const Case& c : std::vector<Case>{{0.5, 127}, {0.0, 0}, {1.0, 255}, {0.8, 204}, {0.15, 38},
                                         {0.46 / 2, 59}, {-1.0, 0}, {3.0, 255}}) {
    EXPECT_EQ(vl::ui::unit_to_byte(c.value), c.byte) << c.value;
  }
  Theme theme;
  // Alpha is replaced, not multiplied.
  EXPECT_EQ(hex(theme.with_alpha(vl::ui::rgba_color(0x0e6f7480), 0.5)), "#7f0e6f74");
  // Opaque mixes are per channel: 0.5 × 0x01 + 0.5 × 0x00 is exactly a half and goes down.
  EXPECT_EQ(hex(theme.mix(vl::ui::rgba_color(0x010203ff), vl::ui::rgba_color(0x000000ff), 0.5)), "#ff000101");
  // The weight belongs to the first colour. Red: 0.88 × 14 + 0.12 × 27 = 15.56, which rounds to 16
  // (0x10); green comes to 102.12 (0x66) and blue to 107.84 (0x6c).
  EXPECT_EQ(hex(theme.mix(vl::ui::rgba_color(0x0e6f74ff), vl::ui::rgba_color(0x1b2530ff), 0.88)), "#ff10666c");
  // The weight is clamped; a translucent colour gives way to the opaque one.
  EXPECT_EQ(hex(theme.mix(vl::ui::rgba_color(0xff0000ff), vl::ui::rgba_color(0x0000ffff), 7.0)), "#ffff0000");
  // The red here has alpha 0, so it must add nothing to the hue: the result is pure blue at half
  // alpha (127.5 goes down to 127). Averaging the channels without regard to alpha would leave a
  // purple tinge.
  const QColor half = theme.mix(vl::ui::rgba_color(0xff000000), vl::ui::rgba_color(0x0000ffff), 0.5);
  EXPECT_EQ(half.alpha(), 127);
  EXPECT_EQ(half.red(), 0);
  EXPECT_EQ(half.blue(), 255);
}

// The scheme is read from the application's palette, so the application must exist first. An
// unknown scheme gets the same translucent black as the light one. The test counts on the palette
// being light when it starts.
TEST(StylePaletteTest, ForegroundFollowsTheSchemeOfTheApplicationPalette) {
  vl::test::quick_app();
  EXPECT_EQ(hex(vl::ui::StylePalette::foreground_for(vl::ui::StylePalette::ColorScheme::Unknown)), "#e6000000");
  vl::ui::StylePalette palette;
  QSignalSpy changed(&palette, &vl::ui::StylePalette::scheme_changed);
  const QPalette original = QGuiApplication::palette();
  EXPECT_EQ(palette.color_scheme(), vl::ui::StylePalette::ColorScheme::Light);
  EXPECT_EQ(hex(palette.foreground()), "#e6000000");
  QPalette dark = original;
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
  QGuiApplication::setPalette(dark);
  // Only that a signal arrives is fixed, not how many one palette change may cause.
  EXPECT_GE(changed.count(), 1);
  EXPECT_EQ(palette.color_scheme(), vl::ui::StylePalette::ColorScheme::Dark);
  EXPECT_EQ(hex(palette.foreground()), "#ffffffff");
  // The palette is shared by the whole process, so it has to be put back or later tests would run
  // dark. Going back also shows that the scheme follows in both directions.
  QGuiApplication::setPalette(original);
  EXPECT_EQ(palette.color_scheme(), vl::ui::StylePalette::ColorScheme::Light);
}

// Undoes the data URL and renders the SVG, which needs Qt's SVG image plugin at run time. A
// failure is reported here but does not stop the caller, which then gets a null image.
QImage decode(const QUrl& url) {
  const QString text = url.toString();
  const QString prefix = QStringLiteral("data:image/svg+xml;base64,");
  EXPECT_TRUE(text.startsWith(prefix)) << text.left(40).toStdString();
  const QByteArray svg = QByteArray::fromBase64(text.mid(prefix.size()).toLatin1());
  QImage image;
  EXPECT_TRUE(image.loadFromData(svg, "SVG")) << svg.toStdString();
  return image;
}

TEST(IconsTest, LinkKindsAreExactAndEveryIconIsADrawableSvg) {
  vl::test::quick_app();
  vl::ui::Icons icons;
  // An unknown kind yields the fallback icon, so comparing with it tells whether a kind was
  // recognised.
  const QString fallback = vl::ui::link_kind_svg(QStringLiteral("other"));
  std::set<QString> seen;
  for (const char* kind : {"appstore", "googleplay", "expo", "vercel", "supabase", "firebase", "googlecloud", "aws",
                           "cloudflare", "sentry", "figma", "notion", "linear", "github", "git", "home"}) {
    const QString svg = vl::ui::link_kind_svg(QString::fromLatin1(kind));
    EXPECT_NE(svg, fallback) << kind;
    // `insert` reports false when the same SVG text is already in the set, which catches two kinds
    // sharing one drawing.
    EXPECT_TRUE(seen.insert(svg).second) << kind << " repeats another icon";
    const QImage image = decode(icons.link_kind(QString::fromLatin1(kind)));
    EXPECT_EQ(image.size(), QSize(16, 16)) << kind;
  }
  // Kinds match whole and exactly: other capitals, a longer word that begins with a known kind, an
  // empty string and a trailing space all end in the fallback.
  for (const char* kind : {"GitHub", "gitlab", "", "home "}) {
    EXPECT_EQ(vl::ui::link_kind_svg(QString::fromLatin1(kind)), fallback) << '"' << kind << '"';
  }
  EXPECT_TRUE(vl::ui::link_kind_svg(QStringLiteral("home")).contains(QLatin1String("#8d9099")));
}

// The colour of every opaque pixel of an icon, and whether it has any.
std::set<std::string> opaque_colours(const QImage& icon) {
  const QImage image = icon.convertToFormat(QImage::Format_ARGB32);
  std::set<std::string> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Antialiased edges are partly transparent, and their colour can be off by rounding, so only
      // fully opaque pixels count.
      if (c.alpha() == 255) colours.insert(hex(c));
    }
  }
  return colours;
}

TEST(IconsTest, TintedIconsDrawInTheirColour) {
  vl::test::quick_app();
  vl::ui::Icons icons;
  // Equality with a set of one colour checks two things: nothing is drawn in another colour, and
  // at least one solid pixel exists, since a blank icon would give an empty set.
  EXPECT_EQ(opaque_colours(decode(icons.pin(vl::ui::rgba_color(0x0e6f74ff)))), std::set<std::string>{"#ff0e6f74"});
  EXPECT_FALSE(decode(icons.compose(vl::ui::rgba_color(0x5b6b7aff))).isNull());
  // The link icons of the cards: the grey glyphs and the black marks alike take the colour.
  for (const char* kind : {"github", "git", "home", "vercel", "link"}) {
    EXPECT_EQ(opaque_colours(decode(icons.tinted_link_kind(QString::fromLatin1(kind), vl::ui::rgba_color(0x5b6b7aff)))),
              std::set<std::string>{"#ff5b6b7a"})
        << kind;
  }
}

}  // namespace
