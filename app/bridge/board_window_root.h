// What the root window `BoardWindow` declares for the application: its properties and its
// callbacks, each listed once here. Everything that names them follows from these two lists:
// the handle's accessors (board_window_handle.h), the bridge's one slot and its check of the
// loaded root, the callbacks' names, and the operations of BoardHandlers (callbacks.h).
// A property or callback that is added, renamed or retyped in BoardWindow.qml is changed here
// and in the tables of app/ui/README.md; tests compare the three.
//
// Plain preprocessor lists (X-macros), no Qt.
#pragma once

#include <array>
#include <string_view>

// ---- properties ----------------------------------------------------------------------------
//
// X(kind, name, initial): `initial` is the value the root starts with (and what a getter returns
// once the window is gone); for a Model it is the row type of the model, `<row>Model`.
//
// kinds, with their C++ and QML types:
//   Str            std::string             string
//   Bool           bool                    bool
//   Int            int                     int
//   Real           float                   real (lengths in logical pixels)
//   Strings        std::vector<std::string> var, a JavaScript array of strings
//   Model          <row>Model*             var, null until `create` hands the model over
//   ComputedBool, ComputedInt, ComputedReal: computed by the window, getter only
//   ComputedClock  std::int64_t            real, milliseconds; computed, getter only
#define VL_ROOT_PROPERTIES(X)                                \
  /* Main view and window. */                                \
  X(Str, view, "board")                                      \
  X(ComputedBool, compact, false)                            \
  X(ComputedReal, window_pad_x, 0.0F)                        \
  X(ComputedReal, window_pad_y, 0.0F)                        \
  X(ComputedReal, board_width, 0.0F)                         \
  X(ComputedReal, board_height, 0.0F)                        \
  X(ComputedReal, header_end_inset, 0.0F)                    \
  X(Bool, board_pinned, false)                               \
  X(Bool, reduce_motion, false)                              \
  X(Bool, views_in_steps, false)                             \
  X(Bool, views_making, false)                               \
  X(Str, font_family, "")                                    \
  X(ComputedClock, pulse_clock, 0)                           \
  X(ComputedReal, underlay_opacity, 0.0F)                    \
  X(Bool, keyboard_nav, false)                               \
  X(Str, toast, "")                                          \
  X(Bool, toast_failed, false)                               \
  X(Bool, server_signed_in, false)                           \
  /* Board content. */                                       \
  X(Model, cards, ProjectCard)                               \
  X(Int, grid_columns, 3)                                    \
  X(ComputedInt, grid_rows, 0)                               \
  X(ComputedInt, empty_slots, 0)                             \
  X(Model, slot_suggestions, FolderRow)                      \
  X(ComputedInt, suggestions_shown, 0)                       \
  X(Str, suggestions_more_label, "")                         \
  X(ComputedBool, suggestions_more_shown, false)             \
  X(Int, extras_count, 0)                                    \
  X(Int, selected_card, 0)                                   \
  X(Bool, arrange_mode, false)                               \
  X(Bool, card_renaming, false)                              \
  X(Str, card_rename_text, "")                               \
  X(Bool, any_running, false)                                \
  X(Bool, any_waiting, false)                                \
  X(Bool, any_working, false)                                \
  X(Str, working_summary, "")                                \
  X(Str, empty_title, "")                                    \
  X(Str, empty_hint, "")                                     \
  X(Bool, server_mode, false)                                \
  X(Int, new_folder_count, 0)                                \
  X(Bool, new_folders_unseen, false)                         \
  X(Model, new_folders, FolderRow)                           \
  X(Bool, shelf_open, false)                                 \
  X(Bool, browser_tabs_prompt, false)                        \
  X(Str, browser_tabs_note, "")                              \
  X(Model, dock_apps, DockApp)                               \
  X(Bool, setting_dock_show, true)                           \
  /* Extras: live sessions of projects beyond the board. */  \
  X(Model, extra_rows, LiveSessionRow)                       \
  X(Str, extras_summary, "")                                 \
  X(Bool, extras_waiting, false)                             \
  X(Bool, extras_shown, false)                               \
  X(Real, extras_anchor_x, 0.0F)                             \
  /* Card popovers (a card index; -1 is closed), tooltips. */ \
  X(Int, menu_index, -1)                                     \
  X(Int, sessions_index, -1)                                 \
  X(Int, tests_index, -1)                                    \
  X(Int, more_links_index, -1)                               \
  X(Int, popover_row, -1)                                    \
  X(Str, tooltip_request, "")                                \
  X(Real, tooltip_request_x, 0.0F)                           \
  X(Real, tooltip_request_y, 0.0F)                           \
  X(Str, tooltip_text, "")                                   \
  X(Real, tooltip_x, 0.0F)                                   \
  X(Real, tooltip_y, 0.0F)                                   \
  /* Banner. */                                              \
  X(Str, banner_title, "")                                   \
  X(Str, banner_body, "")                                    \
  X(Str, banner_primary_label, "")                           \
  X(Str, banner_secondary_label, "")                         \
  X(Str, banner_never_label, "")                             \
  X(Bool, banner_busy, false)                                \
  /* Notes and the new-note dialog. */                       \
  X(Bool, notes_shown, true)                                 \
  X(Model, note_rows, NoteRow)                               \
  X(Str, open_note_id, "")                                   \
  X(Str, open_note_text, "")                                 \
  X(Str, open_note_meta, "")                                 \
  X(Bool, composing, false)                                  \
  X(Str, compose_text, "")                                   \
  /* Links editor. */                                        \
  X(Str, links_project, "")                                  \
  X(Str, links_project_name, "")                             \
  X(Model, auto_links, AutoLink)                             \
  X(Model, project_links, LinkChip)                          \
  X(Model, common_links, LinkChip)                           \
  X(Str, link_url_input, "")                                 \
  X(Str, link_name_input, "")                                \
  X(Str, link_error, "")                                     \
  /* Work history. */                                        \
  X(Str, history_folder, "")                                 \
  X(Str, history_state, "")                                  \
  X(Str, history_badge, "")                                  \
  X(Str, history_notice, "")                                 \
  X(Bool, history_loading, false)                            \
  X(Model, history_items, HistoryItem)                       \
  X(Model, history_strip, StripItem)                         \
  X(Bool, renaming, false)                                   \
  X(Str, rename_input, "")                                   \
  X(Bool, removing, false)                                   \
  X(Str, remove_prompt, "")                                  \
  X(Str, remove_name_input, "")                              \
  X(Bool, remove_stop_recording, false)                      \
  /* Settings view. */                                       \
  X(Bool, settings_shown, false)                             \
  X(Str, settings_page, "general")                           \
  X(Str, setting_theme, "")                                  \
  X(Str, setting_lang, "")                                   \
  X(Bool, setting_color_safe, false)                         \
  X(Bool, color_safe_forced, false)                          \
  X(Bool, setting_auto_add, false)                           \
  X(Bool, setting_board_suggest, false)                      \
  X(Bool, setting_browser_tabs, false)                       \
  X(Bool, setting_handoff, false)                            \
  X(Bool, setting_update_check, false)                       \
  X(Bool, setting_usage_share, false)                        \
  X(Int, setting_retention_days, 0)                          \
  X(Strings, retention_labels, {})                           \
  X(Strings, retention_values, {})                           \
  X(Strings, language_codes, {})                             \
  X(Strings, language_names, {})                             \
  X(Str, shortcut_key, "")                                   \
  X(Str, shortcut_label, "")                                 \
  X(Bool, shortcut_custom, false)                            \
  X(Strings, shortcut_presets, {})                           \
  X(Strings, shortcut_preset_labels, {})                     \
  X(Bool, shortcut_recording, false)                         \
  X(Str, shortcut_message, "")                               \
  X(Bool, shortcut_message_warn, false)                      \
  X(Bool, local_mode, false)                                 \
  X(Str, server_url, "")                                     \
  X(Str, server_address_input, "")                           \
  X(Str, server_status, "")                                  \
  X(Bool, server_checking, false)                            \
  X(Str, about_text, "")                                     \
  X(Str, data_text, "")                                      \
  X(Str, privacy_text, "")                                   \
  X(Bool, data_details_open, false)                          \
  X(Model, hidden_projects, FolderRow)                       \
  X(Str, hidden_projects_label, "")                          \
  X(Model, ignored_folders, FolderRow)                       \
  X(Str, ignored_folders_label, "")                          \
  X(Str, update_label, "")                                   \
  X(Str, behavior_note, "") \
  X(Real, board_scale, 1.0F)

