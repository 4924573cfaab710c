// test-label: app
// test-links: vl-app Qt6::Gui
// The window snapshot's PNG: the chunk layout and its checks, stored zlib blocks split at
// 65,535 bytes, a file that a standard PNG reader decodes to the same pixels, and a file that
// cannot be written; and the developer view's names: unknown ones change nothing.
#include "app/runtime/snapshot.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shared/fs.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(WindowSnapshot, ChecksumsAndChunksFollowThePngLayout) {
  EXPECT_EQ(crc32_of(bytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(adler32_of(bytes("Wikipedia")), 0x11E60398u);
  EXPECT_EQ(adler32_of({}), 1u);

  std::vector<std::uint8_t> end;
  write_png_chunk(end, "IEND", {});
  EXPECT_EQ(end, (std::vector<std::uint8_t>{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));

  std::vector<std::uint8_t> chunk = {1, 2};
  write_png_chunk(chunk, "tEXt", bytes("ab"));
  ASSERT_EQ(chunk.size(), 2u + 4 + 4 + 2 + 4);
  EXPECT_EQ(std::vector<std::uint8_t>(chunk.begin() + 2, chunk.begin() + 6), (std::vector<std::uint8_t>{0, 0, 0, 2}));
  const std::uint32_t crc = crc32_of(bytes("tEXtab"));
  EXPECT_EQ(std::vector<std::uint8_t>(chunk.end() - 4, chunk.end()),
            (std::vector<std::uint8_t>{static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                                       static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)}));
}

TEST(WindowSnapshot, LargeImagesSplitIntoStoredBlocksThatAReaderDecodes) {
  // 200 × 100 pixels: 100 rows of 801 bytes, 80,100 raw bytes, two stored blocks.
  const std::uint32_t w = 200, h = 100;
  std::vector<std::uint8_t> rgba(w * h * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 800);
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  const std::vector<std::uint8_t> png = encode_png(w, h, rgba);

  // Signature, IHDR of 13 bytes, then IDAT: zlib header 78 01 and a first, not-final block of
  // 65,535 bytes (its length and the length's complement, little-endian).
  ASSERT_GT(png.size(), 8u + 25 + 8 + 2 + 5);
  EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  EXPECT_EQ(std::vector<std::uint8_t>(png.begin() + 24, png.begin() + 29), (std::vector<std::uint8_t>{8, 6, 0, 0, 0}));
  const std::size_t idat = 8 + 25;
  EXPECT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
  const std::size_t z = idat + 8;
  EXPECT_EQ(std::vector<std::uint8_t>(png.begin() + z, png.begin() + z + 7),
            (std::vector<std::uint8_t>{0x78, 0x01, 0, 0xFF, 0xFF, 0, 0}));
  const std::size_t second = z + 2 + 5 + 65535;
  EXPECT_EQ(png[second], 1);  // the last block
  const std::size_t rest = 80100 - 65535;
  EXPECT_EQ(png[second + 1] | (png[second + 2] << 8), static_cast<int>(rest));

  QImage image;
  ASSERT_TRUE(image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
  ASSERT_EQ(image.width(), 200);
  ASSERT_EQ(image.height(), 100);
  const QImage decoded = image.convertToFormat(QImage::Format_RGBA8888);
  for (std::uint32_t y = 0; y < h; y += 33) {
    for (std::uint32_t x = 0; x < w; x += 41) {
      const std::uint8_t* p = decoded.constScanLine(static_cast<int>(y)) + x * 4;
      const std::size_t i = (y * w + x) * 4;
      EXPECT_EQ(std::vector<std::uint8_t>(p, p + 4), std::vector<std::uint8_t>(rgba.begin() + i, rgba.begin() + i + 4))
          << x << "," << y;
    }
  }
}

TEST(WindowSnapshot, AFileIsWrittenOrTheFailureSaysWhy) {
  test::TempDir dir;
  QImage image(3, 2, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(10, 20, 30, 255));
  const std::string path = dir.at("shot.png");
  ASSERT_TRUE(write_png_file(image, path));
  QImage back(QString::fromStdString(path));
  ASSERT_EQ(back.size(), QSize(3, 2));
  EXPECT_EQ(back.pixelColor(2, 1), QColor(10, 20, 30, 255));

  EXPECT_FALSE(write_png_file(image, dir.at("missing/shot.png")));
  EXPECT_FALSE(write_png_file(QImage(), dir.at("empty.png")));
  EXPECT_FALSE(path_exists(dir.at("empty.png")));
}

TEST(WindowSnapshot, ViewNamesOutsideTheTableChangeNothing) {
  const UiContext context;
  for (const char* value : {"", "nothing", "arrange:1", "ARRANGE", " arrange", "update:x"}) {
    EXPECT_FALSE(prepare_dev_view(context, value)) << value;
  }
}

}  // namespace
}  // namespace vl::app
