/*
 * Forwards a shared handler set and its context to the window handle.
 */
#include "app/bridge/callbacks.h"

#include <utility>

namespace vl::app {

void register_board_callbacks(BoardWindowHandle& window, const HandlerContext& context,
                              std::shared_ptr<BoardHandlers> handlers) {
  // Moving hands over this reference without touching the count.
  window.set_handlers(std::move(handlers), context);
}

}  // namespace vl::app
