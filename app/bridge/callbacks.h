// The root window's callbacks and their handlers.
//
// Start-up hands one BoardHandlers and one HandlerContext (data folder, AppState handle, the
// user-interface thread's id and the weak window handle) to the window; each callback of
// BoardWindow then calls its operation of BoardHandlers with the context and the callback's
// arguments, in the order the window sends them. Handlers run on the user-interface thread,
// one at a time, and return nothing.
//
// BoardHandlers is the seam between the window and the board's action handlers
// (app/board/handlers.h): an operation that no handler overrides leaves its callback without
// effect.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <thread>

#include "app/bridge/board_window_handle.h"
#include "app/bridge/board_window_root.h"
#include "app/bridge/state_handles.h"

namespace vl::app {

struct HandlerContext {
  std::string data_home;
  AppStateHandle state;
  std::thread::id ui_thread;
  BoardWindowHandle window;  // weak
};

// The operations that answer the root's callbacks, one per callback of board_window_root.h,
// named there and taking the callback's arguments in order after the context
// (`on_card_action(context, index, action)`); each does nothing unless a subclass overrides it.
class BoardHandlers {
 public:
  virtual ~BoardHandlers() = default;
#define VL_BOARD_HANDLER(name, method, arity, params) \
  virtual void method(const HandlerContext& VL_CALLBACK_TYPES(arity, params)) {}
  VL_ROOT_CALLBACKS(VL_BOARD_HANDLER)
#undef VL_BOARD_HANDLER
};

// The names of the root's callbacks, in the order of board_window_root.h.
#define VL_BOARD_CALLBACK_NAME(name, method, arity, params) #name,
inline constexpr std::array<const char*, kRootCallbacks.size()> kBoardCallbackNames = {
    VL_ROOT_CALLBACKS(VL_BOARD_CALLBACK_NAME)};
#undef VL_BOARD_CALLBACK_NAME

// Hands `handlers` and `context` to `window`: every callback of the root then reaches its
// operation (BoardWindowHandle::set_handlers).
void register_board_callbacks(BoardWindowHandle& window, const HandlerContext& context,
                              std::shared_ptr<BoardHandlers> handlers);

}  // namespace vl::app