// ---- callbacks -----------------------------------------------------------------------------
//
// X(name, method, arity, (type, argument, ...)): the root's signal `name`, answered by
// BoardHandlers::`method`, with `arity` arguments in this order. Types: Str (a QML string,
// `const std::string&` in C++, UTF-8), Int, Bool.
#define VL_ROOT_CALLBACKS(X)                                                      \
  X(folder_add, on_folder_add, 0, ())                                             \
  X(arrange_toggle, on_arrange, 0, ())                                            \
  X(board_back, on_board_back, 0, ())                                             \
  X(banner_action, on_banner_action, 1, (Str, action))                            \
  X(browser_tabs_answer, on_browser_tabs_answer, 1, (Bool, allow))                \
  X(card_action, on_card_action, 2, (Int, index, Str, action))                    \
  X(card_pin, on_card_pin, 1, (Int, index))                                       \
  X(board_compact, on_board_compact, 0, ())                                       \
  X(hide_app, on_hide_app, 0, ())                                                 \
  X(dock_add, on_dock_add, 0, ())                                                 \
  X(dock_open, on_dock_open, 1, (Int, index))                                     \
  X(dock_remove, on_dock_remove, 1, (Int, index))                                 \
  X(window_drag, on_window_drag, 0, ())                                           \
  X(shortcut_record_end, on_shortcut_record_end, 0, ())                           \
  X(shortcut_change, on_shortcut_change, 1, (Str, key))                           \
  X(shortcut_record_start, on_shortcut_record_start, 0, ())                       \
  X(link_open, on_link_open, 3, (Str, target, Int, index, Str, project))          \
  X(link_add, on_link_add, 3, (Str, project, Str, name, Str, url))                \
  X(link_hide_auto, on_link_hide_auto, 2, (Str, project, Str, kind))              \
  X(link_remove, on_link_remove, 2, (Str, project, Int, index))                   \
  X(card_move, on_card_move, 2, (Int, from, Int, to))                             \
  X(notes_add, on_notes_add, 1, (Str, text))                                      \
  X(note_close, on_note_close, 0, ())                                             \
  X(notes_delete, on_notes_delete, 1, (Str, id))                                  \
  X(note_edited, on_note_edited, 2, (Str, id, Str, text))                         \
  X(notes_open, on_notes_open, 1, (Str, id))                                      \
  X(notes_toggle, on_notes_toggle, 1, (Bool, open))                               \
  X(card_open, on_card_open, 1, (Int, index))                                     \
  X(dashboard_open, on_dashboard_open, 0, ())                                     \
  X(data_folder_open, on_data_folder_open, 0, ())                                 \
  X(extra_open, on_extra_open, 2, (Str, folder, Str, session))                    \
  X(legal_open, on_legal_open, 2, (Str, doc, Str, scope))                         \
  X(card_session, on_card_session, 2, (Int, index, Str, session))                 \
  X(settings_open, on_settings_open, 0, ())                                       \
  X(suggest_open, on_suggest_open, 1, (Str, folder))                              \
  X(update_open, on_update_open, 0, ())                                           \
  X(card_renamed, on_card_renamed, 2, (Int, index, Str, name))                    \
  X(server_check, on_server_check, 1, (Str, address))                             \
  X(server_connect, on_server_connect, 1, (Str, address))                         \
  X(setting_change, on_setting_change, 2, (Str, key, Str, value))                 \
  X(shelf_action, on_shelf_action, 2, (Str, folder, Str, action))                 \
  X(record_open, on_record_open, 1, (Str, folder))                                \
  X(board_refresh, on_refresh_board, 0, ())                                       \
  X(history_add, on_history_add, 0, ())                                           \
  X(remove_confirm, on_remove_confirm, 2, (Str, name, Bool, stop_recording))      \
  X(history_open_tool, on_history_open_tool, 0, ())                               \
  X(history_remove, on_history_remove, 0, ())                                     \
  X(history_renamed, on_history_renamed, 1, (Str, name))                          \
  X(pin_toggle, on_pin_toggle, 0, ())                                             \
  X(status_menu_open, on_status_menu_open, 2, (Int, x, Int, y))

