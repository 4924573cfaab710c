/*
 * Loads the board's root QML window and gives the C++ side typed access to it. create() builds the
 * window, hangs a BoardWindowBridge under it as a child object, puts the row models into the
 * root's properties and connects the root's signals to the bridge's slots. Data goes down through
 * the set_* methods as properties, model rows or values of the two QML globals; user actions come
 * back through root signals, bridge slots and the handlers stored by the on_* methods. Handle
 * methods that touch the window first ask alive(), so after destroy() or on another thread they do
 * nothing or return a default.
 */
#include "app/runtime/board_window_handle.h"

#include "app/ui/globals/theme.h"
#include "app/ui/globals/label_texts.h"

#include <QByteArray>
#include <QJSValue>
#include <QMetaMethod>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include <cmath>

namespace vl::app {

namespace {

// toStdString encodes as UTF-8 on every platform, whatever the locale, so handlers and getters
// exchange text in the same encoding as the rows.
std::string utf8(const QString& text) { return text.toStdString(); }

// The length is passed along because a string_view need not end in a zero byte; reading up to a
// terminator could run past the view. Bytes that are not valid UTF-8 come out as replacement
// characters rather than as an error.
QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Lives as a child of the root window, so it goes with it: receives the root's signals and
// forwards them to the registered handlers, and holds the row models and the globals.
class BoardWindowBridge : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // A QPointer reads null as soon as the window's QObject part starts to be destroyed, which is
  // before the bridge, a child of that window, is deleted. alive() depends on this to see a window
  // that went away without destroy().
  QPointer<QQuickWindow> window;
  // The two globals are singletons fetched from the QML engine, not objects made for this bridge,
  // so deleting the window does not delete them. create() gives up when either one is missing, so
  // a finished handle starts with both set.
  QPointer<vl::ui::UiText> ui_text;
  QPointer<vl::ui::Theme> theme;
  // This model and the ones below are children of the bridge, made by attach_model(), and each is
  // also the value of the root property of the same name. They stay the same objects for the life
  // of the window; only their rows change. FolderRowModel and LinkChipModel serve several lists,
  // so each list has an instance of its own.
  QPointer<ProjectCardModel> cards;
  QPointer<FolderRowModel> slot_suggestions;
  QPointer<FolderRowModel> new_folders;
  QPointer<DockAppModel> dock_apps;
  QPointer<LiveSessionRowModel> extra_rows;
  QPointer<NoteRowModel> note_rows;
  QPointer<AutoLinkModel> auto_links;
  QPointer<LinkChipModel> project_links;
  QPointer<LinkChipModel> common_links;
  QPointer<HistoryItemModel> history_items;
  QPointer<StripItemModel> history_strip;
  QPointer<FolderRowModel> hidden_projects;
  QPointer<FolderRowModel> ignored_folders;

  // There is one handler for each callback, empty until the matching on_* method stores one. A
  // later registration replaces the earlier one, and storing an empty function turns the callback
  // off, because the slots test the handler before they call it.
  std::function<void()> folder_add_handler;
  std::function<void()> arrange_toggle_handler;
  std::function<void()> board_back_handler;
  std::function<void(const std::string&)> banner_action_handler;
  std::function<void(bool)> browser_tabs_answer_handler;
  std::function<void(int, const std::string&)> card_action_handler;
  std::function<void(int)> card_pin_handler;
  std::function<void()> board_compact_handler;
  std::function<void()> hide_app_handler;
  std::function<void()> dock_add_handler;
  std::function<void(int)> dock_open_handler;
  std::function<void(int)> dock_remove_handler;
  std::function<void()> window_drag_handler;
  std::function<void()> shortcut_record_end_handler;
  std::function<void(const std::string&)> shortcut_change_handler;
  std::function<void()> shortcut_record_start_handler;
  std::function<void(const std::string&, int, const std::string&)> link_open_handler;
  std::function<void(const std::string&, const std::string&, const std::string&)> link_add_handler;
  std::function<void(const std::string&, const std::string&)> link_hide_auto_handler;
  std::function<void(const std::string&, int)> link_remove_handler;
  std::function<void(int, int)> card_move_handler;
  std::function<void(const std::string&)> notes_add_handler;
  std::function<void()> note_close_handler;
  std::function<void(const std::string&)> notes_delete_handler;
  std::function<void(const std::string&, const std::string&)> note_edited_handler;
  std::function<void(const std::string&)> notes_open_handler;
  std::function<void(bool)> notes_toggle_handler;
  std::function<void(int)> card_open_handler;
  std::function<void()> dashboard_open_handler;
  std::function<void()> data_folder_open_handler;
  std::function<void(const std::string&, const std::string&)> extra_open_handler;
  std::function<void(const std::string&, const std::string&)> legal_open_handler;
  std::function<void(int, const std::string&)> card_session_handler;
  std::function<void()> settings_open_handler;
  std::function<void(const std::string&)> suggest_open_handler;
  std::function<void()> update_open_handler;
  std::function<void(int, const std::string&)> card_renamed_handler;
  std::function<void(const std::string&)> server_check_handler;
  std::function<void(const std::string&)> server_connect_handler;
  std::function<void(const std::string&, const std::string&)> setting_change_handler;
  std::function<void(const std::string&, const std::string&)> shelf_action_handler;
  std::function<void(const std::string&)> record_open_handler;
  std::function<void()> board_refresh_handler;
  std::function<void()> history_add_handler;
  std::function<void(const std::string&, bool)> remove_confirm_handler;
  std::function<void()> history_open_tool_handler;
  std::function<void()> history_remove_handler;
  std::function<void(const std::string&)> history_renamed_handler;
  std::function<void()> pin_toggle_handler;

 public slots:
  // The slots below share one pattern: copy the handler, test the copy, call the copy. While it
  // runs, a handler may register another one for the same callback or destroy the window and this
  // bridge with it. Calling the member directly would then destroy the closure that is still
  // executing. The local copy keeps it alive until it returns, and the slot reads no member
  // afterwards.
  void folder_add() {
    const auto handler = folder_add_handler;
    if (handler) handler();
  }

  void arrange_toggle() {
    // Because a fresh copy is called each time, changes that a mutable lambda makes to values it
    // captured by copy are lost after the call. State that has to last between calls must be
    // captured by pointer, shared pointer or reference.
    const auto handler = arrange_toggle_handler;
    if (handler) handler();
  }

  void board_back() {
    const auto handler = board_back_handler;
    if (handler) handler();
  }

  // The QString becomes a temporary UTF-8 std::string that lives until the handler returns. A
  // handler that finishes its work later, in a job or a queued call, must copy the text and not
  // keep the reference.
  void banner_action(QString action) {
    const auto handler = banner_action_handler;
    if (handler) handler(utf8(action));
  }

  void browser_tabs_answer(bool allow) {
    const auto handler = browser_tabs_answer_handler;
    if (handler) handler(allow);
  }

  // The index is passed on exactly as the root emitted it, and nothing here compares it with the
  // rows in the cards model. The handler has to resolve it against its own list at the time of the
  // call.
  void card_action(int index, QString action) {
    const auto handler = card_action_handler;
    if (handler) handler(index, utf8(action));
  }

  void card_pin(int index) {
    const auto handler = card_pin_handler;
    if (handler) handler(index);
  }

  void board_compact() {
    const auto handler = board_compact_handler;
    if (handler) handler();
  }

  void hide_app() {
    const auto handler = hide_app_handler;
    if (handler) handler();
  }

  void dock_add() {
    const auto handler = dock_add_handler;
    if (handler) handler();
  }

  void dock_open(int index) {
    const auto handler = dock_open_handler;
    if (handler) handler(index);
  }

  void dock_remove(int index) {
    const auto handler = dock_remove_handler;
    if (handler) handler(index);
  }

  void window_drag() {
    const auto handler = window_drag_handler;
    if (handler) handler();
  }

  void shortcut_record_end() {
    const auto handler = shortcut_record_end_handler;
    if (handler) handler();
  }

  void shortcut_change(QString key) {
    const auto handler = shortcut_change_handler;
    if (handler) handler(utf8(key));
  }

  void shortcut_record_start() {
    const auto handler = shortcut_record_start_handler;
    if (handler) handler();
  }

  // The order of target, index and project is fixed in five places that must agree: the QML
  // signal, the signature table below, this slot, the handler's type and the on_link_open
  // parameter. A difference in types is caught by the compiler or by connect_callbacks().
  void link_open(QString target, int index, QString project) {
    const auto handler = link_open_handler;
    if (handler) handler(utf8(target), index, utf8(project));
  }

