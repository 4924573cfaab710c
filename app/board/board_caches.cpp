/*
 * Reaches the state's cache record through a shared borrow; the returned reference outlives that
 * borrow.
 */
#include "app/board/board_caches.h"

#include "app/base/ui_thread.h"

namespace vl::app {

BoardCaches& board_caches(const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  auto app = state->borrow();
  return cache_in(app->board_caches);
}

}  // namespace vl::app
