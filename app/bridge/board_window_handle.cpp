#include "app/bridge/board_window_handle.h"

#include "app/bridge/callbacks.h"
#include "app/bridge/font_steps.h"

#include "app/ui/globals/theme.h"
#include "app/ui/globals/ui_text.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QJSValue>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickGraphicsConfiguration>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QSurfaceFormat>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iterator>
#include <memory>
#include <utility>

namespace vl::app {

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The QML meta type of a property of each kind (board_window_root.h).
#define VL_QML_TYPE_Str QMetaType::QString
#define VL_QML_TYPE_Bool QMetaType::Bool
#define VL_QML_TYPE_Int QMetaType::Int
#define VL_QML_TYPE_Real QMetaType::Double
#define VL_QML_TYPE_Strings QMetaType::QVariant
#define VL_QML_TYPE_Model QMetaType::QVariant
#define VL_QML_TYPE_ComputedBool QMetaType::Bool
#define VL_QML_TYPE_ComputedInt QMetaType::Int
#define VL_QML_TYPE_ComputedReal QMetaType::Double
#define VL_QML_TYPE_ComputedClock QMetaType::Double

// The bridge's pointer to the row model of a Model property; nothing for the other kinds.
#define VL_BRIDGE_MODEL(kind, name, initial) VL_BRIDGE_MODEL_##kind(name, initial)
#define VL_BRIDGE_MODEL_Model(name, row) QPointer<row##Model> name;
#define VL_BRIDGE_MODEL_Str(name, initial)
#define VL_BRIDGE_MODEL_Bool(name, initial)
#define VL_BRIDGE_MODEL_Int(name, initial)
#define VL_BRIDGE_MODEL_Real(name, initial)
#define VL_BRIDGE_MODEL_Strings(name, initial)
#define VL_BRIDGE_MODEL_ComputedBool(name, initial)
#define VL_BRIDGE_MODEL_ComputedInt(name, initial)
#define VL_BRIDGE_MODEL_ComputedReal(name, initial)
#define VL_BRIDGE_MODEL_ComputedClock(name, initial)

// The C++ value of a callback argument as the signal hands it over, by type.
#define VL_SIGNAL_ARG_Str(slot) utf8(*static_cast<const QString*>(slot))
#define VL_SIGNAL_ARG_Int(slot) (*static_cast<const int*>(slot))
#define VL_SIGNAL_ARG_Bool(slot) (*static_cast<const bool*>(slot))
#define VL_SIGNAL_ARGS_0()
#define VL_SIGNAL_ARGS_1(T1, a1) , VL_SIGNAL_ARG_##T1(args[1])
#define VL_SIGNAL_ARGS_2(T1, a1, T2, a2) , VL_SIGNAL_ARG_##T1(args[1]), VL_SIGNAL_ARG_##T2(args[2])
#define VL_SIGNAL_ARGS_3(T1, a1, T2, a2, T3, a3) \
  , VL_SIGNAL_ARG_##T1(args[1]), VL_SIGNAL_ARG_##T2(args[2]), VL_SIGNAL_ARG_##T3(args[3])

// The normalised signature of a callback's signal: "card_action(int,QString)".
#define VL_SIGNAL_TYPE_Str "QString"
#define VL_SIGNAL_TYPE_Int "int"
#define VL_SIGNAL_TYPE_Bool "bool"
#define VL_SIGNAL_TYPES_0() ""
#define VL_SIGNAL_TYPES_1(T1, a1) VL_SIGNAL_TYPE_##T1
#define VL_SIGNAL_TYPES_2(T1, a1, T2, a2) VL_SIGNAL_TYPE_##T1 "," VL_SIGNAL_TYPE_##T2
#define VL_SIGNAL_TYPES_3(T1, a1, T2, a2, T3, a3) \
  VL_SIGNAL_TYPE_##T1 "," VL_SIGNAL_TYPE_##T2 "," VL_SIGNAL_TYPE_##T3

// Lives as a child of the root window, so it goes with it: holds the row models, the globals
// and the handlers, and is the one receiver of the root's callbacks.
//
// The callbacks arrive at one slot: every root signal is connected to a method index past
// QObject's own, which qt_metacall turns into the callback's place in VL_ROOT_CALLBACKS and
// answers with the BoardHandlers operation of that place. So no slot is written per callback
// and no moc run is needed.
namespace {

// Keeps the window's frames back while held: the update requests that would draw one are
// taken and a single one asked for again once the last hold is let go (or, should a hold never
// be let go, after kLongestHold). What the window showed before stays in sight meanwhile.
// So is an expose of a window already on the screen (a resize, a face whose metrics change
// the window's size): the scene graph draws such a window at once, without an update request.
// An expose that puts the window on the screen or takes it off passes: the renderer must
// start or stop for it.
class FrameHold final : public QObject {
 public:
  explicit FrameHold(QWindow* window) : QObject(window), window_(window), exposed_(window->isExposed()) {
    window->installEventFilter(this);
    limit_.setSingleShot(true);
    limit_.setInterval(kLongestHold);
    QObject::connect(&limit_, &QTimer::timeout, this, [this] {
      holds_ = 0;
      let_go();
    });
  }

