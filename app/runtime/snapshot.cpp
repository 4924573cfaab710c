/*
 * Puts the board into a named demonstration state and saves its window as an uncompressed PNG.
 * show_dev_view shows the board, lets prepare_dev_view pick a row of the dev_views table, and then
 * starts shoot_when_settled, which re-arms itself through short timers until the window is quiet
 * or the time limit has passed. save_window_snapshot then sends the pixels through write_png_file
 * and encode_png and ends the event loop. The view has to be prepared before the waiting starts,
 * so that the jobs it triggers are waited for. State borrows are kept short and end before the
 * refresh or open calls that receive the same state.
 */
#include "app/runtime/snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <QQuickWindow>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/ui_thread.h"
#include "app/board/banner.h"
#include "app/board/board_window.h"
#include "app/board/history_view.h"
#include "app/board/link_actions.h"
#include "app/board/refresh.h"
#include "app/board/settings_view.h"
#include "core/shared/env.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"

namespace vl::app {

namespace {

using namespace std::chrono_literals;

// Most significant byte first, as PNG's lengths and checksums and zlib's closing checksum need:
// 258 is appended as 00 00 01 02.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// The guard of every timer body here: the window alive, on its thread.
bool can_act(const UiContext& context) {
  return std::this_thread::get_id() == context.ui_thread && context.root_window.alive();
}

}  // namespace

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    // The subtraction turns the low bit into a mask: 1 gives all ones, so the polynomial is mixed
    // in, and 0 gives zero, so only the shift remains.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Reducing after each byte keeps both sums below 65521, so neither the additions nor the final
// shift overflow 32 bits. A single byte 01 gives a = 2 and b = 2, hence 0x00020002; empty input
// gives 1.
std::uint32_t adler32_of(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kMod = 65521;
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : bytes) {
    a = (a + byte) % kMod;
    b = (b + a) % kMod;
  }
  return (b << 16) | a;
}

void write_png_chunk(std::vector<std::uint8_t>& buffer, std::string_view type, std::span<const std::uint8_t> data) {
  put_u32(buffer, static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written, because the CRC covers the type and data but not the
  // length. An empty chunk such as IEND still gets a CRC, over its four letters.
  const std::size_t start = buffer.size();
  buffer.insert(buffer.end(), type.begin(), type.end());
  buffer.insert(buffer.end(), data.begin(), data.end());
  put_u32(buffer, crc32_of(std::span(buffer).subspan(start)));
}

// The caller must supply all width × height × 4 bytes, since the row slices below are not checked
// against the span's size. A 2 × 1 image has 8 bytes per row and makes 9 raw bytes with the filter
// byte.
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> raw;
  raw.reserve((row_bytes + 1) * height);
  for (std::uint32_t row = 0; row < height; ++row) {
    raw.push_back(0);
    auto line = rgba.subspan(row * row_bytes, row_bytes);
    raw.insert(raw.end(), line.begin(), line.end());
  }

  // The two-byte zlib header: deflate with a 32 KiB window, the second byte making the pair
  // divisible by 31 (0x7801 = 31 × 991), which decoders check.
  std::vector<std::uint8_t> zlib = {0x78, 0x01};
  std::size_t at = 0;
  // The body runs at least once, so even empty input yields a block marked final, without which
  // the stream would have no end. 70,000 raw bytes become a block of 65,535 with flag 0 and one of
  // 4,465 with flag 1.
  do {
    const std::size_t size = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + size == raw.size();
    zlib.push_back(last ? 1 : 0);
    // Stored blocks give their length low byte first, the opposite of put_u32, followed by its
    // complement as a check: 4,465 (0x1171) is written as 71 11 8E EE.
    zlib.push_back(static_cast<std::uint8_t>(size));
    zlib.push_back(static_cast<std::uint8_t>(size >> 8));
    zlib.push_back(static_cast<std::uint8_t>(~size));
    zlib.push_back(static_cast<std::uint8_t>(~size >> 8));
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                raw.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  } while (at < raw.size());
  // Computed over the raw rows with their filter bytes, not over the block headers, because zlib
  // checks the data as it is after unpacking.
  put_u32(zlib, adler32_of(raw));

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put_u32(header, width);
  put_u32(header, height);
  // After depth and colour type come compression method, filter method and interlacing, all zero;
  // zero is the only value PNG defines for the first two, and the last means rows in plain order.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  write_png_chunk(png, "IHDR", header);
  write_png_chunk(png, "IDAT", zlib);
  write_png_chunk(png, "IEND", {});
  return png;
}