  // All three arguments are strings, so the signature check cannot notice two of them changing
  // places. The order project, name, url has to be kept by hand in the QML signal, in this slot
  // and in the handler.
  void link_add(QString project, QString name, QString url) {
    const auto handler = link_add_handler;
    if (handler) handler(utf8(project), utf8(name), utf8(url));
  }

  void link_hide_auto(QString project, QString kind) {
    const auto handler = link_hide_auto_handler;
    if (handler) handler(utf8(project), utf8(kind));
  }

  void link_remove(QString project, int index) {
    const auto handler = link_remove_handler;
    if (handler) handler(utf8(project), index);
  }

  // Both arguments are plain ints, so a swap of from and to would still connect and compile. The
  // slot moves nothing itself: the cards model keeps its order until new rows are set.
  void card_move(int from, int to) {
    const auto handler = card_move_handler;
    if (handler) handler(from, to);
  }

  void notes_add(QString text) {
    const auto handler = notes_add_handler;
    if (handler) handler(utf8(text));
  }

  void note_close() {
    const auto handler = note_close_handler;
    if (handler) handler();
  }

  void notes_delete(QString id) {
    const auto handler = notes_delete_handler;
    if (handler) handler(utf8(id));
  }

  // The note's id travels with the text, so the handler does not have to ask which note is open
  // when the edit arrives. The text is the second argument, and both are strings, so their order
  // is not checked by the connection.
  void note_edited(QString id, QString text) {
    const auto handler = note_edited_handler;
    if (handler) handler(utf8(id), utf8(text));
  }

  void notes_open(QString id) {
    const auto handler = notes_open_handler;
    if (handler) handler(utf8(id));
  }

  // The flag comes from the signal's argument and not from the notes_shown property. This slot
  // does not write that property either, so keeping the two in step is left to the root or to the
  // handler.
  void notes_toggle(bool open) {
    const auto handler = notes_toggle_handler;
    if (handler) handler(open);
  }

  void card_open(int index) {
    const auto handler = card_open_handler;
    if (handler) handler(index);
  }

  void dashboard_open() {
    const auto handler = dashboard_open_handler;
    if (handler) handler();
  }

  void data_folder_open() {
    const auto handler = data_folder_open_handler;
    if (handler) handler();
  }

  void extra_open(QString folder, QString session) {
    const auto handler = extra_open_handler;
    if (handler) handler(utf8(folder), utf8(session));
  }

  void legal_open(QString doc, QString scope) {
    const auto handler = legal_open_handler;
    if (handler) handler(utf8(doc), utf8(scope));
  }

  // The index and the session id arrive together: the index names the card and the id names one
  // session in that card's list. The id still identifies the session after the rows have been
  // reordered, which a position in the list would not.
  void card_session(int index, QString session) {
    const auto handler = card_session_handler;
    if (handler) handler(index, utf8(session));
  }

  void settings_open() {
    const auto handler = settings_open_handler;
    if (handler) handler();
  }

  void suggest_open(QString folder) {
    const auto handler = suggest_open_handler;
    if (handler) handler(utf8(folder));
  }

  void update_open() {
    const auto handler = update_open_handler;
    if (handler) handler();
  }

  // The name is forwarded as typed, including an empty one or one with spaces around it. Trimming,
  // refusing or storing it is up to the handler.
  void card_renamed(int index, QString name) {
    const auto handler = card_renamed_handler;
    if (handler) handler(index, utf8(name));
  }

  void server_check(QString address) {
    const auto handler = server_check_handler;
    if (handler) handler(utf8(address));
  }

  void server_connect(QString address) {
    const auto handler = server_connect_handler;
    if (handler) handler(utf8(address));
  }

  // The value is text for every setting, so a switch or a number reaches the handler as a string
  // and has to be parsed there. Nothing in this slot writes the matching setting_* property.
  void setting_change(QString key, QString value) {
    const auto handler = setting_change_handler;
    if (handler) handler(utf8(key), utf8(value));
  }

  void shelf_action(QString folder, QString action) {
    const auto handler = shelf_action_handler;
    if (handler) handler(utf8(folder), utf8(action));
  }

  void record_open(QString folder) {
    const auto handler = record_open_handler;
    if (handler) handler(utf8(folder));
  }

  void board_refresh() {
    const auto handler = board_refresh_handler;
    if (handler) handler();
  }

  void history_add() {
    const auto handler = history_add_handler;
    if (handler) handler();
  }

  // Both the typed name and the choice about the recording are passed on without a decision here.
  // The slot does not compare the name with anything, so a confirmation that depends on it has to
  // be settled before the signal or in the handler.
  void remove_confirm(QString name, bool stop_recording) {
    const auto handler = remove_confirm_handler;
    if (handler) handler(utf8(name), stop_recording);
  }

  void history_open_tool() {
    const auto handler = history_open_tool_handler;
    if (handler) handler();
  }

  void history_remove() {
    const auto handler = history_remove_handler;
    if (handler) handler();
  }

  void history_renamed(QString name) {
    const auto handler = history_renamed_handler;
    if (handler) handler(utf8(name));
  }

