/*
 * Passes the board's handlers and their context to the window, and turns a focus request into a
 * closure posted to the user-interface thread.
 */
#include "app/runtime/callbacks.h"

#include "app/runtime/board_window.h"
#include "app/runtime/continuation.h"
#include "app/runtime/state.h"

namespace vl::app {

void register_board_callbacks(BoardWindowHandle& window, const HandlerContext& context,
                              std::shared_ptr<BoardHandlers> handlers) {
  window.set_handlers(std::move(handlers), context);
}

SwitchOutcome focus_callback() {
  (void)post_to_ui([] {
    // Looked up when the closure runs, not when it is posted, because the window may be gone by
    // then.
    auto context = ui_context();
    if (context && context->root_window.alive()) show_board(context->root_window, context->app_state, true);
  });
  SwitchOutcome outcome;
  outcome.ok = true;
  outcome.app = "Vorlane";
  outcome.reach = SwitchReach::Exact;
  return outcome;
}

}  // namespace vl::app
