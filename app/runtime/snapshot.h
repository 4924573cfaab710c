// The developer view and the window snapshot, for screenshots and manual checks.
//
// VORLANE_SHOW_ON_START makes start-up call show_dev_view 0.2 s after the loop starts: it
// shows the board ("1" also activates it, any other value such as "quiet" does not), then
// prepares the view named by VORLANE_SHOW_VIEW (kDevViews: the names of the views that exist;
// any other value changes nothing), and when VORLANE_SNAPSHOT names a file it saves a picture
// of the window there 0.2 s later and quits.
//
// The picture is a PNG of the window's pixels in 8-bit RGBA, written without an image
// library: its image data is a zlib stream of stored (uncompressed) blocks.
//
// User-interface thread only, except the encoders, which are pure.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/state.h"
#include "core/shared/error.h"

class QImage;

namespace vl::app {

// ---- encoders (pure) ---------------------------------------------------------------------

// CRC-32 of PNG and zlib (reflected polynomial 0xEDB88320, start and end complemented).
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes);
// Adler-32 of zlib.
std::uint32_t adler32_of(std::span<const std::uint8_t> bytes);

// Appends one PNG chunk: the data length (32-bit big-endian), the four type letters, the
// data, and the CRC-32 of type and data (big-endian).
void write_png_chunk(std::vector<std::uint8_t>& buffer, std::string_view type, std::span<const std::uint8_t> data);

// The PNG file of a `width` × `height` image from its rows of RGBA bytes, top to bottom
// (`rgba` holds width × height × 4 bytes): signature, IHDR (depth 8, colour type 6), one
// IDAT holding a zlib stream of stored blocks of at most 65,535 bytes each (every row led by
// filter byte 0), IEND.
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

// Writes `image` (converted to non-premultiplied RGBA) as a PNG at `path` (created or
// truncated, mode 0666 before the process's file-creation mask). Fails for a null image or
// when the file cannot be written.
Status write_png_file(const QImage& image, const std::string& path);

// ---- the developer view ------------------------------------------------------------------

// One value of VORLANE_SHOW_VIEW: its name, and whether it takes an argument after ":" (a
// decimal index or a folder); `prepare` gets that argument (empty without one).
struct DevView {
  std::string_view name;
  bool takes_argument = false;
  std::function<void(const UiContext& context, std::string_view argument)> prepare;
};

// The views that can be prepared, one row each.
const std::vector<DevView>& dev_views();

// Prepares the view that `value` names ("arrange", "menu:2", ...); false when it names none
// of dev_views() (then nothing changes).
bool prepare_dev_view(const UiContext& context, std::string_view value);

// The body of the developer-view timer (`mode` is VORLANE_SHOW_ON_START's value).
void show_dev_view(const UiContext& context, std::string_view mode);

// Saves the picture of the window at `path` (a failure goes to standard error as
// "찍지 못했다: …"), then asks the event loop to quit in every case.
void save_window_snapshot(const BoardWindowHandle& window, const std::string& path);

}  // namespace vl::app