  void hold() {
    if (holds_++ == 0) limit_.start();
  }
  void release() {
    if (holds_ == 0 || --holds_ > 0) return;
    limit_.stop();
    let_go();
  }
  bool held() const { return holds_ > 0; }

  static constexpr std::chrono::milliseconds kLongestHold{250};

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return QObject::eventFilter(watched, event);
    // The window's exposed state is already the new one when its expose event comes.
    const bool exposed_again = event->type() == QEvent::Expose && exposed_ && window_->isExposed();
    if (event->type() == QEvent::Expose) exposed_ = window_->isExposed();
    if (holds_ > 0 && (event->type() == QEvent::UpdateRequest || exposed_again)) {
      taken_ = true;
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void let_go() {
    if (std::exchange(taken_, false) && !window_.isNull()) window_->requestUpdate();
  }

  QPointer<QWindow> window_;
  bool exposed_ = false;  // as the last expose event left it
  int holds_ = 0;
  bool taken_ = false;
  QTimer limit_;
};

}  // namespace

class BoardWindowBridge : public QObject {
 public:
  using QObject::QObject;

  QPointer<QQuickWindow> window;
  QPointer<vl::ui::UiText> ui_text;
  QPointer<vl::ui::Theme> theme;
  QPointer<FontSteps> font_steps;  // made on first use
  QPointer<FaceSteps> face_steps;  // made on first use
  QPointer<FrameHold> frame_hold;  // made on first use
  VL_ROOT_PROPERTIES(VL_BRIDGE_MODEL)

  std::shared_ptr<BoardHandlers> handlers;
  std::shared_ptr<const HandlerContext> context;