  void pin_toggle() {
    const auto handler = pin_toggle_handler;
    if (handler) handler();
  }
};

namespace {

// The root's signals, each connected to the bridge's slot of the same signature.
constexpr const char* kCallbackSignatures[] = {
    "folder_add()",
    "arrange_toggle()",
    "board_back()",
    "banner_action(QString)",
    "browser_tabs_answer(bool)",
    "card_action(int,QString)",
    "card_pin(int)",
    "board_compact()",
    "hide_app()",
    "dock_add()",
    "dock_open(int)",
    "dock_remove(int)",
    "window_drag()",
    "shortcut_record_end()",
    "shortcut_change(QString)",
    "shortcut_record_start()",
    "link_open(QString,int,QString)",
    "link_add(QString,QString,QString)",
    "link_hide_auto(QString,QString)",
    "link_remove(QString,int)",
    "card_move(int,int)",
    "notes_add(QString)",
    "note_close()",
    "notes_delete(QString)",
    "note_edited(QString,QString)",
    "notes_open(QString)",
    "notes_toggle(bool)",
    "card_open(int)",
    "dashboard_open()",
    "data_folder_open()",
    "extra_open(QString,QString)",
    "legal_open(QString,QString)",
    "card_session(int,QString)",
    "settings_open()",
    "suggest_open(QString)",
    "update_open()",
    "card_renamed(int,QString)",
    "server_check(QString)",
    "server_connect(QString)",
    "setting_change(QString,QString)",
    "shelf_action(QString,QString)",
    "record_open(QString)",
    "board_refresh()",
    "history_add()",
    "remove_confirm(QString,bool)",
    "history_open_tool()",
    "history_remove()",
    "history_renamed(QString)",
    "pin_toggle()",
};

// Makes an empty model, publishes it as the named property of the root and returns a pointer for
// the bridge to keep. The bridge is the model's parent, so the model is freed with the bridge and
// so with the window. The name must be that of a property the root declares, since that is where
// the views look for the rows.
template <typename Model>
QPointer<Model> attach_model(BoardWindowBridge& bridge, QQuickWindow& window, const char* property) {
  auto* model = new Model(&bridge);
  // Without an explicit owner, the QML engine may take over an object that script code gets hold
  // of and collect it as garbage. Marking it as C++ owned leaves its deletion to the parent, so
  // the bridge's pointer stays good while the bridge lives.
  QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
  // The variant holds a plain QObject* for every model type, so the root's property can be
  // declared without knowing the C++ model classes. The role names still reach the views through
  // the model's own virtual methods.
  window.setProperty(property, QVariant::fromValue<QObject*>(model));
  return model;
}

// Finds a singleton of the Vorlane.Ui module by its QML name and returns the very instance that
// the QML code of this engine uses. A change made through the pointer is therefore seen by every
// binding on that global. The result is null when the name is not registered or when the instance
// is not a Global; create() treats both as a failure.
template <typename Global>
Global* find_global(QQmlEngine& engine, const char* name) {
  const int type_id = qmlTypeId("Vorlane.Ui", 1, 0, name);
  // qmlTypeId answers -1 for an unknown name. The test keeps that from being used as a type id in
  // the lookup below.
  if (type_id < 0) return nullptr;
  return engine.singletonInstance<Global*>(type_id);
}

// Connects every entry of the signature table and stops at the first one that fails, with its
// signature as the error's detail. Entries connected before that stay connected, so the caller has
// to delete the window, which drops them. Window and bridge live in the same thread, so a slot and
// its handler run inside the signal's emission: a slow handler holds up the user interface until
// it returns.
vl::Status connect_callbacks(QQuickWindow& window, BoardWindowBridge& bridge) {
  // Signals declared in QML exist only in the meta-object that Qt builds when it loads the
  // component, so the usual connect with member pointers cannot name them. That is why both sides
  // are looked up by text.
  const QMetaObject* from = window.metaObject();
  const QMetaObject* to = bridge.metaObject();
  for (const char* signature : kCallbackSignatures) {
    // Lookups compare the signature text exactly, so it is first brought to Qt's normal form. A
    // QML signal card_action(int index, string action) is known as card_action(int,QString) and
    // matches the table. With a real in place of the int it would be card_action(double,QString),
    // and the lookup would give -1.
    const QByteArray normalized = QMetaObject::normalizedSignature(signature);
    const int signal_index = from->indexOfSignal(normalized.constData());
    const int slot_index = to->indexOfSlot(normalized.constData());
    // The indexes are tested before method() uses them, because -1 stands for no such signal or
    // slot. A callback that was renamed on one side only thus makes startup fail with its
    // signature, instead of leaving a button that does nothing.
    if (signal_index < 0 || slot_index < 0 ||
        !QObject::connect(&window, from->method(signal_index), &bridge, to->method(slot_index))) {
      return vl::fail(vl::ErrorKind::Internal, "root window callback cannot be connected", signature);
    }
  }
  return {};
}

}  // namespace

// Builds the window in a fixed order: load the component, check that it is a window, add the
// bridge, find the globals, attach the models, connect the callbacks. Each step that fails frees
// what was built so far and returns an error, so the caller gets either a complete handle or
// nothing to clean up. It has to run on the user-interface thread, which then becomes the bridge's
// thread that alive() compares with.
vl::Result<BoardWindowHandle> BoardWindowHandle::create(QQmlEngine& engine) {
  // Imports are resolved while the component loads, so the resource root must be on the import
  // path before the component is made. Modules compiled into the program's resources are then
  // found there.
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine, QUrl(qs(kBoardWindowUrl)));
  // create() returns null when the QML has errors, and the component keeps the messages, which go
  // into the error's detail below. On success the object belongs to the caller, so each return
  // path from here on has to delete it or hand it on.
  QObject* object = component.create();
  if (object == nullptr) {
    return vl::fail(vl::ErrorKind::Internal, "root window cannot be loaded", component.errorString().toStdString());
  }
  auto* window = qobject_cast<QQuickWindow*>(object);
  if (window == nullptr) {
    // The root may load without errors and still be another type, such as a plain Item. Nothing
    // owns the object yet, so it is deleted here before the error is returned.
    delete object;
    return vl::fail(vl::ErrorKind::Internal, "root window is not a window", qs(kBoardWindowUrl).toStdString());
  }
  // Keeps the QML engine from ever collecting the window as garbage when script code refers to it.
  // Its end is then decided by destroy() or by the error paths below.
  QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);

  // The window is the bridge's parent. From here on, deleting the window also frees the bridge,
  // the models under it and the connections, so the error paths below need a single delete.
  auto* bridge = new BoardWindowBridge(window);
  bridge->window = window;
  bridge->ui_text = find_global<vl::ui::UiText>(engine, "UiText");
  bridge->theme = find_global<vl::ui::Theme>(engine, "Theme");
  // The text and theme methods of the handle use these pointers after checking alive() alone,
  // which does not look at them. Refusing a window without both globals here is what those methods
  // build on.
  if (!bridge->ui_text || !bridge->theme) {
    delete window;
    return vl::fail(vl::ErrorKind::Internal, "root window globals are missing", "UiText, Theme");
  }
  // The component is already complete at this point, so its bindings have run once without the
  // models and run again when these properties change. Attaching the models before the callbacks
  // are connected also means that no handler can be reached while a model is still missing. Each
  // string must equal the root's property name, and the member on the left must be the one that
  // the matching get_ and set_ methods use.
  bridge->cards = attach_model<ProjectCardModel>(*bridge, *window, "cards");
  bridge->slot_suggestions = attach_model<FolderRowModel>(*bridge, *window, "slot_suggestions");
  bridge->new_folders = attach_model<FolderRowModel>(*bridge, *window, "new_folders");
  bridge->dock_apps = attach_model<DockAppModel>(*bridge, *window, "dock_apps");
  bridge->extra_rows = attach_model<LiveSessionRowModel>(*bridge, *window, "extra_rows");
  bridge->note_rows = attach_model<NoteRowModel>(*bridge, *window, "note_rows");
  bridge->auto_links = attach_model<AutoLinkModel>(*bridge, *window, "auto_links");
  bridge->project_links = attach_model<LinkChipModel>(*bridge, *window, "project_links");
  bridge->common_links = attach_model<LinkChipModel>(*bridge, *window, "common_links");
  bridge->history_items = attach_model<HistoryItemModel>(*bridge, *window, "history_items");
  bridge->history_strip = attach_model<StripItemModel>(*bridge, *window, "history_strip");
  bridge->hidden_projects = attach_model<FolderRowModel>(*bridge, *window, "hidden_projects");
  bridge->ignored_folders = attach_model<FolderRowModel>(*bridge, *window, "ignored_folders");
  // This is the last step that can fail. The error from connect_callbacks() is passed on
  // unchanged, so the caller still sees which signature did not fit.
  if (auto connected = connect_callbacks(*window, *bridge); !connected) {
    delete window;
    return std::unexpected(connected.error());
  }

  // The handle receives the bridge only after every step has succeeded, so a handle returned from
  // here never refers to a half-built window.
  BoardWindowHandle handle;
  handle.bridge_ = bridge;
  return handle;
}

// Closes and deletes the window together with the bridge and the models. A second call finds
// alive() false and returns at once, as does a call from another thread, which leaves the window
// as it is.
void BoardWindowHandle::destroy() {
  if (!alive()) return;
  // The pointer is copied out first because the next line lets go of the bridge, the only way from
  // the handle to the window.
  QQuickWindow* window = bridge_->window;
  // Cleared before close(), since closing can run QML code and handlers that call back into the
  // application. During those calls this handle already counts as dead, so its methods fall back
  // to their defaults and do not touch a window that is about to go.
  bridge_ = nullptr;
  if (window != nullptr) {
    // close() lets the window handle its close event and hide before the object goes away. Its
    // answer is not used: the delete follows even if the QML refuses to close. Pointers obtained
    // from window() or from the model getters are invalid after it.
    window->close();
    delete window;
  }
}

bool BoardWindowHandle::alive() const {
  // The order matters: the bridge must exist before its window pointer can be read. The window can
  // be gone while the bridge is still being torn down, so both are tested. The thread comparison
  // turns a call from a worker thread into a call without effect, because Qt windows and QML
  // objects may only be used on their own thread. Such a call fails silently, so work that must
  // reach the window has to be posted to that thread.
  return bridge_ && bridge_->window && QThread::currentThread() == bridge_->thread();
}

// The pointer is lent, not given: the window must not be deleted through it, and it should be
// fetched again rather than stored, since destroy() ends it.
QQuickWindow* BoardWindowHandle::window() const { return alive() ? bridge_->window.data() : nullptr; }

bool BoardWindowHandle::is_visible() const { return alive() && bridge_->window->isVisible(); }

// show() alone does not bring forward a window that is already visible behind others. raise() puts
// it on top and requestActivate() asks for the keyboard focus, which the window system may refuse.
void BoardWindowHandle::show() {
  if (!alive()) return;
  bridge_->window->show();
  bridge_->window->raise();
  bridge_->window->requestActivate();
}

void BoardWindowHandle::hide() {
  // Hiding keeps the window, the bridge and the models alive. Properties and rows can still be
  // written while it is hidden, and the next show() presents the current state without loading the
  // QML again.
  if (alive()) bridge_->window->hide();
}

void BoardWindowHandle::set_size(float width, float height) {
  // lround goes to the nearest whole pixel, halves away from zero, where a bare cast would cut the
  // fraction off. A width of 899.5 becomes 900 and not 899.
  if (alive()) bridge_->window->resize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
}

