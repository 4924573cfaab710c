// The root window's callbacks and their handlers.
//
// Start-up registers one closure per callback of BoardWindow (register_board_callbacks).
// Each closure holds a copy of the HandlerContext (data folder, AppState handle, the
// user-interface thread's id and the weak window handle) and forwards the callback's
// arguments, in the order the window sends them, to the handler of the same name in
// BoardHandlers. Handlers run on the user-interface thread, one at a time, and return nothing.
//
// BoardHandlers is the seam between the window and the board's action handlers: the real
// handlers implement it; PlaceholderBoardHandlers answers only the board refresh and the note
// editor's close and leaves every other action without effect until its handler exists.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "app/runtime/board_window_handle.h"
#include "app/runtime/state.h"
#include "core/agent/window_switch.h"

namespace vl::app {

struct HandlerContext {
  std::string data_home;
  AppStateHandle state;
  std::thread::id ui_thread;
  BoardWindowHandle window;  // weak
};

class BoardHandlers {
 public:
  virtual ~BoardHandlers() = default;
  virtual void on_card_open(const HandlerContext& context, int index) = 0;  // card_open
  virtual void on_suggest_open(const HandlerContext& context, const std::string& folder) = 0;  // suggest_open
  virtual void on_card_session(const HandlerContext& context, int index, const std::string& session) = 0;  // card_session
  virtual void on_extra_open(const HandlerContext& context, const std::string& folder, const std::string& session) = 0;  // extra_open
  virtual void on_link_add(const HandlerContext& context, const std::string& project, const std::string& name, const std::string& url) = 0;  // link_add
  virtual void on_link_hide_auto(const HandlerContext& context, const std::string& project, const std::string& kind) = 0;  // link_hide_auto
  virtual void on_link_remove(const HandlerContext& context, const std::string& project, int index) = 0;  // link_remove
  virtual void on_arrange(const HandlerContext& context) = 0;  // arrange_toggle
  virtual void on_hide_app(const HandlerContext& context) = 0;  // hide_app
  virtual void on_pin_toggle(const HandlerContext& context) = 0;  // pin_toggle
  virtual void on_window_drag(const HandlerContext& context) = 0;  // window_drag
  virtual void on_card_renamed(const HandlerContext& context, int index, const std::string& name) = 0;  // card_renamed
  virtual void on_notes_add(const HandlerContext& context, const std::string& text) = 0;  // notes_add
  virtual void on_notes_open(const HandlerContext& context, const std::string& id) = 0;  // notes_open
  virtual void on_note_edited(const HandlerContext& context, const std::string& id, const std::string& text) = 0;  // note_edited
  virtual void on_notes_delete(const HandlerContext& context, const std::string& id) = 0;  // notes_delete
  virtual void on_note_close(const HandlerContext& context) = 0;  // note_close
  virtual void on_notes_toggle(const HandlerContext& context, bool open) = 0;  // notes_toggle
  virtual void on_dock_open(const HandlerContext& context, int index) = 0;  // dock_open
  virtual void on_dock_add(const HandlerContext& context) = 0;  // dock_add
  virtual void on_dock_remove(const HandlerContext& context, int index) = 0;  // dock_remove
  virtual void on_folder_add(const HandlerContext& context) = 0;  // folder_add
  virtual void on_settings_open(const HandlerContext& context) = 0;  // settings_open
  virtual void on_dashboard_open(const HandlerContext& context) = 0;  // dashboard_open
  virtual void on_card_pin(const HandlerContext& context, int index) = 0;  // card_pin
  virtual void on_card_action(const HandlerContext& context, int index, const std::string& action) = 0;  // card_action
  virtual void on_card_move(const HandlerContext& context, int from, int to) = 0;  // card_move
  virtual void on_link_open(const HandlerContext& context, const std::string& target, int index, const std::string& project) = 0;  // link_open
  virtual void on_shelf_action(const HandlerContext& context, const std::string& folder, const std::string& action) = 0;  // shelf_action
  virtual void on_banner_action(const HandlerContext& context, const std::string& action) = 0;  // banner_action
  virtual void on_browser_tabs_answer(const HandlerContext& context, bool allow) = 0;  // browser_tabs_answer
  virtual void on_refresh_board(const HandlerContext& context) = 0;  // board_refresh
  virtual void on_record_open(const HandlerContext& context, const std::string& folder) = 0;  // record_open
  virtual void on_board_back(const HandlerContext& context) = 0;  // board_back
  virtual void on_history_open_tool(const HandlerContext& context) = 0;  // history_open_tool
  virtual void on_history_add(const HandlerContext& context) = 0;  // history_add
  virtual void on_history_remove(const HandlerContext& context) = 0;  // history_remove
  virtual void on_history_renamed(const HandlerContext& context, const std::string& name) = 0;  // history_renamed
  virtual void on_remove_confirm(const HandlerContext& context, const std::string& name, bool stop_recording) = 0;  // remove_confirm
  virtual void on_setting_change(const HandlerContext& context, const std::string& key, const std::string& value) = 0;  // setting_change
  virtual void on_shortcut_change(const HandlerContext& context, const std::string& key) = 0;  // shortcut_change
  virtual void on_shortcut_record_start(const HandlerContext& context) = 0;  // shortcut_record_start
  virtual void on_update_open(const HandlerContext& context) = 0;  // update_open
  virtual void on_shortcut_record_end(const HandlerContext& context) = 0;  // shortcut_record_end
  virtual void on_data_folder_open(const HandlerContext& context) = 0;  // data_folder_open
  virtual void on_legal_open(const HandlerContext& context, const std::string& doc, const std::string& scope) = 0;  // legal_open
  virtual void on_board_compact(const HandlerContext& context) = 0;  // board_compact
  virtual void on_server_check(const HandlerContext& context, const std::string& address) = 0;  // server_check
  virtual void on_server_connect(const HandlerContext& context, const std::string& address) = 0;  // server_connect
};

// Every action without effect, except: board_refresh rebuilds the board and note_close leaves
// the note editor, both only while the window is alive on the calling thread.
class PlaceholderBoardHandlers : public BoardHandlers {
 public:
  void on_card_open(const HandlerContext&, int) override;
  void on_suggest_open(const HandlerContext&, const std::string&) override;
  void on_card_session(const HandlerContext&, int, const std::string&) override;
  void on_extra_open(const HandlerContext&, const std::string&, const std::string&) override;
  void on_link_add(const HandlerContext&, const std::string&, const std::string&, const std::string&) override;
  void on_link_hide_auto(const HandlerContext&, const std::string&, const std::string&) override;
  void on_link_remove(const HandlerContext&, const std::string&, int) override;
  void on_arrange(const HandlerContext&) override;
  void on_hide_app(const HandlerContext&) override;
  void on_pin_toggle(const HandlerContext&) override;
  void on_window_drag(const HandlerContext&) override;
  void on_card_renamed(const HandlerContext&, int, const std::string&) override;
  void on_notes_add(const HandlerContext&, const std::string&) override;
  void on_notes_open(const HandlerContext&, const std::string&) override;
  void on_note_edited(const HandlerContext&, const std::string&, const std::string&) override;
  void on_notes_delete(const HandlerContext&, const std::string&) override;
  void on_note_close(const HandlerContext&) override;
  void on_notes_toggle(const HandlerContext&, bool) override;
  void on_dock_open(const HandlerContext&, int) override;
  void on_dock_add(const HandlerContext&) override;
  void on_dock_remove(const HandlerContext&, int) override;
  void on_folder_add(const HandlerContext&) override;
  void on_settings_open(const HandlerContext&) override;
  void on_dashboard_open(const HandlerContext&) override;
  void on_card_pin(const HandlerContext&, int) override;
  void on_card_action(const HandlerContext&, int, const std::string&) override;
  void on_card_move(const HandlerContext&, int, int) override;
  void on_link_open(const HandlerContext&, const std::string&, int, const std::string&) override;
  void on_shelf_action(const HandlerContext&, const std::string&, const std::string&) override;
  void on_banner_action(const HandlerContext&, const std::string&) override;
  void on_browser_tabs_answer(const HandlerContext&, bool) override;
  void on_refresh_board(const HandlerContext&) override;
  void on_record_open(const HandlerContext&, const std::string&) override;
  void on_board_back(const HandlerContext&) override;
  void on_history_open_tool(const HandlerContext&) override;
  void on_history_add(const HandlerContext&) override;
  void on_history_remove(const HandlerContext&) override;
  void on_history_renamed(const HandlerContext&, const std::string&) override;
  void on_remove_confirm(const HandlerContext&, const std::string&, bool) override;
  void on_setting_change(const HandlerContext&, const std::string&, const std::string&) override;
  void on_shortcut_change(const HandlerContext&, const std::string&) override;
  void on_shortcut_record_start(const HandlerContext&) override;
  void on_update_open(const HandlerContext&) override;
  void on_shortcut_record_end(const HandlerContext&) override;
  void on_data_folder_open(const HandlerContext&) override;
  void on_legal_open(const HandlerContext&, const std::string&, const std::string&) override;
  void on_board_compact(const HandlerContext&) override;
  void on_server_check(const HandlerContext&, const std::string&) override;
  void on_server_connect(const HandlerContext&, const std::string&) override;
};

// The names of the 49 callbacks in the order register_board_callbacks registers them.
extern const char* const kBoardCallbackNames[49];

// Registers the 49 callbacks of `window` in the order of kBoardCallbackNames.
void register_board_callbacks(BoardWindowHandle& window, const HandlerContext& context,
                              std::shared_ptr<BoardHandlers> handlers);

// The focus callback handed to the background agent worker: when a team server asks to bring
// this application forward, it posts the showing of the board to the user-interface thread
// (dropped while no event loop exists) and reports at once, without waiting for the board, a
// success with app "Vorlane" and reach exact. Any thread.
SwitchOutcome focus_callback();

}  // namespace vl::app
