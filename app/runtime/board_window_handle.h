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
// Callbacks. `on_x(handler)` registers the handler of the root callback x, replacing any
// earlier one; a callback without a handler does nothing. Handlers run synchronously on the
// user-interface thread while the interface emits the callback, with the arguments in the
// order listed; they may write properties of the window.
#pragma once

#include "app/board/models/row_models.h"
#include "app/board/models/rows.h"
#include "app/ui/globals/label_names.h"
#include "core/shared/error.h"

#include <QImage>
#include <QPointer>
#include <QVariant>

#include <cstdint>
#include <functional>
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

class BoardWindowBridge;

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

  // The window still exists and the caller is on its thread.
  bool alive() const;

  // The platform window, for placing, showing and picturing it; nullptr once gone.
  // Never used to reach the root's properties or children.
  QQuickWindow* window() const;
  bool is_visible() const;
  void show();  // shows and activates the window
  void hide();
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

  // Main view and window.
  std::string get_view() const;
  void set_view(std::string_view value);
  bool get_compact() const;  // computed by the window
  float get_window_pad_x() const;  // computed by the window
  float get_window_pad_y() const;  // computed by the window
  float get_board_width() const;  // computed by the window
  float get_board_height() const;  // computed by the window
  float get_header_end_inset() const;  // computed by the window
  bool get_board_pinned() const;
  void set_board_pinned(bool value);
  bool get_reduce_motion() const;
  void set_reduce_motion(bool value);
  std::string get_font_family() const;
  void set_font_family(std::string_view value);
  std::int64_t get_pulse_clock() const;  // computed by the window
  float get_underlay_opacity() const;  // computed by the window
  bool get_keyboard_nav() const;
  void set_keyboard_nav(bool value);
  std::string get_toast() const;
  void set_toast(std::string_view value);

  // Board content.
  ProjectCardModel* get_cards() const;
  void set_cards(std::vector<ProjectCard> rows);
  int get_grid_columns() const;
  void set_grid_columns(int value);
  int get_grid_rows() const;  // computed by the window
  int get_empty_slots() const;  // computed by the window
  FolderRowModel* get_slot_suggestions() const;
  void set_slot_suggestions(std::vector<FolderRow> rows);
  int get_suggestions_shown() const;  // computed by the window
  std::string get_suggestions_more_label() const;
  void set_suggestions_more_label(std::string_view value);
  bool get_suggestions_more_shown() const;  // computed by the window
  int get_extras_count() const;
  void set_extras_count(int value);
  int get_selected_card() const;
  void set_selected_card(int value);
  bool get_arrange_mode() const;
  void set_arrange_mode(bool value);
  bool get_card_renaming() const;
  void set_card_renaming(bool value);
  std::string get_card_rename_text() const;
  void set_card_rename_text(std::string_view value);
  bool get_any_running() const;
  void set_any_running(bool value);
  bool get_any_waiting() const;
  void set_any_waiting(bool value);
  bool get_any_working() const;
  void set_any_working(bool value);
  std::string get_working_summary() const;
  void set_working_summary(std::string_view value);
  std::string get_empty_title() const;
  void set_empty_title(std::string_view value);
  std::string get_empty_hint() const;
  void set_empty_hint(std::string_view value);
  bool get_server_mode() const;
  void set_server_mode(bool value);
  int get_new_folder_count() const;
  void set_new_folder_count(int value);
  bool get_new_folders_unseen() const;
  void set_new_folders_unseen(bool value);
  FolderRowModel* get_new_folders() const;
  void set_new_folders(std::vector<FolderRow> rows);
  bool get_shelf_open() const;
  void set_shelf_open(bool value);
  bool get_browser_tabs_prompt() const;
  void set_browser_tabs_prompt(bool value);
  DockAppModel* get_dock_apps() const;
  void set_dock_apps(std::vector<DockApp> rows);
  bool get_setting_dock_show() const;
  void set_setting_dock_show(bool value);

  // Extras (live sessions of projects beyond the board).
  LiveSessionRowModel* get_extra_rows() const;
  void set_extra_rows(std::vector<LiveSessionRow> rows);
  std::string get_extras_summary() const;
  void set_extras_summary(std::string_view value);
  bool get_extras_waiting() const;
  void set_extras_waiting(bool value);
  bool get_extras_shown() const;
  void set_extras_shown(bool value);
  float get_extras_anchor_x() const;
  void set_extras_anchor_x(float value);

  // Card popovers (-1 = closed) and tooltips.
  int get_menu_index() const;
  void set_menu_index(int value);
  int get_sessions_index() const;
  void set_sessions_index(int value);
  int get_tests_index() const;
  void set_tests_index(int value);
  int get_more_links_index() const;
  void set_more_links_index(int value);
  int get_popover_row() const;
  void set_popover_row(int value);
  std::string get_tooltip_request() const;
  void set_tooltip_request(std::string_view value);
  float get_tooltip_request_x() const;
  void set_tooltip_request_x(float value);
  float get_tooltip_request_y() const;
  void set_tooltip_request_y(float value);
  std::string get_tooltip_text() const;
  void set_tooltip_text(std::string_view value);
  float get_tooltip_x() const;
  void set_tooltip_x(float value);
  float get_tooltip_y() const;
  void set_tooltip_y(float value);

  // Banner.
  std::string get_banner_title() const;
  void set_banner_title(std::string_view value);
  std::string get_banner_body() const;
  void set_banner_body(std::string_view value);
  std::string get_banner_primary_label() const;
  void set_banner_primary_label(std::string_view value);
  std::string get_banner_secondary_label() const;
  void set_banner_secondary_label(std::string_view value);
  std::string get_banner_never_label() const;
  void set_banner_never_label(std::string_view value);
  bool get_banner_busy() const;
  void set_banner_busy(bool value);

  // Notes and the new-note dialog.
  bool get_notes_shown() const;
  void set_notes_shown(bool value);
  NoteRowModel* get_note_rows() const;
  void set_note_rows(std::vector<NoteRow> rows);
  std::string get_open_note_id() const;
  void set_open_note_id(std::string_view value);
  std::string get_open_note_text() const;
  void set_open_note_text(std::string_view value);
  std::string get_open_note_meta() const;
  void set_open_note_meta(std::string_view value);
  bool get_composing() const;
  void set_composing(bool value);
  std::string get_compose_text() const;
  void set_compose_text(std::string_view value);

  // Links editor.
  std::string get_links_project() const;
  void set_links_project(std::string_view value);
  std::string get_links_project_name() const;
  void set_links_project_name(std::string_view value);
  AutoLinkModel* get_auto_links() const;
  void set_auto_links(std::vector<AutoLink> rows);
  LinkChipModel* get_project_links() const;
  void set_project_links(std::vector<LinkChip> rows);
  LinkChipModel* get_common_links() const;
  void set_common_links(std::vector<LinkChip> rows);
  std::string get_link_url_input() const;
  void set_link_url_input(std::string_view value);
  std::string get_link_name_input() const;
  void set_link_name_input(std::string_view value);
  std::string get_link_error() const;
  void set_link_error(std::string_view value);

  // Work history.
  std::string get_history_folder() const;
  void set_history_folder(std::string_view value);
  std::string get_history_state() const;
  void set_history_state(std::string_view value);
  std::string get_history_badge() const;
  void set_history_badge(std::string_view value);
  std::string get_history_notice() const;
  void set_history_notice(std::string_view value);
  bool get_history_loading() const;
  void set_history_loading(bool value);
  HistoryItemModel* get_history_items() const;
  void set_history_items(std::vector<HistoryItem> rows);
  StripItemModel* get_history_strip() const;
  void set_history_strip(std::vector<StripItem> rows);
  bool get_renaming() const;
  void set_renaming(bool value);
  std::string get_rename_input() const;
  void set_rename_input(std::string_view value);
  bool get_removing() const;
  void set_removing(bool value);
  std::string get_remove_prompt() const;
  void set_remove_prompt(std::string_view value);
  std::string get_remove_name_input() const;
  void set_remove_name_input(std::string_view value);
  bool get_remove_stop_recording() const;
  void set_remove_stop_recording(bool value);

  // Settings view.
  bool get_settings_shown() const;
  void set_settings_shown(bool value);
  std::string get_settings_page() const;
  void set_settings_page(std::string_view value);
  std::string get_setting_theme() const;
  void set_setting_theme(std::string_view value);
  std::string get_setting_lang() const;
  void set_setting_lang(std::string_view value);
  bool get_setting_color_safe() const;
  void set_setting_color_safe(bool value);
  bool get_color_safe_forced() const;
  void set_color_safe_forced(bool value);
  bool get_setting_auto_add() const;
  void set_setting_auto_add(bool value);
  bool get_setting_board_suggest() const;
  void set_setting_board_suggest(bool value);
  bool get_setting_browser_tabs() const;
  void set_setting_browser_tabs(bool value);
  bool get_setting_handoff() const;
  void set_setting_handoff(bool value);
  bool get_setting_update_check() const;
  void set_setting_update_check(bool value);
  bool get_setting_usage_share() const;
  void set_setting_usage_share(bool value);
  int get_setting_retention_days() const;
  void set_setting_retention_days(int value);
  std::vector<std::string> get_retention_labels() const;
  void set_retention_labels(const std::vector<std::string>& values);
  std::vector<std::string> get_retention_values() const;
  void set_retention_values(const std::vector<std::string>& values);
  std::string get_shortcut_key() const;
  void set_shortcut_key(std::string_view value);
  std::string get_shortcut_label() const;
  void set_shortcut_label(std::string_view value);
  bool get_shortcut_custom() const;
  void set_shortcut_custom(bool value);
  std::vector<std::string> get_shortcut_presets() const;
  void set_shortcut_presets(const std::vector<std::string>& values);
  std::vector<std::string> get_shortcut_preset_labels() const;
  void set_shortcut_preset_labels(const std::vector<std::string>& values);
  bool get_shortcut_recording() const;
  void set_shortcut_recording(bool value);
  std::string get_shortcut_message() const;
  void set_shortcut_message(std::string_view value);
  bool get_shortcut_message_warn() const;
  void set_shortcut_message_warn(bool value);
  bool get_local_mode() const;
  void set_local_mode(bool value);
  std::string get_server_url() const;
  void set_server_url(std::string_view value);
  std::string get_server_address_input() const;
  void set_server_address_input(std::string_view value);
  std::string get_server_status() const;
  void set_server_status(std::string_view value);
  bool get_server_checking() const;
  void set_server_checking(bool value);
  std::string get_about_text() const;
  void set_about_text(std::string_view value);
  std::string get_data_text() const;
  void set_data_text(std::string_view value);
  std::string get_privacy_text() const;
  void set_privacy_text(std::string_view value);
  bool get_data_details_open() const;
  void set_data_details_open(bool value);
  FolderRowModel* get_hidden_projects() const;
  void set_hidden_projects(std::vector<FolderRow> rows);
  std::string get_hidden_projects_label() const;
  void set_hidden_projects_label(std::string_view value);
  FolderRowModel* get_ignored_folders() const;
  void set_ignored_folders(std::vector<FolderRow> rows);
  std::string get_ignored_folders_label() const;
  void set_ignored_folders_label(std::string_view value);
  std::string get_update_label() const;
  void set_update_label(std::string_view value);

  // Callbacks, with their arguments in order.
  void on_folder_add(std::function<void()> handler);
  void on_arrange_toggle(std::function<void()> handler);
  void on_board_back(std::function<void()> handler);
  void on_banner_action(std::function<void(const std::string& action)> handler);
  void on_browser_tabs_answer(std::function<void(bool allow)> handler);
  void on_card_action(std::function<void(int index, const std::string& action)> handler);
  void on_card_pin(std::function<void(int index)> handler);
  void on_board_compact(std::function<void()> handler);
  void on_hide_app(std::function<void()> handler);
  void on_dock_add(std::function<void()> handler);
  void on_dock_open(std::function<void(int index)> handler);
  void on_dock_remove(std::function<void(int index)> handler);
  void on_window_drag(std::function<void()> handler);
  void on_shortcut_record_end(std::function<void()> handler);
  void on_shortcut_change(std::function<void(const std::string& key)> handler);
  void on_shortcut_record_start(std::function<void()> handler);
  void on_link_open(std::function<void(const std::string& target, int index, const std::string& project)> handler);
  void on_link_add(std::function<void(const std::string& project, const std::string& name, const std::string& url)> handler);
  void on_link_hide_auto(std::function<void(const std::string& project, const std::string& kind)> handler);
  void on_link_remove(std::function<void(const std::string& project, int index)> handler);
  void on_card_move(std::function<void(int from, int to)> handler);
  void on_notes_add(std::function<void(const std::string& text)> handler);
  void on_note_close(std::function<void()> handler);
  void on_notes_delete(std::function<void(const std::string& id)> handler);
  void on_note_edited(std::function<void(const std::string& id, const std::string& text)> handler);
  void on_notes_open(std::function<void(const std::string& id)> handler);
  void on_notes_toggle(std::function<void(bool open)> handler);
  void on_card_open(std::function<void(int index)> handler);
  void on_dashboard_open(std::function<void()> handler);
  void on_data_folder_open(std::function<void()> handler);
  void on_extra_open(std::function<void(const std::string& folder, const std::string& session)> handler);
  void on_legal_open(std::function<void(const std::string& doc, const std::string& scope)> handler);
  void on_card_session(std::function<void(int index, const std::string& session)> handler);
  void on_settings_open(std::function<void()> handler);
  void on_suggest_open(std::function<void(const std::string& folder)> handler);
  void on_update_open(std::function<void()> handler);
  void on_card_renamed(std::function<void(int index, const std::string& name)> handler);
  void on_server_check(std::function<void(const std::string& address)> handler);
  void on_server_connect(std::function<void(const std::string& address)> handler);
  void on_setting_change(std::function<void(const std::string& key, const std::string& value)> handler);
  void on_shelf_action(std::function<void(const std::string& folder, const std::string& action)> handler);
  void on_record_open(std::function<void(const std::string& folder)> handler);
  void on_board_refresh(std::function<void()> handler);
  void on_history_add(std::function<void()> handler);
  void on_remove_confirm(std::function<void(const std::string& name, bool stop_recording)> handler);
  void on_history_open_tool(std::function<void()> handler);
  void on_history_remove(std::function<void()> handler);
  void on_history_renamed(std::function<void(const std::string& name)> handler);
  void on_pin_toggle(std::function<void()> handler);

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