void BoardWindowHandle::set_position(float x, float y) {
  // Positions can be negative, for example on a screen to the left of the main one. Rounding keeps
  // the error to half a pixel on both sides of zero: -10.6 becomes -11, while a cast would move it
  // to -10.
  if (alive()) bridge_->window->setPosition(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

// An empty result means that there is no usable window, which (0, 0) could not express because it
// is a real place on the screen. The value leaves out the window frame, as set_position() does, so
// a position read here can be given back unchanged.
std::optional<std::pair<float, float>> BoardWindowHandle::position() const {
  if (!alive()) return std::nullopt;
  const QPoint at = bridge_->window->position();
  return std::pair{static_cast<float>(at.x()), static_cast<float>(at.y())};
}

// grabWindow() renders the scene and reads the pixels back, so it is slow and not meant for
// frequent use. It must run on the window's thread, which alive() has already confirmed. Without a
// window the result is a null image, which callers can test with isNull().
QImage BoardWindowHandle::snapshot() const { return alive() ? bridge_->window->grabWindow() : QImage(); }

void BoardWindowHandle::dismiss_all() {
  // Calls the root's QML function by name. The window is on the current thread, so the function
  // has finished when this returns. The name is only looked up at run time, so renaming the
  // function in QML must be followed here.
  if (alive()) QMetaObject::invokeMethod(bridge_->window, "dismiss_all");
}

void BoardWindowHandle::invoke_notes_open(std::string_view id) {
  // Parameters of a QML function without a declared type appear to C++ as QVariant. The argument
  // is therefore wrapped in one; passing a QString directly would not match the function's
  // signature.
  if (alive()) QMetaObject::invokeMethod(bridge_->window, "invoke_notes_open", Q_ARG(QVariant, QVariant(qs(id))));
}

// Reads from the UiText global and not from a property of the window. An empty result may be an
// empty text or a handle that is no longer alive.
std::string BoardWindowHandle::get_ui_text(vl::ui::UiLabel label) const {
  return alive() ? bridge_->ui_text->text(label).toStdString() : std::string();
}

void BoardWindowHandle::set_ui_text(vl::ui::UiLabel label, std::string_view text) {
  if (alive()) bridge_->ui_text->set_text(label, qs(text));
}

// The theme methods work on the Theme global, which all QML code of the engine shares, so a change
// reaches everything that binds to it and not only this window. They do not go through write(), so
// the comparison made there does not apply. A false result can also mean that there is no window.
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
  // The fallback applies only when the handle is not alive; otherwise the theme's own value is
  // returned, narrowed to float.
  return alive() ? static_cast<float>(bridge_->theme->glass_card_alpha()) : 0.44F;
}
void BoardWindowHandle::set_theme_glass_card_alpha(float value) {
  if (alive()) bridge_->theme->set_glass_card_alpha(value);
}
std::string BoardWindowHandle::get_theme_mono_font() const {
  // The font is a constant of the class, so this is the one theme getter that needs no window and
  // gives the same answer after destroy().
  return vl::ui::Theme::kMonoFont;
}

// ---- properties ----

QVariant BoardWindowHandle::read(const char* name) const {
  // An invalid QVariant stands for no value: the handle is not alive or the root has no property
  // of that name. The typed read_* helpers below look for exactly this to decide whether to return
  // their initial value.
  return alive() ? bridge_->window->property(name) : QVariant();
}

// Sets one property of the root if its value differs. The typed writers convert to the property's
// own kind of value first, so that the comparison is between like types and can recognise an
// unchanged value.
void BoardWindowHandle::write(const char* name, const QVariant& value) {
  if (!alive()) return;
  // An unchanged value is not written, so nothing that binds to it is disturbed.
  if (bridge_->window->property(name) == value) return;
  bridge_->window->setProperty(name, value);
}

// The initial value is used only when there is no property to read. A property that holds an empty
// text gives an empty string: get_view() returns "board" without a window, but an empty view of a
// live window comes back as empty.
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

// Values are converted, not checked: a property whose content is not a number gives 0 and not the
// initial value, because the variant itself is still valid.
int BoardWindowHandle::read_int(const char* name, int initial) const {
  const QVariant value = read(name);
  return value.isValid() ? value.toInt() : initial;
}
void BoardWindowHandle::write_int(const char* name, int value) { write(name, QVariant(value)); }

double BoardWindowHandle::read_double(const char* name, double initial) const {
  const QVariant value = read(name);
  return value.isValid() ? value.toDouble() : initial;
}

// QML's real is a double, so floats are read through read_double() and narrowed at the end. A
// float widened by write_float() comes back as the same float.
float BoardWindowHandle::read_float(const char* name, float initial) const {
  return static_cast<float>(read_double(name, initial));
}
// Widening first makes write() compare double with double. For example, 0.1F is stored as about
// 0.100000001490116, and writing 0.1F again widens to exactly the same number and is skipped. It
// does not equal the double 0.1 that QML code might have set, so that write goes through.
void BoardWindowHandle::write_float(const char* name, float value) { write(name, QVariant(static_cast<double>(value))); }

// Reads a list of texts whether the property holds a Qt list or a JavaScript array. There is no
// initial value: a dead handle, a missing property and an empty list all give an empty vector.
std::vector<std::string> BoardWindowHandle::read_strings(const char* name) const {
  QVariant value = read(name);
  // A JavaScript array in a QML var property reaches C++ wrapped in a QJSValue. toVariant()
  // unwraps it into a variant list, which toStringList() can convert.
  if (value.metaType() == QMetaType::fromType<QJSValue>()) value = value.value<QJSValue>().toVariant();
  std::vector<std::string> out;
  for (const QString& text : value.toStringList()) out.push_back(text.toStdString());
  return out;
}

// Compares and writes by itself instead of using write(). The property may hold a JavaScript array
// or a variant list, and comparing such a container with a QStringList need not find equal texts
// equal. read_strings() brings both sides to the same form first.
void BoardWindowHandle::write_strings(const char* name, const std::vector<std::string>& values) {
  QStringList list;
  for (const std::string& text : values) list.append(qs(text));
  // On a dead handle read_strings() gives an empty vector, so an empty list returns here and any
  // other list is stopped by alive() below. An empty list for a property that holds nothing yet
  // also counts as unchanged and is not written.
  if (read_strings(name) == values) return;
  if (alive()) bridge_->window->setProperty(name, QVariant(list));
}

// The accessors from here on tie one property name of the root to one C++ type. The names are
// plain text that the compiler cannot check, so a rename in QML must be repeated in both the
// getter and the setter. The second argument of each read is what callers get without a window,
// not a value that is ever written to the root.
std::string BoardWindowHandle::get_view() const { return read_string("view", "board"); }
void BoardWindowHandle::set_view(std::string_view value) { write_string("view", value); }
bool BoardWindowHandle::get_compact() const { return read_bool("compact", false); }
float BoardWindowHandle::get_window_pad_x() const { return read_float("window_pad_x", 0.0F); }
float BoardWindowHandle::get_window_pad_y() const { return read_float("window_pad_y", 0.0F); }
float BoardWindowHandle::get_board_width() const { return read_float("board_width", 0.0F); }
float BoardWindowHandle::get_board_height() const { return read_float("board_height", 0.0F); }
float BoardWindowHandle::get_header_end_inset() const { return read_float("header_end_inset", 0.0F); }
bool BoardWindowHandle::get_board_pinned() const { return read_bool("board_pinned", false); }
void BoardWindowHandle::set_board_pinned(bool value) { write_bool("board_pinned", value); }
bool BoardWindowHandle::get_reduce_motion() const { return read_bool("reduce_motion", false); }
void BoardWindowHandle::set_reduce_motion(bool value) { write_bool("reduce_motion", value); }
std::string BoardWindowHandle::get_font_family() const { return read_string("font_family", ""); }
void BoardWindowHandle::set_font_family(std::string_view value) { write_string("font_family", value); }
// Read as a double because a QML int has 32 bits and ends at 2147483647. A clock of 5000000000
// would not fit there, while a double holds whole numbers exactly up to 2 to the power of 53. The
// cast drops any fraction.
std::int64_t BoardWindowHandle::get_pulse_clock() const { return static_cast<std::int64_t>(read_double("pulse_clock", 0.0)); }
float BoardWindowHandle::get_underlay_opacity() const { return read_float("underlay_opacity", 0.0F); }
bool BoardWindowHandle::get_keyboard_nav() const { return read_bool("keyboard_nav", false); }
void BoardWindowHandle::set_keyboard_nav(bool value) { write_bool("keyboard_nav", value); }
std::string BoardWindowHandle::get_toast() const { return read_string("toast", ""); }
void BoardWindowHandle::set_toast(std::string_view value) { write_string("toast", value); }
// Returns the bridge's model directly, without asking the root property. The model belongs to the
// bridge, so callers must not delete it or keep the pointer beyond the life of the window.
ProjectCardModel* BoardWindowHandle::get_cards() const { return alive() ? bridge_->cards.data() : nullptr; }
// The rows are taken by value and moved into the model, so a caller that passes its vector with
// std::move avoids a copy of the whole list. The cards property keeps the same model object. On a
// dead handle the rows are simply dropped.
void BoardWindowHandle::set_cards(std::vector<ProjectCard> rows) {
  if (alive() && bridge_->cards) bridge_->cards->set_rows(std::move(rows));
}
// Without a window this answers 3 and not 0, unlike get_grid_rows(), so a caller that computes a
// row from an index does not divide by zero after the window is gone.
int BoardWindowHandle::get_grid_columns() const { return read_int("grid_columns", 3); }
void BoardWindowHandle::set_grid_columns(int value) { write_int("grid_columns", value); }
int BoardWindowHandle::get_grid_rows() const { return read_int("grid_rows", 0); }
int BoardWindowHandle::get_empty_slots() const { return read_int("empty_slots", 0); }
FolderRowModel* BoardWindowHandle::get_slot_suggestions() const { return alive() ? bridge_->slot_suggestions.data() : nullptr; }
void BoardWindowHandle::set_slot_suggestions(std::vector<FolderRow> rows) {
  if (alive() && bridge_->slot_suggestions) bridge_->slot_suggestions->set_rows(std::move(rows));
}
int BoardWindowHandle::get_suggestions_shown() const { return read_int("suggestions_shown", 0); }
std::string BoardWindowHandle::get_suggestions_more_label() const { return read_string("suggestions_more_label", ""); }
void BoardWindowHandle::set_suggestions_more_label(std::string_view value) { write_string("suggestions_more_label", value); }
bool BoardWindowHandle::get_suggestions_more_shown() const { return read_bool("suggestions_more_shown", false); }
// The count is a property of its own. set_extra_rows() does not update it, nor the summary or the
// waiting flag, so code that changes the rows must write these as well.
int BoardWindowHandle::get_extras_count() const { return read_int("extras_count", 0); }
void BoardWindowHandle::set_extras_count(int value) { write_int("extras_count", value); }
int BoardWindowHandle::get_selected_card() const { return read_int("selected_card", 0); }
void BoardWindowHandle::set_selected_card(int value) { write_int("selected_card", value); }
bool BoardWindowHandle::get_arrange_mode() const { return read_bool("arrange_mode", false); }
void BoardWindowHandle::set_arrange_mode(bool value) { write_bool("arrange_mode", value); }
bool BoardWindowHandle::get_card_renaming() const { return read_bool("card_renaming", false); }
void BoardWindowHandle::set_card_renaming(bool value) { write_bool("card_renaming", value); }
std::string BoardWindowHandle::get_card_rename_text() const { return read_string("card_rename_text", ""); }
void BoardWindowHandle::set_card_rename_text(std::string_view value) { write_string("card_rename_text", value); }
bool BoardWindowHandle::get_any_running() const { return read_bool("any_running", false); }
void BoardWindowHandle::set_any_running(bool value) { write_bool("any_running", value); }
bool BoardWindowHandle::get_any_waiting() const { return read_bool("any_waiting", false); }
void BoardWindowHandle::set_any_waiting(bool value) { write_bool("any_waiting", value); }
bool BoardWindowHandle::get_any_working() const { return read_bool("any_working", false); }
void BoardWindowHandle::set_any_working(bool value) { write_bool("any_working", value); }
std::string BoardWindowHandle::get_working_summary() const { return read_string("working_summary", ""); }
void BoardWindowHandle::set_working_summary(std::string_view value) { write_string("working_summary", value); }
std::string BoardWindowHandle::get_empty_title() const { return read_string("empty_title", ""); }
void BoardWindowHandle::set_empty_title(std::string_view value) { write_string("empty_title", value); }
std::string BoardWindowHandle::get_empty_hint() const { return read_string("empty_hint", ""); }
void BoardWindowHandle::set_empty_hint(std::string_view value) { write_string("empty_hint", value); }
bool BoardWindowHandle::get_server_mode() const { return read_bool("server_mode", false); }
void BoardWindowHandle::set_server_mode(bool value) { write_bool("server_mode", value); }
// Independent of the rows given to set_new_folders(): neither setter touches the other's value, so
// both have to be written when the shelf changes.
int BoardWindowHandle::get_new_folder_count() const { return read_int("new_folder_count", 0); }
void BoardWindowHandle::set_new_folder_count(int value) { write_int("new_folder_count", value); }
bool BoardWindowHandle::get_new_folders_unseen() const { return read_bool("new_folders_unseen", false); }
void BoardWindowHandle::set_new_folders_unseen(bool value) { write_bool("new_folders_unseen", value); }
FolderRowModel* BoardWindowHandle::get_new_folders() const { return alive() ? bridge_->new_folders.data() : nullptr; }
void BoardWindowHandle::set_new_folders(std::vector<FolderRow> rows) {
  if (alive() && bridge_->new_folders) bridge_->new_folders->set_rows(std::move(rows));
}
bool BoardWindowHandle::get_shelf_open() const { return read_bool("shelf_open", false); }
void BoardWindowHandle::set_shelf_open(bool value) { write_bool("shelf_open", value); }
bool BoardWindowHandle::get_browser_tabs_prompt() const { return read_bool("browser_tabs_prompt", false); }
void BoardWindowHandle::set_browser_tabs_prompt(bool value) { write_bool("browser_tabs_prompt", value); }
DockAppModel* BoardWindowHandle::get_dock_apps() const { return alive() ? bridge_->dock_apps.data() : nullptr; }
void BoardWindowHandle::set_dock_apps(std::vector<DockApp> rows) {
  if (alive() && bridge_->dock_apps) bridge_->dock_apps->set_rows(std::move(rows));
}
// Unlike the other setting_* flags, this one reads as true without a window.
bool BoardWindowHandle::get_setting_dock_show() const { return read_bool("setting_dock_show", true); }
void BoardWindowHandle::set_setting_dock_show(bool value) { write_bool("setting_dock_show", value); }
LiveSessionRowModel* BoardWindowHandle::get_extra_rows() const { return alive() ? bridge_->extra_rows.data() : nullptr; }
void BoardWindowHandle::set_extra_rows(std::vector<LiveSessionRow> rows) {
  if (alive() && bridge_->extra_rows) bridge_->extra_rows->set_rows(std::move(rows));
}
std::string BoardWindowHandle::get_extras_summary() const { return read_string("extras_summary", ""); }
void BoardWindowHandle::set_extras_summary(std::string_view value) { write_string("extras_summary", value); }
bool BoardWindowHandle::get_extras_waiting() const { return read_bool("extras_waiting", false); }
void BoardWindowHandle::set_extras_waiting(bool value) { write_bool("extras_waiting", value); }
bool BoardWindowHandle::get_extras_shown() const { return read_bool("extras_shown", false); }
void BoardWindowHandle::set_extras_shown(bool value) { write_bool("extras_shown", value); }
float BoardWindowHandle::get_extras_anchor_x() const { return read_float("extras_anchor_x", 0.0F); }
void BoardWindowHandle::set_extras_anchor_x(float value) { write_float("extras_anchor_x", value); }
// The popover indexes from here on read as -1 without a window. The first card has index 0, so a
// default of 0 would look like an open popover on that card.
int BoardWindowHandle::get_menu_index() const { return read_int("menu_index", -1); }
void BoardWindowHandle::set_menu_index(int value) { write_int("menu_index", value); }
int BoardWindowHandle::get_sessions_index() const { return read_int("sessions_index", -1); }
void BoardWindowHandle::set_sessions_index(int value) { write_int("sessions_index", value); }
int BoardWindowHandle::get_tests_index() const { return read_int("tests_index", -1); }
void BoardWindowHandle::set_tests_index(int value) { write_int("tests_index", value); }
int BoardWindowHandle::get_more_links_index() const { return read_int("more_links_index", -1); }
void BoardWindowHandle::set_more_links_index(int value) { write_int("more_links_index", value); }
int BoardWindowHandle::get_popover_row() const { return read_int("popover_row", -1); }
void BoardWindowHandle::set_popover_row(int value) { write_int("popover_row", value); }
// The tooltip_request properties and the tooltip properties below are two separate sets, and no
// setter here copies one into the other. Text, x and y are also written one at a time, and
// bindings react to each write, so a view can briefly see the new text at the old place.
std::string BoardWindowHandle::get_tooltip_request() const { return read_string("tooltip_request", ""); }
void BoardWindowHandle::set_tooltip_request(std::string_view value) { write_string("tooltip_request", value); }
float BoardWindowHandle::get_tooltip_request_x() const { return read_float("tooltip_request_x", 0.0F); }
void BoardWindowHandle::set_tooltip_request_x(float value) { write_float("tooltip_request_x", value); }
float BoardWindowHandle::get_tooltip_request_y() const { return read_float("tooltip_request_y", 0.0F); }
void BoardWindowHandle::set_tooltip_request_y(float value) { write_float("tooltip_request_y", value); }
std::string BoardWindowHandle::get_tooltip_text() const { return read_string("tooltip_text", ""); }
void BoardWindowHandle::set_tooltip_text(std::string_view value) { write_string("tooltip_text", value); }
float BoardWindowHandle::get_tooltip_x() const { return read_float("tooltip_x", 0.0F); }
void BoardWindowHandle::set_tooltip_x(float value) { write_float("tooltip_x", value); }
float BoardWindowHandle::get_tooltip_y() const { return read_float("tooltip_y", 0.0F); }
void BoardWindowHandle::set_tooltip_y(float value) { write_float("tooltip_y", value); }
std::string BoardWindowHandle::get_banner_title() const { return read_string("banner_title", ""); }
void BoardWindowHandle::set_banner_title(std::string_view value) { write_string("banner_title", value); }
std::string BoardWindowHandle::get_banner_body() const { return read_string("banner_body", ""); }
void BoardWindowHandle::set_banner_body(std::string_view value) { write_string("banner_body", value); }
std::string BoardWindowHandle::get_banner_primary_label() const { return read_string("banner_primary_label", ""); }
void BoardWindowHandle::set_banner_primary_label(std::string_view value) { write_string("banner_primary_label", value); }
std::string BoardWindowHandle::get_banner_secondary_label() const { return read_string("banner_secondary_label", ""); }
void BoardWindowHandle::set_banner_secondary_label(std::string_view value) { write_string("banner_secondary_label", value); }
std::string BoardWindowHandle::get_banner_never_label() const { return read_string("banner_never_label", ""); }
void BoardWindowHandle::set_banner_never_label(std::string_view value) { write_string("banner_never_label", value); }
bool BoardWindowHandle::get_banner_busy() const { return read_bool("banner_busy", false); }
void BoardWindowHandle::set_banner_busy(bool value) { write_bool("banner_busy", value); }
bool BoardWindowHandle::get_notes_shown() const { return read_bool("notes_shown", true); }
void BoardWindowHandle::set_notes_shown(bool value) { write_bool("notes_shown", value); }
NoteRowModel* BoardWindowHandle::get_note_rows() const { return alive() ? bridge_->note_rows.data() : nullptr; }
void BoardWindowHandle::set_note_rows(std::vector<NoteRow> rows) {
  if (alive() && bridge_->note_rows) bridge_->note_rows->set_rows(std::move(rows));
}
// The id, the text and the meta line of the open note are separate properties. Changing to another
// note takes three writes, and the id alone does not bring the text with it.
std::string BoardWindowHandle::get_open_note_id() const { return read_string("open_note_id", ""); }
void BoardWindowHandle::set_open_note_id(std::string_view value) { write_string("open_note_id", value); }
std::string BoardWindowHandle::get_open_note_text() const { return read_string("open_note_text", ""); }
void BoardWindowHandle::set_open_note_text(std::string_view value) { write_string("open_note_text", value); }
std::string BoardWindowHandle::get_open_note_meta() const { return read_string("open_note_meta", ""); }
void BoardWindowHandle::set_open_note_meta(std::string_view value) { write_string("open_note_meta", value); }
bool BoardWindowHandle::get_composing() const { return read_bool("composing", false); }
void BoardWindowHandle::set_composing(bool value) { write_bool("composing", value); }
std::string BoardWindowHandle::get_compose_text() const { return read_string("compose_text", ""); }
void BoardWindowHandle::set_compose_text(std::string_view value) { write_string("compose_text", value); }
// Writing the project does not reload the lists below. The automatic links, the project's own
// links and the common links keep their earlier rows until their setters are called.
std::string BoardWindowHandle::get_links_project() const { return read_string("links_project", ""); }
void BoardWindowHandle::set_links_project(std::string_view value) { write_string("links_project", value); }
std::string BoardWindowHandle::get_links_project_name() const { return read_string("links_project_name", ""); }
void BoardWindowHandle::set_links_project_name(std::string_view value) { write_string("links_project_name", value); }
AutoLinkModel* BoardWindowHandle::get_auto_links() const { return alive() ? bridge_->auto_links.data() : nullptr; }
void BoardWindowHandle::set_auto_links(std::vector<AutoLink> rows) {
  if (alive() && bridge_->auto_links) bridge_->auto_links->set_rows(std::move(rows));
}
LinkChipModel* BoardWindowHandle::get_project_links() const { return alive() ? bridge_->project_links.data() : nullptr; }
void BoardWindowHandle::set_project_links(std::vector<LinkChip> rows) {
  if (alive() && bridge_->project_links) bridge_->project_links->set_rows(std::move(rows));
}
LinkChipModel* BoardWindowHandle::get_common_links() const { return alive() ? bridge_->common_links.data() : nullptr; }
void BoardWindowHandle::set_common_links(std::vector<LinkChip> rows) {
  if (alive() && bridge_->common_links) bridge_->common_links->set_rows(std::move(rows));
}
std::string BoardWindowHandle::get_link_url_input() const { return read_string("link_url_input", ""); }
void BoardWindowHandle::set_link_url_input(std::string_view value) { write_string("link_url_input", value); }
std::string BoardWindowHandle::get_link_name_input() const { return read_string("link_name_input", ""); }
void BoardWindowHandle::set_link_name_input(std::string_view value) { write_string("link_name_input", value); }
std::string BoardWindowHandle::get_link_error() const { return read_string("link_error", ""); }
void BoardWindowHandle::set_link_error(std::string_view value) { write_string("link_error", value); }
// Changing the folder leaves the badge, the notice, the items and the strip as they were. Code
// that switches to another folder has to replace or empty them itself, or the views go on showing
// those of the previous folder.
std::string BoardWindowHandle::get_history_folder() const { return read_string("history_folder", ""); }
void BoardWindowHandle::set_history_folder(std::string_view value) { write_string("history_folder", value); }
std::string BoardWindowHandle::get_history_state() const { return read_string("history_state", ""); }
void BoardWindowHandle::set_history_state(std::string_view value) { write_string("history_state", value); }
std::string BoardWindowHandle::get_history_badge() const { return read_string("history_badge", ""); }
void BoardWindowHandle::set_history_badge(std::string_view value) { write_string("history_badge", value); }
std::string BoardWindowHandle::get_history_notice() const { return read_string("history_notice", ""); }
void BoardWindowHandle::set_history_notice(std::string_view value) { write_string("history_notice", value); }
bool BoardWindowHandle::get_history_loading() const { return read_bool("history_loading", false); }
void BoardWindowHandle::set_history_loading(bool value) { write_bool("history_loading", value); }
HistoryItemModel* BoardWindowHandle::get_history_items() const { return alive() ? bridge_->history_items.data() : nullptr; }
void BoardWindowHandle::set_history_items(std::vector<HistoryItem> rows) {
  if (alive() && bridge_->history_items) bridge_->history_items->set_rows(std::move(rows));
}
StripItemModel* BoardWindowHandle::get_history_strip() const { return alive() ? bridge_->history_strip.data() : nullptr; }
void BoardWindowHandle::set_history_strip(std::vector<StripItem> rows) {
  if (alive() && bridge_->history_strip) bridge_->history_strip->set_rows(std::move(rows));
}
bool BoardWindowHandle::get_renaming() const { return read_bool("renaming", false); }
void BoardWindowHandle::set_renaming(bool value) { write_bool("renaming", value); }
std::string BoardWindowHandle::get_rename_input() const { return read_string("rename_input", ""); }
void BoardWindowHandle::set_rename_input(std::string_view value) { write_string("rename_input", value); }
bool BoardWindowHandle::get_removing() const { return read_bool("removing", false); }
void BoardWindowHandle::set_removing(bool value) { write_bool("removing", value); }
std::string BoardWindowHandle::get_remove_prompt() const { return read_string("remove_prompt", ""); }
void BoardWindowHandle::set_remove_prompt(std::string_view value) { write_string("remove_prompt", value); }
std::string BoardWindowHandle::get_remove_name_input() const { return read_string("remove_name_input", ""); }
void BoardWindowHandle::set_remove_name_input(std::string_view value) { write_string("remove_name_input", value); }
bool BoardWindowHandle::get_remove_stop_recording() const { return read_bool("remove_stop_recording", false); }
void BoardWindowHandle::set_remove_stop_recording(bool value) { write_bool("remove_stop_recording", value); }
bool BoardWindowHandle::get_settings_shown() const { return read_bool("settings_shown", false); }
void BoardWindowHandle::set_settings_shown(bool value) { write_bool("settings_shown", value); }
// Reads as "general" only without a window; a live window gives whatever page its property names,
// even an empty one.
std::string BoardWindowHandle::get_settings_page() const { return read_string("settings_page", "general"); }
void BoardWindowHandle::set_settings_page(std::string_view value) { write_string("settings_page", value); }
// The setting_* properties hold what the settings page shows. Writing them does not touch the
// Theme global: setting_theme and setting_color_safe have no effect on set_theme_dark() or
// set_theme_color_safe(), which the caller has to call as well.
std::string BoardWindowHandle::get_setting_theme() const { return read_string("setting_theme", ""); }
void BoardWindowHandle::set_setting_theme(std::string_view value) { write_string("setting_theme", value); }
std::string BoardWindowHandle::get_setting_lang() const { return read_string("setting_lang", ""); }
void BoardWindowHandle::set_setting_lang(std::string_view value) { write_string("setting_lang", value); }
bool BoardWindowHandle::get_setting_color_safe() const { return read_bool("setting_color_safe", false); }
void BoardWindowHandle::set_setting_color_safe(bool value) { write_bool("setting_color_safe", value); }
bool BoardWindowHandle::get_color_safe_forced() const { return read_bool("color_safe_forced", false); }
void BoardWindowHandle::set_color_safe_forced(bool value) { write_bool("color_safe_forced", value); }
bool BoardWindowHandle::get_setting_auto_add() const { return read_bool("setting_auto_add", false); }
void BoardWindowHandle::set_setting_auto_add(bool value) { write_bool("setting_auto_add", value); }
bool BoardWindowHandle::get_setting_board_suggest() const { return read_bool("setting_board_suggest", false); }
void BoardWindowHandle::set_setting_board_suggest(bool value) { write_bool("setting_board_suggest", value); }
bool BoardWindowHandle::get_setting_browser_tabs() const { return read_bool("setting_browser_tabs", false); }
void BoardWindowHandle::set_setting_browser_tabs(bool value) { write_bool("setting_browser_tabs", value); }
bool BoardWindowHandle::get_setting_handoff() const { return read_bool("setting_handoff", false); }
void BoardWindowHandle::set_setting_handoff(bool value) { write_bool("setting_handoff", value); }
bool BoardWindowHandle::get_setting_update_check() const { return read_bool("setting_update_check", false); }
void BoardWindowHandle::set_setting_update_check(bool value) { write_bool("setting_update_check", value); }
bool BoardWindowHandle::get_setting_usage_share() const { return read_bool("setting_usage_share", false); }
void BoardWindowHandle::set_setting_usage_share(bool value) { write_bool("setting_usage_share", value); }
int BoardWindowHandle::get_setting_retention_days() const { return read_int("setting_retention_days", 0); }
void BoardWindowHandle::set_setting_retention_days(int value) { write_int("setting_retention_days", value); }
// List properties travel by const reference, not by value as the rows do, because write_strings()
// converts each text into a new QStringList and would gain nothing from a moved vector.
std::vector<std::string> BoardWindowHandle::get_retention_labels() const { return read_strings("retention_labels"); }
void BoardWindowHandle::set_retention_labels(const std::vector<std::string>& values) { write_strings("retention_labels", values); }
std::vector<std::string> BoardWindowHandle::get_retention_values() const { return read_strings("retention_values"); }
void BoardWindowHandle::set_retention_values(const std::vector<std::string>& values) { write_strings("retention_values", values); }
std::string BoardWindowHandle::get_shortcut_key() const { return read_string("shortcut_key", ""); }
void BoardWindowHandle::set_shortcut_key(std::string_view value) { write_string("shortcut_key", value); }
std::string BoardWindowHandle::get_shortcut_label() const { return read_string("shortcut_label", ""); }
void BoardWindowHandle::set_shortcut_label(std::string_view value) { write_string("shortcut_label", value); }
bool BoardWindowHandle::get_shortcut_custom() const { return read_bool("shortcut_custom", false); }
void BoardWindowHandle::set_shortcut_custom(bool value) { write_bool("shortcut_custom", value); }
std::vector<std::string> BoardWindowHandle::get_shortcut_presets() const { return read_strings("shortcut_presets"); }
void BoardWindowHandle::set_shortcut_presets(const std::vector<std::string>& values) { write_strings("shortcut_presets", values); }
std::vector<std::string> BoardWindowHandle::get_shortcut_preset_labels() const { return read_strings("shortcut_preset_labels"); }
void BoardWindowHandle::set_shortcut_preset_labels(const std::vector<std::string>& values) { write_strings("shortcut_preset_labels", values); }
// Separate from the shortcut_record_start and shortcut_record_end callbacks: the bridge's slots
// only forward those signals, so this flag changes when the root or a handler writes it.
bool BoardWindowHandle::get_shortcut_recording() const { return read_bool("shortcut_recording", false); }
void BoardWindowHandle::set_shortcut_recording(bool value) { write_bool("shortcut_recording", value); }
std::string BoardWindowHandle::get_shortcut_message() const { return read_string("shortcut_message", ""); }
void BoardWindowHandle::set_shortcut_message(std::string_view value) { write_string("shortcut_message", value); }
bool BoardWindowHandle::get_shortcut_message_warn() const { return read_bool("shortcut_message_warn", false); }
void BoardWindowHandle::set_shortcut_message_warn(bool value) { write_bool("shortcut_message_warn", value); }
// local_mode and server_mode are two independent flags. Setting one leaves the other as it was, so
// a change of mode has to write both.
bool BoardWindowHandle::get_local_mode() const { return read_bool("local_mode", false); }
void BoardWindowHandle::set_local_mode(bool value) { write_bool("local_mode", value); }
std::string BoardWindowHandle::get_server_url() const { return read_string("server_url", ""); }
void BoardWindowHandle::set_server_url(std::string_view value) { write_string("server_url", value); }
std::string BoardWindowHandle::get_server_address_input() const { return read_string("server_address_input", ""); }
void BoardWindowHandle::set_server_address_input(std::string_view value) { write_string("server_address_input", value); }
std::string BoardWindowHandle::get_server_status() const { return read_string("server_status", ""); }
void BoardWindowHandle::set_server_status(std::string_view value) { write_string("server_status", value); }
bool BoardWindowHandle::get_server_checking() const { return read_bool("server_checking", false); }
void BoardWindowHandle::set_server_checking(bool value) { write_bool("server_checking", value); }
std::string BoardWindowHandle::get_about_text() const { return read_string("about_text", ""); }
void BoardWindowHandle::set_about_text(std::string_view value) { write_string("about_text", value); }
std::string BoardWindowHandle::get_data_text() const { return read_string("data_text", ""); }
void BoardWindowHandle::set_data_text(std::string_view value) { write_string("data_text", value); }
std::string BoardWindowHandle::get_privacy_text() const { return read_string("privacy_text", ""); }
void BoardWindowHandle::set_privacy_text(std::string_view value) { write_string("privacy_text", value); }
bool BoardWindowHandle::get_data_details_open() const { return read_bool("data_details_open", false); }
void BoardWindowHandle::set_data_details_open(bool value) { write_bool("data_details_open", value); }
// The label for this list is a property of its own and is not derived from the rows, so a
// translated text that depends on the list has to be set again after the rows change. The same
// holds for the ignored folders below.
FolderRowModel* BoardWindowHandle::get_hidden_projects() const { return alive() ? bridge_->hidden_projects.data() : nullptr; }
void BoardWindowHandle::set_hidden_projects(std::vector<FolderRow> rows) {
  if (alive() && bridge_->hidden_projects) bridge_->hidden_projects->set_rows(std::move(rows));
}
std::string BoardWindowHandle::get_hidden_projects_label() const { return read_string("hidden_projects_label", ""); }
void BoardWindowHandle::set_hidden_projects_label(std::string_view value) { write_string("hidden_projects_label", value); }
FolderRowModel* BoardWindowHandle::get_ignored_folders() const { return alive() ? bridge_->ignored_folders.data() : nullptr; }
void BoardWindowHandle::set_ignored_folders(std::vector<FolderRow> rows) {
  if (alive() && bridge_->ignored_folders) bridge_->ignored_folders->set_rows(std::move(rows));
}
std::string BoardWindowHandle::get_ignored_folders_label() const { return read_string("ignored_folders_label", ""); }
void BoardWindowHandle::set_ignored_folders_label(std::string_view value) { write_string("ignored_folders_label", value); }
std::string BoardWindowHandle::get_update_label() const { return read_string("update_label", ""); }
void BoardWindowHandle::set_update_label(std::string_view value) { write_string("update_label", value); }

// ---- callbacks ----

void BoardWindowHandle::on_folder_add(std::function<void()> handler) {
  // The on_* methods store the handler in the bridge, so it lasts as long as the window.
  // Registration therefore comes after create() and on the user-interface thread; on a dead handle
  // the function is dropped without a sign. A window created later starts with no handlers and
  // needs all of them registered again.
  if (alive()) bridge_->folder_add_handler = std::move(handler);
}

void BoardWindowHandle::on_arrange_toggle(std::function<void()> handler) {
  if (alive()) bridge_->arrange_toggle_handler = std::move(handler);
}

void BoardWindowHandle::on_board_back(std::function<void()> handler) {
  if (alive()) bridge_->board_back_handler = std::move(handler);
}

void BoardWindowHandle::on_banner_action(std::function<void(const std::string& action)> handler) {
  // A handler that captures objects by pointer or reference must not outlive them, since the
  // bridge keeps it until it is replaced or the window is deleted. Storing an empty function
  // before those objects go away ends the use.
  if (alive()) bridge_->banner_action_handler = std::move(handler);
}

void BoardWindowHandle::on_browser_tabs_answer(std::function<void(bool allow)> handler) {
  if (alive()) bridge_->browser_tabs_answer_handler = std::move(handler);
}

void BoardWindowHandle::on_card_action(std::function<void(int index, const std::string& action)> handler) {
  if (alive()) bridge_->card_action_handler = std::move(handler);
}

void BoardWindowHandle::on_card_pin(std::function<void(int index)> handler) {
  if (alive()) bridge_->card_pin_handler = std::move(handler);
}

void BoardWindowHandle::on_board_compact(std::function<void()> handler) {
  if (alive()) bridge_->board_compact_handler = std::move(handler);
}

void BoardWindowHandle::on_hide_app(std::function<void()> handler) {
  if (alive()) bridge_->hide_app_handler = std::move(handler);
}

void BoardWindowHandle::on_dock_add(std::function<void()> handler) {
  if (alive()) bridge_->dock_add_handler = std::move(handler);
}

void BoardWindowHandle::on_dock_open(std::function<void(int index)> handler) {
  if (alive()) bridge_->dock_open_handler = std::move(handler);
}

void BoardWindowHandle::on_dock_remove(std::function<void(int index)> handler) {
  if (alive()) bridge_->dock_remove_handler = std::move(handler);
}

void BoardWindowHandle::on_window_drag(std::function<void()> handler) {
  if (alive()) bridge_->window_drag_handler = std::move(handler);
}

void BoardWindowHandle::on_shortcut_record_end(std::function<void()> handler) {
  if (alive()) bridge_->shortcut_record_end_handler = std::move(handler);
}

void BoardWindowHandle::on_shortcut_change(std::function<void(const std::string& key)> handler) {
  if (alive()) bridge_->shortcut_change_handler = std::move(handler);
}

void BoardWindowHandle::on_shortcut_record_start(std::function<void()> handler) {
  if (alive()) bridge_->shortcut_record_start_handler = std::move(handler);
}

void BoardWindowHandle::on_link_open(std::function<void(const std::string& target, int index, const std::string& project)> handler) {
  // The parameter names in these signatures only document the order; the compiler checks the types
  // alone. The order must be the one in which the bridge's slot passes the values on.
  if (alive()) bridge_->link_open_handler = std::move(handler);
}

void BoardWindowHandle::on_link_add(std::function<void(const std::string& project, const std::string& name, const std::string& url)> handler) {
  if (alive()) bridge_->link_add_handler = std::move(handler);
}

void BoardWindowHandle::on_link_hide_auto(std::function<void(const std::string& project, const std::string& kind)> handler) {
  if (alive()) bridge_->link_hide_auto_handler = std::move(handler);
}

void BoardWindowHandle::on_link_remove(std::function<void(const std::string& project, int index)> handler) {
  if (alive()) bridge_->link_remove_handler = std::move(handler);
}

void BoardWindowHandle::on_card_move(std::function<void(int from, int to)> handler) {
  // The handler gets the two positions from the root's signal and has to supply the new order
  // itself, by changing its own data and calling set_cards() with the result.
  if (alive()) bridge_->card_move_handler = std::move(handler);
}

void BoardWindowHandle::on_notes_add(std::function<void(const std::string& text)> handler) {
  if (alive()) bridge_->notes_add_handler = std::move(handler);
}

void BoardWindowHandle::on_note_close(std::function<void()> handler) {
  if (alive()) bridge_->note_close_handler = std::move(handler);
}

void BoardWindowHandle::on_notes_delete(std::function<void(const std::string& id)> handler) {
  if (alive()) bridge_->notes_delete_handler = std::move(handler);
}

void BoardWindowHandle::on_note_edited(std::function<void(const std::string& id, const std::string& text)> handler) {
  if (alive()) bridge_->note_edited_handler = std::move(handler);
}

void BoardWindowHandle::on_notes_open(std::function<void(const std::string& id)> handler) {
  if (alive()) bridge_->notes_open_handler = std::move(handler);
}

void BoardWindowHandle::on_notes_toggle(std::function<void(bool open)> handler) {
  if (alive()) bridge_->notes_toggle_handler = std::move(handler);
}

void BoardWindowHandle::on_card_open(std::function<void(int index)> handler) {
  if (alive()) bridge_->card_open_handler = std::move(handler);
}

void BoardWindowHandle::on_dashboard_open(std::function<void()> handler) {
  if (alive()) bridge_->dashboard_open_handler = std::move(handler);
}

void BoardWindowHandle::on_data_folder_open(std::function<void()> handler) {
  if (alive()) bridge_->data_folder_open_handler = std::move(handler);
}

void BoardWindowHandle::on_extra_open(std::function<void(const std::string& folder, const std::string& session)> handler) {
  if (alive()) bridge_->extra_open_handler = std::move(handler);
}

void BoardWindowHandle::on_legal_open(std::function<void(const std::string& doc, const std::string& scope)> handler) {
  if (alive()) bridge_->legal_open_handler = std::move(handler);
}

void BoardWindowHandle::on_card_session(std::function<void(int index, const std::string& session)> handler) {
  // Replacing the handler from inside a running card_session handler takes effect with the next
  // signal, because the slot is then working on its own copy.
  if (alive()) bridge_->card_session_handler = std::move(handler);
}

void BoardWindowHandle::on_settings_open(std::function<void()> handler) {
  if (alive()) bridge_->settings_open_handler = std::move(handler);
}

void BoardWindowHandle::on_suggest_open(std::function<void(const std::string& folder)> handler) {
  if (alive()) bridge_->suggest_open_handler = std::move(handler);
}

void BoardWindowHandle::on_update_open(std::function<void()> handler) {
  if (alive()) bridge_->update_open_handler = std::move(handler);
}

void BoardWindowHandle::on_card_renamed(std::function<void(int index, const std::string& name)> handler) {
  if (alive()) bridge_->card_renamed_handler = std::move(handler);
}

void BoardWindowHandle::on_server_check(std::function<void(const std::string& address)> handler) {
  if (alive()) bridge_->server_check_handler = std::move(handler);
}

void BoardWindowHandle::on_server_connect(std::function<void(const std::string& address)> handler) {
  if (alive()) bridge_->server_connect_handler = std::move(handler);
}

void BoardWindowHandle::on_setting_change(std::function<void(const std::string& key, const std::string& value)> handler) {
  // One handler receives the changes of all settings and tells them apart by the key, so a new
  // setting needs no new callback, only a key that the handler knows.
  if (alive()) bridge_->setting_change_handler = std::move(handler);
}

void BoardWindowHandle::on_shelf_action(std::function<void(const std::string& folder, const std::string& action)> handler) {
  if (alive()) bridge_->shelf_action_handler = std::move(handler);
}

void BoardWindowHandle::on_record_open(std::function<void(const std::string& folder)> handler) {
  if (alive()) bridge_->record_open_handler = std::move(handler);
}

void BoardWindowHandle::on_board_refresh(std::function<void()> handler) {
  if (alive()) bridge_->board_refresh_handler = std::move(handler);
}

void BoardWindowHandle::on_history_add(std::function<void()> handler) {
  if (alive()) bridge_->history_add_handler = std::move(handler);
}

void BoardWindowHandle::on_remove_confirm(std::function<void(const std::string& name, bool stop_recording)> handler) {
  if (alive()) bridge_->remove_confirm_handler = std::move(handler);
}

void BoardWindowHandle::on_history_open_tool(std::function<void()> handler) {
  if (alive()) bridge_->history_open_tool_handler = std::move(handler);
}

void BoardWindowHandle::on_history_remove(std::function<void()> handler) {
  if (alive()) bridge_->history_remove_handler = std::move(handler);
}

void BoardWindowHandle::on_history_renamed(std::function<void(const std::string& name)> handler) {
  if (alive()) bridge_->history_renamed_handler = std::move(handler);
}

void BoardWindowHandle::on_pin_toggle(std::function<void()> handler) {
  // A new callback needs the same set of parts as this one: a signal in the root, a handler member
  // and a slot in the bridge, an entry in the signature table and an on_* method. If the table
  // entry is forgotten, everything still compiles and starts, but the handler is never called.
  if (alive()) bridge_->pin_toggle_handler = std::move(handler);
}

}  // namespace vl::app

#include "board_window_handle.moc"
