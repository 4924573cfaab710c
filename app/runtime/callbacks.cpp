#include "app/runtime/callbacks.h"

#include "app/runtime/continuation.h"
#include "app/runtime/placeholder_services.h"

namespace vl::app {

const char* const kBoardCallbackNames[49] = {
    "card_open",
    "suggest_open",
    "card_session",
    "extra_open",
    "link_add",
    "link_hide_auto",
    "link_remove",
    "arrange_toggle",
    "hide_app",
    "pin_toggle",
    "window_drag",
    "card_renamed",
    "notes_add",
    "notes_open",
    "note_edited",
    "notes_delete",
    "note_close",
    "notes_toggle",
    "dock_open",
    "dock_add",
    "dock_remove",
    "folder_add",
    "settings_open",
    "dashboard_open",
    "card_pin",
    "card_action",
    "card_move",
    "link_open",
    "shelf_action",
    "banner_action",
    "browser_tabs_answer",
    "board_refresh",
    "record_open",
    "board_back",
    "history_open_tool",
    "history_add",
    "history_remove",
    "history_renamed",
    "remove_confirm",
    "setting_change",
    "shortcut_change",
    "shortcut_record_start",
    "update_open",
    "shortcut_record_end",
    "data_folder_open",
    "legal_open",
    "board_compact",
    "server_check",
    "server_connect",
};

void register_board_callbacks(BoardWindowHandle& window, const HandlerContext& context,
                              std::shared_ptr<BoardHandlers> handlers) {
  window.on_card_open([context, handlers](int index) { handlers->on_card_open(context, index); });
  window.on_suggest_open([context, handlers](const std::string& folder) { handlers->on_suggest_open(context, folder); });
  window.on_card_session([context, handlers](int index, const std::string& session) { handlers->on_card_session(context, index, session); });
  window.on_extra_open([context, handlers](const std::string& folder, const std::string& session) { handlers->on_extra_open(context, folder, session); });
  window.on_link_add([context, handlers](const std::string& project, const std::string& name, const std::string& url) { handlers->on_link_add(context, project, name, url); });
  window.on_link_hide_auto([context, handlers](const std::string& project, const std::string& kind) { handlers->on_link_hide_auto(context, project, kind); });
  window.on_link_remove([context, handlers](const std::string& project, int index) { handlers->on_link_remove(context, project, index); });
  window.on_arrange_toggle([context, handlers]() { handlers->on_arrange(context); });
  window.on_hide_app([context, handlers]() { handlers->on_hide_app(context); });
  window.on_pin_toggle([context, handlers]() { handlers->on_pin_toggle(context); });
  window.on_window_drag([context, handlers]() { handlers->on_window_drag(context); });
  window.on_card_renamed([context, handlers](int index, const std::string& name) { handlers->on_card_renamed(context, index, name); });
  window.on_notes_add([context, handlers](const std::string& text) { handlers->on_notes_add(context, text); });
  window.on_notes_open([context, handlers](const std::string& id) { handlers->on_notes_open(context, id); });
  window.on_note_edited([context, handlers](const std::string& id, const std::string& text) { handlers->on_note_edited(context, id, text); });
  window.on_notes_delete([context, handlers](const std::string& id) { handlers->on_notes_delete(context, id); });
  window.on_note_close([context, handlers]() { handlers->on_note_close(context); });
  window.on_notes_toggle([context, handlers](bool open) { handlers->on_notes_toggle(context, open); });
  window.on_dock_open([context, handlers](int index) { handlers->on_dock_open(context, index); });
  window.on_dock_add([context, handlers]() { handlers->on_dock_add(context); });
  window.on_dock_remove([context, handlers](int index) { handlers->on_dock_remove(context, index); });
  window.on_folder_add([context, handlers]() { handlers->on_folder_add(context); });
  window.on_settings_open([context, handlers]() { handlers->on_settings_open(context); });
  window.on_dashboard_open([context, handlers]() { handlers->on_dashboard_open(context); });
  window.on_card_pin([context, handlers](int index) { handlers->on_card_pin(context, index); });
  window.on_card_action([context, handlers](int index, const std::string& action) { handlers->on_card_action(context, index, action); });
  window.on_card_move([context, handlers](int from, int to) { handlers->on_card_move(context, from, to); });
  window.on_link_open([context, handlers](const std::string& target, int index, const std::string& project) { handlers->on_link_open(context, target, index, project); });
  window.on_shelf_action([context, handlers](const std::string& folder, const std::string& action) { handlers->on_shelf_action(context, folder, action); });
  window.on_banner_action([context, handlers](const std::string& action) { handlers->on_banner_action(context, action); });
  window.on_browser_tabs_answer([context, handlers](bool allow) { handlers->on_browser_tabs_answer(context, allow); });
  window.on_board_refresh([context, handlers]() { handlers->on_refresh_board(context); });
  window.on_record_open([context, handlers](const std::string& folder) { handlers->on_record_open(context, folder); });
  window.on_board_back([context, handlers]() { handlers->on_board_back(context); });
  window.on_history_open_tool([context, handlers]() { handlers->on_history_open_tool(context); });
  window.on_history_add([context, handlers]() { handlers->on_history_add(context); });
  window.on_history_remove([context, handlers]() { handlers->on_history_remove(context); });
  window.on_history_renamed([context, handlers](const std::string& name) { handlers->on_history_renamed(context, name); });
  window.on_remove_confirm([context, handlers](const std::string& name, bool stop_recording) { handlers->on_remove_confirm(context, name, stop_recording); });
  window.on_setting_change([context, handlers](const std::string& key, const std::string& value) { handlers->on_setting_change(context, key, value); });
  window.on_shortcut_change([context, handlers](const std::string& key) { handlers->on_shortcut_change(context, key); });
  window.on_shortcut_record_start([context, handlers]() { handlers->on_shortcut_record_start(context); });
  window.on_update_open([context, handlers]() { handlers->on_update_open(context); });
  window.on_shortcut_record_end([context, handlers]() { handlers->on_shortcut_record_end(context); });
  window.on_data_folder_open([context, handlers]() { handlers->on_data_folder_open(context); });
  window.on_legal_open([context, handlers](const std::string& doc, const std::string& scope) { handlers->on_legal_open(context, doc, scope); });
  window.on_board_compact([context, handlers]() { handlers->on_board_compact(context); });
  window.on_server_check([context, handlers](const std::string& address) { handlers->on_server_check(context, address); });
  window.on_server_connect([context, handlers](const std::string& address) { handlers->on_server_connect(context, address); });
}

SwitchOutcome focus_callback() {
  (void)post_to_ui([] {
    auto context = ui_context();
    if (context && context->root_window.alive()) show_board(context->root_window, context->app_state, true);
  });
  SwitchOutcome outcome;
  outcome.ok = true;
  outcome.app = "Vorlane";
  outcome.reach = SwitchReach::Exact;
  return outcome;
}

void PlaceholderBoardHandlers::on_refresh_board(const HandlerContext& context) {
  if (context.window.alive()) refresh_board(context.window, context.state);
}

void PlaceholderBoardHandlers::on_note_close(const HandlerContext& context) {
  if (context.window.alive()) close_note_editor(context.window, context.state);
}

void PlaceholderBoardHandlers::on_card_open(const HandlerContext&, int) {}
void PlaceholderBoardHandlers::on_suggest_open(const HandlerContext&, const std::string&) {}
void PlaceholderBoardHandlers::on_card_session(const HandlerContext&, int, const std::string&) {}
void PlaceholderBoardHandlers::on_extra_open(const HandlerContext&, const std::string&, const std::string&) {}
void PlaceholderBoardHandlers::on_link_add(const HandlerContext&, const std::string&, const std::string&, const std::string&) {}
void PlaceholderBoardHandlers::on_link_hide_auto(const HandlerContext&, const std::string&, const std::string&) {}
void PlaceholderBoardHandlers::on_link_remove(const HandlerContext&, const std::string&, int) {}
void PlaceholderBoardHandlers::on_arrange(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_hide_app(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_pin_toggle(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_window_drag(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_card_renamed(const HandlerContext&, int, const std::string&) {}
void PlaceholderBoardHandlers::on_notes_add(const HandlerContext&, const std::string&) {}
void PlaceholderBoardHandlers::on_notes_open(const HandlerContext&, const std::string&) {}
void PlaceholderBoardHandlers::on_note_edited(const HandlerContext&, const std::string&, const std::string&) {}
void PlaceholderBoardHandlers::on_notes_delete(const HandlerContext&, const std::string&) {}
void PlaceholderBoardHandlers::on_notes_toggle(const HandlerContext&, bool) {}
void PlaceholderBoardHandlers::on_dock_open(const HandlerContext&, int) {}
void PlaceholderBoardHandlers::on_dock_add(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_dock_remove(const HandlerContext&, int) {}
void PlaceholderBoardHandlers::on_folder_add(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_settings_open(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_dashboard_open(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_card_pin(const HandlerContext&, int) {}
void PlaceholderBoardHandlers::on_card_action(const HandlerContext&, int, const std::string&) {}
void PlaceholderBoardHandlers::on_card_move(const HandlerContext&, int, int) {}
void PlaceholderBoardHandlers::on_link_open(const HandlerContext&, const std::string&, int, const std::string&) {}
void PlaceholderBoardHandlers::on_shelf_action(const HandlerContext&, const std::string&, const std::string&) {}
void PlaceholderBoardHandlers::on_banner_action(const HandlerContext&, const std::string&) {}
void PlaceholderBoardHandlers::on_browser_tabs_answer(const HandlerContext&, bool) {}
void PlaceholderBoardHandlers::on_record_open(const HandlerContext&, const std::string&) {}
void PlaceholderBoardHandlers::on_board_back(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_history_open_tool(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_history_add(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_history_remove(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_history_renamed(const HandlerContext&, const std::string&) {}
void PlaceholderBoardHandlers::on_remove_confirm(const HandlerContext&, const std::string&, bool) {}
void PlaceholderBoardHandlers::on_setting_change(const HandlerContext&, const std::string&, const std::string&) {}
void PlaceholderBoardHandlers::on_shortcut_change(const HandlerContext&, const std::string&) {}
void PlaceholderBoardHandlers::on_shortcut_record_start(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_update_open(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_shortcut_record_end(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_data_folder_open(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_legal_open(const HandlerContext&, const std::string&, const std::string&) {}
void PlaceholderBoardHandlers::on_board_compact(const HandlerContext&) {}
void PlaceholderBoardHandlers::on_server_check(const HandlerContext&, const std::string&) {}
void PlaceholderBoardHandlers::on_server_connect(const HandlerContext&, const std::string&) {}

}  // namespace vl::app