  int qt_metacall(QMetaObject::Call call, int id, void** args) override;
};

namespace {

using Invoker = void (*)(BoardHandlers& handlers, const HandlerContext& context, void** args);

#define VL_CALLBACK_INVOKER(name, method, arity, params)                      \
  [](BoardHandlers& handlers, const HandlerContext& context, void** args) { \
    (void)args;                                                             \
    handlers.method(context VL_SIGNAL_ARGS_##arity params);                 \
  },
constexpr Invoker kInvokers[] = {VL_ROOT_CALLBACKS(VL_CALLBACK_INVOKER)};
#undef VL_CALLBACK_INVOKER

#define VL_CALLBACK_SIGNATURE(name, method, arity, params) #name "(" VL_SIGNAL_TYPES_##arity params ")",
constexpr const char* kCallbackSignatures[] = {VL_ROOT_CALLBACKS(VL_CALLBACK_SIGNATURE)};
#undef VL_CALLBACK_SIGNATURE

static_assert(std::size(kInvokers) == kRootCallbacks.size());
static_assert(std::size(kCallbackSignatures) == kRootCallbacks.size());

struct PropertyType {
  const char* name;
  QMetaType::Type type;
};

#define VL_PROPERTY_TYPE(kind, name, initial) PropertyType{#name, VL_QML_TYPE_##kind},
constexpr PropertyType kPropertyTypes[] = {VL_ROOT_PROPERTIES(VL_PROPERTY_TYPE)};
#undef VL_PROPERTY_TYPE

template <typename Model>
QPointer<Model> attach_model(BoardWindowBridge& bridge, QQuickWindow& window, const char* property) {
  auto* model = new Model(&bridge);
  QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
  window.setProperty(property, QVariant::fromValue<QObject*>(model));
  return model;
}

template <typename Global>
Global* find_global(QQmlEngine& engine, const char* name) {
  const int type_id = qmlTypeId("Vorlane.Ui", 1, 0, name);
  if (type_id < 0) return nullptr;
  return engine.singletonInstance<Global*>(type_id);
}

// Every listed property exists on the root with its type.
vl::Status check_properties(const QQuickWindow& window) {
  const QMetaObject* meta = window.metaObject();
  for (const PropertyType& listed : kPropertyTypes) {
    const int index = meta->indexOfProperty(listed.name);
    if (index < 0) return vl::fail(vl::ErrorKind::Internal, "root window lacks a listed property", listed.name);
    if (meta->property(index).metaType().id() != listed.type) {
      return vl::fail(vl::ErrorKind::Internal, "root window property has another type", listed.name);
    }
  }
  return {};
}

vl::Status connect_callbacks(QQuickWindow& window, BoardWindowBridge& bridge) {
  const QMetaObject* from = window.metaObject();
  const int first_slot = QObject::staticMetaObject.methodCount();
  for (int place = 0; place < static_cast<int>(std::size(kCallbackSignatures)); ++place) {
    const char* signature = kCallbackSignatures[place];
    const int signal_index = from->indexOfSignal(QMetaObject::normalizedSignature(signature).constData());
    if (signal_index < 0 ||
        !QMetaObject::connect(&window, signal_index, &bridge, first_slot + place, Qt::DirectConnection)) {
      return vl::fail(vl::ErrorKind::Internal, "root window callback cannot be connected", signature);
    }
  }
  return {};
}

// A getter or setter of a name the root does not declare: a fault of this program, never of
// its input. Stops debug and test builds at once; a release build reports it and goes on.
void undeclared_property(const char* name) {
#ifdef NDEBUG
  qCritical("BoardWindow has no property %s", name);
#else
  qFatal("BoardWindow has no property %s", name);
#endif
}

}  // namespace

int BoardWindowBridge::qt_metacall(QMetaObject::Call call, int id, void** args) {
  id = QObject::qt_metacall(call, id, args);
  if (id < 0 || call != QMetaObject::InvokeMetaMethod) return id;
  if (id < static_cast<int>(std::size(kInvokers))) {
    // Copies, so an operation that hands over other handlers finishes with its own.
    const std::shared_ptr<BoardHandlers> current = handlers;
    const std::shared_ptr<const HandlerContext> current_context = context;
    if (current && current_context) kInvokers[id](*current, *current_context, args);
  }
  return -1;
}

vl::Result<BoardWindowHandle> BoardWindowHandle::create(QQmlEngine& engine) {
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine, QUrl(qs(kBoardWindowUrl)));
  QObject* object = component.create();
  if (object == nullptr) {
    return vl::fail(vl::ErrorKind::Internal, "root window cannot be loaded", component.errorString().toStdString());
  }
  auto* window = qobject_cast<QQuickWindow*>(object);
  if (window == nullptr) {
    delete object;
    return vl::fail(vl::ErrorKind::Internal, "root window is not a window", qs(kBoardWindowUrl).toStdString());
  }
  QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
  // The window draws flat items, nearly all of them blended (rounded shapes with soft edges,
  // text, shadows), so a depth buffer spares no pixel, yet with one the renderer tests, clears
  // and keeps it for every pixel, which a software renderer pays for on every frame (a tenth
  // of a frame of a scroll through the cards). Nor is there a clip that needs a stencil: clips
  // are rectangles in the window's axes (scissors), the one rotated item (the dragged card)
  // clips nothing. The pictures are the same.
  QQuickGraphicsConfiguration graphics = window->graphicsConfiguration();
  graphics.setDepthBufferFor2D(false);
  window->setGraphicsConfiguration(graphics);
  QSurfaceFormat format = window->requestedFormat();
  format.setDepthBufferSize(0);
  format.setStencilBufferSize(0);
  window->setFormat(format);
  // The board is hidden most of the day: while it is, its scene and the renderer's context
  // (a software renderer's buffers among them) are let go and made again at the next show.
  window->setPersistentSceneGraph(false);
  window->setPersistentGraphics(false);

