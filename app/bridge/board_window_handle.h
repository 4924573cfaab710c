// The one bridge between the application and the root window `BoardWindow`.
//
// The application never touches a QML object: it writes and reads the root's properties,
// hands over its row lists, registers one handler per root callback and calls the root's two
// public functions, all through this handle. Everything else in app/ uses the handle.
//
// Lifetime. `create` loads the root window (not shown) into a QQmlEngine and returns the
// first handle; copies are cheap and weak: once the window is gone (`destroy`, or the window
// deleted otherwise) every operation does nothing and every getter returns the initial
// value of its property (zero, false or empty for the computed ones). The window must be destroyed before its engine.
//
// Threads. User-interface thread only (the thread that called `create`). A call from any
// other thread does nothing and returns the initial value; worker threads post a closure to
// the user-interface thread instead.
//
// Properties. One getter per property and one setter per property that the window does not
// compute; writing an unchanged value does nothing. Texts are UTF-8. Lists of rows go to row
// models that live as long as the window (row_models.h); `set_x(rows)` updates the model in
// place, and `get_x()` returns the model itself (nullptr once the window is gone).
//
// Callbacks. Each root callback reaches its operation of the BoardHandlers given to
// `set_handlers` through one slot of the bridge, synchronously on the user-interface thread
// while the interface emits it, with the arguments in the order listed; the operation may
// write properties of the window, or hand over other handlers.
//
// Both lists, properties and callbacks, are in board_window_root.h. `create` checks them
// against the loaded root, so a name, type or argument that differs fails at once; a getter
// or setter of a name the root lacks stops a debug build (and every test) on its first use.
#pragma once

#include "app/bridge/board_window_root.h"
#include "app/bridge/row_models.h"
#include "app/bridge/rows.h"
#include "app/ui/globals/ui_labels.h"
#include "core/shared/error.h"

#include <QImage>
#include <QPointer>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QQmlEngine;
class QQuickWindow;

namespace vl::ui {
class Theme;
class UiText;
}  // namespace vl::ui

namespace vl::app {

class BoardHandlers;
class BoardWindowBridge;
struct HandlerContext;

// Where the root window's QML comes from: the resource path that the Vorlane.Ui module
// gives it.
inline constexpr std::string_view kBoardWindowUrl = "qrc:/Vorlane/Ui/root/BoardWindow.qml";

class BoardWindowHandle {
 public:
  // An empty handle: every operation does nothing.
  BoardWindowHandle() = default;

  // Adds "qrc:/" to the engine's import path, loads the root window with its initial values
  // (not shown), gives it its empty row models and connects its callbacks. Fails with an
  // Internal error carrying the QML errors when the component cannot be loaded or its root
  // is not a window.
  static vl::Result<BoardWindowHandle> create(QQmlEngine& engine);

  // Closes and deletes the window now; every copy of the handle becomes empty.
  void destroy();

  // Gives the engine an incubation controller of the window (unless it has one) and tells the
  // window (`views_in_steps`), so that a view whose slot asks for it (the board view coming back
  // from the work history, the work history opened from the board) is made in steps, a share of
  // each frame at a time. Without it every view is made at once.
  void make_views_in_steps();
  // Makes at once whatever the engine is still making in steps. The handlers that change what
  // the views show call it first, so that no Loader of a view still being made is switched on
  // or off, nor the view's own slot (Qt 6.4 can crash clearing an incubation that is nested in
  // one still pending). Nothing when nothing is being made.
  void finish_views_in_steps();

  // Readies the fonts that a switch of `font_family` to `family` (a name of the font database)
  // will lay the window's texts out in, with the characters of `sample` (UTF-8), in steps of
  // a few milliseconds on this thread (font_steps.h); what is readied stays so while the
  // window lives. Calls while steps are pending add to them.
  void ready_fonts(std::string_view family, std::string_view sample);
  // Whether readying fonts still has steps to come.
  bool fonts_readying() const;
  // Sets `font_family` to `family` (empty: the toolkit's default), its texts moved to the new
  // face a few at a time, a share of a frame each turn of the loop (font_steps.h); `done`
  // runs once all of them show it, also when the window goes before that. A call while
  // steps are pending takes the newer face.
  void set_font_family_in_steps(std::string_view family, std::function<void()> done);

  // Keeps the window from drawing a new frame until the matching release_frames, so that a
  // change made over several turns of the loop (a language switch) shows at once: what the
  // window showed stays in sight meanwhile, and one frame is drawn after the last release.
  // Holds nest; a hold never released lets go by itself after a quarter of a second.
  void hold_frames();
  void release_frames();
  bool frames_held() const;

  // The window still exists and the caller is on its thread.
  bool alive() const;

  // The platform window, for placing, showing and picturing it; nullptr once gone.
  // Never used to reach the root's properties or children.
  QQuickWindow* window() const;
  bool is_visible() const;
  void show();  // shows and activates the window
  void hide();
  // Gives up what only a shown window needs: the scene graph's caches (textures, glyphs), the
  // engine's unreferenced objects and its cache of compiled components that no object uses.
  // For a hidden window; the next show builds what it needs again.
  void release_resources();
  void set_size(float width, float height);  // logical pixels
  void set_position(float x, float y);       // logical pixels, screen coordinates
  std::optional<std::pair<float, float>> position() const;
  QImage snapshot() const;  // the rendered contents; a null image when gone or not rendered

  // Public functions of the root.
  void dismiss_all();
  void invoke_notes_open(std::string_view id);

  // Globals. `UiText`: every label text, initially empty.
  std::string get_ui_text(vl::ui::UiLabel label) const;
  void set_ui_text(vl::ui::UiLabel label, std::string_view text);
  // `Theme`: the four written values and the font; the palette is computed from them.
  bool get_theme_dark() const;
  void set_theme_dark(bool value);
  bool get_theme_color_safe() const;
  void set_theme_color_safe(bool value);
  bool get_theme_glass() const;
  void set_theme_glass(bool value);
  float get_theme_glass_card_alpha() const;
  void set_theme_glass_card_alpha(float value);  // clamped to 0..1
  std::string get_theme_mono_font() const;

  // Properties: one getter per property of board_window_root.h and one setter per property
  // that the window does not compute (`get_view()`, `set_view(value)`; a model's setter takes
  // the rows, its getter returns the model).
#define VL_HANDLE_ACCESSORS(kind, name, initial) VL_HANDLE_ACCESSORS_##kind(name, initial)
  VL_ROOT_PROPERTIES(VL_HANDLE_ACCESSORS)
#undef VL_HANDLE_ACCESSORS

  // Hands every root callback to its operation of `handlers`, called with `context` and the
  // callback's arguments; replaces the handlers given before. Without handlers a callback does
  // nothing.
  void set_handlers(std::shared_ptr<BoardHandlers> handlers, const HandlerContext& context);

 private:
  QVariant read(const char* name) const;
  void write(const char* name, const QVariant& value);
  std::string read_string(const char* name, std::string_view initial) const;
  void write_string(const char* name, std::string_view value);
  bool read_bool(const char* name, bool initial) const;
  void write_bool(const char* name, bool value);
  int read_int(const char* name, int initial) const;
  void write_int(const char* name, int value);
  double read_double(const char* name, double initial) const;
  float read_float(const char* name, float initial) const;
  void write_float(const char* name, float value);
  std::vector<std::string> read_strings(const char* name) const;
  void write_strings(const char* name, const std::vector<std::string>& values);

  QPointer<BoardWindowBridge> bridge_;  // belongs to the window; holds models and handlers
};

}  // namespace vl::app