// The C++ parameters of a callback, each after a comma: `, int index, const std::string& action`.
#define VL_CALLBACK_PARAMS(arity, params) VL_CALLBACK_PARAMS_##arity params
#define VL_CALLBACK_PARAMS_0()
#define VL_CALLBACK_PARAMS_1(T1, a1) , VL_CALLBACK_CPP_##T1 a1
#define VL_CALLBACK_PARAMS_2(T1, a1, T2, a2) , VL_CALLBACK_CPP_##T1 a1, VL_CALLBACK_CPP_##T2 a2
#define VL_CALLBACK_PARAMS_3(T1, a1, T2, a2, T3, a3) \
  , VL_CALLBACK_CPP_##T1 a1, VL_CALLBACK_CPP_##T2 a2, VL_CALLBACK_CPP_##T3 a3
#define VL_CALLBACK_CPP_Str const std::string&
#define VL_CALLBACK_CPP_Int int
#define VL_CALLBACK_CPP_Bool bool

// The C++ parameter types of a callback alone, each after a comma: `, int, const std::string&`.
#define VL_CALLBACK_TYPES(arity, params) VL_CALLBACK_TYPES_##arity params
#define VL_CALLBACK_TYPES_0()
#define VL_CALLBACK_TYPES_1(T1, a1) , VL_CALLBACK_CPP_##T1
#define VL_CALLBACK_TYPES_2(T1, a1, T2, a2) , VL_CALLBACK_CPP_##T1, VL_CALLBACK_CPP_##T2
#define VL_CALLBACK_TYPES_3(T1, a1, T2, a2, T3, a3) \
  , VL_CALLBACK_CPP_##T1, VL_CALLBACK_CPP_##T2, VL_CALLBACK_CPP_##T3

