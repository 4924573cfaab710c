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
// word, such as "record", "rename" or "remove", opening the work history), the confirmed removal, arrange mode, the way back from the work
// history and the refresh request. Every other callback keeps the placeholder's answer until
// its part exists.
//
// User-interface thread only; handlers never hold a state borrow across another service.
#pragma once

#include <string>

#include "app/board/window_switch_job.h"
#include "app/runtime/callbacks.h"

namespace vl::app {

class BoardActionHandlers : public PlaceholderBoardHandlers {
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
  void on_refresh_board(const HandlerContext& context) override;
  void on_server_check(const HandlerContext& context, const std::string& address) override;
  void on_server_connect(const HandlerContext& context, const std::string& address) override;

 private:
  SwitchDeps switch_deps_;
};

// Shows `text` as the toast for kToastTime (user-interface thread).
void show_toast(const HandlerContext& context, const std::string& text);

}  // namespace vl::app
