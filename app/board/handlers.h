// The board's action handlers: the real BoardHandlers that start-up registers.
//
// Every handler follows one frame: it counts its usage key first (also when the window is
// gone), then does nothing further off the user-interface thread or without the window; it
// changes the store with the data folder, rebuilds the board, and shows its short message as
// the toast for 4 s. A store change that fails shows the failure in the toast instead of the
// success message. A card index outside the last rebuild's cards does nothing.
//
// Built here: opening a card, a card's session, a slot suggestion and a "Live now" row (the
// window switch), moving, pinning, renaming and the card menu ("hide", "links", and any other
// word, such as "record", "rename" or "remove", opening the work history), the confirmed
// removal, arrange mode, the refresh request, and the notes (notes_actions.h); the work
// history's actions are history_actions.h's, the board's own controls board_actions.h's, the
// window and pin actions window_actions.h's, the banner's buttons banner.h's, the settings
// view's settings_actions.h's, the team-server check and connect server_actions.h's, the links
// editor's and the card links' link_actions.h's, the shortcut row's dock.h's, the quick-board
// shortcut's hotkey_actions.h's.
//
// User-interface thread only; handlers never hold a state borrow across another service.
#pragma once

#include <memory>
#include <string>

#include "app/board/notes_actions.h"
#include "app/board/window_switch_job.h"
#include "app/bridge/callbacks.h"

namespace vl::app {

// Counts a handler's usage key (the rewrite runs off the user-interface thread).
void count_feature_use(const HandlerContext& context, const std::string& key);
// Rebuilds the board of a handler's window and state.
void refresh_handler_board(const HandlerContext& context);

class BoardActionHandlers : public BoardHandlers {
 public:
  BoardActionHandlers() = default;
  // With the switch's spawn and process test replaced (tests).
  explicit BoardActionHandlers(SwitchDeps switch_deps) : switch_deps_(std::move(switch_deps)) {}

  void on_card_open(const HandlerContext& context, int index) override;
  void on_card_session(const HandlerContext& context, int index, const std::string& session) override;
  void on_suggest_open(const HandlerContext& context, const std::string& folder) override;
  void on_extra_open(const HandlerContext& context, const std::string& folder, const std::string& session) override;
  void on_card_move(const HandlerContext& context, int from, int to) override;
  void on_card_action(const HandlerContext& context, int index, const std::string& action) override;
  void on_card_pin(const HandlerContext& context, int index) override;
  void on_card_renamed(const HandlerContext& context, int index, const std::string& name) override;
  void on_remove_confirm(const HandlerContext& context, const std::string& name, bool stop_recording) override;
  void on_arrange(const HandlerContext& context) override;
  void on_board_back(const HandlerContext& context) override;
  void on_record_open(const HandlerContext& context, const std::string& folder) override;
  void on_history_open_tool(const HandlerContext& context) override;
  void on_history_add(const HandlerContext& context) override;
  void on_history_remove(const HandlerContext& context) override;
  void on_history_renamed(const HandlerContext& context, const std::string& name) override;
  void on_refresh_board(const HandlerContext& context) override;
  void on_notes_toggle(const HandlerContext& context, bool open) override;
  void on_notes_add(const HandlerContext& context, const std::string& text) override;
  void on_notes_open(const HandlerContext& context, const std::string& id) override;
  void on_note_edited(const HandlerContext& context, const std::string& id, const std::string& text) override;
  void on_note_close(const HandlerContext& context) override;
  void on_notes_delete(const HandlerContext& context, const std::string& id) override;
  void on_folder_add(const HandlerContext& context) override;
  void on_board_compact(const HandlerContext& context) override;
  void on_shelf_action(const HandlerContext& context, const std::string& folder, const std::string& action) override;
  void on_dashboard_open(const HandlerContext& context) override;
  void on_update_open(const HandlerContext& context) override;
  void on_browser_tabs_answer(const HandlerContext& context, bool allow) override;
  void on_hide_app(const HandlerContext& context) override;
  void on_window_drag(const HandlerContext& context) override;
  void on_pin_toggle(const HandlerContext& context) override;
  void on_status_menu_open(const HandlerContext& context, int x, int y) override;
  void on_banner_action(const HandlerContext& context, const std::string& action) override;
  void on_settings_open(const HandlerContext& context) override;
  void on_setting_change(const HandlerContext& context, const std::string& key, const std::string& value) override;
  void on_legal_open(const HandlerContext& context, const std::string& doc, const std::string& scope) override;
  void on_data_folder_open(const HandlerContext& context) override;
  void on_server_check(const HandlerContext& context, const std::string& address) override;
  void on_server_connect(const HandlerContext& context, const std::string& address) override;
  void on_dock_open(const HandlerContext& context, int index) override;
  void on_dock_add(const HandlerContext& context) override;
  void on_dock_remove(const HandlerContext& context, int index) override;
  void on_link_add(const HandlerContext& context, const std::string& project, const std::string& name,
                   const std::string& url) override;
  void on_link_remove(const HandlerContext& context, const std::string& project, int index) override;
  void on_link_hide_auto(const HandlerContext& context, const std::string& project, const std::string& kind) override;
  void on_link_open(const HandlerContext& context, const std::string& target, int index,
                    const std::string& project) override;
  void on_shortcut_record_start(const HandlerContext& context) override;
  void on_shortcut_record_end(const HandlerContext& context) override;
  void on_shortcut_change(const HandlerContext& context, const std::string& key) override;

 private:
  SwitchDeps switch_deps_;
  std::shared_ptr<NoteSaveTimer> note_save_ = std::make_shared<NoteSaveTimer>();
};

// Shows `text` as the toast for kToastTime (user-interface thread).
void show_toast(const HandlerContext& context, const std::string& text);
// The same for a failure: the toast reads in the colour of an error (`toast_failed`).
void show_failure_toast(const HandlerContext& context, const std::string& text);

// Counts a usage key (any thread, also without the window).
void count_usage(const HandlerContext& context, const std::string& key);

// The user-interface thread and a live window: what every handler that changes something
// needs.
[[nodiscard]] bool can_act(const HandlerContext& context);

// The toast of a store change that failed: "Could not save the change: <message>", or "…: the
// disk is full" for a write that found no space (ENOSPC, EDQUOT).
std::string failure_text(const Error& error);

}  // namespace vl::app