// The argument names of a callback, each after a comma: `, index, action`.
#define VL_CALLBACK_ARGS(arity, params) VL_CALLBACK_ARGS_##arity params
#define VL_CALLBACK_ARGS_0()
#define VL_CALLBACK_ARGS_1(T1, a1) , a1
#define VL_CALLBACK_ARGS_2(T1, a1, T2, a2) , a1, a2
#define VL_CALLBACK_ARGS_3(T1, a1, T2, a2, T3, a3) , a1, a2, a3

// The arguments of a callback as the README writes them: "index, action", "allow: bool".
// Arguments named index, from or to are ints, every other untyped one a string.
#define VL_CALLBACK_README(arity, params) VL_CALLBACK_README_##arity params
#define VL_CALLBACK_README_0() ""
#define VL_CALLBACK_README_1(T1, a1) #a1 VL_CALLBACK_README_##T1
#define VL_CALLBACK_README_2(T1, a1, T2, a2) #a1 VL_CALLBACK_README_##T1 ", " #a2 VL_CALLBACK_README_##T2
#define VL_CALLBACK_README_3(T1, a1, T2, a2, T3, a3) \
  #a1 VL_CALLBACK_README_##T1 ", " #a2 VL_CALLBACK_README_##T2 ", " #a3 VL_CALLBACK_README_##T3