  auto* bridge = new BoardWindowBridge(window);
  bridge->window = window;
  bridge->ui_text = find_global<vl::ui::UiText>(engine, "UiText");
  bridge->theme = find_global<vl::ui::Theme>(engine, "Theme");
  if (!bridge->ui_text || !bridge->theme) {
    delete window;
    return vl::fail(vl::ErrorKind::Internal, "root window globals are missing", "UiText, Theme");
  }
#define VL_ATTACH_MODEL(kind, name, initial) VL_ATTACH_MODEL_##kind(name, initial)
#define VL_ATTACH_MODEL_Model(name, row) bridge->name = attach_model<row##Model>(*bridge, *window, #name);
#define VL_ATTACH_MODEL_Str(name, initial)
#define VL_ATTACH_MODEL_Bool(name, initial)
#define VL_ATTACH_MODEL_Int(name, initial)
#define VL_ATTACH_MODEL_Real(name, initial)
#define VL_ATTACH_MODEL_Strings(name, initial)
#define VL_ATTACH_MODEL_ComputedBool(name, initial)
#define VL_ATTACH_MODEL_ComputedInt(name, initial)
#define VL_ATTACH_MODEL_ComputedReal(name, initial)
#define VL_ATTACH_MODEL_ComputedClock(name, initial)
  VL_ROOT_PROPERTIES(VL_ATTACH_MODEL)
  if (auto checked = check_properties(*window); !checked) {
    delete window;
    return std::unexpected(checked.error());
  }
  if (auto connected = connect_callbacks(*window, *bridge); !connected) {
    delete window;
    return std::unexpected(connected.error());
  }