Status write_png_file(const QImage& image, const std::string& path) {
  if (image.isNull()) return fail(ErrorKind::Unavailable, "the window has no picture");
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  std::vector<std::uint8_t> pixels;
  pixels.reserve(static_cast<std::size_t>(rgba.width()) * rgba.height() * 4);
  for (int y = 0; y < rgba.height(); ++y) {
    // Rows are fetched one at a time and cut to width × 4 bytes, so the packed result does not
    // depend on the image's own row stride.
    const auto* line = rgba.constScanLine(y);
    pixels.insert(pixels.end(), line, line + static_cast<std::size_t>(rgba.width()) * 4);
  }
  const std::vector<std::uint8_t> png =
      encode_png(static_cast<std::uint32_t>(rgba.width()), static_cast<std::uint32_t>(rgba.height()), pixels);

  // Opened only once the whole PNG is in memory, so a null image leaves an existing file at this
  // path untouched.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail_io("open", path, errno);
  std::size_t written = 0;
  // write may accept only part of the data, so the loop goes on from the bytes already taken. An
  // interrupted call is repeated, and a result of zero counts as failure so that the loop cannot
  // spin forever.
  while (written < png.size()) {
    const ssize_t n = ::write(fd, png.data() + written, png.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Kept before close, which may overwrite errno.
      const int err = errno;
      ::close(fd);
      return fail_io("write", path, err);
    }
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a delayed write error only at close, so success is returned only
  // after it.
  if (::close(fd) != 0) return fail_io("close", path, errno);
  return {};
}

namespace {

// A decimal index ("0", "12"); none for anything else.
std::optional<std::size_t> decimal_index(std::string_view text) {
  // Nine digits at most, so the largest value, 999,999,999, fits the int that open_card_popover
  // casts it to. Leading zeros are accepted: "007" gives 7.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

void show_settings_page(const UiContext& context, std::string_view page) {
  BoardWindowHandle window = context.root_window;
  // The contents are refreshed before the panel is switched on in the last step, so it appears
  // with current values.
  refresh_settings_view(window, context.app_state);
  window.set_settings_page(page);
  window.set_data_details_open(true);
  window.set_settings_shown(true);
}

// The new-note dialog with two demonstration lines, over the notes panel or, pinned, alone.
void compose_demo_note(const UiContext& context, bool pinned) {
  BoardWindowHandle window = context.root_window;
  window.set_board_pinned(pinned);
  window.set_notes_shown(!pinned);
  window.set_compose_text("결제 문구 다시 보기\n랜딩 영상 자막 확인");
  window.set_composing(true);
}

// Opens a card's popover through `open` on card `n` (a decimal index).
void open_card_popover(const UiContext& context, std::string_view n, void (BoardWindowHandle::*open)(int)) {
  // The setters need a non-const handle while the context is const, so the call goes through a
  // temporary copy. Text that is not an index opens nothing.
  if (const auto index = decimal_index(n)) (BoardWindowHandle(context.root_window).*open)(static_cast<int>(*index));
}

// A local test page on every card, three on the first, whose test-pages popover is open.
void show_demo_test_pages(const UiContext& context) {
  BoardWindowHandle window = context.root_window;
  {
    // This mutable borrow ends with the block, before refresh_board is given the same state.
    auto state = context.app_state->borrow_mut();
    if (state->card_keys.empty()) return;
    // Starts at the second card, which gets port 3001, the third 3002; the first card's three
    // pages are set separately below.
    for (std::size_t i = 1; i < state->card_keys.size(); ++i) {
      const std::string url = fmt::format("http://localhost:{}/", 3000 + i);
      state->test_pages_by_folder[state->card_keys[i]] = {TestPage{.label = "", .title = "", .url = url}};
    }
    state->test_pages_by_folder[state->card_keys.front()] = {
        {"", "Shop — home", "http://localhost:5173/"},
        {"", "", "http://localhost:5173/cart?step=2"},
        {"", "Admin", "http://127.0.0.1:8080/admin"},
    };
  }
  (void)refresh_board(window, context.app_state);
  window.set_tests_index(0);
}

}  // namespace

// A value that names no view of this table prepares nothing.
const std::vector<DevView>& dev_views() {
  // Built on the first call and kept, so the returned reference stays valid. The rows hold no
  // window or state of their own; each gets them from the context at the call. "settings" has two
  // rows, told apart by whether an argument follows.
  static const std::vector<DevView> views = {
      {"arrange", false,
       [](const UiContext& context, std::string_view) {
         BoardWindowHandle window = context.root_window;
         window.set_arrange_mode(true);
         (void)refresh_board(window, context.app_state);
       }},
      {"update", false,
       [](const UiContext& context, std::string_view) {
         BoardWindowHandle window = context.root_window;
         window.set_update_label(localize("업데이트 0.2.0", "Get 0.2.0"));
       }},
      {"update-ask", false,
       [](const UiContext& context, std::string_view) {
         context.app_state->borrow_mut()->available_update = UpdateOffer{.version = "1.0.1", .url = std::nullopt, .notes = std::nullopt};
         compose_banner(context.root_window, context.app_state, static_cast<std::int64_t>(now_ms()));
       }},
      {"grow", false,
       [](const UiContext& context, std::string_view) {
         BoardWindowHandle window = context.root_window;
         AppStateHandle state = context.app_state;
         // The handles are copied into the closure because the context is only a reference and may
         // be gone after half a second; the window may have closed by then too, hence the check.
         defer(500ms, [window, state]() mutable {
           if (!window.alive()) return;
           refresh_settings_view(window, state);
           window.set_settings_shown(true);
         });
       }},
      {"shelf", false,
       [](const UiContext& context, std::string_view) {
         BoardWindowHandle window = context.root_window;
         window.set_shelf_open(true);
         (void)refresh_board(window, context.app_state);
       }},
      {"browser-ask", false,
       [](const UiContext& context, std::string_view) { BoardWindowHandle(context.root_window).set_browser_tabs_prompt(true); }},
      {"settings", false, [](const UiContext& context, std::string_view) { show_settings_page(context, "general"); }},
      {"settings", true, [](const UiContext& context, std::string_view page) { show_settings_page(context, page); }},
      {"timeline", true,
       [](const UiContext& context, std::string_view folder) {
         if (!folder.empty()) open_history_view(context.root_window, context.app_state, std::string(folder), "");
       }},
      {"sessions", true,
       [](const UiContext& context, std::string_view n) { open_card_popover(context, n, &BoardWindowHandle::set_sessions_index); }},
      {"menu", true,
       [](const UiContext& context, std::string_view n) { open_card_popover(context, n, &BoardWindowHandle::set_menu_index); }},
      {"more-links", true,
       [](const UiContext& context, std::string_view n) {
         open_card_popover(context, n, &BoardWindowHandle::set_more_links_index);
       }},
      {"tests", false, [](const UiContext& context, std::string_view) { show_demo_test_pages(context); }},
      // Under the header's extras button, where its click anchors the list.
      {"extras", false,
       [](const UiContext& context, std::string_view) {
         BoardWindowHandle window = context.root_window;
         window.set_extras_anchor_x(300);
         window.set_extras_shown(true);
       }},
      {"compose", false, [](const UiContext& context, std::string_view) { compose_demo_note(context, false); }},
      {"compose-pinned", false, [](const UiContext& context, std::string_view) { compose_demo_note(context, true); }},
      {"links", true,
       [](const UiContext& context, std::string_view n) {
         const auto index = decimal_index(n);
         std::string data_home;
         std::string folder;
         {
           // The values are copied out under a shared borrow that ends before the editor opens. An
           // index past the last card leaves the folder empty, and nothing opens.
           auto state = context.app_state->borrow();
           data_home = state->data_home;
           if (index && *index < state->card_keys.size()) folder = state->card_keys[*index];
         }
         if (!folder.empty()) {
           open_links_editor(HandlerContext{data_home, context.app_state, context.ui_thread, context.root_window}, folder);
         }
       }},
      {"note", true,
       [](const UiContext& context, std::string_view n) {
         const auto index = decimal_index(n);
         std::string id;
         {
           auto state = context.app_state->borrow();
           if (index && *index < state->note_list.size()) id = state->note_list[*index].id;
         }
         if (!id.empty()) BoardWindowHandle(context.root_window).invoke_notes_open(id);
       }},
  };
  return views;
}

bool prepare_dev_view(const UiContext& context, std::string_view value) {
  VL_ASSERT_UI_THREAD();
  // Only the first colon splits, so a folder that contains colons arrives whole. "menu:2" gives
  // "menu" and "2"; without a colon the whole value is the name.
  const std::size_t colon = value.find(':');
  const std::string_view name = value.substr(0, colon);
  for (const DevView& view : dev_views()) {
    // A colon must be present exactly when the row takes an argument: "menu" alone and "arrange:1"
    // both match nothing, while "settings:" matches with an empty argument.
    if (view.name != name || view.takes_argument != (colon != std::string_view::npos)) continue;
    view.prepare(context, colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1));
    return true;
  }
  return false;
}

namespace {

// Whether the view asked for is the one in sight: a view that replaces another is made in
// steps (the work history's file is even read on the loader thread), and the one it replaces
// stays in sight until it is complete; a panel asked for shows once its file is read and
// its items made, which on a busy machine takes longer than the jobs' quiet spell.
bool asked_view_in_sight(const BoardWindowHandle& window) {
  const QQuickWindow* qwindow = window.window();
  // With no underlying window there is nothing to wait for, so it counts as in sight and does not
  // hold up the countdown.
  return qwindow == nullptr || (qwindow->property("shown_view") == qwindow->property("view") &&
                                !qwindow->property("panels_loading").toBool());
}

void shoot_when_settled(const BoardWindowHandle& window, const std::string& path,
                        std::chrono::steady_clock::time_point limit, int quiet_polls) {
  // The board's jobs (desktop entries, icons, the process listing) answer in their own time,
  // slower on a busy machine: the picture waits until none has run for 200 ms, and their
  // answers are shown, the view asked for is in sight and no panel is still being made in
  // steps, or until the limit.
  const bool making = window.alive() && BoardWindowHandle(window).get_views_making();
  // Counts consecutive quiet checks; a single busy one starts again from zero, so quiet, quiet,
  // busy, quiet gives 1, 2, 0, 1.
  quiet_polls = one_shot_jobs().running() == 0 && !making && asked_view_in_sight(window) ? quiet_polls + 1 : 0;
  if (quiet_polls >= 4 || std::chrono::steady_clock::now() >= limit) {
    save_window_snapshot(window, path);
    return;
  }
  // Each timer fires once and arms the next, leaving the event loop free to finish the work being
  // waited for. The path is captured by value because the reference belongs to the caller. The
  // limit is passed on unchanged, so the retries cannot extend it.
  defer(50ms, [window, path, limit, quiet_polls] { shoot_when_settled(window, path, limit, quiet_polls); });
}

}  // namespace

void show_dev_view(const UiContext& context, std::string_view mode) {
  VL_ASSERT_UI_THREAD();
  // This runs from a timer, so the window may already be gone; then no view is prepared and no
  // picture is taken.
  if (!can_act(context)) return;
  show_board(context.root_window, context.app_state, mode == "1");
  // The result is dropped on purpose: an unknown view name leaves the plain board, and the picture
  // is still taken.
  if (const std::string view = env_or_empty("VORLANE_SHOW_VIEW"); !view.empty()) (void)prepare_dev_view(context, view);
  if (std::string path = env_or_empty("VORLANE_SNAPSHOT"); !path.empty())
    shoot_when_settled(context.root_window, path, std::chrono::steady_clock::now() + 15s, 0);
}


void save_window_snapshot(const BoardWindowHandle& window, const std::string& path) {
  VL_ASSERT_UI_THREAD();
  // A closed window never reaches snapshot() and becomes an ordinary error, so it shares the
  // message and the quit below with a failed write.
  Status saved = window.alive() ? write_png_file(window.snapshot(), path)
                                : Status(fail(ErrorKind::Unavailable, "the window is gone"));
  if (!saved) std::fprintf(stderr, "찍지 못했다: %s\n", saved.error().message.c_str());
  QCoreApplication::quit();
}

}  // namespace vl::app