#define VL_CALLBACK_README_Str ""
#define VL_CALLBACK_README_Int ""
#define VL_CALLBACK_README_Bool ": bool"

namespace vl::app {

// One root callback: its name and its arguments as the README writes them.
struct RootCallback {
  std::string_view name;
  std::string_view arguments;
};

#define VL_ROOT_CALLBACK_ENTRY(name, method, arity, params) RootCallback{#name, VL_CALLBACK_README(arity, params)},
inline constexpr std::array kRootCallbacks = {VL_ROOT_CALLBACKS(VL_ROOT_CALLBACK_ENTRY)};
#undef VL_ROOT_CALLBACK_ENTRY

// One root property: its name, its type as the README writes it ("string", "bool", "int",
// "real", "pulse_clock", "list of string", "model of R") and whether the window computes it.
struct RootProperty {
  std::string_view name;
  std::string_view type;
  bool computed;
};

#define VL_ROOT_PROPERTY_TYPE(kind, initial) VL_ROOT_PROPERTY_TYPE_##kind(initial)
#define VL_ROOT_PROPERTY_TYPE_Str(initial) "string", false
#define VL_ROOT_PROPERTY_TYPE_Bool(initial) "bool", false
#define VL_ROOT_PROPERTY_TYPE_Int(initial) "int", false
#define VL_ROOT_PROPERTY_TYPE_Real(initial) "real", false
#define VL_ROOT_PROPERTY_TYPE_Strings(initial) "list of string", false
#define VL_ROOT_PROPERTY_TYPE_Model(row) "model of " #row, false
#define VL_ROOT_PROPERTY_TYPE_ComputedBool(initial) "bool", true
#define VL_ROOT_PROPERTY_TYPE_ComputedInt(initial) "int", true
#define VL_ROOT_PROPERTY_TYPE_ComputedReal(initial) "real", true
#define VL_ROOT_PROPERTY_TYPE_ComputedClock(initial) "pulse_clock", true

#define VL_ROOT_PROPERTY_ENTRY(kind, name, initial) \
  RootProperty{#name, VL_ROOT_PROPERTY_TYPE(kind, initial)},
inline constexpr std::array kRootProperties = {VL_ROOT_PROPERTIES(VL_ROOT_PROPERTY_ENTRY)};
#undef VL_ROOT_PROPERTY_ENTRY

}  // namespace vl::app

// The handle's accessors of one property (board_window_handle.h), by kind.
#define VL_HANDLE_ACCESSORS_Str(name, initial) \
  std::string get_##name() const;              \
  void set_##name(std::string_view value);
#define VL_HANDLE_ACCESSORS_Bool(name, initial) \
  bool get_##name() const;                      \
  void set_##name(bool value);
#define VL_HANDLE_ACCESSORS_Int(name, initial) \
  int get_##name() const;                      \
  void set_##name(int value);
#define VL_HANDLE_ACCESSORS_Real(name, initial) \
  float get_##name() const;                     \
  void set_##name(float value);
#define VL_HANDLE_ACCESSORS_Strings(name, initial) \
  std::vector<std::string> get_##name() const;     \
  void set_##name(const std::vector<std::string>& values);
#define VL_HANDLE_ACCESSORS_Model(name, row) \
  row##Model* get_##name() const;            \
  void set_##name(std::vector<row> rows);
#define VL_HANDLE_ACCESSORS_ComputedBool(name, initial) bool get_##name() const;
#define VL_HANDLE_ACCESSORS_ComputedInt(name, initial) int get_##name() const;
#define VL_HANDLE_ACCESSORS_ComputedReal(name, initial) float get_##name() const;
#define VL_HANDLE_ACCESSORS_ComputedClock(name, initial) std::int64_t get_##name() const;