  BoardWindowHandle handle;
  handle.bridge_ = bridge;
  return handle;
}

void BoardWindowHandle::destroy() {
  if (!alive()) return;
  QQuickWindow* window = bridge_->window;
  bridge_ = nullptr;
  if (window != nullptr) {
    window->close();
    delete window;
    // Its slots hand what they held, and what they were still making, to deleteLater: it goes
    // now, while the engine that made it exists, not at some later turn of the event loop
    // where its animations would still run on a window and engine that are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

bool BoardWindowHandle::alive() const {
  return bridge_ && bridge_->window && QThread::currentThread() == bridge_->thread();
}

namespace {

// Makes the views that are made in steps a few milliseconds at a time, with whatever else the
// thread has to do (input, timers, frames) in between, until they are complete. A step keeps
// well under a frame, so that the longest the thread is held stays short even on a loaded
// machine; the steps follow one another as soon as the event loop has done the rest.
class ViewSteps final : public QObject, public QQmlIncubationController {
 public:
  // `making` hears whether something is still being made.
  ViewSteps(QObject* parent, std::function<void(bool)> making) : QObject(parent), making_(std::move(making)) {
    next_.setSingleShot(true);
    next_.setInterval(0);
    QObject::connect(&next_, &QTimer::timeout, this, [this] {
      incubateFor(kStepMs);
      if (incubatingObjectCount() > 0) next_.start();
    });
  }

 protected:
  void incubatingObjectCountChanged(int count) override {
    if (count > 0 && !next_.isActive()) next_.start();
    making_(count > 0);
  }

 private:
  static constexpr int kStepMs = 5;
  QTimer next_;
  std::function<void(bool)> making_;
};

}  // namespace

void BoardWindowHandle::make_views_in_steps() {
  if (!alive()) return;
  QQuickWindow* window = bridge_->window;
  QQmlEngine* engine = qmlEngine(window);
  // The controller goes with the window, and leaves the engine as it goes.
  if (engine == nullptr) return;
  if (engine->incubationController() == nullptr) {
    engine->setIncubationController(new ViewSteps(window, [handle = *this](bool making) mutable {
      handle.set_views_making(making);
      // The texts of what was made take the next switch's faces too.
      if (!making && handle.alive() && !handle.bridge_->font_steps.isNull()) handle.bridge_->font_steps->view_completed();
    }));
  }
  set_views_in_steps(true);
}

void BoardWindowHandle::finish_views_in_steps() {
  if (!alive()) return;
  QQmlEngine* engine = qmlEngine(bridge_->window);
  QQmlIncubationController* controller = engine == nullptr ? nullptr : engine->incubationController();
  if (controller == nullptr || controller->incubatingObjectCount() == 0) return;
  // Until nothing is left: what completes may start more (a view's rows), which is made too.
  std::atomic<bool> go_on{true};
  controller->incubateWhile(&go_on);
}

void BoardWindowHandle::ready_fonts(std::string_view family, std::string_view sample) {
  if (!alive()) return;
  if (bridge_->font_steps.isNull()) {
    bridge_->font_steps = new FontSteps(
        bridge_->window->contentItem(), [handle = *this] { return handle.get_views_making(); }, bridge_);
  }
  bridge_->font_steps->ready(qs(family), qs(sample));
}

void BoardWindowHandle::set_font_family_in_steps(std::string_view family, std::function<void()> done) {
  if (!alive()) {
    done();
    return;
  }
  if (bridge_->face_steps.isNull()) bridge_->face_steps = new FaceSteps(bridge_->window->contentItem(), bridge_);
  // A text shows the toolkit's default face while the window names none.
  const auto face = [](const QString& name) { return name.isEmpty() ? QGuiApplication::font().family() : name; };
  const QString to = qs(family);
  bridge_->face_steps->move(face(qs(get_font_family())), face(to),
                            [handle = *this, family = std::string(family), done = std::move(done)] {
                              // The texts' bindings now find the face in place.
                              if (handle.alive()) BoardWindowHandle(handle).set_font_family(family);
                              done();
                            });
}

void BoardWindowHandle::hold_frames() {
  if (!alive()) return;
  if (bridge_->frame_hold.isNull()) bridge_->frame_hold = new FrameHold(bridge_->window);
  bridge_->frame_hold->hold();
}

void BoardWindowHandle::release_frames() {
  if (alive() && !bridge_->frame_hold.isNull()) bridge_->frame_hold->release();
}

bool BoardWindowHandle::frames_held() const { return alive() && !bridge_->frame_hold.isNull() && bridge_->frame_hold->held(); }

bool BoardWindowHandle::fonts_readying() const { return alive() && !bridge_->font_steps.isNull() && bridge_->font_steps->busy(); }

QQuickWindow* BoardWindowHandle::window() const { return alive() ? bridge_->window.data() : nullptr; }

bool BoardWindowHandle::is_visible() const { return alive() && bridge_->window->isVisible(); }

void BoardWindowHandle::show() {
  if (!alive()) return;
  bridge_->window->show();
  bridge_->window->raise();
  bridge_->window->requestActivate();
}

void BoardWindowHandle::hide() {
  if (alive()) bridge_->window->hide();
}

void BoardWindowHandle::release_resources() {
  if (!alive()) return;
  bridge_->window->releaseResources();
  if (QQmlEngine* engine = qmlEngine(bridge_->window.data())) {
    engine->collectGarbage();
    engine->trimComponentCache();
  }
}

void BoardWindowHandle::set_size(float width, float height) {
  if (alive()) bridge_->window->resize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
}

void BoardWindowHandle::set_position(float x, float y) {
  if (alive()) bridge_->window->setPosition(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

std::optional<std::pair<float, float>> BoardWindowHandle::position() const {
  if (!alive()) return std::nullopt;
  const QPoint at = bridge_->window->position();
  return std::pair{static_cast<float>(at.x()), static_cast<float>(at.y())};
}

QImage BoardWindowHandle::snapshot() const { return alive() ? bridge_->window->grabWindow() : QImage(); }

void BoardWindowHandle::dismiss_all() {
  if (alive()) QMetaObject::invokeMethod(bridge_->window, "dismiss_all");
}

void BoardWindowHandle::invoke_notes_open(std::string_view id) {
  if (alive()) QMetaObject::invokeMethod(bridge_->window, "invoke_notes_open", Q_ARG(QVariant, QVariant(qs(id))));
}

std::string BoardWindowHandle::get_ui_text(vl::ui::UiLabel label) const {
  return alive() ? bridge_->ui_text->text(label).toStdString() : std::string();
}

void BoardWindowHandle::set_ui_text(vl::ui::UiLabel label, std::string_view text) {
  if (alive()) bridge_->ui_text->set_text(label, qs(text));
}

bool BoardWindowHandle::get_theme_dark() const { return alive() && bridge_->theme->dark(); }
void BoardWindowHandle::set_theme_dark(bool value) {
  if (alive()) bridge_->theme->set_dark(value);
}
bool BoardWindowHandle::get_theme_color_safe() const { return alive() && bridge_->theme->color_safe(); }
void BoardWindowHandle::set_theme_color_safe(bool value) {
  if (alive()) bridge_->theme->set_color_safe(value);
}
bool BoardWindowHandle::get_theme_glass() const { return alive() && bridge_->theme->glass(); }
void BoardWindowHandle::set_theme_glass(bool value) {
  if (alive()) bridge_->theme->set_glass(value);
}
float BoardWindowHandle::get_theme_glass_card_alpha() const {
  return alive() ? static_cast<float>(bridge_->theme->glass_card_alpha()) : 0.44F;
}
void BoardWindowHandle::set_theme_glass_card_alpha(float value) {
  if (alive()) bridge_->theme->set_glass_card_alpha(value);
}
std::string BoardWindowHandle::get_theme_mono_font() const {
  return vl::ui::Theme::kMonoFont;
}

// ---- properties ----

QVariant BoardWindowHandle::read(const char* name) const {
  if (!alive()) return QVariant();
  QVariant value = bridge_->window->property(name);
  if (!value.isValid()) undeclared_property(name);
  return value;
}

void BoardWindowHandle::write(const char* name, const QVariant& value) {
  if (!alive()) return;
  // Never setProperty on a name the root lacks: that would add a dynamic property silently.
  const QMetaObject* meta = bridge_->window->metaObject();
  const int index = meta->indexOfProperty(name);
  if (index < 0) {
    undeclared_property(name);
    return;
  }
  const QMetaProperty property = meta->property(index);
  // An unchanged value is not written, so nothing that binds to it is disturbed.
  if (property.read(bridge_->window) == value) return;
  property.write(bridge_->window, value);
}

std::string BoardWindowHandle::read_string(const char* name, std::string_view initial) const {
  const QVariant value = read(name);
  return value.isValid() ? value.toString().toStdString() : std::string(initial);
}
void BoardWindowHandle::write_string(const char* name, std::string_view value) { write(name, QVariant(qs(value))); }

bool BoardWindowHandle::read_bool(const char* name, bool initial) const {
  const QVariant value = read(name);
  return value.isValid() ? value.toBool() : initial;
}
void BoardWindowHandle::write_bool(const char* name, bool value) { write(name, QVariant(value)); }

int BoardWindowHandle::read_int(const char* name, int initial) const {
  const QVariant value = read(name);
  return value.isValid() ? value.toInt() : initial;
}
void BoardWindowHandle::write_int(const char* name, int value) { write(name, QVariant(value)); }

double BoardWindowHandle::read_double(const char* name, double initial) const {
  const QVariant value = read(name);
  return value.isValid() ? value.toDouble() : initial;
}

float BoardWindowHandle::read_float(const char* name, float initial) const {
  return static_cast<float>(read_double(name, initial));
}
void BoardWindowHandle::write_float(const char* name, float value) { write(name, QVariant(static_cast<double>(value))); }

std::vector<std::string> BoardWindowHandle::read_strings(const char* name) const {
  QVariant value = read(name);
  if (value.metaType() == QMetaType::fromType<QJSValue>()) value = value.value<QJSValue>().toVariant();
  std::vector<std::string> out;
  for (const QString& text : value.toStringList()) out.push_back(text.toStdString());
  return out;
}

void BoardWindowHandle::write_strings(const char* name, const std::vector<std::string>& values) {
  QStringList list;
  for (const std::string& text : values) list.append(qs(text));
  if (read_strings(name) == values) return;
  write(name, QVariant(list));
}

#define VL_HANDLE_DEFINE(kind, name, initial) VL_HANDLE_DEFINE_##kind(name, initial)
#define VL_HANDLE_DEFINE_Str(name, initial)                                                  \
  std::string BoardWindowHandle::get_##name() const { return read_string(#name, initial); } \
  void BoardWindowHandle::set_##name(std::string_view value) { write_string(#name, value); }
#define VL_HANDLE_DEFINE_Bool(name, initial)                                         \
  bool BoardWindowHandle::get_##name() const { return read_bool(#name, initial); } \
  void BoardWindowHandle::set_##name(bool value) { write_bool(#name, value); }
#define VL_HANDLE_DEFINE_Int(name, initial)                                        \
  int BoardWindowHandle::get_##name() const { return read_int(#name, initial); } \
  void BoardWindowHandle::set_##name(int value) { write_int(#name, value); }
#define VL_HANDLE_DEFINE_Real(name, initial)                                           \
  float BoardWindowHandle::get_##name() const { return read_float(#name, initial); } \
  void BoardWindowHandle::set_##name(float value) { write_float(#name, value); }
#define VL_HANDLE_DEFINE_Strings(name, initial)                                                       \
  std::vector<std::string> BoardWindowHandle::get_##name() const { return read_strings(#name); } \
  void BoardWindowHandle::set_##name(const std::vector<std::string>& values) { write_strings(#name, values); }
#define VL_HANDLE_DEFINE_Model(name, row)                                                            \
  row##Model* BoardWindowHandle::get_##name() const { return alive() ? bridge_->name.data() : nullptr; } \
  void BoardWindowHandle::set_##name(std::vector<row> rows) {                                        \
    if (alive() && bridge_->name) bridge_->name->set_rows(std::move(rows));                          \
  }
#define VL_HANDLE_DEFINE_ComputedBool(name, initial) \
  bool BoardWindowHandle::get_##name() const { return read_bool(#name, initial); }
#define VL_HANDLE_DEFINE_ComputedInt(name, initial) \
  int BoardWindowHandle::get_##name() const { return read_int(#name, initial); }
#define VL_HANDLE_DEFINE_ComputedReal(name, initial) \
  float BoardWindowHandle::get_##name() const { return read_float(#name, initial); }
#define VL_HANDLE_DEFINE_ComputedClock(name, initial) \
  std::int64_t BoardWindowHandle::get_##name() const { return static_cast<std::int64_t>(read_double(#name, initial)); }
VL_ROOT_PROPERTIES(VL_HANDLE_DEFINE)

// ---- callbacks ----

void BoardWindowHandle::set_handlers(std::shared_ptr<BoardHandlers> handlers, const HandlerContext& context) {
  if (!alive()) return;
  bridge_->handlers = std::move(handlers);
  bridge_->context = std::make_shared<const HandlerContext>(context);
}

}  // namespace vl::app
