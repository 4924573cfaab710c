// test-label: ui
// test-links: vl-app vl-ui vl-uiplugin Qt6::Quick Qt6::Test
// The root window rendered offscreen with fixture rows: its background, new-note button, pin
// button, tooltip bubble and overlays, in the light and the dark glass look. Each state is
// written as a PNG into the build folder (ui-snapshots/) for a person to look at, and the
// pixels that the window draws itself are checked. No QML warning may appear on the way. The
// shadows of cards and tooltip come without the toolkit's shader compiler.
#include "app/bridge/board_window_handle.h"
#include "app/ui/globals/ui_labels.h"
#include "tests/app/ui/root_window_fixture.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using vl::app::BoardWindowHandle;
using vl::ui::UiLabel;

std::vector<std::string>& qml_warnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

// Warnings of the interface's own files (binding loops, unknown properties, failed images);
// the offscreen platform's own notes are not ours.
void record_warning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg && message.contains(QLatin1String("qrc:/"))) {
    qml_warnings().push_back(message.toStdString());
  }
}

class BoardWindowSnapshotTest : public vl::test::RootWindowFixture {
 protected:
  void SetUp() override {
    qml_warnings().clear();
    previous_ = qInstallMessageHandler(record_warning);
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    RootWindowFixture::SetUp();
    w_.set_ui_text(UiLabel::new_note_title, "New note");
    w_.set_ui_text(UiLabel::new_note_hint, "New note — press Space on the board");
    w_.set_ui_text(UiLabel::pinned_tip, "Pinned — click to let it close again");
    w_.set_grid_columns(5);
    std::vector<vl::app::ProjectCard> cards(3);
    for (std::size_t i = 0; i < cards.size(); ++i) {
      cards[i].name = "project-" + std::to_string(i);
      cards[i].folder = "/home/dev/project-" + std::to_string(i);
      cards[i].registered = true;
    }
    w_.set_cards(cards);
    w_.set_extras_count(3);
  }
  void TearDown() override {
    RootWindowFixture::TearDown();
    qInstallMessageHandler(previous_);
    EXPECT_TRUE(qml_warnings().empty()) << qml_warnings().front();
  }

  // Shows the window, waits for a frame and writes it as ui-snapshots/<name>.png.
  QImage render(const char* name) {
    w_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w_.window(), 30000));
    QTest::qWait(50);  // let the scene graph draw the children made in this turn
    QImage image = w_.snapshot();
    EXPECT_FALSE(image.isNull());
    const QString folder = QStringLiteral(VL_BINARY_DIR "/ui-snapshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + "/" + name + ".png")) << name;
    return image;
  }

  QtMessageHandler previous_ = nullptr;
};

std::string hex(QRgb pixel) { return QColor::fromRgba(pixel).name(QColor::HexArgb).toStdString(); }

TEST_F(BoardWindowSnapshotTest, LightBoardWithPinAndTooltip) {
  w_.set_notes_shown(false);
  w_.set_board_pinned(true);
  w_.set_tooltip_text("Pinned — click to let it close again");
  w_.set_tooltip_x(838);
  w_.set_tooltip_y(33);
  const QImage image = render("board_window_light");
  ASSERT_EQ(image.size(), QSize(900, 272));
  EXPECT_EQ(hex(image.pixel(400, 21)), "#ffeceff3");  // the window background, in the header
  EXPECT_EQ(hex(image.pixel(840, 21)), "#ffd9eeef");   // the pin button's accent tint
  // The tooltip stays 6 px inside the right edge; its body is the dark bubble.
  EXPECT_EQ(hex(image.pixel(890, 50)), "#ff1b2530");
  EXPECT_EQ(hex(image.pixel(895, 50)), "#ffeceff3");
}

TEST_F(BoardWindowSnapshotTest, DarkGlassWhileComposing) {
  w_.set_theme_dark(true);
  w_.set_theme_glass(true);
  w_.set_notes_shown(true);
  w_.set_composing(true);
  const QImage image = render("board_window_dark_glass_composing");
  ASSERT_EQ(image.size(), QSize(1168, 272));
  // The new-note button keeps the accent tint while the dialog is open.
  EXPECT_EQ(hex(image.pixel(1136, 21)).substr(3), "15353a");
}

TEST_F(BoardWindowSnapshotTest, DarkComposingDimsTheBoard) {
  w_.set_theme_dark(true);
  w_.set_notes_shown(false);
  w_.set_composing(true);
  const QImage image = render("board_window_dark_composing");
  // #0F1519 under black at alpha 46.
  const QColor dimmed = QColor::fromRgba(image.pixel(100, 200));  // beside the dialog
  EXPECT_LT(dimmed.red(), 0x0f);
  EXPECT_LT(dimmed.blue(), 0x19);
}

// Whether a library whose file name holds `name` is mapped into this process.
bool library_loaded(const char* name) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  return maps.readAll().contains(name);
}

// A suite of its own, so that its process has shown no glass backdrop (whose gradient still
// comes from the compatibility effects) before.
class BoardShadowTest : public BoardWindowSnapshotTest {};

TEST_F(BoardShadowTest, ShadowsAndTooltipDrawWithoutTheShaderCompiler) {
  std::vector<vl::app::ProjectCard> cards(2);
  for (std::size_t i = 0; i < cards.size(); ++i) {
    cards[i].name = "project-" + std::to_string(i);
    cards[i].folder = "/home/dev/project-" + std::to_string(i);
    cards[i].registered = true;
  }
  // A running card is raised: it has a shadow; the idle one has none.
  cards[0].status = "running";
  cards[0].has_session = true;
  cards[1].status = "idle";
  w_.set_cards(cards);
  w_.set_tooltip_text("Pinned — click to let it close again");
  w_.set_tooltip_x(400);
  w_.set_tooltip_y(200);
  const QImage image = render("board_window_light_shadows");
  ASSERT_FALSE(image.isNull());
  // A glow whose shader failed to load would have warned (checked in TearDown); the effects
  // library and the shader compiler it brings are not loaded for the board's own glows.
  EXPECT_FALSE(library_loaded("libQt6ShaderTools")) << "the shader compiler is loaded";
  EXPECT_FALSE(library_loaded("qtgraphicaleffects")) << "the compatibility effects are loaded";
}

}  // namespace
